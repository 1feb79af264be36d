/*
 * Checks QuoteRemovalPass, which edits a text block in place and drops the double quotes around
 * some attribute values. The fixture switches quote stripping on. Each test either feeds a table
 * of inputs and expected outputs through RunCases, or calls the pass directly to check statistics
 * or random input. The colour and soup tests change options on State() between batches, so a
 * batch's expectations hold only for the options set before it. Statistics() and State() are read
 * after a call to see what the pass recorded.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine_state.h"
#include "passes/passes.h"
#include "run_state.h"
#include "statistics.h"

namespace brevix {
namespace {

class QuoteRemovalTest : public EngineStateTest {
 protected:
  // Runs the shared engine setup first and then sets StripQuotes, so every case in this file is
  // checked with quote stripping switched on.
  void SetUp() override {
    EngineStateTest::SetUp();
    State().options.StripQuotes = 1;
  }
};

// One row of a table: a label for failure messages, the block handed to the pass, and the block
// expected back.
struct Case {
  const char* what;
  std::string in;
  std::string out;
};

// Each input is copied because the pass rewrites its argument. SCOPED_TRACE adds the row's label
// to any failure, and EXPECT_EQ does not stop the loop, so the rows after a failing one still run.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = c.in;
    QuoteRemovalPass(block);
    EXPECT_EQ(block, c.out);
  }
}

TEST_F(QuoteRemovalTest, PresentationalValuesLoseTheirQuotes) {
  // In the blanks row, the three blanks after width= are crossed and its quotes go, while the four
  // blanks after height= keep that value quoted.
  RunCases({
      {"inside a tag", "<td WIDTH=\"100\">", "<td WIDTH=100>"},
      {"outside a tag", "WIDTH=\"100\" <td>", "WIDTH=\"100\" <td>"},
      {"a longer name through its ending",
       "<table BGCOLOR=\"#FFFFFF\" cellspacing=\"2\" leftmargin=\"0\">",
       "<table BGCOLOR=#FFFFFF cellspacing=2 leftmargin=0>"},
      {"every listed name",
       "<x border=\"1\" hspace=\"2\" vspace=\"3\" align=\"top\" height=\"5%\" size=\"-1\" "
       "cellpadding=\"4\" bordercolor=\"red\" bordercolordark=\"a\" bordercolorlight=\"b\" "
       "margin=\"6\" clear=\"all\">",
       "<x border=1 hspace=2 vspace=3 align=top height=5% size=-1 cellpadding=4 bordercolor=red "
       "bordercolordark=a bordercolorlight=b margin=6 clear=all>"},
      {"blanks before the quote, up to three", "<td width=   \"1\" height=    \"2\">",
       "<td width=   1 height=    \"2\">"},
      {"other attributes keep theirs", "<a href=\"x.html\" title=\"T\">",
       "<a href=\"x.html\" title=\"T\">"},
      {"single quotes stay", "<td width='1'>", "<td width='1'>"},
      {"several tags", "<td width=\"1\"><td width=\"2\">", "<td width=1><td width=2>"},
      {"no closing quote", "<td width=\"1>", "<td width=\"1>"},
      {"nothing to do", "", ""},
  });
}

TEST_F(QuoteRemovalTest, ColourValuesFollowTheColourOptions) {
  RunCases({
      {"a colour name keeps its quotes", "<font color=\"red\">", "<font color=\"red\">"},
      {"a hex colour loses them", "<font color=\"#FF0000\">", "<font color=#FF0000>"},
      {"body colours stay without standard colours", "<body TEXT=\"#000000\" LINK=\"#0000FF\">",
       "<body TEXT=\"#000000\" LINK=\"#0000FF\">"},
  });
  // From here StandardColors is 1, so this batch expects colour names and body colours to lose the
  // quotes that the first batch kept.
  State().options.StandardColors = 1;
  RunCases({
      {"a colour name loses its quotes", "<font color=\"red\">", "<font color=red>"},
      {"body colours",
       "<body text=\"#000000\" link=\"#0000FF\" vlink=\"#FF00FF\" alink=\"#FF0000\">",
       "<body text=#000000 link=#0000FF vlink=#FF00FF alink=#FF0000>"},
      // "LINK=" ends VLINK= too, and only its first match is looked at.
      {"a link colour after the visited one", "<body vlink=\"#FF00FF\" link=\"#0000FF\">",
       "<body vlink=#FF00FF link=\"#0000FF\">"},
      {"a named body colour keeps its quotes", "<body TEXT=\"black\">", "<body TEXT=\"black\">"},
      // Only the first match of each body colour is looked at.
      {"a later body tag keeps its quotes", "<body text=\"#000000\"><body text=\"#FFFFFF\">",
       "<body text=#000000><body text=\"#FFFFFF\">"},
      {"an unquoted first one counts too", "<body text=#000000><body text=\"#FFFFFF\">",
       "<body text=#000000><body text=\"#FFFFFF\">"},
  });
}

TEST_F(QuoteRemovalTest, ValuesLoseTheirQuotesOnlyAsWholeNumbers) {
  // Quotes go only when the value reads as a whole number: "12" and "-3" change, while a word,
  // -1998 and an eleven-digit value keep theirs.
  RunCases({
      {"a number", "<input VALUE=\"12\"><li value=\"-3\">", "<input VALUE=12><li value=-3>"},
      {"a word", "<input value=\"OK\">", "<input value=\"OK\">"},
      {"the parser's no-number answer", "<li value=\"-1998\">", "<li value=\"-1998\">"},
      {"too large for a number", "<li value=\"99999999999\">", "<li value=\"99999999999\">"},
  });
}

TEST_F(QuoteRemovalTest, OnlyRealAttributesWithPlainValuesChange) {
  RunCases({
      // Unquoted, these would read differently or end elsewhere.
      {"a blank inside", "<td align=\"left middle\">", "<td align=\"left middle\">"},
      {"an empty value", "<td width=\"\">", "<td width=\"\">"},
      {"a plus sign", "<font size=\"+1\">", "<font size=\"+1\">"},
      {"a slash after the closing quote", "<hr width=\"50%\"/>", "<hr width=\"50%\"/>"},
      {"the next attribute right after", "<td width=\"1\"height=\"2\">",
       "<td width=\"1\"height=2>"},
      // Matches that are not attribute names.
      {"inside a quoted value", "<a title='width=\"5\"'>", "<a title='width=\"5\"'>"},
      {"inside an unquoted value", "<a href=x?width=\"5\">", "<a href=x?width=\"5\">"},
      {"a blank before the equals sign", "<td width =\"5\">", "<td width =\"5\">"},
      {"inside a comment", "<!-- <td width=\"5\"> -->", "<!-- <td width=\"5\"> -->"},
      {"inside a title", "<title><td width=\"5\"></title>", "<title><td width=\"5\"></title>"},
      {"after a > inside a quoted value", "<img alt=\">\" width=\"5\">", "<img alt=\">\" width=5>"},
      {"an end tag", "</td width=\"5\">", "</td width=\"5\">"},
  });
}

// An "=" that does not follow a name starts one, and a quote opens a value
// only right after an "=" that does: read otherwise, the quote after these
// would swallow the WIDTH that follows.
TEST_F(QuoteRemovalTest, AnEqualsSignStartsAValueOnlyAfterAName) {
  // In the last row the first "=" after x starts the value, so "=width=" is value text and not a
  // name, and its quotes stay.
  RunCases({
      {"after the tag name and a blank", "<td =\"x width=\"6\">", "<td =\"x width=6>"},
      {"after a slash", "<td width/=\"x width=\"6\">", "<td width/=\"x width=6>"},
      {"after an unquoted value and a blank", "<td a=b =\"5 width=\"6\">", "<td a=b =\"5 width=6>"},
      {"right after a quoted value", "<td a=\"1\"=\"x width=\"6\">", "<td a=\"1\"=\"x width=6>"},
      {"a quote inside an unquoted value", "<td a=b\"c width=\"5\">", "<td a=b\"c width=5>"},
      {"a lone equals sign, then a name", "<td = width=\"5\">", "<td = width=5>"},
      {"a name that begins with one", "<td =width=\"5\">", "<td =width=5>"},
      {"a value that begins with one", "<td x==width=\"5\">", "<td x==width=\"5\">"},
  });
}

TEST_F(QuoteRemovalTest, SavingGoesToItsOwnCategory) {
  // Statistics are switched on so that the pass records its saving.
  State().statistics_on = true;
  std::string block = "<td width=\"1\" height=\"2\">";
  QuoteRemovalPass(block);
  EXPECT_EQ(block, "<td width=1 height=2>");
  // The block is 25 characters and loses four quotes, so index 10 of the document savings holds 4,
  // and pass_len_before holds the length before the pass, 25.
  EXPECT_EQ(Statistics().document[10], 4);
  EXPECT_EQ(State().pass_len_before, 25);
}

// Quote removal only ever drops pairs of double quotes, and ends on any soup.
TEST_F(QuoteRemovalTest, RandomSoupOnlyLosesQuotePairs) {
  // The pieces mix tags, quotes, comment and title openers. Seed 7 makes every run build the same
  // 3000 blocks, so a failure reproduces.
  const std::vector<std::string> pieces = {
      "<td", "<font", ">", " ",    "width=", "color=", "value=", "\"",      "'",
      "5",   "#F0",   "/", "<!--", "-->",    "x",      "=",      "<title>", "</title>"};
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    // StandardColors cycles through 0, 1 and 2, so each setting meets every kind of soup.
    State().options.StandardColors = static_cast<uint8_t>(round % 3);
    std::string block;
    const size_t count = random() % 30;
    for (size_t i = 0; i < count; ++i) block += pieces[random() % pieces.size()];
    const std::string in = block;
    QuoteRemovalPass(block);
    // Erasing every double quote from both input and output must give equal strings, so the pass
    // may delete double quotes and nothing else.
    std::string without_quotes_in = in;
    std::string without_quotes_out = block;
    std::erase(without_quotes_in, '"');
    std::erase(without_quotes_out, '"');
    ASSERT_EQ(without_quotes_out, without_quotes_in) << in;
    // Quotes go in pairs, so the length change is even: dropping the two quotes of "\"5\"" gives a
    // difference of 2.
    ASSERT_EQ((in.size() - block.size()) % 2, 0u) << in;
  }
}

}  // namespace
}  // namespace brevix
