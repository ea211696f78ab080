// The object pages: a document loaded, saved or deleted by its FileName.
// ObjName Students and Student reach the roster edits of roster_pages.cc.
#include <pugixml.hpp>

#include "platform/xml.h"
#include "server/pages.h"

namespace quorl::server {

namespace {

ScriptedReply InvalidName(const std::string& name) {
  return Message(400, "Invalid file name \"" + Printable(name) + "\"");
}

ScriptedReply Load(ObjectStore& store, const PageRequest& req) {
  if (FirstParam(req, "ObjName") == "ExamSummary") return ExamSummaryLoad(store, req);
  std::string name = FirstParam(req, "FileName");
  if (!ObjectStore::IsValidName(name)) return InvalidName(name);
  // A missing object is an empty reply: the library reads that as "no
  // document". Only plain files are objects; a link is not followed.
  if (!store.Exists(name)) return Message(200, "");
  std::optional<std::string> text = store.Read(name);
  if (!text) return Message(500, "Could not read \"" + Printable(name) + "\"");
  if (FirstParam(req, "ObjName") == "Students" && WantsFilteredRoster(req)) return FilteredRoster(name, *text, req);
  return Message(200, std::move(*text));
}

ScriptedReply Save(ObjectStore& store, const PageRequest& req) {
  std::string name = FirstParam(req, "FileName");
  if (!ObjectStore::IsValidName(name)) return InvalidName(name);
  // A broken client must not overwrite a good document with garbage.
  pugi::xml_document doc;
  xml::ParseError error;
  if (!xml::Parse(doc, req.body, error))
    return Message(400, "Not saved: \"" + Printable(name) + "\" is not well-formed XML (line " +
                            std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " +
                            error.message + ")");
  auto lock = store.Lock();
  std::string failure = store.Replace(name, req.body);
  return failure.empty() ? Message(200, "") : Message(500, failure);
}

ScriptedReply Delete(ObjectStore& store, const PageRequest& req) {
  std::string name = FirstParam(req, "FileName");
  if (!ObjectStore::IsValidName(name)) return InvalidName(name);
  // ObjName Student names one entry of the roster file, never the file.
  if (FirstParam(req, "ObjName") == "Student") return DeleteStudent(store, name, req);
  auto lock = store.Lock();
  if (!store.Exists(name)) return Message(200, "File not found \"" + Printable(name) + "\"");
  std::string failure = store.Remove(name);
  return failure.empty() ? Message(200, "") : Message(500, failure);
}

}  // namespace

void AddObjectPages(ObjectServer& server, PageContext& context) {
  ObjectStore& store = context.store;
  server.AddPage("LoadLorvixObject.asp", [&store](const PageRequest& r) { return Load(store, r); });
  server.AddPage("SaveLorvixObject.asp", [&store](const PageRequest& r) { return Save(store, r); });
  server.AddPage("DeleteLorvixObject.asp", [&store](const PageRequest& r) { return Delete(store, r); });
}

}  // namespace quorl::server
