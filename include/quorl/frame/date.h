// quorl::Date is the automation date: a double counting days since
// 30 December 1899 (the zero date), the fraction being the time of day.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quorl/frame/export.h"

namespace quorl {

struct QUORL_EXPORT Date {
  double value = 0.0;

  Date() = default;
  explicit Date(double days) : value(days) {}

  // The date of a calendar day (proleptic Gregorian) and time of day.
  // REQUIRES: a valid calendar date and time of day; out-of-range months and
  // times carry over into the year and day rather than failing.
  static Date FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

  // Calendar fields of the date (seconds rounded to the nearest second). A
  // value before the zero date reads as the automation encoding has it: the
  // integer part is the day, the fraction the time of day whatever the sign
  // (-1.25 is 29 December 1899, 6:00). A value that is not finite reads as
  // the zero date.
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;

  // The general text form, en-US: "M/D/YYYY h:mm:ss AM" ("1/5/2026 3:04:05 PM"),
  // the date alone at midnight ("1/5/2026"), the time alone on the zero date
  // ("3:04:05 PM"; "12:00:00 AM" for the zero date itself).
  std::string ToText() const;
  // "mmmm d, yyyy": "January 5, 2026".
  std::string LongDateText() const;
  // "Hh:Nn:SsAM/PM": the hour on the 12-hour clock, minutes and seconds, each
  // as two digits, and AM or PM directly after ("03:07:09PM").
  std::string TimeText() const;

  // Tolerant reading of a date text, surrounding spaces allowed. A date is
  // "M/D/YYYY" (also with '-' or '.'; a two-digit year 00-29 is 20xx, 30-99
  // 19xx), "YYYY-MM-DD", or a month name, full or its first three letters,
  // before or after the day ("January 5, 2026", "Jan 5 2026", "5-Jan-2026"),
  // optionally after a weekday name ("Monday, January 5, 2026"). A time is
  // "h:mm", "h:mm:ss" or "h:mm:ss.fff", each with an optional AM or PM, or
  // "h AM"/"h PM". Either part may stand alone (a time alone is on the zero
  // date); both together are separated by spaces or, after an ISO date, 'T'.
  // Years run from 100 to 9999 and the day must exist in its month. Nothing
  // when the text is no such date.
  static std::optional<Date> Parse(const std::string& text);

  friend bool operator==(const Date& a, const Date& b) { return a.value == b.value; }
  friend bool operator!=(const Date& a, const Date& b) { return a.value != b.value; }
  friend bool operator<(const Date& a, const Date& b) { return a.value < b.value; }
};

}  // namespace quorl
