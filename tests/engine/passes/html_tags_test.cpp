#include "passes/html_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace brevix {
namespace {

using namespace std::string_view_literals;

TEST(FindTagTest, NamesInAnyCaseAndNothingElse) {
  struct Case {
    std::string_view name;
    std::string_view entry;  // empty: no entry
  };
  const Case cases[] = {
      {"p", "p"},
      {"P", "p"},
      {"td", "td"},
      {"tD", "td"},
      {"TABLE", "table"},
      {"title", "title"},
      {"tItLe", "title"},
      {"frameset", "frameset"},
      {"plaintext", "plaintext"},
      {"PLAINTEXT", "plaintext"},
      {"blockquote", "blockquote"},
      {"FigCaption", "figcaption"},
      {"h1", "h1"},
      {"H6", "h6"},
      // Near names: one letter more or less, other bytes in their place.
      {"", ""},
      {"h7", ""},
      {"tabl", ""},
      {"tables", ""},
      {"plaintex", ""},
      {"plaintexts", ""},
      {"blockquotes", ""},
      {"p\0"sv, ""},
      {"b\0"sv, ""},
      {"td\0\0"sv, ""},
      {"h\x11", ""},
      {"\xD0", ""},
      {"p\xF0", ""},
      {"[", ""},
      {"@", ""},
      {"span", ""},
      {"img", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "name: \"" << c.name << "\"");
    // A buffer of the name's size: the lookup reads no byte beyond it.
    const std::vector<char> exact(c.name.begin(), c.name.end());
    const TagInfo* tag = FindTag(std::string_view(exact.data(), exact.size()));
    if (c.entry.empty()) {
      EXPECT_EQ(tag, nullptr);
    } else {
      ASSERT_NE(tag, nullptr);
      EXPECT_EQ(tag->name, c.entry);
    }
  }
}

TEST(FindTagTest, EveryEntryIsFoundByItsOwnName) {
  // The entries' indexes run from 0 to kTagCount - 1: look each name up
  // through the entry of its index, in upper case too.
  size_t found = 0;
  for (const std::string_view name :
       {"a",       "address",   "article",    "aside",      "b",        "base",     "basefont",
        "bgsound", "big",       "blockquote", "body",       "br",       "caption",  "center",
        "code",    "dd",        "details",    "dialog",     "dir",      "div",      "dl",
        "dt",      "em",        "fieldset",   "figcaption", "figure",   "font",     "footer",
        "form",    "frame",     "frameset",   "h1",         "h2",       "h3",       "h4",
        "h5",      "h6",        "head",       "header",     "hgroup",   "hr",       "html",
        "i",       "iframe",    "li",         "link",       "listing",  "main",     "menu",
        "meta",    "nav",       "nobr",       "noembed",    "noframes", "noscript", "ol",
        "p",       "plaintext", "pre",        "s",          "script",   "search",   "section",
        "small",   "strike",    "strong",     "style",      "summary",  "table",    "tbody",
        "td",      "template",  "textarea",   "tfoot",      "th",       "thead",    "title",
        "tr",      "tt",        "u",          "ul",         "xmp"}) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // A name inside a longer text, as the passes hand it over.
    const std::string text = "<" + upper + " x>";
    const TagInfo* tag = FindTag(std::string_view(text).substr(1, name.size()));
    ASSERT_NE(tag, nullptr) << name;
    EXPECT_EQ(tag->name, name);
    EXPECT_EQ(FindTag(name), tag);
    EXPECT_LT(TagIndex(tag), kTagCount);
    ++found;
  }
  EXPECT_EQ(found, kTagCount);
}

}  // namespace
}  // namespace brevix
