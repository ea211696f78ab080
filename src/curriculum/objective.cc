/*
 * Loads and saves one objective with its textbook references. Loading gathers the node into a
 * RecordRead and applies it; saving checks the references before it writes.
 */
#include "quorl/curriculum/objective.h"

#include <utility>

#include "curriculum/catalogue_reading.h"
#include "curriculum/objective_document.h"
#include "curriculum/reference_document.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"

namespace quorl {

std::shared_ptr<ReferenceCollection> Objective::References() const {
  // Created on demand even through a const objective, so callers never get null.
  if (!references_) references_ = std::make_shared<ReferenceCollection>();
  return references_;
}

void Objective::SetReferences(std::shared_ptr<ReferenceCollection> value) { references_ = std::move(value); }

bool Objective::LoadFromXMLNode(pugi::xml_node objNode, const Variant& textBooks) {
  xml::RequireNode(objNode, "Objective.LoadFromXMLNode");
  curriculum::ReadObjective(*this, objNode, curriculum::ResolverFor(textBooks));
  return true;
}

// Takes a resolver instead of a Variant, so one resolver can serve many objectives.
void curriculum::ReadObjective(Objective& objective, pugi::xml_node node, const TextBookResolver& books) {
  RecordRead read;
  ReadRecordNode(node, kObjectiveShape, read);
  ApplyObjective(objective, read, books);
}

bool Objective::SaveToXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "Objective.SaveToXMLNode");
  // WriteReferenceList needs a textbook on every reference, so this check must stay ahead of the
  // writing.
  curriculum::CheckReferencesSavable(references_.get(), "Objective.SaveToXMLNode", "objective", ID);
  xml::DomWriter w(objNode, "Objective.SaveToXMLNode");
  w.AllOrNothing([&] {
    w.LeafIfNotEmpty("id", ID);
    // Written even when empty, unlike the three other texts, which are then left out.
    w.Leaf("module", Module);
    w.LeafIfNotEmpty("skillSet", SkillSet);
    w.LeafIfNotEmpty("objectiveLabel", Label);
    if (references_ && references_->Count() > 0) curriculum::WriteReferenceList(w, *references_);
  });
  return true;
}

// Resets the four texts only; references_ keeps its value.
void Objective::Class_Initialize() {
  ID.clear();
  Module.clear();
  SkillSet.clear();
  Label.clear();
}

QUORL_REGISTER_CLASS(Objective)

}  // namespace quorl
