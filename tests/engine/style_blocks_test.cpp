/*
 * Exercises OptimizeStyleBlock, which rewrites one "<style>...</style>" text in place according to
 * four run options: comment stripping, blank stripping, line joining with rewrapping, and CR LF
 * reduction. Each test turns options on through SetSteps on the global RunState returned by Run(),
 * feeds in a block, and compares the rewritten text with the expected one. The fixture resets that
 * global state and the Statistics savings around every test, so one test's options or counters
 * never reach the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_optimizers.h"
#include "engine_state.h"
#include "run_state.h"
#include "statistics.h"

namespace brevix {
namespace {

// SetUp and TearDown both replace the global run state and the savings with fresh values; every
// test starts in LF mode with a wrap width of 254 unless it changes either.
class StyleBlocksTest : public EngineStateTest {
 protected:
  void SetUp() override {
    brevix::Run() = RunState{};
    Statistics() = Savings{};
    brevix::Run().lf_mode = true;
    brevix::Run().options.WrapWidth = 254;
  }
  void TearDown() override {
    brevix::Run() = RunState{};
    Statistics() = Savings{};
  }
};

// Which of the options that gate the style steps are on.
enum Steps : unsigned {
  // Bit flags, so a case can turn on any mix of steps with |.
  kComments = 1,
  kLines = 2,
  kCrLf = 4,
  kSpaces = 8,
  kAllSteps = kComments | kLines | kCrLf | kSpaces,
};

// Writes all four options every time, so a flag left out of steps turns that option off instead of
// keeping an earlier case's value.
void SetSteps(unsigned steps) {
  CompressionOptions& o = brevix::Run().options;
  o.StripComments = (steps & kComments) ? 1 : 0;
  o.OptimizeLines = (steps & kLines) ? 1 : 0;
  o.CRLFToLF = (steps & kCrLf) ? 1 : 0;
  o.StripSpaces = (steps & kSpaces) ? 1 : 0;
}

// One table row: a label for failure traces, the steps to enable, the whole block including its
// tags, and the text expected after optimizing.
struct Case {
  const char* what;
  unsigned steps;
  std::string in;
  std::string out;
};

// Each case runs on a copy of its input, because OptimizeStyleBlock rewrites its argument in
// place; SCOPED_TRACE attaches the label so a failure names its row.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSteps(c.steps);
    std::string block = c.in;
    OptimizeStyleBlock(block);
    EXPECT_EQ(block, c.out);
  }
}

// The opening tag adds 7 characters and the closing one 8, which the long-sheet tests count on.
std::string Style(const std::string& sheet) {
  return "<style>" + sheet + "</style>";
}

TEST_F(StyleBlocksTest, Comments) {
  // Only comment stripping is on until the last row, so expected texts keep every blank. Where
  // dropping a comment would glue two words, or a number to its unit, an empty comment is left;
  // before a colon the comment goes entirely. The last row turns on every step to show that only
  // the sheet between the tags is rewritten.
  RunCases({
      {"block comments go", kComments, Style("/* c */\nP { x: y } /* d\n e */"),
       Style("\nP { x: y } ")},
      {"// is no comment", kComments, Style("P { x: y } // z\nQ { background: url(http://h/i) }"),
       Style("P { x: y } // z\nQ { background: url(http://h/i) }")},
      {"comments in strings and url(...) stay", kComments,
       Style("P { content: \"/* a */\"; background: url(/*b*/x.png) }"),
       Style("P { content: \"/* a */\"; background: url(/*b*/x.png) }")},
      {"an empty comment stays where words would join", kComments,
       Style("a/* x */b { margin: 1/* y */px }"), Style("a/**/b { margin: 1/**/px }")},
      {"a comment before a pseudo-class goes", kComments, Style("a/* x */:hover {}"),
       Style("a:hover {}")},
      {"an unclosed comment stays", kComments, Style("P {} /* open "), Style("P {} /* open ")},
      {"a comment holding an ASP marker stays", kComments, Style("/* <@wb0_A1@> */P {}"),
       Style("/* <@wb0_A1@> */P {}")},
      {"the tags stay", kAllSteps, "<style  type=\"text/css\"\tmedia=\"a  b\">P {}</style >",
       "<style  type=\"text/css\"\tmedia=\"a  b\">P{}</style >"},
  });
}

TEST_F(StyleBlocksTest, Blanks) {
  // Blank stripping alone: runs shrink to one blank and vanish next to braces, colons and
  // semicolons. The exception is a blank before a colon in a selector, where dropping it would
  // move a descendant pseudo-class onto the element itself.
  RunCases({
      {"blanks around braces, colons and semicolons go", kSpaces,
       Style("\n  P  {  color :  red ;  }\n\tH1\t{ font : 12px  Arial }\n"),
       Style("\nP{color:red;}\nH1{font:12px Arial}\n")},
      {"tabs become blanks, not nothing", kSpaces, Style("DIV\tP { x: y }"), Style("DIV P{x:y}")},
      {"a selector keeps the blank before :", kSpaces,
       Style("div :first-child { a : b }\n@media screen { div :first-child { a : b } }"),
       Style("div :first-child{a:b}\n@media screen{div :first-child{a:b}}")},
      {"a nested rule's selector keeps it too", kSpaces, Style("a { x : y; b :hover { c : d } }"),
       Style("a{x:y;b :hover{c:d}}")},
      {"strings, url(...) and escapes stay", kSpaces,
       Style("P { content : \"a  ;  b\" ; background : url( 'x  y.png' ) }\n.a\\31  b { }"),
       Style("P{content:\"a  ;  b\";background:url( 'x  y.png' )}\n.a\\31  b{}")},
      {"an indented line loses its edges", kSpaces, Style("P {\n   x: y;   \n}"),
       Style("P{\nx:y;\n}")},
      {"the last line is left alone without a line end", kSpaces, Style("\n P { }  "),
       Style("\n P{}")},
  });
}

TEST_F(StyleBlocksTest, ShortSheetBecomesOneLine) {
  // The sheet fits the width, so it becomes one line: line ends turn into blanks, but a line end
  // already next to a blank is dropped, which is why "{\n  color" becomes "{  color" with two
  // blanks, not three.
  RunCases({
      {"each line end becomes a blank or goes next to one", kLines,
       Style("\nP {\n  color: red;\n}\n"), Style(" P {  color: red; } ")},
      {"line ends in strings stay", kLines, Style("P {\ncontent: \"a\\\nb\"\n}"),
       Style("P { content: \"a\\\nb\" }")},
      {"the line end after an unterminated string stays", kLines,
       Style("P {\ncontent: \"a\nb: c }"), Style("P { content: \"a\nb: c }")},
  });
  // In CR LF mode each CR LF pair counts as one line end and yields at most one blank.
  brevix::Run().lf_mode = false;
  RunCases({
      {"CR LF too", kLines, Style("\r\nP {\r\n x;\r\n}\r\n"), Style(" P {  x; } ")},
  });
}

// Rules of 12 characters after the 7 of "<style>": rule k ends at
// position 12k + 19.
std::string Rules(int from, int to) {
  // Copies of one 12-character rule with no blanks, so break points fall only between rules.
  std::string s;
  for (int k = from; k < to; ++k) s += "A{color:red}";
  return s;
}

TEST_F(StyleBlocksTest, LongSheetBreaksNearTheLimits) {
  SetSteps(kLines);
  brevix::Run().options.WrapWidth = 100;
  std::string block = Style(Rules(0, 40));
  OptimizeStyleBlock(block);
  // 254 takes rule 19 (247), 247 + 100 rule 27 (343), 343 + 100 rule 35.
  EXPECT_EQ(block, Style(Rules(0, 20) + "\n" + Rules(20, 28) + "\n" + Rules(28, 36) + "\n" +
                         Rules(36, 40)));

  // In CR LF mode the first break sits at the same place: Style(Rules(0, 20)) is 7 + 240 + 8 = 255
  // characters, minus the 8 of the end tag gives 247, where rule 19 ends.
  brevix::Run().lf_mode = false;
  block = Style(Rules(0, 40));
  OptimizeStyleBlock(block);
  EXPECT_EQ(block.find("\r\n"), Style(Rules(0, 20)).size() - 8);
}

TEST_F(StyleBlocksTest, ALongStretchWithoutBreakPointsStopsTheBreaking) {
  SetSteps(kLines);
  const std::string sheet = "\nA{b:c}\n" + std::string(300, 'x') + "\nD{e:f}\n";
  // Whether the next limit lies within the reach or beyond it, the line
  // ends after the last break point stay.
  for (int width : {254, 300, 40}) {
    SCOPED_TRACE(width);
    brevix::Run().options.WrapWidth = static_cast<uint16_t>(width);
    std::string block = Style(sheet);
    OptimizeStyleBlock(block);
    // The leading line end still becomes a blank, while the text after A{b:c} keeps its line ends,
    // the same for all three widths.
    EXPECT_EQ(block, Style(" A{b:c}\n\n" + std::string(300, 'x') + "\nD{e:f}\n"));
  }
}

TEST_F(StyleBlocksTest, NoBreakInsideStringsOrParentheses) {
  // Each sheet is over 254 characters long, and its only break point lies inside url(...), a
  // quoted string or other parentheses, so the text must come back unchanged.
  SetSteps(kLines);
  for (std::string sheet :
       {"A{b:url(data:x;" + std::string(300, 'a') + ")}",
        "A{content:'" + std::string(250, 'a') + ";" + std::string(50, 'a') + "'}",
        "A{b:f(" + std::string(250, 'a') + ";" + std::string(50, 'a') + ")}"}) {
    std::string block = Style(sheet);
    OptimizeStyleBlock(block);
    EXPECT_EQ(block, Style(sheet));
  }
}

TEST_F(StyleBlocksTest, CrLfToLf) {
  // lf_mode off marks a CR LF document, the only kind in which this step removes a CR.
  brevix::Run().lf_mode = false;
  RunCases({
      {"CR LF loses its CR", kCrLf, Style("\r\nP {}\r\n"), Style("\nP {}\n")},
      {"a lone CR stays", kCrLf, Style("P\r{}"), Style("P\r{}")},
  });
  brevix::Run().lf_mode = true;
  RunCases({{"not in an LF document", kCrLf, Style("P\r\n{}"), Style("P\r\n{}")}});
}

TEST_F(StyleBlocksTest, SavingIsTheReduction) {
  // Savings are recorded only with statistics on; slot 26 of the document savings must equal
  // exactly the bytes the block lost.
  brevix::Run().statistics_on = true;
  SetSteps(kAllSteps);
  std::string block = Style("\n/* c */\n  P  {  color : red ;  }\n");
  const size_t before = block.size();
  OptimizeStyleBlock(block);
  EXPECT_EQ(block, Style(" P{color:red;}"));
  EXPECT_GT(before, block.size());
  EXPECT_EQ(Statistics().document[26], static_cast<int32_t>(before - block.size()));
}

TEST_F(StyleBlocksTest, UnfinishedStyleTextsAreLeftAlone) {
  // With every step on, texts whose opening tag never closes, or that hold no sheet, come back
  // unchanged, while a sheet lacking only its end tag is still optimized.
  SetSteps(kAllSteps);
  for (std::string block : {std::string("<style"), std::string("<style media='x"),
                            std::string("<style>"), std::string("<style>P  {  }")}) {
    SCOPED_TRACE(block);
    std::string copy = block;
    OptimizeStyleBlock(copy);
    if (block == "<style>P  {  }") {
      EXPECT_EQ(copy, "<style>P{}");
    } else {
      EXPECT_EQ(copy, block);
    }
  }
}

}  // namespace
}  // namespace brevix
