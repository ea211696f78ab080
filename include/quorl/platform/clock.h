// The replaceable clock and random source. Everything in the library that
// reads the time, waits or draws random numbers goes through these, so tests
// can install a ManualClock and a seeded source and never sleep for real.
//
// Thread-safety: install replacements at start-up (or in a test's set-up);
// the installed objects are shared by all threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "quorl/frame/date.h"
#include "quorl/frame/export.h"

namespace quorl {

class QUORL_EXPORT Clock {
 public:
  virtual ~Clock();
  // The current local date and time.
  virtual Date Now() = 0;
  // Seconds since midnight, with fractions (what a seed is made from).
  virtual double Timer() = 0;
  // Blocks the calling thread for `seconds`.
  virtual void Sleep(double seconds) = 0;
  // Seconds on a steady clock (any origin): what a wait measures, so that
  // it ends on time whatever the time of day does. The default reads the
  // system's monotonic clock.
  virtual double SteadySeconds();
};

// The system clock (local time, real sleeps).
QUORL_EXPORT std::shared_ptr<Clock> SystemClock();
// The clock in force; the system clock unless one was installed.
QUORL_EXPORT Clock& GetClock();
// Installs a clock; null restores the system clock.
QUORL_EXPORT void SetClock(std::shared_ptr<Clock> clock);

// A clock for tests and simulations: time stands still until advanced, and
// Sleep advances it instantly and records the requested wait.
class QUORL_EXPORT ManualClock : public Clock {
 public:
  explicit ManualClock(Date start = Date::FromParts(2026, 1, 1, 9, 0, 0));
  Date Now() override;
  double Timer() override;
  void Sleep(double seconds) override;
  // The manual time in seconds: moves with Sleep and Advance only.
  double SteadySeconds() override;
  void Advance(double seconds);
  std::vector<double> Sleeps() const;  // every wait requested, in order

 private:
  mutable std::mutex mu_;
  double now_;         // days
  double steady_ = 0;  // seconds, kept apart so that waits add up exactly
  std::vector<double> sleeps_;
};

// A uniform random source: Seed it, then draw values in [0, 1).
class QUORL_EXPORT RandomSource {
 public:
  virtual ~RandomSource();
  virtual void Seed(uint64_t seed) = 0;
  virtual double Next() = 0;
};

// The source in force (a 64-bit Mersenne twister unless one was installed).
QUORL_EXPORT RandomSource& GetRandom();
// Installs a source; null restores the default one.
QUORL_EXPORT void SetRandom(std::shared_ptr<RandomSource> source);
// Seeds the source in force from the clock (Timer), as a shuffle does before it starts.
QUORL_EXPORT void RandomizeFromClock();
// A whole number in [0, n) drawn from the source in force. REQUIRES: n > 0.
QUORL_EXPORT uint32_t RandomBelow(uint32_t n);

// The host's event pump: called while the library waits on behalf of a host
// that has a window loop (so its messages keep being handled). None by default.
using EventPump = std::function<void()>;
QUORL_EXPORT void SetEventPump(EventPump pump);
QUORL_EXPORT void PumpEvents();

}  // namespace quorl
