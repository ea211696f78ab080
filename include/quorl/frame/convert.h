// The value conversions every document reader and writer uses: the two
// Boolean readings, 16- and 32-bit integers with halves to even, and the
// double text that reads back to the same value.
#pragma once

#include <cstdint>
#include <string>

#include "quorl/frame/export.h"

namespace quorl {

// Strict reading: true only for exactly "true".
QUORL_EXPORT bool StrictBool(const std::string& text);
// Lenient reading: "true"/"false" in any letter case, or a decimal number
// (zero false, anything else true). Other text raises the type-mismatch error.
QUORL_EXPORT bool LenientBool(const std::string& text);
// "true" or "false".
QUORL_EXPORT const char* BoolText(bool value);

// Decimal text (surrounding spaces allowed, a fraction rounded to the nearest
// integer with halves to even) to a 16-bit integer. Text that is no number
// raises type mismatch (13); a value outside -32768..32767 raises overflow (6).
QUORL_EXPORT int16_t ToInteger(const std::string& text);
// The same for a 32-bit integer.
QUORL_EXPORT int32_t ToLong(const std::string& text);
// Decimal text ('.' as separator, exponent allowed) to a double; type mismatch
// when the text is no number.
QUORL_EXPORT double ToDouble(const std::string& text);
// Rounds a double to a 16-bit integer with halves to even; overflow outside range.
QUORL_EXPORT int16_t RoundToInteger(double value);
QUORL_EXPORT int32_t RoundToLong(double value);

// The shortest text that reads back to the same double, '.' as separator,
// no exponent for ordinary magnitudes ("0.5", "12", "-3.25", "1E-20").
QUORL_EXPORT std::string DoubleText(double value);
// Decimal text of an integer.
QUORL_EXPORT std::string IntText(int64_t value);

}  // namespace quorl
