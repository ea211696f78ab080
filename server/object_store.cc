/*
 * Keeps documents as files directly under one root folder, created on construction if absent. The
 * methods join a name to the root as given, so callers must pass it through IsValidName first.
 * Replace and Remove return an empty string on success, otherwise a message.
 */
#include <cstring>
#include <system_error>

#include "platform/files.h"
#include "server/pages.h"

namespace quorl::server {

namespace fs = std::filesystem;

std::string FirstParam(const PageRequest& req, const std::string& name) {
  auto it = req.params.find(name);
  return it == req.params.end() ? std::string() : it->second;
}

std::string Printable(const std::string& name) {
  std::string out = name;
  // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative where char is
  // signed.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

ObjectStore::ObjectStore(fs::path root) : root_(std::move(root)) { fs::create_directories(root_); }

bool ObjectStore::IsValidName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; without it the literal would end there.
  if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
  // The temporary files of saves in progress are the store's own.
  return !platform::IsSaveTemporaryName(name);
}

std::vector<std::string> ObjectStore::Names() const { return platform::ListFiles(root_.string()); }

bool ObjectStore::Exists(const std::string& name) const {
  std::error_code ec;
  // A symbolic link counts as absent, even one to a regular file, because symlink_status does not
  // follow it.
  return fs::is_regular_file(fs::symlink_status(root_ / name, ec));
}

std::optional<std::string> ObjectStore::Read(const std::string& name) const {
  return platform::ReadFile((root_ / name).string());
}

std::string ObjectStore::Replace(const std::string& name, const std::string& text) {
  // A link in the root is replaced, never followed out of it.
  auto failure = platform::ReplaceFile((root_ / name).string(), text, platform::LinkRule::kReplace);
  if (!failure) return "";
  return "Could not save \"" + Printable(name) + "\": " + std::strerror(failure->err);
}

std::string ObjectStore::Remove(const std::string& name) {
  std::error_code ec;
  // remove returns false with no error set when nothing has that name, so a missing file also gets
  // a message.
  if (!fs::remove(root_ / name, ec) || ec) return "Could not delete \"" + Printable(name) + "\": " + ec.message();
  return "";
}

}  // namespace quorl::server
