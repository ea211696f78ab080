// quorl::ExamAssignment assigns an exam to one course and section. Inside an
// exam document it is the `examAssignment` element; its `ExamFileName` is
// set by the exam that holds it (the exam never writes it as `examRef`).
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <pugixml.hpp>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT ExamAssignment : public Object {
 public:
  ExamAssignment();
  const char* ClassName() const override { return "ExamAssignment"; }

  std::string ExamFileName;  // the exam document the assignment belongs to
  std::string CourseID;      // course identifier (not resolved)
  std::string SectionID;     // section identifier (not resolved)

  // Reads `examRef`, `classRef` and `sectionRef` from the direct children of
  // `objNode`; an absent child leaves its field unchanged. Always true.
  bool LoadFromXMLNode(pugi::xml_node objNode);
  // Appends `examRef`, `classRef`, `sectionRef` in this order, each only
  // when its field is not empty. Always true.
  bool SaveToXMLNode(pugi::xml_node objNode);
  // Empties the three fields (also done on creation).
  void Class_Initialize();
};

}  // namespace quorl
