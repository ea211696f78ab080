/*
 * Times callbacks and reference parses, collects the results in a list and prints them at the end.
 * Two function-local static lists hold the shared state: the recorded lines and the registered
 * fresh-process pairs; neither is locked, so use them from one thread. For a fresh-process round
 * the program starts itself again with a flag naming a pair and a side, and the child prints one
 * number that the parent reads through a pipe. A failed read, parse or child aborts the program,
 * so no figure is recorded from it.
 */
#include "bench_util.h"

#include <expat.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/xml.h"

namespace quorl::bench {

namespace {

// An empty unit marks a ratio; PrintRatios picks the output form by that alone.
struct Line {
  std::string name;
  double value;
  std::string unit;
};
std::vector<Line>& Lines() {
  static std::vector<Line> lines;
  return lines;
}

double Seconds(const std::function<void()>& fn) {
  double t0 = Now();
  fn();
  return Now() - t0;
}

// Takes a copy because it sorts. An even count yields the upper middle value, so {1, 2, 3, 4}
// gives 3, and an empty list gives 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string ReadWhole(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) std::abort();
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// The callbacks are only stored at registration; a child process runs them once it has found the
// pair by name.
struct Fresh {
  std::string name;
  std::function<void()> setup;
  std::function<double()> ours;
  std::function<std::string_view()> text;
};
// Pairs register from namespace scope in other sources, perhaps before this file's globals are
// constructed. The local static makes sure the list exists by then.
std::vector<Fresh>& FreshPairs() {
  static std::vector<Fresh> pairs;
  return pairs;
}

// RunFreshPairs writes this prefix and RunFreshChild matches it.
constexpr const char* kFreshFlag = "--quorl-fresh=";

}  // namespace

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes the median of the ratios, not the ratio of medians, so a slow spell covering both halves
// of a pair cancels out. Pairs 2/1, 30/10 and 4/1 give 3, whereas the medians 4 and 1 would give
// 4.
double MedianRatio(const std::function<void()>& ours, const std::function<void()>& limit, int rounds) {
  ours();  // warm caches and allocators on both sides first
  limit();
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) {
    double a = Seconds(ours);
    double b = Seconds(limit);
    // A limit too short for the clock to register is dropped, to avoid dividing by zero.
    if (b > 0) ratios.push_back(a / b);
  }
  return Median(ratios);
}

// Unlike MedianRatio there is no warm-up call, so the first run counts as a sample.
double MedianSeconds(const std::function<void()>& fn, int rounds) {
  std::vector<double> t;
  for (int i = 0; i < rounds; ++i) t.push_back(Seconds(fn));
  return Median(t);
}

void RecordRatio(const std::string& name, double value) { Lines().push_back({name, value, ""}); }

void RecordFigure(const std::string& name, double value, const std::string& unit) {
  Lines().push_back({name, value, unit});
}

void PrintRatios() {
  for (const auto& l : Lines()) {
    if (l.unit.empty()) {
      std::printf("ratio %s %.3f\n", l.name.c_str(), l.value);
    } else {
      std::printf("figure %s %.6g %s\n", l.name.c_str(), l.value, l.unit.c_str());
    }
  }
  std::fflush(stdout);
}

// Creating and freeing the parser is part of the measured time. The length is passed to expat as
// an int, so the text must stay below 2 GiB.
double ConformingParseSeconds(std::string_view text) {
  double t0 = Now();
  XML_Parser p = XML_ParserCreate(nullptr);
  if (XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) std::abort();
  XML_ParserFree(p);
  return Now() - t0;
}

// The clock starts before the read, so file access counts, as it does in PugixmlParseFileSeconds.
double ConformingParseFileSeconds(const std::string& path) {
  double t0 = Now();
  std::string text = ReadWhole(path);
  XML_Parser p = XML_ParserCreate(nullptr);
  if (XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) std::abort();
  XML_ParserFree(p);
  double t = Now() - t0;
  return t;
}

// The document is allocated before the clock starts and freed after the return value is computed,
// so only the parse is timed.
double PugixmlParseSeconds(std::string_view text) {
  auto doc = std::make_unique<pugi::xml_document>();
  double t0 = Now();
  if (!doc->load_buffer(text.data(), text.size(), xml::kParseFlags)) std::abort();
  return Now() - t0;
}

double PugixmlParseFileSeconds(const std::string& path) {
  auto doc = std::make_unique<pugi::xml_document>();
  double t0 = Now();
  if (!doc->load_file(path.c_str(), xml::kParseFlags)) std::abort();
  return Now() - t0;
}

// Walks depth first without recursion, so deep nesting costs no stack. After a leaf it climbs to
// the nearest ancestor with a next sibling: for a root holding a (with child b) and c, the order
// is root, a, b, c. A null root gives 0.
std::size_t WalkDom(pugi::xml_node root) {
  std::size_t bytes = 0;
  pugi::xml_node n = root;
  while (n) {
    bytes += std::strlen(n.name()) + std::strlen(n.value());
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
      bytes += std::strlen(a.name()) + std::strlen(a.value());
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    // Being back at the root ends the walk; the root's own siblings are not visited.
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  return bytes;
}

double FloorSeconds(std::string_view text) {
  auto doc = std::make_unique<pugi::xml_document>();
  double t0 = Now();
  if (!xml::Parse(*doc, text)) std::abort();
  // The volatile store keeps the compiler from dropping the walk as unused work.
  volatile std::size_t sink = WalkDom(*doc);
  (void)sink;
  return Now() - t0;
}

double PugixmlFloorSeconds(std::string_view text) {
  auto doc = std::make_unique<pugi::xml_document>();
  double t0 = Now();
  if (!doc->load_buffer(text.data(), text.size(), xml::kParseFlags)) std::abort();
  volatile std::size_t sink = WalkDom(*doc);
  (void)sink;
  return Now() - t0;
}

// The callback returns its own seconds and so decides what is timed. The load and floor ratios of
// a round share that round's parse times as divisors.
void RecordLoadRatios(const std::string& name, std::string_view text, const std::function<double()>& ours,
                      int rounds) {
  std::vector<double> vs_conforming, vs_pugixml, floor_conforming, floor_pugixml;
  for (int i = -1; i < rounds; ++i) {  // round -1 warms caches and the heap
    const double load = ours();
    const double conforming = ConformingParseSeconds(text);
    const double pugixml = PugixmlParseSeconds(text);
    const double floor = FloorSeconds(text);
    const double pugixml_floor = PugixmlFloorSeconds(text);
    // Skipped only after all five measurements have run, so each side gets its warm-up.
    if (i < 0) continue;
    vs_conforming.push_back(load / conforming);
    vs_pugixml.push_back(load / pugixml);
    floor_conforming.push_back(floor / conforming);
    floor_pugixml.push_back(pugixml_floor / pugixml);
  }
  RecordRatio(name + "_vs_conforming_parse", Median(vs_conforming));
  RecordRatio(name + "_vs_parse", Median(vs_pugixml));
  RecordRatio(name + "_floor_vs_conforming_parse", Median(floor_conforming));
  RecordRatio(name + "_floor_vs_parse", Median(floor_pugixml));
}

FreshPair::FreshPair(std::string name, std::function<void()> setup, std::function<double()> ours,
                     std::function<std::string_view()> text) {
  FreshPairs().push_back({std::move(name), std::move(setup), std::move(ours), std::move(text)});
}

bool RunFreshChild(int argc, char** argv) {
  // The name ends at the last colon, so it may contain colons itself. A side other than "ours"
  // selects the conforming parse.
  const std::size_t flag = std::strlen(kFreshFlag);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFreshFlag, flag) != 0) continue;
    std::string arg = argv[i] + flag;  // <name>:<side>
    const std::size_t colon = arg.rfind(':');
    const std::string name = arg.substr(0, colon);
    const bool ours = arg.substr(colon + 1) == "ours";
    for (const Fresh& f : FreshPairs()) {
      if (f.name != name) continue;
      // Runs before either side starts its clock, so building fixtures is not counted. It must
      // print nothing to stdout, where the parent expects the number first.
      f.setup();
      const double seconds = ours ? f.ours() : ConformingParseSeconds(f.text());
      std::printf("%.9f\n", seconds);
      std::fflush(stdout);
      return true;
    }
    // An unknown name ends the child without output, which the parent's fscanf check catches.
    std::abort();
  }
  return false;
}

// Starts one child at a time, so the two sides never compete with each other. The single quotes
// keep a program path with spaces in one piece.
void RunFreshPairs(const char* self, int rounds) {
  auto run = [&](const std::string& name, const char* side) {
    const std::string command = std::string("'") + self + "' '" + kFreshFlag + name + ":" + side + "'";
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) std::abort();
    double seconds = 0;
    if (std::fscanf(child, "%lf", &seconds) != 1) std::abort();
    if (::pclose(child) != 0) std::abort();
    return seconds;
  };
  for (const Fresh& f : FreshPairs()) {
    std::vector<double> ratios, ours_t, limit_t;
    for (int i = 0; i < rounds; ++i) {
      const double a = run(f.name, "ours");
      const double b = run(f.name, "limit");
      ours_t.push_back(a);
      limit_t.push_back(b);
      ratios.push_back(a / b);
    }
    RecordRatio(f.name + "_vs_conforming_parse_fresh_process", Median(ratios));
    RecordFigure(f.name + "_fresh_process", Median(ours_t) * 1e3, "ms");
    RecordFigure(f.name + "_conforming_parse_fresh_process", Median(limit_t) * 1e3, "ms");
  }
}

void SetHeapRegime() {
  // Freed memory stays in the heap (no trimming at the top) and large blocks
  // come from the heap too (not fresh mappings returned on free): glibc's
  // largest mmap threshold, so both sides reuse what earlier rounds freed.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  // Each growth of the heap asks for an extra 16 MiB, so system calls for more memory are rarer
  // during the timed rounds.
  mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

}  // namespace quorl::bench
