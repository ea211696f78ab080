// Shared pieces of the benchmark programs: paired measurement of our work
// against its nearest limit, the limits themselves (the conforming parser's
// bare parse of the same bytes, read from the same file the same way), first
// loads in fresh processes, and the closing `ratio <name> <value>` lines.
//
// The machines are shared and noisy, so the two sides run alternately in one
// loop (which side goes first alternates from round to round) and the median
// of the per-pair ratios is reported. Every program runs with one heap regime
// (set in main): freed memory is neither trimmed nor handed back to the
// system between rounds, so a round's allocations find the warm heap the
// round before left, on both sides alike. A fresh-process child runs with
// glibc's default heap instead, as a host's first load does.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::bench {

// Runs `ours` and `limit` alternately `rounds` times (after one warm-up
// pair), `ours` first in even rounds and `limit` first in odd ones, and
// returns the median of ours/limit over the pairs.
double MedianRatio(const std::function<void()>& ours, const std::function<void()>& limit, int rounds = 15);
// The same for sides that time themselves (each returns its seconds), so
// that what they tear down afterwards stays out of the timing.
double MedianTimedRatio(const std::function<double()>& ours, const std::function<double()>& limit,
                        int rounds = 15);
// Median wall time of `fn` in seconds over `rounds` runs.
double MedianSeconds(const std::function<void()>& fn, int rounds = 15);
// Records a ratio; PrintRatios writes them all, one line each.
void RecordRatio(const std::string& name, double value);
void RecordFigure(const std::string& name, double value, const std::string& unit);
void PrintRatios();

// Seconds since an arbitrary start (steady clock).
double Now();

// A file's bytes read as the library's loads read a file: one block sized
// to the file by fstat, filled by read(2).
struct FileBlock {
  std::unique_ptr<char, void (*)(void*)> data{nullptr, nullptr};
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};
FileBlock ReadFileBlock(const std::string& path);
// Writes `text` to `path` (for fixtures).
void WriteFile(const std::string& path, std::string_view text);

// The limits of a load, each returning the seconds it took (what it built is
// freed after the timing):
// the conforming parser's bare parse of `text`: expat, no handlers;
double ConformingParseSeconds(std::string_view text);
// the same of a file: read as the library reads it (ReadFileBlock), then
// parsed;
double ConformingParseFileSeconds(const std::string& path);
// pugixml's own parse of a file into its DOM (for reference only).
double PugixmlParseFileSeconds(const std::string& path);

// The ratios of one load of the file `path`, `ours` returning its seconds:
// `<document>_load_vs_conforming_parse` against ConformingParseFileSeconds
// of the same file, and `<document>_load_vs_pugixml_parse` for reference.
void RecordLoadRatios(const std::string& document, const std::string& path,
                      const std::function<double()>& ours, int rounds = 15);
// `<document>_load_event_path_vs_conforming_parse`: the load of a variant
// of the document that the reader's slower event path takes (a character
// reference or a document type declaration), against the conforming parse of
// the same variant.
void RecordEventPathRatio(const std::string& document, const std::string& path,
                          const std::function<double()>& ours, int rounds = 15);

// The ratio `name` (`<document>_save_vs_serialize`) of `ours` (the document
// text a Save stores) against `serialize` (pugixml's serialization of the
// same document's DOM). The two must give the same bytes, or the program
// stops saying where they part; each side's text is freed outside its
// timing.
void RecordSaveRatio(const std::string& name, const std::function<std::string()>& ours,
                     const std::function<std::string()>& serialize, int rounds = 15);

// A first load in a fresh process. The parent writes the fixture files into
// a folder of their own with `prepare(dir)`; each round then starts this
// program twice more, once per side, with glibc's default heap and nothing
// built before: one child calls `load(dir)`, which reads what the load takes
// as arguments from their files and returns the load itself, then times that
// one load (returning its seconds); the other reads each of `files` (what
// the load reads, relative to the folder) as the library reads a file and
// parses it with the conforming parser. Recorded: the median of the
// per-round ratios as `<document>_load_vs_conforming_parse_fresh_process`,
// the median peak memory the load added over the files' size as
// `<document>_load_peak_memory_vs_file`, and the median times of both
// sides. Register at namespace scope: the children find it by its name.
struct FreshLoad {
  FreshLoad(std::string document, std::function<void(const std::string& dir)> prepare,
            std::function<std::function<double()>(const std::string& dir)> load,
            std::vector<std::string> files);
};

// For main: in a child started by a FreshLoad, runs its side and returns
// true (main then returns); otherwise false.
bool RunFreshChild(int argc, char** argv);
// For main, after the paired comparisons: the fresh-process rounds.
void RunFreshLoads(const char* self, int rounds = 9);
// For main, after RunFreshChild: the heap regime.
void SetHeapRegime();

}  // namespace quorl::bench

// main() of a benchmark program: Google Benchmark's run, then the paired
// comparisons registered by `pairs`, the fresh-process rounds, then the
// ratio lines. A fresh-process child returns before the heap regime is set.
#define QUORL_BENCH_MAIN(pairs)                              \
  int main(int argc, char** argv) {                          \
    if (::quorl::bench::RunFreshChild(argc, argv)) return 0; \
    ::quorl::bench::SetHeapRegime();                         \
    ::benchmark::Initialize(&argc, argv);                    \
    ::benchmark::RunSpecifiedBenchmarks();                   \
    ::benchmark::Shutdown();                                 \
    pairs();                                                 \
    ::quorl::bench::RunFreshLoads(argv[0]);                  \
    ::quorl::bench::PrintRatios();                           \
    return 0;                                                \
  }
