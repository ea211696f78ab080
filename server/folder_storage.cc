#include "server/folder_storage.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "frame/text.h"
#include "platform/files.h"
#include "quorl/frame/error.h"
#include "roster/roster_lock.h"

namespace quorl::server {

namespace fs = std::filesystem;

FolderStorage::FolderStorage(fs::path root) : root_(std::move(root)) { fs::create_directories(root_); }

bool FolderStorage::IsReserved(const std::string& name) const { return IsFolderOwnName(name); }

bool FolderStorage::IsPlainFile(const std::string& name) const {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(root_ / name, ec));
}

StorageResult FolderStorage::Load(const std::string&, const std::string& name) {
  if (!Usable(name) || !IsPlainFile(name)) return StorageResult::NotFound();
  std::optional<std::string> text = platform::ReadPlainFile(PathOf(name));
  if (!text) return IsPlainFile(name) ? StorageResult::Failed("") : StorageResult::NotFound();
  std::string version = DigestVersion(*text);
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
  if (fs::remove(root_ / name, ec) && !ec) return StorageResult::Done();
  return ec ? StorageResult::Failed(ec.message()) : StorageResult::NotFound();
}

std::vector<std::string> FolderStorage::ListNames(const ListQuery& query) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(root_, ec), end;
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
    if (!IsPlainFile(name)) {
      return expected.Admits(kAbsentVersion) ? StorageResult::NotFound() : StorageResult::Changed();
    }
    std::optional<std::string> text = platform::ReadPlainFile(PathOf(name));
    if (!text) return StorageResult::Failed("");
    if (!expected.Admits(DigestVersion(*text))) return StorageResult::Changed();
    std::optional<std::string> changed = change(*text);
    return changed ? Replace(name, *changed) : StorageResult::Done();
  });
}

}  // namespace quorl::server
