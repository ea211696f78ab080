// Internal: bytes written as hexadecimal digits, whole (digests, outbox
// bodies) or only where a URL or form value cannot hold them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorl::frame {

// Each byte of `bytes` as two lower-case hex digits.
inline std::string HexText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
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

}  // namespace quorl::frame
