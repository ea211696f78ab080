#include "quorl/store/object_url.h"

#include "frame/error_text.h"
#include "frame/hex_text.h"
#include "quorl/frame/error.h"

namespace quorl {

// The comparison is exact, so "HTTP:" in capitals counts as a local name.
bool IsURL(std::string_view filename) {
  return filename.substr(0, 5) == "http:" || filename.substr(0, 6) == "https:";
}

std::string ServerBaseOf(std::string_view url) {
  auto slash = url.rfind('/');
  std::string_view p = slash == std::string_view::npos ? std::string_view() : url.substr(0, slash + 1);
  auto first = p.find('?');
  if (first == std::string_view::npos) return std::string(p);
  std::string base(p.substr(0, first));
  if (base.empty() || base.back() != '/') base += '/';
  auto last = p.rfind('?');
  if (last != first) {
    std::string_view tail = p.substr(last + 1);
    if (!tail.empty() && tail.front() == '/') tail.remove_prefix(1);
    base += tail;
  }
  return base;
}

std::string QueryPartOf(std::string_view url) {
  auto slash = url.rfind('/');
  // Without a '/' this raises, while ServerBaseOf returns an empty base.
  if (slash == std::string_view::npos)
    RaiseRuntime(errc::kInvalidArgument, "no '/' in \"" + frame::QuoteUrl(url) + "\"");
  std::string_view p = url.substr(0, slash);
  auto first = p.find('?');
  if (first == std::string_view::npos) return std::string();
  std::string_view r = p.substr(first + 1);
  auto q = r.rfind('?');
  if (q != std::string_view::npos) r = r.substr(0, q);
  return std::string(r);
}

std::string FileNameOf(std::string_view text) {
  auto slash = text.rfind('/');
  return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

void AppendParam(std::string& text, std::string_view param) {
  if (param.empty()) return;
  text += '&';
  text += param;
}

std::string WithTrailingSlash(std::string_view text) {
  std::string out(text);
  // One trailing separator of either kind is replaced, and empty text becomes "/".
  if (!out.empty() && (out.back() == '/' || out.back() == '\\')) out.pop_back();
  out += '/';
  return out;
}

std::string UrlEncode(std::string_view value) {
  return frame::PercentEncode(value, [](unsigned char c) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    return !unreserved;
  });
}

}  // namespace quorl
