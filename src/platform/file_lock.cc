#include "platform/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_system.h"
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

// Takes the exclusive lock of `file`: at once or not at all (kTry), waiting
// without end (kWait without a timeout), or within `waited` .. `timeout`
// seconds of polling. False when it is not taken; raises an error.
bool Take(LockFile& file, const std::string& path, const FileLock::Options& options, double& waited) {
  const bool poll = options.mode == FileLock::Mode::kTry || options.timeout_seconds >= 0;
  double step = kFirstStep;
  for (;;) {
    const int err = file.Lock(!poll);
    if (err == 0) return true;
    if (err != EWOULDBLOCK) RaiseErrno(path, err);
    if (options.mode == FileLock::Mode::kTry || waited >= options.timeout_seconds) return false;
    const double wait = std::min(step, options.timeout_seconds - waited);
    GetClock().Sleep(wait);
    waited += wait;
    step = std::min(step * 2, kLongestStep);
  }
}

}  // namespace

FileLock::FileLock(const std::string& lock_path, Mode mode) : FileLock(lock_path, Options{mode}) {}

FileLock::FileLock(const std::string& lock_path, const Options& options) : path_(lock_path) {
  FileSystem& fs = GetFileSystem();
  double waited = 0;
  for (;;) {
    int err = 0;
    std::unique_ptr<LockFile> file =
        fs.OpenLockFile(lock_path, options.refuse_links, options.permissions, err);
    if (!file) RaiseErrno(lock_path, err);
    if (!Take(*file, lock_path, options, waited)) return;
    // The holder before us may have removed the file after we opened it:
    // then the lock is on a file nobody else will open, and we start again.
    if (file->StillNamed()) {
      file_ = std::move(file);
      return;
    }
  }
}

FileLock::~FileLock() = default;

std::string FileLock::ReadContent(std::size_t max_bytes) const { return file_->Read(max_bytes); }

void FileLock::WriteContent(const std::string& text) {
  if (int err = file_->Write(text); err != 0) RaiseErrno(path_, err);
}

void FileLock::ClearContent() noexcept { file_->Clear(); }

}  // namespace quorl::platform
