/*
 * Checks BlockReading, which tells whether a block holds each known tag name, a comment or a
 * declaration, against ReadSlowly, a plain scan over every "<" that follows the header's wording.
 * ExpectReading compares the two for every entry of kNames and for both flags. The tests feed it
 * hand-picked edge blocks, a tag for each element of the element table, and random blocks joined
 * from tag fragments.
 */
#include "passes/block_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "passes/html_elements.h"
#include "passes/tag_scan.h"

namespace brevix {
namespace {

struct Named {
  std::string_view lower;
  TagName name;
};

// Every raw-text element maps to the same TagName::kRawText, so Holds(kRawText) is true when any
// one of them appears.
constexpr Named kNames[] = {{"address", TagName::kAddress},
                            {"cite", TagName::kCite},
                            {"code", TagName::kCode},
                            {"comment", TagName::kComment},
                            {"dfn", TagName::kDfn},
                            {"em", TagName::kEm},
                            {"head", TagName::kHead},
                            {"html", TagName::kHtml},
                            {"kbd", TagName::kKbd},
                            {"li", TagName::kLi},
                            {"meta", TagName::kMeta},
                            {"p", TagName::kP},
                            {"samp", TagName::kSamp},
                            {"strong", TagName::kStrong},
                            // The elements whose content is raw text, PLAINTEXT by its first eight
                            // letters (RawTextNamesFollowTheElementTable).
                            {"iframe", TagName::kRawText},
                            {"noembed", TagName::kRawText},
                            {"noframes", TagName::kRawText},
                            {"plaintex", TagName::kRawText},
                            {"script", TagName::kRawText},
                            {"style", TagName::kRawText},
                            {"xmp", TagName::kRawText}};

// The reading as the header words it, one name at a time.
struct Expected {
  std::vector<TagName> names;
  bool comment = false;
  bool declaration = false;
};

// For each name, the first "<" whose following letters match in any case records it, and the break
// stops later tags from adding it again.
Expected ReadSlowly(std::string_view block) {
  Expected e;
  for (const Named& n : kNames) {
    for (size_t lt = block.find('<'); lt != std::string_view::npos; lt = block.find('<', lt + 1)) {
      // One "/" after "<" is skipped so end tags count like start tags; the bounds check keeps a
      // "<" at the block's end from reading past it.
      const size_t at = lt + 1 < block.size() && block[lt + 1] == '/' ? lt + 2 : lt + 1;
      if (MatchesNoCase(block, at, n.lower)) {
        e.names.push_back(n.name);
        break;
      }
    }
  }
  // A "<" with nothing after it, or nothing after its slash, counts as neither a comment nor a
  // declaration.
  for (size_t lt = block.find('<'); lt != std::string_view::npos; lt = block.find('<', lt + 1)) {
    const size_t at = lt + 1 < block.size() && block[lt + 1] == '/' ? lt + 2 : lt + 1;
    if (at >= block.size()) continue;
    // Only the exact "<!--" is a comment; "<!-", "<!-x" and "</!--" fall through and count as
    // declarations because a "!" stands where the name would.
    if (block.substr(lt, 4) == "<!--") {
      e.comment = true;
    } else if (block[at] == '!' || block[at] == '?') {
      e.declaration = true;
    }
  }
  return e;
}

void ExpectReading(std::string_view block) {
  SCOPED_TRACE(::testing::Message() << "block: \"" << block << "\"");
  const BlockReading reading(block);
  const Expected e = ReadSlowly(block);
  for (const Named& n : kNames) {
    // Several raw-text entries share one TagName, so this find gives the same answer for each of
    // them.
    const bool expected = std::find(e.names.begin(), e.names.end(), n.name) != e.names.end();
    EXPECT_EQ(reading.Holds(n.name), expected) << n.lower;
  }
  EXPECT_EQ(reading.HoldsComment(), e.comment);
  EXPECT_EQ(reading.HoldsDeclaration(), e.declaration);
}

TEST(BlockReadingTest, NamesCommentsAndDeclarations) {
  for (std::string_view block : {
           "",
           "<",
           "</",
           "<p",
           "<P>",
           "</p>",
           "x</P",
           "<pre>",
           "<address>",
           "<ADDRESSES>",
           "<addres>",
           "<STRONG",
           "<stron",
           "<strong>",
           "<em>",
           "<e m>",
           "<cite><code><comment>",
           "<!-- x -->",
           "<!--",
           "<!-",
           "<!-x",
           "</!-- x -->",
           "<!DOCTYPE html>",
           "<?xml?>",
           "</?x>",
           "<head><html>",
           "<hea",
           "<kbd",
           "<li>",
           "<Li",
           "<meta",
           "<samp",
           "<dfn",
           "< p>",
           "<1p>",
           "<\xC0p>",
           "<a><b><td><tr><span>",
           "text < p",
           "<<p",
           "</</li",
           // Names near the end of the block, where fewer than eight bytes follow the "<".
           "xxxxxxxx<stron",
           "xxxxxxxx<strong",
           "xxxxxxxx<samp",
           "xxxxxxxx</em",
           "xxxxxxxx<p",
           // A name whose letters run on past what the reading looks at.
           "<strongest>",
           "<emphasis>",
           "<paragraph>",
           "<lineup>",
           "<script><STYLE></style>",
           "<iframe src=a><noembed><NOFRAMES>",
           "<plaintext><plain><xmp><xm><scrip><sty>",
           "<noscript><nobr><title><textarea><samp>",
           "xxxxxxxx<xmp",
       }) {
    ExpectReading(block);
  }
}

// The raw text names are those of the element table: the entity pass
// trusts the reading to find every element whose content is raw text.
TEST(BlockReadingTest, RawTextNamesFollowTheElementTable) {
  // An element counts as raw text if it has any of these three properties; the " a>" after the
  // name gives each tag an attribute, so the name ends at a blank.
  constexpr uint16_t kRaw = element::kRawText | element::kScriptText | element::kEndlessText;
  for (const ElementInfo& e : element_table::kElements) {
    const std::string tag = "<" + std::string(e.name) + " a>";
    EXPECT_EQ(BlockReading(tag).Holds(TagName::kRawText), (e.properties & kRaw) != 0) << e.name;
  }
}

TEST(BlockReadingTest, RandomBlocksReadAsTheHeaderSays) {
  // A fixed seed builds the same blocks on every run, so a failing block can be reproduced.
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {
      "<",     "</",     "<!--",   "<!",   "<?",   "p",   "P",    "em",   "EM",
      "li",    "meta",   "strong", "x",    " ",    "-",   ">",    "addr", "ess",
      "html",  "hea",    "d",      "\xE9", "samp", "kbd", "cite", "co",   "de",
      "mment", "script", "sty",    "le",   "xmp",  "ifr", "ame"};
  for (int round = 0; round < 3000; ++round) {
    std::string block;
    // Short blocks, and long ones whose tags fall on either side of the
    // wide loop's steps and in its narrow tail.
    const size_t length = round % 2 == 0 ? random() % 12 : random() % 60;
    // Pieces such as "addr" then "ess" join into names across piece boundaries, so matches that
    // span a join are exercised too.
    for (size_t i = 0; i < length; ++i) block += pieces[random() % pieces.size()];
    ExpectReading(block);
    // The first failing block ends the test rather than repeating failures over thousands of
    // rounds.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace brevix
