// The demo's course step: two courses with sections that point at the
// catalogue's textbooks, saved and loaded back with textbook resolution.
#include <memory>
#include <string>

#include "demo.h"
#include "quorl/curriculum/courses.h"
#include "quorl/curriculum/text_books.h"

namespace quorl::demo {

namespace {

// The n-th textbook of the catalogue (1-based), or null when there is none.
std::shared_ptr<TextBook> NthTextBook(const State& state, long n) {
  // Null is an accepted answer here: the callers pass it straight on to SetTextBook.
  if (!state.textbooks) return nullptr;
  auto items = state.textbooks->Items();
  // Must come before the clamp below, which would otherwise ask an empty collection for item 0.
  if (items->Count() == 0) return nullptr;
  // A number past the end gives the last book: with a single textbook, n = 2 returns item 1, so
  // both courses share it.
  return items->Item(n <= items->Count() ? n : items->Count());
}

}  // namespace

void RunCourses(Context& ctx, State& state) {
  const std::string name = ctx.where + "courses.xml";

  ctx.Step("Write two courses with sections");
  Courses courses;
  // AddCourse returns the key under which the new course is then looked up.
  std::string word = courses.AddCourse("Word Processing");
  auto course = courses.Items()->Item(word);
  course->AddSection("Monday evening");
  course->AddSection("Saturday morning");
  course->SetTextBook(NthTextBook(state, 1));
  std::string sheets = courses.AddCourse("Spreadsheets");
  // The variable now points at the second course; sections added before this line belong to the
  // first.
  course = courses.Items()->Item(sheets);
  course->AddSection("Online");
  course->SetTextBook(NthTextBook(state, 2));
  bool saved = courses.Save(name);
  ctx.Detail("Courses.Save(\"" + name + "\") = " + (saved ? "true" : "false"));
  ctx.ShowRequests();

  ctx.Step("Load the courses back, resolving textbooks against the catalogue");
  auto loaded = std::make_shared<Courses>();
  Variant text_books = state.textbooks ? Variant(state.textbooks) : Variant::Null();
  bool ok = loaded->Load(name, text_books);
  ctx.Detail(std::string("Courses.Load = ") + (ok ? "true" : "false"));
  ctx.ShowRequests();
  for (const auto& c : *loaded->Items()) {
    ctx.Detail("course " + c->ID + ": " + c->Name);
    for (const auto& s : *c->Sections()) ctx.Detail("    section " + s->ID + ": " + s->Name);
    if (auto book = c->TextBook()) {
      bool shared = state.textbooks && state.textbooks->Items()->Find(book->ID) == book;
      // The title is left out when it is empty, so that no bare quotes are printed.
      ctx.Detail("    textbook " + book->ID + (book->Title.empty() ? "" : " \"" + book->Title + "\"") +
                 (shared ? " (the catalogue's own record)" : ""));
    }
  }
  // RunExamAttempt assigns its exam to the first course here and that course's first section.
  state.courses = loaded;
}

}  // namespace quorl::demo
