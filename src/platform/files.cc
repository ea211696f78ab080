/*
 * Builds the library's file operations from single calls on the file system in force. Queries turn
 * a failed call into false, nothing or an empty result, while the operations that must succeed
 * raise an error carrying the path. ReplaceFile is the core: it settles the target, fills a locked
 * temporary file beside it, renames that over the target and flushes the folder. WriteFileAtomic
 * raises the failures that ReplaceFile returns. Saving, listing and cleaning up share one form of
 * temporary name, so NewSaveTemporaryName and IsSaveTemporaryName must change together.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

#include "platform/file_system.h"
#include "quorl/frame/error.h"

namespace quorl::platform {

namespace {

std::string::size_type LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string Reason(int err) { return std::strerror(err); }

// Write permission for owner, group and others; a file counts as read-only only when all three are
// clear, so 0444 does and 0464 does not.
constexpr unsigned kWriteBits = 0222;

// The status of what `path` names, links followed; nothing when it cannot be
// examined.
std::optional<FileStatus> StatusOf(const std::string& path) {
  FileStatus status;
  if (path.empty() || GetFileSystem().Status(path, true, status) != 0) return std::nullopt;
  return status;
}

}  // namespace

bool FileExists(const std::string& path) {
  auto status = StatusOf(path);
  // Links are followed, so a link to a file counts, and a link that leads nowhere gives false.
  return status && status->kind == FileKind::kFile;
}

bool FolderExists(const std::string& path) {
  auto status = StatusOf(path);
  return status && status->kind == FileKind::kFolder;
}

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> names = GetFileSystem().ListFolder(folder);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) { return IsSaveTemporaryName(name); }),
              names.end());
  std::sort(names.begin(), names.end());
  return names;
}

bool DeleteFileForced(const std::string& path) noexcept {
  // Removing a directory entry needs write access to the folder, not to the
  // file, so a read-only file goes too.
  FileSystem& fs = GetFileSystem();
  FileStatus status;
  // The status is taken without following links, so a link is itself deleted, even one that leads
  // to a folder or to nothing.
  if (path.empty() || fs.Status(path, false, status) != 0 || status.kind == FileKind::kFolder) return false;
  return fs.Remove(path) == 0;
}

bool IsReadOnly(const std::string& path) {
  FileStatus status;
  if (GetFileSystem().Status(path, true, status) != 0) return false;
  return (status.mode & kWriteBits) == 0;
}

void SetReadOnly(const std::string& path, bool read_only) {
  FileSystem& fs = GetFileSystem();
  FileStatus status;
  if (fs.Status(path, true, status) != 0) RaiseRuntime(errc::kFileNotFound, path);
  unsigned mode = status.mode;
  if (read_only) {
    mode &= ~kWriteBits;
  } else {
    // Only the owner's write bit comes back: 0664 made read-only becomes 0444, and clearing that
    // gives 0644.
    mode |= 0200;
  }
  if (int err = fs.SetMode(path, mode); err != 0)
    RaiseRuntime(errc::kPathFileAccess, path + ": " + Reason(err));
}

std::string GetFileName(const std::string& path) {
  auto sep = LastSeparator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string GetBaseName(const std::string& path) {
  std::string name = GetFileName(path);
  // Searching the name alone keeps a dot in a folder from counting. A name such as ".profile" has
  // an empty base name and the extension "profile".
  auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetExtensionName(const std::string& path) {
  std::string name = GetFileName(path);
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

namespace {

class TextTarget : public ReadTarget {
 public:
  explicit TextTarget(std::string& text) : text_(text) {}
  char* Room(std::size_t capacity, std::size_t) override {
    // resize keeps the bytes already read, so the kept count is not needed here. It may move the
    // text, so a pointer from an earlier call must not be used again.
    text_.resize(capacity);
    return text_.data();
  }

 private:
  std::string& text_;
};

std::optional<std::string> ReadWhole(const std::string& path, bool plain_only) {
  std::string text;
  TextTarget target(text);
  std::size_t size = 0;
  if (GetFileSystem().ReadFile(path, plain_only, target, size) != 0) return std::nullopt;
  // The room asked for may be larger than the file, so the text is cut to the bytes really read.
  text.resize(size);
  return text;
}

}  // namespace

std::optional<std::string> ReadFile(const std::string& path) { return ReadWhole(path, false); }

std::optional<std::string> ReadPlainFile(const std::string& path) { return ReadWhole(path, true); }

namespace {

constexpr std::string_view kTempPrefix = ".quorl-save-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr int kMaxLinkHops = 40;  // as the kernel's own limit on link chains

// The folder part of a path ("." when it has none); only '/' separates
// folders on this system.
std::string FolderOf(const std::string& path) {
  auto sep = path.rfind('/');
  if (sep == std::string::npos) return ".";
  // Without this case "/a" would give an empty folder name instead of the root.
  if (sep == 0) return "/";
  return path.substr(0, sep);
}

// The file a save of `path` replaces: `path` itself, or, when it is a
// symbolic link, the end of its chain of links (which need not exist yet).
// An errno value when the chain cannot be read or is too long.
int ResolveLinks(FileSystem& fs, std::string& path) {
  for (int hops = 0;; ++hops) {
    FileStatus status;
    // A failed status also ends the walk with 0, which lets a save create the file that a dangling
    // link names.
    if (fs.Status(path, false, status) != 0 || status.kind != FileKind::kLink) return 0;
    // Tested only once another link is found, so a chain of 40 links passes and the 41st gives
    // ELOOP.
    if (hops == kMaxLinkHops) return ELOOP;
    std::string link;
    if (int err = fs.ReadLink(path, link); err != 0) return err;
    // A relative link is read from the folder that holds it: "a/b" leading to "../c" becomes
    // "a/../c".
    path = (link.empty() || link[0] == '/') ? link : FolderOf(path) + "/" + link;
  }
}

}  // namespace

bool IsSaveTemporaryName(std::string_view name) {
  // The length test comes first, so that prefix and suffix cannot overlap and the lengths computed
  // below cannot wrap around.
  if (name.size() <= kTempPrefix.size() + kTempSuffix.size() ||
      name.substr(0, kTempPrefix.size()) != kTempPrefix ||
      name.substr(name.size() - kTempSuffix.size()) != kTempSuffix)
    return false;
  std::string_view middle =
      name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  auto dash = middle.find('-');
  // There must be at least one digit before the dash and exactly 16 after it: "123-" and 16 digits
  // is 20 characters, and 20 - 3 - 1 = 16.
  if (dash == 0 || dash == std::string_view::npos || middle.size() - dash - 1 != 16) return false;
  for (std::size_t i = 0; i < middle.size(); ++i) {
    char c = middle[i];
    bool ok =
        i < dash ? (c >= '0' && c <= '9') : i == dash || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!ok) return false;
  }
  return true;
}

std::string NewSaveTemporaryName(long pid) {
  // One generator per thread, so that concurrent saves need no lock to draw a name.
  thread_local std::mt19937_64 random{std::random_device{}()};
  char name[64];
  // The zero padding always yields the 16 digits that IsSaveTemporaryName demands. With a process
  // number of 20 characters the name takes 12 + 20 + 1 + 16 + 4 = 53, which fits the buffer with
  // its terminator.
  std::snprintf(name, sizeof name, "%.*s%ld-%016llx%.*s", static_cast<int>(kTempPrefix.size()),
                kTempPrefix.data(), pid, static_cast<unsigned long long>(random()),
                static_cast<int>(kTempSuffix.size()), kTempSuffix.data());
  return name;
}

int RemoveAbandonedSaves(const std::string& folder) noexcept {
  return GetFileSystem().RemoveAbandonedSaves(folder);
}

std::optional<ReplaceFailure> ReplaceFile(const std::string& path, const std::string& content, LinkRule links,
                                          bool private_file) {
  if (path.empty()) return ReplaceFailure{ENOENT, false};
  FileSystem& fs = GetFileSystem();
  std::string target = path;
  if (links == LinkRule::kFollow) {
    if (int err = ResolveLinks(fs, target); err != 0) return ReplaceFailure{err, false};
  }
  FileStatus st;
  bool exists = fs.Status(target, true, st) == 0;
  if (links == LinkRule::kReplace) {
    // The link itself is replaced; what it leads to is never looked at.
    FileStatus lst;
    // Treating the target as absent also skips the folder and read-only checks below, and keeps
    // the linked file's mode from being copied.
    if (fs.Status(target, false, lst) == 0 && lst.kind == FileKind::kLink) exists = false;
  }
  if (exists && st.kind == FileKind::kFolder) return ReplaceFailure{EISDIR, false};
  // A rename needs write access to the folder, not to the file, so it would replace a read-only
  // target unless that is refused here.
  if (exists && (st.mode & kWriteBits) == 0) return ReplaceFailure{EACCES, true};

  const std::string folder = FolderOf(target);
  fs.RemoveAbandonedSaves(folder);
  int err = 0;
  // The temporary file has to be in the target's own folder, because a rename cannot cross from
  // one file system to another.
  std::unique_ptr<WritableFile> temp = fs.NewTemporaryFile(folder, err);
  if (!temp) return ReplaceFailure{err, false};
  err = temp->Append(content);
  // Keep the permissions of the file being replaced; a new file gets the
  // usual mode for documents (the temporary file was made 0600).
  const unsigned mode = private_file ? 0600 : exists ? st.mode : (0666 & ~fs.CreationMask());
  // err holds the first failure, and each later step runs only while it is 0. Sync must precede
  // Rename, or a crash could leave the target's name on content that never reached the disk.
  if (err == 0) err = temp->SetMode(mode);
  if (err == 0) err = temp->Sync();
  if (err == 0) err = fs.Rename(temp->Path(), target);
  // After a failed step the temporary name still exists and is removed; the result is ignored so
  // that the first error is the one reported.
  if (err != 0) fs.Remove(temp->Path());
  // Closed only now: the lock must outlast the temporary name.
  if (int closed = temp->Close(); closed != 0 && err == 0) err = closed;
  // The rename is made durable by flushing the folder.
  if (err == 0) err = fs.SyncFolder(folder);
  if (err != 0) return ReplaceFailure{err, false};
  return std::nullopt;
}

void WriteFileAtomic(const std::string& path, const std::string& content) {
  if (path.empty()) RaiseRuntime(errc::kPathFileAccess, "empty file name");
  std::optional<ReplaceFailure> failure = ReplaceFile(path, content);
  if (!failure) return;
  // Tested by its flag, because EACCES can also come from another step, such as creating the
  // temporary file in a folder that is not writable.
  if (failure->read_only) RaiseRuntime(errc::kPermissionDenied, path + ": the file is read-only");
  if (failure->err == EISDIR) RaiseRuntime(errc::kPathFileAccess, path + ": is a folder");
  RaiseRuntime(errc::kPathFileAccess, path + ": " + Reason(failure->err));
}

bool SameFile(const std::string& a, const std::string& b) {
  FileSystem& fs = GetFileSystem();
  FileStatus sa, sb;
  // A path that cannot be examined matches nothing, so two equal names of a missing file give
  // false.
  if (fs.Status(a, true, sa) != 0 || fs.Status(b, true, sb) != 0) return false;
  // Inode numbers are unique only within one device, so both must agree.
  return sa.device == sb.device && sa.inode == sb.inode;
}

namespace {

FileStamp StampOf(const FileStatus& status) {
  // A file replaced by rename shows up as another inode, and one changed in place as a later
  // change time.
  return FileStamp{status.device, status.inode, status.change_ns};
}

}  // namespace

std::optional<FileStamp> GetFileStamp(const std::string& path) {
  FileStatus status;
  if (GetFileSystem().Status(path, true, status) != 0) return std::nullopt;
  return StampOf(status);
}

FileStamp RequireFileStamp(const std::string& path) {
  FileStatus status;
  if (int err = GetFileSystem().Status(path, true, status); err != 0)
    RaiseRuntime(errc::kPathFileAccess, path + ": " + Reason(err));
  return StampOf(status);
}

void CreateFolders(const std::string& folder) {
  if (int err = GetFileSystem().CreateFolders(folder); err != 0)
    RaiseRuntime(errc::kPathFileAccess,
                 folder + ": " + std::error_code(err, std::system_category()).message());
}

void CreatePrivateFolders(const std::string& folder) {
  // Comes first because the folder must exist before its mode can be set. Parents created on the
  // way are not narrowed to 0700.
  CreateFolders(folder);
  (void)GetFileSystem().SetMode(folder, 0700);
}

std::string PrivateFileProblem(const std::string& path, const std::string& what) {
  FileStatus status;
  if (int err = GetFileSystem().Status(path, true, status); err != 0) return path + ": " + Reason(err);
  // Checks the group and other bits only: 0600 leaves 0 and passes, 0640 leaves 040 and is
  // reported.
  if ((status.mode & 077) == 0) return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", status.mode & 07777);
  return path + " has mode " + mode + ": others may read or change " + what + " (chmod 600 " + path + ")";
}

}  // namespace quorl::platform
