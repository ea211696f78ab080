// The file-system stand-in: the few file operations the object model needs,
// in one place, each carried out by the file system in force
// (platform/file_system.h). Paths are UTF-8 text; both '/' and '\' separate folders in
// the name functions (documents written on other systems carry '\').
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::platform {

// Creates the folder and its missing parents; raises error 75 naming the
// folder when it cannot be created.
void CreateFolders(const std::string& folder);
// CreateFolders, then the folder itself kept to its owner (mode 0700). A
// mode that cannot be changed is left as it is.
void CreatePrivateFolders(const std::string& folder);

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// The names (not paths) of the regular files in a folder, sorted by name;
// empty when the folder does not exist. Temporary files of saves in progress
// (IsSaveTemporaryName) are left out.
std::vector<std::string> ListFiles(const std::string& folder);
// Deletes a file, read-only or not. True when it was deleted; never raises.
bool DeleteFileForced(const std::string& path) noexcept;
// The read-only attribute: no write permission bit set.
bool IsReadOnly(const std::string& path);
// Sets or clears the read-only attribute; raises error 53 when the file is
// missing, 75 when the mode cannot be changed.
void SetReadOnly(const std::string& path, bool read_only);
// The last path component without its extension ("a/b.c.xml" -> "b.c").
std::string GetBaseName(const std::string& path);
// The extension without its dot ("a/b.c.xml" -> "xml"; "" when none).
std::string GetExtensionName(const std::string& path);
// The last path component ("a\\b.xml" -> "b.xml").
std::string GetFileName(const std::string& path);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
// The whole file when `path` names a plain file itself, not through a
// symbolic link (the last component is opened without following links, so a
// link swapped in after a check is never read); nothing otherwise.
std::optional<std::string> ReadPlainFile(const std::string& path);
// How a save treats a symbolic link at the target's path: follow it (the
// link stays and the file it leads to is replaced), or replace the link
// itself with the new file (a store that must not write outside its folder).
enum class LinkRule { kFollow, kReplace };

// Why a replace failed: the errno value, and whether the target was refused
// because it is read-only (err is then EACCES).
struct ReplaceFailure {
  int err = 0;
  bool read_only = false;
};

// Writes a file whole, durably, in one step: the content goes to a temporary
// file beside the target, which is flushed to the disk, renamed over the
// target, and the folder flushed after it. A reader sees the old file or the
// new one, never part of one, and a failure leaves the old file as it was.
// An existing target keeps its permissions; a new one gets 0666 less the
// process's creation mask. Temporary files that an earlier save into the
// same folder left behind (its process was killed) are removed first. A
// read-only target is refused. Nothing when it succeeded. A `private_file`
// is written at mode 0600 whatever the target's mode was, and is never
// readable by others at any moment (its temporary file is made 0600).
std::optional<ReplaceFailure> ReplaceFile(const std::string& path, const std::string& content,
                                          LinkRule links = LinkRule::kFollow, bool private_file = false);
// ReplaceFile with its failures raised: a read-only target gives error 70
// (permission denied), any other failure error 75 naming the path and the
// reason.
void WriteFileAtomic(const std::string& path, const std::string& content);
// Whether `name` (a file name without folder) is one of the temporary files
// that ReplaceFile writes: ".quorl-save-<pid>-<16 hex digits>.tmp". Such a
// file is a save in progress or the remains of a killed one; ListFiles never
// shows one.
bool IsSaveTemporaryName(std::string_view name);
// A fresh name of that form for process `pid` (the rest drawn at random).
std::string NewSaveTemporaryName(long pid);
// Removes the temporary files of `folder` whose writing process is gone, and
// returns how many it removed. A writer holds a lock on its temporary file
// until it has renamed it; a temporary file that can be locked is abandoned,
// because the system releases the lock when the process ends, however it
// ends. Never raises; a file that cannot be examined stays.
int RemoveAbandonedSaves(const std::string& folder) noexcept;
// True when both paths name the same existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);
// Which file a path names (device and inode, links followed) and when its
// status (mode, links, content) last changed.
struct FileStamp {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long change_ns = 0;  // nanoseconds since the epoch
};
// The stamp of the file at `path`; nothing when it cannot be examined.
std::optional<FileStamp> GetFileStamp(const std::string& path);
// GetFileStamp, raising error 75 "<path>: <reason>" when the file cannot be
// examined.
FileStamp RequireFileStamp(const std::string& path);
// Why a file that holds secrets (passwords, password hashes) must not be
// trusted: it cannot be examined, or others than its owner may read or change
// it (any group or other permission bit set). "" when it is private. The text
// names the path, the mode and `what` the file holds ("the password") and says
// how to mend it; never the content.
std::string PrivateFileProblem(const std::string& path, const std::string& what);

}  // namespace quorl::platform
