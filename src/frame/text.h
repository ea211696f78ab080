// Internal: small byte-wise text helpers that several areas use (the public
// UTF-8 helpers, such as EqualsAsciiIgnoreCase and FoldCase, are in
// quorl/frame/text.h).
#pragma once

#include <string_view>

namespace quorl::frame {

// Whether `text` ends with `tail` (bytes compared exactly).
inline bool EndsWith(std::string_view text, std::string_view tail) { return text.ends_with(tail); }

}  // namespace quorl::frame
