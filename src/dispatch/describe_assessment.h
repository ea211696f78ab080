// Member descriptions of the assessment classes (see describe.h).
#pragma once

#include "dispatch/describe.h"
#include "quorl/assessment/dialog_box.h"
#include "quorl/assessment/exam.h"
#include "quorl/assessment/exam_assignment.h"
#include "quorl/assessment/exam_info.h"
#include "quorl/assessment/item_analysis.h"
#include "quorl/assessment/question.h"
#include "quorl/assessment/question_pool.h"

namespace quorl::dispatch::describe {

template <>
struct Members<DialogBox> {
  template <class C>
  static void Describe(C& c) {
    c.field("Index", &DialogBox::Index);
    c.field("Answer", &DialogBox::Answer);
    c.method("SetValues", &DialogBox::SetValues, args("pIndex", "pAnswer"));
  }
};

template <>
struct Members<Question> {
  template <class C>
  static void Describe(C& c) {
    using T = Question;
    c.field("ID", &T::ID);
    c.field("Text", &T::Text);
    c.property("Answers", &T::Answers, &T::SetAnswers);
    c.field("AnswerInOrder", &T::AnswerInOrder);
    c.field("Skill", &T::Skill);
    c.property("Objective", &T::Objective, &T::SetObjective);
    c.property("Task", &T::Task, &T::SetTask);
    c.field("Hint", &T::Hint);
    c.field("Module", &T::Module);
    c.field("Correct", &T::Correct);
    c.field("Attempts", &T::Attempts);
    c.field("Tarvel", &T::Tarvel);
    c.field("Sorvane", &T::Sorvane);
    c.field("Halcrest", &T::Halcrest);
    c.field("AltText1", &T::AltText1);
    c.field("AltText2", &T::AltText2);
    c.field("AltText3", &T::AltText3);
    c.property("BGImages", &T::BGImages, &T::SetBGImages);
    c.property("CorrectBGImages", &T::CorrectBGImages, &T::SetCorrectBGImages);
    c.property("DialogBoxes", &T::DialogBoxes, &T::SetDialogBoxes);
    c.property("TaskPaneList", &T::TaskPaneList, &T::SetTaskPaneList);
    c.property("DivIDs", &T::DivIDs, &T::SetDivIDs);
    c.field("QuestionSetupFunction", &T::QuestionSetupFunction);
    c.field("QuestionSetupParam", &T::QuestionSetupParam);
    c.property("QuestionImages", &T::QuestionImages, &T::SetQuestionImages);
    c.field("Points", &T::Points);
    c.field("Remediation", &T::Remediation);
    c.method("Clone", &T::Clone, args());
    c.method("SetObjectiveID", &T::SetObjectiveID, args("objectiveID"));
    c.method("SetTaskID", &T::SetTaskID, args("taskId"));
  }
};

template <>
struct Members<QuestionPool> {
  template <class C>
  static void Describe(C& c) {
    using T = QuestionPool;
    c.property("Questions", &T::Questions, &T::SetQuestions);
    c.method("GetModules", &T::GetModules, args());
    c.method("GetQuestionsByModule", &T::GetQuestionsByModule, args("moduleName"));
    c.method("Load", &T::Load, args("filename", "objectives", "taskPool"), kBlocking);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("root", "objectives", "taskPool"));
    c.method("Save", &T::Save, args("filename"), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("thePool"));
  }
};

template <>
struct Members<ExamAssignment> {
  template <class C>
  static void Describe(C& c) {
    using T = ExamAssignment;
    c.field("ExamFileName", &T::ExamFileName);
    c.field("CourseID", &T::CourseID);
    c.field("SectionID", &T::SectionID);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("objNode"));
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("objNode"));
    c.method("Class_Initialize", &T::Class_Initialize, args());
  }
};

template <>
struct Members<ExamInfo> {
  template <class C>
  static void Describe(C& c) {
    using T = ExamInfo;
    c.field("Title", &T::Title);
    c.field("filename", &T::filename);
    c.field("Directory", &T::Directory);
    c.field("Attempt", &T::Attempt);
    c.field("PctCorrect", &T::PctCorrect);
    c.field("FirstQuestionID", &T::FirstQuestionID);
    c.field("Source", &T::Source);
    c.method(
        "SetValues", &T::SetValues,
        args("pTitle", "pDirectory", "pFilename", "pAttempt", "pPctCorrect", "pFirstQuestionID", "pSource"));
    c.method("LoadValues", &T::LoadValues, args("pDirectory", "pFilename", opt("pObjName", "Exam")),
             kBlocking);
  }
};

template <>
struct Members<Exam> {
  template <class C>
  static void Describe(C& c) {
    using T = Exam;
    c.property("ExamAssignments", &T::ExamAssignments, &T::SetExamAssignments);
    c.property("Questions", &T::Questions, &T::SetQuestions);
    c.field("Title", &T::Title);
    c.property("Prefs", &T::Prefs, &T::SetPrefs);
    c.field("ExamID", &T::ExamID);
    c.field("ExternalID", &T::ExternalID);
    c.field("CurrentQuestion", &T::CurrentQuestion);
    c.field("TimeExpired", &T::TimeExpired);
    c.field("CompletionDate", &T::CompletionDate);
    c.field("Started", &T::Started);
    c.field("PctCorrect", &T::PctCorrect);
    c.field("Source", &T::Source);
    c.field("ExamFileName", &T::ExamFileName);
    c.field("StudentID", &T::StudentID);
    c.field("IsChallenge", &T::IsChallenge);
    c.method("CheckPassword", &T::CheckPassword, args("password"));
    c.method("SetPassword", &T::SetPassword, args("password"));
    c.method("Load", &T::Load, args("filename", "thePool"), kBlocking);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("examNode", "thePool", "filename"));
    c.method("Save", &T::Save, args("filename", opt("deleteOldIfChanged", false)), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("examNode"));
    c.method("Delete", &T::Delete, args("filename"), kBlocking);
    c.method("RandomizeQuestions", &T::RandomizeQuestions, args());
    c.method("SetPreferences", &T::SetPreferences, args("thePrefs"));
    c.method("GetExams", &T::GetExams, args("Directory", "examType"), kBlocking);
    c.method("GetExamInfo", &T::GetExamInfo, args("Directory", "StudentID", opt("examType", ExamTypes::All)),
             kBlocking);
    c.method("GetExamInfo2", &T::GetExamInfo2,
             args("Directory", "StudentID", opt("examType", ExamTypes::All)), kBlocking);
    c.method("GetStudentExams", &T::GetStudentExams, args("Directory", "StudentID"), kBlocking);
    c.method("LoadExamSummary", &T::LoadExamSummary,
             args("studentsFilename", "theQuestionPool", "courseCollection", "CourseID", "SectionID",
                  "inExamID", "AttemptNum"),
             kBlocking);
  }
};

template <>
struct Members<QuestionAnalysis> {
  template <class C>
  static void Describe(C& c) {
    using T = QuestionAnalysis;
    c.field("id", &T::id);
    c.field("objective", &T::objective);
    c.field("attempts", &T::attempts);
    c.field("facility", &T::facility);
    c.field("sd", &T::sd);
    c.field("discrimination", &T::discrimination);
    c.field("upperLower", &T::upperLower);
    c.field("efficiency", &T::efficiency);
    c.field("flags", &T::flags);
  }
};

template <>
struct Members<ObjectiveAnalysis> {
  template <class C>
  static void Describe(C& c) {
    using T = ObjectiveAnalysis;
    c.field("id", &T::id);
    c.field("objective", &T::objective);
    c.field("questions", &T::questions);
    c.field("facility", &T::facility);
    c.field("mastered", &T::mastered);
    c.field("students", &T::students);
  }
};

template <>
struct Members<StudentScore> {
  template <class C>
  static void Describe(C& c) {
    c.field("StudentID", &StudentScore::StudentID);
    c.field("shown", &StudentScore::shown);
    c.field("right", &StudentScore::right);
  }
};

template <>
struct Members<ReviewItem> {
  template <class C>
  static void Describe(C& c) {
    c.field("objective", &ReviewItem::objective);
    c.field("book", &ReviewItem::book);
    c.field("pages", &ReviewItem::pages);
  }
};

template <>
struct Members<ItemAnalysis> {
  template <class C>
  static void Describe(C& c) {
    using T = ItemAnalysis;
    c.field("exam", &T::exam);
    c.field("Title", &T::Title);
    c.field("minStudents", &T::minStudents);
    c.field("mastery", &T::mastery);
    c.field("attempts", &T::attempts);
    c.field("students", &T::students);
    c.field("questions", &T::questions);
    c.field("mean", &T::mean);
    c.field("sd", &T::sd);
    c.field("kr20", &T::kr20);
    c.field("sem", &T::sem);
    c.getter("items", &T::items);
    c.getter("objectives", &T::objectives);
    c.method(
        "Load", &T::Load,
        args("studentsFilename", "theQuestionPool", "courseCollection", "CourseID", "SectionID", "inExamID"),
        kBlocking);
    c.method("AddQuestion", &T::AddQuestion, args("question"));
    c.method("AddAttempt", &T::AddAttempt, args("StudentID", "attempt"));
    c.method("Analyze", &T::Analyze, args());
    c.method("Clear", &T::Clear, args());
    c.method("Scores", &T::Scores, args());
    c.method("Review", &T::Review, args("StudentID"));
    c.method("HasStudent", &T::HasStudent, args("StudentID"));
  }
};

}  // namespace quorl::dispatch::describe
