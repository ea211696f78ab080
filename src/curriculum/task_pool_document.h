// Internal: the task-pool document as text, written straight from the tasks.
// It equals the serialized DOM that TaskPool::SaveToXMLNode builds under a
// `taskPool` root (indented for a file, raw for a request).
#pragma once

#include <memory>
#include <string>

#include "quorl/curriculum/task_pool.h"

namespace quorl::curriculum {

// Raises as TaskPool::SaveToXMLNode does, before producing anything.
std::string TaskPoolDocumentText(TaskPool& pool, bool indent);

}  // namespace quorl::curriculum

namespace quorl {

// Hidden: the class around it is exported, this part of it is not.
struct __attribute__((visibility("hidden"))) TaskPool::Document {
  // Load: the pool read straight from the conforming parser's events, as
  // LoadFromXMLNode reads the DOM (the same tasks, references, modules,
  // checks and errors), into a list of its own whose tasks join the pool's
  // at the end. A document that proves not to be well-formed leaves the
  // pool as it was; one whose task raises leaves it as the DOM reading would
  // (the tasks before it added).
  static bool Load(TaskPool& pool, const std::string& filename, const Variant& objectives,
                   const std::shared_ptr<TextBooks>& textBooks);
  class Events;
};

}  // namespace quorl
