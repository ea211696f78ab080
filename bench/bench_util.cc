#include "bench_util.h"

#include <expat.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

struct Fresh {
  std::string document;
  std::function<void(const std::string&)> prepare;
  std::function<std::function<double()>(const std::string&)> load;
  std::vector<std::string> files;
};
std::vector<Fresh>& FreshLoads() {
  static std::vector<Fresh> loads;
  return loads;
}

// RunFreshPairs writes this prefix and RunFreshChild matches it.
constexpr const char* kFreshFlag = "--quorl-fresh=";

// The peak resident size of this process since the last ResetPeakResident,
// in bytes (VmHWM).
double PeakResidentBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) std::abort();
  char line[256];
  double kb = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
  }
  std::fclose(f);
  if (kb < 0) std::abort();
  return kb * 1024.0;
}

// Lowers the peak to the current resident size (Linux 4.0 and later), so
// that what ran before does not hide the peak of what follows.
void ResetPeakResident() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) std::abort();
  std::fputs("5", f);
  std::fclose(f);
}

void ParseOrAbort(std::string_view text) {
  XML_Parser p = XML_ParserCreate(nullptr);
  if (XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) std::abort();
  XML_ParserFree(p);
}

}  // namespace

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double MedianTimedRatio(const std::function<double()>& ours, const std::function<double()>& limit,
                        int rounds) {
  ours();  // warm caches and allocators on both sides first
  limit();
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) {
    double a, b;
    if (i % 2 == 0) {
      a = ours();
      b = limit();
    } else {
      b = limit();
      a = ours();
    }
    if (b > 0) ratios.push_back(a / b);
  }
  return Median(ratios);
}

double MedianRatio(const std::function<void()>& ours, const std::function<void()>& limit, int rounds) {
  return MedianTimedRatio([&] { return Seconds(ours); }, [&] { return Seconds(limit); }, rounds);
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

FileBlock ReadFileBlock(const std::string& path) {
  FileBlock block;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  struct stat st;
  if (::fstat(fd, &st) != 0) std::abort();
  const std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
  block.data = {static_cast<char*>(std::malloc(capacity)), &std::free};
  if (!block.data) std::abort();
  for (;;) {
    const ssize_t n = ::read(fd, block.data.get() + block.size, capacity - block.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) std::abort();
    if (n == 0) break;
    block.size += static_cast<std::size_t>(n);
    if (block.size == capacity) std::abort();  // the file grew meanwhile
  }
  ::close(fd);
  return block;
}

void WriteFile(const std::string& path, std::string_view text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) std::abort();
}

double ConformingParseSeconds(std::string_view text) {
  double t0 = Now();
  ParseOrAbort(text);
  return Now() - t0;
}

double ConformingParseFileSeconds(const std::string& path) {
  double t0 = Now();
  {
    FileBlock block = ReadFileBlock(path);
    ParseOrAbort(block.view());
  }
  return Now() - t0;
}

double PugixmlParseFileSeconds(const std::string& path) {
  auto doc = std::make_unique<pugi::xml_document>();
  double t0 = Now();
  if (!doc->load_file(path.c_str(), xml::kParseFlags)) std::abort();
  return Now() - t0;
}

void RecordLoadRatios(const std::string& document, const std::string& path,
                      const std::function<double()>& ours, int rounds) {
  RecordRatio(document + "_load_vs_conforming_parse",
              MedianTimedRatio(
                  ours, [&] { return ConformingParseFileSeconds(path); }, rounds));
  RecordRatio(document + "_load_vs_pugixml_parse",
              MedianTimedRatio(
                  ours, [&] { return PugixmlParseFileSeconds(path); }, rounds));
}

void RecordEventPathRatio(const std::string& document, const std::string& path,
                          const std::function<double()>& ours, int rounds) {
  RecordRatio(document + "_load_event_path_vs_conforming_parse",
              MedianTimedRatio(
                  ours, [&] { return ConformingParseFileSeconds(path); }, rounds));
}

void RecordSaveRatio(const std::string& name, const std::function<std::string()>& ours,
                     const std::function<std::string()>& serialize, int rounds) {
  const std::string a = ours(), b = serialize();
  if (a != b) {
    const std::size_t at =
        static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    std::fprintf(stderr, "%s: the save and the serialization differ from byte %zu (%zu and %zu bytes)\n",
                 name.c_str(), at, a.size(), b.size());
    std::abort();
  }
  auto timed = [](const std::function<std::string()>& side) {
    const double t0 = Now();
    std::string text = side();
    const double seconds = Now() - t0;
    if (text.empty()) std::abort();  // kept until after the timing
    return seconds;
  };
  RecordRatio(name, MedianTimedRatio([&] { return timed(ours); }, [&] { return timed(serialize); }, rounds));
}

FreshLoad::FreshLoad(std::string document, std::function<void(const std::string&)> prepare,
                     std::function<std::function<double()>(const std::string&)> load,
                     std::vector<std::string> files) {
  FreshLoads().push_back({std::move(document), std::move(prepare), std::move(load), std::move(files)});
}

bool RunFreshChild(int argc, char** argv) {
  const std::size_t flag = std::strlen(kFreshFlag);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFreshFlag, flag) != 0) continue;
    // <document>:<side>:<dir>
    const std::string arg = argv[i] + flag;
    const std::size_t first = arg.find(':');
    const std::size_t second = arg.find(':', first + 1);
    const std::string document = arg.substr(0, first);
    const bool ours = arg.substr(first + 1, second - first - 1) == "ours";
    const std::string dir = arg.substr(second + 1);
    for (const Fresh& f : FreshLoads()) {
      if (f.document != document) continue;
      double seconds = 0, peak = 0;
      if (ours) {
        // The load's arguments are read first; the peak is measured from
        // there.
        const std::function<double()> timed = f.load(dir);
        ResetPeakResident();
        const double before = PeakResidentBytes();
        seconds = timed();
        peak = PeakResidentBytes() - before;
      } else {
        ResetPeakResident();
        const double before = PeakResidentBytes();
        const double t0 = Now();
        for (const std::string& file : f.files) ConformingParseFileSeconds(dir + "/" + file);
        seconds = Now() - t0;
        peak = PeakResidentBytes() - before;
      }
      std::printf("%.9f %.0f\n", seconds, peak);
      std::fflush(stdout);
      return true;
    }
    std::abort();
  }
  return false;
}

void RunFreshLoads(const char* self, int rounds) {
  if (FreshLoads().empty()) return;
  char tmpl[] = "/tmp/quorl-bench-fresh-XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  const std::string dir = tmpl;
  auto run = [&](const std::string& document, const char* side, double& peak) {
    const std::string command =
        std::string("'") + self + "' '" + kFreshFlag + document + ":" + side + ":" + dir + "'";
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) std::abort();
    double seconds = 0;
    if (std::fscanf(child, "%lf %lf", &seconds, &peak) != 2) std::abort();
    if (::pclose(child) != 0) std::abort();
    return seconds;
  };
  for (const Fresh& f : FreshLoads()) {
    f.prepare(dir);
    double bytes = 0;
    for (const std::string& file : f.files) {
      struct stat st;
      if (::stat((dir + "/" + file).c_str(), &st) != 0) std::abort();
      bytes += static_cast<double>(st.st_size);
    }
    std::vector<double> ratios, ours_t, limit_t, peaks;
    for (int i = 0; i < rounds; ++i) {
      double peak = 0, ignored = 0;
      double a, b;
      if (i % 2 == 0) {
        a = run(f.document, "ours", peak);
        b = run(f.document, "limit", ignored);
      } else {
        b = run(f.document, "limit", ignored);
        a = run(f.document, "ours", peak);
      }
      ours_t.push_back(a);
      limit_t.push_back(b);
      ratios.push_back(a / b);
      peaks.push_back(peak / bytes);
    }
    RecordRatio(f.document + "_load_vs_conforming_parse_fresh_process", Median(ratios));
    RecordRatio(f.document + "_load_peak_memory_vs_file", Median(peaks));
    RecordFigure(f.document + "_load_fresh_process", Median(ours_t) * 1e3, "ms");
    RecordFigure(f.document + "_conforming_parse_fresh_process", Median(limit_t) * 1e3, "ms");
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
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
