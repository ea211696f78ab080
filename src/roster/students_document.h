// Internal: the roster document. As text, Students::Save and the locked
// write of AddStudent store it; it is byte for byte what serializing the DOM
// that Students::SaveToXMLNode fills (under a `students` root carrying the
// counter) gives, escaping included, with the same reference checks, so
// saving never builds the DOM. The locked reload and write are the two ends
// of a change to the stored roster one student at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "platform/xml_write.h"
#include "quorl/curriculum/courses.h"
#include "quorl/frame/error.h"
#include "quorl/frame/variant.h"
#include "quorl/roster/students.h"
#include "roster/roster_lock.h"
#include "roster/student_document.h"
#include "store/persist.h"

namespace quorl {

// Hidden: the class around it is exported, this part of it is not.
struct __attribute__((visibility("hidden"))) Students::Document {
  static constexpr store::DocumentKind kKind{"Students", "students", store::Form::Full, false};
  static constexpr const char* kAddSource = "students:AddStudent";

  // Load and LoadWithFilter: the roster read straight from the conforming
  // parser's events, as ReadDocument reads the DOM (the same students,
  // checks, errors and counter), into collections of its own that replace
  // the roster's contents at the end. A document that proves not to be
  // well-formed leaves `students` as it was; one whose student raises
  // leaves it as the DOM reading would (the students before it read).
  static bool Load(Students& students, const std::string& filename, const Variant& courses,
                   const std::string& extra);
  class Events;

  // The declaration and the `students` element; indented (a local file) or
  // raw (the object server). Raises what Student::SaveToXMLNode raises.
  static std::string Text(const Students& students, const Variant& courses, bool indent);

  // The catalogue a Courses argument holds, as Student's LoadFromXMLNode and
  // SaveToXMLNode take it: null for the null value (references unchecked),
  // an empty catalogue for a value that is no Courses object.
  static std::shared_ptr<CourseCollection> Catalogue(const Variant& courses);

  // The `student` elements of the roster, each written by Student::Document
  // against `catalogue` (null: references unchecked). A student that is
  // nothing raises object not set (91).
  template <class W>
  static void WriteStudents(W& w, const StudentCollection& items, const CourseCollection* catalogue);

  // A change of the stored roster one step at a time: the read-change-write
  // of AddStudent (the short request form; a missing roster is created
  // first), of ReplaceStudent or of DeleteStudent's local roster (the full
  // form; a missing roster fails).
  enum class Way { kAdd, kReplace, kDelete };

  // What `edit` leaves to do after the roster is written back: nothing, or
  // an error to raise then (a duplicate found, the roster written back
  // unchanged, as AddStudent does).
  using Edit = std::function<std::optional<Error>(Students& students)>;

  // Changes the stored roster under one locked reload and one locked write:
  // empties `students`, reloads the stored roster into it (a local roster
  // under its lock; through the object server remembering the version the
  // reply's ETag names), runs `edit` on it and writes it back (through the
  // object server with If-Match when the reply carried a version). When the
  // server answers the write (or the creation of a missing roster) with 412,
  // the roster was changed by someone else meanwhile: the whole change is
  // redone on a fresh reload, after a short random wait (the replaceable
  // clock's), until roster.lock_timeout_ms has passed, then raises error 70
  // with `source`. So `edit` may run more than once, each time on a fresh
  // roster, and must start from its inputs each time.
  //
  // False when the roster cannot be had (the lock, a reload that is no
  // roster) or the server refused the write (a status other than 2xx; its
  // text is shown in a message box, as a non-empty reply of an accepted
  // write is). An error `edit` raises passes with nothing written (the lock
  // released); an error it returns is raised after the write.
  //
  // Several adds under one reload and one write: an edit that adds several
  // students with AddLoaded, each error kept for its own student.
  static bool ChangeStored(Students& students, const std::string& filename, const Variant& courses, Way way,
                           const char* source, const Edit& edit);

  // AddStudent's change of a roster held in memory: refuses a user name the
  // roster holds (exact case) or an ID it holds (letter case ignored) with
  // error 635, returned, not raised, and nothing changed; gives
  // `theStudent` the next generated ID when `generate` (skipping IDs the
  // roster holds; raises overflow, 6, when none is left); adds it.
  static std::optional<Error> AddLoaded(Students& students, const std::shared_ptr<Student>& theStudent,
                                        bool generate);
  // ReplaceStudent's change of a roster held in memory: raises 635 for a
  // user name another student holds, otherwise puts `theStudent` in place of
  // the entry with its ID (appended when there is none).
  static void ReplaceLoaded(Students& students, const std::shared_ptr<Student>& theStudent,
                            const char* source);

 private:
  enum class Step { kDone, kFailed, kRefused, kChanged };
  static Step LockedReload(Students& students, const std::string& filename, const Variant& courses, Way way,
                           roster::RosterFileLock& lock, pugi::xml_document& doc, std::string& etag);
  static Step LockedWrite(const Students& students, const std::string& filename, const Variant& courses,
                          Way way, roster::RosterFileLock& lock, const std::string& etag);
};

template <class W>
void Students::Document::WriteStudents(W& w, const StudentCollection& items,
                                       const CourseCollection* catalogue) {
  xml::WriteItems(w, items, "student", "student",
                  [catalogue](W& out, Student& s) { Student::Document::Write(out, s, catalogue); });
}

}  // namespace quorl
