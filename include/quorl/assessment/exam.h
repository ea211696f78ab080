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

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/assessment/exam_assignment.h"
#include "quorl/assessment/exam_info.h"
#include "quorl/assessment/question.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"
#include "quorl/prefs/preferences.h"
#include "quorl/roster/students.h"
#include "quorl/store/title_filename.h"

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
  std::string ExternalID;       // the exam's identifier in an outside system
  int16_t CurrentQuestion = 0;  // the position the student is on
  int16_t TimeExpired = 0;      // the player's time record, stored as given
  std::string CompletionDate;   // stored unchanged
  bool Started = false;
  double PctCorrect = 0;
  int16_t Source = 0;  // an ExamSources value
  // The document's file name without folder, derived by every load and save.
  std::string ExamFileName;
  std::string StudentID;  // empty for an exam definition
  bool IsChallenge = false;

  // Prefs()->CheckPassword(password): true for any password when the set has
  // none, else whether the digests match.
  bool CheckPassword(const std::string& password);
  // Prefs()->SetPassword(password).
  void SetPassword(const std::string& password);

  // Fetches the document (object URL: the load request with ObjName "Exam",
  // full form; otherwise a local file) and reads it as LoadFromXMLNode reads
  // its element, straight from the conforming parser's events (no DOM is
  // built). False when it could not be fetched or parsed; the exam is then
  // unchanged.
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
  // Always true. Raises object not set (91) when an item of Questions or
  // ExamAssignments is nothing; `examNode` is then as it was.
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

  // Listings (exam_listing.cc). Each returns a new collection without keys,
  // in folder order (by name) or in the order of the server's reply; a
  // missing local folder gives an empty one. A reply whose last record is
  // cut short raises input past end (62) naming the listing; a field that is
  // no number raises the conversion error; a request that cannot be carried
  // out raises.
  //
  // The exams of Directory whose names pass the exam-type filter, read for
  // their titles; on the server the listing page with
  // "ObjName=Exam&ExamType=<examType in decimal>" (full form), each record's
  // Directory being the argument unchanged.
  std::shared_ptr<TitleFilenameCollection> GetExams(const std::string& Directory, ExamTypes examType);
  // The student attempts of Directory with their title, percentage correct
  // and first question. Locally every attempt file (the Student filter,
  // whatever examType says) that, when StudentID is not empty, holds
  // "_qvxm_<StudentID>_"; on the server "ObjName=ExamInfo&ExamType=<n>" and
  // "&StudentID=<id>" when not empty, answered with five fields per record
  // (title, file, attempt, percentage, first question; an empty number is 0).
  std::shared_ptr<ExamInfoCollection> GetExamInfo(const std::string& Directory, const std::string& StudentID,
                                                  ExamTypes examType = ExamTypes::All);
  // As GetExamInfo; the server's records carry a sixth field, the origin
  // (Source).
  std::shared_ptr<ExamInfoCollection> GetExamInfo2(const std::string& Directory, const std::string& StudentID,
                                                   ExamTypes examType = ExamTypes::All);
  // GetExams(Directory, Student), keeping the entries whose file name holds
  // "_qvxm_<StudentID>_01.xml" (every entry when StudentID is empty): each
  // student's first attempts.
  std::shared_ptr<TitleFilenameCollection> GetStudentExams(const std::string& Directory,
                                                           const std::string& StudentID);

  // The per-question summary of one exam over a group of students
  // (exam_summary.cc). Sets ExamID to `inExamID` and removes a final ".xml"
  // from `inExamID` (the caller's variable too). Locally: loads the roster
  // `studentsFilename` with LoadWithFilter (a local roster is read whole,
  // so every student of the file counts), then loads each student's attempt
  // `AttemptNum` (`<inExamID>_<StudentID>_<NN>.xml`) against
  // `theQuestionPool`, skipping students without a readable attempt, and
  // for the questions the student was shown (all, or the first
  // RandomQuestionLimit of them, at most as many as there are, when the
  // attempt's preferences set random order) adds 1 to the summary
  // question's Attempts and, when the student's Correct is exactly 1, to
  // its Correct. Summary questions are clones of the first student question
  // met with each ID, in the order first met; Questions is not emptied
  // first, so a second call adds to the first. True. Raises
  // kObjectError + 1, source "Exam.LoadExamSummary", "Students.LoadWithFilter
  // failed" before reading any attempt when the roster does not load, and
  // overflow (6) when a count passes 32767. For an object URL `inExamID`:
  // the load request "ObjName=ExamSummary&FileName=<file part of ExamID>
  // &CourseID=..&SectionID=..&AttemptNum=<n>" (full form), followed by
  // "&Roster=<file part of studentsFilename>" when that is not empty (a
  // server that reads no such field uses its own roster), whose reply, an
  // exam document, is read with LoadFromXMLNode; false when it is no XML.
  bool LoadExamSummary(const std::string& studentsFilename, const Variant& theQuestionPool,
                       const Variant& courseCollection, const std::string& CourseID,
                       const std::string& SectionID, std::string& inExamID, int16_t AttemptNum);
  // The local counting of LoadExamSummary over `students` alone, for a host
  // that picks the students itself (the quorl tool keeps those of one course
  // and section, as the object server does): sets ExamID to `inExamID`, then
  // for each student adds the counts of the attempt AttemptNum of `inExamID`
  // (a final ".xml" ignored) read against `theQuestionPool`, exactly as
  // LoadExamSummary does. Raises overflow (6) when a count passes 32767.
  void LoadExamSummaryOf(const StudentCollection& students, const Variant& theQuestionPool,
                         const std::string& inExamID, int16_t AttemptNum);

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
