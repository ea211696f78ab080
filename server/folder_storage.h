// The store of a data folder: each document one plain file of a single flat
// folder, named by its FileName (ObjName does not change where it goes).
//
//   - Saves go through the library's atomic replace (a temporary file
//     ".quorl-save-*" beside the target, flushed and renamed over it). Those
//     temporary files, and those of older saves (".saving.*", "*.tmp-XXXXXX"),
//     are never listed; the current ones are never served either.
//   - Only plain files are documents: a symbolic link in the folder is never
//     followed (not loaded, listed or deleted) and a save replaces the link
//     itself, so nothing outside the folder is read or written.
//   - Rosters are saved and changed under the library's roster lock (the
//     flock of "<roster>.lock" beside the roster, see roster/roster_lock.h),
//     the lock a Students save or change of the same file takes in any
//     process. The lock files are the store's own: never served nor replaced.
//   - Within the server, every save, delete and roster change is one at a
//     time, so a roster change never writes back over a save made meanwhile.
//   - A document's version is the digest of its bytes (DigestVersion). A
//     load keeps the version it computed beside the file's stamp (device,
//     inode, size and change time, read before and after the bytes) and
//     gives it again while the file keeps that stamp, without digesting the
//     bytes again; a small file keeps its text too, so its load is one look
//     at the stamp. Only a file whose change time lies kSettledSeconds or
//     more before the load began is kept: every change of a file's bytes,
//     of its modification time or of its name sets its change time to the
//     system's time (no program can set it), so a later change of a settled
//     file always gives it another stamp, even on a file system whose times
//     are coarse (up to two seconds) or on a server whose clock is a little
//     off. A file changed within that time is digested on every
//     load. A conditional save, delete or roster change reads the stored bytes and
//     compares their version within that one-at-a-time step (and, for a
//     roster, under its roster lock too), so no other writer of this server
//     or of the library's roster writers comes between the comparison and
//     the write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/storage.h"

namespace quorl::platform {
struct FileStatus;
}

namespace quorl::server {

class FolderStorage : public ObjectStorage {
 public:
  // How long a file must have stayed unchanged before its version is kept.
  static constexpr std::int64_t kSettledSeconds = 3;
  // At most this many versions are kept; past it, others are dropped.
  static constexpr std::size_t kMaxKeptVersions = 16384;
  // A settled file of up to kMaxKeptText bytes keeps its text beside its
  // version, so that a load of it while its stamp holds is one look at the
  // stamp; the kept texts stay within kMaxKeptBytes in all.
  static constexpr std::size_t kMaxKeptText = std::size_t{64} * 1024;
  static constexpr std::size_t kMaxKeptBytes = 16u << 20;

  // `root` is created when missing. `now_ns` tells the system's time in
  // nanoseconds since the epoch (the real clock when empty); a test gives
  // one that runs ahead to see files as settled.
  explicit FolderStorage(std::filesystem::path root, std::function<std::int64_t()> now_ns = {});

  const std::filesystem::path& Root() const override { return root_; }

  bool IsReserved(const std::string& name) const override;
  StorageResult Load(const std::string& obj_name, const std::string& name) override;
  StorageResult Store(const std::string& obj_name, const std::string& name, const std::string& text,
                      const ExpectedVersion& expected) override;
  StorageResult Delete(const std::string& obj_name, const std::string& name,
                       const ExpectedVersion& expected) override;
  std::vector<std::string> ListNames(const ListQuery& query) override;
  StorageResult StoreRoster(const std::string& name, const std::string& text,
                            const ExpectedVersion& expected) override;
  StorageResult ChangeRoster(const std::string& name, const RosterChange& change,
                             const ExpectedVersion& expected) override;

  // How many versions are kept now.
  std::size_t KeptVersions() const;

 private:
  // One state of a file's bytes: which file, its size and its change time
  // (which every change of the bytes or of the modification time sets).
  struct Stamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long change_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Kept {
    Stamp stamp;
    std::string version;
    std::optional<std::string> text;
  };
  static Stamp StampOf(const platform::FileStatus& status);

  // Whether `name` may be read or written here at all.
  bool Usable(const std::string& name) const { return IsValidName(name) && !IsReserved(name); }
  bool IsPlainFile(const std::string& name) const;
  std::string PathOf(const std::string& name) const { return root_text_ + '/' + name; }
  // Replaces the file; the caller holds mu_.
  StorageResult Replace(const std::string& name, const std::string& text);
  // Whether `expected` admits the stored version of `name`; the caller
  // holds mu_. An unreadable document admits nothing but an unconditional
  // call.
  bool Admits(const std::string& name, const ExpectedVersion& expected) const;
  // Runs `write` under the roster lock of `name`, mapping a wait that ran
  // out to kBusy and the lock's own errors to kFailed.
  StorageResult UnderRosterLock(const std::string& name, const std::function<StorageResult()>& write);

  // The version kept for `name` when its stamp is `stamp` (and into `text`,
  // when given, the text kept with it: false when none is).
  bool FindKept(const std::string& name, const Stamp& stamp, std::string& version, std::string* text) const;
  void Keep(const std::string& name, const Stamp& stamp, const std::string& version, const std::string* text);
  void Drop(const std::string& name);
  // Drops `it`; the caller holds kept_mu_.
  void Erase(std::unordered_map<std::string, Kept>::iterator it);

  std::filesystem::path root_;
  std::string root_text_;
  std::function<std::int64_t()> now_ns_;
  std::mutex mu_;               // one save, delete or roster change at a time
  mutable std::mutex kept_mu_;  // guards kept_
  std::unordered_map<std::string, Kept> kept_;
  std::size_t kept_bytes_ = 0;  // of the kept texts
};

}  // namespace quorl::server
