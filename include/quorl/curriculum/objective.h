// quorl::Objective is a learning goal of the curriculum: its module, skill
// set, display label and textbook references. Tasks and questions point at
// objectives by ID.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/curriculum/reference.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

using ReferenceCollection = Collection<std::shared_ptr<Reference>>;

class QUORL_EXPORT Objective : public Object {
 public:
  const char* ClassName() const override { return "Objective"; }

  std::string ID;  // the key in Objectives
  std::string Module;
  std::string SkillSet;
  std::string Label;
  // Without keys, in document order. Created on first use; never null.
  std::shared_ptr<ReferenceCollection> References() const;
  void SetReferences(std::shared_ptr<ReferenceCollection> value);

  // Reads `id`, `module`, `skillSet`, `objectiveLabel` (each optional) and the
  // `reference` children of `referenceList`, handing textBooks (a TextBooks
  // object or Variant::Null()) to every reference. Adds to References. True,
  // or the reference's error 601.
  bool LoadFromXMLNode(pugi::xml_node objNode, const Variant& textBooks);
  // Appends `id` (when not empty), `module` (always), `skillSet` and
  // `objectiveLabel` (when not empty), `referenceList` (when there are
  // references). Raises object not set (91) naming the objective when a
  // reference has no textbook, before appending anything.
  bool SaveToXMLNode(pugi::xml_node objNode);
  // Empties ID, Module, SkillSet and Label; the references stay.
  void Class_Initialize();

 private:
  mutable std::shared_ptr<ReferenceCollection> references_;
};

}  // namespace quorl
