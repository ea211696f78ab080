// Internal: the `lessonAssignment` element, stated once as a template over the
// platform's writers (xml::DomWriter for SaveToXMLNode, xml::TextWriter for
// the documents saved as text).
#pragma once

#include "platform/xml_write.h"
#include "quorl/lessons/lesson_assignment.h"

namespace quorl::lessons {

// The children of a `lessonAssignment` element: `lessonRef` (only
// `with_lesson_ref`), `classRef` and `sectionRef`, each only when not empty.
template <class W>
void WriteAssignment(W& w, const LessonAssignment& assignment, bool with_lesson_ref) {
  if (with_lesson_ref) w.LeafIfNotEmpty("lessonRef", assignment.LessonFilename);
  w.LeafIfNotEmpty("classRef", assignment.CourseID);
  w.LeafIfNotEmpty("sectionRef", assignment.SectionID);
}

}  // namespace quorl::lessons
