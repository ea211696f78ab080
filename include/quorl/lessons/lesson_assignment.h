// quorl::LessonAssignment assigns a lesson to one course and section. Inside
// a lesson document it is the `lessonAssignment` element; its LessonFilename
// is set by the lesson that holds it (the lesson never writes `lessonRef`).
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <pugixml.hpp>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT LessonAssignment : public Object {
 public:
  LessonAssignment();
  const char* ClassName() const override { return "LessonAssignment"; }

  std::string LessonFilename;  // the lesson document the assignment belongs to
  std::string CourseID;        // course identifier (not resolved)
  std::string SectionID;       // section identifier (not resolved)

  // Reads `lessonRef`, `classRef` and `sectionRef` from the direct children
  // of `objNode`; an absent child leaves its field unchanged. Always true.
  bool LoadFromXMLNode(pugi::xml_node objNode);
  // Appends `lessonRef`, `classRef`, `sectionRef` in this order, each only
  // when its field is not empty. Always true.
  bool SaveToXMLNode(pugi::xml_node objNode);
  // Empties the three fields (also done on creation).
  void Class_Initialize();
};

}  // namespace quorl
