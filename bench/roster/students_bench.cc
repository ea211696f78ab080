// Roster benchmarks on generated rosters of tens of thousands of students.
//
// - Load of a 30,000-student roster file (checked against a catalogue of
//   courses and sections, and unchecked) against the conforming parser's
//   bare parse of the same file read the same way, warm, in a fresh process
//   and on the reader's event path (the same roster with a document type
//   declaration); pugixml's parse for reference.
// - Save: the document text Save stores (checked against the courses)
//   against pugixml's serialization of the same DOM, in memory and through a
//   local file; the DOM route (SaveToXMLNode, then serialized) beside it.
// - Sort by last name and first name of 30,000 and of 5,000 students, and
//   the 5,000 compared with selection sort written out literally on the
//   same students: once as defined (fields read and upper-cased at every
//   comparison) and once with the keys made beforehand (only the quadratic
//   scan left).
// - AddStudent to a local roster of 30,000 students: the time per add, and
//   its ratio to one raw parse plus one raw serialization of the file; what
//   an add is made of (taking and releasing the lock, the reload, the
//   checks, the document text, the file write), each timed on its own.
// - A class signing up at once: 30 processes each adding one student to a
//   30,000-student roster, released together: the adds that failed (must be
//   none), the median and the worst time from release to the add's return,
//   and the worst against 30 adds made one after the other.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/curriculum/courses.h"
#include "quorl/roster/students.h"
#include "roster/roster_lock.h"
#include "roster/selection_order.h"
#include "roster/students_document.h"

namespace {

constexpr int kStudents = 30000;
constexpr int kSmall = 5000;
constexpr int kCourses = 20;
constexpr int kSections = 5;

const char* const kLasts[] = {"Smith",    "Johnson", "Williams",  "brown",    "Jones",     "Garcia",
                              "Miller",   "Davis",   "Rodriguez", "martinez", "Hernandez", "Lopez",
                              "Gonzalez", "Wilson",  "Anderson",  "Thomas",   "Taylor",    "Moore",
                              "Jackson",  "Martin",  "Lee",       "Perez",    "Thompson",  "White",
                              "Harris",   "Sanchez", "Clark",     "Ramirez",  "Lewis",     "Robinson"};
const char* const kFirsts[] = {"James",    "Mary",    "robert",  "Patricia", "John",
                               "Jennifer", "Michael", "Linda",   "David",    "Elizabeth",
                               "William",  "Barbara", "Richard", "Susan",    "Joseph"};

// A roster of n students in a catalogue of kCourses courses with kSections
// sections each; names repeat (many equal keys), a third have passwords.
std::string RosterXml(int n) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<students autoStudentID=\"" + std::to_string(n) + "\">\n";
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

// The same roster with a document type declaration after the XML
// declaration, which sends it down the reader's event path.
std::string EventPathVariant(const std::string& xml) {
  const std::size_t end = xml.find("?>") + 2;
  return xml.substr(0, end) + "\n<!DOCTYPE students>" + xml.substr(end);
}

std::shared_ptr<quorl::Courses> MakeCourses() {
  auto courses = std::make_shared<quorl::Courses>();
  for (int c = 0; c < kCourses; ++c) {
    std::string id = courses->AddCourse("Course " + std::to_string(c));
    for (int k = 0; k < kSections; ++k) courses->Items()->Item(id)->AddSection(quorl::Variant("Section"));
  }
  return courses;
}

struct Fixture {
  std::string xml = RosterXml(kStudents);
  std::shared_ptr<quorl::Courses> courses = MakeCourses();
  quorl::Students roster;    // the 30,000
  quorl::Students small;     // the first 5,000
  pugi::xml_document saved;  // the DOM of the roster's document, as SaveToXMLNode builds it
  std::string dir;

  Fixture() {
    char tmpl[] = "/tmp/quorl-bench-roster-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    quorl::platform::WriteFileAtomic(dir + "/roster.xml", xml);
    quorl::platform::WriteFileAtomic(dir + "/roster_event_path.xml", EventPathVariant(xml));
    roster.Load(dir + "/roster.xml", courses);
    quorl::platform::WriteFileAtomic(dir + "/small.xml", RosterXml(kSmall));
    small.Load(dir + "/small.xml", courses);
    quorl::xml::StartDocument(saved);
    pugi::xml_node root = saved.append_child("students");
    root.append_attribute("autoStudentID") = kStudents;
    roster.SaveToXMLNode(root, courses);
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

// Load and save. A load is timed up to the roster being in memory; tearing
// the roster (or the raw DOM) down again is left out on both sides.

template <class T>
using Built = std::unique_ptr<T>;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The median over `rounds` pairs of ours/limit, each timed without the
// destruction of what it built.
template <class Ours, class Limit>
double MedianBuildRatio(Ours ours, Limit limit, int rounds = 15) {
  std::vector<double> ratios;
  for (int i = 0; i <= rounds; ++i) {  // the first pair warms up
    auto t0 = std::chrono::steady_clock::now();
    auto a = ours();
    auto t1 = std::chrono::steady_clock::now();
    a.reset();
    auto t2 = std::chrono::steady_clock::now();
    auto b = limit();
    auto t3 = std::chrono::steady_clock::now();
    b.reset();
    if (i > 0) ratios.push_back(Seconds(t0, t1) / Seconds(t2, t3));
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

// One Load of the roster file at `path`, in seconds; torn down after the
// timing.
double TimedLoad(const std::string& path, const quorl::Variant& courses) {
  auto students = std::make_unique<quorl::Students>();
  const double t0 = quorl::bench::Now();
  if (!students->Load(path, courses)) std::abort();
  return quorl::bench::Now() - t0;
}

// The first load of a process: the courses read from their file, then the
// roster loaded against them.
const quorl::bench::FreshLoad kFreshLoad(
    "students",
    [](const std::string& dir) {
      quorl::platform::WriteFileAtomic(dir + "/roster.xml", Data().xml);
      Data().courses->Save(dir + "/courses.xml");
    },
    [](const std::string& dir) -> std::function<double()> {
      auto courses = std::make_shared<quorl::Courses>();
      if (!courses->Load(dir + "/courses.xml", quorl::Variant::Null())) std::abort();
      return [dir, courses] { return TimedLoad(dir + "/roster.xml", courses); };
    },
    {"roster.xml"});

// The document text Save stores, without the file write.
void SaveToMemory(const quorl::Variant& courses) {
  benchmark::DoNotOptimize(quorl::roster::StudentsDocumentText(Data().roster, courses, true));
}

// The same bytes through the DOM: SaveToXMLNode under a `students` root,
// then serialized.
void SaveThroughDom(const quorl::Variant& courses) {
  Fixture& f = Data();
  pugi::xml_document doc;
  quorl::xml::StartDocument(doc);
  pugi::xml_node root = doc.append_child("students");
  root.append_attribute("autoStudentID") = kStudents;
  f.roster.SaveToXMLNode(root, courses);
  benchmark::DoNotOptimize(quorl::xml::Serialize(doc, true));
}

// The floor of any save through a DOM: the same elements built with bare
// pugixml calls (no checks), then serialized.
void DomBuildFloor() {
  pugi::xml_document doc;
  quorl::xml::StartDocument(doc);
  pugi::xml_node root = doc.append_child("students");
  root.append_attribute("autoStudentID") = kStudents;
  for (const auto& s : *Data().roster.Items()) {
    pugi::xml_node e = root.append_child("student");
    e.append_child("id").text().set(s->StudentID().c_str());
    pugi::xml_node name = e.append_child("name");
    name.append_child("first").text().set(s->FirstName().c_str());
    if (!s->MiddleInit().empty()) name.append_child("middle").text().set(s->MiddleInit().c_str());
    name.append_child("last").text().set(s->LastName().c_str());
    if (!s->Course().empty()) e.append_child("classRef").text().set(s->Course().c_str());
    if (!s->Section().empty()) e.append_child("sectionRef").text().set(s->Section().c_str());
    e.append_child("username").text().set(s->UserName().c_str());
  }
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

// One AddStudent on a fresh object; the roster it reloaded is torn down
// after the timing.
Built<quorl::Students> AddOne(int& serial) {
  Fixture& f = Data();
  auto s = std::make_shared<quorl::Student>();
  s->SetUserName("added" + std::to_string(++serial));
  s->SetLastName("Added");
  s->SetCourse("3");
  s->SetSection("1");
  auto students = std::make_unique<quorl::Students>();
  if (!students->AddStudent(f.dir + "/add.xml", s, f.courses)) std::abort();
  return students;
}

// One raw parse and one raw serialization of the roster being added to.
Built<pugi::xml_document> RawParseAndSave() {
  auto doc = std::make_unique<pugi::xml_document>();
  doc->load_file((Data().dir + "/add.xml").c_str(), quorl::xml::kParseFlags);
  doc->save_file((Data().dir + "/raw_add.xml").c_str(), "  ", pugi::format_indent, pugi::encoding_utf8);
  return doc;
}

// What one add is made of, each part timed on its own on the roster being
// added to: the median of each over `rounds`, in seconds.
struct AddParts {
  double lock = 0, reload = 0, checks = 0, text = 0, write = 0;
};
AddParts TimeAddParts(const std::string& path, int rounds = 9) {
  Fixture& f = Data();
  std::vector<double> lock, reload, checks, text, write;
  const std::string copy = f.dir + "/add_parts.xml";
  for (int i = 0; i < rounds; ++i) {
    double t0 = quorl::bench::Now();
    {
      quorl::roster::RosterFileLock guard(path);
      if (guard.TryTake(nullptr) != quorl::roster::RosterFileLock::Outcome::kTaken) std::abort();
      guard.ReleaseAndWrite([] {});
    }
    double t1 = quorl::bench::Now();
    auto roster = std::make_unique<quorl::Students>();
    if (!roster->Load(path, f.courses)) std::abort();
    double t2 = quorl::bench::Now();
    benchmark::DoNotOptimize(roster->MatchUserName("nobody"));
    benchmark::DoNotOptimize(roster->Exists(quorl::Variant("SID99999")));
    double t3 = quorl::bench::Now();
    std::string doc = quorl::roster::StudentsDocumentText(*roster, f.courses, true);
    double t4 = quorl::bench::Now();
    quorl::platform::WriteFileAtomic(copy, doc);
    double t5 = quorl::bench::Now();
    lock.push_back(t1 - t0);
    reload.push_back(t2 - t1);
    checks.push_back(t3 - t2);
    text.push_back(t4 - t3);
    write.push_back(t5 - t4);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {median(lock), median(reload), median(checks), median(text), median(write)};
}

// One add made by a new process (forked, so its heap starts cold as a
// player's does), in seconds.
double AddInNewProcess(const std::string& path, int serial) {
  int results[2];
  if (::pipe(results) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    ::close(results[0]);
    double t0 = quorl::bench::Now();
    auto s = std::make_shared<quorl::Student>();
    s->SetUserName("alone" + std::to_string(serial));
    s->SetLastName("Alone");
    quorl::Students roster;
    bool ok = false;
    try {
      ok = roster.AddStudent(path, s, Data().courses);
    } catch (...) {
    }
    double took = ok ? quorl::bench::Now() - t0 : -1;
    (void)!::write(results[1], &took, sizeof took);
    ::_exit(0);
  }
  ::close(results[1]);
  double took = -1;
  if (::read(results[0], &took, sizeof took) != static_cast<ssize_t>(sizeof took)) took = -1;
  ::close(results[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (took < 0) std::abort();
  return took;
}

// A class signing up at once: `adders` processes, released together, each
// add one student to the roster at `path`. Every latency (seconds from the
// release to the add's return) goes to `latencies`; the result is the
// number of adds that returned false or raised.
int ClassSignsUp(const std::string& path, int adders, int round, std::vector<double>& latencies) {
  Fixture& f = Data();
  int gate[2], results[2];
  if (::pipe(gate) != 0 || ::pipe(results) != 0) std::abort();
  std::vector<pid_t> children;
  for (int p = 0; p < adders; ++p) {
    pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
      ::close(gate[1]);
      ::close(results[0]);
      char c;
      (void)!::read(gate[0], &c, 1);
      double t0 = quorl::bench::Now();
      bool ok = false;
      try {
        auto s = std::make_shared<quorl::Student>();
        s->SetUserName("class" + std::to_string(round) + "_" + std::to_string(p));
        s->SetLastName("Class");
        s->SetCourse("3");
        s->SetSection("1");
        quorl::Students roster;
        ok = roster.AddStudent(path, s, f.courses);
      } catch (...) {
      }
      double line[2] = {ok ? 1.0 : 0.0, quorl::bench::Now() - t0};
      (void)!::write(results[1], line, sizeof line);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(results[1]);
  ::close(gate[1]);  // every child's read returns: they start together
  int failures = 0;
  double line[2];
  int reported = 0;
  while (::read(results[0], line, sizeof line) == static_cast<ssize_t>(sizeof line)) {
    ++reported;
    if (line[0] != 1.0) ++failures;
    latencies.push_back(line[1]);
  }
  ::close(results[0]);
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  return failures + (adders - reported);
}

void BM_StudentsLoad(benchmark::State& state) {
  Data();  // the fixture is made before the timing
  for (auto _ : state) TimedLoad(Data().dir + "/roster.xml", Data().courses);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().xml.size()));
}
BENCHMARK(BM_StudentsLoad)->Unit(benchmark::kMillisecond);

void BM_ConformingParse(benchmark::State& state) {
  Data();  // the fixture is made before the timing
  for (auto _ : state) quorl::bench::ConformingParseFileSeconds(Data().dir + "/roster.xml");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().xml.size()));
}
BENCHMARK(BM_ConformingParse)->Unit(benchmark::kMillisecond);

void BM_StudentsSave(benchmark::State& state) {
  Data();  // the fixture is made before the timing
  for (auto _ : state) SaveToMemory(Data().courses);
}
BENCHMARK(BM_StudentsSave)->Unit(benchmark::kMillisecond);

void BM_RawSerialize(benchmark::State& state) {
  Data();  // the fixture is made before the timing
  for (auto _ : state) RawSerialize();
}
BENCHMARK(BM_RawSerialize)->Unit(benchmark::kMillisecond);

void BM_Sort30000(benchmark::State& state) {
  Data();  // the fixture is made before the timing
  for (auto _ : state) SortRoster(Data().roster);
}
BENCHMARK(BM_Sort30000)->Unit(benchmark::kMillisecond);

void BM_Sort5000(benchmark::State& state) {
  Data();  // the fixture is made before the timing
  for (auto _ : state) SortRoster(Data().small);
}
BENCHMARK(BM_Sort5000)->Unit(benchmark::kMillisecond);

void Pairs() {
  using namespace quorl::bench;
  Fixture& f = Data();
  const quorl::Variant null = quorl::Variant::Null();
  const std::string roster = f.dir + "/roster.xml";
  RecordLoadRatios("students", roster, [&] { return TimedLoad(roster, f.courses); });
  RecordRatio("students_load_unchecked_vs_conforming_parse",
              MedianTimedRatio([&] { return TimedLoad(roster, null); },
                               [&] { return ConformingParseFileSeconds(roster); }));
  const std::string event_path = f.dir + "/roster_event_path.xml";
  RecordEventPathRatio("students", event_path, [&] { return TimedLoad(event_path, f.courses); });
  auto serialize = [] { return quorl::xml::Serialize(Data().saved, true); };
  quorl::bench::RecordSaveRatio(
      "students_save_vs_serialize",
      [&] { return quorl::roster::StudentsDocumentText(f.roster, f.courses, true); }, serialize);
  quorl::bench::RecordSaveRatio(
      "students_save_unchecked_vs_serialize",
      [&] { return quorl::roster::StudentsDocumentText(f.roster, null, true); }, serialize);
  RecordRatio("students_save_file_vs_serialize_file", MedianRatio(SaveToFile, RawSaveFile));
  RecordRatio("students_save_to_xml_node_vs_serialize",
              MedianRatio([&] { SaveThroughDom(f.courses); }, RawSerialize));
  RecordRatio("students_save_floor_vs_serialize", MedianRatio(DomBuildFloor, RawSerialize));

  RecordFigure("students_sort_30000", MedianSeconds([&] { SortRoster(f.roster); }) * 1e3, "ms");
  RecordFigure("students_sort_5000", MedianSeconds([&] { SortRoster(f.small); }) * 1e3, "ms");
  const auto small = Values(f.small);
  // The literal sorts take seconds each, so fewer rounds.
  double literal = MedianRatio([&] { SortRoster(f.small); }, [&] { LiteralSort(small); }, 3);
  double prekeyed = MedianRatio([&] { SortRoster(f.small); }, [&] { LiteralSortPrekeyed(small); }, 5);
  RecordRatio("students_sort_5000_vs_literal", literal);
  RecordRatio("students_sort_5000_vs_literal_prekeyed", prekeyed);
  RecordFigure("students_sort_5000_speedup_vs_literal", 1 / literal, "x");
  RecordFigure("students_sort_5000_speedup_vs_literal_prekeyed", 1 / prekeyed, "x");

  quorl::platform::WriteFileAtomic(f.dir + "/add.xml", f.xml);
  int serial = 0;
  std::vector<double> adds;
  for (int i = 0; i < 9; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto added = AddOne(serial);
    adds.push_back(Seconds(t0, std::chrono::steady_clock::now()));
  }
  std::sort(adds.begin(), adds.end());
  const double add = adds[adds.size() / 2];
  RecordFigure("students_add_to_30000", add * 1e3, "ms");
  RecordRatio("students_add_vs_raw_parse_and_save",
              MedianBuildRatio([&] { return AddOne(serial); }, RawParseAndSave, 9));
  const AddParts parts = TimeAddParts(f.dir + "/add.xml");
  RecordFigure("students_add_part_lock_30000", parts.lock * 1e3, "ms");
  RecordFigure("students_add_part_reload_30000", parts.reload * 1e3, "ms");
  RecordFigure("students_add_part_checks_30000", parts.checks * 1e3, "ms");
  RecordFigure("students_add_part_text_30000", parts.text * 1e3, "ms");
  RecordFigure("students_add_part_write_30000", parts.write * 1e3, "ms");
  RecordRatio("students_add_parts_vs_add",
              (parts.lock + parts.reload + parts.checks + parts.text + parts.write) / add);

  constexpr int kClass = 30;
  constexpr int kClassRounds = 3;
  quorl::platform::WriteFileAtomic(f.dir + "/class.xml", f.xml);
  std::vector<double> alone;
  for (int i = 0; i < 7; ++i) alone.push_back(AddInNewProcess(f.dir + "/class.xml", i));
  std::sort(alone.begin(), alone.end());
  const double add_new_process = alone[alone.size() / 2];
  RecordFigure("students_add_to_30000_new_process", add_new_process * 1e3, "ms");
  std::vector<double> latencies;
  int failures = 0;
  for (int round = 0; round < kClassRounds; ++round)
    failures += ClassSignsUp(f.dir + "/class.xml", kClass, round, latencies);
  std::sort(latencies.begin(), latencies.end());
  const double worst = latencies.empty() ? 0 : latencies.back();
  RecordFigure("students_class_of_30_failures", failures, "adds");
  RecordFigure("students_class_of_30_median", latencies.empty() ? 0 : latencies[latencies.size() / 2] * 1e3,
               "ms");
  RecordFigure("students_class_of_30_worst", worst * 1e3, "ms");
  // In line, the last of 30 waits for all 30 adds, each made by a new
  // process: 1.0 is no time lost to the queue itself.
  RecordRatio("students_class_of_30_worst_vs_30_adds", worst / (kClass * add_new_process));
  RecordFigure("students_roster_bytes", static_cast<double>(f.xml.size()), "bytes");
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)
