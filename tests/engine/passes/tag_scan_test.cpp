#include "passes/tag_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "passes/fast_search.h"

namespace brevix {
namespace {

// The obvious search, one position after the other.
size_t RefFindNoCase(const std::string& text, const std::string& lower, size_t from) {
  if (lower.empty()) return std::string::npos;
  for (size_t i = from; i + lower.size() <= text.size(); ++i) {
    bool all = true;
    for (size_t j = 0; j < lower.size() && all; ++j) all = LowerAscii(text[i + j]) == lower[j];
    if (all) return i;
  }
  return std::string::npos;
}

TEST(FindNoCaseTest, MatchesTheObviousSearchOnRandomTexts) {
  // Letters in both cases, "<" and bytes that fold to nothing.
  const std::string text_chars = "aAbB<</\x80\xC1 ";
  const std::string pattern_chars = "ab<</\x80\xC1 ";
  std::mt19937 rng(20261216);
  auto random = [&](const std::string& chars, size_t max_len) {
    std::string out(std::uniform_int_distribution<size_t>(0, max_len)(rng), ' ');
    for (char& c : out) c = chars[std::uniform_int_distribution<size_t>(0, chars.size() - 1)(rng)];
    return out;
  };
  // Texts past 16 bytes go through the sixteen-at-a-time search and its
  // remainder, past 64 through the thirty-two-at-a-time one first; matches
  // may straddle the steps.
  for (int i = 0; i < 60000; ++i) {
    const std::string text = random(text_chars, 110);
    const std::string lower = random(pattern_chars, 3);
    const size_t from = std::uniform_int_distribution<size_t>(0, 42)(rng);
    ASSERT_EQ(FindNoCase(text, lower, from), RefFindNoCase(text, lower, from))
        << "text \"" << text << "\" pattern \"" << lower << "\" from " << from;
  }
}

// Where the attribute reader says the tag ends: the ">" it stops at, or the
// text's end when the tag or a quoted value never ends.
size_t RefTagClose(std::string_view text, size_t from) {
  size_t at = from;
  TagAttribute attr;
  while (NextAttribute(text, &at, &attr)) {
  }
  return at;
}

TEST(TagCloseTest, AgreesWithTheAttributeReaderOnRandomTags) {
  // Blanks, quotes, "=", "/" and ">" in every order, as in broken markup.
  const std::string chars = "a= \t\n\"'/>x";
  std::mt19937 rng(1216);
  for (int i = 0; i < 40000; ++i) {
    std::string text(std::uniform_int_distribution<size_t>(0, 24)(rng), ' ');
    for (char& c : text) c = chars[std::uniform_int_distribution<size_t>(0, chars.size() - 1)(rng)];
    const size_t from = std::uniform_int_distribution<size_t>(0, text.size())(rng);
    ASSERT_EQ(TagClose(text, from), RefTagClose(text, from))
        << "tag \"" << text << "\" from " << from;
  }
}

TEST(FastSearchTest, MatchesTheStandardSearchesOnRandomTexts) {
  const std::string chars = "<%@wb_<%a";
  std::mt19937 rng(2026);
  auto random = [&](size_t max_len) {
    std::string out(std::uniform_int_distribution<size_t>(0, max_len)(rng), ' ');
    for (char& c : out) c = chars[std::uniform_int_distribution<size_t>(0, chars.size() - 1)(rng)];
    return out;
  };
  for (int i = 0; i < 40000; ++i) {
    const std::string text = random(48);
    const std::string pattern = random(4);
    const size_t from = std::uniform_int_distribution<size_t>(0, 50)(rng);
    ASSERT_EQ(FindExact(text, pattern, from), text.find(pattern, from))
        << "text \"" << text << "\" pattern \"" << pattern << "\" from " << from;

    std::vector<size_t> seen;
    ForEachTagOpen(text, [&](size_t at) {
      seen.push_back(at);
      return true;
    });
    std::vector<size_t> expected;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
      expected.push_back(at);
    ASSERT_EQ(seen, expected) << "text \"" << text << "\"";
  }
}

}  // namespace
}  // namespace brevix
