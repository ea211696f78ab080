/*
 * Keeps files and folders in two containers and hands out open files that share their File objects
 * with the map. A handle therefore keeps its File alive after a rename or removal has changed what
 * the path names. One mutex guards the containers, the counters and the files' content; the
 * handles lock it through a reference to their MemoryFileSystem, which must outlive them. The
 * mutex isn't recursive, so the private helpers rely on the caller's lock and take none.
 */
#include "support/memory_file_system.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files.h"

namespace platform = quorl::platform;

namespace {

// Cuts at the last slash: "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".", which
// exists only once CreateFolders has made it.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Close gives up the lock that NewTemporaryFile set on the File. The destructor calls it too, so a
// handle dropped without Close doesn't leave the file locked.
class MemoryWritableFile : public platform::WritableFile {
 public:
  MemoryWritableFile(MemoryFileSystem& fs, std::string path, std::shared_ptr<MemoryFileSystem::File> file)
      : fs_(fs), path_(std::move(path)), file_(std::move(file)) {}
  ~MemoryWritableFile() override { (void)Close(); }
  const std::string& Path() const override { return path_; }
  int Append(std::string_view data) override {
    std::lock_guard<std::mutex> lock(fs_.mu_);
    file_->content.append(data);
    return 0;
  }
  int SetMode(unsigned mode) override {
    std::lock_guard<std::mutex> lock(fs_.mu_);
    fs_.Touch(*file_).mode = mode;
    return 0;
  }
  int Sync() override { return 0; }
  int Close() override {
    std::lock_guard<std::mutex> lock(fs_.mu_);
    file_->locked = false;
    return 0;
  }

 private:
  MemoryFileSystem& fs_;
  std::string path_;
  std::shared_ptr<MemoryFileSystem::File> file_;
};

// `held_` tells this handle's own lock from one that another handle has on the same File; without
// it the destructor would release a lock that isn't its own.
class MemoryLockFile : public platform::LockFile {
 public:
  MemoryLockFile(MemoryFileSystem& fs, std::string path, std::shared_ptr<MemoryFileSystem::File> file)
      : fs_(fs), path_(std::move(path)), file_(std::move(file)) {}
  ~MemoryLockFile() override {
    std::lock_guard<std::mutex> lock(fs_.mu_);
    if (held_) file_->locked = false;
  }
  int Lock(bool) override {
    std::lock_guard<std::mutex> lock(fs_.mu_);
    if (held_) return 0;
    if (file_->locked) return EWOULDBLOCK;
    file_->locked = held_ = true;
    return 0;
  }
  bool StillNamed() override {
    std::lock_guard<std::mutex> lock(fs_.mu_);
    auto it = fs_.files_.find(path_);
    // Compares File objects, not just names: if the path was removed and made anew, it leads to
    // another File, and a lock on this one no longer guards it.
    return it != fs_.files_.end() && it->second == file_;
  }
  std::string Read(std::size_t max_bytes) override {
    std::lock_guard<std::mutex> lock(fs_.mu_);
    return file_->content.substr(0, max_bytes);
  }
  int Write(const std::string& text) override {
    std::lock_guard<std::mutex> lock(fs_.mu_);
    fs_.Touch(*file_).content = text;
    return 0;
  }
  void Clear() noexcept override {
    std::lock_guard<std::mutex> lock(fs_.mu_);
    fs_.Touch(*file_).content.clear();
  }

 private:
  MemoryFileSystem& fs_;
  std::string path_;
  std::shared_ptr<MemoryFileSystem::File> file_;
  bool held_ = false;
};

std::optional<std::string> MemoryFileSystem::Content(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second->content;
}

std::vector<std::string> MemoryFileSystem::Paths() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> paths;
  for (const auto& [path, file] : files_) paths.push_back(path);
  return paths;
}

bool MemoryFileSystem::FolderOfExists(const std::string& path) const {
  return folders_.count(FolderOf(path)) != 0;
}

MemoryFileSystem::File* MemoryFileSystem::Find(const std::string& path) {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second.get();
}

int MemoryFileSystem::ReadFile(const std::string& path, bool, platform::ReadTarget& into, std::size_t& size) {
  std::lock_guard<std::mutex> lock(mu_);
  size = 0;
  const File* file = Find(path);
  if (file == nullptr) return folders_.count(path) != 0 ? EISDIR : ENOENT;
  // Asks for one byte more than the content, so the request is never for zero bytes, even for an
  // empty file; `size` leaves the extra byte out.
  char* room = into.Room(file->content.size() + 1, 0);
  if (room == nullptr) return ENOMEM;
  std::memcpy(room, file->content.data(), file->content.size());
  size = file->content.size();
  return 0;
}

int MemoryFileSystem::Status(const std::string& path, bool, platform::FileStatus& status) {
  std::lock_guard<std::mutex> lock(mu_);
  status = platform::FileStatus{};
  if (folders_.count(path) != 0) {
    status.kind = platform::FileKind::kFolder;
    status.mode = 0755;
    return 0;
  }
  const File* file = Find(path);
  if (file == nullptr) return ENOENT;
  status.kind = platform::FileKind::kFile;
  status.mode = file->mode;
  status.device = 1;
  // Inode numbers come from a counter that only grows, so a file made anew at an old path can be
  // told from the one before.
  status.inode = file->inode;
  status.change_ns = file->change;
  status.size = static_cast<long long>(file->content.size());
  return 0;
}

int MemoryFileSystem::ReadLink(const std::string&, std::string&) { return EINVAL; }

std::vector<std::string> MemoryFileSystem::ListFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> names;
  for (const auto& [path, file] : files_)
    if (FolderOf(path) == folder) names.push_back(path.substr(path.rfind('/') + 1));
  return names;
}

int MemoryFileSystem::SetMode(const std::string& path, unsigned mode) {
  std::lock_guard<std::mutex> lock(mu_);
  if (folders_.count(path) != 0) return 0;
  File* file = Find(path);
  if (file == nullptr) return ENOENT;
  Touch(*file).mode = mode;
  return 0;
}

int MemoryFileSystem::CreateFolders(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mu_);
  // Walks down the path: "/a/b" yields "/a", then "/a/b" once find returns npos and substr takes
  // the whole text. Inserting a folder that exists has no effect. If a part names a file, the
  // parents added before it stay.
  for (std::size_t at = 1; at != std::string::npos;) {
    at = folder.find('/', at + 1);
    const std::string part = folder.substr(0, at);
    if (files_.count(part) != 0) return ENOTDIR;
    folders_.insert(part);
  }
  return 0;
}

int MemoryFileSystem::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  return files_.erase(path) != 0 ? 0 : ENOENT;
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  if (!FolderOfExists(to)) return ENOENT;
  // The File itself moves to the new key, so its inode, mode and open handles go with it. A File
  // already at `to` loses its name and lives on only through its handles. Both checks come before
  // the erase, so a failed rename changes nothing.
  std::shared_ptr<File> file = std::move(it->second);
  files_.erase(it);
  Touch(*file);
  files_[to] = std::move(file);
  return 0;
}

int MemoryFileSystem::SyncFolder(const std::string&) { return 0; }

unsigned MemoryFileSystem::CreationMask() { return 022; }

std::unique_ptr<platform::WritableFile> MemoryFileSystem::NewTemporaryFile(const std::string& folder,
                                                                           int& err) {
  std::lock_guard<std::mutex> lock(mu_);
  if (folders_.count(folder) == 0) {
    err = ENOENT;
    return nullptr;
  }
  // The root is left out of the join, since "//name" would be a different key from "/name".
  const std::string path = (folder == "/" ? "" : folder) + "/" + platform::NewSaveTemporaryName(1);
  auto file = std::make_shared<File>();
  file->mode = 0600;
  file->inode = next_inode_++;
  file->locked = true;
  Touch(*file);
  files_[path] = file;
  return std::make_unique<MemoryWritableFile>(*this, path, std::move(file));
}

int MemoryFileSystem::RemoveAbandonedSaves(const std::string&) noexcept { return 0; }

std::unique_ptr<platform::LockFile> MemoryFileSystem::OpenLockFile(const std::string& path, bool,
                                                                   unsigned permissions, int& err) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = files_.find(path);
  if (it == files_.end()) {
    if (!FolderOfExists(path)) {
      err = ENOENT;
      return nullptr;
    }
    auto file = std::make_shared<File>();
    // Applies the mask that CreationMask reports: 0666 is stored as 0644. A file that already
    // exists keeps its mode.
    file->mode = permissions & ~022u;
    file->inode = next_inode_++;
    Touch(*file);
    it = files_.emplace(path, std::move(file)).first;
  }
  return std::make_unique<MemoryLockFile>(*this, path, it->second);
}
