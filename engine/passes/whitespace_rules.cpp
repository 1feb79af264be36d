#include "whitespace_rules.h"

#include "html_elements.h"
#include "run_state.h"
#include "styled_names.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;

// An attribute value as the browser's own sheet compares it ("left" in any
// case); blanks around it are taken as it, which errs towards keeping.
bool ValueIs(std::string_view value, std::string_view lower) {
  while (!value.empty() && IsHtmlSpace(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsHtmlSpace(value.back())) value.remove_suffix(1);
  return NameIs(value, lower);
}

}  // namespace

BlockLines::BlockLines() {
  const StyleFacts& facts = Run().doc_style;
  attributes_count_ = facts.generated.with_attributes || facts.blocks_left_by_attributes != 0;
  any_ = attributes_count_ || facts.inline_blocks != 0 || facts.out_of_flow_blocks != 0 ||
         !facts.generated.Empty();
}

BlockLine BlockLines::Know(const TagInfo* tag) const {
  // What BlockMayBeInline, BlockMayLeaveFlow and MayGenerateContent answer,
  // from one look-up of the name: every block tag has a block name bit.
  const StyleFacts& facts = Run().doc_style;
  const uint64_t bit = BlockNameBit(tag);
  const NameSet& generated = facts.generated;
  const bool generates =
      generated.all || (generated.blocks & bit) != 0 ||
      (generated.inlines != 0 && (generated.inlines & StyledNameBit(tag->name)) != 0);
  if (((facts.inline_blocks | facts.out_of_flow_blocks) & bit) != 0 || generates) {
    return BlockLine::kLeaves;
  }
  if (generated.with_attributes) return BlockLine::kLeavesWithAttributes;
  if ((facts.blocks_left_by_attributes & bit) != 0) return BlockLine::kLeavesByOwnAttributes;
  return BlockLine::kParts;
}

bool BlockLines::HiddenOrFloated(std::string_view text, size_t at, const TagInfo* tag) {
  return OwnAttributesTakeOutOfLine(text, at, tag->name == "table");
}

bool OwnAttributesTakeOutOfLine(std::string_view text, size_t at, bool table) {
  TagAttribute attr;
  while (NextAttribute(text, &at, &attr)) {
    const std::string_view name = text.substr(attr.name, attr.name_end - attr.name);
    if (NameIs(name, "hidden")) return true;
    if (table && NameIs(name, "align")) {
      const std::string_view value = text.substr(attr.value, attr.value_end - attr.value);
      if (ValueIs(value, "left") || ValueIs(value, "right")) return true;
    }
  }
  return false;
}

bool FillsElement(std::string_view text, size_t start_tag, size_t from, size_t to) {
  if (from == 0 || text[from - 1] != '>' || start_tag + 1 >= from ||
      !IsAsciiLetter(text[start_tag + 1]) || to + 2 >= text.size() || text[to] != '<' ||
      text[to + 1] != '/') {
    return false;
  }
  // The names, up to what ends a name, agree in any case.
  const auto ends_name = [](char c) { return IsHtmlSpace(c) || c == '/' || c == '>'; };
  size_t a = start_tag + 1;
  size_t b = to + 2;
  while (a < from && b < text.size() && !ends_name(text[a]) &&
         LowerAscii(text[a]) == LowerAscii(text[b])) {
    ++a;
    ++b;
  }
  return a < from && ends_name(text[a]) && b < text.size() && ends_name(text[b]);
}

bool NoscriptContentBeginsBody(std::string_view content) {
  const size_t n = content.size();
  size_t i = 0;
  while (i < n) {
    if (IsHtmlSpace(content[i])) {
      ++i;
      continue;
    }
    // Text begins the body; so does anything not read here, which errs
    // towards keeping whitespace.
    if (content[i] != '<') return true;
    if (content.compare(i, 4, "<!--") == 0) {
      const size_t end = content.find("-->", i + 4);
      if (end == kNone) return true;
      i = end + 3;
      continue;
    }
    const bool end_tag = content.compare(i, 2, "</") == 0;
    const size_t name = i + (end_tag ? 2 : 1);
    size_t name_end = name;
    while (name_end < n && IsAsciiLetter(content[name_end])) ++name_end;
    if (name_end == name || name_end == n ||
        !(IsHtmlSpace(content[name_end]) || content[name_end] == '>' || content[name_end] == '/')) {
      return true;
    }
    const std::string_view tag_name = content.substr(name, name_end - name);
    // The parser ignores end tags there, except "</br>", which it reads as
    // a BR.
    if (end_tag ? NameIs(tag_name, "br")
                : !(NameIs(tag_name, "link") || NameIs(tag_name, "meta") ||
                    NameIs(tag_name, "style") || NameIs(tag_name, "noframes") ||
                    NameIs(tag_name, "basefont") || NameIs(tag_name, "bgsound"))) {
      return true;
    }
    const size_t gt = content.find('>', name_end);
    if (gt == kNone) return true;
    i = gt + 1;
    // STYLE's and NOFRAMES' content is text up to their end tag, which is
    // read next.
    const ElementInfo* text = end_tag ? nullptr : TextElementNamed(content, name, name_end);
    if (text != nullptr) {
      const size_t close = TextContentEnd(content, i, *text);
      if (close == kNone) return true;
      i = close;
    }
  }
  return false;
}

bool HoldsNonWhitespace(std::string_view text) {
  for (const char c : text) {
    if (!IsHtmlSpace(c)) return true;
  }
  return false;
}

}  // namespace brevix
