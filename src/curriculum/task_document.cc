#include "curriculum/task_document.h"

#include "curriculum/reference_document.h"
#include "quorl/frame/error.h"

namespace quorl::curriculum {}  // namespace quorl::curriculum

// The private parts of a Task that its writers need.
struct __attribute__((visibility("hidden"))) quorl::Task::Document {
  static const ReferenceCollection* References(const Task& task) { return task.references_.get(); }
  static const quorl::Objective* Objective(const Task& task) { return task.objective_.get(); }
};

namespace quorl::curriculum {

const ReferenceCollection* HeldReferences(const Task& task) { return Task::Document::References(task); }
const Objective* HeldObjective(const Task& task) { return Task::Document::Objective(task); }

void CheckTaskSavable(const Task& task) {
  // `objectiveRef` is the objective's ID: a task without an objective (or a
  // reference without a textbook) cannot be written. Refuse before anything
  // is written, naming the task, so that no partial document is stored.
  if (!HeldObjective(task))
    RaiseRuntime(errc::kObjectNotSet, "task '" + task.ID + "' has no objective", "Task.SaveToXMLNode");
  CheckReferencesSavable(HeldReferences(task), "Task.SaveToXMLNode", "task", task.ID);
}

}  // namespace quorl::curriculum
