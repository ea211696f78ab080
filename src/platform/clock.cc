/*
 * Holds one process-wide clock, random source and event pump, all guarded by one mutex and
 * replaceable at run time. The clock and the source are created on first use, and installing a
 * null one brings back a default. ManualClock keeps its own time, which moves only through Sleep
 * and Advance, so code that waits through it does not really wait. RandomizeFromClock ties the two
 * sides together: it seeds the source in force from the clock in force.
 */
#include "quorl/platform/clock.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

namespace quorl {

Clock::~Clock() = default;

double Clock::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
RandomSource::~RandomSource() = default;

namespace {

class RealClock : public Clock {
 public:
  Date Now() override {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    return Date::FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  double Timer() override {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto frac = std::chrono::duration<double>(now.time_since_epoch()).count();
    // Keeps only the part below one second, from the same reading as the hours and minutes, so the
    // two cannot disagree: 06:00:01 and a quarter gives 21601.25.
    frac -= std::floor(frac);
    return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + frac;
  }
  void Sleep(double seconds) override {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
};

class MersenneSource : public RandomSource {
 public:
  void Seed(uint64_t seed) override {
    std::lock_guard<std::mutex> lock(mu_);
    engine_.seed(seed);
  }
  double Next() override {
    std::lock_guard<std::mutex> lock(mu_);
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
  }

 private:
  std::mutex mu_;
  std::mt19937_64 engine_{5489u};
};

std::mutex g_mu;
std::shared_ptr<Clock> g_clock;
std::shared_ptr<RandomSource> g_random;
EventPump g_pump;

}  // namespace

std::shared_ptr<Clock> SystemClock() {
  static auto clock = std::make_shared<RealClock>();
  return clock;
}

Clock& GetClock() {
  std::lock_guard<std::mutex> lock(g_mu);
  if (!g_clock) g_clock = SystemClock();
  return *g_clock;
}

void SetClock(std::shared_ptr<Clock> clock) {
  std::lock_guard<std::mutex> lock(g_mu);
  // SystemClock does not take g_mu, so calling it under the lock cannot deadlock.
  g_clock = clock ? std::move(clock) : SystemClock();
}

ManualClock::ManualClock(Date start) : now_(start.value) {}

Date ManualClock::Now() {
  std::lock_guard<std::mutex> lock(mu_);
  return Date(now_);
}

double ManualClock::Timer() {
  std::lock_guard<std::mutex> lock(mu_);
  // now_ counts days, so its fraction is the time of day: 0.25 gives 21600 seconds.
  double frac = now_ - std::floor(now_);
  return frac * 86400.0;
}

void ManualClock::Sleep(double seconds) {
  std::lock_guard<std::mutex> lock(mu_);
  // Zero and negative requests are recorded too, though only positive ones move the time.
  sleeps_.push_back(seconds);
  if (seconds > 0) {
    now_ += seconds / 86400.0;
    steady_ += seconds;
  }
}

double ManualClock::SteadySeconds() {
  std::lock_guard<std::mutex> lock(mu_);
  return steady_;
}

void ManualClock::Advance(double seconds) {
  std::lock_guard<std::mutex> lock(mu_);
  // Unlike Sleep, this leaves no entry in sleeps_ and accepts a negative step.
  now_ += seconds / 86400.0;
  steady_ += seconds;
}

std::vector<double> ManualClock::Sleeps() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sleeps_;
}

RandomSource& GetRandom() {
  std::lock_guard<std::mutex> lock(g_mu);
  if (!g_random) g_random = std::make_shared<MersenneSource>();
  return *g_random;
}

void SetRandom(std::shared_ptr<RandomSource> source) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_random = source ? std::move(source) : std::make_shared<MersenneSource>();
}

void RandomizeFromClock() {
  double t = GetClock().Timer();
  uint64_t seed;
  static_assert(sizeof(seed) == sizeof(t));
  // Copying the bit pattern lets the fraction of the second shape the seed; a cast would drop it.
  std::memcpy(&seed, &t, sizeof(seed));
  GetRandom().Seed(seed);
}

uint32_t RandomBelow(uint32_t n) {
  double r = GetRandom().Next();
  auto k = static_cast<uint32_t>(r * n);
  // A replaced source may return exactly 1.0: with n = 6 that makes k 6, which is brought down to
  // 5.
  return k < n ? k : n - 1;
}

void SetEventPump(EventPump pump) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_pump = std::move(pump);
}

void PumpEvents() {
  EventPump pump;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // The pump is copied out and called without g_mu, so it may itself use the functions here that
    // take that lock.
    pump = g_pump;
  }
  if (pump) pump();
}

}  // namespace quorl
