// An advisory lock between processes over one lock file (flock), for
// read-modify-write updates of a shared file: take the lock, read, change,
// replace the file whole with WriteFileAtomic, release. Readers need no lock,
// because the replacement is a rename and they see the old file or the new
// one, never a mix.
#pragma once

#include <string>

namespace quorl::platform {

// Creates the folder and its missing parents; raises error 75 naming the
// folder when it cannot be created.
void CreateFolders(const std::string& folder);

class FileLock {
 public:
  enum class Mode { kWait, kTry };

  // Opens (creating when needed) `lock_path` and waits for the exclusive
  // lock; with Mode::kTry it does not wait, and Held() tells whether it got
  // the lock. A lock file that its holder removed before it was locked here
  // is opened again, so the lock always belongs to the file at the path.
  // Raises error 75 naming the file when it cannot be opened or locked.
  explicit FileLock(const std::string& lock_path, Mode mode = Mode::kWait);
  ~FileLock();  // releases the lock
  bool Held() const { return fd_ >= 0; }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace quorl::platform
