#include "quorl/curriculum/task.h"

#include <utility>

#include "curriculum/catalogue_reading.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"

namespace quorl {

std::shared_ptr<ReferenceCollection> Task::References() const {
  if (!references_) references_ = std::make_shared<ReferenceCollection>();
  return references_;
}

void Task::SetReferences(std::shared_ptr<ReferenceCollection> value) { references_ = std::move(value); }

std::shared_ptr<Task> Task::Clone() {
  auto copy = std::make_shared<Task>();
  copy->ID = ID;
  copy->Name = Name;
  copy->BaseHREF = BaseHREF;
  copy->CompletionDate = CompletionDate;
  copy->objective_ = objective_;
  // The clone shares the very collection object, so it is created here when
  // it was not yet: a reference added through either task is seen by both.
  copy->references_ = References();
  return copy;
}

bool Task::SaveToXMLNode(pugi::xml_node theNode) {
  // `objectiveRef` is the objective's ID: a task without an objective (or a
  // reference without a textbook) cannot be written. Refuse before anything
  // is appended, naming the task, so that no partial document is stored.
  if (!objective_)
    RaiseRuntime(errc::kObjectNotSet, "task '" + ID + "' has no objective", "Task.SaveToXMLNode");
  catalogue::CheckReferencesSavable(references_.get(), "Task.SaveToXMLNode", "task '" + ID + "'");
  catalogue::AppendTextElement(theNode, "id", ID);
  catalogue::AppendTextElement(theNode, "taskName", Name);
  catalogue::AppendTextElement(theNode, "objectiveRef", objective_->ID);
  catalogue::AppendTextElement(theNode, "baseHREF", BaseHREF);
  if (references_ && references_->Count() > 0) catalogue::AppendReferenceList(theNode, *references_);
  return true;
}

void Task::SetObjectiveID(const Variant& objectiveID) {
  std::string id = objectiveID.ToText();
  if (!objective_) objective_ = std::make_shared<quorl::Objective>();
  objective_->ID = std::move(id);
}

QUORL_REGISTER_CLASS(Task)

}  // namespace quorl
