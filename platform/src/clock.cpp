/*
 * Supplies the current local time and locale-dependent formatting of numbers and clock times. One
 * mutex guards the shared state: an optional fixed time and the current LocaleFormats. Now() uses
 * the fixed time first, then a strictly parsed environment variable, then the system clock.
 * FormatNumber2 rounds to two decimals half-up on the value's shortest decimal text, then adds
 * grouping and decimal separators. FormatLongTime applies the 12-hour setting and its designators.
 */
#include "platform/clock.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex g_mutex;
std::optional<LocalTime> g_fixed_time;
LocaleFormats g_formats;

// month must be 1..12 because it indexes kDays; leap years follow the Gregorian rule, so 1900 has
// a 28-day February and 2000 a 29-day one.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY-MM-DD HH:MM:SS" exactly, with a real date and time.
std::optional<LocalTime> ParseTime(std::string_view text) {
  // Each 'd' must be a digit and every other character must match exactly, so signs, spaces and
  // single-digit fields are rejected.
  constexpr std::string_view kPattern = "dddd-dd-dd dd:dd:dd";
  if (text.size() != kPattern.size()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return std::nullopt;
  }
  auto number = [&](size_t pos, size_t len) {
    int value = 0;
    for (size_t i = pos; i < pos + len; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  // Field offsets follow the pattern: year at 0 (4 digits), then month 5, day 8, hour 11, minute
  // 14, second 17 (2 digits each).
  LocalTime t{number(0, 4),  number(5, 2),  number(8, 2),
              number(11, 2), number(14, 2), number(17, 2)};
  // Digits alone cannot be negative, so only upper bounds are checked for the time; "2023-02-29
  // 10:00:00" fails because February 2023 has 28 days.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  return t;
}

// Adds one to a string of decimal digits.
void Increment(std::string* digits) {
  // Carries from the right: "129" becomes "130", and "99" turns into "00" and then "100" through
  // the insert below.
  for (size_t i = digits->size(); i-- > 0;) {
    if ((*digits)[i] != '9') {
      ++(*digits)[i];
      return;
    }
    (*digits)[i] = '0';
  }
  digits->insert(digits->begin(), '1');
}

}  // namespace

LocalTime Now() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The lock is dropped before getenv and the clock call, so they run outside it.
    if (g_fixed_time) return *g_fixed_time;
  }
  // A value that does not parse is ignored, and the system clock is used instead.
  if (const char* env = std::getenv("WEBBREVIX_NOW")) {
    if (std::optional<LocalTime> t = ParseTime(env)) return *t;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm counts years from 1900 and months from 0, hence the offsets.
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SetFixedTime(std::optional<LocalTime> time) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fixed_time = time;
}

LocaleFormats Formats() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_formats;
}

void SetFormats(const LocaleFormats& formats) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_formats = formats;
}

std::string FormatNumber2(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  LocaleFormats formats = Formats();

  // Round the shortest decimal form of the value rather than its binary
  // one, so that 1.005 rounds up as written instead of down as stored.
  char buf[512];
  std::to_chars_result r =
      std::to_chars(buf, buf + sizeof(buf), std::fabs(value), std::chars_format::fixed);
  // If conversion fails, the text falls back to "0", which prints as zero with two decimals.
  std::string text = r.ec == std::errc() ? std::string(buf, r.ptr) : "0";
  size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  // Padding to three digits guarantees fraction[2] exists; digits past the third are ignored, so
  // 0.0049 gives "0.00".
  fraction.resize(3, '0');

  std::string digits = whole + fraction.substr(0, 2);
  // Example: 1234.565 gives whole "1234" and fraction "565", so digits is "123456"; the third
  // digit '5' increments it to "123457", which prints as "1,234.57" with ',' and '.'.
  if (fraction[2] >= '5') Increment(&digits);
  // A negative value that rounds to zero, such as -0.004, prints without a minus sign.
  bool zero = digits.find_first_not_of('0') == std::string::npos;

  // digits always has at least three characters (whole is at least "0"), so whole is never empty.
  whole = digits.substr(0, digits.size() - 2);
  std::string out = value < 0 && !zero ? "-" : "";
  for (size_t i = 0; i < whole.size(); ++i) {
    size_t left = whole.size() - i;
    // A separator goes before a digit when the count of digits from it to the end is a multiple of
    // grouping: for "1234" with grouping 3, it goes before '2'.
    if (i > 0 && formats.thousands_separator != '\0' && formats.grouping > 0 &&
        left % static_cast<size_t>(formats.grouping) == 0) {
      out += formats.thousands_separator;
    }
    out += whole[i];
  }
  // A '\0' decimal separator means none, and the two decimals follow the whole part directly.
  if (formats.decimal_separator != '\0') out += formats.decimal_separator;
  out += digits.substr(digits.size() - 2);
  return out;
}

std::string FormatLongTime(const LocalTime& time) {
  LocaleFormats formats = Formats();
  int hour = time.hour;
  if (formats.twelve_hour) {
    // Hour 0 shows as 12, and 13 shows as 1; the designator below still uses the original 24-hour
    // value.
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%d:%02d:%02d", hour, time.minute, time.second);
  std::string out = buf;
  if (formats.twelve_hour) {
    const std::string& designator = time.hour < 12 ? formats.am : formats.pm;
    // An empty designator adds nothing, including no trailing space.
    if (!designator.empty()) out += " " + designator;
  }
  return out;
}

}  // namespace platform
