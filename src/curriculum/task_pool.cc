#include "quorl/curriculum/task_pool.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "curriculum/reference_document.h"
#include "curriculum/task_document.h"
#include "curriculum/task_pool_document.h"
#include "platform/xml.h"
#include "platform/xml_events.h"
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
  if ((type == pugi::node_pcdata || type == pugi::node_cdata) &&
      first.next_sibling().type() == pugi::node_null)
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

// The pool read from the conforming parser's events, into a list of its own:
// each child of the document element a task as LoadFromXMLNode reads it,
// with the same checks and errors in the same order (any child node that is
// no element fails as a task without `id`, as in the DOM).
namespace {

class PoolEvents final : public xml::DocumentEvents {
 public:
  PoolEvents(const TaskPool& pool, const Variant& objectives, const std::shared_ptr<TextBooks>& textBooks)
      : existing_(curriculum::TaskPoolPrivate::HeldTasks(pool)),
        resolve_(!objectives.IsNull()),
        read_references_(textBooks != nullptr) {
    if (resolve_) {
      if (auto source = objectives.As<Objectives>()) objective_items_ = source->Items();
    }
    if (textBooks) books_ = curriculum::ResolverFor(Variant(textBooks));
  }

  // The tasks read so far, after those the pool held, with their modules
  // (each module's first-seen spelling).
  void MoveInto(TaskPool& pool) {
    const std::shared_ptr<TaskCollection> tasks = pool.Tasks();
    ModuleCollection& modules = curriculum::TaskPoolPrivate::Modules(pool);
    tasks->Reserve(static_cast<std::size_t>(tasks->Count() + read_.Count()));
    for (const auto& task : read_) {
      tasks->TryAdd(task, task->ID);
      const Objective* objective = task->Objective().get();
      if (objective && !modules.Exists(objective->Module)) modules.Add(objective->Module, objective->Module);
    }
  }

  void Begin(std::size_t bytes) override { read_.Reserve(bytes / 200); }

  void StartElement(int depth, const char* name, const char** /*attributes*/) override {
    if (depth == 2) {
      StartTask();
    } else if (depth == 3) {
      slot_ = -1;
      for (int s = 0; s < kTaskChildren; ++s) {
        if (std::strcmp(kTaskNames[s], name) == 0) {
          if (!has_[s]) {
            has_[s] = true;
            slot_ = s;
          }
          break;
        }
      }
    } else if (slot_ == kReferenceList) {
      if (depth == 4) {
        reference_ = nullptr;
        if (std::strcmp(name, "reference") == 0) {
          if (used_ == references_.size()) references_.emplace_back();
          reference_ = &references_[used_++];
          *reference_ = ReferenceFields();
        }
        field_ = -1;
      } else if (depth == 5 && reference_) {
        const int field = std::strcmp(name, "textBookRef") == 0     ? 0
                          : std::strcmp(name, "referenceText") == 0 ? 1
                                                                    : -1;
        field_ = -1;
        if (field >= 0 && !reference_->has[field]) {
          reference_->has[field] = true;
          field_ = field;
        }
      }
    }
  }

  void EndElement(int depth) override {
    if (depth == 2) {
      FinishTask();
    } else if (depth == 3) {
      slot_ = -1;
    } else if (depth == 4) {
      reference_ = nullptr;
    } else if (depth == 5) {
      field_ = -1;
    }
  }

  void Text(int depth, std::string_view text) override {
    if (depth == 2) return NotATask();
    if (depth < 4 || slot_ < 0) return;
    if (slot_ != kReferenceList) {
      texts_[slot_].append(text);
    } else if (depth >= 6 && reference_ && field_ >= 0) {
      reference_->text[field_].append(text);
    }
  }

  void OtherNode(int depth) override {
    if (depth == 2) NotATask();
  }

 private:
  struct ReferenceFields {
    std::array<bool, 2> has{};
    std::array<std::string, 2> text;  // textBookRef, referenceText
  };

  void StartTask() {
    ++position_;
    slot_ = -1;
    reference_ = nullptr;
    field_ = -1;
    used_ = 0;
    for (bool& h : has_) h = false;
    for (std::string& t : texts_) t.clear();
  }

  // A text, comment or instruction among the tasks: read as a task, it has
  // no `id`.
  void NotATask() {
    StartTask();
    FinishTask();
  }

  // The task as LoadFromXMLNode reads it, added to the list read.
  void FinishTask() {
    if (!has_[kId]) RaiseMissingElement("id", position_);
    if (!has_[kTaskName]) RaiseMissingElement("taskName", position_);
    if (!has_[kBaseHREF]) RaiseMissingElement("baseHREF", position_);
    auto task = std::make_shared<Task>();
    task->ID = texts_[kId];
    task->Name = texts_[kTaskName];
    task->BaseHREF = texts_[kBaseHREF];

    if (has_[kObjectiveRef]) {
      const std::string& text = texts_[kObjectiveRef];
      if (!resolve_) {
        auto placeholder = std::make_shared<Objective>();
        placeholder->ID = text;
        task->SetObjective(std::move(placeholder));
      } else {
        // Pools name each objective many times: it is looked up once per
        // exact text.
        auto [at, added] = resolved_.try_emplace(text);
        if (added) at->second = objective_items_ ? objective_items_->Find(text) : nullptr;
        if (!at->second) {
          resolved_.erase(at);
          RaiseInvalidObjective();
        }
        task->SetObjective(at->second);
      }
    }

    if (has_[kReferenceList] && read_references_) {
      ReferenceCollection& references = *task->References();
      for (std::size_t i = 0; i < used_; ++i) {
        const ReferenceFields& f = references_[i];
        auto reference = std::make_shared<Reference>();
        if (f.has[0]) curriculum::SetTextBookRef(*reference, f.text[0], books_);
        if (f.has[1]) reference->RefText = f.text[1];
        references.Add(std::move(reference));
      }
    }

    if ((existing_ && existing_->Exists(task->ID)) || !read_.TryAdd(task, task->ID))
      RaiseDuplicateTask(task->ID);
  }

  const TaskCollection* existing_;  // the tasks the pool held before the load
  const bool resolve_;
  const bool read_references_;
  std::shared_ptr<ObjectiveCollection> objective_items_;
  curriculum::TextBookResolver books_;
  std::unordered_map<std::string, std::shared_ptr<Objective>> resolved_;
  TaskCollection read_;
  long position_ = 0;
  // The task being read.
  int slot_ = -1;  // the child whose content is read, or -1
  bool has_[kTaskChildren] = {};
  std::string texts_[kTaskChildren];
  std::vector<ReferenceFields> references_;
  std::size_t used_ = 0;                  // the references of this task in references_
  ReferenceFields* reference_ = nullptr;  // the reference being read
  int field_ = -1;                        // its child whose text is gathered, or -1
};

}  // namespace

bool curriculum::LoadTaskPool(TaskPool& pool, const std::string& filename, const Variant& objectives,
                              const std::shared_ptr<TextBooks>& textBooks) {
  PoolEvents events(pool, objectives, textBooks);
  return store::LoadEvents(kKind, filename, events, pool);
}

bool TaskPool::Load(const std::string& filename, const Variant& objectives,
                    std::shared_ptr<TextBooks> textBooks) {
  return curriculum::LoadTaskPool(*this, filename, objectives, textBooks);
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
  curriculum::TextBookResolver books;
  if (textBooks) books = curriculum::ResolverFor(Variant(textBooks));

  std::shared_ptr<TaskCollection> tasks = Tasks();
  std::size_t children = 0;
  for (pugi::xml_node child = root.first_child(); child.type() != pugi::node_null;
       child = child.next_sibling())
    ++children;
  tasks->Reserve(static_cast<std::size_t>(tasks->Count()) + children);

  std::string objective_id;  // reused across tasks
  ObjectiveCache cache;
  bool placeholder_module_listed = false;
  long position = 0;
  for (pugi::xml_node child = root.first_child(); child.type() != pugi::node_null;
       child = child.next_sibling()) {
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

    if (e.Has(kReferenceList) && textBooks)
      curriculum::ReadReferenceList(*task->References(), e[kReferenceList], books);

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
    curriculum::CheckTaskSavable(*task);
  }
  xml::WriteItems(w, tasks, "task", "task",
                  [](W& out, const Task& task) { curriculum::WriteTask(out, task); });
}

}  // namespace

std::string curriculum::TaskPoolDocumentText(TaskPool& pool, bool indent) {
  std::shared_ptr<TaskCollection> tasks = pool.Tasks();
  return store::DocumentText(
      kKind.root, indent, kSaveSource, [&](xml::TextWriter& w) { WriteTasks(w, *tasks); },
      64 + static_cast<std::size_t>(tasks->Count()) * 256);
}

bool TaskPool::Save(const std::string& filename) {
  // The document text is written straight from the tasks: it is the text
  // the serializer would make of the DOM that SaveToXMLNode builds (a test
  // holds the two equal), without the cost of building that DOM first.
  // Every task is checked before anything is written.
  return store::StoreText(kKind, filename, curriculum::TaskPoolDocumentText(*this, !IsURL(filename)));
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
