// Texts for document-writing tests: every kind of character a document can
// hold, and texts that XML 1.0 cannot hold, each with a readable name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// Tab, line feed, carriage return, every character from U+0020 to U+007F
// and characters at the edges of each UTF-8 length and of the ranges XML
// allows (U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFD, U+10000, U+10FFFF).
inline std::string EveryStorableCharacter() {
  std::string text = "\t\n\r";
  for (int c = 0x20; c < 0x80; ++c) text += static_cast<char>(c);
  text += "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
  return text;
}

struct UnstorableText {
  const char* name;
  std::string text;
};

// Texts a conforming parser would reject, written in the middle of
// ordinary text.
inline std::vector<UnstorableText> UnstorableTexts() {
  using namespace std::string_literals;
  return {
      {"NUL", "a\0b"s},
      {"U+0001", "a\x01z"},
      {"U+001F", "a\x1fz"},
      {"U+FFFE", "a\xEF\xBF\xBEz"},
      {"U+FFFF", "a\xEF\xBF\xBFz"},
      {"a surrogate", "a\xED\xA0\x80z"},
      {"a lone continuation byte", "a\x80z"},
      {"a cut sequence", "a\xE2\x82"},
      {"an overlong form", "a\xC0\xAFz"},
      {"beyond U+10FFFF", "a\xF4\x90\x80\x80z"},
      {"a byte no UTF-8 uses", "a\xFFz"},
  };
}

}  // namespace quorl
