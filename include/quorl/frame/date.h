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

  // REQUIRES: a valid calendar date and time of day.
  static Date FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                        int second = 0);

  // Calendar fields of the date (seconds rounded to the nearest second).
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;

  // The general text form, en-US: "M/D/YYYY h:mm:ss AM" with the date alone
  // at midnight and the time alone on the zero date ("12:00:00 AM" for it).
  std::string ToText() const;
  // "mmmm d, yyyy": "January 5, 2026".
  std::string LongDateText() const;
  // "Hh:Nn:SsAM/PM" as the formatting of the platform gives it: hours
  // 1-12 without padding, minutes and seconds two digits, AM or PM.
  std::string TimeText() const;

  // Tolerant reading of a date text: "M/D/YYYY", "YYYY-MM-DD", optional time
  // "h:mm[:ss] [AM|PM]", month names ("January 5, 2026"). Nothing when the
  // text is no date.
  static std::optional<Date> Parse(const std::string& text);

  friend bool operator==(const Date& a, const Date& b) { return a.value == b.value; }
  friend bool operator!=(const Date& a, const Date& b) { return a.value != b.value; }
  friend bool operator<(const Date& a, const Date& b) { return a.value < b.value; }
};

}  // namespace quorl
