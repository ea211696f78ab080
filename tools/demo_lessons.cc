// The demo's lesson step: lessons over the catalogue's tasks, a lesson menu
// of two tutorials; the student opens the menu (raw lessons, or the
// student's own copies where they exist), completes tasks and saves a
// personal copy; the instructor lists the student's completed lessons.
#include <memory>
#include <string>
#include <vector>

#include "demo.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/date.h"
#include "quorl/lessons/lesson.h"
#include "quorl/lessons/lesson_menu.h"
#include "quorl/lessons/tutorial.h"

namespace quorl::demo {

namespace {

// Two tables are written out as lesson files and a menu that refers to them by file name, and the
// menu is then loaded twice for the same student. Two lessons are saved into the student's folder
// between the loads, so the order matters: the second load is there to find those copies. The
// folder name is shared by all of this, and the first load may change it. The task pool in the
// shared state is only read, and nothing is stored there. Outcomes are printed and do not stop the
// run.
constexpr const char* kStudentID = "SID00001";

std::string Yes(bool b) { return b ? "true" : "false"; }

// The tasks are IDs from the catalogue's task table, and the file name serves as the lesson's ID
// as well.
struct LessonRow {
  const char* file;
  const char* title;
  std::vector<const char*> tasks;
};
const LessonRow kLessons[] = {
    {"letters_qvl.xml", "Writing letters", {"T-W1", "T-W2"}},
    {"layout_qvl.xml", "Page layout", {"T-W3"}},
    {"columns_qvl.xml", "Columns of numbers", {"T-C1"}},
    {"mail_qvl.xml", "Answering mail", {"T-M1"}},
};

// The lessons are file names that must match those in kLessons, since the menu stores nothing else
// about them.
struct TutorialRow {
  const char* title;
  TutorialTypes type;
  std::vector<const char*> lessons;
};
// The order counts: the student's part below takes the first tutorial and expects the letters
// lesson first and the layout lesson second.
const TutorialRow kTutorials[] = {
    {"Word processing", TutorialTypes::TutorialNormal, {"letters_qvl.xml", "layout_qvl.xml"}},
    {"Numbers and mail", TutorialTypes::TutorialNoExpand, {"columns_qvl.xml", "mail_qvl.xml"}},
};

// One line per lesson of the menu: its file, title and completed tasks.
void ShowMenu(Context& ctx, LessonMenu& menu) {
  for (const auto& tutorial : *menu.Tutorials()) {
    ctx.Detail("tutorial \"" + tutorial->Title + "\" (" + TutorialTypeText(tutorial->TutorialType) + ")");
    for (const auto& lesson : *tutorial->Lessons()) {
      long done = 0;
      // A task whose date still equals a default-constructed Date counts as not done.
      for (const auto& task : *lesson->Tasks()) done += task->CompletionDate != Date() ? 1 : 0;
      ctx.Detail("  " + lesson->LessonFilename + "  \"" + lesson->Title + "\"  " + std::to_string(done) +
                 " of " + std::to_string(lesson->Tasks()->Count()) + " tasks done");
    }
  }
}

void ShowListing(Context& ctx, const std::string& what, const TitleFilenameCollection& list) {
  std::string line = what + ":";
  for (const auto& r : list) line += " " + r->filename + " (\"" + r->Title + "\")";
  if (list.Count() == 0) line += " none";
  ctx.Detail(line);
}

}  // namespace

void RunLessons(Context& ctx, State& state) {
  const std::string menu_file = ctx.where + "office_lm.xml";
  const Variant pool = state.tasks ? Variant(state.tasks) : Variant::Null();

  ctx.Step("Write lessons over the catalogue's tasks and a lesson menu of two tutorials");
  for (const LessonRow& row : kLessons) {
    Lesson lesson;
    lesson.Title = row.title;
    lesson.LessonID = row.file;
    lesson.Source = static_cast<int16_t>(LessonSources::Canned);
    for (const char* id : row.tasks) {
      // Only the ID is filled in; the pool is handed over separately when the menu is loaded.
      auto task = std::make_shared<Task>();
      task->ID = id;
      lesson.Tasks()->Add(task, task->ID);
    }
    ctx.Detail("Lesson.Save(\"" + ctx.where + row.file + "\") = " + Yes(lesson.Save(ctx.where + row.file)));
  }
  LessonMenu menu;
  menu.Title = "Office skills";
  for (const TutorialRow& row : kTutorials) {
    auto tutorial = std::make_shared<Tutorial>();
    tutorial->Title = row.title;
    tutorial->TutorialType = row.type;
    for (const char* file : row.lessons) {
      auto lesson = std::make_shared<Lesson>();  // only its file name goes into the menu
      lesson->LessonFilename = file;
      tutorial->Lessons()->Add(lesson);
    }
    menu.Tutorials()->Add(tutorial);
  }
  ctx.Detail("LessonMenu.Save(\"" + menu_file + "\") = " + Yes(menu.Save(menu_file)));
  ctx.ShowRequests();

  ctx.Step("List the lesson menus and the raw lessons");
  // The unnamed menu and the list it returns live until the end of the whole statement, so the
  // reference stays valid throughout ShowListing.
  ShowListing(ctx, "GetLessonMenus", *LessonMenu().GetLessonMenus(ctx.where));
  ShowListing(ctx, "GetLessons(Raw)", *Lesson().GetLessons(ctx.where, LessonTypes::Raw));
  ctx.ShowRequests();

  // Locally the save folder is given without its final separator, to show
  // that the load adds one to the caller's variable.
  std::string save_dir = ctx.remote ? ctx.where : ctx.where.substr(0, ctx.where.size() - 1);
  ctx.Step("Student " + std::string(kStudentID) + " opens the menu: no personal copies yet");
  LessonMenu student_menu;
  // Called in a statement of its own because it may change save_dir, which the next line prints;
  // within one expression the order of the two would not be fixed.
  bool loaded = student_menu.Load(menu_file, ctx.where, pool, kStudentID, save_dir);
  ctx.Detail("LessonMenu.Load(menu, directories, tasks, \"" + std::string(kStudentID) +
             "\", saveDir) = " + Yes(loaded) + "; saveDir now \"" + save_dir + "\"");
  ShowMenu(ctx, student_menu);
  ctx.ShowRequests();

  ctx.Step("The student completes tasks; each lesson worked on is saved as the student's copy");
  // A fixed date and not the clock's, so the saved copies do not vary from run to run.
  const Date today = Date::FromParts(2026, 12, 18, 10, 30, 0);
  auto lessons = student_menu.Tutorials()->Item(1)->Lessons();
  auto letters = lessons->Item(1);
  for (const auto& task : *letters->Tasks()) task->CompletionDate = today;
  auto layout = lessons->Item(2);
  // Joining folder and file name like this relies on the separator added by the load above;
  // without it the two would run together into one wrong name. Completed is read only after this
  // call.
  bool saved_letters = letters->Save(save_dir + letters->LessonFilename);
  ctx.Detail("\"" + letters->Title + "\": all tasks done; Save(\"" + save_dir + letters->LessonFilename +
             "\") = " + Yes(saved_letters) + ", Completed = " + Yes(letters->Completed));
  // Saved with no completion date set, so that the two listings at the end have an unfinished
  // lesson to tell apart from the finished one.
  bool saved_layout = layout->Save(save_dir + layout->LessonFilename);
  ctx.Detail("\"" + layout->Title + "\": not started; Save(\"" + save_dir + layout->LessonFilename +
             "\") = " + Yes(saved_layout) + ", Completed = " + Yes(layout->Completed));
  ctx.ShowRequests();

  ctx.Step("The student opens the menu again: the personal copies take the raw lessons' place");
  // A fresh menu, so the counts shown come from the files and not from the dates set in memory
  // above.
  LessonMenu again;
  ctx.Detail("LessonMenu.Load(...) = " + Yes(again.Load(menu_file, ctx.where, pool, kStudentID, save_dir)));
  ShowMenu(ctx, again);
  ctx.ShowRequests();

  ctx.Step("The instructor lists the student's lessons and the completed ones");
  Lesson instructor;
  // Searches ctx.where, the same folder that save_dir names. The flag is the only difference
  // between the two calls: false asks for all the student's lessons, true for the completed ones.
  ShowListing(ctx, "GetStudentLessons(all)",
              *instructor.GetStudentLessons(ctx.where, kStudentID, false, pool));
  ShowListing(ctx, "GetStudentLessons(completed)",
              *instructor.GetStudentLessons(ctx.where, kStudentID, true, pool));
  ctx.ShowRequests();
}

}  // namespace quorl::demo
