// quorl::Exam is an ordered selection of questions from a question pool with
// the preference set that governs how it is taken, the courses and sections
// it is assigned to, and, once a student has taken it, the student's results.
// One document form (root `exam`) serves both for an exam definition, stored
// under a name ending in `_qvxm.xml`, and for a student's attempt at it,
// stored beside it as `<definition>_<student ID>_<attempt, two digits>.xml`.
//
// Loading against a QuestionPool turns each `questionRef` into a clone of the
// pool question (answers and assets are not copied) carrying the attempt's
// result fields. Loads add: neither Questions nor ExamAssignments is emptied
// first. The library computes no results; the player sets them.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "quorl/assessment/exam_assignment.h"
#include "quorl/assessment/question.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"
#include "quorl/prefs/preferences.h"

namespace quorl {

class QUORL_EXPORT Exam : public Object {
 public:
  using QuestionList = Collection<std::shared_ptr<Question>>;
  using AssignmentList = Collection<std::shared_ptr<ExamAssignment>>;

  const char* ClassName() const override { return "Exam"; }

  // Assignments to courses and sections, document order, without keys.
  // Created on first use; never null.
  std::shared_ptr<AssignmentList> ExamAssignments();
  void SetExamAssignments(std::shared_ptr<AssignmentList> value);
  // The questions in exam order, each under the key equal to its ID (case
  // ignored). Created on first use; never null.
  std::shared_ptr<QuestionList> Questions();
  void SetQuestions(std::shared_ptr<QuestionList> value);

  std::string Title;

  // The exam's preference set. Created on first use; never null.
  std::shared_ptr<Preferences> Prefs();
  void SetPrefs(std::shared_ptr<Preferences> value);

  std::string ExamID;
  std::string ExternalID;     // the exam's identifier in an outside system
  int16_t CurrentQuestion = 0;  // the position the student is on
  int16_t TimeExpired = 0;      // the player's time record, stored as given
  std::string CompletionDate;   // stored unchanged
  bool Started = false;
  double PctCorrect = 0;
  int16_t Source = 0;           // an ExamSources value
  // The document's file name without folder, derived by every load and save.
  std::string ExamFileName;
  std::string StudentID;        // empty for an exam definition
  bool IsChallenge = false;

  // Prefs()->CheckPassword(password): true for any password when the set has
  // none, else whether the digests match.
  bool CheckPassword(const std::string& password);
  // Prefs()->SetPassword(password).
  void SetPassword(const std::string& password);

  // Fetches the document (object URL: the load request with ObjName "Exam",
  // full form; otherwise a local file) and reads it with LoadFromXMLNode.
  // False when it could not be fetched or parsed; the exam is then unchanged.
  // Otherwise the name is remembered for Save's deleteOldIfChanged and the
  // result of LoadFromXMLNode is returned. Raises when a request cannot be
  // carried out, and the errors of LoadFromXMLNode.
  //
  // `thePool` is a QuestionPool, or Variant::Null() to turn resolution off
  // (each reference then becomes a new question holding only its ID). With
  // any other value no reference resolves, so no question is added.
  bool Load(const std::string& filename, const Variant& thePool);
  // Derives ExamFileName from `filename`, reads the root's attributes and the
  // `title`, `source`, `pref` and `studentID` elements (a value that does not
  // convert raises), then adds a question per `questionRef` (a reference the
  // pool lacks, a duplicate, or a result attribute that is not a number is
  // skipped), an assignment per `examAssignment`, and the remediation texts.
  // False only when the preference set's load reports failure.
  bool LoadFromXMLNode(pugi::xml_node examNode, const Variant& thePool, const std::string& filename);

  // Derives ExamFileName from `filename` and writes the exam document. For an
  // object URL the request's FileName is ExamFileName; a non-empty reply is
  // shown in a message box and Save is false. Then, when the save succeeded,
  // `deleteOldIfChanged` is true and the name of the last load differs from
  // `filename`, the old document is deleted (result ignored) -- never when
  // both names may address the document just written (one local file spelled
  // two ways, or one server base and file name, whatever the query part and
  // letter case). Raises when the request or the write fails; nothing is
  // deleted then.
  bool Save(const std::string& filename, bool deleteOldIfChanged = false);
  // Writes the root's attributes and the child elements into `examNode`.
  // False (with the attributes, `title` and `source` already written) when
  // the preference set's save reports failure. Raises object not set (91)
  // when an item of Questions or ExamAssignments is nothing.
  bool SaveToXMLNode(pugi::xml_node examNode);
  // Deletes the document: the delete request (true when the reply is empty)
  // or a forced local delete (true when the file was deleted; never raises).
  bool Delete(const std::string& filename);

  // Shuffles Questions in place, seeding the random source in force from the
  // clock first: n times, a position k is drawn uniformly from 1..n and the
  // question there moves to the end, keyed by its ID. Runs in O(n log n).
  // Raises the duplicate-key error (457), leaving the order unchanged, when
  // two questions' IDs have come to differ only in case, and object not set
  // (91) when an item of Questions is nothing.
  void RandomizeQuestions();

  // Prefs becomes `thePrefs` itself (shared, not copied), or a new set when
  // it is null; that set's Inherited is then cleared.
  void SetPreferences(std::shared_ptr<Preferences> thePrefs);

 private:
  std::shared_ptr<AssignmentList> ExamAssignments_;
  std::shared_ptr<QuestionList> Questions_;
  std::shared_ptr<Preferences> Prefs_;
  // The file-name argument of the last Load whose document parsed.
  std::string load_name_;
};

// ExamFileName as loads and saves derive it: the file-name part of `filename`
// (after the last '/' of an object URL), reduced to its base name, ".", and
// its extension ("C:\exams\final_qvxm.xml" -> "final_qvxm.xml"; a name
// without extension keeps a final dot: "final" -> "final.").
QUORL_EXPORT std::string ExamFileNameOf(const std::string& filename);

// The name of a student's attempt at an exam definition: the definition's
// name without a final ".xml", "_", the student ID, "_", the attempt number
// in decimal with a leading "0" below 10, and ".xml"
// ("final_qvxm.xml", "s42", 1 -> "final_qvxm_s42_01.xml"). Folders and object
// URLs are kept, so the attempt lies beside its definition.
QUORL_EXPORT std::string ExamAttemptFileName(const std::string& definitionName, const std::string& studentID,
                                             int attemptNumber);

// The exam-type filter of the listings (all comparisons case-sensitive):
// All: holds "_qvxm" and ends in ".xml"; Raw: ends in "_qvxm.xml"; Student:
// holds "_qvxm_", ends in ".xml" but not in "_qvxm.xml"; any other value:
// never.
QUORL_EXPORT bool ExamNameMatchesType(const std::string& name, ExamTypes examType);

}  // namespace quorl
