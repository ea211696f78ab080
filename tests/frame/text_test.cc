#include "quorl/frame/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quorl {
namespace {

TEST(TextTest, FoldCaseUsesSimpleUnicodeFolding) {
  struct Case {
    const char* text;
    const char* folded;
  } cases[] = {
      {"ABC xyz 09", "abc xyz 09"},
      {"ÄBC", "äbc"},
      {"ΣΑΣ", "σασ"},
      {"σας", "σασ"},                // final sigma folds to sigma
      {"\u212A", "k"},               // Kelvin sign
      {"\u1E9E", "\u00DF"},          // capital sharp s to sharp s (no "ss")
      {"Straße", "straße"},          // simple folding keeps one character
      {"\u0130", "\u0130"},          // dotted capital I has only full and Turkic folds
      {"\u01C5", "\u01C6"},          // title-case digraph
      {"\u1F88", "\u1F80"},          // alpha with psili and prosgegrammeni
      {"\u00B5", "\u03BC"},          // micro sign
      {"\u017F", "s"},               // long s
      {"\uAB70", "\u13A0"},          // Cherokee small letters fold to capitals
      {"\U00010400", "\U00010428"},  // Deseret
      {"\xFF"
       "A\xC3",
       "\xFF"
       "a\xC3"},  // malformed bytes stay as they are
  };
  for (const auto& c : cases) EXPECT_EQ(FoldCase(c.text), c.folded) << c.text;
}

TEST(TextTest, FoldCaseIsIdempotentOverEveryCodePoint) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string once = FoldCase(EncodeUtf8(std::u32string(1, cp)));
    ASSERT_EQ(CharCount(once), 1u) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(FoldCase(once), once) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(TextTest, EqualsAndCompareIgnoreCase) {
  EXPECT_TRUE(EqualsIgnoreCase("QuorlLorvix.TextBook", "Quorllorvix.TEXTBOOK"));
  EXPECT_TRUE(EqualsIgnoreCase("Ärger", "äRGER"));
  EXPECT_FALSE(EqualsIgnoreCase("Straße", "STRASSE"));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
  EXPECT_EQ(CompareIgnoreCase("apple", "Banana"), -1);
  EXPECT_EQ(CompareIgnoreCase("Banana", "apple"), 1);
  EXPECT_EQ(CompareIgnoreCase("ab", "AB"), 0);
  EXPECT_EQ(CompareIgnoreCase("ab", "ABC"), -1);
  EXPECT_EQ(CompareIgnoreCase("zebra", "Ärger"), -1);  // by code point: z < ä
  EXPECT_EQ(CompareIgnoreCase("\xFF", "\U0010FFFF"), 1);
}

TEST(TextTest, CompareIgnoreCaseAgreesWithFoldedBytes) {
  const char32_t alphabet[] = {U'a', U'B', U'z', U'Ä', U'ä', U'Σ', U'ς', U'σ', U'\u212A', U'k', U'😀'};
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1), len(0, 4);
  auto random_text = [&] {
    std::u32string s(len(rng), U' ');
    for (auto& c : s) c = alphabet[pick(rng)];
    return EncodeUtf8(s);
  };
  for (int i = 0; i < 5000; ++i) {
    std::string a = random_text(), b = random_text();
    int bytes = FoldCase(a).compare(FoldCase(b));
    int expected = bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
    ASSERT_EQ(CompareIgnoreCase(a, b), expected) << a << " / " << b;
    ASSERT_EQ(EqualsIgnoreCase(a, b), expected == 0);
  }
}

TEST(TextTest, CharCountCountsCodePointsAndMalformedBytes) {
  struct Case {
    const char* text;
    std::size_t count;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"äöü", 3},
      {"😀a", 2},
      {"\xC3", 1},              // truncated two-byte sequence
      {"\xE2\x82", 2},          // truncated three-byte sequence
      {"\xC0\xAF", 2},          // overlong form
      {"\xED\xA0\x80", 3},      // encoded surrogate
      {"\xF4\x90\x80\x80", 4},  // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(CharCount(c.text), c.count) << c.text;
}

TEST(TextTest, CharLeftAndDropRightCountCodePoints) {
  EXPECT_EQ(CharLeft("Größe", 3), "Grö");
  EXPECT_EQ(CharLeft("ab", 5), "ab");
  EXPECT_EQ(CharLeft("😀😀", 1), "😀");
  EXPECT_EQ(CharDropRight("Größe.xml", 4), "Größe");
  EXPECT_EQ(CharDropRight("été", 1), "ét");
  EXPECT_EQ(CharDropRight("ab", 2), "");
  EXPECT_EQ(CharDropRight("ab", 3), "");
}

TEST(TextTest, Utf8DecodeAndEncode) {
  std::string text = "aé€😀";
  EXPECT_EQ(DecodeUtf8(text), (std::u32string{U'a', U'é', U'€', U'😀'}));
  EXPECT_EQ(EncodeUtf8(DecodeUtf8(text)), text);
  EXPECT_EQ(DecodeUtf8("\xE9x"), (std::u32string{0xE9, U'x'}));  // a malformed byte as its value
  EXPECT_EQ(EncodeUtf8(std::u32string{0xD800, 0x110000}), "\uFFFD\uFFFD");
}

}  // namespace
}  // namespace quorl
