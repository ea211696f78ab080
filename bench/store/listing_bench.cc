// Listing and summary benchmarks over local folders.
//
// Title listing: Exam.GetExams(Raw) over a folder of 5,000 exam definitions
// of about 2 KB each, with a few files of other kinds among them, against the
// conforming parser's bare parse of each matching file read the same way
// (and, for reference, the library's own parse of each finding its `title`).
//
// Exam summary: Exam.LoadExamSummary over a roster of 2,000 students, each
// with one attempt at a 40-question exam, against the conforming parser's
// bare parse of the roster and the same attempt files read the same way;
// and the growth of the summary's time from 500 to 2,000 students (4 for
// linear).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/xml.h"
#include "quorl/assessment/exam.h"
#include "quorl/frame/variant.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExamFiles = 5000;
constexpr int kStudents = 2000;
constexpr int kQuestions = 40;

void Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// About 2 KB: a definition with its preferences and 40 question references.
std::string DefinitionXml(int i) {
  std::string s = "<exam ID=\"E" + std::to_string(i) +
                  "\" currentQuestion=\"0\" timeExpired=\"0\" started=\"false\" pctCorrect=\"0\">"
                  "<title>Exam number " +
                  std::to_string(i) +
                  "</title><source>0</source>"
                  "<pref inherited=\"0\"><loginRequired>true</loginRequired><timeLimit>45</timeLimit></pref>";
  for (int q = 1; q <= kQuestions; ++q)
    s += "<questionRef correct=\"0\" attempts=\"0\" points=\"1\">Q" + std::to_string(q) + "</questionRef>";
  return s + "</exam>";
}

std::string AttemptXml(int student) {
  std::string s =
      "<exam currentQuestion=\"40\" timeExpired=\"600\" started=\"true\" pctCorrect=\"50\">"
      "<title>Final</title><source>0</source><pref inherited=\"0\"/><studentID>S" +
      std::to_string(student) + "</studentID>";
  for (int q = 1; q <= kQuestions; ++q)
    s += "<questionRef correct=\"" + std::to_string((q + student) % 2) + "\" attempts=\"1\" points=\"1\">Q" +
         std::to_string(q) + "</questionRef>";
  return s + "</exam>";
}

struct Folder {
  fs::path path;
  explicit Folder(const std::string& tag)
      : path(fs::temp_directory_path() / ("quorl-listing-bench-" + tag + "-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

struct ExamFolder : Folder {
  std::vector<std::string> matching;  // full paths of the files the listing reads
  ExamFolder() : Folder("exams") {
    for (int i = 0; i < kExamFiles; ++i) {
      std::string name = "exam" + std::to_string(10000 + i) + "_qvxm.xml";
      Write(path / name, DefinitionXml(i));
      matching.push_back((path / name).string());
    }
    // A few files the Raw filter passes over.
    Write(path / "exam10000_qvxm_s1_01.xml", AttemptXml(1));
    Write(path / "notes.txt", "notes");
    Write(path / "list_qvxl.xml", "<examList><title>L</title><pref/></examList>");
    Write(path / "EXAM_QVXM.XML", DefinitionXml(0));
  }
};

struct SummaryFolder : Folder {
  std::string roster;
  std::string exam;
  std::vector<std::string> attempts;
  explicit SummaryFolder(int students) : Folder("summary" + std::to_string(students)) {
    std::string doc = "<students>";
    for (int s = 1; s <= students; ++s) {
      std::string id = "S" + std::to_string(s);
      doc += "<student><id>" + id + "</id><name><first>F" + id + "</first><last>L" + id +
             "</last></name><classRef>C1</classRef><sectionRef>A</sectionRef><username>u" + id +
             "</username></student>";
      std::string attempt = (path / ("final_qvxm_" + id + "_01.xml")).string();
      Write(attempt, AttemptXml(s));
      attempts.push_back(attempt);
    }
    Write(path / "roster.xml", doc + "</students>");
    roster = (path / "roster.xml").string();
    exam = (path / "final_qvxm.xml").string();
  }
};

void ListExams(const ExamFolder& f) {
  quorl::Exam exam;
  benchmark::DoNotOptimize(exam.GetExams(f.path.string(), quorl::ExamTypes::Raw)->Count());
}

// The floor: open, read and parse each matching file, find its title.
void RawReadTitles(const ExamFolder& f) {
  for (const std::string& file : f.matching) {
    pugi::xml_document doc;
    quorl::xml::ParseFile(doc, file);
    benchmark::DoNotOptimize(doc.document_element().child("title"));
  }
}

// The limit: the conforming parser's bare parse of each of `files`, read as
// the library reads a file.
void ConformingParseFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) quorl::bench::ConformingParseFileSeconds(file);
}

void Summarize(const SummaryFolder& f) {
  quorl::Exam summary;
  std::string id = f.exam;
  summary.LoadExamSummary(f.roster, quorl::Variant::Null(), quorl::Variant::Null(), "C1", "A", id, 1);
  benchmark::DoNotOptimize(summary.Questions()->Count());
}

void RawReadAttempts(const SummaryFolder& f) {
  for (const std::string& file : f.attempts) {
    pugi::xml_document doc;
    quorl::xml::ParseFile(doc, file);
    benchmark::DoNotOptimize(doc.document_element());
  }
}

ExamFolder& Exams() {
  static ExamFolder f;
  return f;
}

SummaryFolder& Summary() {
  static SummaryFolder f(kStudents);
  return f;
}

void BM_ListExams5000(benchmark::State& state) {
  for (auto _ : state) ListExams(Exams());
  state.SetItemsProcessed(state.iterations() * kExamFiles);
}
BENCHMARK(BM_ListExams5000)->Unit(benchmark::kMillisecond);

void BM_ExamSummary2000(benchmark::State& state) {
  for (auto _ : state) Summarize(Summary());
  state.SetItemsProcessed(state.iterations() * kStudents);
}
BENCHMARK(BM_ExamSummary2000)->Unit(benchmark::kMillisecond);

void Pairs() {
  using quorl::bench::MedianRatio;
  using quorl::bench::MedianSeconds;
  using quorl::bench::RecordFigure;
  using quorl::bench::RecordRatio;

  RecordRatio("listing_load_vs_conforming_parse",
              MedianRatio([] { ListExams(Exams()); }, [] { ConformingParseFiles(Exams().matching); }, 9));
  RecordRatio("listing_vs_library_parse",
              MedianRatio([] { ListExams(Exams()); }, [] { RawReadTitles(Exams()); }, 9));
  RecordFigure("listing_per_file", MedianSeconds([] { ListExams(Exams()); }, 9) / kExamFiles * 1e6, "us");

  std::vector<std::string> summary_files = Summary().attempts;
  summary_files.push_back(Summary().roster);
  RecordRatio("exam_summary_load_vs_conforming_parse",
              MedianRatio([] { Summarize(Summary()); }, [&] { ConformingParseFiles(summary_files); }, 9));
  RecordRatio("exam_summary_vs_library_parse",
              MedianRatio([] { Summarize(Summary()); }, [] { RawReadAttempts(Summary()); }, 9));
  SummaryFolder small(kStudents / 4);
  double t_big = MedianSeconds([] { Summarize(Summary()); }, 9);
  double t_small = MedianSeconds([&] { Summarize(small); }, 9);
  RecordFigure("exam_summary_2000", t_big * 1e3, "ms");
  RecordRatio("exam_summary_2000_vs_500", t_big / t_small);
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)
