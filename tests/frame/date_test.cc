/*
 * Checks dates stored as one double that counts days from 30 December 1899, with the time of day
 * as the fraction. The tests build dates from parts, compare the raw number, and read year to
 * second back out of it. They then pin the text forms and the parser, and finally send random
 * dates through text and back to show that the two agree. Values that are no proper date must
 * still give some text, whereas text that is no date gives an empty result.
 */
#include "quorl/frame/date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace quorl {
namespace {

// Day 0 is 30 December 1899, so 1 January 1900 is 2 and the day before the zero date is -1. The
// table also includes the first day of year 100, the last day of 9999 and a leap day.
TEST(DateTest, DayNumbersCountFromTheZeroDate) {
  struct Case {
    int y, m, d;
    double value;
  } cases[] = {
      {1899, 12, 30, 0},       {1899, 12, 31, 1},    {1900, 1, 1, 2},      {2000, 1, 1, 36526},
      {2026, 1, 5, 46027},     {1899, 12, 29, -1},   {1800, 1, 1, -36522}, {100, 1, 1, -657434},
      {9999, 12, 31, 2958465}, {2024, 2, 29, 45351},
  };
  for (const auto& c : cases) {
    Date date = Date::FromParts(c.y, c.m, c.d);
    EXPECT_EQ(date.value, c.value) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(date.Year(), c.y);
    EXPECT_EQ(date.Month(), c.m);
    EXPECT_EQ(date.Day(), c.d);
  }
  EXPECT_EQ(Date().value, 0.0);
}

// Before the zero date the sign belongs to the day alone, and the fraction still counts forward
// from midnight. So -1.25 is day -1 at 6:00, not six hours before day -1, and -1.75 is the same
// day at 18:00.
TEST(DateTest, TimeIsAPositiveFractionOnEitherSideOfTheZeroDate) {
  Date after = Date::FromParts(1900, 1, 1, 6, 0, 0);
  EXPECT_EQ(after.value, 2.25);
  Date before = Date::FromParts(1899, 12, 29, 6, 0, 0);
  EXPECT_EQ(before.value, -1.25);
  EXPECT_EQ(before.Day(), 29);
  EXPECT_EQ(before.Hour(), 6);
  Date evening(-1.75);
  EXPECT_EQ(evening.Day(), 29);
  EXPECT_EQ(evening.Hour(), 18);
  Date f = Date::FromParts(2026, 1, 5, 15, 4, 5);
  EXPECT_EQ(f.Hour(), 15);
  EXPECT_EQ(f.Minute(), 4);
  EXPECT_EQ(f.Second(), 5);
}

// A midnight time is left out, and so is the date when the day number is 0; if both apply, the
// time is shown. Thus -0.5, whose day part is zero, reads as noon without a date. Years below 1000
// are padded to four digits.
TEST(DateTest, GeneralTextForm) {
  struct Case {
    Date date;
    const char* text;
  } cases[] = {
      {Date(), "12:00:00 AM"},
      {Date::FromParts(2026, 1, 5), "1/5/2026"},
      {Date::FromParts(2026, 1, 5, 15, 4, 5), "1/5/2026 3:04:05 PM"},
      {Date::FromParts(2003, 12, 17, 15, 45, 12), "12/17/2003 3:45:12 PM"},
      {Date::FromParts(1899, 12, 30, 15, 4, 5), "3:04:05 PM"},
      {Date::FromParts(1899, 12, 30, 12, 0, 0), "12:00:00 PM"},
      {Date::FromParts(2026, 7, 4, 0, 30, 0), "7/4/2026 12:30:00 AM"},
      {Date::FromParts(1899, 12, 29), "12/29/1899"},
      {Date::FromParts(1899, 12, 29, 18, 0, 0), "12/29/1899 6:00:00 PM"},
      {Date::FromParts(100, 1, 1), "1/1/0100"},
      {Date(46027.0 + 86399.6 / 86400), "1/6/2026"},  // rounds up to the next midnight
      {Date(-0.5), "12:00:00 PM"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.date.ToText(), c.text) << c.text;
}

// The long form ignores the time and, unlike the general form, shows the zero date as well. The
// time text pads the hour to two digits and puts no blank before AM or PM.
TEST(DateTest, LongDateAndTimeTexts) {
  EXPECT_EQ(Date::FromParts(2026, 1, 5).LongDateText(), "January 5, 2026");
  EXPECT_EQ(Date::FromParts(2003, 3, 5, 15, 7, 9).LongDateText(), "March 5, 2003");
  EXPECT_EQ(Date().LongDateText(), "December 30, 1899");
  EXPECT_EQ(Date::FromParts(2003, 3, 5, 15, 7, 9).TimeText(), "03:07:09PM");
  EXPECT_EQ(Date::FromParts(2003, 3, 5).TimeText(), "12:00:00AM");
  EXPECT_EQ(Date::FromParts(2003, 3, 5, 12, 30, 0).TimeText(), "12:30:00PM");
  EXPECT_EQ(Date::FromParts(2003, 3, 5, 23, 59, 59).TimeText(), "11:59:59PM");
}

TEST(DateTest, ValuesThatAreNoDateDoNotBreakTheTexts) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN and infinity are shown like the zero date.
  EXPECT_EQ(Date(nan).ToText(), "12:00:00 AM");
  EXPECT_EQ(Date(std::numeric_limits<double>::infinity()).ToText(), "12:00:00 AM");
  // Both values lie far outside the calendar and end at the same limit, so their years agree.
  EXPECT_EQ(Date(1e300).Year(), Date(1e9).Year());  // far values are clamped
  EXPECT_FALSE(Date(-1e300).LongDateText().empty());
}

// With numbers alone the month comes first, unless the text starts with a four-digit year.
// Two-digit years are placed in a century: 26 becomes 2026 and 45 becomes 1945. A month name may
// stand before or after the day, and a time by itself falls on the zero date.
TEST(DateTest, ParseAcceptsCommonForms) {
  struct Case {
    const char* text;
    Date date;
  } cases[] = {
      {"1/5/2026", Date::FromParts(2026, 1, 5)},
      {"  01/05/2026  ", Date::FromParts(2026, 1, 5)},
      {"12/17/2003 3:45:12 PM", Date::FromParts(2003, 12, 17, 15, 45, 12)},
      {"12/17/2003 3:45 pm", Date::FromParts(2003, 12, 17, 15, 45, 0)},
      {"12/17/2003 15:45:12", Date::FromParts(2003, 12, 17, 15, 45, 12)},
      {"12/17/2003 12:05:00 AM", Date::FromParts(2003, 12, 17, 0, 5, 0)},
      {"1-5-26", Date::FromParts(2026, 1, 5)},
      {"1.5.1999", Date::FromParts(1999, 1, 5)},
      {"1/5/45", Date::FromParts(1945, 1, 5)},
      {"2026-01-05", Date::FromParts(2026, 1, 5)},
      {"2026-01-05T15:04:05", Date::FromParts(2026, 1, 5, 15, 4, 5)},
      {"January 5, 2026", Date::FromParts(2026, 1, 5)},
      {"jan 5 2026 3:04:05PM", Date::FromParts(2026, 1, 5, 15, 4, 5)},
      {"Monday, January 5, 2026", Date::FromParts(2026, 1, 5)},
      {"5 January 2026", Date::FromParts(2026, 1, 5)},
      {"5-Jan-2026", Date::FromParts(2026, 1, 5)},
      {"3:04:05 PM", Date::FromParts(1899, 12, 30, 15, 4, 5)},
      {"12:00:00 AM", Date()},
      {"3 PM", Date::FromParts(1899, 12, 30, 15, 0, 0)},
      {"2/29/2024", Date::FromParts(2024, 2, 29)},
      {"12/29/1899 6:00:00 PM", Date(-1.75)},
  };
  for (const auto& c : cases) {
    auto parsed = Date::Parse(c.text);
    // Stops the test before the empty result would be dereferenced on the next line.
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->value, c.date.value) << c.text;
  }
  // Fractions of a second are kept. The comparison allows a few units of rounding, because the
  // expected sum is computed separately.
  EXPECT_DOUBLE_EQ(Date::Parse("1/5/2026 0:00:00.5")->value, 46027.0 + 0.5 / 86400);
}

// Among the near misses are 29 February in a common year, an hour of 0 or 13 together with AM or
// PM, a one-digit minute, a date without a year, and valid text with something left over at its
// end.
TEST(DateTest, ParseRejectsTextThatIsNoDate) {
  for (const char* t : {"",
                        "   ",
                        "abc",
                        "5",
                        "13/1/2026",
                        "2/29/2025",
                        "0/1/2026",
                        "1/32/2026",
                        "1/5/2026 25:00",
                        "1/5/2026 12:60",
                        "0:30 AM",
                        "13:00 PM",
                        "January 32, 2026",
                        "1/5/99999",
                        "1/5/2026x",
                        "1/5/202615:00",
                        "1/5",
                        "Smarch 5, 2026",
                        "1/5/2026 3:4",
                        "12:00:00 AM extra"}) {
    EXPECT_FALSE(Date::Parse(t).has_value()) << t;
  }
}

TEST(DateTest, TextFormsReadBack) {
  std::mt19937 rng(11);
  // Days stop at 28 so that each month of each year has them, and no invalid date is generated.
  std::uniform_int_distribution<int> year(100, 9999), month(1, 12), day(1, 28), hour(0, 23), minute(0, 59);
  for (int i = 0; i < 5000; ++i) {
    // One round in three has no time, so the date-only form is covered as well. The parts are
    // whole seconds, which is what the text can show, and so exact equality can be asked for
    // below.
    Date d = Date::FromParts(year(rng), month(rng), day(rng), i % 3 ? hour(rng) : 0, i % 3 ? minute(rng) : 0,
                             i % 3 ? minute(rng) : 0);
    auto back = Date::Parse(d.ToText());
    ASSERT_TRUE(back.has_value()) << d.ToText();
    ASSERT_EQ(back->value, d.value) << d.ToText();
    Date midnight = Date::FromParts(d.Year(), d.Month(), d.Day());
    // The long form drops the time, so it can bring back no more than midnight of that day.
    ASSERT_EQ(Date::Parse(d.LongDateText())->value, midnight.value) << d.LongDateText();
  }
}

}  // namespace
}  // namespace quorl
