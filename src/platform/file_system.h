// The replaceable file system. Every file operation of the library (the free
// functions of platform/files.h and platform::FileLock) ends in one of these
// calls on the file system in force, so that a test can install another one:
// an in-memory stand-in, or a wrapper that makes one operation fail (a disk
// that fills up in the middle of a write, a rename that meets an I/O error, a
// lock file that cannot be opened) and passes everything else through.
//
// The operations are the system's own, one call each; what the library builds
// from them (the atomic replace, the timed lock, the checks of a secret's
// file) stays in files.cc and file_lock.cc, the same over every file system.
// Failures are errno values (0: none), as the system gives them.
//
// Thread-safety: install a replacement at start-up or in a test's set-up,
// while no other thread works with files; the object installed is shared by
// all threads and must be safe to use from any of them.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/replaceable.h"

namespace quorl::platform {

// What a path names.
enum class FileKind { kFile, kFolder, kLink, kOther };

struct FileStatus {
  FileKind kind = FileKind::kOther;
  unsigned mode = 0;  // the permission bits (07777)
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long change_ns = 0;  // the status's last change, nanoseconds since the epoch
  long long size = 0;       // bytes
};

// A save's temporary file, created new and locked until it is closed (the
// lock tells a cleaner that its writer is alive). Closed by the destructor
// when Close was not called.
class WritableFile {
 public:
  virtual ~WritableFile();
  virtual const std::string& Path() const = 0;
  // Appends all of `data`.
  virtual int Append(std::string_view data) = 0;
  virtual int SetMode(unsigned mode) = 0;
  // Flushes the content to the disk.
  virtual int Sync() = 0;
  virtual int Close() = 0;
};

// An open lock file. Its lock is exclusive and belongs to this object alone,
// so two objects on one path exclude each other in one process as in two; the
// destructor releases it.
class LockFile {
 public:
  virtual ~LockFile();
  // Takes the lock: waiting as long as it takes when `wait`, else at once or
  // not at all (EWOULDBLOCK when another holds it).
  virtual int Lock(bool wait) = 0;
  // Whether the file locked is still the file at the path (its holder before
  // may have removed it meanwhile).
  virtual bool StillNamed() = 0;
  // At most `max_bytes` of the content; "" when it cannot be read.
  virtual std::string Read(std::size_t max_bytes) = 0;
  // Makes `text` the whole content.
  virtual int Write(const std::string& text) = 0;
  // Empties the file; never fails.
  virtual void Clear() noexcept = 0;
};

// The memory a whole-file read fills: a text, or a buffer that a parser
// takes over (so that a document is read into it without a copy).
class ReadTarget {
 public:
  // Room for `capacity` bytes whose first `kept` are those of the room
  // given before; null when there is no memory.
  virtual char* Room(std::size_t capacity, std::size_t kept) = 0;

 protected:
  ~ReadTarget() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem();

  // The whole file into `into` (`size` bytes of it), read to its end even
  // when it grows meanwhile. With `plain_only`, only a plain file named by
  // the path itself (the last component is not followed when it is a link;
  // anything else is EINVAL).
  virtual int ReadFile(const std::string& path, bool plain_only, ReadTarget& into, std::size_t& size) = 0;
  // What `path` names, following a link at its end when `follow_links`.
  virtual int Status(const std::string& path, bool follow_links, FileStatus& status) = 0;
  // Where the symbolic link `path` leads.
  virtual int ReadLink(const std::string& path, std::string& target) = 0;
  // The names of the regular files in a folder (links followed), in any
  // order; empty when the folder cannot be read.
  virtual std::vector<std::string> ListFolder(const std::string& folder) = 0;
  virtual int SetMode(const std::string& path, unsigned mode) = 0;
  // The folder and its missing parents.
  virtual int CreateFolders(const std::string& folder) = 0;
  // Removes a directory entry that is no folder.
  virtual int Remove(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Flushes a folder's entries to the disk (a file system that cannot is no
  // failure).
  virtual int SyncFolder(const std::string& folder) = 0;
  // The process's file-creation mask.
  virtual unsigned CreationMask() = 0;
  // A new temporary file in `folder` named as IsSaveTemporaryName knows,
  // created at mode 0600 and locked; null with `err` set when it cannot be.
  virtual std::unique_ptr<WritableFile> NewTemporaryFile(const std::string& folder, int& err) = 0;
  // Removes the temporary files of `folder` whose writer is gone (their lock
  // can be taken); how many. Never fails.
  virtual int RemoveAbandonedSaves(const std::string& folder) noexcept = 0;
  // Opens, creating with `permissions` (before the creation mask) when
  // needed, the lock file at `path`, without taking its lock; a link at the
  // path is refused (ELOOP) when `refuse_links`. Null with `err` set when it
  // cannot be opened.
  virtual std::unique_ptr<LockFile> OpenLockFile(const std::string& path, bool refuse_links,
                                                 unsigned permissions, int& err) = 0;
};

// The system's file system.
std::shared_ptr<FileSystem> PosixFileSystem();
// Where the file system in force is installed.
Replaceable<FileSystem>& InstalledFileSystem();
// The file system in force: the system's unless another was installed.
FileSystem& GetFileSystem();
// Installs a file system; null restores the system's.
inline void SetFileSystem(std::shared_ptr<FileSystem> file_system) {
  InstalledFileSystem().Install(std::move(file_system));
}

// Installs a file system for the guard's lifetime, then puts back the one in
// force before.
class ScopedFileSystem : public ScopedReplacement<FileSystem> {
 public:
  explicit ScopedFileSystem(std::shared_ptr<FileSystem> file_system)
      : ScopedReplacement(InstalledFileSystem(), std::move(file_system)) {}
};

}  // namespace quorl::platform
