// Lesson menu benchmark: a menu of 20 tutorials x 10 lessons x 30 tasks,
// its lesson files in a local folder, loaded against a task pool of 5,000
// tasks (each lesson's tasks cloned from the pool).
//
// Compared with the conforming parser's bare parse of the same files read
// the same way (the menu file and every lesson file once), warm, in a fresh
// process and on the reader's event path (every file with a document type
// declaration). Also reported: the library's own parse plus a lookup and
// clone of each referenced pool task (what every task reference costs at
// the least), the load for a student (each lesson's copy looked for in a
// save folder holding copies of half of them), and the time per lesson.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/xml.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/lessons/lesson_menu.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTutorials = 20;
constexpr int kLessonsPerTutorial = 10;
constexpr int kTasksPerLesson = 30;
constexpr int kPoolSize = 5000;

std::string LessonName(int t, int l) {
  return "t" + std::to_string(t) + "_l" + std::to_string(l) + "_qvl.xml";
}

std::string LessonXml(int t, int l, bool completed) {
  std::string s = "<lesson ID=\"L" + std::to_string(t) + "-" + std::to_string(l) + "\" COMPLETED=\"false\">";
  s += "<title>Lesson " + std::to_string(l) + " of tutorial " + std::to_string(t) +
       "</title><source>1</source><taskList>";
  for (int k = 0; k < kTasksPerLesson; ++k) {
    int id = ((t * kLessonsPerTutorial + l) * kTasksPerLesson + k * 7) % kPoolSize;
    s += completed ? "<taskRef completed=\"12/17/2026 3:45:12 PM\">T" : "<taskRef>T";
    s += std::to_string(id) + "</taskRef>";
  }
  return s +
         "</taskList><lessonAssignment><classRef>7</classRef><sectionRef>1</sectionRef></lessonAssignment></"
         "lesson>";
}

std::string MenuXml() {
  std::string s = "<lessonMenu><title>Everything</title><tutorialList>";
  for (int t = 0; t < kTutorials; ++t) {
    s += "<tutorial type=\"normal\"><title>Tutorial " + std::to_string(t) + "</title><lessonList>";
    for (int l = 0; l < kLessonsPerTutorial; ++l) s += "<lessonFile>" + LessonName(t, l) + "</lessonFile>";
    s += "</lessonList></tutorial>";
  }
  return s + "</tutorialList></lessonMenu>";
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The menu file and every lesson file under `top` (in `lessons`), each
// starting with `prefix`; their paths go to `files` when given.
void WriteMenuFiles(const fs::path& top, const std::string& prefix, std::vector<std::string>* files) {
  fs::create_directories(top / "lessons");
  Write(top / "lessons" / "all_lm.xml", prefix + MenuXml());
  if (files) files->push_back((top / "lessons" / "all_lm.xml").string());
  for (int t = 0; t < kTutorials; ++t) {
    for (int l = 0; l < kLessonsPerTutorial; ++l) {
      Write(top / "lessons" / LessonName(t, l), prefix + LessonXml(t, l, false));
      if (files) files->push_back((top / "lessons" / LessonName(t, l)).string());
    }
  }
}

std::shared_ptr<quorl::TaskPool> MakePool() {
  auto pool = std::make_shared<quorl::TaskPool>();
  auto objective = std::make_shared<quorl::Objective>();
  objective->ID = "OBJ1";
  for (int i = 0; i < kPoolSize; ++i) {
    auto task = std::make_shared<quorl::Task>();
    task->ID = "T" + std::to_string(i);
    task->Name = "Task number " + std::to_string(i);
    task->BaseHREF = "tasks/" + std::to_string(i) + "/";
    task->SetObjective(objective);
    pool->Tasks()->Add(task, task->ID);
  }
  return pool;
}

struct Fixture {
  fs::path top = fs::temp_directory_path() / ("quorl-lesson-bench-" + std::to_string(::getpid()));
  std::string lessons_dir = (top / "lessons").string();
  std::string save_dir = (top / "save").string();
  std::string menu_file = (top / "lessons" / "all_lm.xml").string();
  std::vector<std::string> files;  // the menu and every lesson file
  // The same files with a document type declaration (the event path).
  fs::path event_top = top / "event_path";
  std::string event_lessons_dir = (event_top / "lessons").string();
  std::string event_menu_file = (event_top / "lessons" / "all_lm.xml").string();
  std::vector<std::string> event_files;
  std::shared_ptr<quorl::TaskPool> pool = MakePool();

  Fixture() {
    WriteMenuFiles(top, "", &files);
    WriteMenuFiles(event_top, "<!DOCTYPE document>", &event_files);
    fs::create_directories(top / "save");
    for (int t = 0; t < kTutorials; ++t) {
      for (int l = 0; l < kLessonsPerTutorial; l += 2) {
        std::string copy = LessonName(t, l);
        copy.insert(copy.size() - 4, "_s42");
        Write(top / "save" / copy, LessonXml(t, l, true));
      }
    }
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(top, ec);
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

// One menu load, in seconds; the menu is torn down after the timing.
double TimedLoad(const std::string& menu_file, const std::string& lessons_dir,
                 const std::shared_ptr<quorl::TaskPool>& pool, const std::string& student) {
  auto menu = std::make_unique<quorl::LessonMenu>();
  std::string save = Data().save_dir;
  const double t0 = quorl::bench::Now();
  if (!menu->Load(menu_file, lessons_dir, pool, student, save)) std::abort();
  return quorl::bench::Now() - t0;
}

void LoadMenu(const std::string& student) {
  TimedLoad(Data().menu_file, Data().lessons_dir, Data().pool, student);
}

// The limit: the conforming parser's bare parse of every file the load
// reads, each read as the library reads a file.
double ConformingParseFiles(const std::vector<std::string>& files) {
  const double t0 = quorl::bench::Now();
  for (const std::string& file : files) quorl::bench::ConformingParseFileSeconds(file);
  return quorl::bench::Now() - t0;
}

// The first load of a process: the task pool read from its file, then the
// menu loaded against it.
std::vector<std::string> MenuFileNames() {
  std::vector<std::string> names{"lessons/all_lm.xml"};
  for (int t = 0; t < kTutorials; ++t)
    for (int l = 0; l < kLessonsPerTutorial; ++l) names.push_back("lessons/" + LessonName(t, l));
  return names;
}

const quorl::bench::FreshLoad kFreshLoad(
    "lesson_menu",
    [](const std::string& dir) {
      WriteMenuFiles(dir, "", nullptr);
      MakePool()->Save(dir + "/tasks.xml");
    },
    [](const std::string& dir) -> std::function<double()> {
      auto pool = std::make_shared<quorl::TaskPool>();
      if (!pool->Load(dir + "/tasks.xml", quorl::Variant::Null())) std::abort();
      return [dir, pool] {
        quorl::LessonMenu menu;
        std::string save = dir + "/save";
        const double t0 = quorl::bench::Now();
        if (!menu.Load(dir + "/lessons/all_lm.xml", dir + "/lessons", pool, "", save)) std::abort();
        return quorl::bench::Now() - t0;
      };
    },
    MenuFileNames());

void ParseFiles() {
  for (const std::string& file : Data().files) {
    pugi::xml_document doc;
    quorl::xml::ParseFile(doc, file);
    benchmark::DoNotOptimize(doc.first_child());
  }
}

// The parse plus what every task reference costs at the least: the pool
// task looked up and cloned (no lesson objects, no collections).
void ParseFilesAndCloneTasks() {
  auto pool_tasks = Data().pool->Tasks();
  std::vector<std::shared_ptr<quorl::Task>> clones;
  clones.reserve(kTutorials * kLessonsPerTutorial * kTasksPerLesson);
  for (const std::string& file : Data().files) {
    pugi::xml_document doc;
    quorl::xml::ParseFile(doc, file);
    for (pugi::xml_node ref : doc.document_element().child("taskList").children("taskRef")) {
      if (auto task = pool_tasks->Find(ref.text().get())) clones.push_back(task->Clone());
    }
  }
  benchmark::DoNotOptimize(clones.size());
}

void BM_LessonMenuLoad(benchmark::State& state) {
  for (auto _ : state) LoadMenu("");
  state.SetItemsProcessed(state.iterations() * kTutorials * kLessonsPerTutorial);
}
BENCHMARK(BM_LessonMenuLoad)->Unit(benchmark::kMillisecond);

void BM_LessonMenuLoadForStudent(benchmark::State& state) {
  for (auto _ : state) LoadMenu("s42");
  state.SetItemsProcessed(state.iterations() * kTutorials * kLessonsPerTutorial);
}
BENCHMARK(BM_LessonMenuLoadForStudent)->Unit(benchmark::kMillisecond);

void BM_ParseMenuAndLessonFiles(benchmark::State& state) {
  for (auto _ : state) ParseFiles();
}
BENCHMARK(BM_ParseMenuAndLessonFiles)->Unit(benchmark::kMillisecond);

void Pairs() {
  using quorl::bench::MedianRatio;
  using quorl::bench::MedianSeconds;
  using quorl::bench::MedianTimedRatio;
  using quorl::bench::RecordFigure;
  using quorl::bench::RecordRatio;
  Fixture& f = Data();
  RecordRatio("lesson_menu_load_vs_conforming_parse",
              MedianTimedRatio([&] { return TimedLoad(f.menu_file, f.lessons_dir, f.pool, ""); },
                               [&] { return ConformingParseFiles(f.files); }));
  RecordRatio("lesson_menu_load_event_path_vs_conforming_parse",
              MedianTimedRatio([&] { return TimedLoad(f.event_menu_file, f.event_lessons_dir, f.pool, ""); },
                               [&] { return ConformingParseFiles(f.event_files); }));
  RecordRatio("lesson_menu_parse_and_clone_tasks_vs_parse_files",
              MedianRatio(ParseFilesAndCloneTasks, ParseFiles));
  RecordFigure("lesson_menu_load_per_lesson",
               MedianSeconds([] { LoadMenu(""); }) / (kTutorials * kLessonsPerTutorial) * 1e6, "us");
  RecordFigure("lesson_menu_load_for_student", MedianSeconds([] { LoadMenu("s42"); }) * 1e3, "ms");
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)
