/*
 * Pins how text becomes Booleans, integers and doubles, and how numbers become text again. Text
 * that is not a decimal number raises a type mismatch, while a number too large for the target
 * raises an overflow; both errors quote the offending value. Integers are made by rounding halves
 * to the even neighbour and checking the range afterwards. A randomized test ties the two
 * directions together by requiring that the text of a finite double reads back as the same double.
 */
#include "quorl/frame/convert.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "support/error_assert.h"

namespace quorl {
namespace {

// The strict form does not raise for other text: whatever is not exactly "true" counts as false,
// "1" and "True" included.
TEST(ConvertTest, StrictBoolIsTrueOnlyForExactTrue) {
  EXPECT_TRUE(StrictBool("true"));
  for (const char* t : {"True", "TRUE", " true", "true ", "1", "-1", "", "yes"}) {
    EXPECT_FALSE(StrictBool(t)) << t;
  }
  EXPECT_STREQ(BoolText(true), "true");
  EXPECT_STREQ(BoolText(false), "false");
}

// Numbers are true unless they are zero, in whatever form: "-0" and "0e9" are false. "1e400" is
// too large for a double but is plainly not zero, so it gives true and no overflow.
TEST(ConvertTest, LenientBoolReadsWordsAndNumbers) {
  struct Case {
    const char* text;
    bool value;
  } cases[] = {
      {"true", true}, {"TRUE", true}, {"False", false}, {"fAlSe", false}, {"0", false},
      {"-1", true},   {"2.5", true},  {"0.0", false},   {" 1 ", true},    {"-0", false},
      {"1e3", true},  {"0e9", false}, {".5", true},     {"1e400", true},
  };
  for (const auto& c : cases) EXPECT_EQ(LenientBool(c.text), c.value) << c.text;
}

TEST(ConvertTest, LenientBoolRejectsOtherText) {
  // Blanks are accepted around a number but not around a word, so " 1 " is read and " true" is
  // refused. The last text ends in a Cyrillic letter that looks like a Latin e.
  for (const char* t : {"yes", "", " true", "t", "1 2", "0x10", "nan", "inf", "-", "1e", "tru\u0435"}) {
    // For an empty text the message has no colon, since there is no value to quote.
    EXPECT_QUORL_ERROR(LenientBool(t), errc::kTypeMismatch, "Quorl",
                       std::string(*t ? "Type mismatch: " : "Type mismatch") + t);
  }
}

// A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Anything beyond
// the half rounds as usual, so 2.5001 gives 3.
TEST(ConvertTest, ToIntegerRoundsHalvesToEven) {
  struct Case {
    const char* text;
    int16_t value;
  } cases[] = {
      {"2.5", 2},    {"3.5", 4},         {"-2.5", -2},         {"-3.5", -4},
      {"0.5", 0},    {"1.5", 2},         {"2.4999", 2},        {"2.5001", 3},
      {"-0.4", 0},   {"32767.4", 32767}, {"-32768.5", -32768}, {" 12 ", 12},
      {"\t+7\n", 7}, {"1e2", 100},       {"1.5E1", 15},        {".5", 0},
      {"5.", 5},     {"007", 7},         {"-32768", -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(ToInteger(c.text), c.value) << c.text;
}

TEST(ConvertTest, ToIntegerRaisesOverflowAndTypeMismatch) {
  // The range is checked after rounding: 32767.5 becomes the even 32768 and overflows, while
  // "-32768.5" in the test above becomes -32768 and still fits.
  for (const char* t : {"32767.5", "32768", "-32769", "-32768.6", "1e5", "1e400"}) {
    EXPECT_QUORL_ERROR(ToInteger(t), errc::kOverflow, "Quorl", std::string("Overflow: ") + t);
  }
  for (const char* t : {"abc", "", "  ", "1,000", "12abc", "--1", "e5", ".", "1e", "+-1", "1 2"}) {
    EXPECT_QUORL_ERROR(ToInteger(t), errc::kTypeMismatch, "Quorl", "");
  }
}

TEST(ConvertTest, ToLongCoversThe32BitRange) {
  EXPECT_EQ(ToLong("2147483647"), 2147483647);
  // The half rounds to the even -2147483648, the smallest 32-bit value; at the upper end
  // 2147483647.5 rounds to 2147483648, one too many.
  EXPECT_EQ(ToLong("-2147483648.5"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ToLong("40000.5"), 40000);
  EXPECT_QUORL_ERROR(ToLong("2147483647.5"), errc::kOverflow, "Quorl", "");
  EXPECT_QUORL_ERROR(ToLong("x"), errc::kTypeMismatch, "Quorl", "Type mismatch: x");
}

TEST(ConvertTest, ToDoubleReadsDecimalText) {
  EXPECT_EQ(ToDouble("0.1"), 0.1);
  EXPECT_EQ(ToDouble(" -1E+3 "), -1000.0);
  EXPECT_EQ(ToDouble("66.66666666666667"), 200.0 / 3.0);
  // A value too small for a double quietly becomes zero, in contrast to one too large, which
  // raises an overflow.
  EXPECT_EQ(ToDouble("1e-400"), 0.0);
  EXPECT_EQ(ToDouble("0.000000000000000000000000000000000000000000000000000001e-300"), 0.0);
  EXPECT_QUORL_ERROR(ToDouble("1e400"), errc::kOverflow, "Quorl", "");
  EXPECT_QUORL_ERROR(ToDouble("-1e400"), errc::kOverflow, "Quorl", "");
  EXPECT_QUORL_ERROR(ToDouble("1,5"), errc::kTypeMismatch, "Quorl", "");
  EXPECT_QUORL_ERROR(ToDouble("infinity"), errc::kTypeMismatch, "Quorl", "");
}

TEST(ConvertTest, RoundingDoublesToIntegers) {
  EXPECT_EQ(RoundToInteger(-32768.5), -32768);
  EXPECT_EQ(RoundToInteger(6.5), 6);
  EXPECT_EQ(RoundToLong(-7.5), -8);
  // NaN and infinity have no integer value and are reported as overflow, not as a type mismatch.
  EXPECT_QUORL_ERROR(RoundToInteger(std::nan("")), errc::kOverflow, "Quorl", "");
  EXPECT_QUORL_ERROR(RoundToLong(HUGE_VAL), errc::kOverflow, "Quorl", "");
  EXPECT_QUORL_ERROR(RoundToInteger(32767.5), errc::kOverflow, "Quorl", "Overflow: 32767.5");
}

// Shows where the plain form gives way to the exponent form: 1e14 is written out and 1e15 is not;
// 0.00001 is written out and 0.0000099 is not. Exponents have a sign and at least two digits, and
// negative zero loses its sign.
TEST(ConvertTest, DoubleTextForms) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.5, "0.5"},
      {12.0, "12"},
      {-3.25, "-3.25"},
      {123456.789, "123456.789"},
      {200.0 / 3.0, "66.66666666666667"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e14, "100000000000000"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E+15"},
      {0.00001, "0.00001"},
      {-0.0000123, "-0.0000123"},
      {0.0000099, "9.9E-06"},
      {1e-20, "1E-20"},
      {1.5e20, "1.5E+20"},
      {1e100, "1E+100"},
      {DBL_MAX, "1.7976931348623157E+308"},
      {5e-324, "5E-324"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {HUGE_VAL, "Infinity"},
      {-HUGE_VAL, "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(DoubleText(c.value), c.text) << c.text;
}

TEST(ConvertTest, DoubleTextReadsBackToTheSameDouble) {
  // A fixed seed gives the same sequence in each run, so a failure can be repeated.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = rng();
    double value;
    // Copies the raw bits into the double, so the values spread over the whole exponent range;
    // infinities and NaNs among them are skipped.
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    // Random bits seldom give numbers of everyday size. Odd rounds therefore keep the fractional
    // part and scale it by a power of two from -40 to 39.
    if (i % 2) value = std::ldexp(std::fmod(value, 1.0), static_cast<int>(rng() % 80) - 40);
    std::string text = DoubleText(value);
    double back = ToDouble(text);
    ASSERT_EQ(back, value) << text;
  }
}

TEST(ConvertTest, IntText) {
  EXPECT_EQ(IntText(-5), "-5");
  EXPECT_EQ(IntText(0), "0");
  // The smallest 64-bit value has no positive counterpart, so a conversion that negates first
  // would fail on it.
  EXPECT_EQ(IntText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

}  // namespace
}  // namespace quorl

TEST(ConvertTest, ErrorsQuoteAtMost200CharactersOfTheValue) {
  // The leading accented letter takes two bytes but counts as one character: with 199 nines it
  // makes the 200 that are quoted, followed by an ellipsis. Counting bytes would cut one nine too
  // early.
  const std::string huge = "\xC3\xA9" + std::string(1000000, '9') + "x";
  const std::string quoted = "\xC3\xA9" + std::string(199, '9') + "\xE2\x80\xA6";
  EXPECT_QUORL_ERROR(quorl::ToInteger(huge), quorl::errc::kTypeMismatch, "Quorl", "Type mismatch: " + quoted);
  EXPECT_QUORL_ERROR(quorl::LenientBool(huge), quorl::errc::kTypeMismatch, "Quorl",
                     "Type mismatch: " + quoted);
  // Exactly 200 characters are quoted whole, without an ellipsis. This text consists of digits
  // alone, so it is a valid number and the error is an overflow.
  const std::string exact(200, '7');
  EXPECT_QUORL_ERROR(quorl::ToInteger(exact), quorl::errc::kOverflow, "Quorl", "Overflow: " + exact);
}
