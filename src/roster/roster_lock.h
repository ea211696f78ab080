// The lock of a local roster file while one process changes it.
//
// Two locks work together:
//   - The exclusive flock of a lock file beside the roster ("<roster>.lock")
//     orders the processes of this library: an add, replace, delete or save
//     holds it for its whole read-change-write, and the others queue on it
//     for up to `roster.lock_timeout_ms`. The kernel drops it when its holder
//     dies, so it is also the exact test of whether a holder is alive.
//   - The roster file's read-only attribute is the visible lock for everyone
//     else: it is set while the roster is held and cleared just before the
//     new roster is written. A roster that is read-only for another reason
//     (another program, an administrator) is left alone.
//
// While the attribute is set, the lock file records who set it (process id,
// boot id and process start time) and on which file (device, inode and the
// change time right after the attribute was set). A taker that holds the
// flock and finds the attribute set with a record that still describes the
// roster file knows that the process which set it has gone without clearing
// it (nobody else can be inside), and clears it. Any later change to the
// file's metadata (a chmod by hand, a rewrite) no longer matches the record,
// so a lock set by someone else is never taken for a dead one.
//
// RosterFileLock is the guard: once taken it is released on every path, its
// destructor clearing what the owner did not.
//
// Thread-safety: one guard per operation; every guard opens the lock file
// anew, so guards in one process exclude each other as guards in different
// processes do.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_lock.h"

namespace quorl::roster {

// What the lock file says about the process holding a roster.
struct LockHolder {
  long pid = 0;
  std::string boot_id;                // the kernel's boot id when it took the roster
  unsigned long long start_time = 0;  // its start, in clock ticks after boot
  unsigned long long device = 0;      // the roster file it made read-only
  unsigned long long inode = 0;
  // The file's change time just after the attribute was set; absent while
  // the attribute is being set.
  std::optional<long long> ctime_ns;
};

class RosterFileLock {
 public:
  // `path` is the roster file; an empty one (an object URL) makes a guard
  // that never holds anything.
  explicit RosterFileLock(std::string path);
  ~RosterFileLock();
  RosterFileLock(const RosterFileLock&) = delete;
  RosterFileLock& operator=(const RosterFileLock&) = delete;

  enum class Outcome {
    kTaken,     // this guard holds the flock and has set the attribute
    kBusy,      // the attribute is set by someone who is no holder of this library
    kNoFile,    // the roster file cannot be had (even after `create`)
    kTimedOut,  // another process held the flock for the whole wait
  };
  // One try. Queues on the flock for up to the setting's time; when the
  // roster file is missing runs `create` (when given; it writes a roster
  // there) and looks again; clears an attribute left by a holder that is
  // gone; then, when the attribute is clear, records this process and sets
  // it. Anything but kTaken leaves nothing held. Errors of `create` or of
  // the lock file pass to the caller with nothing held.
  Outcome TryTake(const std::function<void()>& create);

  // Releases the lock and writes the roster: clears the attribute this
  // guard set, runs `write`, then drops the record and the flock, so the
  // next holder reads this roster. An error of `write` passes to the
  // caller; everything is released either way. False only for a guard
  // without a path.
  bool ReleaseAndWrite(const std::function<void()>& write);

  // Releases whatever this guard holds. Never raises.
  void Release() noexcept;

  bool held() const { return lock_ != nullptr; }

  // Runs `write` (a whole-roster save) as the only writer of this library:
  // queues on the flock, clears an attribute left by a holder that is gone,
  // writes, releases. Raises error 70 when the wait runs out.
  static void WriteExclusive(const std::string& path, const std::function<void()>& write);

  // The holder the roster's lock file records, if any.
  static std::optional<LockHolder> RecordedHolder(const std::string& path);

  // The lock file's path for a roster path.
  static std::string LockFileFor(const std::string& path);

 private:
  // Opens the lock file and waits for its flock; false when the wait ran out.
  bool Queue();
  // With the flock held: clears a read-only attribute whose record shows a
  // holder that is gone. True when the roster is now writable.
  bool ClearIfAbandoned();

  std::string path_;
  std::unique_ptr<platform::FileLock> lock_;  // the lock file's flock while it is held
  bool attribute_ = false;                    // this guard set the read-only attribute
};

}  // namespace quorl::roster
