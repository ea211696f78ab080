// The helpers that every group of pages shares (pages.h).
#include "server/pages.h"

namespace quorl::server {

// An absent parameter and one sent empty both give "", so a caller that must tell them apart has
// to look in params itself.
std::string FirstParam(const std::multimap<std::string, std::string>& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

std::string FirstParam(const PageRequest& req, const std::string& name) {
  return FirstParam(req.params, name);
}

std::string Printable(std::string text) {
  // The cast keeps bytes of 0x80 and up, such as those of UTF-8 letters, from comparing as
  // negative and being replaced.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

bool IsUsableName(const ObjectStorage& storage, const std::string& name) {
  return ObjectStorage::IsValidName(name) && !storage.IsReserved(name);
}

}  // namespace quorl::server
