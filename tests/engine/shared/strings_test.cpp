/*
 * Checks the string helpers. InStr and InStrRev do 1-based pattern searches: a negative start
 * folds case and its magnitude gives the position, "?" in the pattern matches any byte, and 0
 * means not found. Also covered are the single-character searches and counts, ReplaceAll and
 * ReplaceAllEx, ReplaceChar, StripChar, the trims, and DateText under a fixed clock. Besides the
 * fixed tables, RefCharMatches, RefInStr, RefInStrRev and RefReplaceAll restate the search and
 * replace rules directly, and a randomized test compares them with the real functions.
 */
#include "shared/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace wb {
namespace {

using namespace std::string_view_literals;

constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

struct SearchCase {
  std::string_view text;
  std::string_view pattern;
  int32_t start;
  int32_t want;
};

TEST(InStrTest, Cases) {
  // In {"abcabc", "bc", 3, 5} the search begins at position 3, so the "bc" at 2 is skipped and the
  // one at 5 is found. In {"abc", "c", 4, 0} the start lies past the length and nothing is found.
  const std::vector<SearchCase> cases = {
      {"abc", "b", 0, 0},
      {"abc", "B", -1, 2},
      {"abc", "B", 1, 0},
      {"abc", "?c", 1, 2},
      {"abc", "c", 4, 0},
      {"abc", "c", 3, 3},
      {"abc", "bc", 2, 2},
      {"abc", "bc", 3, 0},
      {"abc", "abcd", 1, 0},
      {"abc", "", 1, 0},
      {"", "a", 1, 0},
      {"abcabc", "bc", 3, 5},
      {"abcABC", "bc", -3, 5},
      {"abc", "a", kMinInt, 0},
      {"abc", "a", kMaxInt, 0},
      // "?" is a wildcard only in the pattern.
      {"x?y", "?", 1, 1},
      {"?", "a", 1, 0},
      {"a?c", "a?c", 1, 1},
      {"xAbC", "?B?", -1, 2},
      {"xAbC", "?B?", 1, 0},
      // Folding: letters both ways, text 0x60 to pattern 0x40 only.
      {"z", "Z", -1, 1},
      {"Z", "z", -1, 1},
      {"`", "@", -1, 1},
      {"@", "`", -1, 0},
      {"`", "@", 1, 0},
      {"[", "{", -1, 0},
      {"{", "[", -1, 0},
      {"^", "~", -1, 0},
      // Bytes from 0x80 up never fold.
      {"\xC0", "\xE0", -1, 0},
      {"\xE0", "\xC0", -1, 0},
      {"\xC0", "\xC0", -1, 1},
      // Embedded NULs are ordinary characters.
      {"a\0b\0c"sv, "\0c"sv, 1, 4},
      {"a\0b\0c"sv, "?b"sv, 1, 2},
      {"a\0b\0c"sv, "B\0"sv, -1, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InStr(c.text, c.pattern, c.start), c.want)
        << "text \"" << c.text << "\" pattern \"" << c.pattern << "\" start " << c.start;
  }
}

TEST(InStrRevTest, Cases) {
  // The start limits where a match may end. With start 5 on "abcabc", the second "abc" (positions
  // 4 to 6) is excluded and 1 is returned. Start 0, or a start past the length, searches from the
  // end. Start 2 is shorter than the pattern, so the result is 0.
  const std::vector<SearchCase> cases = {
      {"abcabc", "abc", 0, 4},
      {"abcabc", "abc", 5, 1},
      {"abcabc", "abc", 6, 4},
      {"abcabc", "abc", 99, 4},
      {"abcabc", "abc", 2, 0},
      {"abcabc", "c", 3, 3},
      {"abcabc", "abc", -5, 1},
      {"ABCabc", "abc", -5, 1},
      {"ABCabc", "abc", 5, 0},
      {"abcabc", "abc", kMinInt, 4},
      {"abcabc", "abc", kMaxInt, 4},
      {"abcabc", "a?c", 0, 4},
      {"abc", "abcd", 0, 0},
      {"abc", "", 0, 0},
      {"", "a", 0, 0},
      {"`x", "@", -2, 1},
      {"@x", "`", -2, 0},
      {"a\0a\0"sv, "a\0"sv, 0, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InStrRev(c.text, c.pattern, c.start), c.want)
        << "text \"" << c.text << "\" pattern \"" << c.pattern << "\" start " << c.start;
  }
}

struct CharCase {
  std::string_view s;
  char ch;
  int32_t arg;
  int32_t want;
};

// Takes the function under test as a pointer so the four character functions share one loop and
// one failure message; name labels which function failed.
void CheckCharCases(const char* name, int32_t (*fn)(std::string_view, char, int32_t),
                    const std::vector<CharCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(fn(c.s, c.ch, c.arg), c.want)
        << name << " \"" << c.s << "\" '" << c.ch << "' " << c.arg;
  }
}

TEST(CharSearchTest, CharPos) {
  // CharPos searches from a 1-based start. Only starts from 1 to the length search at all, so 0,
  // negatives and starts past the end give 0 rather than being clamped.
  CheckCharCases("CharPos", CharPos,
                 {
                     {"a.b", '.', 0, 0},
                     {"a.b", '.', 4, 0},
                     {"a.b", '.', 1, 2},
                     {"a.b", '.', 2, 2},
                     {"a.b", '.', 3, 0},
                     {"a.b", '.', -1, 0},
                     {"a.b", '.', kMinInt, 0},
                     {"a.b", '.', 6, 0},
                     {"a.b", '.', kMaxInt, 0},
                     {"", '.', 1, 0},
                     {"a\0b"sv, '\0', 1, 2},
                 });
}

TEST(CharSearchTest, CharPosRev) {
  // CharPosRev looks backward from the start: on "a.b.c", start 3 finds the point at 2 and start 1
  // finds none.
  CheckCharCases("CharPosRev", CharPosRev,
                 {
                     {"a.b.c", '.', 0, 4},
                     {"a.b.c", '.', 3, 2},
                     {"a.b.c", '.', 4, 4},
                     {"a.b.c", '.', 1, 0},
                     // Start not below the length, or not positive: from the end.
                     {"a.b.", '.', 4, 4},
                     {"a.b.", '.', 5, 4},
                     {"a.b.c", '.', -3, 4},
                     {"a.b.c", '.', kMinInt, 4},
                     {"a.b.c", '.', kMaxInt, 4},
                     {"abc", '.', 0, 0},
                     {"", '.', 0, 0},
                     {"a\0b"sv, '\0', 0, 2},
                 });
}

TEST(CharSearchTest, CountChar) {
  // CountChar counts from the 1-based start to the end: start 3 on "a.b.c" sees "b.c" and gives 1.
  // Starts above the length, at 0 or below give 0.
  CheckCharCases("CountChar", CountChar,
                 {
                     {"a.b.c", '.', 1, 2},
                     {"a.b.c", '.', 3, 1},
                     {"a.b.c", '.', 5, 0},
                     {"a.b.c", '.', 6, 0},
                     {"a.b.c", '.', 9, 0},
                     {"a.b.c", '.', kMaxInt, 0},
                     {"a.b.c", '.', 0, 0},
                     {"a.b.c", '.', -1, 0},
                     {"a.b.c", '.', kMinInt, 0},
                     {"", '.', 1, 0},
                     {"\0\0x"sv, '\0', 1, 2},
                 });
}

TEST(CharSearchTest, CountCharN) {
  // CountCharN counts within the first n characters: n = 2 covers "a." and gives 1. An n outside 1
  // to the length gives 0, even 6 on a five-character string.
  CheckCharCases("CountCharN", CountCharN,
                 {
                     {"a.b.c", '.', 5, 2},
                     {"a.b.c", '.', 2, 1},
                     {"a.b.c", '.', 1, 0},
                     {"a.b.c", '.', 6, 0},
                     {"a.b.c", '.', 0, 0},
                     {"a.b.c", '.', kMinInt, 0},
                     {"a.b.c", '.', kMaxInt, 0},
                     {"", '.', 0, 0},
                 });
}

TEST(CharSearchTest, FirstAndLastNotChar) {
  struct Case {
    std::string_view s;
    char ch;
    int32_t first;
    int32_t last;
  };
  // first and last are 1-based positions of the first and last character that differ from ch. They
  // are 0 when the string is empty or every character equals ch.
  const std::vector<Case> cases = {
      {"  a b  ", ' ', 3, 5}, {"   ", ' ', 0, 0},      {"", ' ', 0, 0},
      {"x", ' ', 1, 1},       {"\0a\0"sv, '\0', 2, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstNotChar(c.s, c.ch), c.first) << '"' << c.s << '"';
    EXPECT_EQ(LastNotChar(c.s, c.ch), c.last) << '"' << c.s << '"';
  }
}

struct ReplaceCase {
  std::string_view text;
  std::string_view find;
  std::string_view repl;
  bool fold;
  std::string_view want;
  int32_t count;
};

TEST(ReplaceAllTest, Cases) {
  // In {"aabb", "ab", ""} removing the "ab" at 2 leaves "ab", but the next search resumes at
  // position 2, after the removed text, so the newly joined pair is not matched. In {"aaa", "aa",
  // "b"} matches do not overlap, so only the first pair becomes "b", giving "ba".
  const std::vector<ReplaceCase> cases = {
      {"aaa", "a", "aa", false, "aaaaaa", 3},
      {"aabb", "ab", "", false, "ab", 1},
      {"abc", "", "x", false, "abc", 0},
      {"abc", "", "x", true, "abc", 0},
      {"xABx", "ab", "c", true, "xcx", 1},
      {"xABx", "ab", "c", false, "xABx", 0},
      {"a1c a2c", "a?c", "x", false, "x x", 2},
      {"abab", "ab", "", false, "", 2},
      {"abc", "abc", "", false, "", 1},
      {"", "a", "b", false, "", 0},
      {"aaaa", "aa", "a", false, "aa", 2},
      {"aaa", "aa", "b", false, "ba", 1},
      // Inserted text is never searched again.
      {"abcabc", "bc", "bcbc", false, "abcbcabcbc", 2},
      {"<P><p>", "<p>", "<q>", true, "<q><q>", 2},
      {"a?c", "?", "x", false, "xxx", 3},
      {"`", "@", "x", true, "x", 1},
      {"@", "`", "x", true, "@", 0},
      {"\xC1", "\xE1", "x", true, "\xC1", 0},
      {"a\0b\0"sv, "\0"sv, "--", false, "a--b--", 2},
  };
  for (const auto& c : cases) {
    std::string s(c.text);
    const int32_t count =
        c.fold ? ReplaceAllEx(s, c.find, c.repl, true) : ReplaceAll(s, c.find, c.repl);
    EXPECT_EQ(count, c.count) << "text \"" << c.text << "\" find \"" << c.find << '"';
    EXPECT_EQ(s, c.want) << "text \"" << c.text << "\" find \"" << c.find << '"';
    // Unfolded rows run once more through ReplaceAllEx with folding off, which must agree with
    // ReplaceAll.
    if (!c.fold) {
      std::string again(c.text);
      EXPECT_EQ(ReplaceAllEx(again, c.find, c.repl, false), c.count);
      EXPECT_EQ(again, c.want);
    }
  }
}

// The matching rule and the in-place replacement written out step by step,
// independently of the code under test.
bool RefCharMatches(unsigned char p, unsigned char t, bool fold) {
  // The wildcard test comes first, so a pattern "?" matches any text byte, NUL and "?" included,
  // with or without folding.
  if (p == '?') return true;
  if (p == t) return true;
  // Folding flips bit 0x20 of a text byte between 0x41 and 0x7A and compares it with a pattern
  // byte no higher than 0x7A. Text "`" (0x60) becomes 0x40 and matches pattern "@", but text "@"
  // (0x40) lies below the range. Text "[" (0x5B) would need 0x7B, which the pattern bound rejects.
  // Bytes from 0x80 up lie outside the range.
  if (fold && t >= 0x41 && t <= 0x7A && p <= 0x7A && (t ^ 0x20) == p) return true;
  return false;
}

int32_t RefInStr(const std::string& text, const std::string& pattern, int64_t start) {
  if (text.empty() || pattern.empty() || start == 0) return 0;
  // start is int64_t, so negating kMinInt cannot overflow. Its magnitude then exceeds any text
  // length and the search gives 0.
  const int64_t k = start < 0 ? -start : start;
  const int64_t n = static_cast<int64_t>(text.size());
  const int64_t m = static_cast<int64_t>(pattern.size());
  // Returns 0 when the start lies past the end or too few characters remain for the pattern; for
  // example, "bc" from 3 in "abc" leaves only one.
  if (k > n || m > n - k + 1) return 0;
  // pos is 1-based, so text[pos - 1 + j] lines up with pattern[j]. The last start tried is n - m +
  // 1, where the pattern ends on the final character.
  for (int64_t pos = k; pos <= n - m + 1; ++pos) {
    bool all = true;
    for (int64_t j = 0; j < m && all; ++j) {
      all = RefCharMatches(static_cast<unsigned char>(pattern[j]),
                           static_cast<unsigned char>(text[pos - 1 + j]), start < 0);
    }
    if (all) return static_cast<int32_t>(pos);
  }
  return 0;
}

int32_t RefInStrRev(const std::string& text, const std::string& pattern, int64_t start) {
  if (text.empty() || pattern.empty()) return 0;
  const int64_t n = static_cast<int64_t>(text.size());
  const int64_t m = static_cast<int64_t>(pattern.size());
  // l is the last position a match may end on. A zero start, or one past the length, makes it the
  // whole text.
  int64_t l = start < 0 ? -start : start;
  if (start == 0 || l > n) l = n;
  if (m > l) return 0;
  // Scans start positions downward from l - m + 1, so the first hit is the rightmost match ending
  // at or before l.
  for (int64_t pos = l - m + 1; pos >= 1; --pos) {
    bool all = true;
    for (int64_t j = 0; j < m && all; ++j) {
      all = RefCharMatches(static_cast<unsigned char>(pattern[j]),
                           static_cast<unsigned char>(text[pos - 1 + j]), start < 0);
    }
    if (all) return static_cast<int32_t>(pos);
  }
  return 0;
}

int32_t RefReplaceAll(std::string& s, const std::string& find, const std::string& repl, bool fold) {
  if (find.empty()) return 0;
  int32_t count = 0;
  // A start of -1 asks for folding from the first character.
  int64_t p = RefInStr(s, find, fold ? -1 : 1);
  while (p > 0) {
    // Erasing and then inserting at the 0-based index p - 1 replaces the match in place.
    s.erase(static_cast<size_t>(p - 1), find.size());
    s.insert(static_cast<size_t>(p - 1), repl);
    ++count;
    // Ends the loop once the replacements have left the string empty.
    if (s.empty()) break;
    // Resuming after the inserted text keeps repl from being searched. "aaa" with "a" to "aa"
    // finds positions 1, 3 and 5; next then becomes 7, past the six characters, so the count is 3.
    const int64_t next = p + static_cast<int64_t>(repl.size());
    p = RefInStr(s, find, fold ? -next : next);
  }
  return count;
}

TEST(ReplaceAllTest, MatchesInPlaceReplacementOnRandomTexts) {
  // Few distinct characters so that matches, overlaps and folds are common.
  const std::string alphabet("aAbB?@`\0\xC1\xE1"sv);
  // A fixed seed draws the same texts on every run, so a failure reproduces.
  std::mt19937 rng(20260515);
  auto random_text = [&](size_t max_len) {
    // Lengths run from 0 to max_len inclusive, so empty texts, finds and replacements all occur;
    // empty finds check the zero-count rule.
    std::string out(std::uniform_int_distribution<size_t>(0, max_len)(rng), ' ');
    for (char& c : out) c = alphabet[std::uniform_int_distribution<size_t>(0, 9)(rng)];
    return out;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string text = random_text(14);
    const std::string find = random_text(3);
    const std::string repl = random_text(4);
    // Folding is on for odd iterations and off for even ones.
    const bool fold = (i & 1) != 0;

    std::string want = text;
    const int32_t want_count = RefReplaceAll(want, find, repl, fold);
    std::string got = text;
    const int32_t got_count =
        fold ? ReplaceAllEx(got, find, repl, true) : ReplaceAll(got, find, repl);
    // ASSERT stops at the first mismatch instead of reporting across all 20000 iterations.
    ASSERT_EQ(got_count, want_count) << "text \"" << text << "\" find \"" << find << '"';
    ASSERT_EQ(got, want) << "text \"" << text << "\" find \"" << find << '"';

    // The range -16 to 16 covers zero, negative folding starts, and starts past the longest text
    // of 14 characters.
    const int32_t start = std::uniform_int_distribution<int32_t>(-16, 16)(rng);
    ASSERT_EQ(InStr(text, find, start), RefInStr(text, find, start))
        << "text \"" << text << "\" find \"" << find << "\" start " << start;
    ASSERT_EQ(InStrRev(text, find, start), RefInStrRev(text, find, start))
        << "text \"" << text << "\" find \"" << find << "\" start " << start;
  }
}

TEST(ReplaceCharTest, EveryOccurrence) {
  std::string s("a.b.c");
  ReplaceChar(s, '.', '-');
  EXPECT_EQ(s, "a-b-c");
  // The sv literal keeps both NULs, so ReplaceChar works on four characters.
  std::string with_nul("a\0b\0"sv);
  ReplaceChar(with_nul, '\0', ' ');
  EXPECT_EQ(with_nul, "a b ");
}

TEST(StripCharTest, KeepsOrderAndLengthWithBlanks) {
  struct Case {
    std::string_view s;
    char ch;
    int32_t kept;
    std::string_view after;
  };
  // StripChar moves the kept characters to the front in order, fills the freed tail with blanks so
  // the length stays the same, and returns the number kept: "xaxbx" keeps "ab" and pads three
  // blanks.
  const std::vector<Case> cases = {
      {"a b c", ' ', 3, "abc  "}, {"", ' ', 0, ""},           {"   ", ' ', 0, "   "},
      {"abc", 'x', 3, "abc"},     {"xaxbx", 'x', 2, "ab   "}, {"a\0b"sv, '\0', 2, "ab "},
  };
  for (const auto& c : cases) {
    std::string s(c.s);
    EXPECT_EQ(StripChar(s, c.ch), c.kept) << '"' << c.s << '"';
    EXPECT_EQ(s, c.after) << '"' << c.s << '"';
  }
}

TEST(TrimCharTest, BothEnds) {
  struct Case {
    std::string_view s;
    char ch;
    std::string_view left;
    std::string_view right;
    std::string_view both;
  };
  const std::vector<Case> cases = {
      {"  ab  ", ' ', "ab  ", "  ab", "ab"},
      {"xxxx", 'x', "", "", ""},
      {"", 'x', "", "", ""},
      {"a", ' ', "a", "a", "a"},
      {" a b ", ' ', "a b ", " a b", "a b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimLeftChar(c.s, c.ch), c.left) << '"' << c.s << '"';
    EXPECT_EQ(TrimRightChar(c.s, c.ch), c.right) << '"' << c.s << '"';
    // Trimming one end and then the other must give the both-ends result in either order.
    EXPECT_EQ(TrimRightChar(TrimLeftChar(c.s, c.ch), c.ch), c.both) << '"' << c.s << '"';
    EXPECT_EQ(TrimLeftChar(TrimRightChar(c.s, c.ch), c.ch), c.both) << '"' << c.s << '"';
  }
}

class DateTextTest : public ::testing::Test {
 protected:
  // Clearing the fixed time after each test keeps it from reaching later tests.
  void TearDown() override { platform::SetFixedTime(std::nullopt); }
};

TEST_F(DateTextTest, EveryMonthTakesThePoint) {
  struct Case {
    int year, month, day;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {2027, 1, 1, "Jan. 1, 2027"},    {2027, 2, 28, "Feb. 28, 2027"},
      {2027, 3, 9, "Mar. 9, 2027"},    {2027, 4, 10, "Apr. 10, 2027"},
      {2027, 5, 3, "May. 3, 2027"},    {2027, 6, 30, "Jun. 30, 2027"},
      {2027, 7, 4, "Jul. 4, 2027"},    {2027, 8, 15, "Aug. 15, 2027"},
      {2027, 9, 1, "Sep. 1, 2027"},    {2027, 10, 31, "Oct. 31, 2027"},
      {2027, 11, 11, "Nov. 11, 2027"}, {2026, 12, 15, "Dec. 15, 2026"},
  };
  for (const auto& c : cases) {
    platform::LocalTime t;
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    // Each day is set at 23:59, and the expected text still carries that same day.
    t.hour = 23;
    t.minute = 59;
    platform::SetFixedTime(t);
    EXPECT_EQ(DateText(), c.want);
  }
}

}  // namespace
}  // namespace wb
