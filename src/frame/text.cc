/*
 * Decodes, encodes, folds, counts and compares UTF-8 text by code point. The reading functions
 * step through non-ASCII text with DecodeAt, which moves on by at least one byte even on malformed
 * input, so their loops end and each malformed byte counts as one character. Case folding looks
 * code points up in a table of runs, while ASCII letters are lowered arithmetically without it.
 */
#include "quorl/frame/text.h"

#include <cstdint>
#include <iterator>

namespace quorl {
namespace {

// Maps first, first + stride, first + 2 * stride and so on up to last, each to itself plus delta.
// A run {0x100, 0x104, 1, 2}, for example, maps 0x100 to 0x101 and leaves 0x101 alone.
struct FoldRun {
  char32_t first;
  char32_t last;
  int32_t delta;
  int32_t stride;
};

// The entries must be sorted by first and must not overlap: the search in FoldCodePoint examines a
// single candidate run. A stride of zero would divide by zero there.
constexpr FoldRun kFoldRuns[] = {
#include "casefold_table.inc"
};

char32_t FoldCodePoint(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  // The last run that starts at or before cp.
  std::size_t lo = 0, hi = std::size(kFoldRuns);
  // Ends with lo equal to the number of runs whose first is at most cp, so the candidate is at lo
  // - 1.
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (kFoldRuns[mid].first <= cp) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // cp lies before the first run; without this exit the index below would wrap around.
  if (lo == 0) return cp;
  const FoldRun& run = kFoldRuns[lo - 1];
  if (cp > run.last || (cp - run.first) % static_cast<char32_t>(run.stride) != 0) return cp;
  // The sum is made in signed arithmetic because delta may be negative.
  return static_cast<char32_t>(static_cast<int32_t>(cp) + run.delta);
}

// One step of UTF-8 decoding at `pos`. A well-formed sequence (shortest form,
// no surrogates, at most U+10FFFF) yields its code point and length; any
// other byte yields length 1 and valid = false.
struct Unit {
  char32_t cp;
  std::size_t length;
  bool valid;
};

Unit DecodeAt(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a well-formed sequence.
    return {b0, 1, false};
  }
  // Guards the reads below against running past the end. With need = 2 and only two bytes left,
  // the sequence is truncated and only its first byte is consumed.
  if (s.size() - pos <= need) return {b0, 1, false};
  for (std::size_t i = 1; i <= need; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {b0, 1, false};
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Length 1 makes the
  // caller examine the remaining bytes on their own.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {b0, 1, false};
  return {cp, need + 1, true};
}

// The byte offset after the first `n` code points (or the size).
std::size_t OffsetOfChar(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  while (n > 0 && pos < text.size()) {
    pos += DecodeAt(text, pos).length;
    --n;
  }
  return pos;
}

// Folded units for comparison: a valid code point folds; a malformed byte
// sorts after every code point so that it never equals a valid character.
uint32_t FoldedKey(const Unit& u) {
  // Adding the byte value keeps different malformed bytes unequal to each other: 0xFF becomes
  // 0x1100FF and 0xFE becomes 0x1100FE.
  return u.valid ? static_cast<uint32_t>(FoldCodePoint(u.cp)) : 0x110000u + u.cp;
}

}  // namespace

std::size_t CharCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += DecodeAt(text, pos).length;
  return count;
}

std::string CharLeft(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, OffsetOfChar(text, n)));
}

std::string CharDropRight(std::string_view text, std::size_t n) {
  std::size_t count = CharCount(text);
  // Tested before the subtraction below, which is unsigned and would wrap for n greater than
  // count.
  if (n >= count) return std::string();
  return std::string(text.substr(0, OffsetOfChar(text, count - n)));
}

std::string FoldCase(std::string_view text) {
  // Keys are nearly always ASCII: copy once and lower in place.
  std::size_t pos = 0;
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  if (pos == text.size()) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  std::string out;
  // Only an estimate; the string still grows if folded characters need more bytes than their
  // originals.
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < pos; ++i) {
    char c = text[i];
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  while (pos < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++pos;
      continue;
    }
    Unit u = DecodeAt(text, pos);
    if (u.valid) {
      AppendUtf8(out, FoldCodePoint(u.cp));
    } else {
      out.push_back(static_cast<char>(b));  // malformed bytes pass through unchanged
    }
    pos += u.length;
  }
  return out;
}

bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) {
  // Lowering ASCII letters never changes the length, so texts of different sizes cannot match.
  // Bytes from 0x80 up must be identical.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[j]);
    uint32_t ka, kb;
    // A shortcut for two ASCII bytes. It yields the same keys as the decoding branch, so the order
    // does not depend on which branch ran.
    if (ca < 0x80 && cb < 0x80) {
      ka = (ca >= 'A' && ca <= 'Z') ? ca + 32u : ca;
      kb = (cb >= 'A' && cb <= 'Z') ? cb + 32u : cb;
      ++i, ++j;
    } else {
      Unit ua = DecodeAt(a, i), ub = DecodeAt(b, j);
      ka = FoldedKey(ua);
      kb = FoldedKey(ub);
      i += ua.length, j += ub.length;
    }
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  // One text is a prefix of the other here, and the shorter sorts first.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return CompareIgnoreCase(a, b) == 0; }

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    Unit u = DecodeAt(text, pos);
    // A malformed byte is stored as its own value: 0xFF becomes U+00FF, which EncodeUtf8 later
    // writes as two bytes, so such input does not survive a round trip.
    out.push_back(u.cp);
    pos += u.length;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values above U+10FFFF have no UTF-8 form, so the replacement character is
  // written instead.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) AppendUtf8(out, cp);
  return out;
}

}  // namespace quorl
