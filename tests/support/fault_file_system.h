// FaultFileSystem: the system's file system (or another) with faults that a
// test arms, in the manner of a disk that fills up or a controller that
// fails: the chosen call of one operation on a matching path fails with an
// errno value, and everything else passes through to the real files. An
// append that fails writes the first half of its data before it fails, as a
// disk that fills up in the middle of a write does. Install it with
// platform::ScopedFileSystem.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

class FaultFileSystem : public quorl::platform::FileSystem {
 public:
  enum class Op {
    kRead,
    kStatus,
    kListFolder,
    kSetMode,
    kCreateFolders,
    kRemove,
    kRename,
    kSyncFolder,
    kNewTemporaryFile,
    kAppend,  // to a temporary file
    kSync,    // of a temporary file
    kClose,   // of a temporary file
    kOpenLockFile,
    kLock,
    kLockWrite,
  };
  struct Fault {
    Fault(Op op_, int err_, std::string path_part_ = "", int skip_ = 0, bool always_ = false)
        : op(op_), err(err_), path_part(std::move(path_part_)), skip(skip_), always(always_) {}
    Op op;
    int err;
    // Only calls on a path holding this text count ("": every path; a
    // rename matches on either name, a temporary file on its own path, a
    // lock file's calls on the lock file's).
    std::string path_part;
    int skip;     // calls that pass before the first that fails
    bool always;  // every call after the first that fails fails too
  };

  explicit FaultFileSystem(
      std::shared_ptr<quorl::platform::FileSystem> base = quorl::platform::PosixFileSystem())
      : base_(std::move(base)) {}

  void Arm(Fault fault);
  void Disarm();
  // How many calls failed by a fault so far.
  int Fired() const;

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

  // The errno value the armed faults give this call, 0 when it passes.
  int Check(Op op, const std::string& path, const std::string& other = "");

 private:
  struct Armed {
    Fault fault;
    int seen = 0;
    bool spent = false;
  };
  std::shared_ptr<quorl::platform::FileSystem> base_;
  mutable std::mutex mu_;
  std::vector<Armed> armed_;
  int fired_ = 0;
};
