// MemoryFileSystem: a file system held in memory, for tests that must show
// that an operation works on the file system in force and touches no disk.
// Paths are texts compared as they are ('/'-separated, no links, no "..");
// a file's folder must exist (CreateFolders makes it; "/" always does).
// Locks exclude each other as the system's do, within this process: a lock
// held elsewhere is EWOULDBLOCK, also for a wait, which would never end.
// Install it with platform::ScopedFileSystem.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

class MemoryFileSystem : public quorl::platform::FileSystem {
 public:
  MemoryFileSystem() { folders_.insert("/"); }

  // The content of a file, for the test to look at; nothing when missing.
  std::optional<std::string> Content(const std::string& path) const;
  // Every file's path, sorted.
  std::vector<std::string> Paths() const;

  int ReadFile(const std::string& path, bool plain_only, quorl::platform::ReadTarget& into,
               std::size_t& size) override;
  int Status(const std::string& path, bool follow_links, quorl::platform::FileStatus& status) override;
  int ReadLink(const std::string& path, std::string& target) override;
  std::vector<std::string> ListFolder(const std::string& folder) override;
  int SetMode(const std::string& path, unsigned mode) override;
  int CreateFolders(const std::string& folder) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncFolder(const std::string& folder) override;
  unsigned CreationMask() override;
  std::unique_ptr<quorl::platform::WritableFile> NewTemporaryFile(const std::string& folder,
                                                                  int& err) override;
  int RemoveAbandonedSaves(const std::string& folder) noexcept override;
  std::unique_ptr<quorl::platform::LockFile> OpenLockFile(const std::string& path, bool refuse_links,
                                                          unsigned permissions, int& err) override;

 private:
  friend class MemoryWritableFile;
  friend class MemoryLockFile;
  struct File {
    std::string content;
    unsigned mode = 0644;
    unsigned long long inode = 0;
    long long change = 0;  // a counter that moves with every change of status
    bool locked = false;
  };
  // REQUIRES: mu_ held.
  bool FolderOfExists(const std::string& path) const;
  File& Touch(File& file) {
    file.change = ++changes_;
    return file;
  }
  File* Find(const std::string& path);

  mutable std::mutex mu_;
  std::set<std::string> folders_;
  std::map<std::string, std::shared_ptr<File>> files_;
  unsigned long long next_inode_ = 1;
  long long changes_ = 0;
};
