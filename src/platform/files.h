// The file-system stand-in: the few file operations the object model needs,
// in one place. Paths are UTF-8 text; both '/' and '\' separate folders in
// the name functions (documents written on other systems carry '\').
#pragma once

#include <optional>
#include <string>
#include <vector>


namespace quorl::platform {

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// The names (not paths) of the regular files in a folder, sorted by name;
// empty when the folder does not exist.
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
// Writes a file whole: the content goes to a temporary file beside the
// target, which is then renamed over it, so a failure leaves the old file as
// it was. A read-only target is refused with error 70 (permission denied);
// any other failure raises error 75 naming the path and the reason.
void WriteFileAtomic(const std::string& path, const std::string& content);
// True when both paths name the same existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace quorl::platform
