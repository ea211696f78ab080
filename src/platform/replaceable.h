// A part of the platform that a test may replace (the file system, the HTTP
// transport): the object installed, read with one atomic load on every use,
// beside the shared owner that keeps it alive, and a guard that installs one
// for a scope.
//
// Thread-safety: Get from any thread; Install while no other thread uses
// the part (at start-up, in a test's set-up).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace quorl::platform {

template <class T>
class Replaceable {
 public:
  // The object installed, else `fallback`.
  T& Get(T& fallback) const {
    T* installed = current_.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : fallback;
  }
  // The object installed; null when none is.
  std::shared_ptr<T> Installed() const {
    std::lock_guard<std::mutex> lock(mu_);
    return installed_;
  }
  // Installs `object`; null puts the fallback back in force.
  void Install(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> lock(mu_);
    current_.store(object.get(), std::memory_order_release);
    installed_ = std::move(object);
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<T> installed_;
  std::atomic<T*> current_{nullptr};
};

// Installs an object for the guard's lifetime, then puts back the one
// installed before.
template <class T>
class ScopedReplacement {
 public:
  ScopedReplacement(Replaceable<T>& slot, std::shared_ptr<T> object)
      : slot_(slot), before_(slot.Installed()) {
    slot_.Install(std::move(object));
  }
  ~ScopedReplacement() { slot_.Install(std::move(before_)); }
  ScopedReplacement(const ScopedReplacement&) = delete;
  ScopedReplacement& operator=(const ScopedReplacement&) = delete;

 private:
  Replaceable<T>& slot_;
  std::shared_ptr<T> before_;
};

}  // namespace quorl::platform
