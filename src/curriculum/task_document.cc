#include "curriculum/task_document.h"

#include "curriculum/reference_document.h"
#include "quorl/frame/error.h"

namespace quorl::curriculum {

void CheckTaskSavable(const Task& task) {
  // `objectiveRef` is the objective's ID: a task without an objective (or a
  // reference without a textbook) cannot be written. Refuse before anything
  // is written, naming the task, so that no partial document is stored.
  if (!TaskPrivate::HeldObjective(task))
    RaiseRuntime(errc::kObjectNotSet, "task '" + task.ID + "' has no objective", "Task.SaveToXMLNode");
  CheckReferencesSavable(TaskPrivate::HeldReferences(task), "Task.SaveToXMLNode", "task", task.ID);
}

}  // namespace quorl::curriculum
