// An advisory lock between processes over one lock file (flock), for
// read-modify-write updates of a shared file: take the lock, read, change,
// replace the file whole with WriteFileAtomic, release. Readers need no lock,
// because the replacement is a rename and they see the old file or the new
// one, never a mix. The holder may keep a small record in the lock file
// itself (who holds it), which others read without the lock.
//
// Thread-safety: flock belongs to the open file, so two FileLocks on one path
// exclude each other in one process as in two.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace quorl::platform {

class LockFile;

// The lock file is opened and locked through the file system in force
// (platform/file_system.h).
class FileLock {
 public:
  enum class Mode { kWait, kTry };

  struct Options {
    Mode mode = Mode::kWait;
    // With kWait, the longest wait in seconds, taken in growing steps
    // through the replaceable clock (so a test never waits for real); when
    // it runs out, Held() is false. Negative: the kernel waits as long as it
    // takes.
    double timeout_seconds = -1;
    // A symbolic link at the lock file's name is refused (error 75), never
    // followed: a holder that writes its record must not write elsewhere.
    bool refuse_links = false;
    // The mode of a lock file it creates, before the process's creation mask.
    unsigned permissions = 0644;
  };

  // Opens (creating when needed) `lock_path` and takes the exclusive lock as
  // `options` say; Held() tells whether it got it. A lock file that its
  // holder removed before it was locked here is opened again, so the lock
  // always belongs to the file at the path. Raises error 75 naming the file
  // when it cannot be opened or locked.
  FileLock(const std::string& lock_path, const Options& options);
  // Waits for the lock without end (kWait) or takes it only when it is free
  // (kTry), on a lock file created at 0644.
  explicit FileLock(const std::string& lock_path, Mode mode = Mode::kWait);
  ~FileLock();  // releases the lock
  bool Held() const { return file_ != nullptr; }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // The lock file's content, at most `max_bytes` of it; "" when it cannot
  // be read. REQUIRES: Held().
  std::string ReadContent(std::size_t max_bytes) const;
  // Makes `text` the lock file's whole content; raises error 75 naming the
  // file when it cannot be written. REQUIRES: Held().
  void WriteContent(const std::string& text);
  // Empties the lock file. Never raises. REQUIRES: Held().
  void ClearContent() noexcept;

 private:
  std::string path_;
  std::unique_ptr<LockFile> file_;  // null unless held
};

}  // namespace quorl::platform
