#include "quorl/frame/date.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "quorl/frame/text.h"

namespace quorl {
namespace {

// Days of the zero date, 30 December 1899, counted from 1 January 1970.
constexpr int64_t kZeroDateFromEpoch = -25569;
constexpr int64_t kSecondsPerDay = 86400;
// Values beyond this many days (about 2.7 million years) are clamped so the
// calendar arithmetic stays inside its integer types.
constexpr double kMaxDays = 1e9;

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

// Proleptic Gregorian calendar, after H. Hinnant's civil-date algorithms.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Months outside 1..12 carry into the year.
  y += (m >= 1 ? (m - 1) / 12 : (m - 12) / 12);
  m = ((m - 1) % 12 + 12) % 12 + 1;
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The automation encoding: the integer part is the day (negative before the
// zero date), the fraction the time of day as a positive distance from that
// day's midnight, whatever the sign of the day.
double Encode(int64_t day, double seconds) {
  double t = seconds / static_cast<double>(kSecondsPerDay);
  return day >= 0 ? static_cast<double>(day) + t : static_cast<double>(day) - t;
}

struct Split {
  int64_t day;      // days from the zero date
  int64_t seconds;  // 0..86399, rounded to the nearest second
};

Split SplitValue(double value) {
  if (!std::isfinite(value)) value = 0.0;
  if (value > kMaxDays) value = kMaxDays;
  if (value < -kMaxDays) value = -kMaxDays;
  double day = std::trunc(value);
  double fraction = std::fabs(value - day);
  Split s{static_cast<int64_t>(day), std::llround(fraction * static_cast<double>(kSecondsPerDay))};
  if (s.seconds >= kSecondsPerDay) {
    s.seconds -= kSecondsPerDay;
    s.day += 1;
  }
  return s;
}

Civil CivilOf(double value) { return CivilFromDays(SplitValue(value).day + kZeroDateFromEpoch); }

std::string FormatDate(const Civil& c) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d/%d/%04lld", c.month, c.day, static_cast<long long>(c.year));
  return buf;
}

std::string FormatTime(int64_t seconds, const char* format) {
  int h = static_cast<int>(seconds / 3600);
  int m = static_cast<int>(seconds / 60 % 60);
  int s = static_cast<int>(seconds % 60);
  int h12 = h % 12 == 0 ? 12 : h % 12;
  char buf[32];
  std::snprintf(buf, sizeof buf, format, h12, m, s, h < 12 ? "AM" : "PM");
  return buf;
}

// ---- Reading date texts ----

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A full English name or its first three letters, ignoring case.
int NameIndex(std::string_view word, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    std::string_view name = names[i];
    if (EqualsAsciiIgnoreCase(word, name) ||
        (word.size() == 3 && EqualsAsciiIgnoreCase(word, name.substr(0, 3))))
      return i;
  }
  return -1;
}

class DateReader {
 public:
  explicit DateReader(std::string_view s) : s_(s) {}

  std::optional<Date> Read() {
    SkipSpaces();
    SkipWeekday();
    bool has_date = ReadDate();
    if (has_date) {
      std::size_t before = pos_;
      SkipSpaces();
      if (pos_ == before && pos_ < s_.size() && (s_[pos_] == 'T' || s_[pos_] == 't') &&
          pos_ + 1 < s_.size() && IsDigit(s_[pos_ + 1])) {
        ++pos_;  // the ISO separator between date and time
      } else if (pos_ == before && pos_ < s_.size()) {
        return std::nullopt;  // a time must be set apart from the date
      }
    }
    bool has_time = ReadTime();
    SkipSpaces();
    if (pos_ != s_.size() || (!has_date && !has_time)) return std::nullopt;
    int64_t day = 0;
    if (has_date) day = DaysFromCivil(year_, month_, day_) - kZeroDateFromEpoch;
    return Date(Encode(day, seconds_));
  }

 private:
  void SkipSpaces() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
  }

  std::string_view PeekWord() const {
    std::size_t e = pos_;
    while (e < s_.size() && IsAlpha(s_[e])) ++e;
    return s_.substr(pos_, e - pos_);
  }

  // Reads a run of digits; its length goes to `digits`.
  bool Number(int64_t& value, std::size_t& digits) {
    std::size_t b = pos_;
    value = 0;
    while (pos_ < s_.size() && IsDigit(s_[pos_]) && pos_ - b < 9) value = value * 10 + (s_[pos_++] - '0');
    digits = pos_ - b;
    return digits > 0 && (pos_ == s_.size() || !IsDigit(s_[pos_]));
  }

  bool Accept(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void SkipWeekday() {
    std::string_view w = PeekWord();
    if (!w.empty() && NameIndex(w, kWeekdayNames, 7) >= 0) {
      pos_ += w.size();
      Accept(',');
      SkipSpaces();
    }
  }

  // A month name at the cursor, or -1.
  int MonthWord() {
    std::string_view w = PeekWord();
    int m = w.empty() ? -1 : NameIndex(w, kMonthNames, 12);
    if (m >= 0) pos_ += w.size();
    return m;
  }

  // The separator between parts of a date written with a month name: spaces,
  // a '-', or a ',' with spaces around.
  bool NameSeparator() {
    std::size_t b = pos_;
    SkipSpaces();
    if (!Accept('-')) Accept(',');
    SkipSpaces();
    return pos_ > b;
  }

  static int64_t FullYear(int64_t y, std::size_t digits) {
    if (digits <= 2) return y < 30 ? 2000 + y : 1900 + y;
    return y;
  }

  bool SetDate(int64_t y, int64_t m, int64_t d) {
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, static_cast<int>(m)))
      return false;
    year_ = y, month_ = m, day_ = d;
    return true;
  }

  // Restores the cursor when the text at it is no date.
  bool ReadDate() {
    std::size_t start = pos_;
    if (ReadNumericDate() || (pos_ = start, ReadNameFirstDate()) || (pos_ = start, ReadDayFirstDate()))
      return true;
    pos_ = start;
    return false;
  }

  // "M/D/YYYY", "M-D-YY", "M.D.YYYY" or "YYYY-MM-DD" (the year first when it
  // has three or four digits).
  bool ReadNumericDate() {
    int64_t a, b, c;
    std::size_t da, db, dc;
    if (!Number(a, da)) return false;
    if (pos_ >= s_.size()) return false;
    char sep = s_[pos_];
    if (sep != '/' && sep != '-' && sep != '.') return false;
    ++pos_;
    if (!Number(b, db) || !Accept(sep) || !Number(c, dc)) return false;
    if (da >= 3) return da <= 4 && dc <= 2 && SetDate(a, b, c);
    return dc <= 4 && SetDate(FullYear(c, dc), a, b);
  }

  // "January 5, 2026", "Jan 5 2026", "Jan-05-2026".
  bool ReadNameFirstDate() {
    int m = MonthWord();
    if (m < 0 || !NameSeparator()) return false;
    int64_t d, y;
    std::size_t dd, dy;
    if (!Number(d, dd) || dd > 2 || !NameSeparator() || !Number(y, dy)) return false;
    return SetDate(FullYear(y, dy), m + 1, d);
  }

  // "5 January 2026", "5-Jan-2026".
  bool ReadDayFirstDate() {
    int64_t d, y;
    std::size_t dd, dy;
    if (!Number(d, dd) || dd > 2 || !NameSeparator()) return false;
    int m = MonthWord();
    if (m < 0 || !NameSeparator() || !Number(y, dy)) return false;
    return SetDate(FullYear(y, dy), m + 1, d);
  }

  // "h:mm", "h:mm:ss", "h:mm:ss.fff", each with an optional AM/PM, or "h AM".
  // Restores the cursor when the text at it is no time.
  bool ReadTime() {
    std::size_t start = pos_;
    if (ReadTimeAt()) return true;
    pos_ = start;
    return false;
  }

  bool ReadTimeAt() {
    int64_t h, m = 0, sec = 0;
    double fraction = 0.0;
    std::size_t dh, dm, ds;
    if (!Number(h, dh) || dh > 2) return false;
    bool colon = Accept(':');
    if (colon) {
      if (!Number(m, dm) || dm != 2) return false;
      if (Accept(':')) {
        if (!Number(sec, ds) || ds != 2) return false;
        if (Accept('.')) {
          double scale = 0.1;
          std::size_t b = pos_;
          while (pos_ < s_.size() && IsDigit(s_[pos_])) {
            fraction += (s_[pos_++] - '0') * scale;
            scale /= 10;
          }
          if (pos_ == b) return false;
        }
      }
    }
    std::size_t before_half = pos_;
    SkipSpaces();
    std::string_view w = PeekWord();
    int half = -1;  // 0 AM, 1 PM
    if (EqualsAsciiIgnoreCase(w, "AM") || EqualsAsciiIgnoreCase(w, "A")) half = 0;
    if (EqualsAsciiIgnoreCase(w, "PM") || EqualsAsciiIgnoreCase(w, "P")) half = 1;
    if (half >= 0) {
      pos_ += w.size();
    } else {
      pos_ = before_half;
    }
    if (!colon && half < 0) return false;
    if (half >= 0) {
      if (h < 1 || h > 12) return false;
      h = h % 12 + (half == 1 ? 12 : 0);
    }
    if (h > 23 || m > 59 || sec > 59) return false;
    seconds_ = static_cast<double>(h * 3600 + m * 60 + sec) + fraction;
    return true;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int64_t year_ = 1899, month_ = 12, day_ = 30;
  double seconds_ = 0.0;
};

}  // namespace

Date Date::FromParts(int year, int month, int day, int hour, int minute, int second) {
  int64_t seconds = static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
  // Out-of-range times carry into the day rather than breaking the encoding.
  int64_t carry =
      seconds >= 0 ? seconds / kSecondsPerDay : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
  seconds -= carry * kSecondsPerDay;
  int64_t days = DaysFromCivil(year, month, day) - kZeroDateFromEpoch + carry;
  return Date(Encode(days, static_cast<double>(seconds)));
}

int Date::Year() const { return static_cast<int>(CivilOf(value).year); }
int Date::Month() const { return CivilOf(value).month; }
int Date::Day() const { return CivilOf(value).day; }
int Date::Hour() const { return static_cast<int>(SplitValue(value).seconds / 3600); }
int Date::Minute() const { return static_cast<int>(SplitValue(value).seconds / 60 % 60); }
int Date::Second() const { return static_cast<int>(SplitValue(value).seconds % 60); }

std::string Date::ToText() const {
  Split s = SplitValue(value);
  if (s.day == 0) return FormatTime(s.seconds, "%d:%02d:%02d %s");
  std::string text = FormatDate(CivilFromDays(s.day + kZeroDateFromEpoch));
  if (s.seconds != 0) {
    text += ' ';
    text += FormatTime(s.seconds, "%d:%02d:%02d %s");
  }
  return text;
}

std::string Date::LongDateText() const {
  Civil c = CivilOf(value);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %d, %04lld", kMonthNames[c.month - 1], c.day,
                static_cast<long long>(c.year));
  return buf;
}

std::string Date::TimeText() const { return FormatTime(SplitValue(value).seconds, "%02d:%02d:%02d%s"); }

std::optional<Date> Date::Parse(const std::string& text) { return DateReader(text).Read(); }

}  // namespace quorl
