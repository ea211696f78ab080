#include "server/folder_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "frame/text.h"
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

std::int64_t RealNow() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Nanoseconds(t);
}

// Closes a file descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

FolderStorage::FolderStorage(fs::path root, std::function<std::int64_t()> now_ns)
    : root_(std::move(root)), now_ns_(now_ns ? std::move(now_ns) : std::function<std::int64_t()>(RealNow)) {
  fs::create_directories(root_);
}

std::size_t FolderStorage::KeptVersions() const {
  std::lock_guard<std::mutex> lock(kept_mu_);
  return kept_.size();
}

std::optional<std::string> FolderStorage::KeptVersion(const std::string& name, const Stamp& stamp) const {
  std::lock_guard<std::mutex> lock(kept_mu_);
  auto it = kept_.find(name);
  if (it == kept_.end() || !(it->second.stamp == stamp)) return std::nullopt;
  return it->second.version;
}

void FolderStorage::Keep(const std::string& name, const Stamp& stamp, const std::string& version) {
  std::lock_guard<std::mutex> lock(kept_mu_);
  auto it = kept_.find(name);
  if (it != kept_.end()) {
    it->second = Kept{stamp, version};
    return;
  }
  if (kept_.size() >= kMaxKeptVersions) kept_.erase(kept_.begin());
  kept_.emplace(name, Kept{stamp, version});
}

void FolderStorage::Drop(const std::string& name) {
  std::lock_guard<std::mutex> lock(kept_mu_);
  kept_.erase(name);
}

bool FolderStorage::IsReserved(const std::string& name) const { return IsFolderOwnName(name); }

bool FolderStorage::IsPlainFile(const std::string& name) const {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(root_ / name, ec));
}

StorageResult FolderStorage::Load(const std::string&, const std::string& name) {
  if (!Usable(name)) return StorageResult::NotFound();
  // Taken before the file is looked at: a change after this moment gives
  // the file a change time after it.
  const std::int64_t began = now_ns_();
  // The last component is opened without following a link, so a link
  // swapped in after a check is never read; O_NONBLOCK keeps a FIFO from
  // holding the open.
  Descriptor file{::open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  if (file.fd < 0) return IsPlainFile(name) ? StorageResult::Failed("") : StorageResult::NotFound();
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return StorageResult::Failed("");
  if (!S_ISREG(st.st_mode)) return StorageResult::NotFound();
  auto stamp_of = [](const struct stat& s) {
    return Stamp{static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino),
                 static_cast<std::int64_t>(s.st_size), Nanoseconds(s.st_mtim), Nanoseconds(s.st_ctim)};
  };
  const Stamp before = stamp_of(st);

  // Read straight into the reply's text: the size the file has, then (when
  // it has grown or its size was not yet all there) on to its end.
  std::string text;
  text.resize(static_cast<std::size_t>(before.size));
  std::size_t got = 0;
  bool whole = false;
  for (;;) {
    if (got == text.size()) {
      if (!whole && ::fstat(file.fd, &st) == 0 && stamp_of(st) == before &&
          static_cast<std::int64_t>(got) == before.size) {
        whole = true;  // as large as the unchanged file says: no read of its end needed
        break;
      }
      text.resize(std::max<std::size_t>(text.size() * 2, 4096));
    }
    const ssize_t n = ::read(file.fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return StorageResult::Failed("");
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);

  // The kept version only for the bytes of the stamp it was kept with.
  if (whole) {
    if (std::optional<std::string> kept = KeptVersion(name, before))
      return StorageResult::Done(std::move(text), std::move(*kept));
  }
  std::string version = DigestVersion(text);
  if (whole && before.change_ns <= began - kSettledSeconds * kNsPerSecond) Keep(name, before, version);
  return StorageResult::Done(std::move(text), std::move(version));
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
  const bool removed = fs::remove(root_ / name, ec);
  Drop(name);
  if (removed && !ec) return StorageResult::Done();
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
