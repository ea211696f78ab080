// Shared pieces of the benchmark programs: paired measurement of our work
// against its nearest limit, the limits themselves (the conforming parse and
// pugixml's parse of the same bytes, and the floor of any DOM reader), first
// runs in fresh processes, and the closing `ratio <name> <value>` lines.
//
// The machines are shared and noisy, so the two sides run alternately in one
// loop and the median of the per-pair ratios is reported. Every program runs
// with one heap regime (set in main): freed memory is neither trimmed nor
// handed back to the system between rounds, so a round's allocations find the
// warm heap the round before left, on both sides alike.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quorl::bench {

// Runs `ours` and `limit` alternately `rounds` times and returns the median
// of ours/limit over the pairs.
double MedianRatio(const std::function<void()>& ours, const std::function<void()>& limit, int rounds = 15);
// Median wall time of `fn` in seconds over `rounds` runs.
double MedianSeconds(const std::function<void()>& fn, int rounds = 15);
// Records a ratio; PrintRatios writes them all, one line each.
void RecordRatio(const std::string& name, double value);
void RecordFigure(const std::string& name, double value, const std::string& unit);
void PrintRatios();

// Seconds since an arbitrary start (steady clock).
double Now();

// The limits of a load, each returning the seconds it took (what it built is
// freed after the timing):
// the conforming parser's bare parse of `text`: expat, no handlers;
double ConformingParseSeconds(std::string_view text);
// the same of a file: read whole, then parsed;
double ConformingParseFileSeconds(const std::string& path);
// pugixml's own parse into its DOM (the old reference), of a text or a file.
double PugixmlParseSeconds(std::string_view text);
double PugixmlParseFileSeconds(const std::string& path);
// The floor of any reader of the DOM: the parse that builds it (our reading
// path, xml::Parse, or pugixml's own) plus one bare walk that visits every
// node and attribute and reads its name and value, building nothing.
double FloorSeconds(std::string_view text);
double PugixmlFloorSeconds(std::string_view text);
// The bare walk alone; returns the bytes it read.
std::size_t WalkDom(pugi::xml_node root);

// The ratios of one load, timed alternately with both parses: ours (seconds
// from `ours`) over the conforming parse and over pugixml's parse, and the
// floor the same way. Recorded as `<name>_vs_conforming_parse`,
// `<name>_vs_parse`, `<name>_floor_vs_conforming_parse` and
// `<name>_floor_vs_parse`.
void RecordLoadRatios(const std::string& name, std::string_view text, const std::function<double()>& ours,
                      int rounds = 15);

// A first load in a fresh process. Each round starts this program twice more,
// once per side; each child runs `setup` (building the fixtures), then times
// its side once (`ours` or the conforming parse of `text()`) and exits. The
// median of the per-round ratios is recorded as
// `<name>_vs_conforming_parse_fresh_process`, with the median times of both.
// Register at namespace scope: the children find the pair by its name.
struct FreshPair {
  FreshPair(std::string name, std::function<void()> setup, std::function<double()> ours,
            std::function<std::string_view()> text);
};

// For main: in a child started by a FreshPair, runs its side and returns
// true (main then returns); otherwise false.
bool RunFreshChild(int argc, char** argv);
// For main, after the paired comparisons: the fresh-process rounds.
void RunFreshPairs(const char* self, int rounds = 9);
// For main, first: the heap regime.
void SetHeapRegime();

}  // namespace quorl::bench

// main() of a benchmark program: Google Benchmark's run, then the paired
// comparisons registered by `pairs`, the fresh-process rounds, then the
// ratio lines.
#define QUORL_BENCH_MAIN(pairs)                              \
  int main(int argc, char** argv) {                          \
    ::quorl::bench::SetHeapRegime();                         \
    if (::quorl::bench::RunFreshChild(argc, argv)) return 0; \
    ::benchmark::Initialize(&argc, argv);                    \
    ::benchmark::RunSpecifiedBenchmarks();                   \
    ::benchmark::Shutdown();                                 \
    pairs();                                                 \
    ::quorl::bench::RunFreshPairs(argv[0]);                  \
    ::quorl::bench::PrintRatios();                           \
    return 0;                                                \
  }
