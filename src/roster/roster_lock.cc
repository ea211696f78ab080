#include "roster/roster_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/files.h"
#include "quorl/frame/error.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/settings.h"

namespace quorl::roster {

namespace {

// The flock is polled: first after a millisecond, then at growing steps up
// to this one. The steps go through the replaceable clock, so the wait can
// be simulated, and they are short against an add that holds the roster
// for tens of milliseconds.
constexpr double kFirstStep = 0.001;  // seconds
constexpr double kLongestStep = 0.008;

[[noreturn]] void RaiseErrno(const std::string& path, int err) {
  RaiseRuntime(errc::kPathFileAccess, path + ": " + std::strerror(err));
}

// Waits up to `timeout` seconds for the exclusive flock of `fd`.
bool FlockWithin(int fd, const std::string& lock_path, double timeout) {
  double waited = 0;
  double step = kFirstStep;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) RaiseErrno(lock_path, errno);
    if (waited >= timeout) return false;
    double wait = std::min(step, timeout - waited);
    GetClock().Sleep(wait);
    waited += wait;
    step = std::min(step * 2, kLongestStep);
  }
}

long long ChangeTimeNs(const struct stat& st) {
  return static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
}

std::string BootId() {
  static const std::string id = [] {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string text;
    std::getline(in, text);
    return text.empty() ? std::string("-") : text;
  }();
  return id;
}

// This process's start time in clock ticks after boot (field 22 of
// /proc/self/stat); with the pid and the boot id it names one process.
unsigned long long StartTime() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // After the name come the state (field 3) ... the start time (field 22).
  for (int k = 3; k <= 22 && fields >> field; ++k) {
    if (k == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return 0;
}

std::string RecordText(const LockHolder& h) {
  std::ostringstream out;
  out << "pid=" << h.pid << " boot=" << h.boot_id << " start=" << h.start_time << " dev=" << h.device
      << " ino=" << h.inode << " ctime=";
  if (h.ctime_ns) {
    out << *h.ctime_ns;
  } else {
    out << '-';
  }
  out << '\n';
  return out.str();
}

std::optional<LockHolder> ParseRecord(const std::string& text) {
  std::istringstream in(text);
  std::string token;
  LockHolder h;
  int seen = 0;
  while (in >> token) {
    auto eq = token.find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string key = token.substr(0, eq), value = token.substr(eq + 1);
    if (value.empty()) return std::nullopt;
    const char* v = value.c_str();
    if (key == "pid") {
      h.pid = std::strtol(v, nullptr, 10);
    } else if (key == "boot") {
      h.boot_id = value;
    } else if (key == "start") {
      h.start_time = std::strtoull(v, nullptr, 10);
    } else if (key == "dev") {
      h.device = std::strtoull(v, nullptr, 10);
    } else if (key == "ino") {
      h.inode = std::strtoull(v, nullptr, 10);
    } else if (key == "ctime") {
      if (value != "-") h.ctime_ns = std::strtoll(v, nullptr, 10);
    } else {
      continue;
    }
    ++seen;
  }
  if (seen < 6) return std::nullopt;  // cut short: no record
  return h;
}

std::string ReadAll(int fd) {
  std::string text;
  char buf[256];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    at += n;
    if (text.size() > 4096) break;  // no record is this long
  }
  return text;
}

void WriteRecord(int fd, const std::string& lock_path, const LockHolder& h) {
  const std::string text = RecordText(h);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseErrno(lock_path, errno);
    done += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0) RaiseErrno(lock_path, errno);
}

void ClearRecord(int fd) noexcept { (void)::ftruncate(fd, 0); }

double TimeoutSeconds() { return static_cast<double>(settings::RosterLockTimeoutMs()) / 1000.0; }

}  // namespace

RosterFileLock::RosterFileLock(std::string path) : path_(std::move(path)) {}

RosterFileLock::~RosterFileLock() { Release(); }

std::string RosterFileLock::LockFileFor(const std::string& path) { return path + ".lock"; }

bool RosterFileLock::Queue() {
  const std::string lock_path = LockFileFor(path_);
  // A link at the lock file's name is refused, never followed: the holder
  // writes and empties its lock file, which must not be a file elsewhere.
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) RaiseErrno(lock_path, errno);
  bool locked;
  try {
    locked = FlockWithin(fd, lock_path, TimeoutSeconds());
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (!locked) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool RosterFileLock::ClearIfAbandoned() {
  if (!platform::IsReadOnly(path_)) return true;
  std::optional<LockHolder> holder = ParseRecord(ReadAll(fd_));
  struct stat st;
  if (!holder || ::stat(path_.c_str(), &st) != 0) return false;
  if (holder->device != static_cast<unsigned long long>(st.st_dev) ||
      holder->inode != static_cast<unsigned long long>(st.st_ino)) {
    return false;
  }
  // A record still waiting for its change time was cut short between its
  // writing and the attribute's: the attribute is that holder's.
  if (holder->ctime_ns && *holder->ctime_ns != ChangeTimeNs(st)) return false;
  // The flock is ours, so the holder that set the attribute is gone.
  platform::SetReadOnly(path_, false);
  ClearRecord(fd_);
  return true;
}

RosterFileLock::Outcome RosterFileLock::TryTake(const std::function<void()>& create) {
  if (path_.empty()) return Outcome::kNoFile;
  if (held()) return Outcome::kTaken;
  if (!Queue()) return Outcome::kTimedOut;
  try {
    if (!platform::FileExists(path_)) {
      if (create) create();
      if (!platform::FileExists(path_)) {
        Release();
        return Outcome::kNoFile;
      }
    }
    if (!ClearIfAbandoned()) {
      Release();
      return Outcome::kBusy;
    }
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) RaiseErrno(path_, errno);
    LockHolder me;
    me.pid = static_cast<long>(::getpid());
    me.boot_id = BootId();
    me.start_time = StartTime();
    me.device = static_cast<unsigned long long>(st.st_dev);
    me.inode = static_cast<unsigned long long>(st.st_ino);
    const std::string lock_path = LockFileFor(path_);
    // The record goes first, so an attribute never stands without one.
    WriteRecord(fd_, lock_path, me);
    platform::SetReadOnly(path_, true);
    attribute_ = true;
    if (::stat(path_.c_str(), &st) != 0) RaiseErrno(path_, errno);
    me.ctime_ns = ChangeTimeNs(st);
    WriteRecord(fd_, lock_path, me);
    return Outcome::kTaken;
  } catch (...) {
    Release();
    throw;
  }
}

bool RosterFileLock::ReleaseAndWrite(const std::function<void()>& write) {
  if (path_.empty()) return false;
  if (!held()) {
    WriteExclusive(path_, write);
    return true;
  }
  try {
    if (attribute_ && platform::FileExists(path_)) platform::SetReadOnly(path_, false);
    attribute_ = false;
    write();
  } catch (...) {
    Release();
    throw;
  }
  Release();
  return true;
}

void RosterFileLock::Release() noexcept {
  if (!held()) return;
  if (attribute_) {
    attribute_ = false;
    try {
      if (platform::FileExists(path_)) platform::SetReadOnly(path_, false);
    } catch (...) {
      // The attribute stays set with its record: the next taker sees that
      // nobody holds the flock and clears it.
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ClearRecord(fd_);
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

void RosterFileLock::WriteExclusive(const std::string& path, const std::function<void()>& write) {
  RosterFileLock guard(path);
  if (!guard.Queue()) {
    std::string who;
    if (auto holder = RecordedHolder(path)) who = " (process " + std::to_string(holder->pid) + ")";
    RaiseRuntime(errc::kPermissionDenied, path + ": the roster is held by another process" + who);
  }
  // A read-only attribute set by someone else stays, and the write refuses it.
  guard.ClearIfAbandoned();
  write();
}

std::optional<LockHolder> RosterFileLock::RecordedHolder(const std::string& path) {
  int fd = ::open(LockFileFor(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text = ReadAll(fd);
  ::close(fd);
  return ParseRecord(text);
}

}  // namespace quorl::roster
