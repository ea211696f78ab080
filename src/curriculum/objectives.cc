#include "quorl/curriculum/objectives.h"

#include <string>
#include <utility>
#include <vector>

#include "curriculum/catalogue_reading.h"
#include "curriculum/objective_document.h"
#include "curriculum/reference_document.h"
#include "frame/collection_lookup.h"
#include "platform/xml_write.h"
#include "quorl/frame/class_table.h"
#include "store/persist.h"

namespace quorl {

namespace {

// A non-empty server reply to a save makes Save false here, unlike the
// other catalogue documents.
constexpr store::DocumentKind kKind{"Objectives", "objectiveList", store::Form::Full,
                                    /*reply_fails_save=*/true};

}  // namespace

std::shared_ptr<ObjectiveCollection> Objectives::Items() const {
  if (!items_) items_ = std::make_shared<ObjectiveCollection>();
  return items_;
}

void Objectives::SetItems(std::shared_ptr<ObjectiveCollection> items) { items_ = std::move(items); }

bool Objectives::Load(const std::string& filename, const Variant& textBooks) {
  // Read straight from the parser's events, as LoadFromXMLNode reads the
  // DOM; applied once the document proved well-formed.
  std::vector<curriculum::RecordRead> records;
  curriculum::RecordEvents events(curriculum::kObjectiveShape, records);
  if (!store::FetchEvents(kKind, filename, events)) return false;
  const curriculum::TextBookResolver books = curriculum::ResolverFor(textBooks);
  std::shared_ptr<ObjectiveCollection> items = Items();
  for (curriculum::RecordRead& record : records) {
    auto objective = std::make_shared<Objective>();
    curriculum::ApplyObjective(*objective, record, books);
    items->Add(objective, objective->ID);
  }
  return true;
}

bool Objectives::Exists(const Variant& objectiveID) {
  return frame::ExistsByKeyOrPosition(*Items(), objectiveID);
}

bool Objectives::LoadFromXMLNode(pugi::xml_node root, const Variant& textBooks) {
  xml::RequireNode(root, "Objectives.LoadFromXMLNode");
  // Every child node is an objective, whatever its name; loads add. Error
  // 601 of a reference and a duplicate ID end the load; the objectives added
  // before stay, the failing one is not added.
  const curriculum::TextBookResolver books = curriculum::ResolverFor(textBooks);
  std::shared_ptr<ObjectiveCollection> items = Items();
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    auto objective = std::make_shared<Objective>();
    curriculum::ReadObjective(*objective, child, books);
    items->Add(objective, objective->ID);
  }
  return true;
}

bool Objectives::Save(const std::string& filename) {
  return store::SaveWith(kKind, filename,
                         [&](pugi::xml_node root, pugi::xml_document&) { return SaveToXMLNode(root); });
}

bool Objectives::SaveToXMLNode(pugi::xml_node theNode) {
  xml::RequireNode(theNode, "Objectives.SaveToXMLNode");
  std::shared_ptr<ObjectiveCollection> items = Items();
  xml::DomWriter w(theNode, "Objectives.SaveToXMLNode");
  w.AllOrNothing([&] {
    xml::WriteItems(w, *items, "objective", "objective",
                    [](xml::DomWriter& out, Objective& objective) { objective.SaveToXMLNode(out.Node()); });
  });
  return true;
}

QUORL_REGISTER_CLASS(Objectives)

}  // namespace quorl
