// The system's file system (POSIX calls), and the file system in force.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "platform/file_system.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace quorl::platform {

WritableFile::~WritableFile() = default;
LockFile::~LockFile() = default;
FileSystem::~FileSystem() = default;

namespace {

void Fill(const struct stat& st, FileStatus& status) {
  status.kind = S_ISREG(st.st_mode)   ? FileKind::kFile
                : S_ISDIR(st.st_mode) ? FileKind::kFolder
                : S_ISLNK(st.st_mode) ? FileKind::kLink
                                      : FileKind::kOther;
  status.mode = static_cast<unsigned>(st.st_mode & 07777);
  status.device = static_cast<unsigned long long>(st.st_dev);
  status.inode = static_cast<unsigned long long>(st.st_ino);
  status.change_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  status.size = static_cast<long long>(st.st_size);
}

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixWritableFile(const PosixWritableFile&) = delete;
  PosixWritableFile& operator=(const PosixWritableFile&) = delete;

  const std::string& Path() const override { return path_; }
  int Append(std::string_view data) override {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return 0;
  }
  int SetMode(unsigned mode) override { return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0 ? 0 : errno; }
  int Sync() override { return ::fsync(fd_) == 0 ? 0 : errno; }
  int Close() override {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  std::string path_;
  int fd_;
};

class PosixLockFile : public LockFile {
 public:
  PosixLockFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixLockFile() override {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  PosixLockFile(const PosixLockFile&) = delete;
  PosixLockFile& operator=(const PosixLockFile&) = delete;

  int Lock(bool wait) override {
    for (;;) {
      if (::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) return 0;
      if (errno != EINTR) return errno;
    }
  }
  bool StillNamed() override {
    struct stat held, now;
    return ::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
           held.st_ino == now.st_ino;
  }
  std::string Read(std::size_t max_bytes) override {
    std::string text;
    char buf[256];
    off_t at = 0;
    while (text.size() < max_bytes) {
      const std::size_t want = std::min(sizeof buf, max_bytes - text.size());
      const ssize_t n = ::pread(fd_, buf, want, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    return text;
  }
  int Write(const std::string& text) override {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      done += static_cast<std::size_t>(n);
    }
    return ::ftruncate(fd_, static_cast<off_t>(text.size())) == 0 ? 0 : errno;
  }
  void Clear() noexcept override { (void)::ftruncate(fd_, 0); }

 private:
  std::string path_;
  int fd_;
};

class Posix : public FileSystem {
 public:
  int ReadFile(const std::string& path, bool plain_only, ReadTarget& into, std::size_t& size) override {
    size = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (plain_only ? O_NOFOLLOW | O_NONBLOCK : 0));
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return err;
    }
    if (plain_only && !S_ISREG(st.st_mode)) {
      ::close(fd);
      return EINVAL;
    }
    // One byte more than the file holds, so that the read finding its end
    // needs no larger room.
    std::size_t capacity = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 1 << 16;
    char* data = into.Room(capacity, 0);
    int err = data == nullptr ? ENOMEM : 0;
    std::size_t got = 0;
    while (err == 0) {
      if (got == capacity) {  // it grew, or has no size
        capacity *= 2;
        data = into.Room(capacity, got);
        if (data == nullptr) {
          err = ENOMEM;
          break;
        }
      }
      const ssize_t n = ::read(fd, data + got, capacity - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    size = got;
    return err;
  }

  int Status(const std::string& path, bool follow_links, FileStatus& status) override {
    struct stat st;
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return errno;
    Fill(st, status);
    return 0;
  }

  int ReadLink(const std::string& path, std::string& target) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= link.size())
      return ENAMETOOLONG;  // the link changed while it was read
    link.resize(static_cast<std::size_t>(n));
    target = std::move(link);
    return 0;
  }

  std::vector<std::string> ListFolder(const std::string& folder) override {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code ec2;
      if (it->is_regular_file(ec2)) names.push_back(it->path().filename().string());
    }
    return names;
  }

  int SetMode(const std::string& path, unsigned mode) override {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
  }

  int CreateFolders(const std::string& folder) override {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return ec.value();
  }

  int Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int SyncFolder(const std::string& folder) override {
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return errno;
    // File systems that cannot flush a folder say EINVAL.
    int err = ::fsync(dfd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(dfd);
    return err;
  }

  // Read without changing it (umask() can only be read by setting it, which
  // would race with other threads).
  unsigned CreationMask() override {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0)
        return static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
  }

  // The lock is taken at once; a cleaner may still take the file in the
  // moment between its creation and the lock, so the file is checked to be
  // still in place once the lock is held.
  std::unique_ptr<WritableFile> NewTemporaryFile(const std::string& folder, int& err) override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp_path = folder + "/" + NewSaveTemporaryName(static_cast<long>(::getpid()));
      int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        err = errno;
        return nullptr;
      }
      // A file system without locks cannot tell a cleaner either way; the
      // cleaner then leaves every temporary file alone.
      while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
      struct stat held, named;
      if (::fstat(fd, &held) == 0 && ::lstat(temp_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino)
        return std::make_unique<PosixWritableFile>(std::move(temp_path), fd);
      ::close(fd);  // a cleaner removed it before the lock: start over
    }
    err = EEXIST;
    return nullptr;
  }

  int RemoveAbandonedSaves(const std::string& folder) noexcept override {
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

  std::unique_ptr<LockFile> OpenLockFile(const std::string& path, bool refuse_links, unsigned permissions,
                                         int& err) override {
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (refuse_links ? O_NOFOLLOW : 0);
    int fd = ::open(path.c_str(), flags, static_cast<mode_t>(permissions));
    if (fd < 0) {
      err = errno;
      return nullptr;
    }
    return std::make_unique<PosixLockFile>(path, fd);
  }
};

}  // namespace

std::shared_ptr<FileSystem> PosixFileSystem() {
  // Never destroyed: files may be written while static objects go away.
  static const auto* posix = new std::shared_ptr<FileSystem>(std::make_shared<Posix>());
  return *posix;
}

Replaceable<FileSystem>& InstalledFileSystem() {
  static Replaceable<FileSystem> slot;
  return slot;
}

FileSystem& GetFileSystem() {
  // The system's file system is looked up once; then one atomic load per operation.
  static FileSystem& posix = *PosixFileSystem();
  static Replaceable<FileSystem>& slot = InstalledFileSystem();
  return slot.Get(posix);
}

}  // namespace quorl::platform
