// CallbackClock: a ManualClock whose every wait also runs a callback with the
// number of waits so far, so a test can make something happen "meanwhile"
// (another process finishing, a holder releasing its lock) without sleeping.
#pragma once

#include <functional>
#include <utility>

#include "quorl/platform/clock.h"

class CallbackClock : public quorl::ManualClock {
 public:
  explicit CallbackClock(std::function<void(int)> on_sleep) : on_sleep_(std::move(on_sleep)) {}
  void Sleep(double seconds) override {
    ManualClock::Sleep(seconds);
    on_sleep_(++count_);
  }

 private:
  std::function<void(int)> on_sleep_;
  int count_ = 0;
};
