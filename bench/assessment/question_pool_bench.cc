// Question pool benchmarks: loading a pool of 10,000 questions (answers,
// images, dialog boxes, div IDs, resolved objectives and tasks) and saving it.
//
// Load of the pool file is compared with the conforming parser's bare parse
// of the same file read the same way (and pugixml's parse, for reference),
// warm, in a fresh process and on the reader's event path; save with
// pugixml's serialization of an equivalent DOM, in memory and to a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "assessment/question_pool_document.h"
#include "bench_util.h"
#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/variant.h"

namespace {

constexpr int kQuestions = 10000;
constexpr int kObjectives = 500;
constexpr int kModules = 20;
constexpr int kTasks = 2000;

std::string PoolXml() {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<questionPool>\n";
  for (int i = 1; i <= kQuestions; ++i) {
    const std::string n = std::to_string(i);
    s += "  <question>\n    <id>Q" + n + "</id>\n";
    // A third of the texts carry markup, as formatted question texts do.
    if (i % 3 == 0) {
      s += "    <text>Open the <b>File</b> menu, then choose <i>Save As</i> for document " + n + "</text>\n";
    } else {
      s += "    <text>Open the File menu, then choose Save As for document " + n + "</text>\n";
    }
    s += "    <answers inorder=\"true\"><answer>File</answer><answer>Save "
         "As</answer><answer>OK</answer></answers>\n";
    s += "    <tarvel>Chapter " + std::to_string(i % 12) + "</tarvel>\n";
    s += "    <objectiveRef>O" + std::to_string(i % kObjectives) + "</objectiveRef>\n";
    s += "    <taskRef>T" + std::to_string(i % kTasks) + "</taskRef>\n";
    s += "    <hint>The File menu is at the top left</hint>\n";
    s += "    <backgroundImageList><image step=\"1\">q" + n + "_bg1.png</image><image step=\"2\">q" + n +
         "_bg2.png</image><image step=\"3\">q" + n + "_bg3.png</image></backgroundImageList>\n";
    s += "    <correctImageList><image step=\"1\">q" + n + "_ok1.png</image><image step=\"3\">q" + n +
         "_ok3.png</image></correctImageList>\n";
    s += "    <dialogBoxList><dialogBox index=\"2\" step=\"2\">Save As</dialogBox><dialogBox index=\"5\" "
         "step=\"3\">OK</dialogBox></dialogBoxList>\n";
    s += "    <taskPaneList><taskPane>Choose a location</taskPane></taskPaneList>\n";
    s += "    <divIDList><divID step=\"1\">menuFile</divID><divID step=\"2\">dlgSaveAs</divID><divID "
         "step=\"3\">btnOK</divID></divIDList>\n";
    s += "  </question>\n";
  }
  return s + "</questionPool>\n";
}

// The same pool with a document type declaration after the XML
// declaration, which sends it down the reader's event path.
std::string EventPathVariant(const std::string& xml) {
  const std::size_t end = xml.find("?>") + 2;
  return xml.substr(0, end) + "\n<!DOCTYPE questionPool>" + xml.substr(end);
}

struct Fixture {
  std::shared_ptr<quorl::Objectives> objectives = std::make_shared<quorl::Objectives>();
  std::shared_ptr<quorl::TaskPool> tasks = std::make_shared<quorl::TaskPool>();
  std::string xml = PoolXml();
  std::shared_ptr<quorl::QuestionPool> pool = std::make_shared<quorl::QuestionPool>();
  // The document the pool's save builds, made once: the serialization limit.
  pugi::xml_document saved;
  std::string dir;

  Fixture() {
    for (int i = 0; i < kObjectives; ++i) {
      auto o = std::make_shared<quorl::Objective>();
      o->ID = "O" + std::to_string(i);
      o->Module = "Module " + std::to_string(i % kModules);
      objectives->Items()->Add(o, o->ID);
    }
    for (int i = 0; i < kTasks; ++i) {
      auto t = std::make_shared<quorl::Task>();
      t->ID = "T" + std::to_string(i);
      t->SetObjective(objectives->Items()->Item(i % kObjectives + 1));
      tasks->Tasks()->Add(t, t->ID);
    }
    pugi::xml_document doc;
    quorl::xml::Parse(doc, xml);
    pool->LoadFromXMLNode(doc.document_element(), objectives, tasks);

    quorl::xml::StartDocument(saved);
    pool->SaveToXMLNode(saved.append_child("questionPool"));

    char tmpl[] = "/tmp/quorl-bench-pool-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    quorl::platform::WriteFileAtomic(dir + "/pool.xml", xml);
    quorl::platform::WriteFileAtomic(dir + "/pool_event_path.xml", EventPathVariant(xml));
  }
  ~Fixture() {
    std::error_code ignored;
    if (dir != "/tmp") std::filesystem::remove_all(dir, ignored);
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

// One Load of the pool file at `path`, in seconds; torn down after the
// timing.
double TimedLoad(const std::string& path, const std::shared_ptr<quorl::Objectives>& objectives,
                 const std::shared_ptr<quorl::TaskPool>& tasks) {
  auto pool = std::make_shared<quorl::QuestionPool>();
  const double t0 = quorl::bench::Now();
  if (!pool->Load(path, objectives, tasks)) std::abort();
  return quorl::bench::Now() - t0;
}

// The first load of a process: the objectives and the task pool read from
// their files, then the question pool loaded against them.
const quorl::bench::FreshLoad kFreshLoad(
    "question_pool",
    [](const std::string& dir) {
      quorl::platform::WriteFileAtomic(dir + "/pool.xml", Data().xml);
      Data().objectives->Save(dir + "/objectives.xml");
      Data().tasks->Save(dir + "/tasks.xml");
    },
    [](const std::string& dir) -> std::function<double()> {
      auto objectives = std::make_shared<quorl::Objectives>();
      if (!objectives->Load(dir + "/objectives.xml", quorl::Variant::Null())) std::abort();
      auto tasks = std::make_shared<quorl::TaskPool>();
      if (!tasks->Load(dir + "/tasks.xml", objectives)) std::abort();
      return [dir, objectives, tasks] { return TimedLoad(dir + "/pool.xml", objectives, tasks); };
    },
    {"pool.xml"});

// The document text Save stores, without the file write.
void SaveToMemory() {
  benchmark::DoNotOptimize(quorl::assessment::QuestionPoolDocumentText(*Data().pool, true));
}

void RawSerialize() { benchmark::DoNotOptimize(quorl::xml::Serialize(Data().saved, true)); }

void SaveToFile() { Data().pool->Save(Data().dir + "/saved.xml"); }

void RawSaveFile() {
  Data().saved.save_file((Data().dir + "/raw.xml").c_str(), "  ", pugi::format_indent, pugi::encoding_utf8);
}

void BM_QuestionPoolLoad(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) TimedLoad(f.dir + "/pool.xml", f.objectives, f.tasks);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.xml.size()));
}
BENCHMARK(BM_QuestionPoolLoad)->Unit(benchmark::kMillisecond);

void BM_ConformingParse(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) quorl::bench::ConformingParseFileSeconds(f.dir + "/pool.xml");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.xml.size()));
}
BENCHMARK(BM_ConformingParse)->Unit(benchmark::kMillisecond);

void BM_QuestionPoolSave(benchmark::State& state) {
  for (auto _ : state) SaveToMemory();
}
BENCHMARK(BM_QuestionPoolSave)->Unit(benchmark::kMillisecond);

void BM_RawSerialize(benchmark::State& state) {
  for (auto _ : state) RawSerialize();
}
BENCHMARK(BM_RawSerialize)->Unit(benchmark::kMillisecond);

void Pairs() {
  using namespace quorl::bench;
  Fixture& f = Data();
  const std::string pool = f.dir + "/pool.xml";
  RecordLoadRatios("question_pool", pool, [&] { return TimedLoad(pool, f.objectives, f.tasks); });
  const std::string event_path = f.dir + "/pool_event_path.xml";
  RecordEventPathRatio("question_pool", event_path,
                       [&] { return TimedLoad(event_path, f.objectives, f.tasks); });
  quorl::bench::RecordSaveRatio(
      "question_pool_save_vs_serialize",
      [] { return quorl::assessment::QuestionPoolDocumentText(*Data().pool, true); },
      [] { return quorl::xml::Serialize(Data().saved, true); });
  RecordRatio("question_pool_save_file_vs_serialize_file", MedianRatio(SaveToFile, RawSaveFile));
  RecordFigure("question_pool_load_per_question",
               MedianSeconds([&] { TimedLoad(pool, f.objectives, f.tasks); }) / kQuestions * 1e6, "us");
  RecordFigure("question_pool_bytes", static_cast<double>(f.xml.size()), "bytes");
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)
