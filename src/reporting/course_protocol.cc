#include "reporting/course_protocol.h"

#include <optional>

#include "frame/hex_text.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/xml.h"
#include "quorl/frame/error.h"
#include "quorl/platform/messages.h"
#include "quorl/platform/settings.h"
#include "quorl/store/object_url.h"
#include "reporting/outbox_store.h"

namespace quorl::reporting {

namespace {

constexpr const char* kEditionMarker = "Marrowvale";
constexpr const char* kHidden = "\xE2\x80\xA6";  // "…"

}  // namespace

std::string ChooseAccessKey(const std::string& iniLocation) {
  if (iniLocation == "none" || !platform::FileExists(iniLocation)) return settings::CourseAccessKey();
  std::optional<std::string> text = platform::ReadFile(iniLocation);
  if (!text) RaiseRuntime(errc::kPathFileAccess, iniLocation + ": cannot be read");
  if (text->empty()) RaiseRuntime(errc::kInputPastEnd, iniLocation);
  // Only a carriage return ends a line; a line feed alone is part of it.
  const std::string first_line = text->substr(0, text->find('\r'));
  // "Marrowvale", a carriage return and more text selects the second key; "Marrowvale" ended by a
  // line feed alone does not, because the line feed stays in the compared text.
  return first_line == kEditionMarker ? settings::CourseSecondKey() : settings::CourseAccessKey();
}

bool ReadCourseDocument(const std::string& filename, const std::string& key, pugi::xml_document& doc) {
  if (!IsURL(filename)) return xml::ParseFile(doc, filename);
  const std::string url =
      filename + (filename.find('?') != std::string::npos ? "&key=" : "?key=") + FormValue(key);
  platform::HttpReply reply;
  try {
    reply = platform::HttpGet(url);
  } catch (const Error& e) {
    Raise(e.Number(), e.Source(), HideKey(e.Description(), FormValue(key)));
  }
  return xml::Parse(doc, reply.text);
}

bool DeleteCourseFile(const std::string& filename) {
  if (IsURL(filename)) return false;
  return platform::DeleteFileForced(filename);
}

std::string DocumentText(const pugi::xml_document& doc) { return xml::Serialize(doc, false); }

pugi::xml_node RequireElement(const pugi::xml_document& doc, const char* path) {
  pugi::xml_node node = doc.select_node(path).node();
  if (!node)
    RaiseRuntime(errc::kObjectNotSet, std::string("the course-server document has no ") + path + " element");
  return node;
}

bool StoreCourseText(const std::string& filename, const std::string& text, const std::string& key) {
  if (!IsURL(filename)) {
    platform::WriteFileAtomic(filename, text);
    return true;
  }
  platform::HttpReply reply = platform::HttpPost(filename, text, {{"Content-Type", "text/xml"}});
  // Here any reply text means refusal, even one IsSuccessReply would accept.
  if (reply.text.empty()) return true;
  ShowMessage(HideKey(reply.text, key), "Quorl");
  return false;
}

std::string FormValue(std::string_view value) {
  return frame::PercentEncode(value, [](unsigned char c) {
    return c == '&' || c == '=' || c == '+' || c == '%' || c == '#' || c < 0x20 || c == 0x7F;
  });
}

bool IsSuccessReply(std::string_view reply) { return reply.substr(0, 7) == "success"; }

std::string HideKey(std::string text, const std::string& key) {
  if (key.empty()) return text;
  // The search resumes after the three bytes of "…", so the replacement itself is never searched.
  // An empty key would match everywhere, hence the early return.
  for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + 3))
    text.replace(pos, key.size(), kHidden);
  return text;
}

bool SubmitOnce(const std::string& host, const std::string& body, bool suppress, std::string& serverErrorStr,
                const std::string& key, TryOutcome* outcome) {
  platform::HttpReply reply;
  try {
    reply = platform::HttpPost(host, body, {{"Content-Type", kFormType}});
  } catch (const Error& e) {
    if (outcome) outcome->error = HideKey(e.Description(), key);
    return false;  // the connection, header or send step failed: no message
  }
  if (IsSuccessReply(reply.text)) return true;
  const std::string shown = HideKey(reply.text, key);
  if (outcome) outcome->reply = shown;
  if (suppress) {
    serverErrorStr = shown;
  } else {
    ShowMessage("Save to Vellard Server failed - SubmitHost = '" + HideKey(host, key) +
                    "'\rVellard Server Response - '" + shown + "'",
                "Quorl");
  }
  return false;
}

}  // namespace quorl::reporting
