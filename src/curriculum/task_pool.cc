#include "quorl/curriculum/task_pool.h"

#include <cstring>
#include <string>
#include <utility>

#include "curriculum/catalogue_reading.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"
#include "store/persist.h"

namespace quorl {

namespace {

constexpr store::DocumentKind kKind{"TaskPool", "taskPool", store::Form::Full, /*reply_fails_save=*/false};

constexpr const char* kLoadSource = "TaskPool.LoadFromXMLNode";

[[noreturn]] void RaiseInvalidObjective() {
  Raise(kObjectError + 621, kLoadSource, "TaskPool.LoadFromXMLNode: Invalid Objective ID");
}

[[noreturn]] void RaiseDuplicateTask(const std::string& id) {
  Raise(kObjectError + 622, kLoadSource, "TaskPool.LoadFromXMLNode: Duplicate task ID '" + id + "'");
}

// `id`, `taskName` and `baseHREF` are required. A task lacking one fails the
// load like the other two errors of the pool (the tasks before it stay),
// naming the element and the task's position among the root's children.
[[noreturn]] void RaiseMissingElement(const char* element, long position) {
  Raise(kObjectError + 623, kLoadSource,
        "TaskPool.LoadFromXMLNode: Task " + std::to_string(position) + " has no '" + element + "' element");
}

// The level-2 elements of one `task`, found in a single pass over its
// children (the first element of each name counts).
struct TaskElements {
  pugi::xml_node id, name, objective_ref, base_href, references;

  explicit TaskElements(pugi::xml_node task) {
    for (pugi::xml_node c = task.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      const char* n = c.name();
      if (!id && std::strcmp(n, "id") == 0) id = c;
      else if (!name && std::strcmp(n, "taskName") == 0) name = c;
      else if (!objective_ref && std::strcmp(n, "objectiveRef") == 0) objective_ref = c;
      else if (!base_href && std::strcmp(n, "baseHREF") == 0) base_href = c;
      else if (!references && std::strcmp(n, "referenceList") == 0) references = c;
    }
  }
};

}  // namespace

std::shared_ptr<TaskCollection> TaskPool::Tasks() const {
  if (!tasks_) tasks_ = std::make_shared<TaskCollection>();
  return tasks_;
}

void TaskPool::SetTasks(std::shared_ptr<TaskCollection> value) { tasks_ = std::move(value); }

std::shared_ptr<ModuleCollection> TaskPool::GetModules() {
  auto modules = std::make_shared<ModuleCollection>();
  modules->Reserve(static_cast<std::size_t>(modules_.Count()));
  for (const std::string& module : modules_) modules->Add(module);
  return modules;
}

std::shared_ptr<TaskCollection> TaskPool::GetTasksByModule(const std::string& moduleName) {
  auto found = std::make_shared<TaskCollection>();
  for (const auto& task : *Tasks()) {
    // A task without an objective has no module to compare: it is skipped.
    if (!task || !task->Objective()) continue;
    if (task->Objective()->Module == moduleName) found->Add(task->Clone(), task->ID);
  }
  return found;
}

bool TaskPool::Load(const std::string& filename, const Variant& objectives, std::shared_ptr<TextBooks> textBooks) {
  return store::LoadWith(kKind, filename, [&](pugi::xml_node root) {
    return LoadFromXMLNode(root, objectives, std::move(textBooks));
  });
}

bool TaskPool::LoadFromXMLNode(pugi::xml_node root, const Variant& objectives,
                               std::shared_ptr<TextBooks> textBooks) {
  // Resolution is decided once for the whole load. A value that is neither
  // the null value nor an Objectives object makes every objectiveRef fail.
  const bool resolve = !objectives.IsNull();
  std::shared_ptr<ObjectiveCollection> objective_items;
  if (resolve) {
    if (auto source = objectives.As<Objectives>()) objective_items = source->Items();
  }
  // Without a TextBooks object, referenceList elements are not read at all.
  catalogue::TextBookResolver books;
  if (textBooks) books = catalogue::ResolverFor(Variant(textBooks));

  std::shared_ptr<TaskCollection> tasks = Tasks();
  std::string objective_id;  // reused across tasks
  long position = 0;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    ++position;
    TaskElements e(child);
    if (!e.id) RaiseMissingElement("id", position);
    if (!e.name) RaiseMissingElement("taskName", position);
    if (!e.base_href) RaiseMissingElement("baseHREF", position);

    auto task = std::make_shared<Task>();
    catalogue::AssignText(task->ID, e.id);
    catalogue::AssignText(task->Name, e.name);
    catalogue::AssignText(task->BaseHREF, e.base_href);

    if (e.objective_ref) {
      catalogue::AssignText(objective_id, e.objective_ref);
      if (!resolve) {
        auto placeholder = std::make_shared<Objective>();
        placeholder->ID = objective_id;
        task->SetObjective(std::move(placeholder));
      } else {
        std::shared_ptr<Objective> found = objective_items ? objective_items->Find(objective_id) : nullptr;
        if (!found) RaiseInvalidObjective();
        task->SetObjective(std::move(found));
      }
    }

    if (e.references && textBooks) catalogue::ReadReferenceList(*task->References(), e.references, books);

    try {
      tasks->Add(task, task->ID);
    } catch (const Error& error) {
      if (error.Number() != errc::kDuplicateKey) throw;
      RaiseDuplicateTask(task->ID);
    }

    // The module list keeps the first-seen spelling of each module (its key
    // ignores letter case), and grows only here, while loading.
    if (const Objective* objective = task->Objective().get()) {
      if (!modules_.Exists(objective->Module)) modules_.Add(objective->Module, objective->Module);
    }
  }
  return true;
}

bool TaskPool::Save(const std::string& filename) {
  return store::SaveWith(kKind, filename,
                         [&](pugi::xml_node root, pugi::xml_document&) { return SaveToXMLNode(root); });
}

bool TaskPool::SaveToXMLNode(pugi::xml_node thePool) {
  std::shared_ptr<TaskCollection> tasks = Tasks();
  catalogue::AppendAllOrNothing(thePool, [&] {
    long position = 0;
    for (const auto& task : *tasks) {
      ++position;
      if (!task) catalogue::RaiseNothingItem("TaskPool.SaveToXMLNode", "task " + std::to_string(position));
      task->SaveToXMLNode(thePool.append_child("task"));
    }
  });
  return true;
}

QUORL_REGISTER_CLASS(TaskPool)

}  // namespace quorl
