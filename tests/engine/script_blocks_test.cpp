/*
 * Checks the script-block compactor through three entry points. OptimizeAspBlock guesses a
 * language from the code between ASP delimiters, OptimizeScriptBlock reads the SCRIPT tag before
 * it guesses, and CompressAspDelimiters trims blanks and line ends just inside each <% %> pair of
 * a whole document. Each case sets the four step options through SetSteps, runs one optimizer in
 * place and compares the result byte for byte. The fixture resets the shared run state and savings
 * before and after each test, so options, line-end mode and statistics never leak between tests.
 * The later tests also read the savings that a run records while statistics are on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_optimizers.h"
#include "engine_state.h"
#include "passes/html_elements.h"
#include "passes/passes.h"
#include "run_state.h"
#include "statistics.h"

namespace brevix {
namespace {

// Run() and Statistics() hand out shared state by reference, and resetting both on each side of a
// test isolates it. lf_mode starts true, so documents use LF line ends unless a test sets it
// false, as the CR LF tests do.
class ScriptBlocksTest : public EngineStateTest {
 protected:
  void SetUp() override {
    brevix::Run() = RunState{};
    Statistics() = Savings{};
    brevix::Run().lf_mode = true;
  }
  void TearDown() override {
    brevix::Run() = RunState{};
    Statistics() = Savings{};
  }
};

// Which of the script block steps are on.
enum Steps : unsigned {
  // Bit flags combined with |. kAllSteps is 15, which sets all four.
  kSpaces = 1,
  kComments = 2,
  kLines = 4,
  kEols = 8,
  kAllSteps = kSpaces | kComments | kLines | kEols,
};

// Maps each bit onto its own option as 1 or 0, so any bit missing from steps switches its step
// off. For example, kSpaces | kLines (5) turns on only ScriptSpaces and ScriptLines.
void SetSteps(unsigned steps) {
  CompressionOptions& o = brevix::Run().options;
  o.ScriptSpaces = (steps & kSpaces) ? 1 : 0;
  o.ScriptComments = (steps & kComments) ? 1 : 0;
  o.ScriptLines = (steps & kLines) ? 1 : 0;
  o.ScriptEOLs = (steps & kEols) ? 1 : 0;
}

// One table row. what labels a failure, steps picks the options, and out is the exact text
// expected after the optimizer runs on in.
struct Case {
  const char* what;
  unsigned steps;
  std::string in;
  std::string out;
};

using Optimizer = void (*)(std::string&);

// Options are set per case before in is copied, so a case never inherits the previous one's steps.
// SCOPED_TRACE adds what to any failure message, and EXPECT_EQ lets the remaining cases run after
// a mismatch.
void RunCases(Optimizer optimize, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSteps(c.steps);
    std::string block = c.in;
    optimize(block);
    EXPECT_EQ(block, c.out);
  }
}

// OptimizeAspBlock sees no tag, so the comment syntax it removes follows the guess. Lines ending
// in ;, a line starting with { or == without quotes mean C-like. Dim, or If...Then with balanced
// quotes, mean VBScript. The last two rows run every step yet keep their comments: other code gets
// its blanks and lines compacted, but no comment step.
TEST_F(ScriptBlocksTest, LanguageGuessPicksTheSteps) {
  RunCases(OptimizeAspBlock, {
                                 {"lines ending in ; are C-like", kComments,
                                  "a = 1;\n// c\nb = 2;\n", "a = 1;\n\nb = 2;\n"},
                                 {"a line starting with { is C-like", kComments,
                                  "if (a)\n{ x() } // c\n", "if (a)\n{ x() } \n"},
                                 {"== without double quotes is C-like", kComments,
                                  "if (a == b) x() /* c */ ", "if (a == b) x()  "},
                                 {"a DIM and even double quotes is VBScript", kComments,
                                  "\nDim a\na = \"x\" ' note\n", "\nDim a\na = \"x\" \n"},
                                 {"case does not matter for the VBScript words", kComments,
                                  "IF a THEN b ' c", "IF a THEN b "},
                                 {"if with an odd number of double quotes is other", kAllSteps,
                                  "\tif a then b = \"x ' c\n\n", " if a then b = \"x ' c\n"},
                                 {"no sign at all is other: no comment step", kAllSteps,
                                  "x = y // c\n\n\n  z  \n", "x = y // c\nz\n"},
                             });
}

// With lf_mode false the line end is CR LF. A ; before the CR still marks C-like code, CR LF pairs
// count as blank lines for kLines, and kEols rewrites each pair as a lone LF.
TEST_F(ScriptBlocksTest, LanguageGuessInCrLfDocuments) {
  brevix::Run().lf_mode = false;
  RunCases(OptimizeAspBlock,
           {
               {"; before CR is C-like", kComments, "a = 1;\r\n// c\r\nb = 2;\r\n",
                "a = 1;\r\n\r\nb = 2;\r\n"},
               {"blank lines of CR LF collapse", kLines, "a;\r\n\r\n\r\nb;\r\n", "a;\r\nb;\r\n"},
               {"CR LF becomes LF", kEols, "a;\r\nb;\r\n", "a;\nb;\n"},
           });
}

// A type or language attribute decides the language before any guess. type wins when both appear,
// and an unknown type leaves the comments untouched.
TEST_F(ScriptBlocksTest, TheTagNamesTheLanguageFirst) {
  RunCases(OptimizeScriptBlock,
           {
               {"type names JavaScript, though the code looks like VBScript", kComments,
                "<script type=\"text/javascript\">\nif (a) b()  // c\n</script>",
                "<script type=\"text/javascript\">\nif (a) b()  \n</script>"},
               {"language names VBScript, though lines end in ;", kComments,
                "<SCRIPT LANGUAGE=VBScript>\nx = 1;\n' c\n</SCRIPT>",
                "<SCRIPT LANGUAGE=VBScript>\nx = 1;\n\n</SCRIPT>"},
               {"type wins over language", kComments,
                "<script language=vbscript type='text/javascript'>\nx = 1 ' c\n// d\n</script>",
                "<script language=vbscript type='text/javascript'>\nx = 1 ' c\n\n</script>"},
               {"an unknown type is other", kComments,
                "<script type=\"text/template\">\nx = 1;\n// c\n</script>",
                "<script type=\"text/template\">\nx = 1;\n// c\n</script>"},
               // Browsers run a SCRIPT element without a language as
               // JavaScript, so a VBScript guess must not strip "'" comments.
               {"no attribute and a VBScript guess: other", kAllSteps,
                "<script>\n  if (x) alert('hi') ' q\n</script>",
                "<script>\nif (x) alert('hi') ' q\n</script>"},
           });
}

// Only code is compacted. A SCRIPT of another type is data that a script
// reads or a sheet shows ("script { display: block }"), byte for byte.
TEST_F(ScriptBlocksTest, OnlyCodeIsCompacted) {
  // The body gives every step work: edge blanks, a // comment, a run of line ends, a tab and a CR
  // LF. So any tag taken as code must change it.
  const std::string body = ">\n  x = 1;  // c\n\n\n\ty\r\n</script>";
  SetSteps(kAllSteps);
  // Each of these counts as code: no type, an empty or bare type, MIME types with blanks, upper
  // case or parameters, legacy language names, and a code type next to a non-code language.
  for (const std::string tag :
       {"<script", "<script type=\"text/javascript\"", "<script type=module", "<script type=''",
        "<script type", "<script type=\" Text/JavaScript \"",
        "<script type=\"application/javascript; charset=utf-8\"",
        "<script type=application/x-javascript", "<script type=text/ecmascript",
        "<script language=JavaScript1.2", "<script language=jscript", "<script language=''",
        "<script type=text/javascript language=text/template"}) {
    SCOPED_TRACE(tag);
    std::string block = tag + body;
    OptimizeScriptBlock(block);
    // EXPECT_NE only asks that something changed, which is enough to show the tag was read as
    // code.
    EXPECT_NE(block, tag + body);
  }
  // Each of these counts as data and must come back byte for byte. This includes a language
  // holding a MIME type and a repeated type whose first value is not code.
  for (const std::string tag :
       {"<script type=\"text/template\"", "<script type=text/markdown",
        "<script type=\"application/ld+json\"", "<script type=importmap",
        "<script type=text/x-handlebars-template", "<script type=text/typescript",
        "<script language=text/javascript", "<script language=perl",
        "<script type=text/template type=text/javascript",
        "<script type=text/template language=javascript"}) {
    SCOPED_TRACE(tag);
    RunCases(OptimizeScriptBlock, {{"data", kAllSteps, tag + body, tag + body}});
  }
}

// After ")" a "/" may divide or begin a regular expression; where the line
// could hold one, it stays as it is from there on.
TEST_F(ScriptBlocksTest, SlashAfterParenthesisKeepsItsLine) {
  const std::string js = "<script type=text/javascript>";
  // In the first row, the regular expression and even the blank after go(); stay, while the next
  // line's comment goes. In the third row, with no other slash on the line, trailing blanks, the
  // blank line and the comment line still go.
  RunCases(
      OptimizeScriptBlock,
      {
          {"a regular expression after if (...)", kAllSteps,
           js + "\nif (ok) /^https?:\\/\\//.test(u) && go(); \n// c\n</script>",
           js + "\nif (ok) /^https?:\\/\\//.test(u) && go(); \n</script>"},
          {"a division before a comment", kComments,
           js + "\nh = (a + b) / 2; // half\nx(); // c\n</script>",
           js + "\nh = (a + b) / 2; // half\nx(); \n</script>"},
          {"a division alone on its line", kAllSteps,
           js + "\nh = (a + b) / 2;   \n\n// c\n</script>", js + "\nh = (a + b) / 2;\n</script>"},
          {"a comment right after the parenthesis", kComments, js + "\nf(a) // c\n</script>",
           js + "\nf(a) \n</script>"},
      });
}

TEST_F(ScriptBlocksTest, CComments) {
  const std::string js = "<script language=\"JavaScript\">";
  RunCases(
      OptimizeScriptBlock,
      {
          {"a line comment keeps its line end", kComments, js + "\na = 1 // c\nb = 2\n</script>",
           js + "\na = 1 \nb = 2\n</script>"},
          {"a line comment before --> stays", kComments, js + "\n<!--\nx();\n// -->\n</script>",
           js + "\n<!--\nx();\n// -->\n</script>"},
          {"a line comment on the last line stays", kComments, js + "x(); // end</script>",
           js + "x(); // end</script>"},
          {"// in strings and regular expressions is no comment", kComments,
           js + "\nu = \"http://x\"; v = 'a//b'; r = /\\/\\//g;\n</script>",
           js + "\nu = \"http://x\"; v = 'a//b'; r = /\\/\\//g;\n</script>"},
          {"/* in a string is no comment", kComments, js + "\nt = \"image/*\"; /* c */\n</script>",
           js + "\nt = \"image/*\"; \n</script>"},
          {"the tag's src is not read as code", kAllSteps,
           "<script src=\"//host/x.js\" >\n</script>", "<script src=\"//host/x.js\" >\n</script>"},
          {"block comments before the last line comment stay", kComments,
           js + "\n/*a*/ x(); // c\n/*b*/ y();\n</script>", js + "\n/*a*/ x(); \n y();\n</script>"},
          {"without // every block comment goes", kComments, js + "\n/*a*/x();/*b*/\n</script>",
           js + "\nx();\n</script>"},
          {"a comment over lines leaves a line break", kComments,
           js + "\na = 1 /* x\n y */ b = 2\n</script>", js + "\na = 1 \n b = 2\n</script>"},
          {"a removed comment does not join words or operators", kComments,
           js + "\nvar/**/x = a/**/-/**/-b;\n</script>", js + "\nvar x = a- -b;\n</script>"},
          {"an unclosed comment stays", kComments, js + "\nx(); /* open\n</script>",
           js + "\nx(); /* open\n</script>"},
          {"a comment holding an ASP marker stays", kComments,
           js + "\nx(); /* <@wb0_A3@> */ // <@wb0_A4@>\ny();\n</script>",
           js + "\nx(); /* <@wb0_A3@> */ // <@wb0_A4@>\ny();\n</script>"},
          {"HTML comment lines stay", kComments,
           js + "\n<!-- hide it's // x\nf();\n--> // y\n</script>",
           js + "\n<!-- hide it's // x\nf();\n--> // y\n</script>"},
          {"template literals are literals", kComments,
           js + "\nt = `a // ${b /* c */} d`;\n</script>",
           js + "\nt = `a // ${b /* c */} d`;\n</script>"},
      });
}

// After "<!--" in a script's text, "<script" hides the next "</script"
// until a "-->": a comment that holds one of the three decides where the
// browser ends the script, and so stays. The cases end at their last end tag
// before and after, which is what the browser reads.
TEST_F(ScriptBlocksTest, CommentsThatMoveAnEscapedScriptsEndStay) {
  const std::string js = "<script language=\"JavaScript\">";
  const std::string vb = "<script language=\"VBScript\">";
  const std::vector<Case> cases = {
      {"a block comment that holds the \"-->\"", kComments,
       js + "\nd.write('<!--<script src=x>');\n/* --> */\nf();\n</script>",
       js + "\nd.write('<!--<script src=x>');\n/* --> */\nf();\n</script>"},
      {"one that holds the \"<!--\"", kComments,
       js + "\n/* <!-- */ d.write('<script>'); d.write('</script>'); // -->\n</script>",
       js + "\n/* <!-- */ d.write('<script>'); d.write('</script>'); // -->\n</script>"},
      {"one that holds the \"<script\"", kComments,
       js + "\nd.write('<!--'); /* <SCRIPT> */\nd.write('</script>-->');\n</script>",
       js + "\nd.write('<!--'); /* <SCRIPT> */\nd.write('</script>-->');\n</script>"},
      {"others in the same script go", kComments,
       js + "\nd.write('<!--<script src=x>');\n/* a */ /* --> */\n</script>",
       js + "\nd.write('<!--<script src=x>');\n /* --> */\n</script>"},
      {"a VBScript comment", kComments,
       vb + "\nd.write \"<!--<script src=x>\" ' -->\nx = 1 ' y\n</script>",
       vb + "\nd.write \"<!--<script src=x>\" ' -->\nx = 1 \n</script>"},
      {"a VBScript REM line", kComments,
       vb + "\nd.write \"<!--<script src=x>\"\nREM -->\n</script>",
       vb + "\nd.write \"<!--<script src=x>\"\nREM -->\n</script>"},
      // Without "<script" after "<!--" escaped text ends at any "</script".
      {"without a \"<script\" they go", kComments, js + "\n<!--\nx(); /* --> */\n</script>",
       js + "\n<!--\nx(); \n</script>"},
  };
  RunCases(OptimizeScriptBlock, cases);
  // The element table's entry for script is what TextContentEnd uses to find where a browser ends
  // the script.
  const ElementInfo& script = *FindElement("script");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Input and output share their opening tag, so the first > of the output also marks where the
    // input's body starts.
    const size_t body = c.out.find('>') + 1;
    // 9 is the length of "</script>". Both before and after compaction, the script's text must end
    // at the last end tag.
    EXPECT_EQ(TextContentEnd(c.in, body, script), c.in.size() - 9);
    EXPECT_EQ(TextContentEnd(c.out, body, script), c.out.size() - 9);
  }
}

// Under kEols only the CR of a CR LF pair goes, and a lone CR stays. Blanks inside template
// literal lines and backslash-continued strings are string content, not line edges.
TEST_F(ScriptBlocksTest, CBlanksAndLines) {
  RunCases(
      OptimizeScriptBlock,
      {
          {"tabs become blanks, never nothing", kSpaces, "<script>\nvar\tx;\n</script>",
           "<script>\nvar x;\n</script>"},
          {"tabs in strings stay", kSpaces, "<script>\ns = 'a\tb';\n</script>",
           "<script>\ns = 'a\tb';\n</script>"},
          {"line edges go", kSpaces, "<script>\n  \tx();  \n\t y(); \n  </script>",
           "<script>\nx();\ny();\n</script>"},
          {"lines of a template literal keep their blanks", kSpaces | kLines,
           "<script>\nt = `a  \n\n   b`;\n\n</script>", "<script>\nt = `a  \n\n   b`;\n</script>"},
          {"a continued string keeps its blanks", kSpaces,
           "<script>\ns = \"a \\\n   b\";\n</script>", "<script>\ns = \"a \\\n   b\";\n</script>"},
          {"empty lines collapse", kLines, "<script>\n\n\nx();\n\n\ny();\n\n</script>",
           "<script>\nx();\ny();\n</script>"},
          {"only the CR of a CR LF goes", kEols, "<script>\r\nx();\ry();\r\n</script>",
           "<script>\nx();\ry();\n</script>"},
      });
}

// A REM line goes whole only at the line start and only in upper case. An apostrophe comment takes
// just its own text, leaving the blank before it and the line end. A whole comment line becomes an
// empty line because kLines is off here.
TEST_F(ScriptBlocksTest, VbComments) {
  const std::string tag = "<script language=\"VBScript\">";
  RunCases(OptimizeScriptBlock,
           {
               {"a REM line goes with its line end", kComments,
                tag + "\nx = 1\nREM note\n  REM indented\ny = 2\n</script>",
                tag + "\nx = 1\ny = 2\n</script>"},
               {"a REM after code stays, lower case rem is code", kComments,
                tag + "\nx = 1 REM a\nrem b\n</script>", tag + "\nx = 1 REM a\nrem b\n</script>"},
               {"an apostrophe comment keeps the code, its blank and the line end", kComments,
                tag + "\nx = 1 ' note\ny = 2\n</script>", tag + "\nx = 1 \ny = 2\n</script>"},
               {"an apostrophe in a string stays", kComments,
                tag + "\nx = \"it's\" & y ' c\n</script>", tag + "\nx = \"it's\" & y \n</script>"},
               {"a whole comment line leaves an empty line", kComments,
                tag + "\n  ' note\nx = 1\n</script>", tag + "\n\nx = 1\n</script>"},
               {"a comment on the last line goes up to the end tag", kComments,
                tag + "x = 1 ' last</script>", tag + "x = 1 </script>"},
               {"a comment holding an ASP marker stays", kComments,
                tag + "\nx = 1 ' <@wb0_A1@>\n</script>", tag + "\nx = 1 ' <@wb0_A1@>\n</script>"},
               {"the tag's apostrophes are no comment", kComments,
                "<script language='vbscript'>\n' c\n</script>",
                "<script language='vbscript'>\n\n</script>"},
           });
}

// kSpaces drops blanks next to operators and parentheses but not between words. After &, a blank
// stays before h or o, since &h and &o begin hex and octal literals in VBScript. A blank also
// stays before a _ that continues the line.
TEST_F(ScriptBlocksTest, VbOperators) {
  const std::string tag = "<script language=vbscript>";
  RunCases(OptimizeScriptBlock,
           {
               {"blanks around operators go", kSpaces,
                tag + "\na = b + c\nIf (a <> b) Then f a, b\n</script>",
                tag + "\na=b+c\nIf(a<>b)Then f a,b\n</script>"},
               {"blanks in strings stay", kSpaces, tag + "\ns = \"x + y\" & z\n</script>",
                tag + "\ns=\"x + y\"&z\n</script>"},
               {"tabs become blanks first", kSpaces, tag + "\nDim\ta\na\t=\t1\n</script>",
                tag + "\nDim a\na=1\n</script>"},
               {"with comments kept, a comment keeps its blanks", kSpaces,
                tag + "\nx = 1 ' a + b\n</script>", tag + "\nx=1 ' a + b\n</script>"},
               {"with comments removed, the comment is not looked at", kSpaces | kComments,
                tag + "\nx = 1 ' a + b\n</script>", tag + "\nx=1 \n</script>"},
               {"& keeps the blank before h and o", kSpaces, tag + "\ns = a & hVal & oX\n</script>",
                tag + "\ns=a& hVal& oX\n</script>"},
               {"the blank before a line continuation stays", kSpaces,
                tag + "\ns = a & _\n  b\n</script>", tag + "\ns=a& _\nb\n</script>"},
               {"an ASP marker is an operand, not an operator", kSpaces,
                tag + "\nIf <@wb0_A1@> Then x = <@wb0_A2@> + 1\n</script>",
                tag + "\nIf <@wb0_A1@> Then x=<@wb0_A2@>+1\n</script>"},
           });
}

// ASP content keeps the marks that carry meaning. A leading blank before = keeps it from reading
// as <%=, VBScript keeps its leading blanks while C-like content is trimmed, and content that was
// only a comment becomes one blank instead of nothing.
TEST_F(ScriptBlocksTest, AspContentKeepsItsKind) {
  RunCases(
      OptimizeAspBlock,
      {
          {"C-like content is trimmed at both ends", kSpaces, " x++; ", "x++;"},
          {"a blank before = stays: <% = is not <%=", kSpaces, " = x == y ", " = x == y"},
          {"VBScript content keeps its leading blanks", kSpaces, " = a : If a then b",
           " =a : If a then b"},
          {"= output content keeps its =", kSpaces, "= a & b ' if x then y", "=a&b ' if x then y"},
          {"a VBScript content loses the line end after <%", kLines, "\nIf a Then\n\n\nb\n",
           "If a Then\nb\n"},
          {"a content of a comment only does not become empty", kAllSteps, "' if x then", " "},
      });
}

TEST_F(ScriptBlocksTest, AspDelimiters) {
  // Same shape as Case, but each row runs CompressAspDelimiters over a whole document, where the
  // delimiters are found in surrounding text.
  struct DelimiterCase {
    const char* what;
    unsigned steps;
    std::string in;
    std::string out;
  };
  // Only blanks and line ends right inside <% and %> go. A blank after <%= and a blank or line end
  // before = stay. Text between blocks is output and left alone, and a %> with no <% before it is
  // plain text.
  const std::vector<DelimiterCase> cases = {
      {"the blanks just inside the delimiters go", kSpaces, "a<% x %>b<%= y %>c",
       "a<%x%>b<%= y%>c"},
      {"no blank is inserted after %>", kSpaces | kLines, "<%=a%>,<%=b%>text", "<%=a%>,<%=b%>text"},
      {"a blank before = stays", kSpaces, "<% =x %>", "<% =x%>"},
      {"text that only looks like a delimiter stays", kAllSteps, "<td width=50%> x %>",
       "<td width=50%> x %>"},
      {"a blank-only block stays", kAllSteps, "<% %> <%  %>", "<% %> <%  %>"},
      {"a line holding only <% joins the code", kLines, "x\n<%\nDim a\n%>\ny", "x\n<%Dim a%>\ny"},
      {"CR LF inside the delimiters goes too", kLines, "x\r\n<%\r\nDim a\r\n%>\r\ny",
       "x\r\n<%Dim a%>\r\ny"},
      {"line ends between blocks are output text and stay", kLines, "<%=a%>\n<%=b%>\n",
       "<%=a%>\n<%=b%>\n"},
      {"a line end before = stays", kLines, "<%\n=x%>", "<%\n=x%>"},
  };
  for (const DelimiterCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetSteps(c.steps);
    std::string doc = c.in;
    CompressAspDelimiters(doc);
    EXPECT_EQ(doc, c.out);
  }
}

// The block shrinks from 43 bytes to 28, so index 21 must hold 15. That is 4 blanks around x(), 4
// for "// c", 4 for the two dropped CR LF pairs and 3 for the CRs of the three line ends that
// remain.
TEST_F(ScriptBlocksTest, SavingsOfAScriptBlock) {
  brevix::Run().statistics_on = true;
  SetSteps(kAllSteps);
  brevix::Run().lf_mode = false;
  std::string block = "<script>\r\n  x();  \r\n// c\r\n\r\ny();\r\n</script>";
  const size_t before = block.size();
  OptimizeScriptBlock(block);
  EXPECT_EQ(block, "<script>\nx();\ny();\n</script>");
  const auto& saved = Statistics().document;
  EXPECT_EQ(saved[21], static_cast<int32_t>(before - block.size()));
  EXPECT_EQ(saved[27], 4);  // the blanks around x();
  EXPECT_EQ(saved[28], 4);  // "// c"
  EXPECT_EQ(saved[30], 4);  // the comment's line, empty now
  EXPECT_EQ(saved[29], 3);
  EXPECT_EQ(saved[21], saved[27] + saved[28] + saved[29] + saved[30]);
}

TEST_F(ScriptBlocksTest, SavingsOfTheDelimitersCountOnceInTheTotal) {
  brevix::Run().statistics_on = true;
  SetSteps(kSpaces | kLines);
  // The first block loses two blanks and the second loses its two LF line ends.
  std::string doc = "<html><% x %>\n<%\ny\n%></html>";
  CompressAspDelimiters(doc);
  EXPECT_EQ(doc, "<html><%x%>\n<%y%></html>");
  const auto& saved = Statistics().document;
  EXPECT_EQ(saved[27], 2);      // the line ends, as the step's own category
  EXPECT_EQ(saved[26], 2 + 2);  // the blanks and, counted in the total, the line ends
  // document_total comes out as 4, not 6, so the line ends recorded under index 27 are not added
  // again on top of index 26.
  FinishDocumentStatistics();
  EXPECT_EQ(Statistics().document_total, 4);
}

// SetUp's reset leaves statistics_on unset here, so neither optimizer may record any saving,
// although both have work to do.
TEST_F(ScriptBlocksTest, NoStatisticsWhileTheyAreOff) {
  SetSteps(kAllSteps);
  std::string block = "<script>\n  x(); // c\n</script>";
  OptimizeScriptBlock(block);
  std::string doc = "<% x %>";
  CompressAspDelimiters(doc);
  for (int32_t v : Statistics().document) EXPECT_EQ(v, 0);
}

// A tag without >, a block without its end tag, and one ending inside an open string all come back
// unchanged rather than partly compacted. An empty ASP block stays empty.
TEST_F(ScriptBlocksTest, UnfinishedBlocksAreLeftWhole) {
  SetSteps(kAllSteps);
  for (std::string block : {std::string("<script src='x"), std::string("<script"),
                            std::string("<script>"), std::string("<script>\"x  \n")}) {
    SCOPED_TRACE(block);
    const std::string before = block;
    OptimizeScriptBlock(block);
    EXPECT_EQ(block, before);
  }
  std::string empty;
  OptimizeAspBlock(empty);
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace brevix
