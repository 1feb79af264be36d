/*
 * Tests FontSizePass, which rewrites the FONT size attributes of one block in place. Signed sizes
 * become absolute sizes counted from 3, and with MSNSOnly set, FONT elements one step above or
 * below the base become BIG or SMALL. Each test sets fields of State() and then checks the
 * rewritten block, the empties_settled flag or the Statistics() counters. Two runs go through
 * RunDocumentPipeline to show where the base comes from, and one test bounds the time spent on
 * unfinished and deeply nested tags.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine_state.h"
#include "passes/passes.h"
#include "pipeline.h"
#include "run_state.h"
#include "statistics.h"

namespace brevix {
namespace {

class FontSizesTest : public EngineStateTest {};

struct Case {
  const char* what;
  std::string in;
  std::string out;
};

// Each case works on a copy of its input. State() is not reset between cases, so every case of one
// call runs under the options the test set before the call.
void ExpectPass(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = c.in;
    FontSizePass(block);
    EXPECT_EQ(block, c.out);
  }
}

// Counting from 3, +1 gives 4 and -1 gives 2, while +6 and -2 reach the ends of the range, 9 and
// 1. Quotes and letter case around the value stay as written.
TEST_F(FontSizesTest, RelativeSizesBecomeAbsolute) {
  ExpectPass({
      {"plus and minus", "<font size=+1>a</font><font size=-1>b</font>",
       "<font size=4>a</font><font size=2>b</font>"},
      {"the largest and smallest results", "<font size=+6><font size=-2>",
       "<font size=9><font size=1>"},
      {"quotes stay", "<font size=\"+2\"><font size='-1'>", "<font size=\"5\"><font size='2'>"},
      {"any case, other attributes around", "<FONT Face=Arial SIZE=+1 COLOR=red>",
       "<FONT Face=Arial SIZE=4 COLOR=red>"},
      {"blanks around the equals sign", "<font size = +1>", "<font size = 4>"},
      {"line ends inside the tag", "<font\nsize=+1\n>", "<font\nsize=4\n>"},
      {"a second sign close behind is skipped", "<font size=+1 size=+2>", "<font size=4 size=+2>"},
      {"markers stay", "<@wb1_X12@><font size=+1><@wb2_X12@>",
       "<@wb1_X12@><font size=4><@wb2_X12@>"},
  });
}

// Only a lone sign with one digit whose result lies from 1 to 9 is rewritten. -3 would give 0 and
// +7 would give 10, so both stay, as does every size outside the markup of a FONT start tag.
TEST_F(FontSizesTest, OtherSignsAndSizesStay) {
  ExpectPass({
      {"results out of range", "<font size=-3><font size=+7>", "<font size=-3><font size=+7>"},
      {"a zero", "<font size=+0>", "<font size=+0>"},
      {"more than one digit", "<font size=-10><font size=+12>", "<font size=-10><font size=+12>"},
      {"more after the digit", "<font size=+1.5><font size=\"+1 \">",
       "<font size=+1.5><font size=\"+1 \">"},
      {"a blank before the sign", "<font size=\" +1\">", "<font size=\" +1\">"},
      {"a sign without a digit", "<font size=+x>", "<font size=+x>"},
      {"other attributes", "<font face=\"a+1\" color=-1 point-size=+1>",
       "<font face=\"a+1\" color=-1 point-size=+1>"},
      {"other tags", "<td size=+1><basefont size=+1><fontx size=+1>",
       "<td size=+1><basefont size=+1><fontx size=+1>"},
      {"text", "<font>x size=+1 y</font>", "<font>x size=+1 y</font>"},
      {"a comment", "<font><!-- <font size=+1> -->", "<font><!-- <font size=+1> -->"},
      {"a title", "<font><title><font size=+1></title>", "<font><title><font size=+1></title>"},
      {"a \">\" in a quoted value before it", "<font title=\"a>b\" size=+1>",
       "<font title=\"a>b\" size=+1>"},
      {"end tags", "<font></font size=+1>", "<font></font size=+1>"},
      {"no FONT tag at all", "<p size=+1>", "<p size=+1>"},
      {"empty block", "", ""},
  });
}

// Browsers ignore BASEFONT and count relative sizes from 3, so with another
// base the arithmetic would change the size shown.
TEST_F(FontSizesTest, RelativeSizesStayUnderAnotherBase) {
  State().doc_base_font = 5;
  ExpectPass({{"base 5", "<font size=+1><font size=-1>", "<font size=+1><font size=-1>"}});

  std::string doc = "<html><basefont size=5><font size=+1>a</font></html>";
  State().options.ShrinkFontTags = 1;
  // In the pipeline the base comes from the document itself. Its BASEFONT keeps the +1, and the
  // next document, which has none, gets 4 even though doc_base_font was set to 5 above.
  RunDocumentPipeline(doc, "doc.htm", "unused.htm", true);
  EXPECT_EQ(doc, "<html><basefont size=5><font size=+1>a</font></html>");

  doc = "<html><font size=+1>a</font></html>";
  RunDocumentPipeline(doc, "doc.htm", "unused.htm", true);
  EXPECT_EQ(doc, "<html><font size=4>a</font></html>");
}

// Unfinished tags must neither hang the pass nor change anything inside them.
TEST_F(FontSizesTest, UnfinishedTagsAndFontSoupEndAndStay) {
  State().options.MSNSOnly = 1;
  std::string soup;
  for (int i = 0; i < 20000; ++i) soup += "<font size=+1 <font";
  std::string nested = "</head>";
  // 20000 nested pairs meet only 10000 end tags, so the outermost FONT never closes. As the BIG
  // and SMALL test shows, an unclosed FONT blocks every later one, so nothing changes.
  for (int i = 0; i < 20000; ++i) nested += "<font size=4><font size=\"2\">x";
  for (int i = 0; i < 10000; ++i) nested += "</font>";
  const std::vector<Case> cases = {
      {"a start tag without \">\"", "<font size=+1", "<font size=+1"},
      {"a quote that never ends", "<font size=\"+1>x</font>", "<font size=\"+1>x</font>"},
      {"only the first of two run-together tags is a tag", "<font size=+1 <font size=+1>",
       "<font size=4 <font size=+1>"},
      {"a lone \"<font\"", "<font", "<font"},
      {"tags run together without end", soup, soup},
      {"a comment that never ends", "<!-- <font size=+1>", "<!-- <font size=+1>"},
      {"deep nesting with too few end tags", nested, nested},
  };
  const auto started = std::chrono::steady_clock::now();
  ExpectPass(cases);
  // The whole table must finish within 5 seconds on blocks of several hundred kilobytes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// The case names give the conditions. The FONT's only attribute is size 4 or 2, bare or
// double-quoted; it follows a HEAD or heading end tag and is not inside an open heading; and its
// own end tag is found by counting nested FONT elements. +1 and -1 first become 4 and 2.
TEST_F(FontSizesTest, SizeStepsBecomeBigAndSmallWithMsnsOnly) {
  State().options.MSNSOnly = 1;
  ExpectPass({
      {"after the HEAD's end", "</head><body><font size=4>a</font>", "</head><body><BIG>a</BIG>"},
      {"all four forms",
       "</h1><font size=4>a</font><FONT SIZE=\"4\">b</FONT>"
       "<font size=2>c</font><font size=\"2\">d</font>",
       "</h1><BIG>a</BIG><BIG>b</BIG><SMALL>c</SMALL><SMALL>d</SMALL>"},
      {"relative sizes first", "</head><font size=+1>a</font><font size=-1>b</font>",
       "</head><BIG>a</BIG><SMALL>b</SMALL>"},
      {"an end tag with a blank", "</head><font size=4>a</font >", "</head><BIG>a</BIG>"},
      {"one nested element", "</head><font size=4>a<font color=red>b</font>c</font>d",
       "</head><BIG>a<font color=red>b</font>c</BIG>d"},
      {"nested and side by side",
       "</head><font size=4><font>a</font><font>b<font>c</font></font></font>d</font>",
       "</head><BIG><font>a</font><font>b<font>c</font></font></BIG>d</font>"},
      {"inside an open heading", "</head><h2><font size=4>a</font></h2>",
       "</head><h2><font size=4>a</font></h2>"},
      {"no H end tag before it", "<p><font size=4>a</font>", "<p><font size=4>a</font>"},
      {"a blank or another attribute",
       "</head><font size=4 >a</font><font size=4 color=red>b</font>",
       "</head><font size=4 >a</font><font size=4 color=red>b</font>"},
      {"other sizes", "</head><font size=3>a</font><font size=5>b</font>",
       "</head><font size=3>a</font><font size=5>b</font>"},
      // An unclosed BIG would enlarge the rest of the page.
      {"without its end tag it stays, and so do later ones",
       "</head><font size=4>a<font size=4>b</font>", "</head><font size=4>a<font size=4>b</font>"},
      {"end tags in comments do not count", "</head><font size=4>a<!-- </font> -->",
       "</head><font size=4>a<!-- </font> -->"},
  });
}

TEST_F(FontSizesTest, BigAndSmallFollowTheBaseAndNeedMsnsOnly) {
  ExpectPass({{"MSNSOnly off", "</head><font size=4>a</font>", "</head><font size=4>a</font>"}});
  State().options.MSNSOnly = 1;
  // With base 5 the steps move with it, so 6 becomes BIG and 4 becomes SMALL.
  State().doc_base_font = 5;
  ExpectPass({{"base 5", "</head><font size=6>a</font><font size=4>b</font>",
               "</head><BIG>a</BIG><SMALL>b</SMALL>"}});
}

// The empty tag pass's run after this one is left out only while the block
// is as that pass left it.
TEST_F(FontSizesTest, AChangedBlockIsNoLongerSettledForTheEmptyTagPass) {
  State().options.MSNSOnly = 1;
  const std::vector<std::pair<std::string, bool>> cases = {
      {"<font size=3>a</font>", true},
      {"<p size=+1>", true},
      {"<font size=+1>a</font>", false},
      {"</head><font size=4>a</font>", false},
  };
  for (const auto& [in, settled] : cases) {
    SCOPED_TRACE(in);
    // The flag is set again before each run. The pass clears it whenever it changed the block and
    // leaves it set when it did not.
    State().empties_settled = true;
    std::string block = in;
    FontSizePass(block);
    EXPECT_EQ(State().empties_settled, settled);
  }
}

TEST_F(FontSizesTest, SavingIsRecordedOnlyWhileStatisticsAreOn) {
  std::string block = "<font size=+1>a</font>";
  FontSizePass(block);
  // statistics_on is still off here, so rewriting +1 to 4 records nothing.
  EXPECT_EQ(Statistics().document[23], 0);

  State().statistics_on = true;
  State().options.MSNSOnly = 1;
  block = "</h1><font size=+1>a</font><font size=-1>";
  FontSizePass(block);
  // "<font size=4>a</font>" became "<BIG>a</BIG>" and "-1" became "2".
  EXPECT_EQ(block, "</h1><BIG>a</BIG><font size=2>");
  // "<font size=4>a</font>" is 22 bytes and "<BIG>a</BIG>" is 12, which saves 10, and turning "-1"
  // into "2" saves 1 more.
  EXPECT_EQ(Statistics().document[23], 11);
  // This is the block's length before the pass: 5 + 22 + 14 = 41 bytes.
  EXPECT_EQ(State().pass_len_before, 41);
}

}  // namespace
}  // namespace brevix
