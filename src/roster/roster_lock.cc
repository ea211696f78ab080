#include "roster/roster_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files.h"
#include "quorl/frame/error.h"

namespace quorl::roster {

namespace {

// An exclusive flock on the lock file for the length of a scope. The lock
// file is opened anew each time, so every holder has its own open file
// description (flock is per description) and the kernel drops the lock
// when a process dies.
class ScopedFlock {
 public:
  explicit ScopedFlock(const std::string& lock_path) {
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) RaiseRuntime(errc::kPathFileAccess, lock_path + ": " + std::strerror(errno));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd_);
      RaiseRuntime(errc::kPathFileAccess, lock_path + ": " + std::strerror(err));
    }
  }
  ~ScopedFlock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  ScopedFlock(const ScopedFlock&) = delete;
  ScopedFlock& operator=(const ScopedFlock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

RosterFileLock::RosterFileLock(std::string path) : path_(std::move(path)) {}

RosterFileLock::~RosterFileLock() { Release(); }

std::string RosterFileLock::LockFileFor(const std::string& path) { return path + ".lock"; }

RosterFileLock::Outcome RosterFileLock::TryTake(const std::function<void()>& create) {
  if (path_.empty() || held_) return held_ ? Outcome::kTaken : Outcome::kNoFile;
  ScopedFlock flock(LockFileFor(path_));
  if (!platform::FileExists(path_)) {
    create();
    if (!platform::FileExists(path_)) return Outcome::kNoFile;
  }
  if (platform::IsReadOnly(path_)) return Outcome::kBusy;
  platform::SetReadOnly(path_, true);
  held_ = true;
  return Outcome::kTaken;
}

bool RosterFileLock::ReleaseAndWrite(const std::function<void()>& write) {
  if (path_.empty()) return false;
  ScopedFlock flock(LockFileFor(path_));
  bool was_held = std::exchange(held_, false);
  // Only the attribute this guard set is cleared: a roster that someone
  // else holds stays locked, and the write below is then refused.
  if (was_held && platform::FileExists(path_)) platform::SetReadOnly(path_, false);
  write();
  return true;
}

void RosterFileLock::Release() noexcept {
  if (!held_) return;
  held_ = false;
  try {
    ScopedFlock flock(LockFileFor(path_));
    if (platform::FileExists(path_)) platform::SetReadOnly(path_, false);
  } catch (...) {
    // Nothing more can be done: the attribute stays set and later adders
    // report that the roster is locked.
  }
}

}  // namespace quorl::roster
