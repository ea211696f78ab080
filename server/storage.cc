#include "server/storage.h"

#include <algorithm>
#include <pugixml.hpp>

#include "frame/hex_text.h"
#include "frame/text.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/xml.h"

namespace quorl::server {

bool ObjectStorage::IsValidName(const std::string& name) {
  // Longer names are refused by the file systems a folder store lives on
  // (a file name holds at most 255 bytes there).
  constexpr std::size_t kMaxNameBytes = 255;
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool ObjectStorage::IsFolderOwnName(const std::string& name) {
  // A lock file replaced or deleted under its holder would let two writers
  // in at once.
  return platform::IsSaveTemporaryName(name) || frame::EndsWith(name, ".lock");
}

bool ObjectStorage::IsUnlistedName(const std::string& name) {
  constexpr std::size_t kTail = 11;  // ".tmp-" and six characters
  return name.rfind(".saving.", 0) == 0 ||
         (name.size() >= kTail && name.compare(name.size() - kTail, 5, ".tmp-") == 0);
}

std::string ObjectStorage::DigestVersion(const std::string& text) {
  return frame::HexText(platform::Sha256(text));
}

bool ExpectedVersion::Admits(const std::string& current) const {
  if (!conditional_) return true;
  if (any_) return current != kAbsentVersion;
  return std::find(versions_.begin(), versions_.end(), current) != versions_.end();
}

const std::filesystem::path& ObjectStorage::Root() const {
  static const std::filesystem::path kNone;
  return kNone;
}

std::optional<DocumentIndex> IndexDocument(const std::string& text) {
  pugi::xml_document doc;
  if (!xml::Parse(doc, text)) return std::nullopt;
  DocumentIndex index;
  pugi::xml_node root = doc.document_element();
  index.root = root.name();
  if (pugi::xml_node title = xml::FirstElement(root, "title")) {
    index.title.emplace();
    xml::AssignText(title, *index.title);
  }
  return index;
}

std::vector<TitledName> ObjectStorage::ListTitles(const ListQuery& query) {
  std::vector<TitledName> listed;
  for (std::string& name : ListNames(query)) {
    StorageResult loaded = Load(query.load_obj_name, name);
    if (!loaded.done()) continue;  // gone since it was listed, or unreadable
    std::optional<DocumentIndex> index = IndexDocument(loaded.text);
    if (!index || !index->title) continue;
    listed.push_back({std::move(name), std::move(*index->title)});
  }
  return listed;
}

}  // namespace quorl::server
