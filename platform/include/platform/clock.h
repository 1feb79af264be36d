#pragma once

// Local time and the locale's number and time formats, as reports print
// them. en-US forms by default. Tests fix the clock through SetFixedTime or
// WEBBREVIX_NOW ("YYYY-MM-DD HH:MM:SS") and the formats through SetFormats.

#include <optional>
#include <string>

#include "platform/export.h"

namespace platform {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
  int second = 0;
};

PLATFORM_API LocalTime Now();
PLATFORM_API void SetFixedTime(std::optional<LocalTime> time);

struct LocaleFormats {
  char decimal_separator = '.';
  char thousands_separator = ',';  // '\0' for none
  int grouping = 3;                // digits per group
  bool twelve_hour = true;         // "3:45:12 PM" rather than "15:45:12"
  std::string am = "AM";
  std::string pm = "PM";
};

PLATFORM_API LocaleFormats Formats();
PLATFORM_API void SetFormats(const LocaleFormats& formats);

// A number with exactly two decimals, the locale's decimal separator and
// thousands grouping, rounded half away from zero: 1234.5 gives "1,234.50".
PLATFORM_API std::string FormatNumber2(double value);

// The locale's long time format: hours without a leading zero, minutes and
// seconds with two digits, and the AM/PM designator in twelve-hour locales.
PLATFORM_API std::string FormatLongTime(const LocalTime& time);

}  // namespace platform
