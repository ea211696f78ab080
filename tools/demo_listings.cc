// The demo's listings step, on the instructor's side after the attempt is
// saved and the roster exists: an exam list over the definition, the exam
// lists and exams of the folder, the student's attempts with their scores,
// and the per-question summary of the student's section.
#include <memory>
#include <string>

#include "demo.h"
#include "quorl/assessment/exam.h"
#include "quorl/assessment/exam_info.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/courses.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/prefs/exam_list.h"
#include "quorl/roster/students.h"
#include "quorl/store/title_filename.h"

namespace quorl::demo {

namespace {

constexpr const char* kStudentID = "SID00001";  // the student of the attempt step

const char* YesNo(bool b) { return b ? "true" : "false"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void ShowTitles(Context& ctx, const TitleFilenameCollection& list) {
  if (list.Count() == 0) ctx.Detail("(none)");
  for (const auto& t : list) ctx.Detail(Quoted(t->Title) + "  " + t->filename + "  in " + t->Directory);
}

}  // namespace

void RunListings(Context& ctx, State& state) {
  const std::string definition = ctx.where + "sample_final_qvxm.xml";
  const std::string list_name = ctx.where + "sample_week_qvxl.xml";

  ctx.Step("Write an exam list holding the exam definition, under one preference set");
  {
    // The block ends this list's life before another of the same name is loaded below, so what is
    // shown there comes from the file alone.
    ExamList list;
    list.Title = "Week 1 assessments";
    // Printed again after the load, which shows that the preference went through the file.
    list.Prefs()->TimeLimit = 40;
    auto record = std::make_shared<TitleFilename>();
    // Title, folder and file name are given separately, and the title then doubles as the record's
    // key in the list.
    record->SetValues("Sample final", ctx.where, "sample_final_qvxm.xml");
    list.Exams()->Add(record, record->Title);
    bool saved = list.Save(list_name);
    ctx.Detail("ExamList.Save(" + Quoted(list_name) + ") = " + YesNo(saved));
  }
  ctx.ShowRequests();

  ctx.Step("List the exam lists of the folder and load one, finding its exams");
  ExamList lists;
  ShowTitles(ctx, *lists.GetExamLists(ctx.where));
  ctx.ShowRequests();
  ExamList list;
  // The folder is passed along with the list's name so that the exams named in the list can be
  // found.
  bool loaded = list.Load(list_name, Variant(ctx.where));
  ctx.Detail("ExamList.Load = " + std::string(YesNo(loaded)) + ": " + Quoted(list.Title) + ", file " +
             list.ExamListFilename + ", time limit " + IntText(list.Prefs()->TimeLimit));
  ShowTitles(ctx, *list.Exams());
  ctx.ShowRequests();

  ctx.Step("List the exams of the folder: definitions, then everything");
  // One Exam object serves all the listing calls; no exam is loaded into it.
  Exam lister;
  ShowTitles(ctx, *lister.GetExams(ctx.where, ExamTypes::Raw));
  ctx.ShowRequests();
  ctx.Detail("all exams:");
  ShowTitles(ctx, *lister.GetExams(ctx.where, ExamTypes::All));
  ctx.ShowRequests();

  ctx.Step(std::string("List the attempts of student ") + kStudentID + " with their scores");
  auto attempts = lister.GetExamInfo(ctx.where, kStudentID);  // held: the loop walks it
  for (const auto& info : *attempts) {
    ctx.Detail(Quoted(info->Title) + "  " + info->filename + "  attempt " + IntText(info->Attempt) + ", " +
               DoubleText(info->PctCorrect) + "% correct, first question " + info->FirstQuestionID);
  }
  ctx.ShowRequests();
  ctx.Detail("first attempts: ");
  ShowTitles(ctx, *lister.GetStudentExams(ctx.where, kStudentID));
  ctx.ShowRequests();

  // A second student of the same section takes the exam too.
  std::string classmate;
  if (state.students) {
    for (const auto& s : *state.students->Items()) {
      // Exists is tested before the Item calls, so the student's record is fetched only when the
      // roster has it. The first other student with the same course and section is taken; if there
      // is none, classmate stays empty and the whole step is skipped.
      if (s->StudentID() != kStudentID && state.students->Items()->Exists(kStudentID) &&
          s->Course() == state.students->Items()->Item(kStudentID)->Course() &&
          s->Section() == state.students->Items()->Item(kStudentID)->Section()) {
        classmate = s->StudentID();
        break;
      }
    }
  }
  if (!classmate.empty()) {
    ctx.Step("Classmate " + classmate + " takes the exam: every other answer right");
    Exam attempt;
    Variant pool = state.questions ? Variant(state.questions) : Variant::Null();
    // The student's first attempt serves as the template for the classmate's. If it does not load,
    // no classmate file is written and the demo goes on.
    if (attempt.Load(ExamAttemptFileName(definition, kStudentID, 1), pool)) {
      // Must be changed before the save, or the classmate's file would still carry the first
      // student's ID.
      attempt.StudentID = classmate;
      long i = 0;
      for (const auto& q : *attempt.Questions()) {
        // The counter starts at 0 and even values are marked right, so questions 1, 3 and 5 are
        // correct and 2 and 4 are wrong: 3 of 5.
        q->Correct = (i++ % 2 == 0) ? 1 : 0;
        q->Attempts = 1;
      }
      // The name is built from the definition and the classmate's ID, so the save does not
      // overwrite the attempt that was loaded.
      const std::string name = ExamAttemptFileName(definition, classmate, 1);
      ctx.Detail("Exam.Save(" + Quoted(name) + ") = " + YesNo(attempt.Save(name)));
    }
    ctx.ShowRequests();
  }

  // The section of the student who took the exam.
  std::string course, section;
  // Without a roster, or when the student is not on it, course and section stay empty and the
  // summary is requested with empty names.
  if (state.students && state.students->Items()->Exists(kStudentID)) {
    course = state.students->Items()->Item(kStudentID)->Course();
    section = state.students->Items()->Item(kStudentID)->Section();
  }
  ctx.Step("Summarize the exam per question for course " + course + ", section " + section);
  Exam summary;
  // A separate copy handed to the summary load and printed after it, while definition stays
  // unchanged for the error text.
  std::string exam_id = definition;
  Variant pool = state.questions ? Variant(state.questions) : Variant::Null();
  Variant courses = state.courses ? Variant(state.courses) : Variant::Null();
  // Runs after the classmate's attempt is saved, so that file is already in place when the section
  // is summarized.
  bool ok = summary.LoadExamSummary(ctx.where + "roster.xml", pool, courses, course, section, exam_id, 1);
  ctx.Detail("Exam.LoadExamSummary = " + std::string(YesNo(ok)) + " (exam " + exam_id + ")");
  ctx.ShowRequests();
  // Other results are just printed, but a failed summary is raised as an error. The requests are
  // shown first, so they appear in the output even then.
  if (!ok) Raise(errc::kFileNotFound, "quorl demo", "the summary did not load: " + definition);
  // Correct is printed as a count here, whereas in the classmate's attempt above it was a mark of
  // 0 or 1 for a single answer.
  for (const auto& q : *summary.Questions()) {
    ctx.Detail(q->ID + ": " + IntText(q->Correct) + " correct of " + IntText(q->Attempts) + " attempts");
  }
}

}  // namespace quorl::demo
