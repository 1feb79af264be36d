#pragma once

// What the HTML parser and the default style sheet make of each element:
// one table that every reader of tags asks, and one way to pass over the
// content of an element whose content is text.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

namespace brevix {

namespace element {

enum Property : uint16_t {
  // The content is text up to the element's own end tag: no tag, comment
  // or entity inside counts (STYLE, XMP, IFRAME, NOEMBED, NOFRAMES).
  kRawText = 1 << 0,
  // Text up to the own end tag, but entities count (TITLE, TEXTAREA).
  kEscapableText = 1 << 1,
  // SCRIPT: raw text in which "<!--" and "<script" can hide the end tag.
  kScriptText = 1 << 2,
  // PLAINTEXT: text to the end of the document.
  kEndlessText = 1 << 3,
  // NOSCRIPT: raw text where scripts run, markup where they do not.
  kTextWhereScripting = 1 << 4,
  kVoid = 1 << 5,  // no content and no end tag
  // Its box is a block, a list item or a table part: it separates the
  // inline text before it from the text after it.
  kBlock = 1 << 6,
  kHidden = 1 << 7,             // the default style sheet does not show it
  kHiddenWithoutOpen = 1 << 8,  // DIALOG: hidden until it has `open`
};

// What every browser reads as text after the start tag.
inline constexpr uint16_t kTextContent = kRawText | kEscapableText | kScriptText | kEndlessText;

}  // namespace element

struct ElementInfo {
  std::string_view name;  // lower case
  uint16_t properties;
};

namespace element_table {

using namespace element;
constexpr uint16_t kHiddenRaw = kRawText | kHidden;
constexpr uint16_t kVoidHidden = kVoid | kHidden;

// Sorted by name.
inline constexpr ElementInfo kElements[] = {
    {"address", kBlock},
    {"area", kVoidHidden},
    {"article", kBlock},
    {"aside", kBlock},
    {"base", kVoidHidden},
    {"basefont", kVoidHidden},
    {"bgsound", kVoid},
    {"blockquote", kBlock},
    {"body", kBlock},
    {"br", kVoid},
    {"caption", kBlock},
    {"center", kBlock},
    {"col", kVoid | kBlock},
    {"colgroup", kBlock},
    {"datalist", kHidden},
    {"dd", kBlock},
    {"details", kBlock},
    {"dialog", kBlock | kHiddenWithoutOpen},
    {"dir", kBlock},
    {"div", kBlock},
    {"dl", kBlock},
    {"dt", kBlock},
    {"embed", kVoid},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"footer", kBlock},
    {"form", kBlock},
    {"frame", kVoid | kBlock},
    {"frameset", kBlock},
    {"h1", kBlock},
    {"h2", kBlock},
    {"h3", kBlock},
    {"h4", kBlock},
    {"h5", kBlock},
    {"h6", kBlock},
    {"head", kHidden},
    {"header", kBlock},
    {"hgroup", kBlock},
    {"hr", kVoid | kBlock},
    {"html", kBlock},
    {"iframe", kRawText},
    {"img", kVoid},
    {"input", kVoid},
    {"keygen", kVoid},
    {"legend", kBlock},
    {"li", kBlock},
    {"link", kVoidHidden},
    {"listing", kBlock},
    {"main", kBlock},
    {"menu", kBlock},
    {"meta", kVoidHidden},
    {"nav", kBlock},
    {"noembed", kHiddenRaw},
    {"noframes", kHiddenRaw},
    {"noscript", kTextWhereScripting},
    {"ol", kBlock},
    {"optgroup", kBlock},
    {"p", kBlock},
    {"param", kVoidHidden},
    {"plaintext", kEndlessText | kBlock},
    {"pre", kBlock},
    {"rp", kHidden},
    {"script", kScriptText | kHidden},
    {"search", kBlock},
    {"section", kBlock},
    {"source", kVoid},
    {"style", kHiddenRaw},
    {"summary", kBlock},
    {"table", kBlock},
    {"tbody", kBlock},
    {"td", kBlock},
    {"template", kHidden},
    {"textarea", kEscapableText},
    {"tfoot", kBlock},
    {"th", kBlock},
    {"thead", kBlock},
    {"title", kEscapableText | kHidden},
    {"tr", kBlock},
    {"track", kVoid},
    {"ul", kBlock},
    {"wbr", kVoid},
    {"xmp", kRawText | kBlock},
};
static_assert(std::is_sorted(std::begin(kElements), std::end(kElements),
                             [](const ElementInfo& a, const ElementInfo& b) {
                               return a.name < b.name;
                             }));

// The elements whose content is text in some browser, for the readers that
// ask of every start tag: few names, and most tags fail on the first letter.
inline constexpr size_t kTextElementCount = static_cast<size_t>(
    std::count_if(std::begin(kElements), std::end(kElements), [](const ElementInfo& e) {
      return (e.properties & (kTextContent | kTextWhereScripting)) != 0;
    }));
inline constexpr auto kTextElements = [] {
  std::array<ElementInfo, kTextElementCount> text{};
  size_t k = 0;
  for (const ElementInfo& e : kElements) {
    if ((e.properties & (kTextContent | kTextWhereScripting)) != 0) text[k++] = e;
  }
  return text;
}();
// The text elements by first letter and length, as index + 1 (0: none);
// only NOFRAMES and NOSCRIPT share both, and the third letter parts them.
constexpr size_t kLongestTextName = 9;
inline constexpr auto kTextByLetterAndLength = [] {
  std::array<std::array<uint8_t, kLongestTextName + 1>, 26> slots{};
  for (size_t i = 0; i < kTextElements.size(); ++i) {
    const std::string_view name = kTextElements[i].name;
    uint8_t& slot = slots[static_cast<size_t>(name[0] - 'a')][name.size()];
    if (slot == 0 || name[2] < kTextElements[slot - 1].name[2]) slot = static_cast<uint8_t>(i + 1);
  }
  return slots;
}();
inline constexpr auto kTextFirstLetter = [] {
  std::array<bool, 256> first{};
  for (const ElementInfo& e : kTextElements) {
    first[static_cast<unsigned char>(e.name[0])] = true;
    first[static_cast<unsigned char>(e.name[0] - 'a' + 'A')] = true;
  }
  return first;
}();
static_assert(std::all_of(kTextElements.begin(), kTextElements.end(), [](const ElementInfo& e) {
  return e.name.size() >= 3 && e.name.size() <= kLongestTextName;
}));

}  // namespace element_table

// The entry of an element name in any case, or null.
const ElementInfo* FindElement(std::string_view name);

// The entry of the element named from `name` to `name_end` in `text` when
// some browser reads its content as text (TextContentEnd finds its end), or
// null.
inline const ElementInfo* TextElementNamed(std::string_view text, size_t name, size_t name_end) {
  using element_table::kTextElements;
  const unsigned char first = static_cast<unsigned char>(text[name]);
  const size_t length = name_end - name;
  if (!element_table::kTextFirstLetter[first] || length < 3 ||
      length > element_table::kLongestTextName) {
    return nullptr;
  }
  const uint8_t slot = element_table::kTextByLetterAndLength[(first | 0x20) - 'a'][length];
  if (slot == 0) return nullptr;
  // The entry the third letter gives, or the one after it of the same
  // letter and length.
  for (size_t k = slot - 1; k < kTextElements.size(); ++k) {
    const ElementInfo& e = kTextElements[k];
    if (e.name.size() != length || e.name[0] != (first | 0x20)) return nullptr;
    size_t i = 1;
    while (i < length && (text[name + i] | 0x20) == e.name[i]) ++i;
    if (i == length) return &e;
  }
  return nullptr;
}

// Whether every browser reads the content after a start tag of `e` as text.
inline bool HoldsText(const ElementInfo* e) {
  return e != nullptr && (e->properties & element::kTextContent) != 0;
}

// The first end tag "</name" (`lower` gives "</name") at or after `from`
// whose name ends there or at the text's end (the end tag is then
// unfinished), or npos.
size_t FindEndTag(std::string_view text, std::string_view lower, size_t from);

// Where the text content of `e` that begins at `from` ends: the "<" of the
// end tag that ends it, or npos when nothing in `text` does. For SCRIPT the
// tokenizer's escaped text counts: after "<!--", a "<script" hides the next
// "</script" until a "-->". PLAINTEXT never ends. NOSCRIPT is read as where
// scripts run.
size_t TextContentEnd(std::string_view text, size_t from, const ElementInfo& e);

// TextContentEnd in one block of a document: an end tag whose name the
// block's end cuts off may go on in the next block, and ends nothing here.
// npos when the text content runs past the block.
inline size_t TextContentEndInBlock(std::string_view block, size_t from, const ElementInfo& e) {
  const size_t end = TextContentEnd(block, from, e);
  return end != std::string_view::npos && end + 2 + e.name.size() < block.size()
             ? end
             : std::string_view::npos;
}

// The content of an element, from after its start tag to its end tag's "<"
// or the text's end.
struct TextContent {
  size_t begin;
  size_t end;
};

// The content of every element in `text` that has one of `properties`, in
// order of the start tags, as NextTag reads the text; a NOSCRIPT's up to
// its first end tag, as where scripts run.
std::vector<TextContent> TextContents(std::string_view text, uint16_t properties);

// Whether a tag that may begin such an element starts from `from` up to
// `to`: TextContents finds none that begins elsewhere.
bool MayStartTextContent(std::string_view text, size_t from, size_t to, uint16_t properties);

}  // namespace brevix
