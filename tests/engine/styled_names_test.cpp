#include "styled_names.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace brevix {
namespace {

// The bits of blank-separated names; "*" stands for every name.
uint32_t Bits(const std::string& names) {
  if (names == "*") return StyledTagNames("<link rel=stylesheet href=x.css>");
  std::istringstream in(names);
  uint32_t bits = 0;
  for (std::string name; in >> name;) {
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
  const std::vector<Row> rows = {
      {"a type selector", "<style>code { color: red }</style>", "code"},
      {"in any case, in a list", "<STYLE>B,STRONG{font-weight:normal}</STYLE>", "b strong"},
      {"inside a comment wrapper",
       "<style type=text/css>\n<!--\np tt { font-size: 90% }\n-->\n</style>", "tt"},
      {"descendant and pseudo-class", "<style>a:hover i, dfn::before{}</style>", "a i dfn"},
      {"classes, ids, longer names and units are no element names",
       "<style>.code {} #tt {} .kbd-x {} p { margin: 1em } cite-note {} bold {}</style>", ""},
      {"a linked style sheet may select anything", "<link rel=\"Stylesheet\" href=a.css>", "*"},
      {"an imported one too", "<style>@import url(a.css); p {}</style>", "*"},
      {"other links select nothing", "<link rel=icon href=a.ico><p>code</p>", ""},
      {"markup written by a script is no style sheet",
       "<script>document.write('<style>code{}</style>')</script>", ""},
      {"names in text", "<p>code and tt, b and i</p>", ""},
      {"an unclosed style element", "<style>samp {", "samp"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(StyledTagNames(row.document), Bits(row.names));
  }
  EXPECT_NE(Bits("*"), 0u);
  EXPECT_EQ(StyledNameBit("KBD"), StyledNameBit("kbd"));
  EXPECT_EQ(StyledNameBit("p"), 0u);
}

}  // namespace
}  // namespace brevix
