#include "bench_util.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace quorl::bench {

namespace {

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
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

double MedianRatio(const std::function<void()>& ours, const std::function<void()>& limit, int rounds) {
  ours();  // warm caches and allocators on both sides first
  limit();
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) {
    double a = Seconds(ours);
    double b = Seconds(limit);
    if (b > 0) ratios.push_back(a / b);
  }
  return Median(ratios);
}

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

}  // namespace quorl::bench
