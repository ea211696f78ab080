#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "quorl/frame/error.h"

namespace quorl::platform {

void CreateFolders(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) RaiseRuntime(errc::kPathFileAccess, folder + ": " + ec.message());
}

FileLock::FileLock(const std::string& lock_path, Mode mode) {
  for (;;) {
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) RaiseRuntime(errc::kPathFileAccess, lock_path + ": " + std::strerror(errno));
    while (::flock(fd, mode == Mode::kTry ? LOCK_EX | LOCK_NB : LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      if (mode == Mode::kTry && err == EWOULDBLOCK) return;
      RaiseRuntime(errc::kPathFileAccess, lock_path + ": " + std::strerror(err));
    }
    // The holder before us may have removed the file after we opened it:
    // then the lock is on a file nobody else will open, and we start again.
    struct stat held, now;
    if (::fstat(fd, &held) == 0 && ::stat(lock_path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
      fd_ = fd;
      return;
    }
    ::close(fd);
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

}  // namespace quorl::platform
