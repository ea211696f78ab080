/*
 * Answers file and folder questions by passing them to the platform layer, and turns a missing
 * path or a refused delete into a raised runtime error, so callers get no error code to test.
 */
#include "quorl/store/file_system_object.h"

#include "platform/files.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"

namespace quorl {

bool FileSystemObject::FileExists(const std::string& path) const { return platform::FileExists(path); }

bool FileSystemObject::FolderExists(const std::string& path) const { return platform::FolderExists(path); }

std::vector<std::string> FileSystemObject::GetFolderFiles(const std::string& folder) const {
  if (!platform::FolderExists(folder)) RaiseRuntime(errc::kFileNotFound, folder);
  return platform::ListFiles(folder);
}

int32_t FileSystemObject::GetFileAttributes(const std::string& path) const {
  // Folders are settled first, so the file check below raises only for a path that is neither; a
  // read-only folder yields kDirectory | kReadOnly.
  if (platform::FolderExists(path)) return kDirectory | (platform::IsReadOnly(path) ? kReadOnly : kNormal);
  if (!platform::FileExists(path)) RaiseRuntime(errc::kFileNotFound, path);
  return platform::IsReadOnly(path) ? kReadOnly : kNormal;
}

void FileSystemObject::DeleteFile(const std::string& path, bool force) const {
  if (!platform::FileExists(path)) RaiseRuntime(errc::kFileNotFound, path);
  // This is the one place `force` counts: the same platform call deletes either way, so without
  // this test an unforced delete would reach it for read-only files too.
  if (!force && platform::IsReadOnly(path)) RaiseRuntime(errc::kPermissionDenied, path);
  // Whatever the cause, a failed delete is raised as permission denied.
  if (!platform::DeleteFileForced(path)) RaiseRuntime(errc::kPermissionDenied, path);
}

std::string FileSystemObject::GetBaseName(const std::string& path) const {
  return platform::GetBaseName(path);
}

std::string FileSystemObject::GetExtensionName(const std::string& path) const {
  return platform::GetExtensionName(path);
}

FileSystemObjectHandle::FileSystemObjectHandle() : fsoHandle_(std::make_shared<FileSystemObject>()) {}

QUORL_REGISTER_CLASS(FileSystemObjectHandle)

}  // namespace quorl
