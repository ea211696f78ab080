// UTF-8 text helpers: code-point counting and Unicode case folding, used
// wherever the library counts characters or ignores letter case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quorl/frame/export.h"

namespace quorl {

// The number of code points in UTF-8 text (a malformed byte counts as one).
QUORL_EXPORT std::size_t CharCount(std::string_view text);
// The first `n` code points of the text (the whole text when it is shorter).
QUORL_EXPORT std::string CharLeft(std::string_view text, std::size_t n);
// The text without its last `n` code points (empty when it is shorter).
QUORL_EXPORT std::string CharDropRight(std::string_view text, std::size_t n);

// Simple Unicode case folding of every code point ("Straße" and "STRASSE"
// stay different, "ΣΑΣ" and "σας" fold alike; no Turkic dotless-i rules).
// Malformed bytes are kept as they are. ASCII-only text takes a fast path.
QUORL_EXPORT std::string FoldCase(std::string_view text);
// Equality ignoring letter case (by FoldCase).
QUORL_EXPORT bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Equality ignoring ASCII letter case only (for fixed words such as "true" or "PM").
QUORL_EXPORT bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b);
// Three-way comparison ignoring letter case, by folded code points (-1, 0 or
// 1); a malformed byte sorts after every code point.
QUORL_EXPORT int CompareIgnoreCase(std::string_view a, std::string_view b);

// Decodes UTF-8 into code points; a malformed byte (an overlong form, a
// surrogate, a truncated sequence) decodes as the code point of its value.
QUORL_EXPORT std::u32string DecodeUtf8(std::string_view text);
// Encodes code points as UTF-8; a surrogate or a value above U+10FFFF is
// written as U+FFFD.
QUORL_EXPORT std::string EncodeUtf8(std::u32string_view text);
// Appends one code point as UTF-8, with the same rule as EncodeUtf8.
QUORL_EXPORT void AppendUtf8(std::string& out, char32_t cp);

}  // namespace quorl
