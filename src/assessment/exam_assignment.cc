/*
 * Moves the three text references of an exam assignment between the object and the child elements
 * of a node the caller passes in.
 */
#include "quorl/assessment/exam_assignment.h"

#include "assessment/exam_assignment_document.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"

namespace quorl {

ExamAssignment::ExamAssignment() { Class_Initialize(); }

void ExamAssignment::Class_Initialize() {
  ExamFileName.clear();
  CourseID.clear();
  SectionID.clear();
}

bool ExamAssignment::LoadFromXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "ExamAssignment.LoadFromXMLNode");
  xml::ReadText(objNode, "examRef", ExamFileName);
  xml::ReadText(objNode, "classRef", CourseID);
  xml::ReadText(objNode, "sectionRef", SectionID);
  return true;
}

bool ExamAssignment::SaveToXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "ExamAssignment.SaveToXMLNode");
  xml::DomWriter w(objNode, "ExamAssignment.SaveToXMLNode");
  // Standing alone, the assignment must name its exam, so examRef is asked for here; inside an
  // exam the same template runs without it.
  w.AllOrNothing([&] { assessment::WriteExamAssignment(w, *this, /*with_exam_ref=*/true); });
  return true;
}

QUORL_REGISTER_CLASS(ExamAssignment)

}  // namespace quorl
