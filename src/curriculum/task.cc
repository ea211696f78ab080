#include "quorl/curriculum/task.h"

#include <utility>

#include "curriculum/task_document.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"

namespace quorl {

std::shared_ptr<ReferenceCollection> Task::References() const {
  if (!references_) references_ = std::make_shared<ReferenceCollection>();
  return references_;
}

void Task::SetReferences(std::shared_ptr<ReferenceCollection> value) { references_ = std::move(value); }

std::shared_ptr<Task> Task::Clone() {
  // The clone shares the very collection object, so it is created here when
  // it was not yet: a reference added through either task is seen by both.
  References();
  // Every field copied in one construction; the objective and the
  // references are shared, the texts and the date are the clone's own.
  return std::make_shared<Task>(*this);
}

bool Task::SaveToXMLNode(pugi::xml_node theNode) {
  xml::RequireNode(theNode, "Task.SaveToXMLNode");
  curriculum::CheckTaskSavable(*this);
  xml::DomWriter writer(theNode, "Task.SaveToXMLNode");
  writer.AllOrNothing([&] { curriculum::WriteTask(writer, *this); });
  return true;
}

void Task::SetObjectiveID(const Variant& objectiveID) {
  std::string id = objectiveID.ToText();
  if (!objective_) objective_ = std::make_shared<quorl::Objective>();
  objective_->ID = std::move(id);
}

QUORL_REGISTER_CLASS(Task)

}  // namespace quorl
