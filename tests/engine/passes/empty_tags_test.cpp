/*
 * Exercises EmptyTagPass, which edits an HTML block in place. It drops FONT and inline elements
 * that render nothing and merges equal neighbouring elements. It also strips the tags of
 * attribute-less links and removes zero borders, zero spacings and left alignments where they are
 * the default. Most tests hand a list of input and expected pairs to RunCases, which runs the pass
 * once per case on a copy. Tests that change State(), such as style facts, options or the line-end
 * mode, do so before RunCases, and the change holds for every later case in that test. Later tests
 * check the recorded saving, the empties_settled flag against a second run, RunPasses and random
 * tag soup.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "blocks.h"
#include "engine_state.h"
#include "passes/passes.h"
#include "passes/tag_scan.h"
#include "run_state.h"
#include "statistics.h"
#include "styled_names.h"

namespace brevix {
namespace {

class EmptyTagsTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    // Each test here expects the pass to act, so the option is switched on after the base fixture
    // has prepared the state.
    State().options.StripEmpties = 1;
  }
};

// One table row: what labels the failure trace, in is the block handed to the pass and out is the
// block expected back.
struct Case {
  const char* what;
  std::string in;
  std::string out;
};

// Every case runs even after a failure, since EXPECT_EQ does not stop the loop; all cases share
// whatever State() the test set up before the call.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // EmptyTagPass rewrites its argument, so it works on a copy and leaves the case table
    // untouched.
    std::string block = c.in;
    EmptyTagPass(block);
    EXPECT_EQ(block, c.out);
  }
}

// A FONT without size or face loses its tags when it holds only tags that draw nothing. Removals
// cascade in one call: in "<font color=red><font color=blue></font></font>" the inner element
// goes, which leaves the outer one empty, and it goes too, giving "". A bare BR and a comment
// count as content, while a BR with attributes, a named link and a P tag do not. A colour keeps
// the element around blanks, line ends or an image, while a FONT without attributes gives up even
// its blanks.
TEST_F(EmptyTagsTest, FontElementsThatShowNothingGo) {
  RunCases({
      {"empty with a colour", "a<font color=red></font>b", "ab"},
      {"BR tags written with a blank stay without the tags",
       "a<FONT COLOR=\"#FF0000\"><br clear=all></font>b", "a<br clear=all>b"},
      {"links and paragraph tags hold no text", "<font color=red><a name=x></a><p></font>",
       "<a name=x></a><p>"},
      {"no attributes at all", "a<font></font>b", "ab"},
      {"one emptied by removing its children", "<font color=red><font color=blue></font></font>",
       ""},
      {"a bare BR tag counts as text", "<font color=red><br></font>",
       "<font color=red><br></font>"},
      {"a comment counts as text", "<font color=red><!-- x --></font>",
       "<font color=red><!-- x --></font>"},
      {"text stays", "<font color=red>x</font>", "<font color=red>x</font>"},
      // A size or face reaches line heights and blank widths, even empty.
      {"a size stays even empty", "a<font size=7></font>b", "a<font size=7></font>b"},
      {"a face stays", "a<font face=Arial> </font>b", "a<font face=Arial> </font>b"},
      // Blanks in an element that sets anything are a text run of their own.
      {"a colour holding a blank stays", "a<font color=red> </font>b",
       "a<font color=red> </font>b"},
      {"a colour holding a line end stays", "a<font color=red>\n</font>b",
       "a<font color=red>\n</font>b"},
      {"a colour holding blanks and breaks stays",
       "a<FONT COLOR=\"#FF0000\"> <br clear=all>\n</font>b",
       "a<FONT COLOR=\"#FF0000\"> <br clear=all>\n</font>b"},
      {"a colour holding a blank and a link stays", "<font color=red><a name=x></a> </font>",
       "<font color=red><a name=x></a> </font>"},
      {"a colour around a colour holding a blank",
       "<font color=red><font color=blue> </font></font>",
       "<font color=red><font color=blue> </font></font>"},
      {"without attributes a blank goes out", "a<font> </font>b<font >\n</font>c", "a b\nc"},
      // A missing image shows its alt text in the element's colour.
      {"an image between blanks stays", "<font color=red> <img src=a.gif alt=A> </font>",
       "<font color=red> <img src=a.gif alt=A> </font>"},
  });
}

// The merged element keeps the first start tag and the last end tag, as in "<font
// color=red>ab</FONT>". Blanks between two elements move inside only when both set nothing but a
// colour. Sizes, paragraph tags, links and text keep them apart. Values are compared with their
// case, while tag names and quoting are ignored.
TEST_F(EmptyTagsTest, EqualFontNeighboursMergeAcrossBlanksOnly) {
  RunCases({
      {"side by side, names in capitals", "<font color=red>a</font><FONT COLOR=red>b</FONT>",
       "<font color=red>ab</FONT>"},
      {"quoting does not matter", "<font color=\"red\">a</font><font color='red'>b</font>",
       "<font color=\"red\">ab</font>"},
      // "[class=Note]", "[face=Arial]" and a title read values as written.
      {"values differing in case stay apart",
       "<font color=Red>a</font><font color=red>b</font><font face=A>c</font><font "
       "face=a>d</font>",
       "<font color=Red>a</font><font color=red>b</font><font face=A>c</font><font "
       "face=a>d</font>"},
      // Padding or borders make two boxes of two elements.
      {"a style, class or id stays apart even when equal",
       "<font style=\"padding:0 4px\">a</font><font style=\"padding:0 4px\">b</font>"
       "<FONT CLASS=tag>c</FONT><font class=tag>d</font><font color=red ID=k>e</font><font "
       "color=red id=k>f</font>",
       "<font style=\"padding:0 4px\">a</font><font style=\"padding:0 4px\">b</font>"
       "<FONT CLASS=tag>c</FONT><font class=tag>d</font><font color=red ID=k>e</font><font "
       "color=red id=k>f</font>"},
      {"any equal attributes when nothing stands between",
       "<font size=2 face=Arial>a</font><font size=2 face=Arial>b</font>",
       "<font size=2 face=Arial>ab</font>"},
      {"blanks and line ends go inside a colour-only element",
       "<font color=red>a</font> \n<font color=red>b</font>", "<font color=red>a \nb</font>"},
      {"three in a row", "<font color=red>a</font><font color=red>b</font><font color=red>c</font>",
       "<font color=red>abc</font>"},
      {"different sizes stay", "<font size=2>a</font><font size=3>b</font>",
       "<font size=2>a</font><font size=3>b</font>"},
      {"the same size does not merge across a blank", "<font size=5>a</font> <font size=5>b</font>",
       "<font size=5>a</font> <font size=5>b</font>"},
      {"never across a paragraph tag", "<font color=red>a</font><p><font color=red>b</font>",
       "<font color=red>a</font><p><font color=red>b</font>"},
      {"never across a link", "<font color=red>a</font><a href=x>l</a><font color=red>b</font>",
       "<font color=red>a</font><a href=x>l</a><font color=red>b</font>"},
      {"never across text", "<font color=red>a</font>x<font color=red>b</font>",
       "<font color=red>a</font>x<font color=red>b</font>"},
      // The first end tag closes the inner element, not the outer one.
      {"an inner element's end tag is no twin boundary",
       "<font color=red>a<font size=2>b</font><font color=red>c</font></font>",
       "<font color=red>a<font size=2>b</font><font color=red>c</font></font>"},
      {"an element left open inside keeps its neighbour apart",
       "<font color=red>a<span>b</font><font color=red>c</font>",
       "<font color=red>a<span>b</font><font color=red>c</font>"},
  });
}

// B, I, U, TT, BLINK and the other listed inline names go when empty or when holding only a BR or
// a comment, which then stands in their place. A blank keeps B, I, U and TT but not BLINK. Any
// attribute, even a blank inside the start tag, keeps the element. The content of raw-text
// elements such as TITLE is not read as markup.
TEST_F(EmptyTagsTest, InlineElementsGoOnlyWhereTheirStyleReachesNothing) {
  RunCases({
      {"empty B", "a<b></b>b", "ab"},
      {"every empty element whose style draws nothing",
       "<cite></cite><code></code><em></em><kbd></kbd><samp></samp><strong></strong><var></var>"
       "<b></b><BLINK></BLINK><i></i><small></small><strike></strike><dfn></dfn><tt></tt><u></u>",
       ""},
      {"BLINK holding a blank becomes the blank", "a<blink> </blink>b", "a b"},
      {"holding only a BR tag", "a<b><br></b>b", "a<br>b"},
      {"holding only a comment", "a<tt><!-- x --></tt>b", "a<!-- x -->b"},
      {"nested empties go in one pass", "<b><i><u></u></i></b>", ""},
      {"an attribute keeps it", "a<b class=x></b>b", "a<b class=x></b>b"},
      {"a blank inside a start tag keeps it", "a<b ></b>b", "a<b ></b>b"},
      // A bold, underlined or monospace blank is wider or visible.
      {"bold blank stays", "a<b> </b>b", "a<b> </b>b"},
      {"italic blank stays", "a<i> </i>b", "a<i> </i>b"},
      {"underlined blank stays", "a<u> </u>b", "a<u> </u>b"},
      {"monospace blank stays", "a<tt> </tt>b", "a<tt> </tt>b"},
      // A missing image shows its alt text in bold.
      {"an image stays inside", "<b><img src=a.gif alt=A></b>", "<b><img src=a.gif alt=A></b>"},
      // Even empty they raise their line; ADDRESS is a block.
      {"BIG, SUB, SUP and ADDRESS stay", "<big></big><sub></sub><sup></sup>a<address></address>b",
       "<big></big><sub></sub><sup></sup>a<address></address>b"},
      // A monospace or small BR line has another height.
      {"monospace BR stays", "<br><tt><br></tt>", "<br><tt><br></tt>"},
      {"other tags inside stay", "<b><span></span></b>", "<b><span></span></b>"},
      {"a protected region's marker is content", "<b><@wb0_P0@></b>", "<b><@wb0_P0@></b>"},
      {"raw text is no markup", "<title><b></b></title>", "<title><b></b></title>"},
  });
}

TEST_F(EmptyTagsTest, EqualInlineNeighboursMerge) {
  RunCases({
      {"side by side", "<b>a</b><b>b</b>", "<b>ab</b>"},
      {"BLINK across a blank", "<blink>a</blink> <blink>b</blink>", "<blink>a b</blink>"},
      {"across a removed empty element", "<i>a</i><b></b><i>b</i>", "<i>ab</i>"},
      {"across a removed element and blanks", "<blink>a</blink> <b></b> <blink>b</blink>",
       "<blink>a  b</blink>"},
      {"bold across a blank stays apart", "<b>a</b> <b>b</b>", "<b>a</b> <b>b</b>"},
      {"underline across a blank stays apart", "<u>a</u> <u>b</u>", "<u>a</u> <u>b</u>"},
      {"italics across a blank stay apart", "<i>a</i> <i>b</i>", "<i>a</i> <i>b</i>"},
      {"different elements stay", "<b>a</b><i>b</i>", "<b>a</b><i>b</i>"},
      {"equal elements nested in merged ones", "<b><i>a</i></b><b><i>b</i></b>",
       "<b><i>ab</i></b>"},
      {"ADDRESS blocks never merge", "<address>a</address><address>b</address>",
       "<address>a</address><address>b</address>"},
      {"across a comment stays apart", "<b>a</b><!---><b>b</b>", "<b>a</b><!---><b>b</b>"},
  });
}

// Only an A without attributes loses its tags, and only when its end tag is its own; a missing end
// tag leaves it as written.
TEST_F(EmptyTagsTest, BareLinksLoseTheirTags) {
  RunCases({
      {"around a word", "x <a>word</a> y", "x word y"},
      {"an earlier link keeps its end tag", "<a href=u>l</a> <A>w</A>", "<a href=u>l</a> w"},
      // A new link closes the bare one, so the end tag is not its own.
      {"another link inside", "<a>x <a href=y>z</a>", "<a>x <a href=y>z</a>"},
      {"without an end tag", "<a>x", "<a>x"},
      {"a link with attributes stays", "<a name=n>x</a>", "<a name=n>x</a>"},
  });
}

// "b { display: block; height: 1em }" gives even an empty B a box, and
// "a { padding: 0 1em }" widens a bare link: styled names stay as written.
TEST_F(EmptyTagsTest, ElementsTheStyleSheetsSelectStay) {
  State().doc_style.names = StyledNameBit("b") | StyledNameBit("a") | StyledNameBit("font");
  RunCases({
      {"empty", "x<b></b>y<i></i>z", "x<b></b>yz"},
      {"equal neighbours", "<b>x</b><b>y</b><i>x</i><i>y</i>", "<b>x</b><b>y</b><i>xy</i>"},
      {"bare link", "x <a>word</a> y", "x <a>word</a> y"},
      {"font", "x<font></font>y", "x<font></font>y"},
  });
}

// What else the sheets may say about the elements the pass would remove
// or merge: content generated for them, selectors that count children,
// ":empty", and flex or grid containers whose children are boxes.
TEST_F(EmptyTagsTest, ElementsTheSheetsMayRenderStay) {
  const std::string unchanged = "x<b></b>y<i>a</i><i>b</i><font color=red></font><a>w</a>";
  StyleFacts& style = State().doc_style;
  style.children_counted = true;
  RunCases({{"children counted", unchanged, unchanged}});
  // doc_style is a reference into State(), so each fact is reset before the next is set; otherwise
  // the earlier fact would keep everything in place and hide the one under test.
  style = StyleFacts{};
  style.generated.all = true;
  RunCases({{"content generated for any element", unchanged, unchanged}});
  style = StyleFacts{};
  style.generated.inlines = StyledNameBit("b");
  style.generated.with_attributes = true;
  RunCases({{"content generated for one name", "x<b></b>y<i></i>", "x<b></b>y"}});

  style = StyleFacts{};
  // Here an element goes only where its parent cannot be left empty by it. When it holds a blank
  // or a BR, that content stays in the parent, so "<td><font> </font><b><br></b></td>" still loses
  // both tag pairs.
  style.empty_selected = true;
  RunCases({
      {"an empty element may leave its parent empty", "<td><font color=red></font></td>",
       "<td><font color=red></font></td>"},
      {"so may one holding a comment", "<td><b><!-- c --></b></td>", "<td><b><!-- c --></b></td>"},
      {"what it holds stays", "<td><font> </font><b><br></b></td>", "<td> <br></td>"},
      {"merges leave nothing empty", "<b>a</b><b>b</b>", "<b>ab</b>"},
  });
}

TEST_F(EmptyTagsTest, ChildrenOfFlexAndGridContainersStay) {
  StyleFacts& style = State().doc_style;
  style.flex.blocks = BlockNameBit("div");
  RunCases({
      {"children of a container, not of other elements",
       "<p><div><code>a</code><code>b</code><i></i></div><p><code>a</code><code>b</code><i></i>",
       "<p><div><code>a</code><code>b</code><i></i></div><p><code>ab</code>"},
      {"grandchildren are no boxes of the container", "<div><span><i></i><b>a</b><b>b</b></span>",
       "<div><span><b>ab</b></span>"},
      {"an element closed by its end tag or by a block",
       "<div><span>x</span><i></i></div><p>y<div><i></i>",
       "<div><span>x</span><i></i></div><p>y<div><i></i>"},
      {"the block may begin inside a container", "<i></i><p><i></i>", "<i></i><p>"},
  });
  style = StyleFacts{};
  // With with_attributes set instead, a DIV carrying a class may be a container and keeps its
  // empty child, while the plain DIV's child goes.
  style.flex.with_attributes = true;
  RunCases({{"by class", "<p><div class=row><i></i></div><div><i></i></div>",
             "<p><div class=row><i></i></div><div></div>"}});
}

TEST_F(EmptyTagsTest, ImageBordersGoOutsideLinks) {
  // Only IMG loses a zero border, written plain or quoted, and not inside an open link. The blank
  // before the attribute goes with it only at the block's start: "<img src=a border=0>x" becomes
  // "<img src=a>x", while after text the blank stays.
  RunCases({
      {"after text: the blank stays", "x<img src=a border=0>", "x<img src=a >"},
      {"quoted zero", "x<img src=a border=\"0\">", "x<img src=a >"},
      {"inside a link", "<a href=u><img src=a border=0></a>", "<a href=u><img src=a border=0></a>"},
      {"after a closed link", "<a href=u>l</a><img src=a border=0>", "<a href=u>l</a><img src=a >"},
      {"at the block's start: the blank goes too", "<img src=a border=0>x", "<img src=a>x"},
      {"a wide border stays", "x<img src=a border=10>", "x<img src=a border=10>"},
      {"a zero border of another element stays", "x<table border=0>", "x<table border=0>"},
      // The browser takes the first of two; the second would take over.
      {"one of two with the same name", "x<img border=0 border=2>", "x<img border=0 border=2>"},
      {"a longer name stays", "x<img data-border=0>", "x<img data-border=0>"},
  });
}

TEST_F(EmptyTagsTest, DefaultAttributesGoOnlyWhereTheyAreTheDefault) {
  // align=left goes from P, DIV and headings only where no open or enclosing element, cell, inline
  // style, style sheet or earlier block could set another alignment. IMG spacings of zero go too,
  // leaving the blanks around them: "<img hspace=0 src=a vspace=0>" becomes "<img  src=a >" with
  // two blanks after "img".
  RunCases({
      {"paragraph aligned left: the blank stays", "x<p align=left>x", "x<p >x"},
      {"divisions and headings", "x<DIV ALIGN=LEFT>x</DIV><h3 align=left>y</h3>",
       "x<DIV >x</DIV><h3 >y</h3>"},
      {"inside an open CENTER", "<center><p align=left>x", "<center><p align=left>x"},
      {"after a closed CENTER", "<center>c</center><p align=left>x", "<center>c</center><p >x"},
      {"inside an aligned element", "<div align=center><p align=left>x</div>",
       "<div align=center><p align=left>x</div>"},
      {"after an aligned paragraph that the next one closes", "x<p align=center>c<p align=left>x",
       "x<p align=center>c<p >x"},
      {"inside an aligned cell", "<table><tr><td align=right><p align=left>x</table>",
       "<table><tr><td align=right><p align=left>x</table>"},
      {"in the next cell of an aligned one", "<table><tr><td align=right>a<td><p align=left>x",
       "<table><tr><td align=right>a<td><p >x"},
      // A header cell is centred.
      {"table cells keep theirs", "<table><tr><td align=left>a<th align=left>b",
       "<table><tr><td align=left>a<th align=left>b"},
      {"inside a header cell", "<table><tr><th><p align=left>x", "<table><tr><th><p align=left>x"},
      {"inside a styled element", "<div style=\"text-align:center\"><p align=left>x",
       "<div style=\"text-align:center\"><p align=left>x"},
      {"with a style sheet in the block", "<@wb0_Y0@><p align=left>x", "<@wb0_Y0@><p align=left>x"},
      {"with a linked style sheet", "<link rel=stylesheet href=s.css><p align=left>x",
       "<link rel=stylesheet href=s.css><p align=left>x"},
      // A block that starts with a split tag may sit in an earlier block's CENTER.
      {"in a block that may continue another", "<P><p align=left>x", "<P><p align=left>x"},
      {"text outside a tag stays", "align=left <p title=\"align=left\">",
       "align=left <p title=\"align=left\">"},
      {"another value stays", "<p align=leftish><p align=right>",
       "<p align=leftish><p align=right>"},
      {"zero spacing of images", "<img hspace=0 src=a vspace=0>", "<img  src=a >"},
      {"zero spacing of other elements stays", "<table hspace=0>", "<table hspace=0>"},
      // The browser takes the first of two; the second would take over.
      {"one of two equal spacings stays", "<img vspace=0 vspace=2 hspace=0>",
       "<img vspace=0 vspace=2 >"},
      {"... and so does one of two borders", "<img border=0 BORDER=2 vspace=0>",
       "<img border=0 BORDER=2 >"},
      // A rule's border adds to a full width; a full height and an empty
      // alt text are no defaults.
      {"full width of a rule stays", "<hr width=100%><table width=100%>",
       "<hr width=100%><table width=100%>"},
      {"full height stays", "<img height=100% src=a>", "<img height=100% src=a>"},
      {"an empty alt text stays", "<img alt=\"\" src=a><img alt=\" \" src=b>",
       "<img alt=\"\" src=a><img alt=\" \" src=b>"},
  });
}

// An end tag closes the element the parser closes with it, whether that
// element sets an alignment or not; an end tag the parser ignores closes
// nothing.
TEST_F(EmptyTagsTest, DefaultAlignmentFollowsTheParsersNesting) {
  // Each case holds an aligned element that the parser either still keeps open, so the paragraph's
  // left alignment stays, or has closed, so it goes. An inner plain element's end tag must not be
  // taken as the end of the outer aligned one.
  RunCases({
      {"a plain DIV inside an aligned one", "x<div align=center><div>x</div><p align=left>y</div>",
       "x<div align=center><div>x</div><p align=left>y</div>"},
      {"a plain cell of a table inside an aligned cell",
       "<table><tr><td align=center><table><tr><td>x</td></tr></table><p align=left>y</table>",
       "<table><tr><td align=center><table><tr><td>x</td></tr></table><p align=left>y</table>"},
      {"a plain SPAN inside a styled one",
       "<span style=\"text-align:center\"><span>x</span><p align=left>y",
       "<span style=\"text-align:center\"><span>x</span><p align=left>y"},
      {"a plain quotation inside a right-to-left one",
       "<blockquote dir=rtl><blockquote>q</blockquote><p align=left>y",
       "<blockquote dir=rtl><blockquote>q</blockquote><p align=left>y"},
      {"an end tag with a cell between it and its element",
       "x<div align=center><table><tr><td></div><p align=left>y",
       "x<div align=center><table><tr><td></div><p align=left>y"},
      {"an end tag with a DIV between it and its SPAN",
       "<span><div align=center></span><p align=left>y",
       "<span><div align=center></span><p align=left>y"},
      {"the end tag of a B around an aligned DIV", "<b><div align=center></b><p align=left>y",
       "<b><div align=center></b><p align=left>y"},
      {"after the body's end tag", "<body><div align=center>x</body><p align=left>y",
       "<body><div align=center>x</body><p align=left>y"},
      {"after nested DIVs both closed", "x<div align=center><div>x</div></div><p align=left>y",
       "x<div align=center><div>x</div></div><p >y"},
      {"after an aligned DIV holding unclosed elements",
       "x<div align=center><p>a<b>b<span>c</div><p align=left>y",
       "x<div align=center><p>a<b>b<span>c</div><p >y"},
      {"after a table with an aligned cell",
       "x<table><tr><td align=right>a</td></tr></table><p align=left>y",
       "x<table><tr><td align=right>a</td></tr></table><p >y"},
      {"after an aligned paragraph closed by a DIV", "x<p align=center><b>c<div align=left>y",
       "x<p align=center><b>c<div >y"},
  });
}

// Long blocks are searched for defaults many places at a time: one written
// anywhere in them is found, up to the block's last tag.
TEST_F(EmptyTagsTest, DefaultsAreFoundAnywhereInALongBlock) {
  // Each pair is a tag holding a default and the same tag after the pass, with the blank before
  // the attribute kept.
  const std::vector<std::pair<std::string, std::string>> tags = {
      {"<img src=a border=0>", "<img src=a >"},
      {"<p align=left>", "<p >"},
      {"<img vspace=0>", "<img >"},
  };
  // before starts at 1 so the tag never opens the block, where a zero border would also lose its
  // blank. Running it up to 79 moves the tag across every offset up to 80.
  for (size_t before = 1; before < 80; ++before) {
    // after is either 0, making the tag the block's last, or the amount that brings the filler to
    // 80 characters.
    for (size_t after : {size_t{0}, 80 - before}) {
      for (const auto& [in, out] : tags) {
        // The offsets go into the trace, so a failure shows where in the block the default was
        // missed.
        SCOPED_TRACE(in + " after " + std::to_string(before) + " before " + std::to_string(after));
        std::string block = std::string(before, 'x') + in + std::string(after, 'y');
        EmptyTagPass(block);
        EXPECT_EQ(block, std::string(before, 'x') + out + std::string(after, 'y'));
      }
    }
  }
}

TEST_F(EmptyTagsTest, QuotedDefaultsAreLookedForOnlyWithoutQuoteRemoval) {
  // Quoted defaults, including one with blanks around the equals sign.
  const std::string in =
      "<img src=a border=\"0\"><p align=\"left\">a<p align = \"left\">b<img vspace=\"0\">";
  std::string block = in;
  EmptyTagPass(block);
  // With StripQuotes off every quoted default goes; the first IMG opens the block, so its blank
  // goes too.
  EXPECT_EQ(block, "<img src=a><p >a<p >b<img >");

  // With StripQuotes on, the quoted input comes back unchanged, while unquoted defaults are still
  // removed.
  State().options.StripQuotes = 1;
  block = in;
  EmptyTagPass(block);
  EXPECT_EQ(block, in);
  block = "x<p align=left><img src=a vspace=0>";
  EmptyTagPass(block);
  EXPECT_EQ(block, "x<p ><img src=a >");
}

TEST_F(EmptyTagsTest, LineEndsCountAsBlanksByTheDocumentsLineEndMode) {
  // By default CR and LF both count as blanks, so the colour-only FONT pair merges around "\r\n".
  std::string block = "<font color=red>a</font>\r\n<font color=red>b</font>";
  EmptyTagPass(block);
  EXPECT_EQ(block, "<font color=red>a\r\nb</font>");

  // With LF line ends a CR is kept as text.
  State().lf_mode = true;
  // The same block after lf_mode is set: the CR is text, so nothing merges.
  block = "<font color=red>a</font>\r\n<font color=red>b</font>";
  EmptyTagPass(block);
  EXPECT_EQ(block, "<font color=red>a</font>\r\n<font color=red>b</font>");
}

TEST_F(EmptyTagsTest, JoinsThatWouldReadDifferentlyAreLeft) {
  // Removing an empty element must not join its neighbours into a tag or a character reference.
  // "&lt<b></b>;" would read as "&lt;" once joined, so it stays, while with a blank between them
  // the B goes.
  RunCases({
      {"a < would start a tag", "x <<b></b>a", "x <<b></b>a"},
      {"a character reference would complete", "&lt<b></b>;", "&lt<b></b>;"},
      {"a blank between is fine", "&lt <b></b>;", "&lt ;"},
  });
}

// The pass reads tags and their names itself; a misread name or tag end
// would act on the wrong element or on text.
TEST_F(EmptyTagsTest, TagsAndNamesAreReadAsABrowserReadsThem) {
  // Forty characters place a quoted ">" or a tag well away from the start of the tag before it.
  const std::string far(40, 'x');
  // Each case checks one reading rule: names match whole and without case, and a ">" in a quoted
  // value does not end a tag. A quote opens a value only right after an "=" that follows a name,
  // and raw text ends only at its own end tag.
  RunCases({
      {"names in capitals", "a<B></B><FoNt COLOR=red></fOnT>b", "ab"},
      {"names that begin like known ones are others", "a<bx></bx><fonts></fonts>b",
       "a<bx></bx><fonts></fonts>b"},
      {"a long name that begins like a known one", "a<blockquotes><b></b></blockquotes>b",
       "a<blockquotes></blockquotes>b"},
      {"a \">\" in a quoted value does not end the tag", "a<font color=\">\"></font>b", "ab"},
      {"... nor far into a long value", "a<font color=\"" + far + ">\"></font>b", "ab"},
      {"nor after blanks around the =", "a<x y = \">\"><b></b>b", "a<x y = \">\">b"},
      {"a quote after = opens no value where = begins a name", "a<x =\">\"<b></b>b", "a<x =\">\"b"},
      {"... after a slash", "a<x y/=\">\"<b></b>b", "a<x y/=\">\"b"},
      {"... or right after a quoted value", "a<x y=\"1\"=\">\"<b></b>b", "a<x y=\"1\"=\">\"b"},
      {"a quote inside an unquoted value", "a<x y=z\"w>\"<b></b>b", "a<x y=z\"w>\"b"},
      {"a tag far from the one before", "<b>" + far + "</b><i></i>", "<b>" + far + "</b>"},
      {"raw text in capitals", "<TITLE><b></b></TITLE>", "<TITLE><b></b></TITLE>"},
      {"raw text ends only at its own end tag", "<title><b></b></titlex></title><b></b>x",
       "<title><b></b></titlex></title>x"},
  });
}

TEST_F(EmptyTagsTest, UnfinishedMarkupEndsThePassWithoutChange) {
  // Work done before the unfinished markup is kept: in "<b></b><img border=0 alt=\"x>" the empty B
  // goes, while the zero border inside the unfinished tag stays.
  RunCases({
      {"a FONT start tag without >", "a<font color=red", "a<font color=red"},
      {"an unfinished paragraph tag inside FONT", "<font color=red><p", "<font color=red><p"},
      {"FONT soup", "<font><font><font color=red><font></font",
       "<font><font><font color=red>"
       "<font></font"},
      {"an unfinished quoted value", "<b></b><img border=0 alt=\"x>", "<img border=0 alt=\"x>"},
      {"an unfinished comment", "<b></b><!-- <b></b>", "<!-- <b></b>"},
      {"overlapping elements", "<b>x<i>y</b>z</i>", "<b>x<i>y</b>z</i>"},
      {"stray end tags", "</font></b></a>", "</font></b></a>"},
      {"empty block", "", ""},
  });
}

TEST_F(EmptyTagsTest, DeepNestingIsHandledInOnePass) {
  std::string opens;
  std::string closes;
  // 5000 rounds give 10000 nested empty elements, and the whole block must go in one call.
  for (int i = 0; i < 5000; ++i) {
    opens += "<font color=red><b>";
    closes += "</b></font>";
  }
  std::string block = opens + closes;
  EmptyTagPass(block);
  EXPECT_EQ(block, "");

  // Unclosed: nothing may go, and the pass must still end.
  block = opens + "x";
  EmptyTagPass(block);
  EXPECT_EQ(block, opens + "x");
}

TEST_F(EmptyTagsTest, SavingGoesToItsOwnCategory) {
  State().statistics_on = true;
  // The input is 30 characters: "x" (1), "<b></b>" (7), the IMG tag (20) and CR LF (2).
  // pass_len_before must record that length.
  std::string block = "x<b></b><img src=a border=0>\r\n";
  EmptyTagPass(block);
  // The empty B (7) and "border=0" (8) give a saving of 15, all booked at index 9 and none at
  // index 19.
  EXPECT_EQ(Statistics().document[9], 15);
  EXPECT_EQ(Statistics().document[19], 0);
  EXPECT_EQ(State().pass_len_before, 30);
}

// RunPasses leaves out the run after the font size pass when the block is
// settled, so a settled block must be one that a further run leaves as it
// is, and a block that a further run would change must not be settled.
TEST_F(EmptyTagsTest, SettledBlocksAreLeftAsAFurtherRunWouldLeaveThem) {
  // first is the block after one run; second is the block after a further run on first.
  struct SettleCase {
    const char* what;
    std::string in;
    std::string first;
    std::string second;  // after a further run
  };
  // Only a settled block must have first equal to second. The alignment, bare-link and tag-reading
  // cases expect a change in the second run, so they must come back unsettled.
  const std::vector<SettleCase> cases = {
      {"nothing to do", "x<b>y</b>", "x<b>y</b>", "x<b>y</b>"},
      {"removed and merged in one run", "<b>a</b><i></i><b>b</b>", "<b>ab</b>", "<b>ab</b>"},
      {"a zero border dropped", "x<img src=a border=0>", "x<img src=a >", "x<img src=a >"},
      // The DIV's own alignment kept the paragraph's.
      {"an alignment deleted", "x<div align=left><p align=left>y", "x<div ><p align=left>y",
       "x<div ><p >y"},
      // Only the image border step takes a border without a blank before it.
      {"a bare link gone", "x<a><img src=a\nborder=0></a>", "x<img src=a\nborder=0>",
       "x<img src=a\n>"},
      // Deleting the quoted value hands "='>'" to the attribute before it,
      // and the tag then reaches on to a second border.
      {"a deletion that changes how its tag reads", "x<img a border=\"0\"='>'\nborder=0>",
       "x<img a ='>'\nborder=0>", "x<img a ='>'\n>"},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = c.in;
    EmptyTagPass(block);
    EXPECT_EQ(block, c.first);
    // Read before the second run, since the flag must describe the first run's result.
    const bool settled = State().empties_settled;
    EmptyTagPass(block);
    EXPECT_EQ(block, c.second);
    // An unsettled block may change in the second run or stay the same; only a settled one is held
    // to staying.
    if (settled) {
      EXPECT_EQ(c.second, c.first);
    }
  }
}

// Shrinking a FONT element to SMALL leaves an empty element that only the
// run after the font size pass can remove.
TEST_F(EmptyTagsTest, TheRunAfterTheFontSizePassSeesWhatItChanged) {
  // Both options are set so that RunPasses shrinks the FONT as described above. The empty element
  // that results must be gone from the final block.
  State().options.ShrinkFontTags = 1;
  State().options.MSNSOnly = 1;
  std::string block = "</head>x<font size=2></font>y";
  RunPasses(block);
  EXPECT_EQ(block, "</head>xy");
}

// The text between tags is what a reader sees; the pass only ever removes
// tags and attributes, so that text must come out unchanged, and the pass
// must end on any soup of tags.
std::string TextOf(const std::string& html) {
  // Collects the text outside tags. NextTag steps through the tags, and each tag's start and end
  // bound the text appended before it and the point where the next piece begins.
  std::string text;
  size_t at = 0;
  size_t done = 0;
  HtmlTag tag;
  while (NextTag(html, &at, &tag)) {
    text.append(html, done, tag.start - done);
    done = tag.end;
  }
  // Appends the text after the last tag found.
  text.append(html, done);
  return text;
}

TEST_F(EmptyTagsTest, RandomTagSoupKeepsItsText) {
  // The pieces include unfinished tags, a lone "<", ">" and quote, comment openers and default
  // attributes. This way blocks reach both the finished and the unfinished paths of the pass.
  const std::vector<std::string> pieces = {"<font color=red>",
                                           "<FONT size=2>",
                                           "</font>",
                                           "<font",
                                           "<b>",
                                           "</b>",
                                           "<i>",
                                           "</i>",
                                           "<tt>",
                                           "</tt>",
                                           "<a>",
                                           "</a>",
                                           "<a href=x>",
                                           "<p>",
                                           "<p",
                                           "</p>",
                                           "<br>",
                                           "<br clear=all>",
                                           "<img src=a border=0>",
                                           "<p align=left>",
                                           "<center>",
                                           "</center>",
                                           "<!--",
                                           "-->",
                                           " ",
                                           "\r\n",
                                           "x",
                                           "&lt",
                                           ";",
                                           "<",
                                           ">",
                                           "\"",
                                           "<td align=right>",
                                           "<table>",
                                           "</table>",
                                           "<div align=left>",
                                           "<img src=a\nborder=\"0\">",
                                           "=y"};
  // A fixed seed makes the 3000 blocks the same on each run, so a failing input printed by the
  // asserts can be reproduced.
  std::mt19937 random(20240601);
  for (int round = 0; round < 3000; ++round) {
    // lf_mode is on in even rounds and StripQuotes in every third round; within each six rounds
    // all four combinations occur.
    State().lf_mode = round % 2 == 0;
    State().options.StripQuotes = static_cast<uint8_t>(round % 3 == 0);
    std::string block;
    // Blocks hold 0 to 39 pieces, so a block can be empty.
    const size_t count = random() % 40;
    for (size_t i = 0; i < count; ++i) block += pieces[random() % pieces.size()];
    const std::string in = block;
    EmptyTagPass(block);
    // ASSERT stops at the first failing round. The text must survive, the block must not grow, and
    // a settled block must survive a second run unchanged.
    ASSERT_EQ(TextOf(block), TextOf(in)) << in;
    ASSERT_LE(block.size(), in.size()) << in;
    if (State().empties_settled) {
      std::string again = block;
      EmptyTagPass(again);
      ASSERT_EQ(again, block) << in;
    }
  }
}

}  // namespace
}  // namespace brevix
