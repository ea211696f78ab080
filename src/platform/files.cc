#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "quorl/frame/error.h"

namespace fs = std::filesystem;

namespace quorl::platform {

namespace {

std::string::size_type LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string Reason(int err) { return std::strerror(err); }

// The process's file-creation mask, read without changing it (umask() can
// only be read by setting it, which would race with other threads).
mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (!it->is_regular_file(ec2)) continue;
    std::string name = it->path().filename().string();
    if (!IsSaveTemporaryName(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool DeleteFileForced(const std::string& path) noexcept {
  // Removing a directory entry needs write access to the folder, not to the
  // file, so a read-only file goes too.
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool IsReadOnly(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

void SetReadOnly(const std::string& path, bool read_only) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) RaiseRuntime(errc::kFileNotFound, path);
  mode_t mode = st.st_mode & 07777;
  if (read_only) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (::chmod(path.c_str(), mode) != 0) RaiseRuntime(errc::kPathFileAccess, path + ": " + Reason(errno));
}

std::string GetFileName(const std::string& path) {
  auto sep = LastSeparator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string GetBaseName(const std::string& path) {
  std::string name = GetFileName(path);
  auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetExtensionName(const std::string& path) {
  std::string name = GetFileName(path);
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

namespace {

// The whole of what `path` opens to with `flags` added (a plain file only
// when `plain_only`), read to its end even when it grows meanwhile.
std::optional<std::string> ReadWhole(const std::string& path, int flags, bool plain_only) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || !plain_only)) {
    std::string buffer;
    // One byte more than the file holds, so that the read finding its end
    // needs no larger buffer.
    buffer.resize(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
    std::size_t got = 0;
    bool ok = true;
    for (;;) {
      if (got == buffer.size()) buffer.resize(buffer.size() * 2);  // it grew, or has no size
      const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (ok) {
      buffer.resize(got);
      text = std::move(buffer);
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

std::optional<std::string> ReadFile(const std::string& path) { return ReadWhole(path, 0, false); }

std::optional<std::string> ReadPlainFile(const std::string& path) {
  return ReadWhole(path, O_NOFOLLOW | O_NONBLOCK, true);
}

namespace {

constexpr std::string_view kTempPrefix = ".quorl-save-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr int kMaxLinkHops = 40;  // as the kernel's own limit on link chains

// The folder part of a path ("." when it has none); only '/' separates
// folders on this system.
std::string FolderOf(const std::string& path) {
  auto sep = path.rfind('/');
  if (sep == std::string::npos) return ".";
  if (sep == 0) return "/";
  return path.substr(0, sep);
}

// The file a save of `path` replaces: `path` itself, or, when it is a
// symbolic link, the end of its chain of links (which need not exist yet).
// False with errno set when the chain cannot be read or is too long.
bool ResolveLinks(std::string& path) {
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (hops == kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) >= link.size()) {
      errno = ENAMETOOLONG;  // the link changed while it was read
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    path = (link.empty() || link[0] == '/') ? link : FolderOf(path) + "/" + link;
  }
}

std::string NewTempName() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  char name[64];
  std::snprintf(name, sizeof name, "%.*s%ld-%016llx%.*s", static_cast<int>(kTempPrefix.size()),
                kTempPrefix.data(), static_cast<long>(::getpid()), static_cast<unsigned long long>(random()),
                static_cast<int>(kTempSuffix.size()), kTempSuffix.data());
  return name;
}

// Creates a temporary file in `folder` and locks it for as long as `fd`
// stays open. The lock is what tells a cleaner that the writer is alive; a
// cleaner may still take a file in the moment between its creation and the
// lock, so the file is checked to be still in place once the lock is held.
int CreateLockedTemp(const std::string& folder, std::string& temp_path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = folder + "/" + NewTempName();
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A file system without locks cannot tell a cleaner either way; the
    // cleaner then leaves every temporary file alone.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::lstat(temp_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return fd;
    ::close(fd);  // a cleaner removed it before the lock: start over
  }
  errno = EEXIST;
  return -1;
}

int WriteAll(int fd, const std::string& content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Flushes a folder's entries, so that a rename in it survives a power loss.
// File systems that cannot flush a folder say EINVAL; that is no failure.
int SyncFolder(const std::string& folder) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno;
  int err = ::fsync(dfd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(dfd);
  return err;
}

}  // namespace

bool IsSaveTemporaryName(std::string_view name) {
  if (name.size() <= kTempPrefix.size() + kTempSuffix.size() ||
      name.substr(0, kTempPrefix.size()) != kTempPrefix ||
      name.substr(name.size() - kTempSuffix.size()) != kTempSuffix)
    return false;
  std::string_view middle =
      name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  auto dash = middle.find('-');
  if (dash == 0 || dash == std::string_view::npos || middle.size() - dash - 1 != 16) return false;
  for (std::size_t i = 0; i < middle.size(); ++i) {
    char c = middle[i];
    bool ok =
        i < dash ? (c >= '0' && c <= '9') : i == dash || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!ok) return false;
  }
  return true;
}

int RemoveAbandonedSaves(const std::string& folder) noexcept {
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  DIR* dir = ::fdopendir(dfd);
  if (dir == nullptr) {
    ::close(dfd);
    return 0;
  }
  int removed = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (!IsSaveTemporaryName(entry->d_name)) continue;
    // O_NONBLOCK: opening something that is not a plain file must not hang.
    int fd = ::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    // Locked: its writer is still at work. Checked again by name under the
    // lock, so that only the file that was examined is removed.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino && ::unlinkat(dfd, entry->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

std::optional<ReplaceFailure> ReplaceFile(const std::string& path, const std::string& content, LinkRule links,
                                          bool private_file) {
  if (path.empty()) return ReplaceFailure{ENOENT, false};
  std::string target = path;
  if (links == LinkRule::kFollow && !ResolveLinks(target)) return ReplaceFailure{errno, false};
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (links == LinkRule::kReplace) {
    // The link itself is replaced; what it leads to is never looked at.
    struct stat lst;
    if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) exists = false;
  }
  if (exists && S_ISDIR(st.st_mode)) return ReplaceFailure{EISDIR, false};
  if (exists && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return ReplaceFailure{EACCES, true};

  const std::string folder = FolderOf(target);
  RemoveAbandonedSaves(folder);
  std::string temp;
  int fd = CreateLockedTemp(folder, temp);
  if (fd < 0) return ReplaceFailure{errno, false};
  int err = WriteAll(fd, content);
  // Keep the permissions of the file being replaced; a new file gets the
  // usual mode for documents (the temporary file was made 0600).
  mode_t mode = private_file ? 0600 : exists ? (st.st_mode & 07777) : (0666 & ~ProcessUmask());
  if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(temp.c_str());
  // Closed only now: the lock must outlast the temporary name.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) err = SyncFolder(folder);
  if (err != 0) return ReplaceFailure{err, false};
  return std::nullopt;
}

void WriteFileAtomic(const std::string& path, const std::string& content) {
  if (path.empty()) RaiseRuntime(errc::kPathFileAccess, "empty file name");
  std::optional<ReplaceFailure> failure = ReplaceFile(path, content);
  if (!failure) return;
  if (failure->read_only) RaiseRuntime(errc::kPermissionDenied, path + ": the file is read-only");
  if (failure->err == EISDIR) RaiseRuntime(errc::kPathFileAccess, path + ": is a folder");
  RaiseRuntime(errc::kPathFileAccess, path + ": " + Reason(failure->err));
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.device = static_cast<unsigned long long>(st.st_dev);
  stamp.inode = static_cast<unsigned long long>(st.st_ino);
  stamp.change_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return stamp;
}

}  // namespace

std::optional<FileStamp> GetFileStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StampOf(st);
}

FileStamp RequireFileStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) RaiseRuntime(errc::kPathFileAccess, path + ": " + std::strerror(errno));
  return StampOf(st);
}

void CreateFolders(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) RaiseRuntime(errc::kPathFileAccess, folder + ": " + ec.message());
}

void CreatePrivateFolders(const std::string& folder) {
  CreateFolders(folder);
  (void)::chmod(folder.c_str(), 0700);
}

std::string PrivateFileProblem(const std::string& path, const std::string& what) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if ((st.st_mode & 077) == 0) return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return path + " has mode " + mode + ": others may read or change " + what + " (chmod 600 " + path + ")";
}

}  // namespace quorl::platform
