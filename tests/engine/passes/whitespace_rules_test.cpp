#include "passes/whitespace_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_state.h"
#include "passes/passes.h"
#include "run_state.h"
#include "styled_names.h"

namespace brevix {
namespace {

// The rules that the blank removal and the line joining share, each case
// run through both. "_" stands for the whitespace: a blank for the blank
// removal, a line end for the line joining (which turns a line end it keeps
// into a blank). The style facts are read from the case itself, after a
// style sheet that stands apart, as the pipeline reads them from the
// document. WrapLines breaks lines only between tags where a line end shows
// as nothing: its cases are written out whole.
struct Case {
  const char* what;
  std::string in;
  std::string out;  // "_" where the whitespace stays
};

std::string With(std::string s, char whitespace) {
  for (char& c : s) {
    if (c == '_') c = whitespace;
  }
  return s;
}

class WhitespaceRulesTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    State().lf_mode = true;
  }

  void ExpectBoth(const std::vector<Case>& cases) { ExpectBoth("", cases); }

  void ExpectBoth(const std::string& sheet, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      State().doc_style = ReadStyleFacts(sheet + With(c.in, ' '), "");
      std::string blanks = With(c.in, ' ');
      SpaceRemovalPass(blanks);
      EXPECT_EQ(blanks, With(c.out, ' ')) << "blank removal";
      std::string lines = With(c.in, '\n');
      JoinLines(lines);
      EXPECT_EQ(lines, With(c.out, ' ')) << "line joining";
    }
  }

  void ExpectWrapped(const std::string& sheet, uint16_t width, const std::vector<Case>& cases) {
    State().options.WrapWidth = width;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      State().doc_style = ReadStyleFacts(sheet + c.in, "");
      std::string block = c.in;
      WrapLines(block);
      EXPECT_EQ(block, c.out);
    }
  }
};

// Style sheets that put generated content on a block element's line
// ("::before", "::after", "::marker"), float it or position it out of the
// flow make its tags like any other: the whitespace inside and around it
// shows. A selector that needs a class, an id or an attribute may match any
// tag that has some, and any end tag.
TEST_F(WhitespaceRulesTest, StyleSheetsThatTakeBlocksOutOfTheirLine) {
  const std::string block = "<b>x</b>_<p>_a</p>_<b>y</b>_<div>z</div>";
  ExpectBoth({{"without such sheets", block, "<b>x</b><p>a</p><b>y</b><div>z</div>"}});
  ExpectBoth("<style>p::before{content:'*'}</style>",
             {{"generated content on P", block, "<b>x</b>_<p>_a</p>_<b>y</b><div>z</div>"}});
  const std::string floating = "<style>div.f{float:left}</style>";
  ExpectBoth(floating, {
                           {"a floating DIV", "word<div class=f>x</div>_<b>more</b>",
                            "word<div class=f>x</div>_<b>more</b>"},
                           {"other blocks", "x<p>_a</p>_<b>y</b>", "x<p>a</p><b>y</b>"},
                       });
  ExpectWrapped(floating, 8, {{"no break next to it", "<div></div><p>x", "<div></div><p>x"}});
  ExpectBoth("<style>.n::before{content:'n'}</style>",
             {{"generated content on elements with attributes", "x<h1>_a</h1>_<h1 class=n>_b",
               "x<h1>a</h1>_<h1 class=n>_b"}});
}

// Under ":empty" an element that holds whitespace differs from an empty one.
TEST_F(WhitespaceRulesTest, EmptySelectorKeepsWhitespaceThatFillsAnElement) {
  const std::string block = "<td>_</td>_<td>_x</td>_<p>_</div>";
  ExpectBoth({{"without it", block, "<td></td><td>x</td><p></div>"}});
  ExpectWrapped("", 6, {{"a break without it", "<td></td>x", "<td>\n</td>x"}});
  const std::string empty = "<style>td:empty{}</style>";
  ExpectBoth(empty, {{"with it", block, "<td>_</td><td>x</td><p></div>"}});
  ExpectWrapped(empty, 6, {{"no break inside", "<td></td>x", "<td></td>x"}});
}

// Content the parser moves into the body (an IMG or text in the head, text
// after "</body>") stands next to the HTML, HEAD and BODY tags that it then
// drops, and a TITLE after it is hidden: the whitespace next to them lies
// between content and shows.
TEST_F(WhitespaceRulesTest, DocumentTagsAfterTheBodyBegins) {
  ExpectBoth({
      {"an image in the head", "<head><title>t</title><img src=a>_</head>_<body>_Hello",
       "<head><title>t</title><img src=a>_</head>_<body>_Hello"},
      {"text in the head", "<head><title>t</title>Note_</head>_<body>_more",
       "<head><title>t</title>Note_</head>_<body>_more"},
      {"the head as usual", "<head>_<title>t</title>_</head>_<body>Hello",
       "<head><title>t</title></head><body>Hello"},
      {"a block tag after them", "<head><img src=a></head>_<body>_<p>b",
       "<head><img src=a></head>_<body><p>b"},
      {"text after the body's end", "<p>a</p><b>b</b>_</body>_c", "<p>a</p><b>b</b>_</body>_c"},
      {"an image after the html end", "<b>b</b>_</body>_</html>_<img src=a>",
       "<b>b</b>_</body>_</html>_<img src=a>"},
      {"a second BODY tag", "<body>a_<body class=x>_b", "<body>a_<body class=x>_b"},
      {"a title in the body", "<p>c_<title>t</title>_d", "<p>c_<title>t</title>_d"},
  });
  ExpectWrapped(
      "", 12,
      {
          {"no break between them", "<img src=a></head><body>b", "<img\nsrc=a></head><body>b"},
          {"a break in the head", "<html><head></head><body>b", "<html><head>\n</head>\n<body>b"},
      });
}

// The browser floats a table by align=left or align=right, as CSS "float"
// would: the text on both sides shares a line. Images, frames and objects
// float the same way, and whitespace next to them stays anyway.
TEST_F(WhitespaceRulesTest, FloatedElementsPartNoLine) {
  ExpectBoth({
      {"a table aligned right", "<p>hall.</p>_<table align=right><tr><td>x</td></tr></table>_Over",
       "<p>hall.</p><table align=right><tr><td>x</td></tr></table>_Over"},
      {"text on both sides", "<td>Some_<table align=left><tr><td>x</td></tr></table>_more",
       "<td>Some_<table align=left><tr><td>x</td></tr></table>_more"},
      {"quoted, in capitals, among other attributes",
       "<td>a_<TABLE border=1 ALIGN=\"Right\">_<tr><td>x</td></tr></TABLE>_b",
       "<td>a_<TABLE border=1 ALIGN=\"Right\"><tr><td>x</td></tr></TABLE>_b"},
      {"a centred table is a block", "<td><table align=center>_<tr><td>x</td></tr></table>_b",
       "<td><table align=center><tr><td>x</td></tr></table>b"},
      {"beside a floated one, a table without it is a block",
       "<table align=left></table>_<b>a</b>_<table width=5></table>",
       "<table align=left></table>_<b>a</b><table width=5></table>"},
      {"a paragraph is aligned, not floated", "x<p align=left>_y", "x<p align=left>y"},
      {"an image", "a_<img align=left src=i>_b", "a_<img align=left src=i>_b"},
      {"a frame", "a_<iframe align=right src=f></iframe>_b",
       "a_<iframe align=right src=f></iframe>_b"},
      {"an object, an applet, an embed",
       "a_<object align=left></object>_b_<applet align=right></applet>_c_<embed align=left>_d",
       "a_<object align=left></object>_b_<applet align=right></applet>_c_<embed align=left>_d"},
  });
}

// An element that does not render leaves the text on both sides on one
// line: "$40 <p hidden>x</p> including" must not read "$40including".
TEST_F(WhitespaceRulesTest, ElementsThatDoNotRenderPartNoLine) {
  ExpectBoth({
      {"the hidden attribute", "<p>Total: $40_<p hidden>x</p>_including",
       "<p>Total: $40_<p hidden>x</p>_including"},
      {"with a value, in capitals", "<div>a_<DIV HIDDEN=hidden>x</DIV>_b</div>",
       "<div>a_<DIV HIDDEN=hidden>x</DIV>_b</div>"},
      {"a table", "<td>a_<table hidden><tr><td>x</td></tr></table>_b",
       "<td>a_<table hidden><tr><td>x</td></tr></table>_b"},
      {"a hidden element's end tag, wherever it stands", "<p hidden>x</p><p>a</p>_b",
       "<p hidden>x</p><p>a</p>_b"},
      {"the same name unhidden is a block", "<p class=hidden>a</p>_b<p title=\"hidden\">_c",
       "<p class=hidden>a</p>b<p title=\"hidden\">c"},
      {"display:none in a style attribute", "<div>a_<div style=\"display:none\">x</div>_b",
       "<div>a_<div style=\"display:none\">x</div>_b"},
      {"display:none from a sheet",
       "<style>.n{display:none}</style><div>a_<p class=n>x</p>_b</div>",
       "<style>.n{display:none}</style><div>a_<p class=n>x</p>_b</div>"},
      {"elements the browser's own sheet hides",
       "<p>e_<template><p>x</p></template>_f_<datalist><option>x</datalist>_g_<noembed>x</noembed>"
       "_h_<noframes>x</noframes>_i_<dialog><p>x</p></dialog>_j",
       "<p>e_<template><p>x</p></template>_f_<datalist><option>x</datalist>_g_<noembed>x</noembed>"
       "_h_<noframes>x</noframes>_i_<dialog><p>x</p></dialog>_j"},
  });
}

// Text directly inside a table, outside its cells, lands before the table,
// next to the text fostered before it; whitespace alone stays in the table
// and shows nowhere.
TEST_F(WhitespaceRulesTest, TextFosteredOutOfATableKeepsItsWhitespace) {
  ExpectBoth({
      {"in the table", "<table>_Hello_<tr><td>c</td></tr></table>",
       "<table>_Hello_<tr><td>c</td></tr></table>"},
      {"in a row after a cell", "<table><tr><td>a</td>_b_<td>c</td></tr></table>",
       "<table><tr><td>a</td>_b_<td>c</td></tr></table>"},
      {"after a row", "<table><tr><td>a</td></tr>_b</table>",
       "<table><tr><td>a</td></tr>_b</table>"},
      {"in a table inside a cell", "<td><table>_x<tr><td>y</td></tr></table>",
       "<td><table>_x<tr><td>y</td></tr></table>"},
      {"whitespace alone", "<table>_<tr>_<td>a</td>_</tr>_</table>",
       "<table><tr><td>a</td></tr></table>"},
      {"text in a cell", "<table><tr><td>_a</td></tr></table>",
       "<table><tr><td>a</td></tr></table>"},
      {"text after the table", "<table><tr><td>a</td></tr></table>_b",
       "<table><tr><td>a</td></tr></table>b"},
      // What is fostered lands right before the table, after the text that
      // stands there.
      {"before a table that fosters text", "Lead_<table>Stray<tr><td>c</td></tr></table>",
       "Lead_<table>Stray<tr><td>c</td></tr></table>"},
      {"before a table that fosters an element",
       "<b>x</b>_<TABLE BORDER=1><i>y</i><tr><td>c</table>",
       "<b>x</b>_<TABLE BORDER=1><i>y</i><tr><td>c</table>"},
      {"before a table that fosters from a row", "a_<table><tr>_b_<td>c</td></tr></table>",
       "a_<table><tr>_b_<td>c</td></tr></table>"},
      {"before a table that fosters nothing", "<b>a</b>_<table><tr><td>b</td></tr></table>",
       "<b>a</b><table><tr><td>b</td></tr></table>"},
      {"after a block, before a table that fosters", "<p>a</p>_<table>b<tr><td>c</table>",
       "<p>a</p><table>b<tr><td>c</table>"},
      {"before a table that fosters after its rows",
       "a_<table><tr><td>b</td></tr>c</table>_<b>d</b>_<table><tr><td>e</td></tr><i>f</i></table>",
       "a_<table><tr><td>b</td></tr>c</table><b>d</b>_<table><tr><td>e</td></tr><i>f</i></table>"},
  });
}

// Only what the parser puts out of the table counts: the table's own tags,
// comments, hidden inputs, scripts, styles and whatever its cells and
// captions hold stay in it.
TEST(FosteringTables, WhatLandsBeforeTheTable) {
  struct Start {
    const char* text;
    bool fosters;
  };
  for (const Start& c : std::vector<Start>{
           {"<table>x<tr><td>", true},
           {"<TABLE border=1 summary=\"a>b\">\n x", true},
           {"<table><tbody><tr> x <td>", true},
           {"<table><b>x</b><tr><td>", true},
           {"<table><img src=a><tr>", true},
           {"<table><input type=text><tr>", true},
           {"<table></p><tr>", true},
           {"<table>< b<tr>", true},
           {"<table><@wb1_P0@><tr>", true},
           {"<table><tr><td>a</td></tr>late</table>", true},
           {"<table><tr><td>a</td>b<td>c</td></tr></table>", true},
           {"<table><tr><td>a</td></tr><span>x</span></table>", true},
           {"<table><caption>a</caption>b<tr><td>c</table>", true},
           {"<table><tr><td>a<table><tr><td>b</table></td></tr>c</table>", true},
           {"<table>\n<!-- x --> <caption>x", false},
           {"<table><colgroup><col><thead><tr><th>x", false},
           {"<table><form><input TYPE=Hidden><tr><td>x", false},
           {"<table><script>a<b</script><style>b{}</style><tr><td>", false},
           {"<table><@wb1_S0@><tr><td>", false},
           {"<table></tr></tbody><td>x", false},
           {"<table><tr><td>a<table>x</table>b</td></tr></table>", false},
           {"<table></table>x", false},
           {"<table><table>x", false},
           {"<table>", false},
           {"<table>   ", false},
           {"<table><!-- x", false},
           {"<tables>x", false},
           {"<tbody>x", false},
           {"table>x", false},
       }) {
    FosteringTables tables(c.text);
    EXPECT_EQ(tables.At(0), c.fosters) << c.text;
  }
  // An inner table is asked about where it starts.
  const std::string nested = "<table><tr><td>a<table>x</table></td></tr></table>";
  FosteringTables tables(nested);
  EXPECT_TRUE(tables.At(nested.find("<table>x")));
  EXPECT_FALSE(tables.At(1));
}

// With scripting off, what a NOSCRIPT in the head holds that the head
// cannot begins the body, and the document tags after it are dropped.
TEST_F(WhitespaceRulesTest, ContentANoscriptMovesIntoTheBody) {
  ExpectBoth({
      {"an image", "<head><noscript><img src=a></noscript>_</head>_<body>_Hello",
       "<head><noscript><img src=a></noscript>_</head>_<body>_Hello"},
      {"text", "<head><noscript>Enable scripts</noscript>_</head>_<body>_Hello",
       "<head><noscript>Enable scripts</noscript>_</head>_<body>_Hello"},
      {"what the head holds",
       "<head><noscript><meta name=a><style>p{}</style></noscript>_</head>_<body>Hello",
       "<head><noscript><meta name=a><style>p{}</style></noscript></head><body>Hello"},
  });
}

// What a browser reads as text stays as written, up to the end tag that
// really ends it: PLAINTEXT's to the block's end, and a script's past a
// "</script>" that its escaped text hides.
TEST_F(WhitespaceRulesTest, TextContentEndsWhereTheTokenizerEndsIt) {
  ExpectBoth({
      {"plaintext", "<plaintext>a_<p>_b</plaintext>_<p>_c", "<plaintext>a_<p>_b</plaintext>_<p>_c"},
      {"an escaped script", "<script><!--<script></script>_<p>_--></script>_<p>_b",
       "<script><!--<script></script>_<p>_--></script><p>b"},
      {"a longer name", "<xmp>a_</xmpl>_<p>_b</xmp>_<p>_c", "<xmp>a_</xmpl>_<p>_b</xmp><p>c"},
  });
}

TEST(NoscriptContent, WhatBeginsTheBody) {
  struct Content {
    const char* content;
    bool begins;
  };
  for (const Content& c : std::vector<Content>{
           {"", false},
           {" \n\t", false},
           {"<!-- a --> <LINK rel=x> <meta a><style>p{}</style><noframes>x</noframes>", false},
           {"<basefont size=3><bgsound src=a></p>", false},
           {"<img src=a>", true},
           {"x", true},
           {"<link a>x", true},
           {"</br>", true},
           {"<!-- open", true},
           {"<style>p{}", true},
           {"<style>p{}</styles><img></style>", false},
           {"<meta", true},
           {"<metal>", true},
           {"< b", true},
       }) {
    EXPECT_EQ(NoscriptContentBeginsBody(c.content), c.begins) << c.content;
  }
}

// Every block that a start tag hides or floats is named; a name may be
// named more (text that looks like such a tag), which only keeps blanks.
TEST(BlocksLeftByAttributes, NamesTheHiddenAndFloatedBlocks) {
  struct Document {
    const char* text;
    std::vector<const char*> names;
    bool exact;
  };
  for (const Document& d : std::vector<Document>{
           {"<p>no such attributes</p>", {}, true},
           {"<p hidden>x <div Hidden=''> <table align=\" RIGHT\"> <td hidden>",
            {"p", "div", "table", "td"},
            true},
           {"<table/hidden> <ul class=\"a\"hidden> <dl\nhidden\n>", {"table", "ul", "dl"}, true},
           {"<table title=\"a>b\" align=left> <p title='<b' hidden>", {"table", "p"}, true},
           {"<table align=center> <div align=left> <img align=right> <span hidden>", {}, true},
           {"<p>hidden text, align=left as text</p>", {}, true},
           {"<p>\"hidden\" <b>as it is</b> <a href=x>hidden</a>", {}, true},
           {"<td width=\"5\" align=left><img src='a' align=right><p title=\"is hidden\">",
            {},
            true},
           {"<table title='<td' align=right> <b a=\"<p\" c=\"d\" hidden>", {"table"}, true},
           {"<script>x = '<p hidden>'</script><title><div hidden></title>", {}, false},
       }) {
    uint64_t bits = 0;
    for (const char* name : d.names) bits |= BlockNameBit(name);
    // Within a longer text too, which the search reads many bytes at a time.
    for (const std::string& text : {std::string(d.text), std::string(70, 'x') + d.text + "x"}) {
      const uint64_t named = BlocksLeftByAttributes(text);
      if (d.exact) {
        EXPECT_EQ(named, bits) << text;
      } else {
        EXPECT_EQ(named & bits, bits) << text;
      }
    }
  }
}

}  // namespace
}  // namespace brevix
