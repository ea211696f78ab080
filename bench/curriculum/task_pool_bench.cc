// The task pool against its limits: loading a file of 20,000 tasks
// (resolved against 2,000 objectives and 200 textbooks) versus the
// conforming parser's bare parse of the same file read the same way (and
// pugixml's parse, for reference), warm, in a fresh process and on the
// reader's event path, and saving versus pugixml's own serialization of an
// equivalent DOM. Also: lookups by ID as the pool grows, and load time per
// task at several sizes (nothing may be quadratic).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "curriculum/task_pool_document.h"
#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/curriculum/text_books.h"

namespace {

using namespace quorl;

constexpr int kTextBooks = 200;
constexpr int kObjectives = 2000;
constexpr int kTasks = 20000;
constexpr int kModules = 25;

std::string Id(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%05d", prefix, n);
  return buf;
}

struct Catalogue {
  std::shared_ptr<TextBooks> books = std::make_shared<TextBooks>();
  std::shared_ptr<Objectives> objectives = std::make_shared<Objectives>();
};

Catalogue MakeCatalogue() {
  Catalogue c;
  for (int i = 0; i < kTextBooks; ++i) {
    auto b = std::make_shared<TextBook>();
    b->ID = Id("TB", i);
    b->Title = "Computer Skills, Volume " + std::to_string(i);
    b->Author = "Author " + std::to_string(i % 17);
    c.books->Items()->Add(b, b->ID);
  }
  for (int i = 0; i < kObjectives; ++i) {
    auto o = std::make_shared<Objective>();
    o->ID = Id("OBJ", i);
    o->Module = "Module " + std::to_string(i % kModules);
    o->SkillSet = "Skill set " + std::to_string(i % 40);
    o->Label = std::to_string(i / 100) + "." + std::to_string(i % 100);
    auto r = std::make_shared<Reference>();
    r->SetTextBook(c.books->Items()->Item(static_cast<long>(i % kTextBooks + 1)));
    r->RefText = "Chapter " + std::to_string(i % 30);
    o->References()->Add(r);
    c.objectives->Items()->Add(o, o->ID);
  }
  return c;
}

// A pool of `n` tasks; every fourth task carries a textbook reference.
std::shared_ptr<TaskPool> MakePool(const Catalogue& c, int n) {
  auto pool = std::make_shared<TaskPool>();
  pool->Tasks()->Reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto t = std::make_shared<Task>();
    t->ID = Id("TASK", i);
    t->Name = "Format a table, exercise " + std::to_string(i);
    t->SetObjective(c.objectives->Items()->Item(static_cast<long>((i * 7) % kObjectives + 1)));
    t->BaseHREF = "http://content.example/courseware/" + Id("t", i) + "/";
    if (i % 4 == 0) {
      auto r = std::make_shared<Reference>();
      r->SetTextBook(c.books->Items()->Item(static_cast<long>(i % kTextBooks + 1)));
      r->RefText = "Page " + std::to_string(i % 500);
      t->References()->Add(r);
    }
    pool->Tasks()->Add(t, t->ID);
  }
  return pool;
}

std::string PoolText(TaskPool& pool) {
  pugi::xml_document doc;
  xml::StartDocument(doc);
  pool.SaveToXMLNode(doc.append_child("taskPool"));
  return xml::Serialize(doc, /*indent=*/true);
}

const Catalogue& TheCatalogue() {
  static const Catalogue c = MakeCatalogue();
  return c;
}

const std::string& PoolDocument() {
  static const std::string text = PoolText(*MakePool(TheCatalogue(), kTasks));
  return text;
}

// The pool document in a file, and the same with a document type
// declaration after the XML declaration (the reader's event path).
struct Files {
  std::string dir;
  std::string pool, event_path;
  Files() {
    char tmpl[] = "/tmp/quorl-bench-tasks-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    pool = dir + "/tasks.xml";
    event_path = dir + "/tasks_event_path.xml";
    const std::string& xml = PoolDocument();
    const std::size_t end = xml.find("?>") + 2;
    platform::WriteFileAtomic(pool, xml);
    platform::WriteFileAtomic(event_path, xml.substr(0, end) + "\n<!DOCTYPE taskPool>" + xml.substr(end));
  }
  ~Files() {
    std::remove(pool.c_str());
    std::remove(event_path.c_str());
    if (dir != "/tmp") ::rmdir(dir.c_str());
  }
};

const Files& TheFiles() {
  static const Files f;
  return f;
}

void ParseOnly(const std::string& text) {
  pugi::xml_document doc;
  if (!xml::Parse(doc, text)) std::abort();
  benchmark::DoNotOptimize(doc.document_element());
}

void LoadPool(const std::string& text) {
  pugi::xml_document doc;
  if (!xml::Parse(doc, text)) std::abort();
  TaskPool pool;
  pool.LoadFromXMLNode(doc.document_element(), TheCatalogue().objectives, TheCatalogue().books);
  benchmark::DoNotOptimize(pool.Tasks()->Count());
}

std::string SavePool(TaskPool& pool) {
  pugi::xml_document doc;
  xml::StartDocument(doc);
  pool.SaveToXMLNode(doc.append_child("taskPool"));
  return xml::Serialize(doc, /*indent=*/true);
}

void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state) ParseOnly(PoolDocument());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_LoadPool(benchmark::State& state) {
  for (auto _ : state) LoadPool(PoolDocument());
}
BENCHMARK(BM_LoadPool)->Unit(benchmark::kMillisecond);

void BM_SavePool(benchmark::State& state) {
  auto pool = MakePool(TheCatalogue(), kTasks);
  for (auto _ : state) benchmark::DoNotOptimize(SavePool(*pool).size());
}
BENCHMARK(BM_SavePool)->Unit(benchmark::kMillisecond);

void BM_SaveText(benchmark::State& state) {
  auto pool = MakePool(TheCatalogue(), kTasks);
  for (auto _ : state) benchmark::DoNotOptimize(curriculum::TaskPoolDocumentText(*pool, true).size());
}
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond);

void BM_SerializeOnly(benchmark::State& state) {
  pugi::xml_document doc;
  xml::Parse(doc, PoolDocument());
  for (auto _ : state) benchmark::DoNotOptimize(xml::Serialize(doc, true).size());
}
BENCHMARK(BM_SerializeOnly)->Unit(benchmark::kMillisecond);

// Nanoseconds per lookup of an ID (in another letter case) in a pool of n.
double LookupNanos(int n) {
  auto pool = MakePool(TheCatalogue(), n);
  std::vector<std::string> keys;
  for (int i = 0; i < 4096; ++i) keys.push_back(Id("task", (i * 7919) % n));
  auto tasks = pool->Tasks();
  const int rounds = 50;
  double seconds = quorl::bench::MedianSeconds([&] {
    for (int r = 0; r < rounds; ++r)
      for (const auto& k : keys) benchmark::DoNotOptimize(tasks->Find(k));
  });
  return seconds * 1e9 / (rounds * static_cast<double>(keys.size()));
}

// Microseconds per task for a load of n tasks (parse included).
double LoadMicrosPerTask(int n) {
  const std::string text = PoolText(*MakePool(TheCatalogue(), n));
  return quorl::bench::MedianSeconds([&] { LoadPool(text); }, 7) * 1e6 / n;
}

// One Load of the pool file at `path`, in seconds; the pool is torn down
// after the timing, since freeing is not loading.
double TimedLoad(const std::string& path, const std::shared_ptr<Objectives>& objectives,
                 const std::shared_ptr<TextBooks>& books) {
  auto pool = std::make_shared<TaskPool>();
  double t0 = quorl::bench::Now();
  if (!pool->Load(path, objectives, books)) std::abort();
  return quorl::bench::Now() - t0;
}

// The first load of a process: the textbooks and objectives read from their
// files, then the task pool loaded against them.
const quorl::bench::FreshLoad kFreshLoad(
    "task_pool",
    [](const std::string& dir) {
      platform::WriteFileAtomic(dir + "/tasks.xml", PoolDocument());
      TheCatalogue().books->Save(dir + "/books.xml");
      TheCatalogue().objectives->Save(dir + "/objectives.xml");
    },
    [](const std::string& dir) -> std::function<double()> {
      auto books = std::make_shared<TextBooks>();
      if (!books->Load(dir + "/books.xml")) std::abort();
      auto objectives = std::make_shared<Objectives>();
      if (!objectives->Load(dir + "/objectives.xml", books)) std::abort();
      return [dir, books, objectives] { return TimedLoad(dir + "/tasks.xml", objectives, books); };
    },
    {"tasks.xml"});

void Pairs() {
  using namespace quorl::bench;
  const std::string& text = PoolDocument();
  std::printf("task pool document: %d tasks, %zu bytes\n", kTasks, text.size());

  const Files& files = TheFiles();
  const Catalogue& c = TheCatalogue();
  RecordLoadRatios("task_pool", files.pool, [&] { return TimedLoad(files.pool, c.objectives, c.books); });
  RecordEventPathRatio("task_pool", files.event_path,
                       [&] { return TimedLoad(files.event_path, c.objectives, c.books); });
  RecordFigure("task_pool_parse_20k", MedianSeconds([&] { ParseOnly(text); }) * 1e3, "ms");
  RecordFigure("task_pool_load_20k", MedianSeconds([&] { LoadPool(text); }) * 1e3, "ms");

  auto pool = MakePool(TheCatalogue(), kTasks);
  pugi::xml_document equivalent;
  xml::StartDocument(equivalent);
  pool->SaveToXMLNode(equivalent.append_child("taskPool"));
  // Save writes the document text straight from the tasks (the text that a
  // file receives); the limit serializes the DOM SaveToXMLNode builds.
  quorl::bench::RecordSaveRatio(
      "task_pool_save_vs_serialize", [&] { return curriculum::TaskPoolDocumentText(*pool, true); },
      [&] { return xml::Serialize(equivalent, true); });
  // For comparison: SaveToXMLNode into a new DOM, then serialize it.
  RecordRatio("task_pool_save_through_dom_vs_serialize",
              MedianRatio([&] { benchmark::DoNotOptimize(SavePool(*pool).size()); },
                          [&] { benchmark::DoNotOptimize(xml::Serialize(equivalent, true).size()); }));

  const double small = LookupNanos(2000);
  const double large = LookupNanos(200000);
  RecordFigure("task_lookup_2k", small, "ns");
  RecordFigure("task_lookup_200k", large, "ns");
  RecordRatio("task_lookup_200k_vs_2k", large / small);

  const double per_task_2k = LoadMicrosPerTask(2000);
  const double per_task_100k = LoadMicrosPerTask(100000);
  RecordFigure("task_pool_load_per_task_2k", per_task_2k, "us");
  RecordFigure("task_pool_load_per_task_100k", per_task_100k, "us");
  RecordRatio("task_pool_load_per_task_100k_vs_2k", per_task_100k / per_task_2k);
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)
