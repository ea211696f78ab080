/*
 * Resets, reads and writes the three texts that tie a lesson file to a class and a section, as
 * children of an XML element; writing goes through WriteAssignment, which the lesson document uses
 * too.
 */
#include "quorl/lessons/lesson_assignment.h"

#include "lessons/lesson_assignment_document.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"

namespace quorl {

LessonAssignment::LessonAssignment() { Class_Initialize(); }

void LessonAssignment::Class_Initialize() {
  LessonFilename.clear();
  CourseID.clear();
  SectionID.clear();
}

bool LessonAssignment::LoadFromXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "LessonAssignment.LoadFromXMLNode");
  xml::ReadText(objNode, "lessonRef", LessonFilename);
  xml::ReadText(objNode, "classRef", CourseID);
  xml::ReadText(objNode, "sectionRef", SectionID);
  return true;
}

bool LessonAssignment::SaveToXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "LessonAssignment.SaveToXMLNode");
  xml::DomWriter w(objNode, "LessonAssignment.SaveToXMLNode");
  // Passes true, so lessonRef is written here, whereas WriteLesson leaves it out.
  w.AllOrNothing([&] { lessons::WriteAssignment(w, *this, /*with_lesson_ref=*/true); });
  return true;
}

QUORL_REGISTER_CLASS(LessonAssignment)

}  // namespace quorl
