// Internal: the `exam` element, stated once as a template over the
// platform's writers (xml::DomWriter for SaveToXMLNode, xml::TextWriter for
// the document text a save writes) for Exam's own Save and SaveToXMLNode and
// for the course-server record that holds an exam. Errors name the writer's
// source.
#pragma once

#include "assessment/exam_assignment_document.h"
#include "platform/xml_write.h"
#include "prefs/preferences_document.h"
#include "quorl/assessment/exam.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"

namespace quorl::store {
struct DocumentKind;
}  // namespace quorl::store

namespace quorl::assessment {

// Fetches the document of `kind` (with `extra` in a load request) and reads
// it as Exam.LoadFromXMLNode reads its element, straight from the
// conforming parser's events: false, with the exam unchanged, when it did
// not load; otherwise LoadFromXMLNode's result and errors. Exam.Load is this
// for its own kind, remembering the name as well.
bool LoadExamDocument(Exam& exam, const store::DocumentKind& kind, const std::string& filename,
                      const Variant& thePool, const std::string& extra);

// The attributes and children of an `exam` element, in document order: the
// attributes (`ID`, `EXTERNAL_ID` and `completionDate` only when not empty,
// `isChallenge` only when true), `title`, `source`, `pref`, `studentID`
// when not empty, a `questionRef` per question, an `examAssignment` per
// assignment and an `examRemediation` per question with a remediation text.
// An item that is nothing raises object not set (91) from the writer's
// source.
template <class W>
void WriteExam(W& w, Exam& exam) {
  if (!exam.ExamID.empty()) w.Attr("ID", exam.ExamID);
  if (!exam.ExternalID.empty()) w.Attr("EXTERNAL_ID", exam.ExternalID);
  w.Attr("currentQuestion", IntText(exam.CurrentQuestion));
  w.Attr("timeExpired", IntText(exam.TimeExpired));
  if (!exam.CompletionDate.empty()) w.Attr("completionDate", exam.CompletionDate);
  w.Attr("started", BoolText(exam.Started));
  w.Attr("pctCorrect", DoubleText(exam.PctCorrect));
  if (exam.IsChallenge) w.Attr("isChallenge", "true");

  w.Leaf("title", exam.Title);
  w.Leaf("source", IntText(exam.Source));
  prefs::WritePrefElement(w, *exam.Prefs());
  w.LeafIfNotEmpty("studentID", exam.StudentID);

  const auto questions = exam.Questions();
  for (const auto& q : *questions) {
    if (!q) RaiseRuntime(errc::kObjectNotSet, "an item of Questions is nothing", w.Source());
    w.Open("questionRef");
    w.Attr("correct", IntText(q->Correct));
    w.Attr("attempts", IntText(q->Attempts));
    w.Attr("points", IntText(q->Points));
    w.Text(q->ID);
    w.Close("questionRef");
  }
  for (const auto& assignment : *exam.ExamAssignments()) {
    if (!assignment) RaiseRuntime(errc::kObjectNotSet, "an item of ExamAssignments is nothing", w.Source());
    w.Open("examAssignment");
    WriteExamAssignment(w, *assignment, /*with_exam_ref=*/false);
    w.Close("examAssignment");
  }
  for (const auto& q : *questions) {
    if (q->Remediation.empty()) continue;
    w.Open("examRemediation");
    w.Attr("questionRef", q->ID);
    w.Text(q->Remediation);
    w.Close("examRemediation");
  }
}

// The whole document a save stores: the declaration and the `exam` element,
// indented or raw, with errors from "Exam.Save".
std::string ExamDocumentText(Exam& exam, bool indent);

// Inside an exam an assignment never carries examRef; once the exam is
// written, each of its assignments takes the exam's file name.
inline void GiveAssignmentsTheFileName(Exam& exam) {
  for (const auto& assignment : *exam.ExamAssignments())
    if (assignment) assignment->ExamFileName = exam.ExamFileName;
}

}  // namespace quorl::assessment
