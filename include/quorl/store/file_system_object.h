// quorl::FileSystemObject offers a host the file operations the library
// itself uses, and quorl::FileSystemObjectHandle hands one out ready-made in
// its fsoHandle property. Paths are UTF-8; the name functions accept both '/'
// and '\' between folders.
//
// Thread-safety: the operations may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

class QUORL_EXPORT FileSystemObject : public Object {
 public:
  // The attribute bits a file can carry.
  static constexpr int32_t kNormal = 0;
  static constexpr int32_t kReadOnly = 1;
  static constexpr int32_t kDirectory = 16;

  const char* ClassName() const override { return "FileSystemObject"; }

  bool FileExists(const std::string& path) const;
  bool FolderExists(const std::string& path) const;
  // The names of the regular files in the folder, sorted by name. Raises file
  // not found (53) naming the folder when it does not exist.
  std::vector<std::string> GetFolderFiles(const std::string& folder) const;
  // The attribute bits of a file or folder (kReadOnly when no write
  // permission is set, kDirectory for a folder). Raises file not found (53)
  // naming the path when nothing is there.
  int32_t GetFileAttributes(const std::string& path) const;
  // Deletes a file; with `force`, a read-only one too. Raises file not found
  // (53) when there is no such file, and permission denied (70) for a
  // read-only file without `force` or a file that cannot be removed.
  void DeleteFile(const std::string& path, bool force = false) const;
  // The last path component without its extension ("a/b.c.xml" -> "b.c").
  std::string GetBaseName(const std::string& path) const;
  // The extension without its dot ("a/b.c.xml" -> "xml"; "" when none).
  std::string GetExtensionName(const std::string& path) const;
};

class QUORL_EXPORT FileSystemObjectHandle : public Object {
 public:
  const char* ClassName() const override { return "FileSystemObjectHandle"; }

  FileSystemObjectHandle();

  // A FileSystemObject from creation on; a host may replace it with any value.
  const Variant& fsoHandle() const { return fsoHandle_; }
  void SetfsoHandle(Variant value) { fsoHandle_ = std::move(value); }

 private:
  Variant fsoHandle_;
};

}  // namespace quorl
