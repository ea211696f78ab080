// Internal: the `task` element, stated once as a template over the
// platform's writers (xml::DomWriter for SaveToXMLNode, xml::TextWriter for
// the task-pool document saved as text).
#pragma once

#include <string>

#include "curriculum/reference_document.h"
#include "platform/xml_write.h"
#include "quorl/curriculum/task.h"

namespace quorl::curriculum {

// Raises object not set (91), naming the task, when it cannot be written:
// no objective, or a reference without a textbook.
void CheckTaskSavable(const Task& task);

// The private members of Task that its document reads; accessors only.
struct TaskPrivate {
  // The references a task holds, or null when it never made its collection.
  static const ReferenceCollection* HeldReferences(const Task& task) { return task.references_.get(); }
  // The task's objective, without a shared pointer's count going up and down.
  static const Objective* HeldObjective(const Task& task) { return task.objective_.get(); }
};

// A `task` element's children. REQUIRES: CheckTaskSavable passed.
template <class W>
void WriteTask(W& w, const Task& task) {
  w.Leaf("id", task.ID);
  w.Leaf("taskName", task.Name);
  w.Leaf("objectiveRef", TaskPrivate::HeldObjective(task)->ID);
  w.Leaf("baseHREF", task.BaseHREF);
  const ReferenceCollection* references = TaskPrivate::HeldReferences(task);
  if (references && references->Count() > 0) WriteReferenceList(w, *references);
}

}  // namespace quorl::curriculum
