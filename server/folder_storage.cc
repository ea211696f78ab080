/*
 * Keeps documents as plain files of one folder and answers loads, saves, deletes, listings and
 * roster changes on them. Writers hold `mu_` from the version check to the write, and roster
 * writers take the roster's file lock before it. Loads take no `mu_`: they compare the file's
 * stamp before and after reading and lean on saves replacing a file whole. A map guarded by
 * `kept_mu_` remembers versions and small texts by stamp; it may be locked while `mu_` is held,
 * and nothing here takes `mu_` while holding it.
 */
#include "server/folder_storage.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <system_error>

#include "frame/text.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "quorl/frame/error.h"
#include "roster/roster_lock.h"

namespace quorl::server {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * kNsPerSecond + static_cast<std::int64_t>(t.tv_nsec);
}

// The wall clock, because Load compares it with file change times, which a monotonic clock could
// not match.
std::int64_t RealNow() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Nanoseconds(t);
}

}  // namespace

// `root_text_` is built from `root_`, so `root_` must stay declared first; PathOf then joins
// strings without converting a path each time.
FolderStorage::FolderStorage(fs::path root, std::function<std::int64_t()> now_ns)
    : root_(std::move(root)),
      root_text_(root_.string()),
      now_ns_(now_ns ? std::move(now_ns) : std::function<std::int64_t()>(RealNow)) {
  fs::create_directories(root_);
}

std::size_t FolderStorage::KeptVersions() const {
  std::lock_guard<std::mutex> lock(kept_mu_);
  return kept_.size();
}

FolderStorage::Stamp FolderStorage::StampOf(const platform::FileStatus& status) {
  return Stamp{status.device, status.inode, status.size, status.change_ns};
}

// Leaves `version` and `text` untouched on a miss. An entry with another stamp is passed over, not
// removed.
bool FolderStorage::FindKept(const std::string& name, const Stamp& stamp, std::string& version,
                             std::string* text) const {
  std::lock_guard<std::mutex> lock(kept_mu_);
  auto it = kept_.find(name);
  if (it == kept_.end() || !(it->second.stamp == stamp)) return false;
  if (text) {
    if (!it->second.text) return false;
    *text = *it->second.text;
  }
  version = it->second.version;
  return true;
}

void FolderStorage::Erase(std::unordered_map<std::string, Kept>::iterator it) {
  if (it->second.text) kept_bytes_ -= it->second.text->size();
  kept_.erase(it);
}

void FolderStorage::Keep(const std::string& name, const Stamp& stamp, const std::string& version,
                         const std::string* text) {
  std::lock_guard<std::mutex> lock(kept_mu_);
  // The old entry goes first, so that its bytes are not counted twice against the limit.
  if (auto it = kept_.find(name); it != kept_.end()) Erase(it);
  const std::size_t bytes = text ? text->size() : 0;
  // Evicts in the map's own order, not by age. With 16,777,000 bytes kept, a 500-byte text passes
  // the 16,777,216 limit and entries go until it fits; the empty map ends the loop.
  while (!kept_.empty() && (kept_.size() >= kMaxKeptVersions || kept_bytes_ + bytes > kMaxKeptBytes))
    Erase(kept_.begin());
  Kept kept{stamp, version, std::nullopt};
  if (text) kept.text = *text;
  kept_bytes_ += bytes;
  kept_.emplace(name, std::move(kept));
}

void FolderStorage::Drop(const std::string& name) {
  std::lock_guard<std::mutex> lock(kept_mu_);
  if (auto it = kept_.find(name); it != kept_.end()) Erase(it);
}

bool FolderStorage::IsReserved(const std::string& name) const { return IsFolderOwnName(name); }

bool FolderStorage::IsPlainFile(const std::string& name) const {
  std::error_code ec;
  // A missing file or a failed look gives another type, so both answer false; a link is judged
  // itself, not its target.
  return fs::is_regular_file(fs::symlink_status(root_ / name, ec));
}

StorageResult FolderStorage::Load(const std::string&, const std::string& name) {
  if (!Usable(name)) return StorageResult::NotFound();
  platform::FileSystem& files = platform::GetFileSystem();
  // Taken before the file is looked at: a change after this moment gives
  // the file a change time after it.
  const std::int64_t began = now_ns_();
  const std::string path = PathOf(name);
  platform::FileStatus status;
  // The entry itself: a link is no document, wherever it leads.
  if (files.Status(path, false, status) != 0 || status.kind != platform::FileKind::kFile)
    return StorageResult::NotFound();
  const Stamp before = StampOf(status);
  std::string version;
  {
    std::string kept;
    if (static_cast<std::size_t>(before.size) <= kMaxKeptText && FindKept(name, before, version, &kept))
      return StorageResult::Done(std::move(kept), std::move(version));
  }
  // Straight into the reply's text; a link swapped in meanwhile is not read.
  std::optional<std::string> text = platform::ReadPlainFile(path);
  // Still a plain file means it could not be read; otherwise it went away or was swapped after the
  // first look.
  if (!text) return IsPlainFile(name) ? StorageResult::Failed("") : StorageResult::NotFound();
  // The bytes read are those of `before` when the entry still has its stamp.
  const bool whole = files.Status(path, false, status) == 0 && status.kind == platform::FileKind::kFile &&
                     StampOf(status) == before && static_cast<std::int64_t>(text->size()) == before.size;
  // Serves files kept without their text: the bytes are fresh, and only the digest is spared.
  if (whole && FindKept(name, before, version, nullptr))
    return StorageResult::Done(std::move(*text), std::move(version));
  // When the file changed during the read, the version still belongs to the text returned; it is
  // just not kept.
  version = DigestVersion(*text);
  // With a load begun at second 10, a change at second 7 or earlier is settled and one at second 8
  // is not.
  if (whole && before.change_ns <= began - kSettledSeconds * kNsPerSecond)
    Keep(name, before, version, text->size() <= kMaxKeptText ? &*text : nullptr);
  return StorageResult::Done(std::move(*text), std::move(version));
}

bool FolderStorage::Admits(const std::string& name, const ExpectedVersion& expected) const {
  if (!expected.conditional()) return true;
  if (!IsPlainFile(name)) return expected.Admits(kAbsentVersion);
  std::optional<std::string> text = platform::ReadPlainFile(PathOf(name));
  if (!text) return expected.Admits(IsPlainFile(name) ? std::string() : std::string(kAbsentVersion));
  return expected.Admits(DigestVersion(*text));
}

StorageResult FolderStorage::Replace(const std::string& name, const std::string& text) {
  // A link in the folder is replaced, never followed out of it.
  auto failure = platform::ReplaceFile(PathOf(name), text, platform::LinkRule::kReplace);
  // Dropped on failure too, so the next load goes back to the file.
  Drop(name);
  if (!failure) return StorageResult::Done("", DigestVersion(text));
  return StorageResult::Failed(std::strerror(failure->err));
}

StorageResult FolderStorage::Store(const std::string&, const std::string& name, const std::string& text,
                                   const ExpectedVersion& expected) {
  if (!Usable(name)) return StorageResult::Failed("not a name of this store");
  std::lock_guard<std::mutex> lock(mu_);
  if (!Admits(name, expected)) return StorageResult::Changed();
  return Replace(name, text);
}

StorageResult FolderStorage::Delete(const std::string&, const std::string& name,
                                    const ExpectedVersion& expected) {
  if (!Usable(name))
    return expected.Admits(kAbsentVersion) ? StorageResult::NotFound() : StorageResult::Changed();
  std::lock_guard<std::mutex> lock(mu_);
  if (!Admits(name, expected)) return StorageResult::Changed();
  if (!IsPlainFile(name)) return StorageResult::NotFound();
  std::error_code ec;
  // Gives false without an error when the file vanished after the check, which ends as NotFound
  // below.
  const bool removed = fs::remove(root_ / name, ec);
  Drop(name);
  if (removed && !ec) return StorageResult::Done();
  return ec ? StorageResult::Failed(ec.message()) : StorageResult::NotFound();
}

std::vector<std::string> FolderStorage::ListNames(const ListQuery& query) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(root_, ec), end;
  // An error opening or walking the folder ends the loop, and the names gathered so far are
  // returned.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // The entry's own type: a link is no document, wherever it leads.
    if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
    std::string name = it->path().filename().string();
    if (IsReserved(name) || IsUnlistedName(name) || !query.accepts(name)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

StorageResult FolderStorage::UnderRosterLock(const std::string& name,
                                             const std::function<StorageResult()>& write) {
  StorageResult result = StorageResult::Failed("");
  // Tells an error of taking the lock from one thrown by `write`, which is passed on unchanged.
  bool writing = false;
  try {
    // The wait for the lock is bounded by the setting roster.lock_timeout_ms.
    roster::RosterFileLock::WriteExclusive(PathOf(name), [&] {
      writing = true;
      result = write();
    });
  } catch (const Error& e) {
    if (writing) throw;
    if (e.Number() == errc::kPermissionDenied)
      return StorageResult::Busy("the roster is held by another process");
    return StorageResult::Failed("the roster's lock could not be taken");
  }
  return result;
}

StorageResult FolderStorage::StoreRoster(const std::string& name, const std::string& text,
                                         const ExpectedVersion& expected) {
  if (!Usable(name)) return StorageResult::Failed("not a name of this store");
  return UnderRosterLock(name, [&] {
    // Taken inside the roster lock, so that a long wait for another process does not hold up this
    // server's other writes.
    std::lock_guard<std::mutex> lock(mu_);
    if (!Admits(name, expected)) return StorageResult::Changed();
    return Replace(name, text);
  });
}

StorageResult FolderStorage::ChangeRoster(const std::string& name, const RosterChange& change,
                                          const ExpectedVersion& expected) {
  // A missing roster gets no lock file either.
  if (!Usable(name) || !IsPlainFile(name)) {
    return expected.Admits(kAbsentVersion) ? StorageResult::NotFound() : StorageResult::Changed();
  }
  return UnderRosterLock(name, [&] {
    std::lock_guard<std::mutex> lock(mu_);
    // Looked at again, since the roster may have been deleted during the wait for the lock.
    if (!IsPlainFile(name)) {
      return expected.Admits(kAbsentVersion) ? StorageResult::NotFound() : StorageResult::Changed();
    }
    std::optional<std::string> text = platform::ReadPlainFile(PathOf(name));
    if (!text) return StorageResult::Failed("");
    // Compared on the very text handed to `change`, so the condition and the edit see the same
    // bytes.
    if (!expected.Admits(DigestVersion(*text))) return StorageResult::Changed();
    std::optional<std::string> changed = change(*text);
    // No text from `change` means nothing to write: the file and its kept version stay.
    return changed ? Replace(name, *changed) : StorageResult::Done();
  });
}

}  // namespace quorl::server
