#include "roster/roster_lock.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "quorl/frame/error.h"
#include "quorl/platform/settings.h"

namespace quorl::roster {

namespace {

// A record is one short line; what a lock file holds beyond this is none.
constexpr std::size_t kMaxRecordBytes = 4096;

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

double TimeoutSeconds() { return static_cast<double>(settings::RosterLockTimeoutMs()) / 1000.0; }

}  // namespace

RosterFileLock::RosterFileLock(std::string path) : path_(std::move(path)) {}

RosterFileLock::~RosterFileLock() { Release(); }

std::string RosterFileLock::LockFileFor(const std::string& path) { return path + ".lock"; }

bool RosterFileLock::Queue() {
  platform::FileLock::Options options;
  options.timeout_seconds = TimeoutSeconds();
  // A link at the lock file's name is refused, never followed: the holder
  // writes and empties its lock file, which must not be a file elsewhere.
  options.refuse_links = true;
  // Everyone who may change the roster opens its lock file for writing.
  options.permissions = 0666;
  auto lock = std::make_unique<platform::FileLock>(LockFileFor(path_), options);
  if (!lock->Held()) return false;
  lock_ = std::move(lock);
  return true;
}

bool RosterFileLock::ClearIfAbandoned() {
  if (!platform::IsReadOnly(path_)) return true;
  std::optional<LockHolder> holder = ParseRecord(lock_->ReadContent(kMaxRecordBytes));
  if (!holder) return false;
  std::optional<platform::FileStamp> stamp = platform::GetFileStamp(path_);
  if (!stamp || holder->device != stamp->device || holder->inode != stamp->inode) return false;
  // A record still waiting for its change time was cut short between its
  // writing and the attribute's: the attribute is that holder's.
  if (holder->ctime_ns && *holder->ctime_ns != stamp->change_ns) return false;
  // The flock is ours, so the holder that set the attribute is gone.
  platform::SetReadOnly(path_, false);
  lock_->ClearContent();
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
    const platform::FileStamp stamp = platform::RequireFileStamp(path_);
    LockHolder me;
    me.pid = platform::ProcessId();
    me.boot_id = platform::BootId();
    me.start_time = platform::ProcessStartTime();
    me.device = stamp.device;
    me.inode = stamp.inode;
    // The record goes first, so an attribute never stands without one.
    lock_->WriteContent(RecordText(me));
    platform::SetReadOnly(path_, true);
    attribute_ = true;
    me.ctime_ns = platform::RequireFileStamp(path_).change_ns;
    lock_->WriteContent(RecordText(me));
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
      lock_.reset();
      return;
    }
  }
  lock_->ClearContent();
  lock_.reset();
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
  std::optional<std::string> text = platform::ReadFile(LockFileFor(path));
  if (!text) return std::nullopt;
  if (text->size() > kMaxRecordBytes) text->resize(kMaxRecordBytes);
  return ParseRecord(*text);
}

}  // namespace quorl::roster
