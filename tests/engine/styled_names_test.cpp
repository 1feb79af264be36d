/*
 * Checks how style sheets are read for what they could change on the page. StyledTagNames gives a
 * bitmask of the names in its own table that a sheet may select. ReadStyleFacts gathers a
 * StyleFacts record of whether whitespace must be kept, which block names become inline, which
 * attributes are selected, and where generated content, flex or grid containers, floats and
 * positions, :empty and counted children occur. Sheets come from style elements, style attributes,
 * linked and imported files beside the document, and scripts; a sheet that cannot be read makes
 * the result cover everything. The last tests run the whole document pipeline to see that the
 * passes keep what these facts protect.
 */
#include "styled_names.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine_state.h"
#include "pipeline.h"
#include "test_env.h"

namespace brevix {
namespace {

// The bits of blank-separated names; "*" stands for every name.
uint32_t Bits(const std::string& names) {
  // A linked sheet with no document path can never be read, so its result is the all-names mask,
  // and "*" then equals whatever StyledTagNames returns for such a case.
  if (names == "*") return StyledTagNames("<link rel=stylesheet href=x.css>");
  std::istringstream in(names);
  uint32_t bits = 0;
  for (std::string name; in >> name;) {
    // A name missing from the table would add no bit and pass silently, so each name must map to a
    // nonzero bit.
    EXPECT_NE(StyledNameBit(name), 0u) << name;
    bits |= StyledNameBit(name);
  }
  return bits;
}

TEST(StyledNamesTest, FindsTheNamesAStyleSheetMaySelect) {
  struct Row {
    const char* what;
    std::string document;
    std::string names;
  };
  // An empty list means the document selects none of the table's names. "*" is expected wherever
  // the sheet cannot be fully known: links, imports, pseudo-classes counting by type, and sheets a
  // script writes, links or creates.
  const std::vector<Row> rows = {
      {"a type selector", "<style>code { color: red }</style>", "code"},
      {"in any case, in a list", "<STYLE>B,STRONG{font-weight:normal}</STYLE>", "b strong"},
      {"inside a comment wrapper",
       "<style type=text/css>\n<!--\np tt { font-size: 90% }\n-->\n</style>", "tt"},
      {"descendant and pseudo-class", "<style>a:hover i, dfn::before{}</style>", "a i dfn"},
      {"classes, ids, longer names and units are no element names",
       "<style>.code {} #tt {} .kbd-x {} p { margin: 1em } cite-note {} bold {}</style>", ""},
      {"at-rules, escapes, functions and names with other letters neither",
       "<style>@font{} \\b{} i(x){} sub\xC3\xA9{} \xC3\xA9"
       "em{} p{color:red}\nu</style>",
       "u"},
      {"a linked style sheet may select anything", "<link rel=\"Stylesheet\" href=a.css>", "*"},
      {"a pseudo-class that counts by type sees every name",
       "<style>p :first-of-type{color:red}</style>", "*"},
      {"the other ones that count by type",
       "<style>li:LAST-OF-TYPE{} x:only-of-type{} y:nth-of-type(2n+1){} "
       "z:nth-last-of-type(1){}</style>",
       "*"},
      {"names in comments select nothing", "<style>/* <em> */ p { color: red } /* b, i */</style>",
       ""},
      {"a comment ends at its first end", "<style>/* em */ tt { } /* code */</style>", "tt"},
      {"comment marks inside a string are no comment",
       "<style>a::after { content: \"/*\" } em { }</style>", "a em"},
      {"an imported one too", "<style>@import url(a.css); p {}</style>", "*"},
      {"other links select nothing", "<link rel=icon href=a.ico><p>code</p>", ""},
      {"a sheet written by a script cannot be read",
       "<script>document.write('<style>code{}</style>')</script>", "*"},
      {"nor one a script adds as markup",
       "<script>x.innerHTML = '<link rel=\"stylesheet\" href=a.css>'</script>", "*"},
      {"a script that writes no sheet", "<script>document.write('<b>code</b>')</script>", ""},
      {"a script whose escaped text hides its first end tag",
       "<script>d.write('<!--<script>'); d.write('</script>');"
       " d.write('<style>code{}</style>')</script>",
       "*"},
      {"a script that makes a STYLE element to fill",
       "<p>x</p><script>var s = document.createElement('style');\n"
       "s.innerHTML = '.row{display:grid}'; document.head.appendChild(s)</script>",
       "*"},
      {"or a LINK element, with blanks and in any quotes",
       "<script>l = document.createElement ( \"LINK\" ); l.rel = 'style' + 'sheet'</script>", "*"},
      {"a script that makes other elements",
       "<script>document.createElement('styles'); document.createElement('linked');"
       " document.createElement(style)</script>",
       ""},
      {"a preloaded sheet made a style sheet when loaded",
       "<link rel=preload as=style href=a.css onload=\"this.rel='stylesheet'\">", "*"},
      {"a preloaded sheet nothing applies", "<link rel=preload as=style href=a.css>", ""},
      {"names in text", "<p>code and tt, b and i</p>", ""},
      {"an unclosed style element", "<style>samp {", "samp"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The whole mask is compared, so an extra name fails a row as surely as a missing one.
    EXPECT_EQ(StyledTagNames(row.document), Bits(row.names));
  }
  // Guards the "*" rows: if the all-names mask were zero, they would match an empty result.
  EXPECT_NE(Bits("*"), 0u);
  // Lookups ignore case, and p has no bit in this table, which is why rows that select p add
  // nothing.
  EXPECT_EQ(StyledNameBit("KBD"), StyledNameBit("kbd"));
  EXPECT_EQ(StyledNameBit("p"), 0u);
}

// A selector that names no element reaches every element it may match, as
// far as the rule gives that element a box that shows or a line of its
// own; a rule that leaves the box as an inline element has it does not.
TEST(StyledNamesTest, SelectorsThatNameNoElementReachEveryName) {
  struct Row {
    const char* what;
    std::string sheet;
    std::string names;
  };
  // Rows that set only zero or none, the defaults every inline box already has, or properties that
  // draw nothing reach no name. So do selectors that need a class, id or attribute on the element
  // itself, and those that style only generated boxes.
  const std::vector<Row> rows = {
      {"any element with padding", "* { padding: 2px }", "*"},
      {"any element inside one", "p * { border: 1px solid }", "*"},
      {"... or inside a class", ".labels * { margin-left: 1em }", "*"},
      {"every element but one", ":not(i) { background: #eee }", "*"},
      {"a list inside", ":where(.note b, li) { background-color: yellow }", "*"},
      {"a namespace", "*|* { outline: 1px dotted }", "*"},
      {"a shadow", "div > * { box-shadow: 0 0 2px red }", "*"},
      {"one side of a margin", "* { margin: 0 0 1em }", "*"},
      {"a block box", "* { display: block }", "*"},
      {"a float", "* { float: left }", "*"},
      {"a moved box", "* { position: relative; top: 2px }", "*"},
      {"a raised baseline", "* { vertical-align: middle }", "*"},
      {"a font size", "* { font-size: 1.2em }", "*"},
      {"a line height", "* { line-height: 3 }", "*"},
      {"zero edges", "* { margin: 0; padding: 0 !important; border: 0px }", ""},
      {"no edges", "* { border: none; background: transparent; outline: 0; box-shadow: none }", ""},
      {"what every inline box has anyway",
       "* { display: inline; float: none; position: static; vertical-align: baseline; "
       "font-size: inherit; line-height: unset; margin: initial }",
       ""},
      {"what no box shows", "* { box-sizing: border-box; color: red; border-collapse: collapse }",
       ""},
      {"a class on the element itself", ".note, #top, [title] { padding: 1em }", ""},
      {"generated boxes", "*::before, :after { margin: 1em; content: none }", ""},
  };
  // Each sheet is wrapped in a style element before reading.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(StyledTagNames("<style>" + row.sheet + "</style>"), Bits(row.names));
  }
}

// The facts a document sets that the whitespace, line and attribute passes
// consult; "*" for every block name, a list of names otherwise.
struct Facts {
  // The first three StyleFacts fields written as text, for Expected to turn into bits.
  bool whitespace_kept = false;
  std::string inline_blocks;
  std::string attributes;
};

// Concatenates unit times copies; used to build group nesting a hundred thousand levels deep.
std::string Repeat(std::string_view unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

// Every block name: what a selector that names no element gives.
uint64_t AllBlocks() {
  // The empty path keeps files out of the reading.
  return ReadStyleFacts("<style>*{display:inline}</style>", "").inline_blocks;
}

StyleFacts Expected(const Facts& f) {
  // Every field but these three stays at its default, to match what WithoutNames keeps. "*"
  // expands to the whole AllBlocks mask rather than one bit, and each other name must have a bit
  // so that a typo cannot go unnoticed.
  StyleFacts facts;
  facts.whitespace_kept = f.whitespace_kept;
  std::istringstream blocks(f.inline_blocks);
  for (std::string name; blocks >> name;) {
    const uint64_t bit = name == "*" ? AllBlocks() : BlockNameBit(name);
    EXPECT_NE(bit, 0u) << name;
    facts.inline_blocks |= bit;
  }
  std::istringstream attributes(f.attributes);
  for (std::string name; attributes >> name;) {
    EXPECT_NE(SelectedAttributeBit(name), 0u) << name;
    facts.attributes |= SelectedAttributeBit(name);
  }
  return facts;
}

// The facts of the whitespace, line and attribute passes alone.
StyleFacts WithoutNames(const StyleFacts& read) {
  // Copying into a fresh StyleFacts drops names and the render fields, so the next test compares
  // only these three.
  StyleFacts facts;
  facts.whitespace_kept = read.whitespace_kept;
  facts.inline_blocks = read.inline_blocks;
  facts.attributes = read.attributes;
  return facts;
}

TEST(StyledNamesTest, FindsWhatTheWhitespaceAndAttributePassesMustKeep) {
  struct Row {
    const char* what;
    std::string document;
    bool whitespace_kept;
    std::string inline_blocks;
    std::string attributes;
  };
  // In the display rows a class, id, attribute, universal or nested subject may be any block and
  // gives "*", while a type subject gives only its own name; only the last compound of a selector
  // counts. A white-space value read through var() counts as kept, because its value cannot be
  // known.
  const std::vector<Row> rows = {
      // white-space, by every kind of selector and in a style attribute.
      {"a type selector keeps whitespace", "<style>p { white-space: pre }</style>", true, "", ""},
      {"a class selector", "<style>div.code{white-space:pre-wrap}</style>", true, "", ""},
      {"an id selector", "<style>#out { WHITE-SPACE: Pre-Line !important }</style>", true, "", ""},
      {"an attribute selector", "<style>[lang] { white-space: break-spaces }</style>", true, "",
       ""},
      {"the longhand", "<style>td { white-space-collapse: preserve }</style>", true, "", ""},
      {"a style attribute", "<div style=\"color: red; white-space: pre-wrap\">x</div>", true, "",
       ""},
      {"inside a media query", "<style>@media screen { .x { white-space: pre } }</style>", true, "",
       ""},
      {"elements the pipeline cuts out anyway",
       "<style>pre, textarea.x { white-space: pre-wrap }</style><pre style=white-space:pre>", false,
       "", ""},
      {"values that collapse blanks",
       "<style>p { white-space: nowrap } td { white-space: normal }</style>", false, "", ""},
      {"a comment is no declaration", "<style>p { /* white-space: pre */ }</style>", false, "", ""},
      {"a value from a custom property may be pre",
       "<style>:root { --ws: pre } .x { white-space: var(--ws) }</style>", true, "", ""},
      {"the longhand from a custom property",
       "<p style=\"white-space-collapse: VAR(--keep, collapse)\">x</p>", true, "", ""},
      // display, by every kind of selector and in a style attribute.
      {"a type selector makes its block inline",
       "<style>p { display: inline } div, TD { display: inline-block }</style>", false, "p div td",
       ""},
      {"the subject counts, not its context", "<style>ul li:hover { display: inline }</style>",
       false, "li", ""},
      {"a class selector may be any block", "<style>.nav { display: inline }</style>", false, "*",
       ""},
      {"an id selector", "<style>#menu { display: none }</style>", false, "*", ""},
      {"an attribute selector", "<style>[align] { display: contents }</style>", false, "*",
       "align"},
      {"a universal one", "<style>* { display: inline }</style>", false, "*", ""},
      {"a style attribute on a block tag", "<DIV STYLE = \"display:inline\">x</DIV>", false, "div",
       ""},
      {"a style attribute on an inline tag", "<b style=\"display:inline\">x</b>", false, "", ""},
      {"inline names", "<style>span, a { display: inline }</style>", false, "", ""},
      {"values that stay blocks",
       "<style>.x { display: block } p { display: flex } li { display: list-item !important }"
       "</style>",
       false, "", ""},
      {"a nested rule may select anything", "<style>.a { & p { display: inline } }</style>", false,
       "*", ""},
      // Groups hold rules however deep they nest; other at-rules hold none.
      {"groups in groups and a rule after them",
       "<style>@media a{@supports (b){@layer c{p{display:inline}}}} li{display:inline}</style>",
       false, "p li", ""},
      {"groups that never close", "<style>@media a{@MEDIA b{td{display:inline}", false, "td", ""},
      {"groups nested a hundred thousand deep",
       "<style>" + Repeat("@media x{", 100000) + "p{display:inline}" + Repeat("}", 100000) +
           "li{display:inline}</style>",
       false, "p li", ""},
      {"a font face holds no rules", "<style>@font-face{p{display:inline}} td{display:inline}",
       false, "td", ""},
      // Attribute selectors name the attributes they select.
      {"attribute selectors", "<style>img[border=\"0\"] { outline: 1px solid } [ALIGN] {}</style>",
       false, "", "border align"},
      {"with a namespace and blanks", "<style>[ *|hspace ], font[color~=red] {}</style>", false, "",
       "hspace color"},
      {"other attributes", "<style>[data-border] {} a[href] {}</style>", false, "", ""},
      {"nothing of the kind",
       "<style>p { color: red; margin: 0 } .x { display: block }</style><p style=\"color:red\">",
       false, "", ""},
  };
  // The all-blocks mask must cover these sample block names, and span must have no block bit,
  // which the row on inline names relies on.
  for (const char* name : {"p", "div", "td", "br", "body", "li", "table", "h6"}) {
    EXPECT_NE(AllBlocks() & BlockNameBit(name), 0u) << name;
  }
  EXPECT_EQ(BlockNameBit("span"), 0u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(WithoutNames(ReadStyleFacts(row.document, "")),
              Expected({row.whitespace_kept, row.inline_blocks, row.attributes}));
  }
}

// A NameSet from blank-separated names: "*" any element, "@" any element
// with attributes, other names by their tables.
NameSet Set(const std::string& names) {
  NameSet set;
  std::istringstream in(names);
  for (std::string name; in >> name;) {
    if (name == "*") {
      set.all = true;
    } else if (name == "@") {
      set.with_attributes = true;
    } else {
      set.blocks |= BlockNameBit(name);
      set.inlines |= StyledNameBit(name);
      if (BlockNameBit(name) == 0 && StyledNameBit(name) == 0) set.others = true;
    }
  }
  return set;
}

TEST(StyledNamesTest, FindsWhatMakesWhitespaceAndEmptyElementsRender) {
  struct Row {
    const char* what;
    std::string document;
    std::string generated;
    std::string flex;
    std::string out_of_flow;  // block names, "*" for all
    bool empty_selected;
    bool children_counted;
  };
  // Generated content counts only when content makes a box: none, normal, display: none, or a
  // block-level box that does not float add nothing. A subject that needs a class, id or attribute
  // gives "@"; a negation or a nameless subject gives "*".
  const std::vector<Row> rows = {
      // Generated content.
      {"content before and after named elements",
       "<style>td::before { content: \"- \" } li:after, b::marker{content:counter(x)}</style>",
       "td li b", "", "", false, false},
      {"a subject without a name", "<style>::after { content: '*' }</style>", "*", "", "", false,
       false},
      {"one that needs a class, an id or an attribute",
       "<style>.icon:before{content:'x'} #a::after{content:'y'} [title]::after{content:'z'}"
       "</style>",
       "@", "", "", false, false},
      {"a negation needs none", "<style>:not(.x)::before { content: 'x' }</style>", "*", "", "",
       false, false},
      {"a span is a name of neither table", "<style>span::before { content: 'x' }</style>", "span",
       "", "", false, false},
      {"content that makes nothing",
       "<style>p::before { content: none } p::after { content: normal } "
       "h1::after { content: 'x'; display: none }</style>",
       "", "", "", false, false},
      {"a block-level box shows like a block",
       "<style>.cf:after { content: ''; display: table; clear: both } "
       "div::before { content: '.'; display: block }</style>",
       "", "", "", false, false},
      {"unless it floats", "<style>.cf::after { content: ''; display: block; float: left }</style>",
       "@", "", "*", false, false},
      {"content on an element itself", "<style>p { content: 'x' }</style>", "", "", "", false,
       false},
      {"a nested rule", "<style>.a { &::before { content: 'x' } }</style>", "*", "", "", false,
       false},
      // Flex and grid containers.
      {"flex and grid by name",
       "<style>ul { display: flex } p { display: inline-grid } nav { display: -webkit-box }"
       "</style>",
       "", "ul p nav", "", false, false},
      {"by class, and a value that cannot be read",
       "<style>.row { display: flex } div { display: var(--d) }</style>", "", "@ div", "", false,
       false},
      {"in a style attribute", "<span style=\"display:inline-flex\">x</span>", "", "span", "",
       false, false},
      {"other display values", "<style>p { display: block } .x { display: inline }</style>", "", "",
       "", false, false},
      // Floats and positions.
      {"floated or positioned blocks",
       "<style>div { float: left } h2 { position: absolute } td { position: FIXED }</style>", "",
       "", "div h2 td", false, false},
      {"by class", "<style>.side { float: right }</style>", "", "", "*", false, false},
      {"in a style attribute", "<P style=\"position:fixed\">x</P>", "", "", "p", false, false},
      {"positions and floats that keep the flow",
       "<style>div { float: none; position: relative } p { position: sticky }</style>", "", "", "",
       false, false},
      // :empty and counted children.
      {":empty anywhere", "<style>td:EMPTY { background: red }</style>", "", "", "", true, false},
      {"children counted by an unnamed compound",
       "<style>.list > :first-child { margin: 0 }</style>", "", "", "", false, true},
      {"an adjacent sibling of anything", "<style>h2 + * { margin-top: 0 }</style>", "", "", "",
       false, true},
      {"a child of a class", "<style>.x > * { padding: 1px }</style>", "", "", "", false, true},
      {"a position alone", "<style>:nth-child(2n) { color: red }</style>", "", "", "", false, true},
      {"a class before a sibling combinator", "<style>.a ~ p { color: red }</style>", "", "", "",
       false, true},
      {"combinators inside a pseudo-class",
       "<style>:is(h2 + *) { margin: 0 } .card:has(> img) { padding: 0 }</style>", "", "", "",
       false, true},
      {"named compounds only",
       "<style>li:first-child { } h2 + p { } ul > li { } .nav > li { } .a .b { } "
       ".nav-child { }</style>",
       "", "", "", false, false},
  };
  // Only the five render fields are compared: the other four are cleared on the read facts and
  // left at their defaults in expected. out_of_flow takes block names only, with "*" meaning the
  // AllBlocks mask.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    StyleFacts expected;
    expected.generated = Set(row.generated);
    expected.flex = Set(row.flex);
    if (row.out_of_flow == "*") {
      expected.out_of_flow_blocks = AllBlocks();
    } else {
      std::istringstream in(row.out_of_flow);
      for (std::string name; in >> name;) expected.out_of_flow_blocks |= BlockNameBit(name);
    }
    expected.empty_selected = row.empty_selected;
    expected.children_counted = row.children_counted;
    StyleFacts read = ReadStyleFacts(row.document, "");
    read.names = 0;
    read.whitespace_kept = false;
    read.inline_blocks = 0;
    read.attributes = 0;
    EXPECT_EQ(read, expected);
  }
}

// The second argument of Has marks an element with attributes: "@" answers yes only then, "*"
// answers yes always, and an empty set never does.
TEST(StyledNamesTest, NameSetsAnswerForNamesAndAttributes) {
  const NameSet named = Set("td b span");
  EXPECT_TRUE(named.Has("TD", false));
  EXPECT_TRUE(named.Has("b", false));
  EXPECT_TRUE(named.Has("span", true));
  EXPECT_FALSE(named.Has("p", true));
  EXPECT_TRUE(Set("nav").Has("article", false)) << "any name of neither table";
  EXPECT_FALSE(Set("nav").Has("i", false));
  EXPECT_TRUE(Set("@").Has("p", true));
  EXPECT_FALSE(Set("@").Has("p", false));
  EXPECT_TRUE(Set("*").Has("i", false));
  EXPECT_TRUE(NameSet{}.Empty());
  EXPECT_FALSE(NameSet{}.Has("p", true));
}

// Each test gets its own temporary directory. Read gives the document the path of page.html inside
// it, so relative hrefs resolve to files written there. Everything is the result for a sheet that
// cannot be read, and it needs no files.
class LinkedSheetsTest : public EngineStateTest {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Write(const std::string& name, const std::string& content) const {
    testenv::WriteFile(Path(name), content);
  }
  StyleFacts Read(const std::string& document) const {
    return ReadStyleFacts(document, Path("page.html"));
  }
  static StyleFacts Everything() { return ReadStyleFacts("<link rel=stylesheet href=x.css>", ""); }

  testenv::TempDir dir_;
};

TEST_F(LinkedSheetsTest, ReadsSheetsBesideTheDocument) {
  // main.css imports more.css by a bare name, which only resolves relative to css/.
  std::filesystem::create_directory(Path("css"));
  Write("inert.css", "p { color: red } .x { display: block }");
  Write("inline.css", "p { display: inline } code { color: red }");
  Write("css/main.css", "@import \"more.css\";\n[border] { }");
  Write("css/more.css", ".x { white-space: pre }");

  // A sheet that sets nothing of interest gives empty facts, while inline.css both makes p inline
  // and selects code.
  EXPECT_EQ(Read("<link rel=stylesheet href=inert.css>"), StyleFacts{});
  StyleFacts inline_p;
  inline_p.names = StyledNameBit("code");
  inline_p.inline_blocks = BlockNameBit("p");
  EXPECT_EQ(Read("<link href=\"inline.css\" rel=\"stylesheet\">"), inline_p);
  // An import is read relative to the sheet that holds it.
  StyleFacts imported;
  imported.whitespace_kept = true;
  imported.attributes = SelectedAttributeBit("border");
  EXPECT_EQ(Read("<link rel=stylesheet href=css/main.css>"), imported);
  EXPECT_EQ(Read("<style>@import url(\"css/main.css\");</style>"), imported);
  // A media list after the url does not stop the import from being read.
  EXPECT_EQ(Read("<style>@import url(inline.css) screen</style>"), inline_p);
  // Without a document path nothing can be read.
  EXPECT_EQ(ReadStyleFacts("<link rel=stylesheet href=inert.css>", ""), Everything());
  // A preloaded sheet that its handler applies is read like a linked one.
  Write("css/pre.css", ".x { white-space: pre }");
  StyleFacts kept;
  kept.whitespace_kept = true;
  EXPECT_EQ(Read("<link rel=\"preload\" href=\"css/pre.css\" as=\"style\" "
                 "onload=\"this.onload=null;this.rel='stylesheet'\">"),
            kept);
  // Without an onload handler that switches rel, a preload applies nothing and gives empty facts.
  EXPECT_EQ(Read("<link rel=preload as=style href=css/pre.css>"), StyleFacts{});
}

TEST_F(LinkedSheetsTest, SheetsThatCannotBeReadSetEverything) {
  Write("inert.css", "p { color: red }");
  // One byte over 1 << 20, so the sheet counts as too large to read.
  Write("large.css", std::string((1 << 20) + 1, ' '));
  Write("loop.css", "@import 'loop.css';");
  std::filesystem::create_directory(Path("folder.css"));
  // Each document links or imports a sheet that is missing, too large, a directory, an import of
  // itself, outside the document's folder, carrying a query, or named by no href. Every one must
  // give the same all-covering facts as an unreadable link.
  const std::vector<std::string> documents = {
      "<link rel=stylesheet href=missing.css>",
      "<link rel=stylesheet href=large.css>",
      "<link rel=stylesheet href=folder.css>",
      "<link rel=stylesheet href=loop.css>",
      "<link rel=stylesheet href=\"http://example.com/inert.css\">",
      "<link rel=stylesheet href=\"/inert.css\">",
      "<link rel=stylesheet href=\"inert.css?v=2\">",
      "<link rel=stylesheet>",
      "<style>@import url(missing.css);</style>",
      // A base address sends relative links elsewhere.
      "<base href=\"http://example.com/\"><link rel=stylesheet href=inert.css>",
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    EXPECT_EQ(Read(document), Everything());
  }
  // A link that is no style sheet is ignored, even when its target is missing.
  EXPECT_EQ(Read("<link rel=icon href=missing.ico>"), StyleFacts{});
}

// A sheet that sets nothing the passes care about changes no byte of what
// they write.
TEST_F(LinkedSheetsTest, AnInertSheetChangesNothing) {
  // The sheet sets only a colour, a block display and a selector on href, none of which the passes
  // consult.
  Write("inert.css", "p { color: navy } .x { display: block } a[href] { }");
  CompressionOptions& o = State().options;
  o.StripSpaces = o.OptimizeLines = o.StripBlankLines = o.StripEmpties = o.EMToI = 1;
  o.StripQuotes = o.StripClosingP = 1;
  o.WordWrap = 40;
  const std::string body =
      "<body>\n<p align=\"left\">Some   <em>text</em>  </p>\n\n<div> and   more\n</div>"
      "<p><img src=a.png border=\"0\" alt=\"\"> <b></b> end</p>\n</body></html>\n";
  // Runs the pipeline from the page file on disk and reads the result back; each run must succeed
  // and shrink the page.
  const auto compress = [&](const std::string& head) {
    const std::string page = "<html><head>" + head + "</head>" + body;
    Write("page.html", page);
    std::string doc = Path("page.html");
    RunDocumentPipeline(doc, "page.html", Path("out.html"), false);
    EXPECT_EQ(State().last_error, kOk);
    std::string out = testenv::ReadFile(Path("out.html"));
    EXPECT_LT(out.size(), page.size());
    return out;
  };
  // A link of the same length that brings in no sheet, so that lines wrap
  // alike.
  std::string without = compress("<link rel=stylesheex href=inert.css>");
  // Restores the rel spelling so the two outputs can be compared byte for byte.
  without.replace(without.find("stylesheex"), 10, "stylesheet");
  EXPECT_EQ(compress("<link rel=stylesheet href=inert.css>"), without);

  // The same sheet, missing, keeps what the passes would have taken.
  EXPECT_GT(compress("<link rel=stylesheet href=gone.css>").size(), without.size());
}

// The passes ask the facts of the document at hand: what a sheet may make
// render differently stays as written.
TEST_F(LinkedSheetsTest, PassesKeepWhatTheSheetsMayRender) {
  struct Row {
    const char* what;
    std::string document;
    std::string kept;
  };
  // Each row's kept text must appear unchanged in the output. Each row shows one pass held back by
  // one fact: kept blanks, blocks made inline, a selected attribute, or a selector naming no
  // element that adds padding.
  const std::vector<Row> rows = {
      {"a pseudo-class that counts by type",
       "<style>p :first-of-type{color:red}</style><p><i>a</i> <em>b</em></p>", "<em>b</em>"},
      {"blanks under a class rule; those inside tags still go",
       "<style>.c{white-space:pre}</style><div   class=c\n>a  b\n\n  c</div >",
       "<div class=c>a  b\n\n  c</div>"},
      {"blanks under a type rule", "<style>p { white-space: pre }</style><p>a  b\n  c\n</p>\n<p>d",
       "<p>a  b\n  c\n</p>\n<p>d"},
      {"blanks under a style attribute",
       "<div style=\"white-space: pre-wrap\">\na  b  </div>  <div> c</div>",
       "\na  b  </div>  <div> c</div>"},
      {"line ends next to paragraphs made inline",
       "<style>p { display: inline }</style><p>a</p>\n<p>b</p>", "a</p> <p>b</p>"},
      {"blanks next to divisions made inline",
       "<style>div { display: inline }</style><div>a</div> <div>b</div>", "a</div> <div>b"},
      {"a selected image border",
       "<style>img[border=\"0\"]{outline:2px solid}</style><p>"
       "<img src=a.png border=0 alt=\"\"> x</p>",
       "<img src=a.png border=0 alt=\"\">"},
      {"a selected colour",
       "<style>[color]{display:block;height:1em}</style><p>a<font color=red></font>b",
       "<font color=red></font>"},
      {"elements with padding from a selector that names none",
       "<style>.labels * { padding: 0 4px }</style><p class=labels><b>a</b><b>b</b><u></u>",
       "<b>a</b><b>b</b><u></u>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Fresh state per row, so one row's facts and options cannot leak into the next.
    State() = RunState{};
    CompressionOptions& o = State().options;
    o.StripSpaces = o.OptimizeLines = o.StripBlankLines = o.StripEmpties = o.EMToI = 1;
    o.StripQuotes = 1;
    o.WordWrap = 254;
    std::string doc = "<html><head>" + row.document + "</body></html>\n";
    // Here the document text itself is passed, and the result is checked in doc afterwards.
    RunDocumentPipeline(doc, "page.html", "unused.html", true);
    EXPECT_NE(doc.find(row.kept), std::string::npos) << doc;
  }
  // Names in comments select nothing.
  State() = RunState{};
  State().options.EMToI = 1;
  // The em named inside the comment is not selected, so EMToI still turns the element into I,
  // while the style text stays as written.
  std::string doc = "<html><style>/* <em> */</style><p><em>b</em></p></html>";
  RunDocumentPipeline(doc, "page.html", "unused.html", true);
  EXPECT_EQ(doc, "<html><style>/* <em> */</style><p><I>b</I></p></html>");
}

}  // namespace
}  // namespace brevix
