#include "styled_names.h"

#include <iterator>

#include "run_state.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;

// The names the tag conversions read and write and the empty tag pass
// removes or merges, in lower case; a name's bit is 1 << its index.
constexpr std::string_view kNames[] = {"a",      "address", "b",    "big", "blink", "cite", "code",
                                       "dfn",    "em",      "font", "i",   "kbd",   "samp", "small",
                                       "strike", "strong",  "sub",  "sup", "tt",    "u",    "var"};
static_assert(std::size(kNames) <= 32);
constexpr uint32_t kAllNames = (uint32_t{1} << std::size(kNames)) - 1;

bool IsCssNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether `lower_name` stands in `css` as a word that may be a type
// selector: not part of a longer name, a class, an id or a function.
bool NamesElement(std::string_view css, std::string_view lower_name) {
  for (size_t at = FindNoCase(css, lower_name, 0); at != kNone;
       at = FindNoCase(css, lower_name, at + 1)) {
    const size_t end = at + lower_name.size();
    if (at > 0 && (IsCssNameChar(css[at - 1]) || css[at - 1] == '.' || css[at - 1] == '#' ||
                   css[at - 1] == '@' || css[at - 1] == '\\')) {
      continue;
    }
    if (end < css.size() && (IsCssNameChar(css[end]) || css[end] == '(')) continue;
    return true;
  }
  return false;
}

// Whether the LINK tag at `tag` brings in a style sheet.
bool LinksStyleSheet(std::string_view text, const HtmlTag& tag) {
  size_t at = tag.name_end;
  TagAttribute attr;
  while (NextAttribute(text, &at, &attr)) {
    const std::string_view name = text.substr(attr.name, attr.name_end - attr.name);
    const std::string_view value = text.substr(attr.value, attr.value_end - attr.value);
    if (name.size() == 3 && MatchesNoCase(name, 0, "rel") &&
        FindNoCase(value, "stylesheet", 0) != kNone)
      return true;
  }
  return false;
}

}  // namespace

uint32_t StyledNameBit(std::string_view name) {
  for (size_t i = 0; i < std::size(kNames); ++i) {
    if (name.size() == kNames[i].size() && MatchesNoCase(name, 0, kNames[i])) {
      return uint32_t{1} << i;
    }
  }
  return 0;
}

uint32_t StyledTagNames(std::string_view document) {
  uint32_t styled = 0;
  size_t at = 0;
  HtmlTag tag;
  while (styled != kAllNames && NextTag(document, &at, &tag)) {
    if (tag.is_end_tag) continue;
    if (TagNameIs(document, tag, "link")) {
      if (LinksStyleSheet(document, tag)) styled = kAllNames;
      continue;
    }
    if (!TagNameIs(document, tag, "style")) continue;
    // NextTag passed over the element's content; it ends at "</style".
    const size_t close = FindNoCase(document, "</style", tag.end);
    const std::string_view css =
        document.substr(tag.end, (close == kNone ? document.size() : close) - tag.end);
    if (FindNoCase(css, "@import", 0) != kNone) {
      styled = kAllNames;
      break;
    }
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (NamesElement(css, kNames[i])) styled |= uint32_t{1} << i;
    }
  }
  return styled;
}

bool DocumentStyles(std::string_view name) {
  // Most documents style none of the names; no need to look the name up.
  const uint32_t styled = Run().doc_styled_names;
  return styled != 0 && (styled & StyledNameBit(name)) != 0;
}

}  // namespace brevix
