// Internal: bytes written as hexadecimal digits, whole (digests, outbox
// bodies) or only where a URL or form value cannot hold them, and both read
// back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorl::frame {

// Writes each byte of `bytes` as two lower-case hex digits to `out`.
// REQUIRES: `out` has room for 2 * bytes.size() characters.
inline void WriteHex(std::string_view bytes, char* out) {
  // The two digits of every byte value, side by side.
  static constexpr struct Pairs {
    char digits[512];
    constexpr Pairs() : digits() {
      constexpr char kHex[] = "0123456789abcdef";
      for (std::size_t c = 0; c < 256; ++c) {
        digits[2 * c] = kHex[c >> 4];
        digits[2 * c + 1] = kHex[c & 0x0F];
      }
    }
  } kPairs;
  for (const char ch : bytes) {
    const char* pair = kPairs.digits + 2 * std::size_t{static_cast<unsigned char>(ch)};
    *out++ = pair[0];
    *out++ = pair[1];
  }
}

// Each byte of `bytes` as two lower-case hex digits.
inline std::string HexText(std::string_view bytes) {
  std::string out(bytes.size() * 2, '\0');
  WriteHex(bytes, out.data());
  return out;
}

// The value of hex digit `c` of either case (0 to 15), or -1 for any other
// character.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes whose HexText is `hex`: pairs of lower-case hex digits, exactly
// as HexText writes them. Nothing for any other text (an odd length, an
// upper-case digit, any other character).
inline std::optional<std::string> HexDecode(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const char a = hex[i], b = hex[i + 1];
    if ((a >= 'A' && a <= 'F') || (b >= 'A' && b <= 'F')) return std::nullopt;
    const int hi = HexDigitValue(a), lo = HexDigitValue(b);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// `text` with every byte for which `encode(byte)` holds written as `%XX`
// (upper-case hex), every other byte as it is.
template <class Encode>
std::string PercentEncode(std::string_view text, Encode encode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (encode(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

// `text` with each `%XX` escape (two hex digits of either case) turned back
// into its byte; every other byte as it is, a '%' without two hex digits and
// a '+' too (the library escapes with %XX only, so '+' is never a space).
inline std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexDigitValue(text[i + 1]), lo = HexDigitValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace quorl::frame
