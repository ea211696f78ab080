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
// Lenient reading: exactly "true"/"false" in any letter case, or a decimal
// number as ToDouble reads it (zero false, anything else true). Other text
// raises type mismatch (13) with the text in the description.
QUORL_EXPORT bool LenientBool(const std::string& text);
// "true" or "false".
QUORL_EXPORT const char* BoolText(bool value);

// Decimal text (surrounding spaces allowed, a fraction rounded to the nearest
// integer with halves to even) to a 16-bit integer. Text that is no number
// raises type mismatch (13); a value outside -32768..32767 after rounding
// raises overflow (6).
QUORL_EXPORT int16_t ToInteger(const std::string& text);
// The same for a 32-bit integer.
QUORL_EXPORT int32_t ToLong(const std::string& text);
// Decimal text to a double, independent of the locale: surrounding ASCII
// white space, an optional sign, digits with an optional '.' fraction (".5"
// and "5." count) and an optional exponent ("1E-3"). Text that is no number
// raises type mismatch (13); a magnitude beyond the double's range raises
// overflow (6); one too small for it reads as zero.
QUORL_EXPORT double ToDouble(const std::string& text);
// Rounds a double to a 16-bit integer with halves to even; overflow (6)
// outside the range or for NaN.
QUORL_EXPORT int16_t RoundToInteger(double value);
// The same for a 32-bit integer.
QUORL_EXPORT int32_t RoundToLong(double value);

// The shortest text that reads back to the same double, '.' as separator:
// plain decimals for magnitudes from 1E-05 up to 1E+15 ("0.5", "12",
// "-3.25", "0.00001"), otherwise one digit, the fraction and a signed exponent
// of at least two digits ("1E-20", "1.5E+20", "9.9E-06"). Zero of either sign
// is "0"; the values that are no number give "NaN", "Infinity" and
// "-Infinity", which ToDouble does not read back.
QUORL_EXPORT std::string DoubleText(double value);
// Decimal text of an integer.
QUORL_EXPORT std::string IntText(int64_t value);

}  // namespace quorl
