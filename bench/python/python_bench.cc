// Python scripts against C++ hosts, in one process: the same 20,000-task
// pool (resolved against 2,000 objectives and 200 textbooks) loaded from
// Python and from C++, timed alternately (the ratio), and one property read
// (Exam.Title) from Python, late-bound from Python, through quorl::Dispatch
// and directly in C++ (nanoseconds per read).
#include <benchmark/benchmark.h>
#include <pybind11/embed.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_util.h"
#include "quorl/quorl.h"

namespace py = pybind11;
using namespace quorl;

namespace {

std::string Id(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%05d", prefix, n);
  return buf;
}

struct Site {
  std::string dir;
  std::shared_ptr<TextBooks> books = std::make_shared<TextBooks>();
  std::shared_ptr<Objectives> objectives = std::make_shared<Objectives>();
  std::string pool;
};

// The catalogue in memory and the pool document on disk, written by the library.
Site MakeSite() {
  Site s;
  s.dir = (std::filesystem::temp_directory_path() / "quorl-python-bench").string();
  std::filesystem::create_directories(s.dir);
  for (int i = 0; i < 200; ++i) {
    auto b = std::make_shared<TextBook>();
    b->ID = Id("TB", i);
    b->Title = "Computer Skills, Volume " + std::to_string(i);
    s.books->Items()->Add(b, b->ID);
  }
  for (int i = 0; i < 2000; ++i) {
    auto o = std::make_shared<Objective>();
    o->ID = Id("OBJ", i);
    o->Module = "Module " + std::to_string(i % 25);
    s.objectives->Items()->Add(o, o->ID);
  }
  TaskPool pool;
  for (int i = 0; i < 20000; ++i) {
    auto t = std::make_shared<Task>();
    t->ID = Id("T", i);
    t->Name = "Task " + std::to_string(i);
    t->BaseHREF = "http://content.example/tasks/" + t->ID + "/";
    t->SetObjective(s.objectives->Items()->Item(static_cast<long>(i % 2000 + 1)));
    auto r = std::make_shared<Reference>();
    r->SetTextBook(s.books->Items()->Item(static_cast<long>(i % 200 + 1)));
    r->RefText = "Chapter " + std::to_string(i % 30);
    t->References()->Add(r);
    pool.Tasks()->Add(t, t->ID);
  }
  s.pool = s.dir + "/tasks.xml";
  pool.Save(s.pool);
  return s;
}

void Check(PyObject* result) {
  if (result == nullptr) throw py::error_already_set();
  Py_DECREF(result);
}

}  // namespace

int main() {
  bench::SetHeapRegime();
  py::scoped_interpreter python;
  py::module_::import("sys").attr("path").attr("insert")(0, QUORL_PYTHON_DIR);
  py::module_ q = py::module_::import("quorl");
  Site site = MakeSite();

  py::dict g;
  g["quorl"] = q;
  g["books"] = site.books;
  g["objectives"] = site.objectives;
  g["path"] = site.pool;
  py::object compile = py::module_::import("builtins").attr("compile");
  py::object load =
      compile("pool = quorl.TaskPool()\npool.Load(path, objectives, books)\ndel pool\n", "<bench>", "exec");
  auto python_load = [&] { Check(PyEval_EvalCode(load.ptr(), g.ptr(), g.ptr())); };
  auto cpp_load = [&] {
    auto pool = std::make_shared<TaskPool>();
    pool->Load(site.pool, site.objectives, site.books);
    benchmark::DoNotOptimize(pool->Tasks()->Count());
  };
  python_load();  // both sides checked once before timing
  cpp_load();
  bench::RecordRatio("python_task_pool_load_vs_cpp", bench::MedianRatio(python_load, cpp_load, 21));

  // One property read, four ways; each round reads it n times.
  constexpr int n = 1000000;
  auto exam = std::make_shared<Exam>();
  exam->Title = "Final";
  g["exam"] = exam;
  Dispatch d(exam);
  auto per_read = [&](const std::function<void()>& reads) {
    return bench::MedianSeconds(reads, 9) / n * 1e9;
  };
  bench::RecordFigure("property_read_cpp", per_read([&] {
                        for (int i = 0; i < n; ++i) {
                          std::string title = exam->Title;  // what a host keeps: its own copy
                          benchmark::DoNotOptimize(title);
                        }
                      }),
                      "ns");
  bench::RecordFigure("property_read_dispatch", per_read([&] {
                        for (int i = 0; i < n; ++i) {
                          Variant title = d.GetProperty("Title");
                          benchmark::DoNotOptimize(title);
                        }
                      }),
                      "ns");
  py::object timer = py::module_::import("timeit").attr("Timer");
  auto python_reads = [&](const char* statement) {
    py::object t = timer(statement, py::arg("globals") = g);
    return per_read([&] { t.attr("timeit")(n); });
  };
  g["late"] = q.attr("late")(exam);
  // The loop of timeit itself, to be taken off each Python figure.
  const double loop = python_reads("pass");
  bench::RecordFigure("property_read_python", python_reads("exam.Title") - loop, "ns");
  bench::RecordFigure("property_read_python_late", python_reads("late.Title") - loop, "ns");
  bench::PrintRatios();
  std::filesystem::remove_all(site.dir);
  return 0;
}
