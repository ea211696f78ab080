// Roster benchmarks on generated rosters of tens of thousands of students.
//
// - Load and save of a 30,000-student roster (checked against a catalogue of
//   courses and sections), compared with the raw pugixml parse and
//   serialization of the same bytes, in memory and through a local file.
// - Sort by last name and first name of 30,000 and of 5,000 students, and
//   the 5,000 compared with selection sort written out literally on the
//   same students: once as defined (fields read and upper-cased at every
//   comparison) and once with the keys made beforehand (only the quadratic
//   scan left).
// - AddStudent to a local roster of 30,000 students: the time per add, and
//   its ratio to one raw parse plus one raw serialization of the file.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/curriculum/courses.h"
#include "quorl/roster/students.h"
#include "roster/selection_order.h"

namespace {

constexpr int kStudents = 30000;
constexpr int kSmall = 5000;
constexpr int kCourses = 20;
constexpr int kSections = 5;

const char* const kLasts[] = {"Smith", "Johnson", "Williams", "brown", "Jones", "Garcia", "Miller", "Davis",
                              "Rodriguez", "martinez", "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson",
                              "Thomas", "Taylor", "Moore", "Jackson", "Martin", "Lee", "Perez", "Thompson",
                              "White", "Harris", "Sanchez", "Clark", "Ramirez", "Lewis", "Robinson"};
const char* const kFirsts[] = {"James", "Mary", "robert", "Patricia", "John", "Jennifer", "Michael", "Linda",
                               "David", "Elizabeth", "William", "Barbara", "Richard", "Susan", "Joseph"};

// A roster of n students in a catalogue of kCourses courses with kSections
// sections each; names repeat (many equal keys), a third have passwords.
std::string RosterXml(int n) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<students autoStudentID=\"" + std::to_string(n) +
                  "\">\n";
  for (int i = 1; i <= n; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "SID%05d", i);
    s += "  <student>\n    <id>";
    s += id;
    s += "</id>\n    <name>\n      <first>";
    s += kFirsts[(i * 7) % 15];
    s += "</first>\n";
    if (i % 4 == 0) s += "      <middle>Q</middle>\n";
    s += "      <last>";
    s += kLasts[(i * 13) % 30];
    s += "</last>\n    </name>\n    <classRef>" + std::to_string(i % kCourses) + "</classRef>\n";
    s += "    <sectionRef>" + std::to_string(i % kSections) + "</sectionRef>\n";
    s += "    <username>user" + std::to_string(i) + "</username>\n";
    if (i % 3 == 0) s += "    <password>5f4dcc3b5aa765d61d8327deb882cf99</password>\n";
    s += "  </student>\n";
  }
  return s + "</students>\n";
}

struct Fixture {
  std::string xml = RosterXml(kStudents);
  std::shared_ptr<quorl::Courses> courses = std::make_shared<quorl::Courses>();
  quorl::Students roster;      // the 30,000
  quorl::Students small;       // the first 5,000
  pugi::xml_document saved;    // the roster's bytes as a DOM
  std::string dir;

  Fixture() {
    for (int c = 0; c < kCourses; ++c) {
      std::string id = courses->AddCourse("Course " + std::to_string(c));
      for (int k = 0; k < kSections; ++k) courses->Items()->Item(id)->AddSection(quorl::Variant("Section"));
    }
    char tmpl[] = "/tmp/quorl-bench-roster-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    quorl::platform::WriteFileAtomic(dir + "/roster.xml", xml);
    roster.Load(dir + "/roster.xml", courses);
    quorl::platform::WriteFileAtomic(dir + "/small.xml", RosterXml(kSmall));
    small.Load(dir + "/small.xml", courses);
    quorl::xml::Parse(saved, xml);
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

// Load and save.

void LoadFromMemory() {
  Fixture& f = Data();
  quorl::Students students;
  pugi::xml_document doc;
  quorl::xml::Parse(doc, f.xml);
  benchmark::DoNotOptimize(students.LoadFromXMLNode(doc.document_element(), f.courses));
}

void RawParse() {
  const std::string& text = Data().xml;
  pugi::xml_document doc;
  benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size(), quorl::xml::kParseFlags));
}

void LoadFromFile() {
  Fixture& f = Data();
  quorl::Students students;
  benchmark::DoNotOptimize(students.Load(f.dir + "/roster.xml", f.courses));
}

void RawParseFile() {
  pugi::xml_document doc;
  benchmark::DoNotOptimize(doc.load_file((Data().dir + "/roster.xml").c_str(), quorl::xml::kParseFlags));
}

void SaveToMemory() {
  Fixture& f = Data();
  pugi::xml_document doc;
  quorl::xml::StartDocument(doc);
  pugi::xml_node root = doc.append_child("students");
  root.append_attribute("autoStudentID") = kStudents;
  f.roster.SaveToXMLNode(root, f.courses);
  benchmark::DoNotOptimize(quorl::xml::Serialize(doc, true));
}

void RawSerialize() { benchmark::DoNotOptimize(quorl::xml::Serialize(Data().saved, true)); }

void SaveToFile() { Data().roster.Save(Data().dir + "/saved.xml", Data().courses); }

void RawSaveFile() {
  Data().saved.save_file((Data().dir + "/raw.xml").c_str(), "  ", pugi::format_indent, pugi::encoding_utf8);
}

// Sorting.

std::vector<std::shared_ptr<quorl::Student>> Values(const quorl::Students& s) {
  std::vector<std::shared_ptr<quorl::Student>> v;
  for (const auto& st : *s.Items()) v.push_back(st);
  return v;
}

void SortRoster(const quorl::Students& s) { benchmark::DoNotOptimize(s.Sort("LastName", "FirstName")); }

// Selection with exchange as defined: both fields read through GetProperty
// and upper-cased at every comparison.
void LiteralSort(std::vector<std::shared_ptr<quorl::Student>> v) {
  auto before = [](quorl::Student& a, quorl::Student& b) {
    for (int16_t f : {int16_t{1}, int16_t{2}}) {
      std::u16string ka = quorl::roster::SortKey(a.GetProperty(f).ToText());
      std::u16string kb = quorl::roster::SortKey(b.GetProperty(f).ToText());
      if (ka != kb) return ka < kb;
    }
    return false;
  };
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    std::size_t m = i;
    for (std::size_t j = i + 1; j < v.size(); ++j)
      if (before(*v[j], *v[m])) m = j;
    if (m != i) std::swap(v[i], v[m]);
  }
  benchmark::DoNotOptimize(v.data());
}

// The same scan over keys made once beforehand.
void LiteralSortPrekeyed(const std::vector<std::shared_ptr<quorl::Student>>& students) {
  std::vector<std::vector<std::u16string>> keys;
  for (const auto& s : students)
    keys.push_back({quorl::roster::SortKey(s->LastName()), quorl::roster::SortKey(s->FirstName())});
  std::vector<std::size_t> at(keys.size());
  for (std::size_t k = 0; k < at.size(); ++k) at[k] = k;
  for (std::size_t i = 0; i + 1 < at.size(); ++i) {
    std::size_t m = i;
    for (std::size_t j = i + 1; j < at.size(); ++j)
      if (keys[at[j]] < keys[at[m]]) m = j;
    std::swap(at[i], at[m]);
  }
  benchmark::DoNotOptimize(at.data());
}

// AddStudent.

void AddOne(int& serial) {
  Fixture& f = Data();
  auto s = std::make_shared<quorl::Student>();
  s->SetUserName("added" + std::to_string(++serial));
  s->SetLastName("Added");
  s->SetCourse("3");
  s->SetSection("1");
  quorl::Students students;
  if (!students.AddStudent(f.dir + "/add.xml", s, f.courses)) std::abort();
}

void BM_StudentsLoad(benchmark::State& state) {
  for (auto _ : state) LoadFromMemory();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().xml.size()));
}
BENCHMARK(BM_StudentsLoad)->Unit(benchmark::kMillisecond);

void BM_RawParse(benchmark::State& state) {
  for (auto _ : state) RawParse();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().xml.size()));
}
BENCHMARK(BM_RawParse)->Unit(benchmark::kMillisecond);

void BM_StudentsSave(benchmark::State& state) {
  for (auto _ : state) SaveToMemory();
}
BENCHMARK(BM_StudentsSave)->Unit(benchmark::kMillisecond);

void BM_RawSerialize(benchmark::State& state) {
  for (auto _ : state) RawSerialize();
}
BENCHMARK(BM_RawSerialize)->Unit(benchmark::kMillisecond);

void BM_Sort30000(benchmark::State& state) {
  for (auto _ : state) SortRoster(Data().roster);
}
BENCHMARK(BM_Sort30000)->Unit(benchmark::kMillisecond);

void BM_Sort5000(benchmark::State& state) {
  for (auto _ : state) SortRoster(Data().small);
}
BENCHMARK(BM_Sort5000)->Unit(benchmark::kMillisecond);

void Pairs() {
  using namespace quorl::bench;
  Fixture& f = Data();
  RecordRatio("students_load_30000", MedianRatio(LoadFromMemory, RawParse));
  RecordRatio("students_load_file_30000", MedianRatio(LoadFromFile, RawParseFile));
  RecordRatio("students_save_30000", MedianRatio(SaveToMemory, RawSerialize));
  RecordRatio("students_save_file_30000", MedianRatio(SaveToFile, RawSaveFile));

  RecordFigure("students_sort_30000", MedianSeconds([&] { SortRoster(f.roster); }) * 1e3, "ms");
  RecordFigure("students_sort_5000", MedianSeconds([&] { SortRoster(f.small); }) * 1e3, "ms");
  const auto small = Values(f.small);
  // The literal sorts take seconds each, so fewer rounds.
  RecordRatio("students_sort_5000_vs_literal",
              MedianRatio([&] { SortRoster(f.small); }, [&] { LiteralSort(small); }, 3));
  RecordRatio("students_sort_5000_vs_literal_prekeyed",
              MedianRatio([&] { SortRoster(f.small); }, [&] { LiteralSortPrekeyed(small); }, 5));

  quorl::platform::WriteFileAtomic(f.dir + "/add.xml", f.xml);
  int serial = 0;
  RecordFigure("students_add_to_30000", MedianSeconds([&] { AddOne(serial); }, 9) * 1e3, "ms");
  RecordRatio("students_add_vs_raw_parse_and_save",
              MedianRatio([&] { AddOne(serial); }, [] {
                pugi::xml_document doc;
                doc.load_file((Data().dir + "/add.xml").c_str(), quorl::xml::kParseFlags);
                doc.save_file((Data().dir + "/raw_add.xml").c_str(), "  ", pugi::format_indent,
                              pugi::encoding_utf8);
              }, 9));
  RecordFigure("students_roster_bytes", static_cast<double>(f.xml.size()), "bytes");
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)
