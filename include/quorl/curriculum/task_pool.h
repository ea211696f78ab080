// quorl::TaskPool is the keyed set of all tasks of a title and its document
// (`taskPool`). Keys are the tasks' IDs, compared ignoring letter case. The
// pool also keeps the list of modules its loaded tasks' objectives belong to.
// Loads add to the pool and to the module list; they never empty them first.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/curriculum/task.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

namespace curriculum {
struct TaskPoolPrivate;
}  // namespace curriculum

using TaskCollection = Collection<std::shared_ptr<Task>>;
using ModuleCollection = Collection<std::string>;

class QUORL_EXPORT TaskPool : public Object {
 public:
  const char* ClassName() const override { return "TaskPool"; }

  // Each task under the key equal to its ID. Created on first use; never null.
  std::shared_ptr<TaskCollection> Tasks() const;
  void SetTasks(std::shared_ptr<TaskCollection> value);

  // GetModules and GetTasksByModule return new collections: hold the result
  // in a variable before iterating (`for (x : *pool.GetModules())` would
  // iterate a collection already destroyed).
  //
  // A new collection of the module list's texts (first-seen order, modules
  // differing only in letter case collapsed to the first-seen form), without
  // keys. The list grows only while loading.
  std::shared_ptr<ModuleCollection> GetModules();
  // A new collection of clones (Task::Clone) of every task whose objective's
  // Module equals moduleName exactly (case-sensitive), in pool order, each
  // under its ID. Tasks without an objective are skipped.
  std::shared_ptr<TaskCollection> GetTasksByModule(const std::string& moduleName);

  // Fetches a task-pool document (ObjName "TaskPool", full form) and adds its
  // tasks. objectives: an Objectives object to resolve `objectiveRef`
  // against, or Variant::Null() for placeholder objectives. textBooks: the
  // TextBooks to resolve task references against; when null, `referenceList`
  // elements are not read. False when the document did not load.
  // Errors (they end the load; tasks added before stay):
  //   kObjectError + 621, "TaskPool.LoadFromXMLNode",
  //     "TaskPool.LoadFromXMLNode: Invalid Objective ID"
  //   kObjectError + 622, "TaskPool.LoadFromXMLNode",
  //     "TaskPool.LoadFromXMLNode: Duplicate task ID '<ID>'"
  //   kObjectError + 623, "TaskPool.LoadFromXMLNode", a `task` element that
  //     lacks `id`, `taskName` or `baseHREF` (the element and position named)
  //   the references' error 601.
  bool Load(const std::string& filename, const Variant& objectives,
            std::shared_ptr<TextBooks> textBooks = nullptr);
  // Adds one task per child node of root, whatever its name; errors as Load.
  bool LoadFromXMLNode(pugi::xml_node root, const Variant& objectives,
                       std::shared_ptr<TextBooks> textBooks = nullptr);
  // Writes a `taskPool` document. True, also when the server answered with a
  // message (which is shown). A task without an objective, or a reference
  // without a textbook, raises and nothing is written.
  bool Save(const std::string& filename);
  // Appends one `task` element per task. Always true.
  bool SaveToXMLNode(pugi::xml_node thePool);

 private:
  // The library's document of the pool reaches the tasks and modules held.
  friend struct curriculum::TaskPoolPrivate;

  mutable std::shared_ptr<TaskCollection> tasks_;
  ModuleCollection modules_;
};

}  // namespace quorl
