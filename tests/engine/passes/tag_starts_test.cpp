#include "passes/tag_starts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace brevix {
namespace {

// Texts long enough for the wide loops, with the bytes looked for on both
// sides of their steps and in the narrow tails.
std::string RandomText(std::mt19937& random, size_t length) {
  static constexpr std::string_view kBytes = "<<%%@ab\n>";
  std::string text;
  for (size_t i = 0; i < length; ++i) text += kBytes[random() % kBytes.size()];
  return text;
}

TEST(TagStartsTest, EveryTagOpenInOrderUntilTheVisitStops) {
  std::mt19937 random(3);
  for (int round = 0; round < 500; ++round) {
    const std::string text = RandomText(random, random() % 200);
    std::vector<size_t> expected;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '<') expected.push_back(i);
    }
    // Stops after a random number of visits, or never.
    const size_t stop_after = random() % (expected.size() + 2);
    std::vector<size_t> visited;
    ForEachTagStart(text, [&](size_t at) {
      visited.push_back(at);
      return visited.size() != stop_after;
    });
    if (stop_after > 0 && stop_after <= expected.size()) expected.resize(stop_after);
    ASSERT_EQ(visited, expected) << text;
  }
}

TEST(TagStartsTest, WideExactSearchFindsWhatFindFinds) {
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    const std::string text = RandomText(random, random() % 200);
    const std::string pattern = round % 3 == 0 ? "<%" : RandomText(random, 1 + random() % 4);
    const size_t from = random() % (text.size() + 2);
    ASSERT_EQ(FindExactWide(text, pattern, from), std::string_view(text).find(pattern, from))
        << "text: " << text << " pattern: " << pattern << " from: " << from;
  }
}

}  // namespace
}  // namespace brevix
