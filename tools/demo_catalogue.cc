// The demo's catalogue step: a few textbooks, objectives citing them and a
// task pool serving the objectives are written, then loaded back along the
// resolution chain (textbooks, objectives against the textbooks, tasks
// against the objectives), so that later steps work with resolved objects.
#include <memory>
#include <string>

#include "demo.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/curriculum/text_books.h"

namespace quorl::demo {

namespace {

// Constant tables of books, objectives and tasks are turned into linked objects, saved as three
// files and loaded again. Rows refer to one another by ID, so the books must be in place before
// the objectives that cite them, and the objectives before the tasks that serve them; the loads
// keep the same order, each passing on what was loaded before. The objects built for writing are
// dropped at the end, and only the loaded sets reach the shared state. Pointer comparisons along
// the way show whether a link leads to the loaded object itself.
struct BookRow {
  const char* id;
  const char* title;
  const char* author;
};
const BookRow kBooks[] = {
    {"TB-WORD", "Word Processing Essentials", "R. Alvarez"},
    {"TB-CALC", "Spreadsheets Step by Step", "M. Okafor"},
    {"TB-MAIL", "Everyday E-mail", "J. Lindqvist"},
};

// The book must be an ID listed in kBooks, because MakeReference looks it up there.
struct ObjectiveRow {
  const char* id;
  const char* module;
  const char* skill_set;
  const char* label;
  const char* book;
  const char* where;
};
const ObjectiveRow kObjectives[] = {
    {"OBJ-W1", "Word", "Editing", "1.1 Enter and correct text", "TB-WORD", "Chapter 1"},
    {"OBJ-W2", "Word", "Formatting", "1.2 Format paragraphs", "TB-WORD", "Chapter 3"},
    {"OBJ-C1", "Spreadsheets", "Formulas", "2.1 Write a formula", "TB-CALC", "Chapter 2"},
    {"OBJ-M1", "E-mail", "Messages", "3.1 Send a message", "TB-MAIL", "Pages 10-14"},
};

// The objective must be an ID listed in kObjectives. The last two fields go together: both are set
// or both are null, and where is read only if book is set.
struct TaskRow {
  const char* id;
  const char* name;
  const char* objective;
  const char* book;  // a reference of the task itself, or null
  const char* where;
};
// T-W2, for example, serves OBJ-W1 and also cites TB-WORD, Exercise 1.4, on its own account, while
// T-W1 has no reference of its own.
const TaskRow kTasks[] = {
    {"T-W1", "Type a letter", "OBJ-W1", nullptr, nullptr},
    {"T-W2", "Fix spelling mistakes", "OBJ-W1", "TB-WORD", "Exercise 1.4"},
    {"T-W3", "Indent a paragraph", "OBJ-W2", nullptr, nullptr},
    {"T-C1", "Sum a column", "OBJ-C1", "TB-CALC", "Exercise 2.2"},
    {"T-M1", "Reply to a message", "OBJ-M1", nullptr, nullptr},
};

std::string Yes(bool b) { return b ? "true" : "false"; }

// Looks the book up by its key in the given collection, so the books have to be added, under their
// IDs, before the first call.
std::shared_ptr<Reference> MakeReference(TextBooks& books, const char* book, const char* where) {
  auto reference = std::make_shared<Reference>();
  reference->SetTextBook(books.Items()->Item(book));
  reference->RefText = where;
  return reference;
}

}  // namespace

void RunCatalogue(Context& ctx, State& state) {
  const std::string books_file = ctx.where + "textbooks.xml";
  const std::string objectives_file = ctx.where + "objectives.xml";
  const std::string tasks_file = ctx.where + "taskpool.xml";

  ctx.Step("Write the catalogue: textbooks, objectives citing them, tasks serving the objectives");
  TextBooks books;
  for (const BookRow& row : kBooks) {
    auto book = std::make_shared<TextBook>();
    book->ID = row.id;
    book->Title = row.title;
    book->Author = row.author;
    // The ID doubles as the key, which is what lets the rows below find a book by its ID.
    books.Items()->Add(book, book->ID);
  }
  ctx.Detail("TextBooks.Save(\"" + books_file + "\") = " + Yes(books.Save(books_file)));
  ctx.ShowRequests();

  Objectives objectives;
  for (const ObjectiveRow& row : kObjectives) {
    auto objective = std::make_shared<Objective>();
    objective->ID = row.id;
    objective->Module = row.module;
    objective->SkillSet = row.skill_set;
    objective->Label = row.label;
    objective->References()->Add(MakeReference(books, row.book, row.where));
    objectives.Items()->Add(objective, objective->ID);
  }
  ctx.Detail("Objectives.Save(\"" + objectives_file + "\") = " + Yes(objectives.Save(objectives_file)));
  ctx.ShowRequests();

  TaskPool pool;
  for (const TaskRow& row : kTasks) {
    auto task = std::make_shared<Task>();
    task->ID = row.id;
    task->Name = row.name;
    // Gives each task a folder named after its ID, such as courseware/T-W1/. The std::string is
    // needed because two character pointers cannot be added.
    task->BaseHREF = std::string("courseware/") + row.id + "/";
    task->SetObjective(objectives.Items()->Item(row.objective));
    // The test keeps a null book from being used as a lookup key and a null where from being
    // assigned to the reference text.
    if (row.book) task->References()->Add(MakeReference(books, row.book, row.where));
    pool.Tasks()->Add(task, task->ID);
  }
  ctx.Detail("TaskPool.Save(\"" + tasks_file + "\") = " + Yes(pool.Save(tasks_file)));
  ctx.ShowRequests();

  ctx.Step("Load the textbooks");
  // Held by shared pointer, unlike the collections built for writing, because it is handed to the
  // next loads and then kept in the state.
  auto loaded_books = std::make_shared<TextBooks>();
  ctx.Detail("TextBooks.Load = " + Yes(loaded_books->Load(books_file)));
  ctx.ShowRequests();
  for (const auto& book : *loaded_books->Items())
    ctx.Detail(book->ID + ": \"" + book->Title + "\" by " + book->Author);

  ctx.Step("Load the objectives, resolving their textbook references");
  auto loaded_objectives = std::make_shared<Objectives>();
  ctx.Detail("Objectives.Load(..., textbooks) = " +
             Yes(loaded_objectives->Load(objectives_file, loaded_books)));
  ctx.ShowRequests();
  for (const auto& objective : *loaded_objectives->Items()) {
    std::string line = objective->ID + " [" + objective->Module + "] " + objective->Label;
    for (const auto& reference : *objective->References()) {
      auto book = reference->TextBook();
      // True only if the reference holds the same object that the loaded collection has under this
      // ID; an equal copy would not count. A reference without a book is shown as citing nothing.
      bool shared = book && loaded_books->Items()->Find(book->ID) == book;
      line += "; cites " + (book ? book->ID : std::string("nothing")) + ", " + reference->RefText +
              (shared ? " (the loaded textbook itself)" : "");
    }
    ctx.Detail(line);
  }

  ctx.Step("Load the task pool, resolving objectives and references");
  auto loaded_pool = std::make_shared<TaskPool>();
  ctx.Detail("TaskPool.Load(..., objectives, textbooks) = " +
             Yes(loaded_pool->Load(tasks_file, loaded_objectives, loaded_books)));
  ctx.ShowRequests();
  for (const auto& task : *loaded_pool->Tasks()) {
    auto objective = task->Objective();
    // The same test by pointer for the task's objective, against the objectives loaded in the step
    // before.
    bool shared = objective && loaded_objectives->Items()->Find(objective->ID) == objective;
    ctx.Detail(task->ID + " \"" + task->Name + "\" serves " +
               (objective ? objective->ID : std::string("nothing")) +
               (shared ? " (the loaded objective itself)" : "") + ", " +
               std::to_string(task->References()->Count()) + " reference(s)");
  }
  // The collections these return are new objects: hold them while iterating.
  const auto modules = loaded_pool->GetModules();
  std::string names;
  for (const std::string& module : *modules) names += (names.empty() ? "" : ", ") + module;
  ctx.Detail("GetModules: " + names);
  // Every module name found above is fed back as a filter, so the output shows how the tasks
  // divide among the modules.
  for (const std::string& module : *modules) {
    const auto clones = loaded_pool->GetTasksByModule(module);
    std::string ids;
    for (const auto& task : *clones) ids += (ids.empty() ? "" : ", ") + task->ID;
    ctx.Detail("GetTasksByModule(\"" + module + "\"): " + ids);
  }

  ctx.Step("Load the task pool again without resolution (the null value)");
  // A local pool for comparison only: it is never put into the state, so later steps do not meet
  // its placeholder objectives.
  TaskPool placeholders;
  ctx.Detail("TaskPool.Load(..., Null) = " + Yes(placeholders.Load(tasks_file, Variant::Null())));
  ctx.ShowRequests();
  // The first task and its objective are used without a null test. This relies on the file written
  // above, whose first row, T-W1, names an objective.
  auto first = placeholders.Tasks()->Item(1);
  ctx.Detail(first->ID + " holds a placeholder objective " + first->Objective()->ID + " with module \"" +
             first->Objective()->Module + "\"");

  // Set together at the very end. Later steps test these pointers and go on without resolution
  // when they are null, so an error thrown earlier leaves no half-filled catalogue behind.
  state.textbooks = loaded_books;
  state.objectives = loaded_objectives;
  state.tasks = loaded_pool;
}

}  // namespace quorl::demo
