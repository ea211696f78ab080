// quorl::Objectives is the keyed set of objectives and its document
// (`objectiveList`). Keys are the objectives' IDs, compared ignoring letter
// case. Loads add to the collection; they never empty it first.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/curriculum/objective.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

using ObjectiveCollection = Collection<std::shared_ptr<Objective>>;

class QUORL_EXPORT Objectives : public Object {
 public:
  const char* ClassName() const override { return "Objectives"; }

  // The collection property that the object model names `Objectives`. C++
  // forbids a member named like its class, so it is Items() / SetItems().
  // Created on first use; never null.
  std::shared_ptr<ObjectiveCollection> Items() const;
  void SetItems(std::shared_ptr<ObjectiveCollection> items);

  // Fetches an objective document (ObjName "Objectives", full form) and adds
  // its objectives, resolving textbook references against textBooks (a
  // TextBooks object, or Variant::Null() for no resolution). False when the
  // document did not load. Error 601 of a reference and the duplicate-key
  // error (457) end the load; what was added before stays.
  bool Load(const std::string& filename, const Variant& textBooks);
  // Looks the argument up as the collection looks up an any-value: a text as
  // a key (letter case ignored), a number as a 1-based position. True when an
  // item is found; any failure of the lookup (the null value, nothing, an
  // object, a position out of range) yields false. Never raises.
  bool Exists(const Variant& objectiveID);
  // Adds one objective per child node of root, whatever its name.
  bool LoadFromXMLNode(pugi::xml_node root, const Variant& textBooks);
  // Writes an `objectiveList` document. True, except that a non-empty server
  // reply is shown and makes it false. A reference without a textbook raises
  // (see Objective::SaveToXMLNode) and nothing is written.
  bool Save(const std::string& filename);
  // Appends one `objective` element per objective. Always true.
  bool SaveToXMLNode(pugi::xml_node theNode);

 private:
  mutable std::shared_ptr<ObjectiveCollection> items_;
};

}  // namespace quorl
