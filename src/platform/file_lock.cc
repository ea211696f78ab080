#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "quorl/frame/error.h"
#include "quorl/platform/clock.h"

namespace quorl::platform {

namespace {

// A timed wait polls the lock: first after a millisecond, then at growing
// steps up to this one. The steps are short against a holder that keeps the
// lock for tens of milliseconds.
constexpr double kFirstStep = 0.001;  // seconds
constexpr double kLongestStep = 0.008;

[[noreturn]] void RaiseErrno(const std::string& path, int err) {
  RaiseRuntime(errc::kPathFileAccess, path + ": " + std::strerror(err));
}

// Takes the exclusive flock of `fd`: at once or not at all (kTry), waiting
// without end (kWait without a timeout), or within `waited` .. `timeout`
// seconds of polling. False when it is not taken; closes `fd` then, and on
// an error, which it raises.
bool Flock(int fd, const std::string& path, const FileLock::Options& options, double& waited) {
  const bool poll = options.mode == FileLock::Mode::kTry || options.timeout_seconds >= 0;
  double step = kFirstStep;
  for (;;) {
    if (::flock(fd, poll ? LOCK_EX | LOCK_NB : LOCK_EX) == 0) return true;
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) {
      ::close(fd);
      RaiseErrno(path, err);
    }
    if (options.mode == FileLock::Mode::kTry || waited >= options.timeout_seconds) {
      ::close(fd);
      return false;
    }
    const double wait = std::min(step, options.timeout_seconds - waited);
    try {
      GetClock().Sleep(wait);
    } catch (...) {
      ::close(fd);
      throw;
    }
    waited += wait;
    step = std::min(step * 2, kLongestStep);
  }
}

}  // namespace

FileLock::FileLock(const std::string& lock_path, Mode mode) : FileLock(lock_path, Options{mode}) {}

FileLock::FileLock(const std::string& lock_path, const Options& options) : path_(lock_path) {
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (options.refuse_links ? O_NOFOLLOW : 0);
  double waited = 0;
  for (;;) {
    int fd = ::open(lock_path.c_str(), flags, static_cast<mode_t>(options.permissions));
    if (fd < 0) RaiseErrno(lock_path, errno);
    if (!Flock(fd, lock_path, options, waited)) return;
    // The holder before us may have removed the file after we opened it:
    // then the lock is on a file nobody else will open, and we start again.
    struct stat held, now;
    if (::fstat(fd, &held) == 0 && ::stat(lock_path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
      fd_ = fd;
      return;
    }
    ::close(fd);
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

std::string FileLock::ReadContent(std::size_t max_bytes) const {
  std::string text;
  char buf[256];
  off_t at = 0;
  while (text.size() < max_bytes) {
    const std::size_t want = std::min(sizeof buf, max_bytes - text.size());
    const ssize_t n = ::pread(fd_, buf, want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

void FileLock::WriteContent(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseErrno(path_, errno);
    done += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd_, static_cast<off_t>(text.size())) != 0) RaiseErrno(path_, errno);
}

void FileLock::ClearContent() noexcept { (void)::ftruncate(fd_, 0); }

}  // namespace quorl::platform
