/*
 * Carries out loading, saving and deleting of documents, each either as a POST to the object
 * server or as a local file operation. IsURL on the file name makes that choice in the Fetch,
 * Store and DeleteDocument functions; those that return a server reply always send a request.
 * RequestUrl builds every request address, and ReplySays turns the reply of a plain save or delete
 * into text, where empty means success. The versioned pair adds entity tags, so that a save can be
 * made conditional on the version read before.
 */
#include "store/persist.h"

#include "frame/error_text.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/xml.h"
#include "platform/xml_events.h"
#include "quorl/frame/text.h"
#include "quorl/platform/messages.h"
#include "quorl/store/object_url.h"
#include "quorl/store/security.h"

namespace quorl::store {

namespace {

const char* PageName(Page page) {
  switch (page) {
    case Page::Load:
      return "LoadLorvixObject.asp";
    case Page::Save:
      return "SaveLorvixObject.asp";
    case Page::Delete:
      return "DeleteLorvixObject.asp";
  }
  return "";
}

// A status of 2xx: the server did what was asked.
bool Succeeded(const platform::HttpReply& reply) { return reply.status >= 200 && reply.status <= 299; }

// What the reply of a save or a delete has to say: its text, or, when the
// server answered a status other than 2xx with no text, words naming the
// document and the status, so that a refusal is never read as "done"
// because the server said nothing. The request URL, which carries the
// login pair, is not named.
std::string ReplySays(const platform::HttpReply& reply, const std::string& filename) {
  // An empty result therefore means a 2xx status with no text, which DeleteDocument takes as its
  // sign of success.
  if (!reply.text.empty() || Succeeded(reply)) return reply.text;
  return "The object server answered HTTP status " + std::to_string(reply.status) + " for " +
         frame::QuoteUrl(filename) + "; nothing was changed";
}

}  // namespace

std::string RequestUrl(Page page, const DocumentKind& kind, const std::string& filename,
                       const std::string& extra) {
  std::string url = ServerBaseOf(filename);
  url += PageName(page);
  url += "?ObjName=";
  url += kind.obj_name;
  url += "&FileName=";
  url += UrlEncode(FileNameOf(filename));
  AppendParam(url, extra);
  AppendTail(url, filename, kind.form);
  return url;
}

void AppendTail(std::string& url, const std::string& location, Form form) {
  const std::string& validation = CurrentValidationString();
  if (form == Form::Full) {
    AppendParam(url, QueryPartOf(location));
    AppendParam(url, validation);
  } else {
    // AppendParam is not used here because it would drop the '&' when the validation string is
    // empty.
    url += '&';
    url += validation;
  }
}

std::string FetchReplyText(const DocumentKind& kind, const std::string& filename, const std::string& extra) {
  // The status is not looked at, so an error page comes back as text like any other reply, and
  // FetchDocument then fails only if it does not parse.
  return platform::HttpPost(RequestUrl(Page::Load, kind, filename, extra)).text;
}

bool FetchDocument(const DocumentKind& kind, const std::string& filename, pugi::xml_document& doc,
                   const std::string& extra) {
  if (IsURL(filename)) return xml::Parse(doc, FetchReplyText(kind, filename, extra));
  return xml::ParseFile(doc, filename);
}

bool FetchEvents(const DocumentKind& kind, const std::string& filename, xml::DocumentEvents& events,
                 const std::string& extra) {
  if (IsURL(filename)) return xml::ReadEvents(FetchReplyText(kind, filename, extra), events);
  return xml::ReadFileEvents(filename, events);
}

bool StoreText(const DocumentKind& kind, const std::string& filename, const std::string& text,
               const std::string& extra) {
  if (IsURL(filename)) {
    platform::HttpReply reply = platform::HttpPost(RequestUrl(Page::Save, kind, filename, extra), text,
                                                   {{"Content-Type", "text/xml"}});
    const std::string says = ReplySays(reply, filename);
    if (!says.empty()) {
      // The text is shown even when the save succeeded. A 200 reply with text returns true unless
      // the kind sets reply_fails_save; a 500 reply without text gets its words from ReplySays and
      // returns false.
      ShowMessage(says, "Quorl");
      // A status other than 2xx is a refusal whatever the kind.
      if (kind.reply_fails_save || !Succeeded(reply)) return false;
    }
    return true;
  }
  platform::WriteFileAtomic(filename, text);
  return true;
}

bool StoreDocument(const DocumentKind& kind, const std::string& filename, const pugi::xml_document& doc,
                   const std::string& extra) {
  // Indentation is only for local files; a request body is sent without it.
  return StoreText(kind, filename, xml::Serialize(doc, !IsURL(filename)), extra);
}

bool DeleteDocument(const DocumentKind& kind, const std::string& filename, const std::string& extra) {
  if (IsURL(filename))
    return ReplySays(platform::HttpPost(RequestUrl(Page::Delete, kind, filename, extra)), filename).empty();
  return platform::DeleteFileForced(filename);
}

bool ShouldDeleteOld(bool deleteOldIfChanged, const std::string& old_name, const std::string& requested,
                     const std::string& written) {
  // The old name is compared with the name the caller gave, while the checks below use the place
  // actually written, which may differ when a class derives its file name.
  if (!deleteOldIfChanged || old_name.empty() || old_name == requested) return false;
  const bool old_url = IsURL(old_name);
  // A server document and a local file cannot be the same one, so the old document may go.
  if (old_url != IsURL(written)) return true;
  return old_url ? !SameServerDocument(old_name, written) : !platform::SameFile(old_name, written);
}

bool SameServerDocument(const std::string& a, const std::string& b) {
  return EqualsIgnoreCase(ServerBaseOf(a), ServerBaseOf(b)) && EqualsIgnoreCase(FileNameOf(a), FileNameOf(b));
}

std::string WithFileName(const std::string& url, const std::string& file_name) {
  auto slash = url.rfind('/');
  if (slash == std::string::npos) return url;
  // The name goes in unencoded, since RequestUrl encodes it when it takes the URL apart again.
  return url.substr(0, slash + 1) + file_name;
}

pugi::xml_node NewDocument(pugi::xml_document& doc, const DocumentKind& kind) {
  // The declaration has to be in place before the root is appended, as XML allows it only at the
  // very start.
  xml::StartDocument(doc);
  return doc.append_child(kind.root);
}

std::string DeleteReplyText(const DocumentKind& kind, const std::string& filename, const std::string& extra) {
  return ReplySays(platform::HttpPost(RequestUrl(Page::Delete, kind, filename, extra)), filename);
}

}  // namespace quorl::store

namespace quorl::store {

// Sends the same request as StoreText but shows no message and ignores reply_fails_save, so the
// caller judges the returned text.
std::string SaveReplyText(const DocumentKind& kind, const std::string& filename, const std::string& text,
                          const std::string& extra) {
  return ReplySays(
      platform::HttpPost(RequestUrl(Page::Save, kind, filename, extra), text, {{"Content-Type", "text/xml"}}),
      filename);
}

}  // namespace quorl::store

namespace quorl::store {

namespace {

// A strong entity tag: '"', the opaque text, '"' (a weak one starts "W/").
bool IsStrongTag(const std::string& tag) {
  // The size check keeps a lone '"' from serving as both the opening and the closing quote.
  return tag.size() >= 2 && tag.front() == '"' && tag.back() == '"';
}

}  // namespace

VersionedText FetchVersionedText(const DocumentKind& kind, const std::string& filename,
                                 const std::string& extra) {
  platform::HttpReply reply = platform::HttpPost(RequestUrl(Page::Load, kind, filename, extra));
  std::string etag = reply.Header("ETag");
  // With the tag cleared, SaveVersioned leaves out If-Match and the save becomes unconditional.
  if (!IsStrongTag(etag)) etag.clear();
  return {std::move(reply.text), std::move(etag)};
}

platform::HttpReply SaveVersioned(const DocumentKind& kind, const std::string& filename,
                                  const std::string& text, const std::string& etag,
                                  const std::string& extra) {
  platform::HttpHeaders headers{{"Content-Type", "text/xml"}};
  if (!etag.empty()) headers.emplace_back("If-Match", etag);
  // ReplySays is not applied, so the caller must check the status itself, 412 included.
  return platform::HttpPost(RequestUrl(Page::Save, kind, filename, extra), text, headers);
}

}  // namespace quorl::store
