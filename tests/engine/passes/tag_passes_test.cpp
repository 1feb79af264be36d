/*
 * These tests drive the tag passes and the case-insensitive tag searches. Each pass takes a block
 * as a std::string and rewrites it in place. Most tests run a table of cases through RunCases and
 * compare the whole block. The rename passes (EmToI, CodeToTT and the others) turn a tag name into
 * I, TT or B. RemoveClosingP and RemoveClosingLI drop end tags that the parser would imply anyway.
 * Some tests first set facts in State(), such as doc_style or statistics_on, which then steer
 * every pass that runs after them. The TagSearchTest cases use no fixture state: they check
 * SearchNoCase, SearchNoCaseLast and SearchTagOpen against FindNoCase and against fixed positions.
 */
#include "passes/tag_passes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine_state.h"
#include "passes/tag_scan.h"
#include "run_state.h"
#include "statistics.h"
#include "styled_names.h"

namespace brevix {
namespace {

using Pass = void (*)(std::string&);

// TagPassesTest adds nothing to EngineStateTest; it exists so that these tests can reach State()
// and Statistics().
class TagPassesTest : public EngineStateTest {};

// One row of a case table: a label for failure traces, the pass to run, the input block and the
// block expected after the pass.
struct Case {
  const char* what;
  Pass pass;
  std::string in;
  std::string out;
};

// Each case works on a copy of its input, so the table stays unchanged. Cases run in order against
// the same State(), so whatever a test sets before the call applies to every row.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = c.in;
    c.pass(block);
    EXPECT_EQ(block, c.out);
  }
}

// Target names always come out in capitals, whatever case the source name had. Attributes and the
// blanks after a name are kept. Only a whole name matches, so ITEM, system, BARCODE and codex
// stay.
TEST_F(TagPassesTest, ConversionsRenameWholeTagNamesInCapitals) {
  RunCases({
      {"em", EmToI, "<em>x</em>", "<I>x</I>"},
      {"code in mixed case", CodeToTT, "<Code>x</CODE>", "<TT>x</TT>"},
      {"strong", StrongToB, "<strong>x</Strong>", "<B>x</B>"},
      {"cite", CiteToI, "<cite>x</cite>", "<I>x</I>"},
      {"address", AddressToI, "<ADDRESS>x</ADDRESS>", "<I>x</I>"},
      {"dfn", DfnToI, "<dfn>x</dfn>", "<I>x</I>"},
      {"samp", SampToTT, "<samp>x</samp>", "<TT>x</TT>"},
      {"kbd", KbdToTT, "<kbd>x</kbd>", "<TT>x</TT>"},
      {"attributes stay and the pair stays balanced", StrongToB, "<strong class=a>x</strong>",
       "<B class=a>x</B>"},
      {"any blank ends the name", EmToI, "<em\n\tid=1>x</em >", "<I\n\tid=1>x</I >"},
      {"longer names that end alike stay", EmToI, "<ITEM>a</ITEM><system>",
       "<ITEM>a</ITEM><system>"},
      {"longer names stay", CodeToTT, "<BARCODE>a</barcode><codex>", "<BARCODE>a</barcode><codex>"},
      {"attribute values ending in a name stay", CodeToTT, "<a class=code>x</a><b title=x code>",
       "<a class=code>x</a><b title=x code>"},
      {"a name without < stays", EmToI, "em> /em> text em", "em> /em> text em"},
      {"an unfinished tag at the end stays", EmToI, "x<em", "x<em"},
      {"several in a row", KbdToTT, "<kbd><kbd>a</kbd></kbd>", "<TT><TT>a</TT></TT>"},
      {"running text inside a pair", SampToTT, "<samp>a <i>b</i><br>c</samp>",
       "<TT>a <i>b</i><br>c</TT>"},
      {"nothing to convert", SampToTT, "<p>plain</p>", "<p>plain</p>"},
      {"empty block", StrongToB, "", ""},
  });
}

// Only what a browser reads as a tag is renamed: the same text in a title,
// a comment or an attribute value is text that shows, or a comment.
TEST_F(TagPassesTest, ConversionsRenameOnlyRealTags) {
  RunCases({
      {"a title", CodeToTT, "<title>The <code> tag</title><code>x</code>",
       "<title>The <code> tag</title><TT>x</TT>"},
      {"a title in capitals", EmToI, "<TITLE>Use <em> and </em></TITLE><em>x</em>",
       "<TITLE>Use <em> and </em></TITLE><I>x</I>"},
      {"a comment", StrongToB, "<!-- <strong>old</strong> --><strong>x</strong>",
       "<!-- <strong>old</strong> --><B>x</B>"},
      {"an attribute value", EmToI, "<span data-tip=\"<em>hi</em>\"><em>x</em></span>",
       "<span data-tip=\"<em>hi</em>\"><I>x</I></span>"},
      {"an attribute value in apostrophes", CodeToTT, "<img alt='<code> x'><code>y</code>",
       "<img alt='<code> x'><TT>y</TT>"},
      {"a textarea's content", StrongToB, "<textarea><strong></textarea><strong>x</strong>",
       "<textarea><strong></textarea><B>x</B>"},
      {"inside another tag", EmToI, "<b <em>x</b>", "<b <em>x</b>"},
      {"an unclosed comment hides the rest", EmToI, "<em>a</em><!-- <em>b</em>",
       "<I>a</I><!-- <em>b</em>"},
      {"the address conversion too", AddressToI, "<title><address></title><address>x</address>",
       "<title><address></title><I>x</I>"},
  });
}

// A long block is read many bytes at a time; tags on either side of each
// stretch, and at the block's end, are renamed all the same.
TEST_F(TagPassesTest, ConversionsReachEveryTagOfALongBlock) {
  // Forty rounds, each holding a pair that converts, then an <emx> that stays, then blanks.
  std::string in;
  std::string out;
  for (int i = 0; i < 40; ++i) {
    // The gap grows from 0 to 6 blanks, so tags shift against any fixed reading stride. For
    // example, i = 3 puts three blanks after "<em>" and after "<emx>".
    const std::string gap(static_cast<size_t>(i % 7), ' ');
    in += "<em>" + gap + "a</EM><emx>" + gap;
    out += "<I>" + gap + "a</I><emx>" + gap;
  }
  // Both endings are tested after the long run: a trailing "<em" stays, and a "</em>" that ends
  // the block still becomes "</I>".
  RunCases({{"alternating with others", EmToI, in + "<em", out + "<em"},
            {"a tag closing the block", EmToI, in + "</em>", out + "</I>"}});
}

// CITE, DFN, SAMP and KBD are ordinary elements to the parser, I and TT
// formatting elements that it reopens after a block boundary: an unclosed
// "<kbd>x<dd>" renamed to TT would set the rest of the page in TT.
TEST_F(TagPassesTest, OrdinaryElementsAreRenamedOnlyAsCleanPairs) {
  // The first KBD is never closed before <dd>, so it stays; the later clean pair converts. The
  // remaining rows cover what keeps a pair from being clean, and what may stand before the first
  // start tag of the name.
  RunCases({
      {"unclosed", KbdToTT, "<dt><kbd>-a<dd>text<dt><kbd>-b</kbd>",
       "<dt><kbd>-a<dd>text<dt><TT>-b</TT>"},
      {"a block inside", CiteToI, "<cite>a<p>b</cite>", "<cite>a<p>b</cite>"},
      {"misnested", DfnToI, "<b><dfn>a</b>b</dfn><dfn>c</dfn>", "<b><dfn>a</b>b</dfn><I>c</I>"},
      {"a stray end tag", SampToTT, "<tt>a</samp>b</tt>", "<tt>a</samp>b</tt>"},
      {"a preformatted region inside", KbdToTT, "<kbd>a<@wb0_P0@>b</kbd>",
       "<kbd>a<@wb0_P0@>b</kbd>"},
      {"an end tag in a quoted value is no end tag", KbdToTT, "<kbd title='</kbd>'>a</kbd>",
       "<TT title='</kbd>'>a</TT>"},
      {"the outer pair of a nest", KbdToTT, "<kbd>a<kbd>b<hr></kbd>c</kbd>",
       "<kbd>a<kbd>b<hr></kbd>c</kbd>"},
      {"a name that only begins like running text", KbdToTT,
       std::string("<kbd>a<b\0>b</b\0></kbd>", 22), std::string("<kbd>a<b\0>b</b\0></kbd>", 22)},
      // What comes before the first start tag of the name.
      {"inside running text", KbdToTT, "<b><i>a<kbd>x</kbd></i></b><kbd>y</kbd>",
       "<b><i>a<TT>x</TT></i></b><TT>y</TT>"},
      {"after a stray end tag and a marker", KbdToTT, "</b><@wb0_P0@><kbd>x</kbd>",
       "</b><@wb0_P0@><TT>x</TT>"},
      {"after an end tag of its own name", DfnToI, "</dfn><dfn>x</dfn>", "</dfn><I>x</I>"},
  });
}

// A style sheet that selects CODE or TT by name styles the two apart, so
// converting one into the other changes the page.
TEST_F(TagPassesTest, ConversionsLeaveStyledNamesAlone) {
  // With only TT styled, both passes that target TT leave their input alone, while StrongToB still
  // converts.
  State().doc_style.names = StyledNameBit("tt");
  RunCases({
      {"the target is styled", CodeToTT, "<code>x</code>", "<code>x</code>"},
      {"clean pairs too", KbdToTT, "<kbd>x</kbd>", "<kbd>x</kbd>"},
      {"other names convert", StrongToB, "<strong>x</strong>", "<B>x</B>"},
  });
  // This replaces the earlier bit, so TT is no longer styled; CITE is now styled, which blocks
  // CiteToI through its source name.
  State().doc_style.names = StyledNameBit("cite");
  RunCases({{"the source is styled", CiteToI, "<cite>x</cite>", "<cite>x</cite>"}});
}

// A "</p>" goes only before a paragraph ender, before the parent's end tag, or before "</body>"
// when nothing but blanks follows it to the block's end. Any blanks between are kept.
TEST_F(TagPassesTest, ClosingPGoesOnlyWhereHtmlImpliesIt) {
  RunCases({
      {"before a new paragraph", RemoveClosingP, "<p>a</p><p>b", "<p>a<p>b"},
      {"before blanks and a block start tag", RemoveClosingP, "<p>a</P>\r\n <DIV class=x>",
       "<p>a\r\n <DIV class=x>"},
      {"before every paragraph ender", RemoveClosingP,
       "<p></p><address><p></p><blockquote><p></p><center><p></p><dir><p></p><dl><p></p>"
       "<fieldset><p></p><form><p></p><h1><p></p><h6><p></p><hr/><p></p><menu><p></p><ol>"
       "<p></p><pre><p></p><ul>",
       "<p><address><p><blockquote><p><center><p><dir><p><dl><p><fieldset><p><form><p><h1><p>"
       "<h6><p><hr/><p><menu><p><ol><p><pre><p><ul>"},
      {"before the parent's end tag", RemoveClosingP,
       "<td><p>a</p></td><li><p>b</p>\n</li><div><p>c</p></DIV>",
       "<td><p>a</td><li><p>b\n</li><div><p>c</DIV>"},
      {"running text inside keeps the paragraph open", RemoveClosingP,
       "<p>a <b>b</b><br><img src=x><a href=y>c</a><!-- <div> --></p><hr>",
       "<p>a <b>b</b><br><img src=x><a href=y>c</a><!-- <div> --><hr>"},
      {"before the body's end at the end of the block", RemoveClosingP, "<p>a</p >  </BODY >\n",
       "<p>a  </BODY >\n"},
      // A stray "</p>" makes an empty paragraph, which takes up room.
      {"stays with no paragraph open", RemoveClosingP,
       "<p>a<pre>b</pre></p><hr><p>c<@wb0_P0@></p><hr></p><hr>",
       "<p>a<pre>b</pre></p><hr><p>c<@wb0_P0@></p><hr></p><hr>"},
      {"stays after a tag that may have closed the paragraph", RemoveClosingP,
       "<p>a<table><tr><td>x</td></tr></table></p><hr><p>b<input></p><hr>",
       "<p>a<table><tr><td>x</td></tr></table></p><hr><p>b<input></p><hr>"},
      // "<b><p>x</b>y" puts y in the paragraph; "</body>" leaves it open.
      {"stays before an inline end tag", RemoveClosingP, "<b><p>a</p></b>y<span><p>b</p></span>",
       "<b><p>a</p></b>y<span><p>b</p></span>"},
      {"stays before the body's end when more follows", RemoveClosingP, "<p>a</p></body>trailer",
       "<p>a</p></body>trailer"},
      {"stays before text", RemoveClosingP, "<p>a</p>text", "<p>a</p>text"},
      {"stays before an inline start tag", RemoveClosingP, "<p>a</p><b>x</b><p>a</p><img>",
       "<p>a</p><b>x</b><p>a</p><img>"},
      {"stays before a link's end tag", RemoveClosingP, "<a><p>a</p></a>", "<a><p>a</p></a>"},
      {"stays before another closing p", RemoveClosingP, "<p>a</p></p>", "<p>a</p></p>"},
      {"stays before names that begin alike", RemoveClosingP,
       "<p></p><pref><p></p><divx><p></p><h7>", "<p></p><pref><p></p><divx><p></p><h7>"},
      {"stays at the end of the block", RemoveClosingP, "<p>a</p>\n", "<p>a</p>\n"},
      {"stays before a comment", RemoveClosingP, "<p></p><!-- x --><p>", "<p></p><!-- x --><p>"},
      {"other end tags stay", RemoveClosingP, "</pre><p></param><p></P2><p>",
       "</pre><p></param><p></P2><p>"},
  });
}

// A "</li>" goes only before another LI start tag or before the end tag of UL, OL, MENU or DIR,
// with any blanks between kept. Before text, before other tags and at the block's end it stays.
TEST_F(TagPassesTest, ClosingLIGoesOnlyBeforeTheNextItemOrTheListEnd) {
  RunCases({
      {"before the next item", RemoveClosingLI, "<li>a</li>\n<LI class=x>b</li></ul>",
       "<li>a\n<LI class=x>b</ul>"},
      {"before each list's end", RemoveClosingLI,
       "<li>1</li></ul><li>2</LI ></OL><li>3</li> </menu><li>4</li></dir>",
       "<li>1</ul><li>2</OL><li>3 </menu><li>4</dir>"},
      {"stays before text", RemoveClosingLI, "<li>a</li>b", "<li>a</li>b"},
      {"stays before other tags", RemoveClosingLI, "<li>a</li></div><li>a</li><link>",
       "<li>a</li></div><li>a</li><link>"},
      {"stays at the end of the block", RemoveClosingLI, "<li>a</li>", "<li>a</li>"},
      {"other end tags stay", RemoveClosingLI, "</link><li></lix><li>", "</link><li></lix><li>"},
  });
}

// In the pass sequence the renames of a block share one reading of its
// tags, which each rename moves along: the result is the same as when each
// reads the block itself.
TEST_F(TagPassesTest, RenamesSharingOneReadingAgreeWithRenamesReadingAlone) {
  // The title, the comment and the quoted attribute value each hold tag-like text that must
  // survive every one of the eight renames.
  const std::string in =
      "<title>The <code> tag</title><!-- <em>x</em> --><p title='<strong>'>"
      "<strong>s</strong> <em class=a>e</em> <cite>c</cite><address>a</address>"
      "<dfn>d</dfn><code>x</code><samp>s</samp><kbd>k</kbd><b><kbd>k</kbd></b>"
      "<strong>again</strong><em>and <code>again</code></em>";
  const std::string out =
      "<title>The <code> tag</title><!-- <em>x</em> --><p title='<strong>'>"
      "<B>s</B> <I class=a>e</I> <I>c</I><I>a</I>"
      "<I>d</I><TT>x</TT><TT>s</TT><TT>k</TT><b><TT>k</TT></b>"
      "<B>again</B><I>and <TT>again</TT></I>";
  std::string alone = in;
  // Each pass reads the block on its own, in this order.
  for (Pass pass : std::initializer_list<Pass>{StrongToB, EmToI, CiteToI, AddressToI, DfnToI,
                                               CodeToTT, SampToTT, KbdToTT}) {
    pass(alone);
  }
  EXPECT_EQ(alone, out);
  using SharingPass = void (*)(std::string&, RenameReading&);
  std::string shared = in;
  // A single RenameReading is handed through the same eight passes in the same order. It uses the
  // overloads that take the reading, and must reach the same output.
  RenameReading reading;
  for (SharingPass pass : std::initializer_list<SharingPass>{StrongToB, EmToI, CiteToI, AddressToI,
                                                             DfnToI, CodeToTT, SampToTT, KbdToTT}) {
    pass(shared, reading);
  }
  EXPECT_EQ(shared, out);
}

// The blanks after "</li>" move into the item. Where the sheets make LI
// inline or give it "::after" content they show there, so only an end
// tag right before the next item or the list's end goes.
TEST_F(TagPassesTest, ClosingLIStaysBeforeBlanksThatWouldShow) {
  // Here only an end tag directly before "<li>" or "</ol>" may go. "</li>\n<li>" and "</li> </ul>"
  // keep theirs, because the blank would move into the item.
  const std::string in = "<li>a</li>\n<li>b</li><li>c</li> </ul><li>d</li></ol>";
  const std::string out = "<li>a</li>\n<li>b<li>c</li> </ul><li>d</ol>";
  State().doc_style.inline_blocks = BlockNameBit("li");
  RunCases({{"LI laid out inline", RemoveClosingLI, in, out}});
  // Assigning the P bit replaces the LI bit, so LI is no longer inline. All four end tags then go,
  // and the newline and blank move into the items.
  State().doc_style.inline_blocks = BlockNameBit("p");
  RunCases(
      {{"another name laid out inline", RemoveClosingLI, in, "<li>a\n<li>b<li>c </ul><li>d</ol>"}});
  // inline_blocks still holds P, so only the generated content on LI brings back the stricter
  // result.
  State().doc_style.generated.blocks = BlockNameBit("li");
  RunCases({{"LI with ::after content", RemoveClosingLI, in, out}});
}

TEST_F(TagPassesTest, SavingsAreRecordedInEachPassCategory) {
  struct Row {
    Pass pass;
    std::string block;
    int category;
    int32_t saving;
  };
  // Each row gives the Statistics().document index for the pass and the bytes it saves. For
  // example, "<strong>x</strong>" has 18 bytes and "<B>x</B>" has 8, a saving of 10.
  // "<li>a</li></ul>" goes from 15 bytes to 10, a saving of 5.
  const std::vector<Row> rows = {
      {StrongToB, "<strong>x</strong>", 20, 10},
      {EmToI, "<em>x</em>", 1, 2},
      {CiteToI, "<cite>x</cite>", 2, 6},
      {AddressToI, "<address>x</address>", 3, 12},
      {DfnToI, "<dfn>x</dfn>", 4, 4},
      {CodeToTT, "<code>x</code>", 5, 4},
      {SampToTT, "<samp>x</samp>", 6, 4},
      {KbdToTT, "<kbd>x</kbd>", 24, 2},
      {RemoveClosingP, "<p>a</p><p>", 7, 4},
      {RemoveClosingLI, "<li>a</li></ul>", 8, 5},
  };
  // The next test shows that nothing is recorded unless this is on.
  State().statistics_on = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.category);
    std::string block = row.block;
    row.pass(block);
    // The saving is measured from the block itself, so the table value and the recorded value must
    // agree with the real shrink.
    EXPECT_EQ(static_cast<int32_t>(row.block.size() - block.size()), row.saving);
    EXPECT_EQ(Statistics().document[row.category], row.saving);
    // pass_len_before holds the block's length before the last pass ran.
    EXPECT_EQ(State().pass_len_before, static_cast<int32_t>(row.block.size()));
    // A second block adds to the category.
    block = row.block;
    row.pass(block);
    // The category adds up over blocks rather than being overwritten.
    EXPECT_EQ(Statistics().document[row.category], 2 * row.saving);
  }
}

TEST_F(TagPassesTest, NoMatchRecordsZeroAndStatisticsOffRecordsNothing) {
  State().statistics_on = true;
  // 15 bytes and no STRONG tag: the pass still records the length, with a saving of 0.
  std::string block = "<p>nothing here";
  StrongToB(block);
  EXPECT_EQ(State().pass_len_before, 15);
  EXPECT_EQ(Statistics().document[20], 0);

  // A fresh RunState has statistics off. The block is still converted, but neither the category
  // nor pass_len_before changes.
  State() = RunState{};
  block = "<strong>x</strong>";
  StrongToB(block);
  EXPECT_EQ(block, "<B>x</B>");
  EXPECT_EQ(Statistics().document[20], 0);
  EXPECT_EQ(State().pass_len_before, 0);
}

// The searches test sixteen bytes at a time; a match across a group's edge,
// at the text's very end or just before `from` is where they could slip.
TEST(TagSearchTest, SearchesAgreeWithAByteByByteSearch) {
  // The needles are 1, 4, 6 and 10 bytes long, so matches fall across group edges at many offsets.
  const std::vector<std::string> needles = {"<!--", "color=", "e", "</li", "<meta name"};
  for (const std::string& needle : needles) {
    std::string upper = needle;
    // Only ASCII lowercase letters move to capitals; "<", "!", "-", "=", "/" and the blank stay as
    // they are.
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    for (size_t length = 0; length < 140; ++length) {
      for (size_t at = 0; at + needle.size() <= length; at += 3) {
        // Near misses around the match: the needle with its third byte
        // changed, which only a full comparison tells apart.
        std::string near = needle;
        // For needles longer than two bytes this makes a near miss. For "e", near is the needle
        // itself, so the text fills with real matches.
        if (near.size() > 2) near[2] = '#';
        std::string text(length, '`');
        // Near misses stand one byte apart, over the whole text, around the real match.
        for (size_t i = 0; i + near.size() <= length; i += near.size() + 1) {
          text.replace(i, near.size(), near);
        }
        // Lowercase and capital copies alternate: at 0, 6 and 12 the copy is lowercase, at 3, 9
        // and 15 it is in capitals.
        text.replace(at, needle.size(), at % 2 == 0 ? needle : upper);
        for (size_t from = 0; from <= length; from += 5) {
          SCOPED_TRACE(needle + " in " + text + " from " + std::to_string(from));
          // SearchNoCase must agree with FindNoCase from every fifth start, including from equal
          // to the length.
          EXPECT_EQ(SearchNoCase(text, needle, from), FindNoCase(text, needle, from));
        }
        // The last match is found by stepping FindNoCase forward one past each hit; it stays npos
        // when there is none.
        size_t last = std::string::npos;
        for (size_t i = FindNoCase(text, needle, 0); i != std::string::npos;
             i = FindNoCase(text, needle, i + 1)) {
          last = i;
        }
        EXPECT_EQ(SearchNoCaseLast(text, needle), last) << needle << " in " << text;
      }
    }
  }
}

TEST(TagSearchTest, TagOpeningsAreFoundInEitherCaseAtAnyOffset) {
  for (size_t pad = 0; pad < 100; ++pad) {
    const std::string lead(pad, 'k');
    SCOPED_TRACE(pad);
    // With pad = 2, "kk<KBD>" gives 2: a capital name matches.
    EXPECT_EQ(SearchTagOpen(lead + "<KBD>", "kbd"), pad);
    // An end tag counts, and no ">" is needed after the name.
    EXPECT_EQ(SearchTagOpen(lead + "x</Kbd", "kbd"), pad + 1);
    // "<kbx" fails at its fourth byte; the match is the "<" of "</kbd>", six bytes after the pad.
    EXPECT_EQ(SearchTagOpen(lead + "<kbx<k</kbd>", "kbd"), pad + 6);
    // "<kb" ends before the name does.
    EXPECT_EQ(SearchTagOpen(lead + "<kb", "kbd"), std::string::npos);
    // A blank after "<", "<!", a name without "<" and a different name all miss.
    EXPECT_EQ(SearchTagOpen(lead + "< kbd><!kbd>/kbd<<kbx", "kbd"), std::string::npos);
    // Starting at pad + 1 skips the only "<" in the text.
    EXPECT_EQ(SearchTagOpen(lead + "<kbdx>", "kbd", pad + 1), std::string::npos);
  }
  // Only letters fold: "[" and "{" differ by the case bit too.
  EXPECT_EQ(SearchNoCase("a{b", "[b"), std::string::npos);
  // "B" folds to "b", while "[" only matches itself.
  EXPECT_EQ(SearchNoCase("a[B", "[b"), 1U);
}

TEST_F(TagPassesTest, LongBlocksTakeLinearTime) {
  // Replacing in place match by match would take minutes on this block.
  constexpr int kItems = 200000;
  std::string block;
  std::string want;
  for (int i = 0; i < kItems; ++i) {
    // Each 29-byte item holds a "</p>" that stays, because text follows it, and a pair that EmToI
    // renames.
    block += "<li><p>x</p> <em>y</em></li>\n";
    want += "<li><p>x</p> <I>y</I>\n";
  }
  // The last "</li>" is removed before "</ul>"; every other one goes before the "\n<li>" that
  // follows it, and the newline stays.
  block += "</ul>";
  want += "</ul>";
  // The three passes run in turn over the same block of about 5.8 MB.
  EmToI(block);
  RemoveClosingP(block);
  RemoveClosingLI(block);
  EXPECT_EQ(block, want);
}

}  // namespace
}  // namespace brevix
