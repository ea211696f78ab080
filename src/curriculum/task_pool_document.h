// Internal: the task-pool document: as text, written straight from the
// tasks, it equals the serialized DOM that TaskPool::SaveToXMLNode builds
// under a `taskPool` root (indented for a file, raw for a request); read,
// straight from the conforming parser's events.
#pragma once

#include <memory>
#include <string>

#include "quorl/curriculum/task_pool.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/variant.h"

namespace quorl::curriculum {

// Raises as TaskPool::SaveToXMLNode does, before producing anything.
std::string TaskPoolDocumentText(TaskPool& pool, bool indent);

// Load: the pool read straight from the conforming parser's events, as
// LoadFromXMLNode reads the DOM (the same tasks, references, modules, checks
// and errors), into a list of its own whose tasks join the pool's at the
// end. A document that proves not to be well-formed leaves the pool as it
// was; one whose task raises leaves it as the DOM reading would (the tasks
// before it added).
bool LoadTaskPool(TaskPool& pool, const std::string& filename, const Variant& objectives,
                  const std::shared_ptr<TextBooks>& textBooks);

// The private members of TaskPool that its document reaches; accessors only.
struct TaskPoolPrivate {
  // The tasks held, or null when the pool never made its collection.
  static const TaskCollection* HeldTasks(const TaskPool& pool) { return pool.tasks_.get(); }
  static ModuleCollection& Modules(TaskPool& pool) { return pool.modules_; }
};

}  // namespace quorl::curriculum
