// quorl::CourseSection is one section of a course: a separate group of
// students taught under it. It sits in Course::Sections() under its ID and
// reads and writes its own `section` element (`id`, then `sectionName`).
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <pugixml.hpp>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT CourseSection : public Object {
 public:
  const char* ClassName() const override { return "CourseSection"; }

  std::string ID;    // unique within its course; the key in Course::Sections()
  std::string Name;  // section name

  // Reads `id` and `sectionName` from the children of `objNode`; an absent
  // element leaves its property as it was. Always true.
  bool LoadFromXMLNode(pugi::xml_node objNode);
  // Appends `id` and then `sectionName` to the `section` element `theNode`.
  // Always true.
  bool SaveToXMLNode(pugi::xml_node theNode);
};

}  // namespace quorl
