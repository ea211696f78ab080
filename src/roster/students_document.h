// Internal: the roster document. As text, Students::Save and the locked
// write of AddStudent store it; it is byte for byte what serializing the DOM
// that Students::SaveToXMLNode fills (under a `students` root carrying the
// counter) gives, escaping included, with the same reference checks, so
// saving never builds the DOM. The locked reload and write are the two ends
// of a change to the stored roster one student at a time.
#pragma once

#include <cstdint>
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
#include "roster/student_document.h"
#include "store/persist.h"

namespace quorl::roster {

inline constexpr store::DocumentKind kStudentsKind{"Students", "students", store::Form::Full, false};
inline constexpr const char* kAddStudentSource = "students:AddStudent";

// Load and LoadWithFilter: the roster read straight from the conforming
// parser's events, as Students::LoadFromXMLNode reads the DOM (the same
// students, checks, errors and counter), into collections of its own that
// replace the roster's contents at the end. A document that proves not to be
// well-formed leaves `students` as it was; one whose student raises leaves it
// as the DOM reading would (the students before it read).
bool LoadStudents(Students& students, const std::string& filename, const Variant& courses,
                  const std::string& extra);

// The declaration and the `students` element; indented (a local file) or
// raw (the object server). Raises what Student::SaveToXMLNode raises.
std::string StudentsDocumentText(const Students& students, const Variant& courses, bool indent);

// The `student` elements of the roster, each written by WriteStudent
// against `catalogue` (null: references unchecked). A student that is
// nothing raises object not set (91).
template <class W>
void WriteStudents(W& w, const StudentCollection& items, const CourseCollection* catalogue) {
  xml::WriteItems(w, items, "student", "student",
                  [catalogue](W& out, Student& s) { WriteStudent(out, s, catalogue); });
}

// A change of the stored roster one step at a time: the read-change-write of
// AddStudent (the short request form; a missing roster is created first), of
// ReplaceStudent or of DeleteStudent's local roster (the full form; a
// missing roster fails).
enum class ChangeWay { kAdd, kReplace, kDelete };

// What an edit leaves to do after the roster is written back: nothing, or an
// error to raise then (a duplicate found, the roster written back
// unchanged, as AddStudent does).
using RosterEdit = std::function<std::optional<Error>(Students& students)>;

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
// text is shown in a message box, as a non-empty reply of an accepted write
// is). An error `edit` raises passes with nothing written (the lock
// released); an error it returns is raised after the write.
//
// Several adds under one reload and one write: an edit that adds several
// students with AddLoaded, each error kept for its own student.
bool ChangeStored(Students& students, const std::string& filename, const Variant& courses, ChangeWay way,
                  const char* source, const RosterEdit& edit);

// AddStudent's change of a roster held in memory: refuses a user name the
// roster holds (exact case) or an ID it holds (letter case ignored) with
// error 635, returned, not raised, and nothing changed; gives `theStudent`
// the next generated ID when `generate` (skipping IDs the roster holds;
// raises overflow, 6, when none is left); adds it.
std::optional<Error> AddLoaded(Students& students, const std::shared_ptr<Student>& theStudent, bool generate);
// ReplaceStudent's change of a roster held in memory: raises 635 for a user
// name another student holds, otherwise puts `theStudent` in place of the
// entry with its ID (appended when there is none).
void ReplaceLoaded(Students& students, const std::shared_ptr<Student>& theStudent, const char* source);

// The private members of Students that its document reaches; accessors
// only.
struct StudentsPrivate {
  // The counter of generated IDs (the `autoStudentID` attribute).
  static int16_t& Counter(Students& s) { return s.auto_student_id_; }
  static const int16_t& Counter(const Students& s) { return s.auto_student_id_; }
  // User name -> StudentID of the students held.
  static Dictionary<std::string>& UserNames(const Students& s) { return s.UserNames(); }
  // The next generated ID, the counter moved past it.
  static std::string NewStudentID(Students& s) { return s.NewStudentID(); }
  // Removes every student.
  static void Empty(Students& s) { s.Empty(); }
  // The counter of the document element `root`, then its students.
  static bool ReadDocument(Students& s, pugi::xml_node root, const Variant& courses) {
    return s.ReadDocument(root, courses);
  }
};

}  // namespace quorl::roster
