// The object pages: a document loaded, saved or deleted by its FileName.
// ObjName Students and Student reach the roster edits of roster_pages.cc.
#include <optional>
#include <pugixml.hpp>
#include <vector>

#include "platform/xml.h"
#include "quorl/frame/text.h"
#include "server/pages.h"

namespace quorl::server {

std::string EntityTag(const std::string& version) { return "\"" + version + "\""; }

namespace {

// Reads one If-Match value into `versions`: "*", or entity tags separated
// by commas (blanks around them allowed, empty elements skipped). Weak tags
// are read and dropped. False when the value is neither.
bool ReadIfMatch(const std::string& value, bool& any, std::vector<std::string>& versions) {
  std::size_t at = 0;
  auto skip_blanks = [&] {
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
  };
  skip_blanks();
  if (at < value.size() && value[at] == '*') {
    ++at;
    skip_blanks();
    any = true;
    return at == value.size();
  }
  bool listed = false;
  while (at < value.size()) {
    if (value[at] == ',') {
      ++at;
      skip_blanks();
      continue;
    }
    bool weak = false;
    if (value.compare(at, 2, "W/") == 0) {
      weak = true;
      at += 2;
    }
    if (at >= value.size() || value[at] != '"') return false;
    const std::size_t close = value.find('"', at + 1);
    if (close == std::string::npos) return false;
    std::string tag = value.substr(at + 1, close - at - 1);
    for (char c : tag) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x21 || u == 0x7f) return false;
    }
    if (!weak) versions.push_back(std::move(tag));
    listed = true;
    at = close + 1;
    skip_blanks();
    if (at < value.size() && value[at] != ',') return false;
  }
  return listed;
}

}  // namespace

std::optional<ExpectedVersion> ExpectedOf(const PageRequest& req) {
  bool conditional = false, any = false;
  std::vector<std::string> versions;
  for (const auto& [key, value] : req.headers) {
    if (!EqualsIgnoreCase(key, "If-Match")) continue;
    conditional = true;
    if (!ReadIfMatch(value, any, versions)) return std::nullopt;
  }
  if (!conditional) return ExpectedVersion::Unconditional();
  if (any) return ExpectedVersion::AnyStored();
  return ExpectedVersion::OneOf(std::move(versions));
}

ScriptedReply UnreadableIfMatch() { return Message(400, "The If-Match header is no list of entity tags"); }

ScriptedReply PreconditionFailed(const std::string& what, const std::string& name) {
  return Message(412, what + ": \"" + Printable(name) +
                          "\" is not at the version the request names (If-Match): it was changed, created or "
                          "deleted since it was loaded");
}

namespace {

ScriptedReply InvalidName(const std::string& name) {
  return Message(400, "Invalid file name \"" + Printable(name) + "\"");
}

// The reply text of a storage failure: `what` and the storage's reason.
std::string Failure(const std::string& what, const std::string& name, const StorageResult& result) {
  std::string text = what + " \"" + Printable(name) + "\"";
  if (!result.text.empty()) text += ": " + result.text;
  return text;
}

ScriptedReply Load(ObjectStorage& storage, const PageRequest& req) {
  const std::string obj_name = FirstParam(req, "ObjName");
  if (obj_name == "ExamSummary") return ExamSummaryLoad(storage, req);
  std::string name = FirstParam(req, "FileName");
  if (!IsUsableName(storage, name)) return InvalidName(name);
  StorageResult loaded = storage.Load(obj_name, name);
  if (!loaded.done() && loaded.status != StorageStatus::kNotFound) {
    return Message(loaded.status == StorageStatus::kBusy ? 503 : 500,
                   Failure("Could not read", name, loaded));
  }
  // A filtered roster is no stored text, so it carries no version.
  if (obj_name == "Students" && WantsFilteredRoster(req)) {
    if (!loaded.done()) return Message(200, "");
    return FilteredRoster(name, loaded.text, req);
  }
  // A missing object is an empty reply: the library reads that as "no
  // document". Its tag is the absent version, so a save conditional on it
  // creates the document only while nobody else has.
  ScriptedReply reply = Message(200, std::move(loaded.text));
  reply.headers.emplace_back("ETag", EntityTag(loaded.version));
  return reply;
}

ScriptedReply Save(ObjectStorage& storage, const PageRequest& req) {
  const std::string obj_name = FirstParam(req, "ObjName");
  std::string name = FirstParam(req, "FileName");
  if (!IsUsableName(storage, name)) return InvalidName(name);
  // A broken client must not overwrite a good document with garbage.
  pugi::xml_document doc;
  xml::ParseError error;
  if (!xml::Parse(doc, req.body, error))
    return Message(400, "Not saved: \"" + Printable(name) + "\" is not well-formed XML (line " +
                            std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " +
                            error.message + ")");
  std::optional<ExpectedVersion> expected = ExpectedOf(req);
  if (!expected) return UnreadableIfMatch();
  // A roster is written in line with the library's own roster writers.
  StorageResult stored = obj_name == "Students" ? storage.StoreRoster(name, req.body, *expected)
                                                : storage.Store(obj_name, name, req.body, *expected);
  if (stored.done()) {
    ScriptedReply reply = Message(200, "");
    if (!stored.version.empty()) reply.headers.emplace_back("ETag", EntityTag(stored.version));
    return reply;
  }
  if (stored.status == StorageStatus::kChanged) return PreconditionFailed("Not saved", name);
  return Message(stored.status == StorageStatus::kBusy ? 503 : 500, Failure("Could not save", name, stored));
}

ScriptedReply Delete(ObjectStorage& storage, const PageRequest& req) {
  const std::string obj_name = FirstParam(req, "ObjName");
  std::string name = FirstParam(req, "FileName");
  if (!IsUsableName(storage, name)) return InvalidName(name);
  // ObjName Student names one entry of the roster file, never the file.
  std::optional<ExpectedVersion> expected = ExpectedOf(req);
  if (!expected) return UnreadableIfMatch();
  if (obj_name == "Student") return DeleteStudent(storage, name, req, *expected);
  StorageResult deleted = storage.Delete(obj_name, name, *expected);
  if (deleted.done()) return Message(200, "");
  if (deleted.status == StorageStatus::kChanged) return PreconditionFailed("Not deleted", name);
  if (deleted.status == StorageStatus::kNotFound)
    return Message(200, "File not found \"" + Printable(name) + "\"");
  return Message(deleted.status == StorageStatus::kBusy ? 503 : 500,
                 Failure("Could not delete", name, deleted));
}

}  // namespace

void AddObjectPages(ObjectServer& server, PageContext& context) {
  ObjectStorage& storage = *context.storage;
  server.AddPage("LoadLorvixObject.asp", [&storage](const PageRequest& r) { return Load(storage, r); });
  server.AddPage("SaveLorvixObject.asp", [&storage](const PageRequest& r) { return Save(storage, r); });
  server.AddPage("DeleteLorvixObject.asp", [&storage](const PageRequest& r) { return Delete(storage, r); });
}

}  // namespace quorl::server
