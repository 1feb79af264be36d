#include "passes/tag_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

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
  for (int i = 0; i < 20000; ++i) {
    const std::string text = random(text_chars, 16);
    const std::string lower = random(pattern_chars, 3);
    const size_t from = std::uniform_int_distribution<size_t>(0, 18)(rng);
    ASSERT_EQ(FindNoCase(text, lower, from), RefFindNoCase(text, lower, from))
        << "text \"" << text << "\" pattern \"" << lower << "\" from " << from;
  }
}

}  // namespace
}  // namespace brevix
