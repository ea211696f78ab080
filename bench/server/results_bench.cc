// What the item analysis and the results page cost: ItemAnalysis.Load of
// 2,000 students' first attempts at a 50-question exam in a data folder,
// against Exam.LoadExamSummary of the same attempts (the same roster, pool
// and files: the counting the analysis builds on), and the server time of
// the results page of that exam (GET results/EXAM through the loopback
// object server, over one kept-alive connection), beside the analysis alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/http_client.h"
#include "quorl/assessment/exam.h"
#include "quorl/assessment/item_analysis.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/text_books.h"
#include "server/object_server.h"
#include "support/analysis_site.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStudents = 2000;
constexpr int kQuestions = 50;

struct Site {
  fs::path root;
  std::shared_ptr<quorl::QuestionPool> pool;
  std::string File(const std::string& name) const { return (root / name).string(); }
};

// The site, written once: answers from a fixed seed, each student right
// more often on the easier questions.
const Site& TheSite() {
  static const Site site = [] {
    Site s;
    s.root = fs::temp_directory_path() / ("quorl-bench-results-" + std::to_string(getpid()));
    fs::create_directories(s.root);
    std::mt19937 random(7);
    std::vector<SiteRow> rows;
    for (int i = 0; i < kStudents; ++i) {
      SiteRow row{"S" + std::to_string(100000 + i), ""};
      for (int q = 0; q < kQuestions; ++q) row.answers += random() % 100 < 30u + q ? '1' : '0';
      rows.push_back(std::move(row));
    }
    std::vector<std::string> objective_of;
    for (int q = 0; q < kQuestions; ++q) objective_of.push_back(q % 2 ? "O2" : "O1");
    WriteAnalysisSite(s.root, rows, objective_of);
    auto books = std::make_shared<quorl::TextBooks>();
    books->Load(s.File("textbooks.xml"));
    auto objectives = std::make_shared<quorl::Objectives>();
    objectives->Load(s.File("objectives.xml"), books);
    s.pool = std::make_shared<quorl::QuestionPool>();
    s.pool->Load(s.File("questionpool.xml"), objectives, quorl::Variant::Null());
    return s;
  }();
  return site;
}

void Analysis() {
  const Site& s = TheSite();
  quorl::ItemAnalysis analysis;
  if (!analysis.Load(s.File("roster.xml"), s.pool, quorl::Variant::Null(), "", "", s.File("final_qvxm")) ||
      analysis.attempts != kStudents + 1)
    std::abort();
  benchmark::DoNotOptimize(analysis.kr20);
}

void Summary() {
  const Site& s = TheSite();
  quorl::Exam summary;
  std::string exam = s.File("final_qvxm");
  if (!summary.LoadExamSummary(s.File("roster.xml"), s.pool, quorl::Variant::Null(), "", "", exam, 1))
    std::abort();
  benchmark::DoNotOptimize(summary.Questions()->Count());
}

void BM_ItemAnalysis2000x50(benchmark::State& state) {
  for (auto _ : state) Analysis();
}
BENCHMARK(BM_ItemAnalysis2000x50)->Unit(benchmark::kMillisecond);

void BM_ExamSummary2000x50(benchmark::State& state) {
  for (auto _ : state) Summary();
}
BENCHMARK(BM_ExamSummary2000x50)->Unit(benchmark::kMillisecond);

void Pairs() {
  using quorl::bench::MedianRatio;
  using quorl::bench::MedianSeconds;
  using quorl::bench::RecordFigure;
  using quorl::bench::RecordRatio;
  const Site& s = TheSite();
  RecordRatio("item_analysis_2000x50_vs_exam_summary", MedianRatio(Analysis, Summary, 11));
  const double analysis_seconds = MedianSeconds(Analysis, 11);
  RecordFigure("item_analysis_2000x50_ms", 1000 * analysis_seconds, "ms");
  RecordFigure("exam_summary_2000x50_ms", 1000 * MedianSeconds(Summary, 11), "ms");

  quorl::server::ServerOptions options;
  options.log = quorl::server::LogMode::kQuiet;
  quorl::server::ObjectServer server(s.root, options);
  server.Start();
  const std::string url = server.BaseUrl() + "results/final_qvxm";
  std::size_t bytes = 0;
  auto page = [&] {
    quorl::platform::HttpReply reply = quorl::platform::HttpGet(url);
    if (reply.status != 200) std::abort();
    bytes = reply.text.size();
  };
  const double page_seconds = MedianSeconds(page, 11);
  RecordFigure("results_page_2000x50_ms", 1000 * page_seconds, "ms");
  RecordFigure("results_page_2000x50_bytes", static_cast<double>(bytes), "bytes");
  RecordRatio("results_page_2000x50_vs_item_analysis", MedianRatio(page, Analysis, 11));
  server.Stop();
  std::error_code ignored;
  fs::remove_all(s.root, ignored);
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)
