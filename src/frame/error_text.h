// How error descriptions quote what they are about. A description names the
// input, the file or the URL concerned, but never shows a secret and never
// grows with the input: values are cut to a readable length, and the login
// pair and access keys in URLs are shown as an ellipsis.
#pragma once

#include <string>
#include <string_view>

namespace quorl::frame {

// The longest piece of input, in characters, an error description quotes.
inline constexpr std::size_t kMaxQuotedChars = 200;

// `text` as an error description quotes it: whole when it has at most
// kMaxQuotedChars characters (code points), otherwise its first
// kMaxQuotedChars characters followed by "…".
std::string QuoteInput(std::string_view text);

// `text` with the value of every LoginKey, LoginValue and key parameter
// (names compared ignoring ASCII case; a parameter starts the text or
// follows '?', '&', ';', a quote or white space) shown as "…".
std::string HideSecrets(std::string_view text);

// `url` with the values of its LoginKey, LoginValue and key parameters
// (names compared ignoring ASCII case) shown as "…", then quoted as
// QuoteInput does.
std::string QuoteUrl(std::string_view url);

}  // namespace quorl::frame
