// Exam benchmarks: loading an attempt of 500 question references against a
// pool of 10,000 questions and saving it, and shuffling 10,000 questions.
//
// Load of the exam file is compared with the conforming parser's bare parse
// of the same file read the same way (warm, in a fresh process and on the
// reader's event path), save to a file with pugixml's serialization of an
// equivalent DOM to a file; both are also reported per question. The shuffle
// is reported as a time, with its growth from 5,000 to 10,000 questions
// (about 2 for O(n log n), 4 for quadratic).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "assessment/exam_document.h"
#include "bench_util.h"
#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/assessment/exam.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/frame/variant.h"

namespace {

// Times loading, saving and shuffling an exam, first as Google Benchmark cases and then as the
// paired comparisons in Pairs. Both use the one fixture behind Data(), which generates pool and
// exam text and loads the pool on first use. Load and save work on an exam resolved against that
// pool, while the shuffle uses bare exams from ExamOf that need no XML. Results of the second half
// go to the recorder in bench_util, which prints them after Pairs returns.
constexpr int kPoolSize = 10000;
constexpr int kExamSize = 500;

std::string PoolXml(int n) {
  std::string s = "<questionPool>";
  for (int i = 1; i <= n; ++i) {
    std::string id = "Q" + std::to_string(i);
    s += "<question><id>" + id + "</id><text>Open the <b>File</b> menu and choose Save (" + id + ")</text>";
    s += "<answers inorder=\"true\"><answer>File</answer><answer>Save</answer></answers>";
    s += "<hint>Look at the ribbon</hint><objectiveRef>OBJ" + std::to_string(i % 200) + "</objectiveRef>";
    s += "<taskRef>T" + std::to_string(i % 2000) + "</taskRef>";
    s += "<backgroundImageList><image step=\"1\">bg" + id + "_1.png</image><image step=\"2\">bg" + id +
         "_2.png</image></backgroundImageList>";
    s += "<correctImageList><image step=\"1\">ok" + id + ".png</image></correctImageList>";
    s += "<dialogBoxList><dialogBox index=\"3\" step=\"1\">Save As</dialogBox></dialogBoxList>";
    s += "<divIDList><divID step=\"1\">menuFile</divID></divIDList></question>";
  }
  return s + "</questionPool>";
}

std::string ExamXml(int n, int pool_size) {
  std::string s =
      "<exam ID=\"E1\" currentQuestion=\"12\" timeExpired=\"640\" completionDate=\"5/1/2026\" "
      "started=\"true\" "
      "pctCorrect=\"72.5\"><title>Final</title><source>0</source>"
      "<pref inherited=\"0\"><loginRequired>true</loginRequired><timeLimit>45</timeLimit></pref>"
      "<studentID>s42</studentID>";
  const int stride = pool_size / n;
  for (int i = 0; i < n; ++i) {
    s += "<questionRef correct=\"" + std::to_string(i % 2) + "\" attempts=\"1\" points=\"2\">Q" +
         std::to_string(1 + i * stride) + "</questionRef>";
  }
  s += "<examAssignment><classRef>7</classRef><sectionRef>1</sectionRef></examAssignment>";
  for (int i = 0; i < n; i += 10) {
    s += "<examRemediation questionRef=\"Q" + std::to_string(1 + i * stride) + "\">Review lesson " +
         std::to_string(i) + "</examRemediation>";
  }
  return s + "</exam>";
}

// The same exam with a document type declaration, which sends it down the
// reader's event path.
std::string EventPathVariant(const std::string& xml) { return "<!DOCTYPE exam>" + xml; }

struct Fixture {
  std::shared_ptr<quorl::QuestionPool> pool = std::make_shared<quorl::QuestionPool>();
  std::string exam_xml = ExamXml(kExamSize, kPoolSize);
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quorl-exam-bench-" + std::to_string(::getpid()));
  std::string exam_file = (dir / "final_qvxm_s42_01.xml").string();
  std::string event_path_file = (dir / "event_qvxm_s42_01.xml").string();
  Fixture() {
    pugi::xml_document doc;
    quorl::xml::Parse(doc, PoolXml(kPoolSize));
    pool->LoadFromXMLNode(doc.document_element(), quorl::Variant::Null(), quorl::Variant::Null());
    std::filesystem::create_directories(dir);
    quorl::platform::WriteFileAtomic(exam_file, exam_xml);
    quorl::platform::WriteFileAtomic(event_path_file, EventPathVariant(exam_xml));
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// A function-local static is built on the first call, and later calls return the same object.
Fixture& Data() {
  static Fixture f;
  return f;
}

// One Load of the exam file at `path` against `pool`, in seconds; torn
// down after the timing.
double TimedLoad(const std::string& path, const std::shared_ptr<quorl::QuestionPool>& pool) {
  auto exam = std::make_unique<quorl::Exam>();
  const double t0 = quorl::bench::Now();
  if (!exam->Load(path, pool)) std::abort();
  return quorl::bench::Now() - t0;
}

// The first load of a process: the pool read from its file, then the exam
// loaded against it.
const quorl::bench::FreshLoad kFreshLoad(
    "exam",
    [](const std::string& dir) {
      quorl::platform::WriteFileAtomic(dir + "/pool.xml", PoolXml(kPoolSize));
      quorl::platform::WriteFileAtomic(dir + "/final_qvxm_s42_01.xml", Data().exam_xml);
    },
    [](const std::string& dir) -> std::function<double()> {
      auto pool = std::make_shared<quorl::QuestionPool>();
      if (!pool->Load(dir + "/pool.xml", quorl::Variant::Null(), quorl::Variant::Null())) std::abort();
      return [dir, pool] { return TimedLoad(dir + "/final_qvxm_s42_01.xml", pool); };
    },
    {"final_qvxm_s42_01.xml"});

// The document dies on return while the exam lives on, so the exam cannot rely on its nodes
// afterwards.
std::shared_ptr<quorl::Exam> LoadedExam() {
  auto exam = std::make_shared<quorl::Exam>();
  pugi::xml_document doc;
  quorl::xml::Parse(doc, Data().exam_xml);
  exam->LoadFromXMLNode(doc.document_element(), Data().pool, "final_qvxm_s42_01.xml");
  return exam;
}

// Builds a new DOM on each call, so the cost is filling the DOM plus serializing it. The limit in
// Pairs only serializes a DOM that is already there.
std::string SaveExam(quorl::Exam& exam) {
  pugi::xml_document doc;
  quorl::xml::StartDocument(doc);
  exam.SaveToXMLNode(doc.append_child("exam"));
  return quorl::xml::Serialize(doc, true);
}

// The questions carry nothing but an ID, which is also their key in the collection.
std::shared_ptr<quorl::Exam> ExamOf(int n) {
  auto exam = std::make_shared<quorl::Exam>();
  for (int i = 1; i <= n; ++i) {
    auto q = std::make_shared<quorl::Question>();
    q->ID = "Q" + std::to_string(i);
    exam->Questions()->Add(q, q->ID);
  }
  return exam;
}

void BM_ExamLoad500(benchmark::State& state) {
  for (auto _ : state) TimedLoad(Data().exam_file, Data().pool);
  state.SetItemsProcessed(state.iterations() * kExamSize);
}
BENCHMARK(BM_ExamLoad500)->Unit(benchmark::kMicrosecond);

void BM_ExamSave500(benchmark::State& state) {
  auto exam = LoadedExam();
  for (auto _ : state) benchmark::DoNotOptimize(SaveExam(*exam));
  state.SetItemsProcessed(state.iterations() * kExamSize);
}
BENCHMARK(BM_ExamSave500)->Unit(benchmark::kMicrosecond);

// Each iteration shuffles the order the previous one left; the exam is not rebuilt in between.
void BM_ExamRandomize(benchmark::State& state) {
  auto exam = ExamOf(static_cast<int>(state.range(0)));
  for (auto _ : state) exam->RandomizeQuestions();
  state.SetComplexityN(state.range(0));
}
// The three sizes feed the curve fit, with the N that SetComplexityN reports; Complexity() without
// an argument selects the best-fitting curve.
BENCHMARK(BM_ExamRandomize)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();

void Pairs() {
  using quorl::bench::MedianRatio;
  using quorl::bench::MedianSeconds;
  using quorl::bench::RecordFigure;
  using quorl::bench::RecordRatio;

  Fixture& f = Data();
  quorl::bench::RecordLoadRatios("exam", f.exam_file, [&] { return TimedLoad(f.exam_file, f.pool); });
  quorl::bench::RecordEventPathRatio("exam", f.event_path_file,
                                     [&] { return TimedLoad(f.event_path_file, f.pool); });
  RecordFigure("exam_load_per_question",
               MedianSeconds([&] { TimedLoad(f.exam_file, f.pool); }) / kExamSize * 1e6, "us");

  // The document text Save stores against pugixml's serialization of the
  // same document; the whole Save to a local file (document text, temporary
  // file, rename) per question beside it.
  auto exam = LoadedExam();
  pugi::xml_document equivalent;
  quorl::xml::StartDocument(equivalent);
  exam->SaveToXMLNode(equivalent.append_child("exam"));
  quorl::bench::RecordSaveRatio(
      "exam_save_vs_serialize", [&] { return quorl::assessment::ExamDocumentText(*exam, true); },
      [&] { return quorl::xml::Serialize(equivalent, true); });
  const std::string saved = (f.dir / "saved_qvxm_s42_01.xml").string();
  RecordFigure("exam_save_file_per_question", MedianSeconds([&] { exam->Save(saved); }) / kExamSize * 1e6,
               "us");

  auto big = ExamOf(10000);
  auto half = ExamOf(5000);
  double t10k = MedianSeconds([&] { big->RandomizeQuestions(); });
  double t5k = MedianSeconds([&] { half->RandomizeQuestions(); });
  RecordFigure("exam_randomize_10000", t10k * 1e3, "ms");
  RecordRatio("exam_randomize_10000_vs_5000", t10k / t5k);
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)
