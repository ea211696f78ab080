/*
 * Converts text to booleans, 16- and 32-bit integers and doubles, and numbers back to text. Nearly
 * all reading goes through ParseDecimal, which only classifies its input; ParseOrRaise turns a
 * failure into an error, and RoundChecked then narrows the double to an integer type. Parsing and
 * formatting rest on from_chars and to_chars, so the decimal point is '.' whatever the locale.
 */
#include "quorl/frame/convert.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "frame/error_text.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"

namespace quorl {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Overflow is kept apart from "not a number" because callers treat them differently: ParseOrRaise
// raises different errors, and LenientBool takes an overflow as true.
enum class Parse { kOk, kNotNumber, kOverflow };

// Reads `[spaces][+|-]digits[.digits][(e|E)[+|-]digits][spaces]` (at least one
// mantissa digit; ".5" and "5." are numbers). A magnitude too small for a
// double reads as zero; one too large is an overflow.
Parse ParseDecimal(std::string_view text, double& out) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  std::string_view s = text.substr(b, e - b);

  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::size_t mantissa_begin = i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return Parse::kNotNumber;
  std::size_t mantissa_end = i;
  long long exponent = 0;
  bool exponent_negative = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
    if (i == s.size() || !IsDigit(s[i])) return Parse::kNotNumber;
    while (i < s.size() && IsDigit(s[i])) {
      // Further digits are consumed but no longer added once the exponent reaches 1000000000, so a
      // very long exponent can't overflow the integer and still counts as well-formed.
      if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (i != s.size()) return Parse::kNotNumber;

  // A whole number of at most 15 digits (what documents hold nearly always)
  // is exact in a double: its value is the digits' own, with no need for the
  // general conversion.
  if (frac_digits == 0 && exponent == 0 && int_digits <= 15) {
    uint64_t whole = 0;
    for (std::size_t k = mantissa_begin; k < mantissa_begin + int_digits; ++k)
      whole = whole * 10 + static_cast<uint64_t>(s[k] - '0');
    const double value = static_cast<double>(whole);
    out = negative ? -value : value;
    return Parse::kOk;
  }

  // from_chars takes no '+' sign; it reads the rest (after an optional '-').
  std::string_view number = s.substr(mantissa_begin);
  double value = 0.0;
  auto [ptr, ec] =
      std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // The decimal exponent of the leading non-zero digit tells the two apart.
    long long magnitude = 0;
    bool found = false;
    // Power of ten of the first mantissa digit. "1e400" gives 0 + 400, an overflow; in
    // "0.001e-400" the 1 stands at -3, giving -403, which reads as zero.
    long long position = static_cast<long long>(int_digits) - 1;
    for (std::size_t k = mantissa_begin; k < mantissa_end && !found; ++k) {
      if (s[k] == '.') continue;
      if (s[k] != '0') {
        magnitude = position + exponent;
        found = true;
      }
      --position;
    }
    if (found && magnitude >= 0) return Parse::kOverflow;
    value = 0.0;
  } else if (ec != std::errc() || ptr != number.data() + number.size()) {
    return Parse::kNotNumber;
  }
  out = negative ? -value : value;
  return Parse::kOk;
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. fmod of a negative
// odd number is -1, hence the test against zero and not against 1.
double RoundHalfEven(double x) {
  double f = std::floor(x);
  double d = x - f;
  if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
  return f;
}

double ParseOrRaise(const std::string& text) {
  double value = 0.0;
  switch (ParseDecimal(text, value)) {
    case Parse::kOk:
      return value;
    case Parse::kOverflow:
      RaiseRuntime(errc::kOverflow, frame::QuoteInput(text));
    case Parse::kNotNumber:
      break;
  }
  RaiseRuntime(errc::kTypeMismatch, frame::QuoteInput(text));
}

// Rounds before checking the range, so for int16_t 32767.4 fits and 32767.5, which rounds to
// 32768, overflows. The bounds must be exact as doubles, which holds for the 16- and 32-bit types
// used here. `detail` serves only the error text.
template <class Int>
Int RoundChecked(double value, const std::string& detail) {
  // NaN compares false with both bounds and would otherwise reach the cast, which is undefined for
  // it.
  if (std::isnan(value)) RaiseRuntime(errc::kOverflow, frame::QuoteInput(detail));
  double r = RoundHalfEven(value);
  if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
      r > static_cast<double>(std::numeric_limits<Int>::max())) {
    RaiseRuntime(errc::kOverflow, frame::QuoteInput(detail));
  }
  return static_cast<Int>(r);
}

}  // namespace

// Never raises: "True", "1" and " true" are all simply false.
bool StrictBool(const std::string& text) { return text == "true"; }

// The words are compared untrimmed, but numbers may have spaces around them: " 1 " is true, while
// " true " raises a type mismatch.
bool LenientBool(const std::string& text) {
  if (EqualsAsciiIgnoreCase(text, "true")) return true;
  if (EqualsAsciiIgnoreCase(text, "false")) return false;
  double value = 0.0;
  switch (ParseDecimal(text, value)) {
    case Parse::kOk:
      return value != 0.0;
    case Parse::kOverflow:
      return true;  // a number too large for a double is not zero
    case Parse::kNotNumber:
      break;
  }
  RaiseRuntime(errc::kTypeMismatch, frame::QuoteInput(text));
}

const char* BoolText(bool value) { return value ? "true" : "false"; }

int16_t ToInteger(const std::string& text) {
  // One to four digits, a '-' in front or not: always in range and needing
  // no rounding, so read directly (the form nearly every stored field has).
  const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t digits = text.size() - sign;
  if (digits >= 1 && digits <= 4) {
    int value = 0;
    std::size_t k = sign;
    for (; k < text.size() && IsDigit(text[k]); ++k) value = value * 10 + (text[k] - '0');
    // A non-digit stopped the loop otherwise; text such as "+5", " 12" or "1e3" goes on to the
    // general path.
    if (k == text.size()) return static_cast<int16_t>(sign ? -value : value);
  }
  return RoundChecked<int16_t>(ParseOrRaise(text), text);
}

int32_t ToLong(const std::string& text) { return RoundChecked<int32_t>(ParseOrRaise(text), text); }

double ToDouble(const std::string& text) { return ParseOrRaise(text); }

int16_t RoundToInteger(double value) { return RoundChecked<int16_t>(value, DoubleText(value)); }

int32_t RoundToLong(double value) { return RoundChecked<int32_t>(value, DoubleText(value)); }

std::string DoubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // Also catches negative zero, which thus loses its sign.
  if (value == 0.0) return "0";

  // The shortest round-trip digits, in scientific form: "-d.ddde+XX".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t epos = sci.find('e');
  std::string_view mantissa = sci.substr(0, epos);
  // The view is not null-terminated, so atoi gets a string copy; it accepts the leading '+'.
  int exponent = std::atoi(std::string(sci.substr(epos + 1)).c_str());

  std::string out;
  if (mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);

  double magnitude = std::fabs(value);
  // Plain notation from 0.00001 up to, but not including, 1e15. 1234.5 has digits "12345" and
  // exponent 3, so the point follows four digits; 1200 has digits "12" and is padded with two
  // zeros.
  if (magnitude >= 1e-5 && magnitude < 1e15) {
    if (exponent >= 0) {
      std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
      } else {
        out += digits.substr(0, int_len);
        out.push_back('.');
        out += digits.substr(int_len);
      }
    } else {
      out += "0.";
      // 0.00012 has exponent -4, so three zeros come before "12".
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out += digits.substr(1);
  }
  out.push_back('E');
  out.push_back(exponent < 0 ? '-' : '+');
  int e = exponent < 0 ? -exponent : exponent;
  // The exponent has at least two digits: 1.5e-7 gives "1.5E-07" and 1e100 gives "1E+100".
  if (e < 10) out.push_back('0');
  out += std::to_string(e);
  return out;
}

std::string IntText(int64_t value) { return std::to_string(value); }

}  // namespace quorl
