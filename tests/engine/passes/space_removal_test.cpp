/*
 * Tests SpaceRemovalPass, which rewrites a block in place to collapse and drop blanks and tabs,
 * and SqueezeKeywords, which trims blanks after commas in a keywords META. Table tests pass rows
 * through ExpectSqueezed, changing State() fields such as lf_mode, StripClosingLI and doc_style
 * between batches. Two random tests check the pass against simpler models. SqueezeByReplacements
 * gives the exact expected result on text without markup, and WithoutBlanks shows that on any
 * markup only blanks and tabs change. The fixture starts each test in LF mode.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine_state.h"
#include "passes/passes.h"
#include "run_state.h"
#include "statistics.h"
#include "styled_names.h"

namespace brevix {
namespace {

class SpaceRemovalTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    // Blocks are read as LF documents unless a test switches lf_mode off, as the CR LF test does.
    State().lf_mode = true;
  }
};

// One row: a label for failures, the block handed to the pass, and the block expected back.
struct Case {
  const char* what;
  std::string in;
  std::string out;
};

// Runs the pass on a copy of each row's input. The label in SCOPED_TRACE names the failing row,
// and the remaining rows still run.
void ExpectSqueezed(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = c.in;
    SpaceRemovalPass(block);
    EXPECT_EQ(block, c.out);
  }
}

TEST_F(SpaceRemovalTest, BlanksInTextCollapse) {
  ExpectSqueezed({
      {"tabs and runs become one blank", "a\t\tb   c \t d", "a b c d"},
      {"blanks at line starts and ends go", "a  \n \t b\n  c", "a\nb\nc"},
      {"blank lines lose their blanks", "a\n \n\t\nb", "a\n\n\nb"},
      {"a lone CR keeps its blanks", "a \r b", "a \r b"},
      {"a blank before CR LF stays in an LF document", "a \r\nb", "a \r\nb"},
      {"form feeds are no blanks", "a \f b", "a \f b"},
      {"empty block", "", ""},
  });
}

TEST_F(SpaceRemovalTest, CrLfDocumentsLoseBlanksBeforeCrLf) {
  // With lf_mode off, blanks before CR LF also go, which the LF-mode row "a \r\nb" keeps.
  State().lf_mode = false;
  ExpectSqueezed({
      {"before CR LF", "a \r\nb  \r\n", "a\r\nb\r\n"},
      {"before LF", "a \nb", "a\nb"},
      {"after CR LF", "a\r\n  b", "a\r\nb"},
  });
}

TEST_F(SpaceRemovalTest, TextNeverTurnsIntoMarkup) {
  ExpectSqueezed({
      {"comparisons stay", "a < b and c > d", "a < b and c > d"},
      {"a blank after < keeps it text", "x < b> y", "x < b> y"},
      {"an empty tag is text", "a <> b", "a <> b"},
      {"= in text keeps its blanks", "a = b", "a = b"},
  });
}

TEST_F(SpaceRemovalTest, InsideTags) {
  // Blanks and tabs after "=" go, but line breaks around it stay. A tag with no closing ">" keeps
  // its own blanks, while the text before it still collapses.
  ExpectSqueezed({
      {"blanks before > go", "<a href=x  >y</a >", "<a href=x>y</a>"},
      {"blanks around = go", "<img alt = \"x\" src =a.gif>", "<img alt=\"x\" src=a.gif>"},
      {"line breaks around = stay", "<img alt\n=\nx>", "<img alt\n=\nx>"},
      {"blanks and tabs after = go", "<a href= \t x  id=y>", "<a href=x id=y>"},
      {"blanks between attributes collapse", "<td\talign=left   \n  width=3>",
       "<td align=left\nwidth=3>"},
      {"quoted values stay", "<input value=\"a   b\" title='c \t d' alt=\"e \n f\">",
       "<input value=\"a   b\" title='c \t d' alt=\"e \n f\">"},
      {"> inside a quoted value does not end the tag", "<img alt=\"a > b\" >  x",
       "<img alt=\"a > b\"> x"},
      {"an = that opens a name is no separator", "<a = b>", "<a = b>"},
      {"an unfinished tag stays", "x  <a href=\"y  z", "x <a href=\"y  z"},
      {"a name that runs to the end stays", "x  <abbr", "x <abbr"},
      {"an attribute that runs to the end stays", "x  <a  href=y", "x <a  href=y"},
  });
}

TEST_F(SpaceRemovalTest, ListValuedAttributes) {
  // Blanks after commas and at a value's two ends go in coords, cols and rows. A run between two
  // numbers shrinks to one blank but stays.
  ExpectSqueezed({
      {"coords", "<area coords=\"1, 2,  3\">", "<area coords=\"1,2,3\">"},
      {"cols and rows", "<frameset cols=\" *, 100 \" ROWS=\"50%,\t50%\">",
       "<frameset cols=\"*,100\" ROWS=\"50%,50%\">"},
      {"a blank that parts two numbers stays", "<area coords=\"1  2 3\">",
       "<area coords=\"1 2 3\">"},
      {"an unquoted value takes no later quotes", "<area coords=1 alt=\"a, b\">",
       "<area coords=1 alt=\"a, b\">"},
      {"whole names only", "<area xcoords=\"1, 2\">", "<area xcoords=\"1, 2\">"},
      {"text is no attribute", "arrows=\"1, 2\"", "arrows=\"1, 2\""},
  });
}

TEST_F(SpaceRemovalTest, TitleWithDoubleBlanksStaysAsItCame) {
  // A first TITLE holding a run of two blanks is left as it came. One with single blanks and tabs
  // loses its end blanks and has its tab turned into a blank. Only the first TITLE is checked this
  // way.
  ExpectSqueezed({
      {"double blanks keep the title", "<title> A  B\t</title>  x", "<title> A  B\t</title>x"},
      {"single blanks and tabs squeeze", "<head> <title> A\tB </title> </head>",
       "<head><title>A B</title></head>"},
      {"only the first title", "<title>a  b</title><title>c  d</title>",
       "<title>a  b</title><title>c d</title>"},
  });
}

TEST_F(SpaceRemovalTest, HeadLosesBlanksBetweenTags) {
  // Blanks between head tags go only when a BODY follows. Before it, rendered text or an ASP
  // marker keeps them, while an S marker does not.
  ExpectSqueezed({
      {"head tags", "<html> <head> <title>t</title> <meta name=a> <link rel=b> </head> <body>x",
       "<html><head><title>t</title><meta name=a><link rel=b></head><body>x"},
      {"no body, no head", "<meta name=a> <link rel=b>", "<meta name=a> <link rel=b>"},
      {"text before the body is rendered", "<b>a</b> <i>b</i> <meta a><body>",
       "<b>a</b> <i>b</i> <meta a><body>"},
      {"an ASP block may print text", "<@wb0_A0@> <meta a><body>", "<@wb0_A0@> <meta a><body>"},
      {"script and style markers stay in the head", "<@wb0_S0@> <meta a><body>",
       "<@wb0_S0@><meta a><body>"},
  });
}

TEST_F(SpaceRemovalTest, BlanksNextToBlockTags) {
  // "TT and TD in one block" shows TD still counts as a block name after TT has been seen. "exact
  // forms only for CENTER" keeps the blank before "<center class=a>" but drops both blanks at
  // "</center>".
  ExpectSqueezed({
      {"both sides of a block tag", "word <br> word", "word<br>word"},
      {"inline tags keep both", "word <b> word", "word <b> word"},
      {"after an inline end tag before a block", "</b> <p>x", "</b><p>x"},
      {"after a block end tag", "a</td> <a href=x>b", "a</td><a href=x>b"},
      {"between inline tags", "</a> <a href=x>b</a> <b>c</b> <i>",
       "</a> <a href=x>b</a> <b>c</b> <i>"},
      {"after a start tag before an inline tag", "<b> <i>x", "<b> <i>x"},
      {"a word before an inline tag", "word <b>x</b>", "word <b>x</b>"},
      {"table cells", "<table> <tr> <td> a </td> </tr> </table>",
       "<table><tr><td>a</td></tr></table>"},
      {"headings and rules", "x <h1 align=center> T </h1> <hr> y", "x<h1 align=center>T</h1><hr>y"},
      {"names in any case, one name in several", "x <P> y <Br> z <p> w </TD> v <tD> u",
       "x<P>y<Br>z<p>w</TD>v<tD>u"},
      {"whole names only", "x <tt>y</tt> z <time>t</time> <h7>u",
       "x <tt>y</tt> z <time>t</time> <h7>u"},
      {"TT and TD in one block", "x <tt>y</tt> <td> z", "x <tt>y</tt><td>z"},
      {"IFRAME is inline", "x <iframe src=a></iframe> y", "x <iframe src=a></iframe> y"},
      {"exact forms only for CENTER", "x <center class=a>y </center> z",
       "x <center class=a>y</center>z"},
      {"BODY with attributes keeps the blank after it", "</head> <body bgcolor=red> y </body>",
       "</head><body bgcolor=red> y</body>"},
      {"FRAME end tags only lose the blank after", "<frameset> <frame src=a> </frame> x",
       "<frameset><frame src=a></frame>x"},
      {"script markers are no block tags", "x <@wb0_S0@> y", "x <@wb0_S0@> y"},
  });
}

// A preformatted block is cut out before the passes run; its marker (store
// letter P) stands for the whole PRE element, so the blanks next to it go
// as next to PRE's start and end tags. TEXTAREA (letter T) is inline.
TEST_F(SpaceRemovalTest, PreformattedMarkersTakeBlanksAsPreTags) {
  ExpectSqueezed({
      {"both sides", "x <@wb0_P0@> y", "x<@wb0_P0@>y"},
      {"between two blocks", "<@wb0_P0@> \n <@wb1_P1@>", "<@wb0_P0@>\n<@wb1_P1@>"},
      {"between two blocks on one line", "a <@wb0_P0@> <@wb1_P1@> b", "a<@wb0_P0@><@wb1_P1@>b"},
      {"after an inline end tag", "<b>a</b> <@wb0_P0@>", "<b>a</b><@wb0_P0@>"},
      {"next to block tags", "<td> <@wb0_P0@> </td>", "<td><@wb0_P0@></td>"},
      {"a TEXTAREA keeps its blanks", "x <@wb0_T0@> y <@wb1_T1@> <p>",
       "x <@wb0_T0@> y <@wb1_T1@><p>"},
      {"an ASP block keeps its blanks", "x <@wb0_A0@> y", "x <@wb0_A0@> y"},
  });
  // A style sheet that may make PRE inline makes its marker inline too.
  State().doc_style.inline_blocks = BlockNameBit("pre");
  // With PRE flagged inline through BlockNameBit, the P marker keeps the blanks on both sides.
  ExpectSqueezed({{"inline PRE", "x <@wb0_P0@> y", "x <@wb0_P0@> y"}});
}

// A formatting element that a block boundary closed is reopened by the next
// text, whitespace included: "<h3><a name=x>Q</h3> <dl>" puts the list inside
// a new link, and without the blank it stays outside.
TEST_F(SpaceRemovalTest, BlanksThatReopenFormattingStay) {
  // In the first row the blank after "</h3>" reopens the link, so it stays. When the bold is
  // closed in time nothing reopens and the blank goes. In the last row the new cell starts its own
  // list, so its blank goes.
  ExpectSqueezed({
      {"unclosed link in a heading", "<h3><a name=x>Q</h3> <dl><dt>a</dl>",
       "<h3><a name=x>Q</h3> <dl><dt>a</dl>"},
      {"text reopens bold anyway", "<p><b>x <p> y", "<p><b>x<p>y"},
      {"bold closed in time", "<h3><b>Q</b></h3> <dl>", "<h3><b>Q</b></h3><dl>"},
      {"misnested end tag", "<b><i>x</b> <p>y", "<b><i>x</b> <p>y"},
      {"reopened, then closed", "<h3><a name=x>Q</h3> <dl><dt>a</a> </dl> <hr>",
       "<h3><a name=x>Q</h3> <dl><dt>a</a></dl><hr>"},
      {"a new cell starts its own list", "<td><b>x</td> <td>y</td>", "<td><b>x</td><td>y</td>"},
  });
}

// Nothing rendered after "</body>": the blanks there go.
TEST_F(SpaceRemovalTest, BlanksAfterTheBodysEndGoWhereNothingShows) {
  // The blanks around "</body>", before the comment and before "</html>" go, as does the trailing
  // one. The blank between the comment and the S marker stays.
  ExpectSqueezed({{"comments and scripts", "<b>b</b> </body> <!-- c --> <@wb0_S0@> </html> ",
                   "<b>b</b></body><!-- c --> <@wb0_S0@></html>"}});
}

// Text inside an element with xml:space="preserve" shows its blanks as
// written; its tags and what stands outside it squeeze as before.
TEST_F(SpaceRemovalTest, PreservedSpaceKeepsItsBlanks) {
  // Blanks inside a preserving element stay, in nested children too, while its tags still squeeze:
  // "<tspan  dx=1>" keeps one blank. A self-closing element or one with the value default
  // preserves nothing.
  ExpectSqueezed({
      {"inside and outside", "<svg><text xml:space=\"preserve\">a  \t b  </text>  c  d</svg>",
       "<svg><text xml:space=\"preserve\">a  \t b  </text> c d</svg>"},
      {"line starts and ends", "<text xml:space=preserve>\n  a  \n</text>",
       "<text xml:space=preserve>\n  a  \n</text>"},
      {"nested elements, names in any case",
       "<g XML:SPACE=Preserve><g>x  y</g>  z  <tspan  dx=1>w</tspan></g>  v",
       "<g XML:SPACE=Preserve><g>x  y</g>  z  <tspan dx=1>w</tspan></g> v"},
      {"the default", "<text xml:space=\"default\">a  b</text>",
       "<text xml:space=\"default\">a b</text>"},
      {"as text", "<p>xml:space=\"preserve\"  x", "<p>xml:space=\"preserve\" x"},
      {"an element without content", "<text xml:space=preserve/>  x",
       "<text xml:space=preserve/> x"},
      {"an element without an end", "<text xml:space=preserve>a  b",
       "<text xml:space=preserve>a  b"},
      {"next to a block tag", "x<p> <svg><text xml:space=preserve> a </text></svg> </p>",
       "x<p><svg><text xml:space=preserve> a </text></svg></p>"},
  });
}

TEST_F(SpaceRemovalTest, RulesSkipTheBlocksFirstCharacter) {
  // A leading blank before a block tag stays unless a blank also follows the tag. A block's
  // opening tag keeps the blank after it, while later block tags lose theirs.
  ExpectSqueezed({
      {"a leading blank before a block tag stays", " <p>x", " <p>x"},
      {"a block that opens with an end tag", "</body> x", "</body> x"},
      {"a block that opens with a tag keeps the blank after it", "<br> x <br> y", "<br> x<br>y"},
      {"a leading blank goes when a blank follows the tag", " <p> x", "<p> x"},
  });
}

TEST_F(SpaceRemovalTest, ClosingLiOptionKeepsListBlanks) {
  // With StripClosingLI at 0, LI and DT count as block tags and their blanks go. Set to 1, every
  // blank in the row stays.
  ExpectSqueezed({{"LI goes", "x <li>y</li>z <dt>w</dt> v<li> u", "x<li>y</li>z<dt>w</dt>v<li>u"}});
  State().options.StripClosingLI = 1;
  ExpectSqueezed(
      {{"LI stays", "x <li>y</li>z <dt>w</dt> v<li> u", "x <li>y</li>z <dt>w</dt> v<li> u"}});
}

TEST_F(SpaceRemovalTest, OpaquePiecesStay) {
  // A comment's inner blanks collapse, but "-- >" does not end it. A second STYLE and a TITLE keep
  // their text as it is, and a marker used as a value still loses the blank before ">".
  ExpectSqueezed({
      {"comments squeeze but never end early", "<!-- a  b -- >  c -->", "<!-- a b -- > c -->"},
      {"a DOCTYPE keeps its quoted names", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD  HTML//EN\" >",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD  HTML//EN\">"},
      {"a second STYLE block keeps its text", "<style>p  {}\n  b {}</style>",
       "<style>p  {}\n  b {}</style>"},
      {"raw text is no markup", "<title>a <b> <p> c</title>", "<title>a <b> <p> c</title>"},
      {"markers inside tags", "<a href=<@wb0_A0@> >x</a>", "<a href=<@wb0_A0@>>x</a>"},
  });
}

TEST_F(SpaceRemovalTest, RecordsItsSaving) {
  // "a  b <br> c" is 11 characters and comes back as 8, so index 11 of the savings records 3.
  State().statistics_on = true;
  std::string block = "a  b <br> c";
  SpaceRemovalPass(block);
  EXPECT_EQ(block, "a b<br>c");
  EXPECT_EQ(Statistics().document[11], 3);

  Statistics() = Savings{};
  State().statistics_on = false;
  block = "a  b";
  SpaceRemovalPass(block);
  EXPECT_EQ(Statistics().document[11], 0);
}

// The blank steps, as repeated in-place replacements.
std::string ReplaceUntilStable(std::string s, const std::string& from, const std::string& to) {
  // The search starts again from the beginning after each replacement, so a replacement that
  // leaves a new match, like three blanks becoming two, is caught on the next turn. Every call
  // here shrinks the string, so the loop ends.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from)) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Models the pass on text without markup. Tabs become blanks first so that mixed runs collapse.
// Then blanks after LF go, then, in CR LF mode, blanks before CR LF, then blanks before LF. For
// example "a \t\n b" becomes "a  \n b", "a \n b", "a \nb" and "a\nb".
std::string SqueezeByReplacements(std::string s, bool crlf) {
  for (char& c : s) {
    if (c == '\t') c = ' ';
  }
  s = ReplaceUntilStable(s, "  ", " ");
  s = ReplaceUntilStable(s, "\n ", "\n");
  if (crlf) s = ReplaceUntilStable(s, " \r\n", "\r\n");
  return ReplaceUntilStable(s, " \n", "\n");
}

TEST_F(SpaceRemovalTest, OneSweepMatchesRepeatedReplacements) {
  std::mt19937 random(7);
  const std::string alphabet = "ab \t\n\r";
  const std::string sparse = "abcdefghij abcdefghij \t\n\r";
  for (bool crlf : {false, true}) {
    // lf_mode is the opposite of crlf, so the model strips " \r\n" only when the pass runs in CR
    // LF mode.
    State().lf_mode = !crlf;
    for (int round = 0; round < 2000; ++round) {
      std::string text;
      // Some texts are long, with blanks among many other characters, for
      // the search that looks at many characters at a time.
      const bool long_text = round % 4 == 0;
      const std::string& letters = long_text ? sparse : alphabet;
      // Long texts have 0 to 99 characters and short ones 0 to 23. Seed 7 makes every run build
      // the same texts.
      const int length = static_cast<int>(random() % (long_text ? 100 : 24));
      for (int i = 0; i < length; ++i) text += letters[random() % letters.size()];
      std::string block = text;
      SpaceRemovalPass(block);
      ASSERT_EQ(block, SqueezeByReplacements(text, crlf))
          << "text: " << testing::PrintToString(text);
    }
  }
}

// Drops blanks and tabs only, so two strings compare equal under it exactly when they differ in
// nothing else; line breaks still count.
std::string WithoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\t') out += c;
  }
  return out;
}

// Whatever the markup, however broken, only blanks and tabs change.
TEST_F(SpaceRemovalTest, OnlyBlanksChangeInAnyMarkup) {
  // Seed 11 fixes the sequence, so any failing text reproduces.
  std::mt19937 random(11);
  std::vector<std::string> pieces = {
      "<",     ">",     "</",        "=",     "\"",   "'",
      " ",     "  ",    "\t",        "\n",    "\r\n", "a",
      "p",     "td",    "br",        "title", "body", "<!--",
      "-->",   "<!",    "<?",        "tt",    "li>",  "meta ",
      "<@wb0", "_A1@>", "coords=\"", ", ",    "x",    "name=\"keywords\" content=\""};
  // Markup that keeps blanks: preserved text, and document tags around an image.
  for (const char* more : {"xml:space=preserve", "head", "html", "img"}) pieces.push_back(more);
  // Tables that foster text, hidden and floated blocks, NOSCRIPT in the head.
  for (const char* more : {"table", "tr", " hidden", " align=right", "noscript"}) {
    pieces.push_back(more);
  }
  for (bool crlf : {false, true}) {
    State().lf_mode = !crlf;
    for (int round = 0; round < 3000; ++round) {
      // The options change with different periods: StripClosingLI every other round,
      // empty_selected every third, with_attributes every fifth, and the TABLE and P bits every
      // seventh. This way the 3000 rounds mix their combinations.
      State().options.StripClosingLI = static_cast<uint8_t>(round % 2);
      // Style sheets that keep some blanks, now and then.
      State().doc_style.empty_selected = round % 3 == 0;
      State().doc_style.generated.with_attributes = round % 5 == 0;
      State().doc_style.blocks_left_by_attributes =
          round % 7 == 0 ? BlockNameBit("table") | BlockNameBit("p") : 0;
      std::string text;
      const int length = static_cast<int>(random() % 30);
      for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
      std::string block = text;
      SpaceRemovalPass(block);
      // SqueezeKeywords runs after the pass, so the same check also covers it.
      SqueezeKeywords(block);
      ASSERT_EQ(WithoutBlanks(block), WithoutBlanks(text)) << testing::PrintToString(text);
    }
  }
}

struct KeywordsCase {
  const char* what;
  std::string in;
  std::string out;
};

TEST_F(SpaceRemovalTest, KeywordsLoseBlanksAfterCommas) {
  // In the first row one blank after each comma goes: "a, b,  c" becomes "a,b, c", the second
  // comma keeping one of its two blanks.
  const std::vector<KeywordsCase> cases = {
      {"the keyword list", "<meta name=\"keywords\" content=\"a, b,  c\">",
       "<meta name=\"keywords\" content=\"a,b, c\">"},
      {"only the first keywords META",
       "<META NAME=\"Keywords\" CONTENT=\"a, b\"><meta name=\"keywords\" content=\"c, d\">",
       "<META NAME=\"Keywords\" CONTENT=\"a,b\"><meta name=\"keywords\" content=\"c, d\">"},
      {"a quote too far from content=", "<meta name=\"keywords\" content=   \"a, b\">",
       "<meta name=\"keywords\" content=   \"a, b\">"},
      {"content before name", "<meta content=\"a, b\" name=\"keywords\">",
       "<meta content=\"a, b\" name=\"keywords\">"},
      {"stops at the end of its META", "<meta name=\"keywords\"><p content=\"a, b\">",
       "<meta name=\"keywords\"><p content=\"a, b\">"},
      {"an empty value stays and takes nothing after it",
       "<meta name=\"keywords\" content=\"\"><p title=\"a, b\">",
       "<meta name=\"keywords\" content=\"\"><p title=\"a, b\">"},
      {"keywords text outside META", "name=\"keywords\" content=\"a, b\"",
       "name=\"keywords\" content=\"a, b\""},
  };
  // Statistics are on so that the final check shows SqueezeKeywords adds nothing at index 11, even
  // when blanks go.
  State().statistics_on = true;
  for (const KeywordsCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = c.in;
    SqueezeKeywords(block);
    EXPECT_EQ(block, c.out);
  }
  EXPECT_EQ(Statistics().document[11], 0);
}

}  // namespace
}  // namespace brevix
