#include "frame/error_text.h"

#include "quorl/frame/text.h"

namespace quorl {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool IsSecretName(std::string_view name) {
  return EqualsAsciiIgnoreCase(name, "LoginKey") || EqualsAsciiIgnoreCase(name, "LoginValue") ||
         EqualsAsciiIgnoreCase(name, "key");
}

}  // namespace

std::string QuoteInput(std::string_view text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(text[i]))) continue;
    if (chars == kMaxQuotedChars) return std::string(text.substr(0, i)).append(kEllipsis);
    ++chars;
  }
  return std::string(text);
}

std::string QuoteUrl(std::string_view url) {
  std::string out;
  out.reserve(url.size() < 4 * kMaxQuotedChars ? url.size() : 4 * kMaxQuotedChars);
  std::size_t i = 0;
  while (i < url.size()) {
    const char c = url[i];
    out += c;
    ++i;
    if (c != '?' && c != '&') continue;
    // A parameter starts here: copy its name, and hide its value when the
    // name is a secret's.
    const std::size_t name_end = url.find_first_of("=&?#", i);
    if (name_end == std::string_view::npos || url[name_end] != '=') continue;
    const std::string_view name = url.substr(i, name_end - i);
    if (!IsSecretName(name)) continue;
    out.append(name).append("=").append(kEllipsis);
    std::size_t value_end = url.find_first_of("&#", name_end + 1);
    i = value_end == std::string_view::npos ? url.size() : value_end;
  }
  return QuoteInput(out);
}

}  // namespace quorl
