// The common shape of every persistent class's Load, Save and Delete, written
// once. A class describes its documents with a DocumentKind (its ObjName on
// the object server, its root element, the request form, and whether a
// non-empty save reply makes Save false) and calls these functions; it never
// talks to the HTTP client or the file system itself.
//
// Requests to the object server (all POST):
//   <server base>LoadLorvixObject.asp?ObjName=<ObjName>&FileName=<file name><tail>
//   (SaveLorvixObject.asp with the document as body, DeleteLorvixObject.asp)
// where the tail is, in the full form, '&' + the URL's query part and '&' +
// the validation string (each only when not empty), and in the short form
// '&' + the validation string always (the query part is not sent).
// Extra parameters of a class come right after the file name.
#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>

#include "platform/http_client.h"
#include "platform/xml_write.h"
#include "quorl/store/object_url.h"

namespace quorl::platform::xml {
class DocumentEvents;
}  // namespace quorl::platform::xml
namespace quorl {
namespace xml = platform::xml;
}  // namespace quorl

namespace quorl::store {

enum class Form { Full, Short };

struct DocumentKind {
  const char* obj_name;  // "Preferences", "Exam", ...
  const char* root;      // the root element Save creates: "pref", "exam", ...
  Form form = Form::Full;
  // When true, Save returns false after showing a non-empty server reply.
  bool reply_fails_save = false;
};

enum class Page { Load, Save, Delete };

// ---------------------------------------------------------------------------
// Request URLs.

// The request URL for an object URL `filename`. `extra` (already encoded,
// without a leading '&') is inserted after the file name when not empty.
std::string RequestUrl(Page page, const DocumentKind& kind, const std::string& filename,
                       const std::string& extra = "");
// The tail of every request URL: in the full form the query part of the
// object URL `location` (a document or a folder) and the validation string,
// each after '&' when not empty; in the short form '&' and the validation
// string, always.
void AppendTail(std::string& url, const std::string& location, Form form);

// Whether the object URLs `a` and `b` may name one server document: the
// same server base and file name, letter case ignored, whatever the query
// parts. A server finds a document by base and FileName, may ignore the
// query part and may sit on a case-insensitive file system, so a save's
// deleteOldIfChanged must not delete `a` after writing `b` when this holds.
bool SameServerDocument(const std::string& a, const std::string& b);

// The object URL `url` with its file name (the text after its last '/')
// replaced by `file_name`, for classes whose save request carries the file
// name they derived; `url` unchanged when it holds no '/'.
std::string WithFileName(const std::string& url, const std::string& file_name);

// ---------------------------------------------------------------------------
// Load.

// Fetches the document named by `filename` into `doc`: the load request for
// an object URL, a local load otherwise. False when it did not load (missing
// file, text that is not well-formed XML). A request that cannot be carried
// out raises.
bool FetchDocument(const DocumentKind& kind, const std::string& filename, pugi::xml_document& doc,
                   const std::string& extra = "");
// Fetches the document as FetchDocument does and feeds its events to
// `events` (xml::ReadEvents) instead of building a DOM: false when it did
// not load; what a handler raises travels on once the document has proved
// well-formed.
bool FetchEvents(const DocumentKind& kind, const std::string& filename, xml::DocumentEvents& events,
                 const std::string& extra = "");
// The reply text of a load request, unparsed (for callers that must tell an
// empty reply from one that is not XML).
std::string FetchReplyText(const DocumentKind& kind, const std::string& filename,
                           const std::string& extra = "");

// Load in the common shape: fetch, then hand the document element (whatever
// its name) to `read`, whose result is the result of Load.
template <class Read>
bool LoadWith(const DocumentKind& kind, const std::string& filename, Read&& read,
              const std::string& extra = "") {
  pugi::xml_document doc;
  if (!FetchDocument(kind, filename, doc, extra)) return false;
  return read(doc.document_element());
}

// Load in the common shape without a DOM: `events` reads the document's
// events into collections of its own, and events.MoveInto(target) hands
// them over once the document loaded, or when reading raised (the target
// then holds what was read before the error, as the DOM reading leaves it).
// A document that proves not to be well-formed leaves `target` as it was.
template <class Events, class Target>
bool LoadEvents(const DocumentKind& kind, const std::string& filename, Events& events, Target& target,
                const std::string& extra = "") {
  bool loaded = false;
  try {
    loaded = FetchEvents(kind, filename, events, extra);
  } catch (...) {
    events.MoveInto(target);
    throw;
  }
  if (loaded) events.MoveInto(target);
  return loaded;
}

// Conditional requests, for read-change-writes through an object server that
// versions its documents: a load reply's ETag names the version read, and a
// save carrying it as If-Match is stored only while the document is still at
// that version (otherwise status 412, nothing stored).

// A load request's reply: its text, and its ETag when that is a strong
// entity tag (a weak one cannot make a save conditional: empty then).
struct VersionedText {
  std::string text;
  std::string etag;
};
// REQUIRES: IsURL(filename).
VersionedText FetchVersionedText(const DocumentKind& kind, const std::string& filename,
                                 const std::string& extra = "");

// ---------------------------------------------------------------------------
// Store.

// Stores a whole document: the save request for an object URL (a non-empty
// reply is shown in a message box titled "Quorl"), otherwise a local save
// through a temporary file renamed over the target. Returns false when the
// reply was not empty and the kind says so, and whenever the server answered
// a status other than 2xx (shown too: its text, or words naming the document
// and the status when it sent none). Raises when the request cannot
// be carried out or the file cannot be written.
bool StoreDocument(const DocumentKind& kind, const std::string& filename, const pugi::xml_document& doc,
                   const std::string& extra = "");
// Stores a document already serialized (the request body or file content),
// as StoreDocument does.
bool StoreText(const DocumentKind& kind, const std::string& filename, const std::string& text,
               const std::string& extra = "");

// Saving as text, the way of every class whose element is stated over the
// two writers: the whole text is written before anything is stored, so a
// save that fails midway (a text the writer refuses, an item that is
// nothing) stores nothing and leaves the stored document as it was.
//
// The text of a document: the XML declaration and the element `root`, whose
// attributes and children `write(w)` states on an xml::TextWriter whose
// errors name `source`; indented for a local file, raw for a request.
// `reserve`, when not 0, is the room taken ahead for a large document.
template <class Write>
std::string DocumentText(const char* root, bool indent, const char* source, Write&& write,
                         std::size_t reserve = 0) {
  xml::TextWriter w(indent, source);
  if (reserve != 0) w.Reserve(reserve);
  w.Declaration();
  w.Open(root);
  write(w);
  w.Close(root);
  return w.Take();
}

// Save of a document as text: DocumentText under the kind's root, indented
// when `filename` is a local file, then StoreText.
template <class Write>
bool SaveText(const DocumentKind& kind, const std::string& filename, const char* source, Write&& write,
              const std::string& extra = "") {
  return StoreText(kind, filename, DocumentText(kind.root, !IsURL(filename), source, write), extra);
}

// Saving through a DOM, for the documents whose elements are written only
// by their SaveToXMLNode (the catalogues of courses, objectives and
// textbooks, whose Save is SaveToXMLNode into a new document): a class
// whose element is stated over the two writers saves as text instead,
// without building the DOM.

// Starts a document for Save: declaration plus the kind's root element,
// which is returned for the class's SaveToXMLNode to fill.
pugi::xml_node NewDocument(pugi::xml_document& doc, const DocumentKind& kind);

// Save in the common shape: build the whole document with `fill`
// (bool(pugi::xml_node root, pugi::xml_document& doc)); when it reports
// failure nothing is written and Save is false; otherwise store it.
template <class Fill>
bool SaveWith(const DocumentKind& kind, const std::string& filename, Fill&& fill,
              const std::string& extra = "") {
  pugi::xml_document doc;
  pugi::xml_node root = NewDocument(doc, kind);
  if (!fill(root, doc)) return false;
  return StoreDocument(kind, filename, doc, extra);
}

// The reply text of a save request of `text` for the object URL `filename`,
// for callers that show a non-empty reply in words of their own. A status
// other than 2xx with no text gives words naming the document and the
// status, never "".
// REQUIRES: IsURL(filename).
std::string SaveReplyText(const DocumentKind& kind, const std::string& filename, const std::string& text,
                          const std::string& extra = "");

// The save request of `text`, with If-Match `etag` when that is not empty
// (without it, byte for byte the request StoreText sends). The reply is
// returned as it came, nothing shown. REQUIRES: IsURL(filename).
platform::HttpReply SaveVersioned(const DocumentKind& kind, const std::string& filename,
                                  const std::string& text, const std::string& etag,
                                  const std::string& extra = "");

// The deleteOldIfChanged rule of Save, for every class that has one: true
// when, after a successful Save, the document last loaded from `old_name`
// should be deleted. That is when the option is on, a name was remembered, it
// differs from the name Save was given (`requested`, exact comparison), and it
// cannot name the document just written (`written`, where Save stored it;
// the same as `requested` unless the class derives the file name): not the
// same local file under another spelling, not an object URL that may name the
// same server document (SameServerDocument). What was just written is never
// deleted.
bool ShouldDeleteOld(bool deleteOldIfChanged, const std::string& old_name, const std::string& requested,
                     const std::string& written);

// ---------------------------------------------------------------------------
// Delete.

// Deletes: the delete request for an object URL (true when the reply is
// empty with a 2xx status; raises when the request cannot be carried out), otherwise a local
// delete of the file, read-only or not (true when it was deleted; never raises).
bool DeleteDocument(const DocumentKind& kind, const std::string& filename, const std::string& extra = "");

// The reply text of a delete request for the object URL `filename`, for
// callers that show a non-empty reply themselves; as SaveReplyText, never ""
// for a status other than 2xx. REQUIRES: IsURL(filename).
std::string DeleteReplyText(const DocumentKind& kind, const std::string& filename,
                            const std::string& extra = "");

}  // namespace quorl::store
