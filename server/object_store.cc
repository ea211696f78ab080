#include <cstdio>
#include <fstream>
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
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

ObjectStore::ObjectStore(fs::path root) : root_(std::move(root)) { fs::create_directories(root_); }

bool ObjectStore::IsValidName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool ObjectStore::Exists(const std::string& name) const {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(root_ / name, ec));
}

std::optional<std::string> ObjectStore::Read(const std::string& name) const {
  return platform::ReadFile((root_ / name).string());
}

std::string ObjectStore::Replace(const std::string& name, const std::string& text) {
  fs::path temp;
  {
    // A name of its own, not derived from the target's, so that a long
    // target name cannot make it too long.
    std::lock_guard<std::mutex> lock(temp_mu_);
    char temp_name[64];
    std::snprintf(temp_name, sizeof temp_name, ".saving.%llu.%08llx",
                  static_cast<unsigned long long>(++temp_counter_),
                  static_cast<unsigned long long>(random_() & 0xffffffffu));
    temp = root_ / temp_name;
  }
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return "Could not save \"" + Printable(name) + "\"";
    }
  }
  std::error_code ec;
  fs::rename(temp, root_ / name, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return "Could not save \"" + Printable(name) + "\": " + ec.message();
  }
  return "";
}

std::string ObjectStore::Remove(const std::string& name) {
  std::error_code ec;
  if (!fs::remove(root_ / name, ec) || ec) return "Could not delete \"" + Printable(name) + "\": " + ec.message();
  return "";
}

}  // namespace quorl::server
