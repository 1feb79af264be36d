/*
 * Reads the text once, on the first question, and keeps the starts of the TABLE tags whose tables
 * foster content so that At answers by binary search. Read walks from one "<" to the next with a
 * stack of open tables. Non-space text outside a cell, a "<" that opens no tag, a region marker of
 * a kind other than those RemainsParserInHead accepts, or a foreign start tag marks the innermost
 * open table as fostering.
 */
#include <algorithm>
#include <initializer_list>

#include "tag_scan.h"
#include "whitespace_rules.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;

}  // namespace

// The cheap text check comes first, so Read runs only when a "<table" is actually asked about.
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
  // Inner tables close before outer ones, so starts_ is out of order until the sort at the end.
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
    // Once a table fosters, the text inside it need not be scanned again.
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
      // An unclosed comment ends the reading; the tables still open are closed after the loop.
      if (end == kNone) break;
      i = end + 3;
      continue;
    }
    if (MatchesNoCase(text, lt, "<@wb")) {
      const size_t end = text.find("@>", lt);
      // When no "_" lies inside the marker (npos included), `letter > end` holds and the region is
      // fostered.
      const size_t letter = text.find('_', lt);
      if (end == kNone) break;
      if (letter > end || !RegionKeepsParserInHead(text[letter + 1])) foster();
      i = end + 2;
      continue;
    }
    // "<!", "<?" and "</" without a letter are skipped up to their ">" and foster nothing.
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
    // NextTag must read a tag at this very "<"; otherwise the reading stops.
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
      // An INPUT whose type is hidden stays in the table, as the parser keeps it there.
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
  // Sorted so that At can use binary_search.
  std::sort(starts_.begin(), starts_.end());
}

}  // namespace brevix
