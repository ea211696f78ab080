// Internal: the `examAssignment` element's children, stated once as a
// template over the platform's writers for ExamAssignment's SaveToXMLNode
// and for the exam document that holds the assignments.
#pragma once

#include "platform/xml_write.h"
#include "quorl/assessment/exam_assignment.h"

namespace quorl::assessment {

// `examRef` (only when `with_exam_ref`: an exam never writes it for its own
// assignments), `classRef` and `sectionRef`, each only when not empty.
template <class W>
void WriteExamAssignment(W& w, const ExamAssignment& a, bool with_exam_ref) {
  if (with_exam_ref) w.LeafIfNotEmpty("examRef", a.ExamFileName);
  w.LeafIfNotEmpty("classRef", a.CourseID);
  w.LeafIfNotEmpty("sectionRef", a.SectionID);
}

}  // namespace quorl::assessment
