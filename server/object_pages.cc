// The object pages: a document loaded, saved or deleted by its FileName.
// ObjName Students and Student reach the roster edits of roster_pages.cc.
#include <pugixml.hpp>

#include "platform/xml.h"
#include "server/pages.h"

namespace quorl::server {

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

bool IsUsableName(const ObjectStorage& storage, const std::string& name) {
  return ObjectStorage::IsValidName(name) && !storage.IsReserved(name);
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
  // A missing object is an empty reply: the library reads that as "no
  // document".
  if (loaded.status == StorageStatus::kNotFound) return Message(200, "");
  if (!loaded.done()) return Message(500, Failure("Could not read", name, loaded));
  if (obj_name == "Students" && WantsFilteredRoster(req)) return FilteredRoster(name, loaded.text, req);
  return Message(200, std::move(loaded.text));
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
  // A roster is written in line with the library's own roster writers.
  StorageResult stored =
      obj_name == "Students" ? storage.StoreRoster(name, req.body) : storage.Store(obj_name, name, req.body);
  if (stored.done()) return Message(200, "");
  return Message(stored.status == StorageStatus::kBusy ? 503 : 500, Failure("Could not save", name, stored));
}

ScriptedReply Delete(ObjectStorage& storage, const PageRequest& req) {
  const std::string obj_name = FirstParam(req, "ObjName");
  std::string name = FirstParam(req, "FileName");
  if (!IsUsableName(storage, name)) return InvalidName(name);
  // ObjName Student names one entry of the roster file, never the file.
  if (obj_name == "Student") return DeleteStudent(storage, name, req);
  StorageResult deleted = storage.Delete(obj_name, name);
  if (deleted.done()) return Message(200, "");
  if (deleted.status == StorageStatus::kNotFound) return Message(200, "File not found \"" + Printable(name) + "\"");
  return Message(500, Failure("Could not delete", name, deleted));
}

}  // namespace

void AddObjectPages(ObjectServer& server, PageContext& context) {
  ObjectStorage& storage = *context.storage;
  server.AddPage("LoadLorvixObject.asp", [&storage](const PageRequest& r) { return Load(storage, r); });
  server.AddPage("SaveLorvixObject.asp", [&storage](const PageRequest& r) { return Save(storage, r); });
  server.AddPage("DeleteLorvixObject.asp", [&storage](const PageRequest& r) { return Delete(storage, r); });
}

}  // namespace quorl::server
