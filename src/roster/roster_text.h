// Internal: the roster document. As text, Students::Save and the locked
// write of AddStudent store it; it is byte for byte what serializing the DOM
// that Students::SaveToXMLNode fills (under a `students` root carrying the
// counter) gives, escaping included, with the same reference checks, so
// saving never builds the DOM. The locked reload and write are the two ends
// of a change to the stored roster one student at a time.
#pragma once

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "platform/xml_write.h"
#include "roster/roster_lock.h"
#include "roster/student_document.h"

#include "quorl/curriculum/courses.h"
#include "quorl/frame/variant.h"
#include "quorl/roster/students.h"

namespace quorl {

// Hidden: the class around it is exported, this part of it is not.
struct __attribute__((visibility("hidden"))) Students::Document {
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

  // Empties `students` and reloads the stored roster into it, taking the lock
  // of a local roster first (a missing one is written empty); `doc` receives
  // the document. False when the lock cannot be had or the roster does not
  // load.
  static bool LockedReload(Students& students, const std::string& filename, const Variant& courses,
                           roster::RosterFileLock& lock, pugi::xml_document& doc);
  // Writes the roster back; a local roster under the lock LockedReload took,
  // which this releases.
  static bool LockedWrite(const Students& students, const std::string& filename, const Variant& courses,
                          roster::RosterFileLock& lock);
};

template <class W>
void Students::Document::WriteStudents(W& w, const StudentCollection& items, const CourseCollection* catalogue) {
  xml::WriteItems(w, items, "student", "student",
                  [catalogue](W& w, Student& s) { Student::Document::Write(w, s, catalogue); });
}

}  // namespace quorl
