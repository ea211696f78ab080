// The lock of a local roster file while AddStudent changes it.
//
// The visible lock is the roster file's read-only attribute: an adder waits
// while it is set, sets it before reading the roster and clears it when it
// writes the roster back. Testing and setting the attribute in two steps
// would let two adders that test at the same moment both proceed, so every
// test-and-set, and every release together with the write that goes with
// it, runs under an exclusive flock of a lock file beside the roster
// ("<roster>.lock"). A second adder therefore sees the attribute clear only
// once the first one's roster is wholly in place.
//
// RosterFileLock is the guard: once taken it is released on every path,
// because its destructor clears the attribute when the owner did not.
//
// Thread-safety: one guard per AddStudent call; the flock makes it safe
// across processes (and across threads, each of which opens its own lock
// file description).
#pragma once

#include <functional>
#include <string>


namespace quorl::roster {

class RosterFileLock {
 public:
  // `path` is the roster file; an empty one (an object URL) makes a guard
  // that never holds anything.
  explicit RosterFileLock(std::string path);
  ~RosterFileLock();
  RosterFileLock(const RosterFileLock&) = delete;
  RosterFileLock& operator=(const RosterFileLock&) = delete;

  enum class Outcome {
    kTaken,   // the attribute was clear and is now set by this guard
    kBusy,    // the attribute is set: another adder holds the roster
    kNoFile,  // the roster file cannot be had even after `create`
  };
  // One atomic try. Under the flock: when the roster file is missing, runs
  // `create` (which writes a roster there) and looks again; then, when the
  // read-only attribute is clear, sets it. Errors of `create` or of the lock
  // file pass to the caller with nothing held.
  Outcome TryTake(const std::function<void()>& create);

  // Releases the lock and writes the roster in one step: under the flock,
  // clears the attribute this guard set and runs `write` (which also makes
  // the file when it went missing). An error of `write` passes to the
  // caller; the attribute is clear either way. False only for a guard
  // without a path.
  bool ReleaseAndWrite(const std::function<void()>& write);

  // Clears the attribute when this guard holds the lock. Never raises.
  void Release() noexcept;

  bool held() const { return held_; }
  // The lock file's path for a roster path.
  static std::string LockFileFor(const std::string& path);

 private:
  std::string path_;
  bool held_ = false;
};

}  // namespace quorl::roster
