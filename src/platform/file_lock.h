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
  // Opens (creating when needed) `lock_path` and waits for the exclusive
  // lock. Raises error 75 naming the file when it cannot be opened or locked.
  explicit FileLock(const std::string& lock_path);
  ~FileLock();  // releases the lock
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace quorl::platform
