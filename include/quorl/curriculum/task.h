// quorl::Task is one exercise a student performs: a named piece of
// courseware with the base address of its material, attached to one
// objective and optionally to textbook references. Tasks are read by the
// task pool (TaskPool::LoadFromXMLNode); lessons hold clones of pool tasks.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/curriculum/objective.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/date.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

namespace curriculum {
struct TaskPrivate;
}  // namespace curriculum

class QUORL_EXPORT Task : public Object {
 public:
  const char* ClassName() const override { return "Task"; }

  std::string ID;  // the key in a TaskPool
  std::string Name;
  // The objective the task serves; nothing (null) by default. After a
  // resolved load it is the very object held by the Objectives collection.
  std::shared_ptr<quorl::Objective> Objective() const { return objective_; }
  void SetObjective(std::shared_ptr<quorl::Objective> value) { objective_ = std::move(value); }
  std::string BaseHREF;
  // Not part of the pool document; lesson documents carry it.
  Date CompletionDate;
  // Without keys, in document order. Created on first use; never null.
  std::shared_ptr<ReferenceCollection> References() const;
  void SetReferences(std::shared_ptr<ReferenceCollection> value);

  // A new task with the same ID, Name, BaseHREF and CompletionDate, sharing
  // (not copying) the Objective object and the References collection.
  std::shared_ptr<Task> Clone();
  // Appends `id`, `taskName`, `objectiveRef`, `baseHREF` (each also when
  // empty) and, when there are references, `referenceList`. Raises object
  // not set (91) naming the task when it has no objective or a reference has
  // no textbook, before appending anything.
  bool SaveToXMLNode(pugi::xml_node theNode);
  // Creates an objective first when Objective is nothing, then sets the ID of
  // the objective held (a shared one changes for every holder; its key in an
  // Objectives collection does not).
  void SetObjectiveID(const Variant& objectiveID);

 private:
  // The library's document of the `task` element reads the references held.
  friend struct curriculum::TaskPrivate;

  std::shared_ptr<quorl::Objective> objective_;
  mutable std::shared_ptr<ReferenceCollection> references_;
};

}  // namespace quorl
