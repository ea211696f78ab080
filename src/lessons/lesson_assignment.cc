#include "quorl/lessons/lesson_assignment.h"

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
  xml::AppendTextIfNotEmpty(objNode, "lessonRef", LessonFilename);
  xml::AppendTextIfNotEmpty(objNode, "classRef", CourseID);
  xml::AppendTextIfNotEmpty(objNode, "sectionRef", SectionID);
  return true;
}

QUORL_REGISTER_CLASS(LessonAssignment)

}  // namespace quorl
