/*
 * Prepares input for error descriptions by masking the values of secret parameters and cutting
 * long text. HideSecrets scans for parameter names and replaces their values, QuoteInput limits
 * the length, and QuoteUrl runs the first and then the second.
 */
#include "frame/error_text.h"

#include "quorl/frame/error.h"
#include "quorl/frame/text.h"

namespace quorl::frame {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Tests for the bit pattern 10xxxxxx. Skipping such bytes makes QuoteInput count one character per
// UTF-8 sequence.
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
    // Reached at the first byte of character 201, so the cut never splits a sequence and a text of
    // exactly 200 characters comes back whole.
    if (chars == kMaxQuotedChars) return std::string(text.substr(0, i)).append(kEllipsis);
    ++chars;
  }
  return std::string(text);
}

std::string HideSecrets(std::string_view text) {
  // A parameter starts the text or follows one of these; its value ends at
  // the next of the second set.
  constexpr std::string_view kBefore = "?&;\"' \t\r\n";
  constexpr std::string_view kValueEnd = "&#;\"' \t\r\n";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  bool at_start = true;
  while (i < text.size()) {
    if (at_start) {
      const std::size_t name_end = text.find('=', i);
      if (name_end != std::string_view::npos) {
        const std::string_view name = text.substr(i, name_end - i);
        // The candidate name runs to the next '=' even across separators. In "a&key=1" the first
        // try is "a&key", which is not secret; after '&' is copied, the second try is "key" and
        // matches.
        if (IsSecretName(name)) {
          out.append(name).append("=").append(kEllipsis);
          const std::size_t value_end = text.find_first_of(kValueEnd, name_end + 1);
          i = value_end == std::string_view::npos ? text.size() : value_end;
          // The character that ended the value is still unread. The next pass copies it, and an
          // '&' there allows a new parameter to start.
          at_start = false;
          continue;
        }
      }
    }
    const char c = text[i++];
    out += c;
    at_start = kBefore.find(c) != std::string_view::npos;
  }
  return out;
}

// Masking comes first so that the limit counts the shown text: a long secret takes up one
// character of the 200.
std::string QuoteUrl(std::string_view url) { return QuoteInput(HideSecrets(url)); }

}  // namespace quorl::frame

// The public name hosts call.
std::string quorl::HideSecrets(std::string_view text) { return quorl::frame::HideSecrets(text); }
