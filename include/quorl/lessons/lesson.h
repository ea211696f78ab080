// quorl::Lesson is an ordered set of tasks a student works through, with the
// completion date of each task and the courses and sections the lesson is
// assigned to. One document form (root `lesson`) serves both for a raw
// lesson, stored under a name ending in `_qvl.xml`, and for a student's copy
// of it, named `<lesson>_qvl_<student ID>.xml`, which records that student's
// completion dates. The two are told apart by file name alone
// (LessonNameMatchesType).
//
// Loading against a TaskPool turns each `taskRef` into a clone of the pool
// task (sharing its objective and references) whose CompletionDate belongs
// to this lesson alone; the zero date means "not completed". Loads add:
// neither Tasks nor LessonAssignments is emptied first.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/curriculum/task.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"
#include "quorl/lessons/lesson_assignment.h"
#include "quorl/store/title_filename.h"

namespace quorl {

class QUORL_EXPORT Lesson : public Object {
 public:
  using AssignmentList = Collection<std::shared_ptr<LessonAssignment>>;
  using TaskList = Collection<std::shared_ptr<Task>>;

  const char* ClassName() const override { return "Lesson"; }

  std::string Title;
  // Assignments to courses and sections, document order, without keys.
  // Created on first use; never null.
  std::shared_ptr<AssignmentList> LessonAssignments();
  void SetLessonAssignments(std::shared_ptr<AssignmentList> value);
  // The lesson's tasks in document order, each under the key equal to its ID
  // (case ignored). Created on first use; never null.
  std::shared_ptr<TaskList> Tasks();
  void SetTasks(std::shared_ptr<TaskList> value);
  // The document's file name without folder, derived by every load and save.
  std::string LessonFilename;
  // LessonObjType_Textbook makes the object-server name "TextbookLesson";
  // any other value "Lesson".
  LessonObjTypes LessonObjType = LessonObjTypes::LessonObjType_Lesson;
  std::string LessonID;
  std::string ExternalID;  // the lesson's identifier in an outside system
  // Whether every task is completed; recomputed by SaveToXMLNode.
  bool Completed = false;
  int16_t Source = 0;  // a LessonSources value

  // The listings return new collections of TitleFilename records without
  // keys. They raise when a request cannot be carried out, when a listed
  // local file has no `title`, and when the server's reply ends in a title
  // without a file name.
  //
  // The lessons of one kind in `Directory`. Locally every file whose name
  // passes LessonNameMatchesType(name, lessonType), with its title, each
  // record's Directory being the folder with a final "/" (empty when the
  // folder does not exist; a file that does not parse is left out). On the
  // object server GetTitleFileNames.asp with ObjName "TextbookLesson" (when
  // LessonObjType is LessonObjType_Textbook) or "Lesson" and LessonType (full
  // form), each record's Directory being `Directory` unchanged; the server
  // applies the type itself.
  std::shared_ptr<TitleFilenameCollection> GetLessons(const std::string& Directory, LessonTypes lessonType);
  // The students' copies in `Directory` (GetLessons with Student): with a
  // `StudentID`, only names holding "_qvl_" + StudentID + ".xml" (exact
  // comparison); with `Completed`, only those whose lesson,
  // loaded from `Directory` + file name (joined as they are) with
  // `taskPool`, is complete (CalcLessonFileComplete). Raises what those
  // loads raise.
  std::shared_ptr<TitleFilenameCollection> GetStudentLessons(const std::string& Directory,
                                                             const std::string& StudentID, bool Completed,
                                                             const Variant& taskPool);
  // Loads a fresh Lesson (of object type LessonObjType_Lesson) from
  // `filename` with `taskPool` and returns its CalcLessonComplete; false when
  // it does not load. Raises what the load raises.
  bool CalcLessonFileComplete(const std::string& filename, const Variant& taskPool);
  // True when no task has a CompletionDate in the year 1899 (the zero date
  // marks a task not completed); true for a lesson without tasks. This is
  // not the rule SaveToXMLNode sets COMPLETED by. Raises object not set (91)
  // when an item of Tasks is nothing.
  bool CalcLessonComplete();

  // Fetches the document (object URL: the load request with ObjName
  // "Lesson" or "TextbookLesson", full form; otherwise a local file) and
  // reads it with LoadFromXMLNode. False when it could not be fetched or
  // parsed; the lesson is then unchanged. Otherwise the name is remembered
  // for Save's deleteOldIfChanged and the result of LoadFromXMLNode is
  // returned. Raises when a request cannot be carried out, and the errors of
  // LoadFromXMLNode.
  //
  // `taskPool` is a TaskPool, or Variant::Null() to turn resolution off (each
  // reference then becomes a new task holding only its ID and completion
  // date). With any other value no reference resolves, so no task is added.
  bool Load(const std::string& filename, const Variant& taskPool);
  // Derives LessonFilename from `filename`, reads the root's `ID`/`id`,
  // `EXTERNAL_ID`/`external_id` and `COMPLETED`/`completed` attributes (the
  // upper-case spelling wins; COMPLETED is true only for exactly "true") and
  // the `title` and `source` elements -- a `source` that is no 16-bit number
  // raises the conversion error. Then adds a task per `taskRef` under
  // `taskList` (a reference the pool lacks and a repeated one are skipped; a
  // `completed` text that is no date leaves the date as the task had it) and
  // an assignment per `lessonAssignment`, which takes the lesson's
  // LessonFilename whatever its `lessonRef` said. Always true otherwise.
  bool LoadFromXMLNode(pugi::xml_node lessonNode, const Variant& taskPool, const std::string& filename);

  // Derives LessonFilename from `filename` and writes the lesson document.
  // For an object URL the request's FileName is LessonFilename; a non-empty
  // reply is shown in a message box and Save is false. Then, when the save
  // succeeded, `deleteOldIfChanged` is true and the name of the last load
  // differs from `filename`, the old document is deleted (result ignored) --
  // never when both names may address the document just written (one local
  // file spelled two ways, or one server base and file name whatever the
  // query part and letter case). Raises when the request or the write fails;
  // nothing is deleted then.
  bool Save(const std::string& filename, bool deleteOldIfChanged = false);
  // Writes `ID` and `EXTERNAL_ID` (when not empty) and `COMPLETED` (after
  // recomputing Completed: at least one task and none with the zero date),
  // then `title`, `source`, `taskList` (only when there are tasks; a
  // `completed` attribute on each `taskRef` whose date is not zero) and one
  // `lessonAssignment` per assignment, without `lessonRef`. Always true;
  // raises object not set (91) when an item of Tasks or LessonAssignments is
  // nothing, and `lessonNode` is then as it was.
  bool SaveToXMLNode(pugi::xml_node lessonNode);
  // Deletes the document: the delete request (true when the reply is empty)
  // or a forced local delete (true when the file was deleted; never raises).
  bool Delete(const std::string& filename);

  // The library's own loading of a lesson from a document it already
  // parsed; defined with the library's sources (a host has no use for it).
  struct Access;

 private:
  std::shared_ptr<AssignmentList> LessonAssignments_;
  std::shared_ptr<TaskList> Tasks_;
  // The file-name argument of the last Load whose document parsed.
  std::string load_name_;
};

// LessonFilename as loads and saves derive it: the file-name part of
// `filename` (after the last '/' of an object URL), reduced to its base name,
// ".", and its extension ("C:\lessons\intro_qvl.xml" -> "intro_qvl.xml"; a
// name without extension keeps a final dot: "lesson1" -> "lesson1.").
QUORL_EXPORT std::string LessonFileNameOf(const std::string& filename);

// The lesson-type filter of the listings (all comparisons case-sensitive):
// Raw: ends in "_qvl.xml"; Student: holds "_qvl_", ends in ".xml" but not in
// "_qvl.xml"; All: holds "_qvl" and ends in ".xml"; any other value: never.
QUORL_EXPORT bool LessonNameMatchesType(const std::string& name, LessonTypes lessonType);

}  // namespace quorl
