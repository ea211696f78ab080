// Shared pieces of the benchmark programs: paired measurement of our work
// against its nearest limit, and the closing `ratio <name> <value>` lines.
//
// The machines are shared and noisy, so the two sides run alternately in one
// loop and the median of the per-pair ratios is reported.
#pragma once

#include <functional>
#include <string>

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

}  // namespace quorl::bench

// main() of a benchmark program: Google Benchmark's run, then the paired
// comparisons registered by `pairs`, then the ratio lines.
#define QUORL_BENCH_MAIN(pairs)                              \
  int main(int argc, char** argv) {                          \
    ::benchmark::Initialize(&argc, argv);                    \
    ::benchmark::RunSpecifiedBenchmarks();                   \
    ::benchmark::Shutdown();                                 \
    pairs();                                                 \
    ::quorl::bench::PrintRatios();                           \
    return 0;                                                \
  }
