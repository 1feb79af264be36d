/*
 * Tests the platform clock and its number and time formatting, which read process-wide settings: a
 * fixed time, the WEBBREVIX_NOW variable, and the LocaleFormats set by SetFormats. The fixture
 * clears the fixed time before and after each test and restores the default formats, so no test's
 * settings leak into the next. The expected strings pin down rounding, digit grouping and the 12-
 * and 24-hour forms.
 */
#include "platform/clock.h"

#include <ctime>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_env.h"

namespace {

using platform::LocaleFormats;
using platform::LocalTime;

// Restores the process-wide clock and formats after each test.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetFixedTime(std::nullopt); }
  void TearDown() override {
    platform::SetFixedTime(std::nullopt);
    platform::SetFormats(LocaleFormats{});
  }
};

// Field-by-field equality of date and time, since the tests compare LocalTime values directly.
bool Same(const LocalTime& a, const LocalTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

TEST_F(ClockTest, FormatNumber2RoundsHalfAwayFromZero) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0.00"},
      {-0.0, "0.00"},
      {-0.004, "0.00"},
      {-0.005, "-0.01"},
      {0.005, "0.01"},
      {0.125, "0.13"},
      {-0.125, "-0.13"},
      {1.005, "1.01"},
      {2.675, "2.68"},
      {-1.25, "-1.25"},
      {12.3, "12.30"},
      {100, "100.00"},
      {999.995, "1,000.00"},
      {1234.5, "1,234.50"},
      {-1234.5, "-1,234.50"},
      {123456.789, "123,456.79"},
      {1234567.891, "1,234,567.89"},
      {999999.999, "1,000,000.00"},
      {1e15, "1,000,000,000,000,000.00"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(platform::FormatNumber2(value), expected) << value;
  }
}

// A '\0' thousands separator or a grouping of 0 gives no grouping at all, and grouping 4 splits
// 12345678 into 1234,5678.
TEST_F(ClockTest, FormatNumber2FollowsTheLocale) {
  struct Case {
    char decimal;
    char thousands;
    int grouping;
    double value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {',', '.', 3, 1234567.5, "1.234.567,50"}, {',', ' ', 3, -1234.5, "-1 234,50"},
      {'.', '\0', 3, 1234567.5, "1234567.50"},  {'.', ',', 4, 12345678.0, "1234,5678.00"},
      {'.', ',', 0, 12345678.0, "12345678.00"},
  };
  for (const Case& c : cases) {
    LocaleFormats formats;
    formats.decimal_separator = c.decimal;
    formats.thousands_separator = c.thousands;
    formats.grouping = c.grouping;
    platform::SetFormats(formats);
    EXPECT_EQ(platform::FormatNumber2(c.value), c.expected);
  }
}

// In 12-hour form, hour 0 shows as 12 AM and hour 12 as 12 PM; the hour never has a leading zero,
// while minutes and seconds always have two digits.
TEST_F(ClockTest, FormatLongTime) {
  struct Case {
    bool twelve_hour;
    LocalTime time;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {true, {2024, 1, 1, 0, 0, 0}, "12:00:00 AM"},
      {true, {2024, 1, 1, 9, 5, 7}, "9:05:07 AM"},
      {true, {2024, 1, 1, 11, 59, 59}, "11:59:59 AM"},
      {true, {2024, 1, 1, 12, 0, 0}, "12:00:00 PM"},
      {true, {2024, 1, 1, 15, 45, 12}, "3:45:12 PM"},
      {true, {2024, 1, 1, 23, 59, 59}, "11:59:59 PM"},
      {false, {2024, 1, 1, 0, 5, 9}, "0:05:09"},
      {false, {2024, 1, 1, 9, 5, 7}, "9:05:07"},
      {false, {2024, 1, 1, 15, 45, 12}, "15:45:12"},
  };
  for (const Case& c : cases) {
    LocaleFormats formats;
    formats.twelve_hour = c.twelve_hour;
    platform::SetFormats(formats);
    EXPECT_EQ(platform::FormatLongTime(c.time), c.expected);
  }

  // Only the markers change here, so the default formats must be 12-hour; 13:02:03 then becomes
  // 1:02:03 followed by the given afternoon marker.
  LocaleFormats other;
  other.am = "vorm.";
  other.pm = "nachm.";
  platform::SetFormats(other);
  EXPECT_EQ(platform::FormatLongTime({2024, 1, 1, 13, 2, 3}), "1:02:03 nachm.");
}

// SetFixedTime takes precedence over WEBBREVIX_NOW, and clearing it brings the variable's time
// back.
TEST_F(ClockTest, NowPrefersFixedTimeThenEnvironment) {
  testenv::ScopedEnv now("WEBBREVIX_NOW", "2024-02-29 23:58:07");
  EXPECT_TRUE(Same(platform::Now(), {2024, 2, 29, 23, 58, 7}));

  platform::SetFixedTime(LocalTime{2001, 12, 31, 1, 2, 3});
  EXPECT_TRUE(Same(platform::Now(), {2001, 12, 31, 1, 2, 3}));

  platform::SetFixedTime(std::nullopt);
  EXPECT_TRUE(Same(platform::Now(), {2024, 2, 29, 23, 58, 7}));
}

// Each text must be rejected whole: impossible dates, fields out of range, missing zero padding, a
// T separator, trailing text, or nothing. Now then gives the system's local time, checked through
// mktime against the time read just before and just after, with a second's slack either way.
TEST_F(ClockTest, InvalidEnvironmentTimeFallsBackToTheSystemClock) {
  for (const char* text :
       {"2023-02-29 10:00:00", "2024-13-01 10:00:00", "2024-04-31 10:00:00", "2024-01-01 24:00:00",
        "2024-01-01 10:60:00", "2024-01-01 10:00:60", "2024-1-01 10:00:00", "2024-01-01T10:00:00",
        "2024-01-01 10:00:00x", "garbage", ""}) {
    SCOPED_TRACE(text);
    testenv::ScopedEnv now("WEBBREVIX_NOW", text);
    std::time_t before = std::time(nullptr);
    LocalTime got = platform::Now();
    std::time_t after = std::time(nullptr);
    std::tm tm{};
    tm.tm_year = got.year - 1900;
    tm.tm_mon = got.month - 1;
    tm.tm_mday = got.day;
    tm.tm_hour = got.hour;
    tm.tm_min = got.minute;
    tm.tm_sec = got.second;
    // -1 lets mktime decide on daylight saving time itself, so the check holds in either season.
    tm.tm_isdst = -1;
    std::time_t seen = std::mktime(&tm);
    EXPECT_GE(seen, before - 1);
    EXPECT_LE(seen, after + 1);
  }
}

}  // namespace
