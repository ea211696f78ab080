// Question pool benchmarks: loading a pool of 10,000 questions (answers,
// images, dialog boxes, div IDs, resolved objectives and tasks) and saving it.
//
// Load is compared with the conforming parser's bare parse of the same bytes
// (and pugixml's parse, for reference), warm and in a fresh process, save with
// pugixml's serialization of an equivalent DOM; each both in memory and to
// or from a local file. The parse plus a bare walk over the DOM is reported
// against the parse as well: it is the floor of any reader that works on the DOM.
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

#include "assessment/question_pool_text.h"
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

void RawParse(const std::string& text) {
  pugi::xml_document doc;
  benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size(), quorl::xml::kParseFlags));
}

void LoadFromMemory(const std::string& text) {
  Fixture& f = Data();
  quorl::QuestionPool pool;
  pugi::xml_document doc;
  quorl::xml::Parse(doc, text);
  benchmark::DoNotOptimize(pool.LoadFromXMLNode(doc.document_element(), f.objectives, f.tasks));
}

void LoadFromFile() {
  Fixture& f = Data();
  quorl::QuestionPool pool;
  benchmark::DoNotOptimize(pool.Load(f.dir + "/pool.xml", f.objectives, f.tasks));
}

void RawParseFile() {
  pugi::xml_document doc;
  benchmark::DoNotOptimize(doc.load_file((Data().dir + "/pool.xml").c_str(), quorl::xml::kParseFlags));
}

// The document text Save stores, without the file write.
void SaveToMemory() { benchmark::DoNotOptimize(quorl::QuestionPool::Document::Text(*Data().pool, true)); }

void RawSerialize() { benchmark::DoNotOptimize(quorl::xml::Serialize(Data().saved, true)); }

void SaveToFile() { Data().pool->Save(Data().dir + "/saved.xml"); }

void RawSaveFile() {
  Data().saved.save_file((Data().dir + "/raw.xml").c_str(), "  ", pugi::format_indent, pugi::encoding_utf8);
}

void BM_QuestionPoolLoad(benchmark::State& state) {
  const std::string& text = Data().xml;
  for (auto _ : state) LoadFromMemory(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_QuestionPoolLoad)->Unit(benchmark::kMillisecond);

void BM_RawParse(benchmark::State& state) {
  const std::string& text = Data().xml;
  for (auto _ : state) RawParse(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RawParse)->Unit(benchmark::kMillisecond);

void BM_QuestionPoolSave(benchmark::State& state) {
  for (auto _ : state) SaveToMemory();
}
BENCHMARK(BM_QuestionPoolSave)->Unit(benchmark::kMillisecond);

void BM_RawSerialize(benchmark::State& state) {
  for (auto _ : state) RawSerialize();
}
BENCHMARK(BM_RawSerialize)->Unit(benchmark::kMillisecond);

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Load (parse plus LoadFromXMLNode) against the parse alone, alternating in
// one loop as MedianRatio does. Freeing is not loading, so the pool and the
// documents are torn down outside the timed regions on both sides, unless
// `with_teardown` asks to time it on both sides.
double LoadVsParse(const std::string& text, bool with_teardown, int rounds = 15) {
  Fixture& f = Data();
  std::vector<double> ratios;
  for (int i = -1; i < rounds; ++i) {  // round -1 warms caches and allocators
    auto pool = std::make_shared<quorl::QuestionPool>();
    auto doc = std::make_unique<pugi::xml_document>();
    auto t0 = std::chrono::steady_clock::now();
    quorl::xml::Parse(*doc, text);
    pool->LoadFromXMLNode(doc->document_element(), f.objectives, f.tasks);
    if (with_teardown) {
      doc.reset();
      pool.reset();
    }
    double ours = Seconds(t0);
    doc.reset();
    pool.reset();

    auto raw = std::make_unique<pugi::xml_document>();
    t0 = std::chrono::steady_clock::now();
    raw->load_buffer(text.data(), text.size(), quorl::xml::kParseFlags);
    if (with_teardown) raw.reset();
    double limit = Seconds(t0);
    raw.reset();
    if (i >= 0 && limit > 0) ratios.push_back(ours / limit);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

// One load from memory, parse plus LoadFromXMLNode, in seconds; torn down
// after the timing.
double TimedLoad(const std::string& text) {
  Fixture& f = Data();
  auto pool = std::make_shared<quorl::QuestionPool>();
  auto doc = std::make_unique<pugi::xml_document>();
  double t0 = quorl::bench::Now();
  quorl::xml::Parse(*doc, text);
  pool->LoadFromXMLNode(doc->document_element(), f.objectives, f.tasks);
  return quorl::bench::Now() - t0;
}

const quorl::bench::FreshPair kFreshLoad(
    "question_pool_load_10000", [] { Data(); }, [] { return TimedLoad(Data().xml); },
    [] { return std::string_view(Data().xml); });

void Pairs() {
  using namespace quorl::bench;
  const std::string& text = Data().xml;
  RecordLoadRatios("question_pool_load_10000", text, [&] { return TimedLoad(text); });
  RecordRatio("question_pool_load_with_teardown_10000", LoadVsParse(text, true));
  RecordRatio("question_pool_load_file_with_teardown_10000", MedianRatio(LoadFromFile, RawParseFile));
  RecordRatio("question_pool_load_file_with_teardown_10000_vs_conforming_parse",
              MedianRatio(LoadFromFile, [] { ConformingParseFileSeconds(Data().dir + "/pool.xml"); }));
  RecordRatio("question_pool_save_10000", MedianRatio(SaveToMemory, RawSerialize));
  RecordRatio("question_pool_save_file_10000", MedianRatio(SaveToFile, RawSaveFile));
  RecordFigure("question_pool_load_per_question",
               MedianSeconds([&] { LoadFromMemory(text); }) / kQuestions * 1e6, "us");
  RecordFigure("question_pool_bytes", static_cast<double>(text.size()), "bytes");
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)
