// The roster document as text. Students::Save and the locked write of
// AddStudent store it; it is byte for byte what serializing the DOM that
// Students::SaveToXMLNode fills (under a `students` root carrying the
// counter) gives, escaping included, with the same reference checks, so
// saving never builds the DOM.
#pragma once

#include <memory>
#include <string>

#include "platform/xml_write.h"
#include "roster/student_document.h"

#include "quorl/curriculum/courses.h"
#include "quorl/frame/variant.h"
#include "quorl/roster/students.h"

namespace quorl {

class RosterText {
 public:
  // The declaration and the `students` element; indented (a local file) or
  // raw (the object server). Raises what Student::SaveToXMLNode raises.
  static std::string Document(const Students& students, const Variant& courses, bool indent);

  // The catalogue a Courses argument holds, as Student's LoadFromXMLNode and
  // SaveToXMLNode take it: null for the null value (references unchecked),
  // an empty catalogue for a value that is no Courses object.
  static std::shared_ptr<CourseCollection> Catalogue(const Variant& courses);

  // The `student` elements of the roster, each written by Student::Document
  // against `catalogue` (null: references unchecked). A student that is
  // nothing raises object not set (91).
  template <class W>
  static void WriteStudents(W& w, const StudentCollection& items, const CourseCollection* catalogue);
};

template <class W>
void RosterText::WriteStudents(W& w, const StudentCollection& items, const CourseCollection* catalogue) {
  xml::WriteItems(w, items, "student", "student",
                  [catalogue](W& w, Student& s) { Student::Document::Write(w, s, catalogue); });
}

}  // namespace quorl
