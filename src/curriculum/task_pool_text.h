// Internal: the task-pool document as text, written straight from the tasks.
// It equals the serialized DOM that TaskPool::SaveToXMLNode builds under a
// `taskPool` root (indented for a file, raw for a request).
#pragma once

#include <string>

#include "quorl/curriculum/task_pool.h"

namespace quorl::catalogue {

// Raises as TaskPool::SaveToXMLNode does, before producing anything.
std::string TaskPoolDocumentText(TaskPool& pool, bool indent);

}  // namespace quorl::catalogue
