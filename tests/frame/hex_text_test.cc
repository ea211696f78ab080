/*
 * Round-trips all 256 byte values through the hex codec, then pins which hex and percent input is
 * refused or left alone.
 */
#include "frame/hex_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorl {
namespace {

using namespace std::string_literals;

TEST(HexTextTest, DecodeReadsBackEveryByteHexTextWrites) {
  std::string every;
  // Counts in int: a char cannot hold 256, so the loop would not end.
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  const std::string hex = frame::HexText(every);
  EXPECT_EQ(hex.substr(0, 8), "00010203");
  EXPECT_EQ(frame::HexDecode(hex), every);
  EXPECT_EQ(frame::HexDecode(""), "");
}

TEST(HexTextTest, DecodeRefusesWhatHexTextNeverWrites) {
  for (const char* text : {"0", "abc", "0g", "g0", "AB", "aB", "0 ", "%41"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(frame::HexDecode(text), std::nullopt);
  }
}

TEST(HexTextTest, PercentDecodeTurnsOnlyWholeEscapesBack) {
  struct Case {
    const char* text;
    // A std::string keeps the one NUL byte that %00 yields; a C string would compare as empty.
    std::string decoded;
  } cases[] = {
      {"a%20b", "a b"}, {"%41%6a%6A", "Ajj"}, {"%00", "\0"s}, {"100%", "100%"},
      {"%4", "%4"},     {"%zz", "%zz"},       {"a+b", "a+b"}, {"%%41", "%A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(frame::PercentDecode(c.text), c.decoded);
  }
}

}  // namespace
}  // namespace quorl
