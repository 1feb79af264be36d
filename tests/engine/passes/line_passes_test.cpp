/*
 * Tests four line passes that each rewrite one block in place. JoinLines drops line ends or turns
 * them into blanks, WrapLines breaks lines longer than State().options.WrapWidth at break points,
 * BlankLinePass drops empty lines, and LineEndPass turns CRs into LFs and switches lf_mode on.
 * RunCases runs one pass over a table, with State().lf_mode choosing LF or CR LF documents, while
 * RunPasses runs the sequence that the options select. Later tests check savings counters and run
 * time on huge blocks. Two property tests close the file: wrapping over a corpus of real pages,
 * judged by an independent scanner, and random markup in which only whitespace may change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "blocks.h"
#include "engine_state.h"
#include "passes/html_tags.h"
#include "passes/passes.h"
#include "passes/tag_scan.h"
#include "run_state.h"
#include "statistics.h"
#include "styled_names.h"
#include "test_env.h"

namespace brevix {
namespace {

using Pass = void (*)(std::string&);

using LinePassesTest = EngineStateTest;

struct Case {
  const char* what;
  std::string in;
  std::string out;
};

// lf_mode is set before every case rather than once, because LineEndPass switches it on and would
// otherwise change the mode of the cases that follow.
void RunCases(Pass pass, bool lf_mode, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State().lf_mode = lf_mode;
    std::string block = c.in;
    pass(block);
    EXPECT_EQ(block, c.out);
  }
}

void RunWrapCases(bool lf_mode, uint16_t width, const std::vector<Case>& cases) {
  State().options.WrapWidth = width;
  RunCases(WrapLines, lf_mode, cases);
}

// A line end goes when a block-level tag, matched by its whole name in any case, stands on either
// side of it; otherwise it becomes a blank. Each line end of a run is judged alone, so "a\n\n\nb"
// gives three blanks, and the block's last line end stays.
TEST_F(LinePassesTest, JoinLinesGluesOnlyNextToBlockLevelTags) {
  RunCases(JoinLines, true,
           {
               {"a single line end at the end stays", "text\n", "text\n"},
               {"two text lines", "one\ntwo", "one two"},
               {"after a paragraph end", "<p>a</p>\n<p>b</p>", "<p>a</p><p>b</p>"},
               {"block tag before, text after", "</p>\nnext", "</p>next"},
               {"text tag before, block tag after", "<b>x</b>\n<BR>", "<b>x</b><BR>"},
               {"inline end tag and text keep a blank", "</a>\nnext", "</a> next"},
               {"two inline tags keep a blank", "</b>\n<i>", "</b> <i>"},
               {"a line end not after > is a blank", "word\n<p>", "word <p>"},
               {"at the block's first position", "\nx", " x"},
               {"a run of text line ends", "a\n\n\nb", "a   b"},
               {"a run between cells", "</td>\n\n\n<td>", "</td><td>"},
               {"a run at the end keeps its last", "</a>\n\n", "</a> \n"},
               {"a run after a block tag at the end", "<P>\n\n", "<P>\n"},
               {"whole names only", "</tt>\nx</time>\ny<thead>\nz", "</tt> x</time> y<thead>z"},
               {"h1 and hr/ are block tags", "</h1>\nx<hr/>\ny", "</h1>x<hr/>y"},
               {"a line end inside a tag", "<td\nclass=a>\nx", "<td class=a>x"},
               {"an unquoted value", "<a href=x>\n<p>", "<a href=x><p>"},
               {"a > in text is no tag", "a >\nb", "a > b"},
               {"a > in text before a block tag", "a >\n<p>", "a ><p>"},
               {"a comment end", "<!-- c -->\n<b>", "<!-- c --> <b>"},
               {"a tag inside a comment", "<!-- <p>\nx -->", "<!-- <p> x -->"},
               {"a region marker", "<@wb0_S0@>\nx</p>\n<@wb0_P1@>", "<@wb0_S0@> x</p><@wb0_P1@>"},
               {"raw text holds no tags", "<noscript><b>\n<p>x</noscript>",
                "<noscript><b> <p>x</noscript>"},
               {"title text", "<title>a\nb</title>\n</head>", "<title>a b</title></head>"},
               {"one name in several spellings, and a long one",
                "<b>x</b>\n<BR>\n<br>\n<Br>\ny<blockquote>\nz</BLOCKQUOTE>\n<b>",
                "<b>x</b><BR><br><Br>y<blockquote>z</BLOCKQUOTE><b>"},
               {"a name met as a start and as an end tag", "<html>\n<body>x</body>\n</html>\n</b>",
                "<html><body>x</body> </html> </b>"},
           });
}

// Line ends inside a quoted value are content and stay. A quote opens a value only where the value
// begins, so the quote in href=x"y opens nothing.
TEST_F(LinePassesTest, JoinLinesLeavesQuotedValuesAlone) {
  RunCases(JoinLines, true,
           {
               {"line ends in a value", "<img alt=\"one\ntwo\">\nx", "<img alt=\"one\ntwo\"> x"},
               {"a > inside a single-quoted value", "<a title='x>\ny'>", "<a title='x>\ny'>"},
               {"a DOCTYPE string", "<!DOCTYPE HTML PUBLIC \"-//W3C\nHTML\">\n<html>",
                "<!DOCTYPE HTML PUBLIC \"-//W3C\nHTML\"><html>"},
               {"a quote in an unquoted value opens nothing", "<a href=x\"y>\n<p>\"\nz",
                "<a href=x\"y><p>\" z"},
           });
}

// The document's own tags count only where whitespace next to them is sure
// to stay unseen: before the body begins, between two of them, and after
// "</body>" when nothing follows. A stray BODY or TITLE inside the body is
// dropped by the parser, and text after "</body>" still lands in the body.
TEST_F(LinePassesTest, JoinLinesTreatsDocumentStructureWithCare) {
  // Only the document's own tags glue here. The line end between <meta a> and <link b> has neither
  // beside it, so it stays a blank. Once text has appeared, even </head> no longer glues.
  RunCases(
      JoinLines, true,
      {
          {"the head", "<html>\n<head>\n<title>t</title>\n<meta a>\n<link b>\n</head>\n<body>\nx",
           "<html><head><title>t</title><meta a> <link b></head><body> x"},
          {"a script region stays in the head", "</title>\n<@wb0_S0@>\n</head>",
           "</title><@wb0_S0@></head>"},
          {"a textarea region starts the body", "<title>t</title><@wb0_T0@>\n</head>",
           "<title>t</title><@wb0_T0@> </head>"},
          {"text starts the body", "<html>\n<head>x<meta a>\n</head>",
           "<html><head>x<meta a> </head>"},
          {"head end and body", "</title>\n</head>\n<body>\n<table>",
           "</title></head><body><table>"},
          {"body and text", "<body>\ntext\n<body>\nmore", "<body> text <body> more"},
          {"body and an inline tag", "<body>\n<font>", "<body> <font>"},
          {"text after the body's end", "</body>\nmore", "</body> more"},
          {"body end and html end at the end", "</p>\n</body>\n</html>\n", "</p></body></html>\n"},
          {"body end and html end, then more", "<p>\n</body>\n</html>\n<p>x",
           "<p></body> </html><p>x"},
      });
}

// The browser drops a line end next to U+200B (zero width space), with the
// blanks around it; a blank left in its place would show.
TEST_F(LinePassesTest, LineEndsNextToZeroWidthSpaceVanish) {
  // The UTF-8 bytes and references to 8203 count: decimal or hex, any leading zeros, with or
  // without the semicolon, plus the two names written with it. Blanks and further line ends next
  // to the character go too, even across inline tags. An image, another number, a name without its
  // semicolon or TITLE text leaves a blank.
  RunCases(
      JoinLines, true,
      {
          {"after the UTF-8 bytes", "a\xE2\x80\x8B\nb",
           "a\xE2\x80\x8B"
           "b"},
          {"before them",
           "a\n\xE2\x80\x8B"
           "b",
           "a\xE2\x80\x8B"
           "b"},
          {"decimal", "a&#8203;\nb", "a&#8203;b"},
          {"hexadecimal, both cases", "a&#x200B;\nb\n&#X200b;c", "a&#x200B;b&#X200b;c"},
          {"leading zeros", "a&#0008203;\nb&#x0200b;\nc", "a&#0008203;b&#x0200b;c"},
          {"without the semicolon", "a&#8203\nb\n&#x200Bz", "a&#8203b&#x200Bz"},
          {"by name", "a&ZeroWidthSpace;\nb\n&NegativeVeryThinSpace;c",
           "a&ZeroWidthSpace;b&NegativeVeryThinSpace;c"},
          {"blanks and a run of line ends go with it", "a&#8203; \t\n\n \nb", "a&#8203;b"},
          {"over inline tags", "<b>a&#8203;</b>\nc\n<span><i>&#8203;d",
           "<b>a&#8203;</b>c<span><i>&#8203;d"},
          {"not over an image", "a&#8203;<img src=x>\nb", "a&#8203;<img src=x> b"},
          {"the block's last line end stays", "a&#8203; \n", "a&#8203;\n"},
          {"other numbers", "a&#18203;\nb&#82030;\nc&#x200bc;\nd8203;\ne",
           "a&#18203; b&#82030; c&#x200bc; d8203; e"},
          {"a name needs its semicolon", "&ZeroWidthSpace\nb", "&ZeroWidthSpace b"},
          {"a quoted value keeps it", "<a title=\"x&#8203;\ny\">", "<a title=\"x&#8203;\ny\">"},
          {"a title shows a blank", "<title>a&#8203;\nb</title>", "<title>a&#8203; b</title>"},
      });
  // Blanks next to the zero width space are not break points. At width 16, the blank at 16 in the
  // first case is passed over for the one at 4, and in the last case the break moves on to the
  // blank after bb.
  RunWrapCases(
      true, 16,
      {
          {"no break at a blank next to one", "aaaa bbbb&#8203; cc", "aaaa\nbbbb&#8203; cc"},
          {"nor before one", "aaaa bbbb &#8203;cc", "aaaa\nbbbb &#8203;cc"},
          {"a later blank after the limit", "aaaaaaaaaaaaaaaa&#8203; bb cc",
           "aaaaaaaaaaaaaaaa&#8203; bb\ncc"},
      });
}

// Text inside an element with xml:space="preserve" shows its blanks and
// line ends as written.
TEST_F(LinePassesTest, PreservedSpaceKeepsItsWhitespace) {
  // The preserved stretch ends at the matching end tag, past nested ones. An xml:space value other
  // than preserve, the name in text, or an element closed by "/>" keeps nothing. An element with
  // no end keeps its line ends to the block's end.
  RunCases(
      JoinLines, true,
      {
          {"inside and outside", "<svg><text xml:space=preserve>a\nb</text>\n<text>c\nd</text>",
           "<svg><text xml:space=preserve>a\nb</text> <text>c d</text>"},
          {"nested elements and names", "<g XML:SPACE=\"Preserve\"><g>a\n</g>\n</g>\nb",
           "<g XML:SPACE=\"Preserve\"><g>a\n</g>\n</g> b"},
          {"the default", "<text xml:space=default>a\nb</text>",
           "<text xml:space=default>a b</text>"},
          {"as text", "<p>xml:space=preserve\nb", "<p>xml:space=preserve b"},
          {"an element without content", "<text xml:space=preserve/>\nb",
           "<text xml:space=preserve/> b"},
          {"an element without an end", "<text xml:space=preserve>a\nb",
           "<text xml:space=preserve>a\nb"},
      });
  // Width 12: the only blank outside the preserved text lies in the tag, so the break goes there.
  RunWrapCases(true, 12,
               {
                   {"no break inside", "<t xml:space=preserve>a b c d e</t>",
                    "<t\nxml:space=preserve>a b c d e</t>"},
               });
  RunWrapCases(true, 40,
               {{"a blank before a line end stays", "<t xml:space=preserve>a \nb</t>",
                 "<t xml:space=preserve>a \nb</t>"}});
  RunCases(BlankLinePass, true,
           {{"empty lines stay inside", "<t xml:space=preserve>a\n\n\nb</t>\n\n\nc",
             "<t xml:space=preserve>a\n\n\nb</t>\nc"}});
}

// A formatting element that a block boundary closes stays listed, and the
// next text, a line end included, reopens it around what follows: that line
// end is content and must stay (as a blank).
TEST_F(LinePassesTest, JoinLinesKeepsLineEndsThatReopenFormatting) {
  // The line end stays a blank while an element closed early, such as the anchor left open in H3,
  // waits to reopen. Closing it in time, reopening it with text, or opening a new anchor lets the
  // line end go, but a region marker does not. A cell's end forgets formatting opened inside the
  // cell, but not formatting opened in the table outside its cells.
  RunCases(JoinLines, true,
           {
               {"an anchor left open in a heading", "<h3><a name=x>Q</h3>\n<dl>",
                "<h3><a name=x>Q</h3> <dl>"},
               {"the anchor closed in time", "<h3><a name=x>Q</a></h3>\n<dl>",
                "<h3><a name=x>Q</a></h3><dl>"},
               {"text reopens it", "<p><b>x</p>y</b>\n<p>", "<p><b>x</p>y</b><p>"},
               {"a paragraph closed by a new block", "<p><b>x<menu>\n<li>", "<p><b>x<menu> <li>"},
               {"an inline end tag may close it too", "<p><span><b>x</span>\n<br>",
                "<p><span><b>x</span> <br>"},
               {"misnested formatting", "<b><i>x</b>\n<p>", "<b><i>x</b> <p>"},
               {"a cell forgets its own", "<table><td><font>x</td>\n<td>",
                "<table><td><font>x</td><td>"},
               {"with a table nested in the cell",
                "<table><td><font>x<table><td>y</td></table></td>\n<td>",
                "<table><td><font>x<table><td>y</td></table></td><td>"},
               {"a table keeps what was opened outside its cells",
                "<table><font><tr><td>x</td></tr></table>\n<p>",
                "<table><font><tr><td>x</td></tr></table> <p>"},
               {"a cut-out region reopens nothing", "<p><b>x</p><@wb0_S0@>\n<p>",
                "<p><b>x</p><@wb0_S0@> <p>"},
               {"a new anchor unlists the old one", "<p><a name=x>Q</p><a href=y>z</a>\n<p>",
                "<p><a name=x>Q</p><a href=y>z</a><p>"},
           });
  // Width 20: the waiting anchor also keeps WrapLines from breaking the 22 bytes between "</h3>"
  // and "<dl>".
  RunWrapCases(
      true, 20,
      {
          {"no break where the anchor waits", "<h3><a>Q</h3><dl><dt>x", "<h3><a>Q</h3><dl><dt>x"},
          {"a break once it is closed", "<h3><a>Q</a></h3><dl><dt>x",
           "<h3><a>Q</a></h3>\n<dl><dt>x"},
      });
}

// A preformatted region (PRE, XMP, LISTING, PLAINTEXT; store letter P) is a
// block like PRE; a TEXTAREA region (T) is inline and stays like text.
TEST_F(LinePassesTest, PreformattedRegionsCountAsBlockTags) {
  // A line end beside a P region goes even when a T region stands on the other side. An open B
  // still waiting to reopen keeps it as a blank.
  RunCases(
      JoinLines, true,
      {
          {"between two regions", "<@wb0_P0@>\n<@wb0_P1@>", "<@wb0_P0@><@wb0_P1@>"},
          {"next to block tags", "<@wb0_P0@>\n<p>x</p>\n<@wb0_P1@>\ny",
           "<@wb0_P0@><p>x</p><@wb0_P1@>y"},
          {"between two textareas", "<@wb0_T0@>\n<@wb0_T1@>", "<@wb0_T0@> <@wb0_T1@>"},
          {"a textarea before a region", "x<@wb0_T0@>\n<@wb0_P1@>", "x<@wb0_T0@><@wb0_P1@>"},
          {"a formatting element waits", "<b>x<@wb0_P0@>\n<@wb0_P1@>", "<b>x<@wb0_P0@> <@wb0_P1@>"},
      });
  // Width 12: two P markers, 20 bytes together, split between them, but two T markers do not.
  RunWrapCases(
      true, 12,
      {
          {"a break between two regions", "<@wb0_P0@><@wb0_P1@>", "<@wb0_P0@>\n<@wb0_P1@>"},
          {"none between two textareas", "<@wb0_T0@><@wb0_T1@>", "<@wb0_T0@><@wb0_T1@>"},
      });

  // Style sheets that may lay PRE out inline make its regions like text.
  State().doc_style.inline_blocks = BlockNameBit("pre");
  RunCases(JoinLines, true,
           {{"PRE made inline", "<@wb0_P0@>\n<@wb0_P1@>", "<@wb0_P0@> <@wb0_P1@>"}});
}

TEST_F(LinePassesTest, JoinLinesInCrLfDocuments) {
  // In CR LF mode every CR is removed first. A pair therefore counts as one line end, a CR LF in a
  // quoted value becomes LF, a lone CR becomes a blank, and the block's last line end stays as a
  // bare LF.
  RunCases(JoinLines, false,
           {
               {"every CR goes first", "one\r\ntwo\r\n", "one two\n"},
               {"after a paragraph end", "<p>a</p>\r\n<p>b</p>\r\n", "<p>a</p><p>b</p>\n"},
               {"a run of CR LF", "<br>\r\n\r\nx", "<br>x"},
               {"a lone CR keeps words apart", "a\rb", "a b"},
               {"a CR LF in a quoted value turns LF", "<a title=\"x\r\ny\">", "<a title=\"x\ny\">"},
           });
  // In an LF document the CRs are left to LineEndPass.
  RunCases(JoinLines, true, {{"CR kept in LF mode", "a\r\nb", "a\r b"}});
}

// Where the style sheets may show text whitespace as written, text and raw
// text keep their line ends and blanks; only those inside markup, outside
// quoted values, are joined, broken at or dropped.
TEST_F(LinePassesTest, TextWhitespaceKeptWhereStyleSheetsMayShowIt) {
  State().doc_style.whitespace_kept = true;
  // With whitespace_kept, a line end right after a tag is text and stays. Raw text such as TITLE
  // keeps its own line ends, while a comment's line ends become blanks.
  RunCases(JoinLines, true,
           {
               {"text line ends stay", "a\nb</p>\n<p>", "a\nb</p>\n<p>"},
               {"inside a tag", "<td\nclass=a>\nx", "<td class=a>\nx"},
               {"a run inside a tag at the block's end", "<a\n\n", "<a \n"},
               {"a quoted value keeps its own", "<a title=\"x\ny\"\nhref=z>",
                "<a title=\"x\ny\" href=z>"},
               {"raw text keeps its own", "<title>a\nb</title>\n", "<title>a\nb</title>\n"},
               {"inside a comment", "<!--a\nb-->\nc", "<!--a b-->\nc"},
               {"text and markup line ends taking turns", "x\n<a\nb>\n<c>y\n<d\n\ne f=\"\n\">\n",
                "x\n<a b>\n<c>y\n<d  e f=\"\n\">\n"},
           });
  // Width 8: only blanks in markup outside quoted values are break points. Text blanks never are,
  // not even one right after a tag.
  RunWrapCases(
      true, 8,
      {
          {"no break at text blanks", "aaaa bbbb cccc", "aaaa bbbb cccc"},
          {"blanks in a tag break", "<img alt=x src=y>", "<img\nalt=x\nsrc=y>"},
          {"nor at a text blank right after a tag", "<b>x</b> yyyyyyyyyy", "<b>x</b> yyyyyyyyyy"},
          {"nor in a quoted value", "<a title=\" x y\">", "<a\ntitle=\" x y\">"},
      });
  RunWrapCases(true, 40,
               {{"a blank before a line end goes in a tag only", "<a \nb> c \nd", "<a\nb> c \nd"}});
}

TEST_F(LinePassesTest, WrapLinesBreaksAtBlanksWithinTheWidth) {
  // Width 10 on "aaaa bbbb cccc": the blanks at 4 and 9 both fit, so the break takes 9 and the
  // first line holds 9 bytes. Each new line is measured from its own start. With no blank that
  // fits, the first blank past the width is used, and a blank at a line's start never is.
  RunWrapCases(
      true, 10,
      {
          {"a block no longer than the width", "aaaa bbbbb", "aaaa bbbbb"},
          {"the last blank within the width", "aaaa bbbb cccc", "aaaa bbbb\ncccc"},
          {"later lines measured from their own start", "aaaa bbbb cccc dddd eeee",
           "aaaa bbbb\ncccc dddd\neeee"},
          {"a long word breaks at the first blank after it", "abcdefghijkl mn", "abcdefghijkl\nmn"},
          {"no break point: the line stays long", "abcdefghijkl", "abcdefghijkl"},
          {"no break point after the limit either", "ab abcdefghijkl", "ab\nabcdefghijkl"},
          {"a blank at the line's start is no break point", " abcdefghijkl", " abcdefghijkl"},
          {"a line end in the block starts a new line", "aaaa\nbbbb cccc", "aaaa\nbbbb cccc"},
      });
  // Width 7 on "aa bb  cc": of the blanks at 2, 5 and 6, the break takes 6, and the blank at 5
  // stays at the line's end.
  RunWrapCases(true, 7, {{"only one blank of two goes", "aa bb  cc", "aa bb \ncc"}});
  // Width 40 breaks nothing. A blank right before an LF still goes, but not one before a CR LF in
  // LF mode or one inside a quoted value.
  RunWrapCases(true, 40,
               {
                   {"a blank before a line end goes", "ab \ncd", "ab\ncd"},
                   {"a blank before a CR LF stays in LF mode", "ab \r\ncd", "ab \r\ncd"},
                   {"a blank before a line end inside a value", "<a title=\"x \ny\">",
                    "<a title=\"x \ny\">"},
               });
}

TEST_F(LinePassesTest, WrapLinesNeverBreaksInsideTextOrValues) {
  // Width 15: breaks fall only between two block-level tags. They never fall beside an inline tag,
  // after "</body>", after a ">" in text, or between tags inside a comment.
  RunWrapCases(
      true, 15,
      {
          {"between two cells", "<td>aaaa</td><td>bbbb</td>", "<td>aaaa</td>\n<td>bbbb</td>"},
          {"not between inline tags", "<b>aaaaaaaaa</b><i>bbbb</i>", "<b>aaaaaaaaa</b><i>bbbb</i>"},
          {"not between a block and an inline tag", "<br>aaaaaaaaaaa<br><b>bb</b>",
           "<br>aaaaaaaaaaa<br><b>bb</b>"},
          {"not after the body's end", "<b>aaaaaaaa</b></body></html>",
           "<b>aaaaaaaa</b></body></html>"},
          {"not after a > in text", "aaaaaaaaaaaaa><p>x", "aaaaaaaaaaaaa><p>x"},
          {"not inside a comment's tags", "<!--</td><td>-->aaaaaaaa", "<!--</td><td>-->aaaaaaaa"},
      });
  // Width 8: blanks inside a quoted value, TITLE text or a DOCTYPE string stay, and only the
  // blanks between a tag's parts break.
  RunWrapCases(
      true, 8,
      {
          {"blanks in a quoted value", "<img alt=\"a b c d e f\">", "<img\nalt=\"a b c d e f\">"},
          {"blanks in raw text", "<title>a b c d e f</title>", "<title>a b c d e f</title>"},
          {"blanks in a DOCTYPE string", "<!DOCTYPE x \"a b c d e\">",
           "<!DOCTYPE\nx\n\"a b c d e\">"},
      });
  // Width 17: "<td>aaaa</td><br>" is exactly 17 bytes, so it stays whole and the break comes
  // before the second cell.
  RunWrapCases(true, 17,
               {{"a line of exactly the width", "<td>aaaa</td><br><td>b</td>",
                 "<td>aaaa</td><br>\n<td>b</td>"}});
}

TEST_F(LinePassesTest, WrapLinesInCrLfDocuments) {
  // In CR LF mode inserted breaks are CR LF, and a blank goes only before a CR. The CR is not
  // counted in a line's length, so the 10 bytes of "aaaa bbbbb" stay whole at width 10.
  RunWrapCases(false, 10,
               {
                   {"inserted line ends are CR LF", "aaaa bbbb cccc", "aaaa bbbb\r\ncccc"},
                   {"a blank before CR goes", "ab \r\ncd", "ab\r\ncd"},
                   {"a blank before a bare LF stays", "ab \ncd", "ab \ncd"},
                   {"the CR does not count", "aaaa bbbbb\r\ncc", "aaaa bbbbb\r\ncc"},
               });
}

// The block is read only up to the last line that breaks or loses a blank:
// what lies beyond must neither be lost nor change what comes before.
TEST_F(LinePassesTest, WrapLinesStopsReadingAfterItsLastChange) {
  // In the last case the blank before the first LF goes. The tag after it, 12 bytes up to its
  // value's line end, still breaks after "<a", and its value keeps its blank.
  RunWrapCases(true, 10,
               {
                   {"short lines after the long one", "aaaa bbbb cccc\nab cd\nx",
                    "aaaa bbbb\ncccc\nab cd\nx"},
                   {"a blank before a line end after the long line", "aaaa bbbb cccc\nab \ncd",
                    "aaaa bbbb\ncccc\nab\ncd"},
                   {"a value that goes on past the last change", "ab \n<a title=\"x \ny\">",
                    "ab\n<a\ntitle=\"x \ny\">"},
               });
  RunWrapCases(false, 10,
               {
                   {"a blank before a CR after the long line", "aaaa bbbb cccc\r\nab \r\ncd",
                    "aaaa bbbb\r\ncccc\r\nab\r\ncd"},
                   {"a blank before the first CR only", "ab \r\ncd\r\nef", "ab\r\ncd\r\nef"},
               });
  // With whitespace_kept, in "x <a \nb=c d >e \nf" only the blank before the line end inside the
  // tag goes. A tag cut off by the block's end is handled the same way.
  State().doc_style.whitespace_kept = true;
  RunWrapCases(
      true, 40,
      {
          {"a tag that goes on past the last change", "x <a \nb=c d >e \nf", "x <a\nb=c d >e \nf"},
          {"a tag that the block cuts off", "x <a \nb=c d ", "x <a\nb=c d "},
      });
}

// A scan that only looks for raw text does not look up names of one or two
// bytes: no element whose content is text may have one.
TEST(LinePassesTagNames, NoRawTextElementHasAShortName) {
  // Walks each letter from A to z, then each following byte value. This covers every one-byte and
  // two-byte name that starts with a letter, since isalpha skips the signs between Z and a.
  for (int first = 'A'; first <= 'z'; ++first) {
    if (!std::isalpha(first)) continue;
    const std::string one(1, static_cast<char>(first));
    EXPECT_FALSE(Has(FindTag(one), kRawTextTag)) << one;
    for (int second = 0; second < 256; ++second) {
      const std::string two = one + static_cast<char>(second);
      EXPECT_FALSE(Has(FindTag(two), kRawTextTag)) << two;
    }
  }
}

TEST_F(LinePassesTest, BlankLinePassDropsEmptyLinesOnly) {
  // A line end that directly follows another goes. A line of blanks counts as content, and so does
  // the CR of a CR LF in LF mode.
  RunCases(BlankLinePass, true,
           {
               {"three empty lines", "a\n\n\n\nb", "a\nb"},
               {"a line of blanks is not empty", "a\n \nb", "a\n \nb"},
               {"at the block's start", "\n\na", "\na"},
               {"at the block's end", "a\n\n", "a\n"},
               {"CR LF lines in LF mode", "a\r\n\r\nb", "a\r\n\r\nb"},
               {"inside a quoted value", "<a title=\"x\n\ny\">\n\n", "<a title=\"x\n\ny\">\n"},
           });
  // In CR LF mode only CR LF pairs make lines. Bare LFs stay, and in "\r\r\n\r\n" the lone CR
  // keeps the first line from being empty.
  RunCases(BlankLinePass, false,
           {
               {"three empty CR LF lines", "a\r\n\r\n\r\n\r\nb", "a\r\nb"},
               {"bare LFs in CR LF mode", "a\n\nb", "a\n\nb"},
               {"a CR before the pair", "\r\r\n\r\n", "\r\r\n"},
               {"a line of blanks", "a\r\n \r\nb", "a\r\n \r\nb"},
           });
}

TEST_F(LinePassesTest, LineEndPassTurnsEveryCrIntoLf) {
  // A CR LF pair becomes one LF, and any other CR becomes an LF of its own, so CR CR LF gives two
  // line ends.
  RunCases(LineEndPass, false,
           {
               {"CR LF", "a\r\nb\r\n", "a\nb\n"},
               {"a lone CR keeps words apart", "a\rb", "a\nb"},
               {"CR CR LF", "a\r\r\nb", "a\n\nb"},
               {"LF only", "a\nb", "a\nb"},
               {"in a quoted value too", "<a title=\"x\r\ny\">", "<a title=\"x\ny\">"},
           });
  // Even a block with no CR switches lf_mode on.
  State().lf_mode = false;
  std::string block = "x";
  LineEndPass(block);
  EXPECT_TRUE(State().lf_mode);
}

TEST_F(LinePassesTest, SavingsGoToTheirCategories) {
  State().statistics_on = true;
  State().lf_mode = false;
  State().options.WrapWidth = 10;
  std::string join = "a\r\nb\r\n";  // 6 -> "a b\n"
  JoinLines(join);
  std::string wrap = "aaaa bbbb cccc";  // one blank becomes CR LF
  WrapLines(wrap);
  std::string blank = "a\r\n\r\nb";
  BlankLinePass(blank);
  std::string crlf = "a\r\nb";
  LineEndPass(crlf);
  const Savings& s = Statistics();
  // JoinLines turns the 6 bytes of "a\r\nb\r\n" into "a b\n", which saves 2. WrapLines adds 1 by
  // turning a blank into CR LF, and both land in entry 12. BlankLinePass saves 2 by dropping one
  // CR LF pair, and LineEndPass saves 1 by dropping one CR.
  EXPECT_EQ(s.document[12], 2 - 1);
  EXPECT_EQ(s.document[25], 2);
  EXPECT_EQ(s.document[19], 1);

  Statistics() = Savings{};
  State().statistics_on = false;
  std::string quiet = "a\nb";
  JoinLines(quiet);
  EXPECT_EQ(Statistics().document[12], 0);
}

// The sequence's end: JoinLines, the space removal when asked for, then
// WrapLines; BlankLinePass only without OptimizeLines.
struct SequenceCase {
  const char* what;
  bool lf_mode;
  bool strip_spaces;
  bool strip_blank_lines;
  std::string in;
  std::string out;
};

TEST_F(LinePassesTest, OptimizeLinesWithAndWithoutSpacesAndBlankLines) {
  // Both lists become "<ul><li>alpha beta gamma</li>" (29 bytes), then a break, which fits width
  // 30 in LF mode and 29 in CR LF mode. In CR LF mode the inserted break is CR LF, while the last
  // line end, kept by JoinLines, is a bare LF.
  const std::string list = "<ul>\n<li>alpha beta gamma</li>\n\n<li>delta epsilon</li>\n</ul>\n";
  const std::string list_crlf =
      "<ul>\r\n<li>alpha beta gamma</li>\r\n\r\n<li>delta epsilon</li>\r\n</ul>\r\n";
  const std::string wrapped = "<ul><li>alpha beta gamma</li>\n<li>delta epsilon</li></ul>\n";
  const std::string wrapped_crlf = "<ul><li>alpha beta gamma</li>\r\n<li>delta epsilon</li></ul>\n";
  // The line end between the cell tags goes, but the indenting blanks stay unless StripSpaces
  // removes them.
  const std::string cells = "<td>one</td>\n  <td>two</td>\n";
  const std::vector<SequenceCase> cases = {
      {"LF", true, false, false, list, wrapped},
      {"LF, blank lines", true, false, true, list, wrapped},
      {"LF, spaces", true, true, false, list, wrapped},
      {"LF, spaces and blank lines", true, true, true, list, wrapped},
      {"CR LF", false, false, false, list_crlf, wrapped_crlf},
      {"CR LF, blank lines", false, false, true, list_crlf, wrapped_crlf},
      {"CR LF, spaces", false, true, false, list_crlf, wrapped_crlf},
      {"CR LF, spaces and blank lines", false, true, true, list_crlf, wrapped_crlf},
      {"indented cell", true, false, true, cells, "<td>one</td>  <td>two</td>\n"},
      {"indented cell, spaces", true, true, true, cells, "<td>one</td><td>two</td>\n"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh RunState, because RunPasses writes WrapWidth and each case
    // sets its own options and mode.
    State() = RunState{};
    CompressionOptions& o = State().options;
    o.OptimizeLines = 1;
    o.WordWrap = 30;
    o.StripSpaces = c.strip_spaces ? 1 : 0;
    o.StripBlankLines = c.strip_blank_lines ? 1 : 0;
    State().lf_mode = c.lf_mode;
    std::string block = c.in;
    RunPasses(block);
    EXPECT_EQ(block, c.out);
    // RunPasses derives WrapWidth from WordWrap, leaving one byte less in CR LF mode.
    EXPECT_EQ(o.WrapWidth, c.lf_mode ? 30 : 29);
  }
}

TEST_F(LinePassesTest, StripBlankLinesWithoutOptimizeLines) {
  // BlankLinePass runs here: a line of blanks stays unless StripSpaces has already emptied it, in
  // which case it goes along with the empty line.
  const std::vector<SequenceCase> cases = {
      {"LF", true, false, true, "a\n  \n\nb\n", "a\n  \nb\n"},
      {"LF, spaces empty the blank line first", true, true, true, "a\n  \n\nb\n", "a\nb\n"},
      {"CR LF", false, false, true, "a\r\n  \r\n\r\nb\r\n", "a\r\n  \r\nb\r\n"},
      {"CR LF, spaces", false, true, true, "a\r\n  \r\n\r\nb\r\n", "a\r\nb\r\n"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    State() = RunState{};
    State().options.StripSpaces = c.strip_spaces ? 1 : 0;
    State().options.StripBlankLines = 1;
    State().lf_mode = c.lf_mode;
    std::string block = c.in;
    RunPasses(block);
    EXPECT_EQ(block, c.out);
  }
}

TEST_F(LinePassesTest, AfterLineEndPassTheDocumentWrapsInLfMode) {
  CompressionOptions& o = State().options;
  o.CRLFToLF = 1;
  o.OptimizeLines = 1;
  o.WordWrap = 30;
  State().lf_mode = false;
  // Blanks at 9, 19 and 29: a width of 30 breaks at the third, 29 at the
  // second.
  const std::string line = "123456789 123456789 123456789 123456789";
  std::string first = line + "\r\n";
  RunPasses(first);
  // The break at the third blank shows the LF width of 30, even though the block arrived with
  // lf_mode off.
  EXPECT_EQ(first, "123456789 123456789 123456789\n123456789\n");
  EXPECT_TRUE(State().lf_mode);

  // lf_mode stays on from the run before, so without CRLFToLF this block still wraps at 30.
  o.CRLFToLF = 0;
  std::string later = line;
  RunPasses(later);
  EXPECT_EQ(later, "123456789 123456789 123456789\n123456789");
}

// Blocks far beyond the 64 KB a block can hold, in the shapes that make
// repeated replacements slow: a quadratic pass would take hours here.
TEST_F(LinePassesTest, PassesStayLinearInTheBlock) {
  constexpr size_t kRepeats = 200000;
  std::string lines;
  std::string words;
  for (size_t i = 0; i < kRepeats; ++i) {
    lines += "<p>\n\n";
    words += "ab ";
  }
  const auto start = std::chrono::steady_clock::now();
  State().lf_mode = true;
  State().options.WrapWidth = 254;

  std::string joined = lines;
  JoinLines(joined);
  // Each "<p>\n\n" keeps only "<p>", because both its line ends follow a block tag, and the
  // block's last line end stays: 3 × 200000 + 1.
  EXPECT_EQ(joined.size(), 3 * kRepeats + 1);
  std::string single = lines;
  BlankLinePass(single);
  // Each pair of line ends loses its empty second line, leaving 4 bytes per repeat.
  EXPECT_EQ(single.size(), 4 * kRepeats);
  std::string crlf = lines;
  LineEndPass(crlf);
  EXPECT_EQ(crlf, lines);
  std::string wrapped = words;
  WrapLines(wrapped);
  EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), '\n'), 3 * kRepeats / 252);

  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// --- The wrap property over the real-page corpus ---------------------------------

// Elements whose content the parser reads as text up to their end tag.
constexpr std::string_view kRawElements[] = {"script",  "style",    "title",    "textarea",
                                             "xmp",     "iframe",   "noscript", "noframes",
                                             "noembed", "plaintext"};

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Marks the bytes of `doc` that are page text, as opposed to markup,
// quoted values, comments or raw element content. Written apart from the
// passes' own scanner and more cautious: any quote inside markup opens a
// quoted stretch.
std::vector<bool> PageText(std::string_view doc, std::vector<std::string>* quoted) {
  std::vector<bool> text(doc.size(), false);
  size_t i = 0;
  while (i < doc.size()) {
    // A "<" starts markup only when a letter, "/", "!" or "?" follows it. Otherwise it is text
    // like any other byte.
    if (doc[i] != '<' || i + 1 >= doc.size() ||
        !(IsLetter(doc[i + 1]) || doc[i + 1] == '/' || doc[i + 1] == '!' || doc[i + 1] == '?')) {
      text[i++] = true;
      continue;
    }
    // A comment runs to its "-->", and one that never ends hides the rest of the document.
    if (doc.compare(i, 4, "<!--") == 0) {
      const size_t end = doc.find("-->", i + 4);
      i = end == std::string_view::npos ? doc.size() : end + 3;
      continue;
    }
    size_t j = i + 1;
    while (j < doc.size() && doc[j] != '>') {
      // Any quote inside a tag runs to the next quote of the same kind, and its content is
      // collected. With no closing quote the scan stops, and the rest stays marked as not text.
      if (doc[j] == '"' || doc[j] == '\'') {
        const size_t close = doc.find(doc[j], j + 1);
        if (close == std::string_view::npos) return text;
        if (quoted) quoted->emplace_back(doc.substr(j + 1, close - j - 1));
        j = close;
      }
      ++j;
    }
    // The name runs from after "<" to the first whitespace or "/". An end tag's name therefore
    // starts with "/" and never matches a raw element, so only start tags open raw content.
    size_t name_end = i + 1;
    while (name_end < j && !IsHtmlSpace(doc[name_end]) && doc[name_end] != '/') ++name_end;
    const std::string_view tag_name = doc.substr(i + 1, name_end - i - 1);
    std::string_view raw;
    for (std::string_view name : kRawElements) {
      if (tag_name.size() == name.size() && MatchesNoCase(tag_name, 0, name)) raw = name;
    }
    i = j + 1;
    if (raw.empty()) continue;
    // PLAINTEXT has no end, so everything after its start tag counts as not text.
    if (raw == "plaintext") return text;
    // Skips raw content up to "</" plus the element's name followed by whitespace, "/" or ">", and
    // the outer loop then reads that end tag. An end tag with no byte after its name is not found,
    // so the content runs to the document's end.
    for (; i < doc.size(); ++i) {
      const size_t after = i + 2 + raw.size();
      if (MatchesNoCase(doc, i, "</") && MatchesNoCase(doc, i + 2, raw) && after < doc.size() &&
          (IsHtmlSpace(doc[after]) || doc[after] == '/' || doc[after] == '>'))
        break;
    }
  }
  return text;
}

std::string WithoutWhitespace(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (!IsHtmlSpace(c)) out += c;
  }
  return out;
}

std::string WithoutCr(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

// Uses WEBBREVIX_CORPUS if set, else webbrevix-corpus under XDG_CACHE_HOME, else under
// HOME/.cache. With none of these set it returns an empty path, which makes the corpus test skip.
std::filesystem::path CorpusFolder() {
  if (const char* dir = std::getenv("WEBBREVIX_CORPUS")) return dir;
  if (const char* cache = std::getenv("XDG_CACHE_HOME")) {
    return std::filesystem::path(cache) / "webbrevix-corpus";
  }
  const char* home = std::getenv("HOME");
  return home ? std::filesystem::path(home) / ".cache" / "webbrevix-corpus" : "";
}

// Checks one wrapped document: each line longer than `width` holds no page
// text blank after its first byte, and neither text nor quoted values
// changed beyond whitespace.
void CheckWrapped(const std::string& name, const std::string& in, const std::string& out,
                  size_t width) {
  std::vector<std::string> quoted_in;
  std::vector<std::string> quoted_out;
  PageText(in, &quoted_in);
  const std::vector<bool> text = PageText(out, &quoted_out);
  // Apart from whitespace the bytes must match. Quoted values must match too, except for the CRs
  // that JoinLines removes from them in CR LF mode.
  ASSERT_EQ(WithoutWhitespace(in), WithoutWhitespace(out)) << name;
  for (std::string& q : quoted_in) q = WithoutCr(q);
  ASSERT_EQ(quoted_in, quoted_out) << name;

  size_t first = 0;
  while (first < out.size()) {
    size_t end = std::min(out.find('\n', first), out.size());
    const size_t content_end = end > first && out[end - 1] == '\r' ? end - 1 : end;
    if (content_end - first > width) {
      // A page text blank after the line's first byte is a break point the wrap left unused. A
      // blank at the line's start never counts as one.
      for (size_t i = first + 1; i < content_end; ++i) {
        if (out[i] == ' ' && text[i]) {
          ADD_FAILURE() << name << ": line at " << first << " is " << content_end - first
                        << " long but could break at " << i << ": "
                        << out.substr(first, std::min<size_t>(content_end - first, 120));
          return;
        }
      }
    }
    // On the last line, end equals out.size(), so first moves past the end and the loop stops.
    first = end + 1;
  }
}

TEST_F(LinePassesTest, WrappedCorpusLinesFitUnlessTheyCannotBreak) {
  const std::filesystem::path folder = CorpusFolder();
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    GTEST_SKIP() << "no corpus at " << folder << " (scripts/fetch-corpus.sh builds it)";
  }
  size_t documents = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.front() == '.') continue;
    const std::string doc = testenv::ReadFile(entry.path().string());
    std::string crlf;
    // Builds the CR LF copy by removing every CR and putting a CR before each LF, so mixed line
    // ends become uniform.
    for (char c : WithoutCr(doc)) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    ++documents;
    for (const bool lf_mode : {true, false}) {
      for (const int width : {254, 40}) {
        State().lf_mode = lf_mode;
        // Each document is checked at widths 254 and 40 in both modes, one byte less in CR LF
        // mode, matching what RunPasses derives from WordWrap.
        State().options.WrapWidth = static_cast<uint16_t>(lf_mode ? width : width - 1);
        std::string block = lf_mode ? doc : crlf;
        JoinLines(block);
        WrapLines(block);
        CheckWrapped(name, lf_mode ? doc : crlf, block, State().options.WrapWidth);
        // A failing ASSERT inside CheckWrapped only returns from that function, so the test stops
        // here instead.
        if (HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(documents, 0u);
}

// Whatever the markup, however broken, the line passes only move
// whitespace, also where the markup and the style sheets keep some.
TEST_F(LinePassesTest, OnlyWhitespaceChangesInAnyMarkup) {
  // A fixed seed makes the 3000 rounds identical on every run, and each failure prints its input.
  std::mt19937 random(5);
  const std::vector<std::string> pieces = {"<",
                                           ">",
                                           "</",
                                           "=",
                                           "\"",
                                           "'",
                                           " ",
                                           "\n",
                                           "\n\n",
                                           "\t",
                                           "a",
                                           "p",
                                           "td",
                                           "br",
                                           "b",
                                           "head",
                                           "body",
                                           "html",
                                           "img",
                                           "<!--",
                                           "-->",
                                           "title",
                                           "&#8203;",
                                           "&",
                                           "\xE2\x80\x8B",
                                           "<@wb0",
                                           "_P1@>",
                                           "span",
                                           "/",
                                           "xml:space=preserve",
                                           "table",
                                           "tr",
                                           " hidden",
                                           " align=right",
                                           "noscript"};
  for (int round = 0; round < 3000; ++round) {
    // Widths run from 30 to 49, and the style flags are on every third, fifth and seventh round,
    // so rounds mix them on and off.
    State().options.WrapWidth = static_cast<uint16_t>(30 + round % 20);
    State().doc_style.empty_selected = round % 3 == 0;
    State().doc_style.generated.with_attributes = round % 5 == 0;
    State().doc_style.blocks_left_by_attributes =
        round % 7 == 0 ? BlockNameBit("table") | BlockNameBit("p") : 0;
    std::string text;
    // Each text joins 0 to 39 random pieces: tag parts, quotes, line ends, zero width spaces,
    // markers and xml:space.
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    // Each pass runs alone on its own copy and must keep every non-whitespace byte.
    for (Pass pass : {JoinLines, WrapLines, BlankLinePass}) {
      std::string block = text;
      pass(block);
      ASSERT_EQ(WithoutWhitespace(block), WithoutWhitespace(text)) << testing::PrintToString(text);
    }
  }
}

}  // namespace
}  // namespace brevix
