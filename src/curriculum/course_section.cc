/*
 * Moves a section's ID and name between the object and the children of an XML element that the
 * caller supplies; Course calls it once per section, in both directions.
 */
#include "quorl/curriculum/course_section.h"

#include "platform/xml.h"
#include "quorl/frame/class_table.h"

namespace quorl {

bool CourseSection::LoadFromXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "CourseSection.LoadFromXMLNode");
  xml::ReadText(objNode, "id", ID);
  xml::ReadText(objNode, "sectionName", Name);
  return true;
}

bool CourseSection::SaveToXMLNode(pugi::xml_node theNode) {
  xml::RequireNode(theNode, "CourseSection.SaveToXMLNode");
  xml::DomWriter w(theNode, "CourseSection.SaveToXMLNode");
  w.AllOrNothing([&] {
    w.Leaf("id", ID);
    w.Leaf("sectionName", Name);
  });
  return true;
}

}  // namespace quorl

using quorl::CourseSection;
QUORL_REGISTER_CLASS(CourseSection)
