#include "quorl/curriculum/task_pool.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "curriculum/catalogue_reading.h"
#include "curriculum/catalogue_writing.h"
#include "curriculum/task_pool_text.h"
#include "platform/xml.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"
#include "quorl/store/object_url.h"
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

// The elements of one `task`.
enum TaskChild { kId, kTaskName, kObjectiveRef, kBaseHREF, kReferenceList, kTaskChildren };
constexpr xml::ChildNames<kTaskChildren> kTaskNames = {"id", "taskName", "objectiveRef", "baseHREF",
                                                      "referenceList"};

// The objectives resolved so far in one load, by the exact text of
// `objectiveRef`. Pools name each objective many times; a hit costs one
// probe of a flat table instead of a case-folded lookup in the collection.
// A text that is not here yet is resolved through the collection (so letter
// case is still ignored) and remembered. The texts point into the document,
// which outlives the load.
class ObjectiveCache {
 public:
  struct Slot {
    std::size_t hash = 0;
    std::string_view text;
    std::shared_ptr<Objective> objective;  // null: empty slot
    bool module_listed = false;
  };

  // The slot for `text`: either the remembered one or an empty one to fill.
  Slot& Lookup(std::string_view text) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t hash = std::hash<std::string_view>()(text);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (!slot.objective) {
        slot.hash = hash;
        slot.text = text;
        return slot;
      }
      if (slot.hash == hash && slot.text == text) return slot;
    }
  }
  // Call after filling a slot that Lookup returned empty.
  void Filled() { ++used_; }

 private:
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 256 : old.size() * 2, Slot());
    const std::size_t mask = slots_.size() - 1;
    for (Slot& slot : old) {
      if (!slot.objective) continue;
      std::size_t i = slot.hash & mask;
      while (slots_[i].objective) i = (i + 1) & mask;
      slots_[i] = std::move(slot);
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// The element's text when it is a single text node held by the document
// (the usual case); empty view otherwise.
std::string_view DirectText(pugi::xml_node element) {
  pugi::xml_node first = element.first_child();
  const pugi::xml_node_type type = first.type();
  if ((type == pugi::node_pcdata || type == pugi::node_cdata) && first.next_sibling().type() == pugi::node_null)
    return first.value();
  return {};
}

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
  xml::RequireNode(root, "TaskPool.LoadFromXMLNode");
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
  std::size_t children = 0;
  for (pugi::xml_node child = root.first_child(); child.type() != pugi::node_null; child = child.next_sibling())
    ++children;
  tasks->Reserve(static_cast<std::size_t>(tasks->Count()) + children);

  std::string objective_id;  // reused across tasks
  ObjectiveCache cache;
  bool placeholder_module_listed = false;
  long position = 0;
  for (pugi::xml_node child = root.first_child(); child.type() != pugi::node_null; child = child.next_sibling()) {
    ++position;
    const xml::Children<kTaskChildren> e(child, kTaskNames);
    if (!e.Has(kId)) RaiseMissingElement("id", position);
    if (!e.Has(kTaskName)) RaiseMissingElement("taskName", position);
    if (!e.Has(kBaseHREF)) RaiseMissingElement("baseHREF", position);

    auto task = std::make_shared<Task>();
    xml::AssignText(e[kId], task->ID);
    xml::AssignText(e[kTaskName], task->Name);
    xml::AssignText(e[kBaseHREF], task->BaseHREF);

    // Whether the objective's module may still be missing from the list.
    const Objective* unlisted = nullptr;
    if (e.Has(kObjectiveRef)) {
      if (!resolve) {
        auto placeholder = std::make_shared<Objective>();
        xml::AssignText(e[kObjectiveRef], placeholder->ID);
        if (!placeholder_module_listed) {
          unlisted = placeholder.get();
          placeholder_module_listed = true;  // every placeholder's module is empty
        }
        task->SetObjective(std::move(placeholder));
      } else if (std::string_view text = DirectText(e[kObjectiveRef]); !text.empty()) {
        ObjectiveCache::Slot& slot = cache.Lookup(text);
        if (!slot.objective) {
          objective_id.assign(text);
          slot.objective = objective_items ? objective_items->Find(objective_id) : nullptr;
          if (!slot.objective) RaiseInvalidObjective();
          cache.Filled();
        }
        if (!slot.module_listed) {
          unlisted = slot.objective.get();
          slot.module_listed = true;
        }
        task->SetObjective(slot.objective);
      } else {
        xml::AssignText(e[kObjectiveRef], objective_id);
        std::shared_ptr<Objective> found = objective_items ? objective_items->Find(objective_id) : nullptr;
        if (!found) RaiseInvalidObjective();
        unlisted = found.get();
        task->SetObjective(std::move(found));
      }
    }

    if (e.Has(kReferenceList) && textBooks) catalogue::ReadReferenceList(*task->References(), e[kReferenceList], books);

    if (!tasks->TryAdd(task, task->ID)) RaiseDuplicateTask(task->ID);

    // The module list keeps the first-seen spelling of each module (its key
    // ignores letter case), and grows only here, while loading.
    if (unlisted && !modules_.Exists(unlisted->Module)) modules_.Add(unlisted->Module, unlisted->Module);
  }
  return true;
}

namespace {

constexpr const char* kSaveSource = "TaskPool.SaveToXMLNode";

// The `task` elements of the pool. Every task is checked first, so that a
// task that cannot be written refuses the save before anything is written.
template <class W>
void WriteTasks(W& w, const TaskCollection& tasks) {
  long position = 0;
  for (const auto& task : tasks) {
    ++position;
    if (!task) xml::RaiseNothingItem(kSaveSource, "task", position);
    catalogue::CheckTaskSavable(*task);
  }
  xml::WriteItems(w, tasks, "task", "task",
                  [](W& out, const Task& task) { catalogue::WriteTask(out, task); });
}

}  // namespace

std::string catalogue::TaskPoolDocumentText(TaskPool& pool, bool indent) {
  std::shared_ptr<TaskCollection> tasks = pool.Tasks();
  xml::TextWriter w(indent, kSaveSource);
  w.Reserve(64 + static_cast<std::size_t>(tasks->Count()) * 256);
  w.Declaration();
  w.Open(kKind.root);
  WriteTasks(w, *tasks);
  w.Close(kKind.root);
  return w.Take();
}

bool TaskPool::Save(const std::string& filename) {
  // The document text is written straight from the tasks: it is the text
  // the serializer would make of the DOM that SaveToXMLNode builds (a test
  // holds the two equal), without the cost of building that DOM first.
  // Every task is checked before anything is written.
  return store::StoreText(kKind, filename, catalogue::TaskPoolDocumentText(*this, !IsURL(filename)));
}

bool TaskPool::SaveToXMLNode(pugi::xml_node thePool) {
  xml::RequireNode(thePool, "TaskPool.SaveToXMLNode");
  std::shared_ptr<TaskCollection> tasks = Tasks();
  xml::DomWriter w(thePool, kSaveSource);
  w.AllOrNothing([&] { WriteTasks(w, *tasks); });
  return true;
}

QUORL_REGISTER_CLASS(TaskPool)

}  // namespace quorl
