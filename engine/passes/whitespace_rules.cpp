#include "whitespace_rules.h"

#include <algorithm>
#include <initializer_list>

#include "run_state.h"
#include "styled_names.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool NameIs(std::string_view name, std::string_view lower) {
  return name.size() == lower.size() && MatchesNoCase(name, 0, lower);
}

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
  const uint64_t bit = BlockNameBit(tag->name);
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
    if (!end_tag && (NameIs(tag_name, "style") || NameIs(tag_name, "noframes"))) {
      // Their content is text up to their end tag, which is read next.
      const size_t close =
          FindNoCase(content, NameIs(tag_name, "style") ? "</style" : "</noframes", i);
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

bool FosteringTables::At(size_t at) {
  if (!MatchesNoCase(text_, at, "<table")) return false;
  if (!read_) Read();
  return std::binary_search(starts_.begin(), starts_.end(), at);
}

void FosteringTables::Read() {
  read_ = true;
  const std::string_view text = text_;
  const size_t n = text.size();
  // The open tables, innermost last: where each starts and whether a cell
  // or caption of it is open, inside which nothing is fostered. A table
  // that fosters is noted once, when it closes or the text ends.
  struct Table {
    size_t start;
    bool in_cell;
    bool fosters;
  };
  std::vector<Table> open;
  auto close = [&] {
    if (open.back().fosters) starts_.push_back(open.back().start);
    open.pop_back();
  };
  auto outside_cells = [&] { return !open.empty() && !open.back().in_cell; };
  auto foster = [&] {
    if (outside_cells()) open.back().fosters = true;
  };
  size_t i = 0;
  while (i < n) {
    const size_t lt = text.find('<', i);
    if (outside_cells() && !open.back().fosters) {
      const size_t text_end = lt == kNone ? n : lt;
      for (size_t k = i; k < text_end; ++k) {
        if (!IsHtmlSpace(text[k])) {
          open.back().fosters = true;
          break;
        }
      }
    }
    if (lt == kNone) break;
    i = lt + 1;
    if (MatchesNoCase(text, lt, "<!--")) {
      const size_t end = text.find("-->", lt + 2);
      if (end == kNone) break;
      i = end + 3;
      continue;
    }
    if (MatchesNoCase(text, lt, "<@wb")) {
      const size_t end = text.find("@>", lt);
      const size_t letter = text.find('_', lt);
      if (end == kNone) break;
      if (letter > end || !RegionKeepsParserInHead(text[letter + 1])) foster();
      i = end + 2;
      continue;
    }
    if (lt + 1 < n && (text[lt + 1] == '!' || text[lt + 1] == '?' ||
                       (text[lt + 1] == '/' && lt + 2 < n && !IsAsciiLetter(text[lt + 2])))) {
      const size_t end = text.find('>', lt);
      if (end == kNone) break;
      i = end + 1;
      continue;
    }
    if (lt + 1 >= n || (text[lt + 1] != '/' && !IsAsciiLetter(text[lt + 1]))) {
      foster();  // a "<" that opens no tag is text
      continue;
    }
    size_t next = lt;
    HtmlTag tag;
    if (!NextTag(text, &next, &tag) || tag.start != lt) break;
    i = next;
    const std::string_view name = text.substr(tag.name, tag.name_end - tag.name);
    auto is_one_of = [&](std::initializer_list<std::string_view> names) {
      for (const std::string_view one : names) {
        if (NameIs(name, one)) return true;
      }
      return false;
    };
    if (tag.is_end_tag) {
      if (open.empty()) continue;
      if (NameIs(name, "table")) {
        close();
      } else if (is_one_of({"td", "th", "caption", "tr", "tbody", "thead", "tfoot"})) {
        open.back().in_cell = false;
      } else if (is_one_of({"p", "br"})) {
        foster();  // without an open P, "</p>" and "</br>" make an element
      }
      continue;
    }
    if (NameIs(name, "table")) {
      // A table met outside the cells of another ends that one first.
      if (outside_cells()) close();
      open.push_back(Table{tag.start, false, false});
    } else if (open.empty()) {
    } else if (is_one_of({"td", "th", "caption"})) {
      open.back().in_cell = true;
    } else if (is_one_of({"tr", "tbody", "thead", "tfoot"})) {
      open.back().in_cell = false;
    } else if (outside_cells() &&
               !is_one_of({"col", "colgroup", "form", "script", "style", "template"})) {
      bool hidden_input = false;
      if (NameIs(name, "input")) {
        size_t a = tag.name_end;
        TagAttribute attr;
        while (!hidden_input && NextAttribute(text, &a, &attr)) {
          hidden_input = NameIs(text.substr(attr.name, attr.name_end - attr.name), "type") &&
                         NameIs(text.substr(attr.value, attr.value_end - attr.value), "hidden");
        }
      }
      if (!hidden_input) foster();
    }
  }
  while (!open.empty()) close();
  std::sort(starts_.begin(), starts_.end());
}

}  // namespace brevix
