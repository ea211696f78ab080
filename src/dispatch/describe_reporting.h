// Member descriptions of the reporting classes (see describe.h).
#pragma once

#include "dispatch/describe.h"
#include "quorl/reporting/course_record.h"
#include "quorl/reporting/live_ex_results.h"
#include "quorl/reporting/outbox.h"
#include "quorl/reporting/vellard_exam.h"
#include "quorl/reporting/vellard_lesson.h"
#include "quorl/reporting/vellard_live_ex.h"

namespace quorl::dispatch::describe {

template <>
struct Members<CourseRecord> {
  template <class C>
  static void Describe(C& c) {
    using T = CourseRecord;
    c.field("CourseID", &T::CourseID);
    c.field("courseName", &T::courseName);
    c.field("SubmitHost", &T::SubmitHost);
    c.field("SubmitBackupHost", &T::SubmitBackupHost);
    c.field("CurrentLocation", &T::CurrentLocation);
    c.field("StudentID", &T::StudentID);
    c.field("StudentFirstName", &T::StudentFirstName);
    c.field("StudentLastName", &T::StudentLastName);
    c.field("InstructorFirstName", &T::InstructorFirstName);
    c.field("InstructorLastName", &T::InstructorLastName);
    c.field("InstructorHost", &T::InstructorHost);
    c.field("theXML", &T::theXML);
    c.field("ServerErrorStr", &T::ServerErrorStr);
  }
};

template <>
struct Members<VellardExam> {
  template <class C>
  static void Describe(C& c) {
    using T = VellardExam;
    c.template base<CourseRecord>();
    c.property("theExam", &T::theExam, &T::SettheExam);
    c.method("Load", &T::Load, args("filename", "thePool", opt("iniLocation", "none")), kBlocking);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("vellardExamNode", "thePool", "URL"));
    c.method("Save", &T::Save, args("filename", opt("suppressServerErrorMsg", false)), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("vellardExamNode"));
    c.method("SaveOtherExam", &T::SaveOtherExam,
             args("filename", "theOtherExam", opt("suppressServerErrorMsg", false)), kBlocking);
    c.method("Delete", &T::Delete, args("filename"), kBlocking);
    c.method("SetPreferences", &T::SetPreferences, args("thePrefs"));
  }
};

template <>
struct Members<VellardLesson> {
  template <class C>
  static void Describe(C& c) {
    using T = VellardLesson;
    c.template base<CourseRecord>();
    c.property("theLesson", &T::theLesson, &T::SettheLesson);
    c.method("Load", &T::Load, args("filename", "thePool", opt("iniLocation", "none")), kBlocking);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("vellardLessonNode", "TaskPool", "URL"));
    c.method("Save", &T::Save, args("filename", opt("suppressServerErrorMsg", false)), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("vellardLessonNode"));
    c.method("Delete", &T::Delete, args("filename"), kBlocking);
  }
};

template <>
struct Members<VellardLiveEx> {
  template <class C>
  static void Describe(C& c) {
    using T = VellardLiveEx;
    c.field("CourseID", &T::CourseID);
    c.field("ExamID", &T::ExamID);
    c.field("assignmentID", &T::assignmentID);
    c.field("courseName", &T::courseName);
    c.field("Score", &T::Score);
    c.field("CompletionDate", &T::CompletionDate);
    c.field("SubmitHost", &T::SubmitHost);
    c.field("SubmitBackupHost", &T::SubmitBackupHost);
    c.field("StudentID", &T::StudentID);
    c.field("theXML", &T::theXML);
    c.method("Load", &T::Load, args("filename", opt("iniLocation", "none")), kBlocking);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("rootNode", opt("URL", "")));
    c.method("Save", &T::Save, args("filename"), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("rootNode"));
    c.method("Delete", &T::Delete, args("filename"), kBlocking);
  }
};

template <>
struct Members<LiveExScore> {
  template <class C>
  static void Describe(C& c) {
    using T = LiveExScore;
    c.field("ID", &T::ID);
    c.field("ExamID", &T::ExamID);
    c.field("Correct", &T::Correct);
    c.field("Attempts", &T::Attempts);
    c.method("Clone", &T::Clone, args());
  }
};

template <>
struct Members<LiveExResults> {
  template <class C>
  static void Describe(C& c) {
    using T = LiveExResults;
    c.property("Scores", &T::Scores, &T::SetScores);
    c.field("Title", &T::Title);
    c.field("ExamID", &T::ExamID);
    c.field("CompletionDate", &T::CompletionDate);
    c.field("ExamFileName", &T::ExamFileName);
    c.field("StudentID", &T::StudentID);
    c.field("origFilename", &T::origFilename);
    c.method("Load", &T::Load, args("filename"), kBlocking);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("examNode", "filename"));
    c.method("Save", &T::Save, args("filename", opt("deleteOldIfChanged", false)), kBlocking);
    c.method("GetVellardLiveEx", &T::GetVellardLiveEx, args(), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("resultsNode"));
    c.method("CalcScore", &T::CalcScore, args());
    c.method("Delete", &T::Delete, args("filename"), kBlocking);
  }
};

template <>
struct Members<OutboxEntry> {
  template <class C>
  static void Describe(C& c) {
    using T = OutboxEntry;
    c.field("ID", &T::ID);
    c.field("Kind", &T::Kind);
    c.field("URL", &T::URL);
    c.field("BackupURL", &T::BackupURL);
    c.field("Body", &T::Body);
    c.field("StudentID", &T::StudentID);
    c.field("ExerciseID", &T::ExerciseID);
    c.field("FirstFailure", &T::FirstFailure);
    c.field("Tries", &T::Tries);
    c.field("LastReply", &T::LastReply);
    c.field("LastError", &T::LastError);
  }
};

template <>
struct Members<OutboxSendSummary> {
  template <class C>
  static void Describe(C& c) {
    using T = OutboxSendSummary;
    c.field("sent", &T::sent);
    c.field("failed", &T::failed);
    c.field("busy", &T::busy);
    c.field("pending", &T::pending);
  }
};

template <>
struct Members<Outbox> {
  template <class C>
  static void Describe(C& c) {
    using T = Outbox;
    c.getter("Dir", &T::Dir);
    c.method("List", &T::List, args(), kBlocking);
    c.method("Find", &T::Find, args("id", "entry"), kBlocking);
    c.method("Send", &T::Send, args("id"), kBlocking);
    c.method("SendAll", &T::SendAll, args(), kBlocking);
    c.method("Discard", &T::Discard, args("id"), kBlocking);
  }
};

}  // namespace quorl::dispatch::describe
