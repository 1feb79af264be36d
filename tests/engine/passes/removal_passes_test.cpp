/*
 * Tests five removal passes. Each takes a text block by reference and cuts pieces out of it: the
 * DOCTYPE declaration, generator META tags, other META tags, text outside the HTML element, and
 * comments. All five have the same signature, so Pass names it and RunCases feeds any of them a
 * table of inputs and expected outputs. Several tests check rules the passes share. A match inside
 * a comment, a quoted value, STYLE, TITLE or a text-holding element is treated as text. An item
 * between two pieces of text stays. Each pass records its saving at its own statistics index, and
 * only while statistics are on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_state.h"
#include "passes/passes.h"
#include "run_state.h"
#include "statistics.h"

namespace brevix {
namespace {

using Pass = void (*)(std::string&);

// The fixture adds nothing to EngineStateTest and switches no options, so the passes run with the
// base setup.
class RemovalPassesTest : public EngineStateTest {};

struct Case {
  const char* what;
  std::string in;
  std::string out;
};

// Runs the given pass over a copy of each row's input and labels failures with the row's name
// through SCOPED_TRACE. EXPECT_EQ lets the later rows run after one fails.
void RunCases(Pass pass, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = c.in;
    pass(block);
    EXPECT_EQ(block, c.out);
  }
}

TEST_F(RemovalPassesTest, DoctypeGoesOnlyOnce) {
  // Only the first DOCTYPE goes, in any letter case and with its public identifier. One that never
  // reaches its closing ">" stays, and one inside a comment is not taken as the first.
  RunCases(
      DoctypePass,
      {
          {"the first of two", "<!DOCTYPE html>\n<!doctype html><html>", "\n<!doctype html><html>"},
          {"with a public identifier",
           "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\"><HTML>", "<HTML>"},
          {"any case", "<!DocType html><p>", "<p>"},
          {"without its end", "<p>x<!DOCTYPE html", "<p>x<!DOCTYPE html"},
          {"one inside a comment is no declaration", "<!-- <!DOCTYPE x> --><!DOCTYPE html><html>",
           "<!-- <!DOCTYPE x> --><html>"},
          {"none", "<html><p>DOCTYPE</p>", "<html><p>DOCTYPE</p>"},
      });
}

TEST_F(RemovalPassesTest, GeneratorPassTakesGeneratorAndFormatterOnly) {
  // The rows expect a match only when NAME follows META after a single blank and its value is
  // exactly generator or formatter in any quoting. The tag then goes up to its real end, even when
  // a quoted content holds ">".
  RunCases(
      GeneratorMetaPass,
      {
          {"generator in any case, a keywords META after it stays",
           "<META NAME=\"Generator\" CONTENT=\"LaTeX2HTML\">\n"
           "<META NAME=\"keywords\" CONTENT=\"a\">",
           "\n<META NAME=\"keywords\" CONTENT=\"a\">"},
          {"several, quoted in every way",
           "<meta name=GENERATOR content=x><meta name='formatter' content=y>"
           "<Meta Name=\"generator\">",
           ""},
          {"content first is not seen", "<META CONTENT=\"x\" NAME=\"GENERATOR\">",
           "<META CONTENT=\"x\" NAME=\"GENERATOR\">"},
          {"two blanks are not seen", "<META  NAME=GENERATOR>", "<META  NAME=GENERATOR>"},
          // Only the name decides, not a word in the content.
          {"generator in the content", "<META NAME=\"author\" CONTENT=\"generator bot\">",
           "<META NAME=\"author\" CONTENT=\"generator bot\">"},
          {"a longer name", "<META NAME=\"generator-version\" CONTENT=\"1\">",
           "<META NAME=\"generator-version\" CONTENT=\"1\">"},
          {"a \">\" inside the content", "<p><META NAME=GENERATOR CONTENT=\"x > y\">b", "<p>b"},
          {"without its end", "<META NAME=GENERATOR CONTENT=x", "<META NAME=GENERATOR CONTENT=x"},
      });
}

TEST_F(RemovalPassesTest, MetaPassKeepsTheListAndWhatBrowsersUse) {
  // In the first row only the generator META goes, since it is the one not on the keep list. The
  // last rows show the list is matched as exact text: "name =" or "authority" misses it, so those
  // tags go.
  RunCases(MetaRemovalPass,
           {
               {"the keep list",
                "<META NAME=\"description\" CONTENT=\"d\">"
                "<META NAME=\"keywords\" CONTENT=\"k\">"
                "<META NAME=\"author\" CONTENT=\"a\">"
                "<META NAME=\"generator\" CONTENT=\"g\">"
                "<META HTTP-EQUIV=\"Expires\" CONTENT=\"0\">"
                "<meta name=\"RATING\" content=\"general\">",
                "<META NAME=\"description\" CONTENT=\"d\">"
                "<META NAME=\"keywords\" CONTENT=\"k\">"
                "<META NAME=\"author\" CONTENT=\"a\">"
                "<META HTTP-EQUIV=\"Expires\" CONTENT=\"0\">"
                "<meta name=\"RATING\" content=\"general\">"},
               {"two removable in a row",
                "<title>t</title><META NAME=\"x\"><META NAME=\"y\" CONTENT=\"z\"></head>",
                "<title>t</title></head>"},
               {"keywords without quotes", "<META NAME=KEYWORDS CONTENT=a>", ""},
               {"a charset declaration", "<meta charset=\"utf-8\"><META CHARSET=latin1>",
                "<meta charset=\"utf-8\"><META CHARSET=latin1>"},
               {"HTTP-EQUIV in any quoting",
                "<meta http-equiv=Content-Type content=\"text/html\">"
                "<meta http-equiv='refresh' content='5'>",
                "<meta http-equiv=Content-Type content=\"text/html\">"
                "<meta http-equiv='refresh' content='5'>"},
               // The list is text looked for in the whole tag.
               {"list text inside another value", "<meta content='name=\"author\"' x=1>",
                "<meta content='name=\"author\"' x=1>"},
               {"a blank before \"=\" is not on the list", "<meta name =\"author\">", ""},
               {"a longer value is not on the list", "<meta name=\"authority\">", ""},
               {"the viewport", "<META NAME=\"viewport\" CONTENT=\"width=device-width\">",
                "<META NAME=\"viewport\" CONTENT=\"width=device-width\">"},
               {"a \">\" inside a value", "<p><meta name=x content=\"1>2\">b", "<p>b"},
               {"METAL is no META", "<metal name=x>", "<metal name=x>"},
               {"inside a comment it is text", "<!-- <meta name=x> -->", "<!-- <meta name=x> -->"},
               {"without its end", "<meta name=x content=\"y>", "<meta name=x content=\"y>"},
           });
}

// These names change what the page shows or how it loads what it shows.
TEST_F(RemovalPassesTest, MetaPassKeepsTheNamesThatChangeRendering) {
  // The three kept tags serve as both input and expected output, with content before name, single
  // quotes and mixed case included. Appending a removable META then checks that only it goes.
  const std::string kept =
      "<meta name=color-scheme content=\"dark light\"><META NAME='Theme-Color' content=#fff>"
      "<meta content=no-referrer name=\"referrer\">";
  RunCases(MetaRemovalPass, {
                                {"kept", kept + "<meta name=x>", kept},
                                {"names that only begin alike",
                                 "<meta name=color-schemes><meta name=referrers>", ""},
                            });
}

TEST_F(RemovalPassesTest, NonHtmlTextGoesAroundTheHtmlElement) {
  // Text before "<html>" and after the last "</html>" is cut down to its tags, while a comment,
  // TITLE text, region markers and a byte-order mark survive. A lone "\n" after the end stays but
  // a trailing "\r\n" goes. An HTML start tag with attributes is not found, so that block is left
  // whole.
  RunCases(
      NonHtmlPass,
      {
          {"text before shrinks to its tags",
           "Junk <b>bold</b> text\n<!DOCTYPE html>\n<html><body>x</body></html>",
           "<b></b><!DOCTYPE html><html><body>x</body></html>"},
          {"an HTML start tag with attributes is not recognised",
           "junk<html lang=en><body>x</body></html>", "junk<html lang=en><body>x</body></html>"},
          {"a line end and text after the end", "<html>x</html>\r\ntrailer <b>t</b>",
           "<html>x</html><b></b>"},
          {"a single line end after the end stays", "<html>x</html>\n", "<html>x</html>\n"},
          {"the last closing tag counts", "<html>a</html>b</HTML>\r\n", "<html>a</html>b</HTML>"},
          {"a comment before counts as one tag", "<!-- a > b -->x<html>", "<!-- a > b --><html>"},
          {"a title before keeps its text", "<title>My page</title>\n<html>",
           "<title>My page</title><html>"},
          {"region markers are kept", "<@wb0_S0@>\n<html>x</html>\r\n<@wb0_S1@>",
           "<@wb0_S0@><html>x</html><@wb0_S1@>"},
          {"a byte-order mark stays", "\xEF\xBB\xBFjunk\n<html>", "\xEF\xBB\xBF<html>"},
          {"no HTML element", "<p>text</p>", "<p>text</p>"},
      });
}

TEST_F(RemovalPassesTest, CommentsGoWhole) {
  // The rows cover what ends a comment: "<!-->" and "<!--->" end at once, "--!>" ends one, and a
  // comment without "-->" is kept along with the rest of the block. A comment opening with "#" or
  // WEBBOT is kept and skipped as a whole, so an inner "<!--" in it is not removed.
  RunCases(
      CommentRemovalPass,
      {
          {"an ordinary comment", "<p><!-- note -->b", "<p>b"},
          {"empty comments and two in a row", "<p>a<!----><!-- x --><!-- y --><br>", "<p>a<br>"},
          {"the short forms a browser ends at once", "<p><!-->b<br><!--->c", "<p>b<br>c"},
          {"a server-side directive stays", "<!--#include file=x--><!-- y -->",
           "<!--#include file=x-->"},
          {"a FrontPage component stays", "<!--WEBBOT bot=Timestamp --><!-- y -->",
           "<!--WEBBOT bot=Timestamp -->"},
          {"\"webbot\" after the end does not keep it", "<!-- y -->webbot", "webbot"},
          {"a kept comment is skipped whole", "<!--webbot <!-- inner --> after-->",
           "<!--webbot <!-- inner --> after-->"},
          {"a comment without its end and the rest stay", "<p>x<!-- open <b>y</b>",
           "<p>x<!-- open <b>y</b>"},
          {"the comment ends where a browser ends it", "<p><!-- x --!> b -->c", "<p> b -->c"},
          {"a comment that holds a tag", "<p><!-- <p>old</p> -->b", "<p>b"},
      });
}

// Only a quote that follows "=" opens a value that may hold "<!--" and ">";
// a quote anywhere else in a tag is an ordinary character.
TEST_F(RemovalPassesTest, CommentsInsideQuotedValuesAreText) {
  // In the row with blanks around "=", the quote after "= " still opens a value, so its "<!-- y
  // -->" stays and only the comment after the tag's ">" goes.
  RunCases(
      CommentRemovalPass,
      {
          {"in a quoted value", "<a title=\"<!-- x -->\">b", "<a title=\"<!-- x -->\">b"},
          {"after two quoted values", "<a t='<!-- x -->' h=\"u\"><!-- y -->b",
           "<a t='<!-- x -->' h=\"u\">b"},
          {"blanks around the \"=\"", "<a x = \"><!-- y -->\" ><!-- z -->w",
           "<a x = \"><!-- y -->\" >w"},
          {"a quote within an unquoted value", "<a x=b/c=\"><!-- y -->z", "<a x=b/c=\">z"},
          {"a quote after an unquoted value's \"=\"", "<a x= b=\"><!-- y -->z", "<a x= b=\">z"},
          {"a quote after an \"=\" that begins a name", "<a /=\"><!-- y -->z", "<a /=\">z"},
          {"a quote in a name", "<a b\"c><!-- y -->z", "<a b\"c>z"},
          {"a value that never ends", "<a x=\"<!-- y -->z", "<a x=\"<!-- y -->z"},
      });
}

// Text on both sides of markup is laid out as two runs; joined, its glyphs
// move by a fraction of a pixel. So an item stays where taking it out would
// join text to text, unless only blanks that a browser drops would join.
TEST_F(RemovalPassesTest, ItemsStayWhereTextWouldJoin) {
  // The two rows with text before a tag differ only in the line end after "a". With it, removal
  // joins only blanks to blanks and the comment goes; without it the comment stays.
  RunCases(
      CommentRemovalPass,
      {
          {"text on both sides", "version.\n<!-- x -->\n   Contact",
           "version.\n<!-- x -->\n   Contact"},
          {"only blanks before, text after", "<b>a</b>\n<!-- x -->\nB", "<b>a</b>\n<!-- x -->\nB"},
          {"text before, a blank and a tag after", "a<!-- x -->\n<b>B</b>",
           "a<!-- x -->\n<b>B</b>"},
          {"text ending in a blank, blanks and a tag after", "a\n<!-- x -->\n <b>B</b>",
           "a\n\n <b>B</b>"},
          {"nothing before", "<b>a</b><!-- x -->\nB", "<b>a</b>\nB"},
          {"nothing after", "a<!-- x --><b>B</b>", "a<b>B</b>"},
          {"between indented list items", "<li>a</li>\n  <!-- x -->\n  <li>b",
           "<li>a</li>\n  \n  <li>b"},
          {"of two comments in text, the one before text stays", "a\n<!-- x -->\n<!-- y -->\nB",
           "a\n\n<!-- y -->\nB"},
          {"a kept comment still splits the text", "a<!--#echo--><!-- y -->b", "a<!--#echo-->b"},
      });
  // The META and generator passes keep a tag between text on both sides under the same rule as
  // comments.
  RunCases(MetaRemovalPass, {{"a META in text", "a <meta name=x> b", "a <meta name=x> b"}});
  RunCases(GeneratorMetaPass, {{"a generator META in text", "a <meta name=generator> b",
                                "a <meta name=generator> b"}});
}

// A STYLE or TITLE holds text, never comments; so do attribute values. The
// first STYLE block is cut out before the passes, later ones reach them.
TEST_F(RemovalPassesTest, CommentsInsideStyleTitleAndValuesStay) {
  // The comment that hides the later STYLE text stays, while the one after "</style>" goes. A
  // STYLE without its end tag leaves the whole block unchanged.
  RunCases(
      CommentRemovalPass,
      {
          {"a later STYLE block wrapped in a comment",
           "<style type=\"text/css\"><!--\nP { color: red }\n--></style><!-- x -->",
           "<style type=\"text/css\"><!--\nP { color: red }\n--></style>"},
          {"a title", "<TITLE>A <!-- b --> c</TITLE>", "<TITLE>A <!-- b --> c</TITLE>"},
          {"an attribute value", "<img alt=\"<!-- x -->\"><!-- y -->", "<img alt=\"<!-- x -->\">"},
          {"a STYLE without its end stays as it is", "<style><!-- a -->", "<style><!-- a -->"},
      });
}

// A comment goes only where it opens and closes in the same content. In
// IFRAME, NOEMBED and NOFRAMES "<!--" is text, and where scripts run in
// NOSCRIPT too: taken for a comment that closes after the end tag, it would
// take the markup after the end tag with it, which the browser shows.
TEST_F(RemovalPassesTest, CommentsCrossingTheEndOfTextContentStay) {
  // Comments wholly inside NOSCRIPT or IFRAME still go. Only the open element's own end tag
  // counts, so a "</noframes>" inside a NOSCRIPT comment does not stop removal. The last row shows
  // each element is checked on its own.
  RunCases(CommentRemovalPass,
           {
               {"from NOSCRIPT past its end", "<noscript><!--<img src=x></noscript><p>Shown</p>-->",
                "<noscript><!--<img src=x></noscript><p>Shown</p>-->"},
               {"from an IFRAME past its end", "<iframe><!--</iframe><p>Shown</p>-->",
                "<iframe><!--</iframe><p>Shown</p>-->"},
               {"in capitals", "<NOEMBED><!--</NOEMBED ><p>Shown</p>-->",
                "<NOEMBED><!--</NOEMBED ><p>Shown</p>-->"},
               {"from NOFRAMES past its end", "<noframes><!-- x </noframes>y -->",
                "<noframes><!-- x </noframes>y -->"},
               {"within NOSCRIPT", "<noscript><!-- x --><p>y</p></noscript>",
                "<noscript><p>y</p></noscript>"},
               {"text within an IFRAME", "<iframe><!-- x --></iframe><!-- z -->",
                "<iframe><!-- x --></iframe>"},
               {"another element's end tag inside", "<noscript><!-- </noframes> --></noscript>",
                "<noscript></noscript>"},
               {"after the end tag", "<noscript>a</noscript><!-- </noscript> -->",
                "<noscript>a</noscript>"},
               {"a start tag only in a comment", "<!-- <noscript> --><!-- </noscript> -->", ""},
               {"the second of two", "<noscript>a</noscript><noscript><!-- </noscript>b -->",
                "<noscript>a</noscript><noscript><!-- </noscript>b -->"},
           });
}

// After a run of tags longer than the pass reads at once, the reading of
// what comes before a comment still decides as it does at a block's start.
TEST_F(RemovalPassesTest, CommentsAfterLongRunsOfMarkup) {
  // Each repeat of "<td>x</td>\n" is 11 characters, so every row starts with 88 characters of
  // markup before its own text.
  std::string run;
  for (int i = 0; i < 8; ++i) run += "<td>x</td>\n";
  RunCases(
      CommentRemovalPass,
      {
          {"a \">\" in text before it", run + "a ><!-- c -->d", run + "a ><!-- c -->d"},
          {"a tag right before it", run + "<b><!-- c -->d", run + "<b>d"},
          {"a value that holds \">\" and \"<!--\"", run + "<a title=\"x > <!-- y -->\"><!-- z -->w",
           run + "<a title=\"x > <!-- y -->\">w"},
          {"a quote in a name", run + "<a b\"c><!-- y -->z", run + "<a b\"c>z"},
          {"an end tag with a quoted value", run + "</a x=\">\"><!-- y -->z",
           run + "</a x=\">\">z"},
          {"a declaration ends at its first \">\"", run + "<!DOCTYPE x \"a>b\"><!-- y -->z",
           run + "<!DOCTYPE x \"a>b\"><!-- y -->z"},
          {"a STYLE block", run + "<style>p{}<!-- x --></style><!-- y -->z",
           run + "<style>p{}<!-- x --></style>z"},
          {"a tag that does not end", run + "<a x=\"<!-- y -->z", run + "<a x=\"<!-- y -->z"},
      });
}

// Browsers show the content of a COMMENT element as text.
TEST_F(RemovalPassesTest, OnlyEmptyCommentElementsGo) {
  // Empty COMMENT elements go, and so does one that held only a comment, since that comment is
  // removed first. One holding text stays.
  RunCases(CommentRemovalPass,
           {
               {"empty ones, in any case", "<p><COMMENT></COMMENT>b<br><comment></Comment>c",
                "<p>b<br>c"},
               {"one that held only a comment", "<p><COMMENT><!-- x --></COMMENT>b", "<p>b"},
               {"one with text shows it", "<COMMENT>by Joe</COMMENT>", "<COMMENT>by Joe</COMMENT>"},
               {"a kept directive after them is not touched",
                "<COMMENT></COMMENT><!--#echo var=x-->", "<!--#echo var=x-->"},
               {"one without its end", "<COMMENT>x", "<COMMENT>x"},
           });
}

TEST_F(RemovalPassesTest, EachPassRecordsItsCategory) {
  // Pairs each pass with the statistics index it is expected to write and the number of characters
  // its input loses.
  struct StatCase {
    const char* what;
    Pass pass;
    int category;
    std::string in;
    int32_t saved;
  };
  // Each saving equals the length of what goes: "<!DOCTYPE html>" is 15 characters, "<META
  // NAME=GENERATOR>" 21, "<meta name=x>" 13, the "ab" before "<html>" 2, and "<!--x-->" 8.
  const std::vector<StatCase> cases = {
      {"doctype", DoctypePass, 14, "<!DOCTYPE html><p>", 15},
      {"generator", GeneratorMetaPass, 15, "<META NAME=GENERATOR>", 21},
      {"meta", MetaRemovalPass, 16, "<meta name=x>", 13},
      {"non-HTML", NonHtmlPass, 17, "ab<html>", 2},
      {"comments", CommentRemovalPass, 18, "<!--x-->", 8},
  };
  for (const StatCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigning a default Savings clears what earlier rows recorded, so the check sees only this
    // pass.
    Statistics() = Savings{};
    State().statistics_on = true;
    std::string block = c.in;
    c.pass(block);
    // The category is cast to size_t to index the document savings.
    EXPECT_EQ(Statistics().document[static_cast<size_t>(c.category)], c.saved);
    // Nothing is counted while the statistics are off.
    Statistics() = Savings{};
    State().statistics_on = false;
    block = c.in;
    c.pass(block);
    EXPECT_EQ(Statistics().document[static_cast<size_t>(c.category)], 0);
  }
}

}  // namespace
}  // namespace brevix
