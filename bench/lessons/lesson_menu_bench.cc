// Lesson menu benchmark: a menu of 20 tutorials x 10 lessons x 30 tasks,
// its lesson files in a local folder, loaded against a task pool of 5,000
// tasks (each lesson's tasks cloned from the pool).
//
// Compared with the floor of the same work's input: reading and parsing the
// menu file and every lesson file once with the library's parser. Also
// reported: the parse plus a lookup and clone of each referenced pool task
// (what every task reference costs at the least), the load for a student (each lesson's copy looked for in a save
// folder holding copies of half of them), and the time per lesson.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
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

std::string LessonName(int t, int l) { return "t" + std::to_string(t) + "_l" + std::to_string(l) + "_qvl.xml"; }

std::string LessonXml(int t, int l, bool completed) {
  std::string s = "<lesson ID=\"L" + std::to_string(t) + "-" + std::to_string(l) + "\" COMPLETED=\"false\">";
  s += "<title>Lesson " + std::to_string(l) + " of tutorial " + std::to_string(t) + "</title><source>1</source><taskList>";
  for (int k = 0; k < kTasksPerLesson; ++k) {
    int id = ((t * kLessonsPerTutorial + l) * kTasksPerLesson + k * 7) % kPoolSize;
    s += completed ? "<taskRef completed=\"12/17/2026 3:45:12 PM\">T" : "<taskRef>T";
    s += std::to_string(id) + "</taskRef>";
  }
  return s + "</taskList><lessonAssignment><classRef>7</classRef><sectionRef>1</sectionRef></lessonAssignment></lesson>";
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

struct Fixture {
  fs::path top = fs::temp_directory_path() / ("quorl-lesson-bench-" + std::to_string(::getpid()));
  std::string lessons_dir = (top / "lessons").string();
  std::string save_dir = (top / "save").string();
  std::string menu_file = (top / "lessons" / "all_lm.xml").string();
  std::vector<std::string> files;  // the menu and every lesson file
  std::shared_ptr<quorl::TaskPool> pool = std::make_shared<quorl::TaskPool>();

  Fixture() {
    fs::create_directories(top / "lessons");
    fs::create_directories(top / "save");
    Write(menu_file, MenuXml());
    files.push_back(menu_file);
    for (int t = 0; t < kTutorials; ++t) {
      for (int l = 0; l < kLessonsPerTutorial; ++l) {
        Write(top / "lessons" / LessonName(t, l), LessonXml(t, l, false));
        files.push_back((top / "lessons" / LessonName(t, l)).string());
        if (l % 2 == 0) {
          std::string copy = LessonName(t, l);
          copy.insert(copy.size() - 4, "_s42");
          Write(top / "save" / copy, LessonXml(t, l, true));
        }
      }
    }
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

void LoadMenu(const std::string& student) {
  quorl::LessonMenu menu;
  std::string save = Data().save_dir;
  menu.Load(Data().menu_file, Data().lessons_dir, Data().pool, student, save);
  benchmark::DoNotOptimize(menu.Tutorials()->Count());
}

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
  using quorl::bench::RecordFigure;
  using quorl::bench::RecordRatio;
  RecordRatio("lesson_menu_load_20x10x30_vs_parse_files", MedianRatio([] { LoadMenu(""); }, ParseFiles));
  RecordRatio("lesson_menu_parse_and_clone_tasks_vs_parse_files", MedianRatio(ParseFilesAndCloneTasks, ParseFiles));
  RecordFigure("lesson_menu_load_per_lesson",
               MedianSeconds([] { LoadMenu(""); }) / (kTutorials * kLessonsPerTutorial) * 1e6, "us");
  RecordFigure("lesson_menu_load_for_student", MedianSeconds([] { LoadMenu("s42"); }) * 1e3, "ms");
}

}  // namespace

int main(int argc, char** argv) {
  // One heap regime for both sides: no trimming or unmapping between rounds.
  mallopt(M_TRIM_THRESHOLD, -1);
  mallopt(M_MMAP_MAX, 0);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  Pairs();
  ::quorl::bench::PrintRatios();
  return 0;
}
