#include "quorl/store/stored_document.h"

#include <pugixml.hpp>

#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/xml.h"
#include "quorl/frame/error.h"
#include "quorl/store/object_url.h"
#include "store/persist.h"

namespace quorl {

namespace {

// Any answer to a save is a refusal: the server answers nothing when it
// stored the document. The root element is not used by these functions.
store::DocumentKind KindOf(const std::string& objName) {
  return store::DocumentKind{objName.c_str(), "", store::Form::Full, true};
}

// XmlProblem's text, and the parsed document in `doc` when there is none.
std::string Problem(std::string_view text, pugi::xml_document& doc) {
  xml::ParseError error;
  if (xml::Parse(doc, text, error)) return "";
  if (error.line == 0) return error.message.empty() ? "no root element" : error.message;
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " +
         error.message;
}

}  // namespace

std::string XmlProblem(std::string_view text) {
  pugi::xml_document doc;
  return Problem(text, doc);
}

std::string IndentedXml(std::string_view text) {
  pugi::xml_document doc;
  const std::string problem = Problem(text, doc);
  if (!problem.empty())
    RaiseRuntime(errc::kInvalidArgument, "not a well-formed XML document: " + problem, "IndentedXml");
  return xml::Serialize(doc, true);
}

bool FetchStoredText(const std::string& objName, const std::string& filename, std::string& text) {
  if (!IsURL(filename)) {
    std::optional<std::string> bytes = platform::ReadFile(filename);
    if (!bytes) return false;
    text = std::move(*bytes);
    return true;
  }
  platform::HttpReply reply =
      platform::HttpPost(store::RequestUrl(store::Page::Load, KindOf(objName), filename));
  if (reply.status < 200 || reply.status > 299 || reply.text.empty()) return false;
  text = std::move(reply.text);
  return true;
}

bool StoreStoredText(const std::string& objName, const std::string& filename, const std::string& text) {
  const std::string problem = XmlProblem(text);
  if (!problem.empty())
    RaiseRuntime(errc::kInvalidArgument, "not a well-formed XML document: " + problem, "StoreStoredText");
  if (IsURL(filename)) return store::SaveReplyText(KindOf(objName), filename, text).empty();
  platform::WriteFileAtomic(filename, text);
  return true;
}

bool DeleteStored(const std::string& objName, const std::string& filename) {
  return store::DeleteDocument(KindOf(objName), filename);
}

}  // namespace quorl
