#include "quorl/curriculum/objective.h"

#include <cstring>
#include <utility>

#include "curriculum/catalogue_reading.h"
#include "curriculum/catalogue_writing.h"
#include "curriculum/objective_reading.h"
#include "quorl/frame/class_table.h"

namespace quorl {

std::shared_ptr<ReferenceCollection> Objective::References() const {
  if (!references_) references_ = std::make_shared<ReferenceCollection>();
  return references_;
}

void Objective::SetReferences(std::shared_ptr<ReferenceCollection> value) { references_ = std::move(value); }

bool Objective::LoadFromXMLNode(pugi::xml_node objNode, const Variant& textBooks) {
  xml::RequireNode(objNode, "Objective.LoadFromXMLNode");
  catalogue::ReadObjective(*this, objNode, catalogue::ResolverFor(textBooks));
  return true;
}

void catalogue::ReadObjective(Objective& objective, pugi::xml_node node, const TextBookResolver& books) {
  pugi::xml_node id, module, skill_set, label, references;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* name = c.name();
    if (!id && std::strcmp(name, "id") == 0) id = c;
    else if (!module && std::strcmp(name, "module") == 0) module = c;
    else if (!skill_set && std::strcmp(name, "skillSet") == 0) skill_set = c;
    else if (!label && std::strcmp(name, "objectiveLabel") == 0) label = c;
    else if (!references && std::strcmp(name, "referenceList") == 0) references = c;
  }
  if (id) AssignText(objective.ID, id);
  if (module) AssignText(objective.Module, module);
  if (skill_set) AssignText(objective.SkillSet, skill_set);
  if (label) AssignText(objective.Label, label);
  if (references) ReadReferenceList(*objective.References(), references, books);
}

bool Objective::SaveToXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "Objective.SaveToXMLNode");
  catalogue::CheckReferencesSavable(references_.get(), "Objective.SaveToXMLNode", "objective '" + ID + "'");
  xml::DomWriter w(objNode, "Objective.SaveToXMLNode");
  w.AllOrNothing([&] {
    w.LeafIfNotEmpty("id", ID);
    w.Leaf("module", Module);
    w.LeafIfNotEmpty("skillSet", SkillSet);
    w.LeafIfNotEmpty("objectiveLabel", Label);
    if (references_ && references_->Count() > 0) catalogue::WriteReferenceList(w, *references_);
  });
  return true;
}

void Objective::Class_Initialize() {
  ID.clear();
  Module.clear();
  SkillSet.clear();
  Label.clear();
}

QUORL_REGISTER_CLASS(Objective)

}  // namespace quorl
