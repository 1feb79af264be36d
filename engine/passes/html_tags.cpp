#include "html_tags.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "tag_scan.h"

namespace brevix {

namespace {

constexpr uint16_t kBlockCloser = kBlockTag | kClosesParagraph;
constexpr uint16_t kHeadRaw = kHeadTag | kRawTextTag;

// Sorted by name.
constexpr TagInfo kTags[] = {
    {"a", kFormattingTag, 0},
    {"address", kBlockCloser, 0},
    {"article", kClosesParagraph, 0},
    {"aside", kClosesParagraph, 0},
    {"b", kFormattingTag, 1},
    {"base", kHeadTag, 0},
    {"basefont", kHeadTag, 0},
    {"bgsound", kHeadTag, 0},
    {"big", kFormattingTag, 2},
    {"blockquote", kBlockCloser, 0},
    {"body", kStructuralTag | kDocumentTag | kHarmlessEndTag, 0},
    {"br", kBlockTag | kHarmlessEndTag, 0},
    {"caption", kBlockTag | kCellTag, 0},
    {"center", kBlockCloser, 0},
    {"code", kFormattingTag, 3},
    {"dd", kBlockCloser, 0},
    {"details", kClosesParagraph, 0},
    {"dialog", kClosesParagraph, 0},
    {"dir", kClosesParagraph, 0},
    {"div", kBlockCloser, 0},
    {"dl", kBlockCloser, 0},
    {"dt", kBlockCloser, 0},
    {"em", kFormattingTag, 4},
    {"fieldset", kClosesParagraph, 0},
    {"figcaption", kClosesParagraph, 0},
    {"figure", kClosesParagraph, 0},
    {"font", kFormattingTag, 5},
    {"footer", kClosesParagraph, 0},
    {"form", kBlockCloser, 0},
    {"frame", kBlockTag, 0},
    {"frameset", kBlockTag, 0},
    {"h1", kBlockCloser, 0},
    {"h2", kBlockCloser, 0},
    {"h3", kBlockCloser, 0},
    {"h4", kBlockCloser, 0},
    {"h5", kBlockCloser, 0},
    {"h6", kBlockCloser, 0},
    {"head", kStructuralTag | kHeadTag | kHarmlessEndTag, 0},
    {"header", kClosesParagraph, 0},
    {"hgroup", kClosesParagraph, 0},
    {"hr", kBlockCloser, 0},
    {"html", kStructuralTag | kDocumentTag | kHeadTag | kHarmlessEndTag, 0},
    {"i", kFormattingTag, 6},
    {"iframe", kRawTextTag, 0},
    {"li", kBlockCloser, 0},
    {"link", kHeadTag, 0},
    {"listing", kClosesParagraph, 0},
    {"main", kClosesParagraph, 0},
    {"menu", kClosesParagraph, 0},
    {"meta", kHeadTag, 0},
    {"nav", kClosesParagraph, 0},
    {"nobr", kFormattingTag, 7},
    {"noembed", kRawTextTag, 0},
    {"noframes", kHeadRaw, 0},
    {"noscript", kHeadRaw, 0},
    {"ol", kBlockCloser, 0},
    {"p", kBlockCloser, 0},
    {"plaintext", kClosesParagraph | kRawTextTag | kEndlessTag, 0},
    {"pre", kBlockCloser, 0},
    {"s", kFormattingTag, 8},
    {"script", kHeadRaw, 0},
    {"search", kClosesParagraph, 0},
    {"section", kClosesParagraph, 0},
    {"small", kFormattingTag, 9},
    {"strike", kFormattingTag, 10},
    {"strong", kFormattingTag, 11},
    {"style", kHeadRaw, 0},
    {"summary", kClosesParagraph, 0},
    {"table", kBlockTag | kTableTag, 0},
    {"tbody", kBlockTag | kRowTag, 0},
    {"td", kBlockTag | kCellTag, 0},
    {"template", kHeadTag, 0},
    {"textarea", kRawTextTag, 0},
    {"tfoot", kBlockTag | kRowTag, 0},
    {"th", kBlockTag | kCellTag, 0},
    {"thead", kBlockTag | kRowTag, 0},
    {"title", kStructuralTag | kHeadRaw | kHarmlessEndTag, 0},
    {"tr", kBlockTag | kRowTag, 0},
    {"tt", kFormattingTag, 12},
    {"u", kFormattingTag, 13},
    {"ul", kBlockCloser, 0},
    {"xmp", kClosesParagraph | kRawTextTag, 0},
};
static_assert(std::is_sorted(std::begin(kTags), std::end(kTags),
                             [](const TagInfo& a, const TagInfo& b) { return a.name < b.name; }));
constexpr uint8_t kAnchor = 0;
constexpr size_t kLongestTagName = 10;
static_assert(std::size(kTags) == kTagCount);

// The entries grouped by first letter and length: a name is compared only
// with the few entries that share both, seldom more than two.
struct TagIndex {
  std::array<uint8_t, kTagCount> order{};
  // The entries of first letter L and length N are order[begin[L][N],
  // begin[L][N + 1]).
  std::array<std::array<uint8_t, kLongestTagName + 2>, 26> begin{};
};

constexpr TagIndex MakeTagIndex() {
  TagIndex index;
  size_t next = 0;
  for (size_t letter = 0; letter < 26; ++letter) {
    for (size_t length = 0; length <= kLongestTagName + 1; ++length) {
      index.begin[letter][length] = static_cast<uint8_t>(next);
      for (size_t t = 0; t < kTagCount && length <= kLongestTagName; ++t) {
        if (kTags[t].name.size() == length && kTags[t].name[0] == static_cast<char>('a' + letter)) {
          index.order[next++] = static_cast<uint8_t>(t);
        }
      }
    }
  }
  return index;
}
constexpr TagIndex kTagIndex = MakeTagIndex();
static_assert(std::all_of(std::begin(kTags), std::end(kTags), [](const TagInfo& t) {
  return !t.name.empty() && t.name.size() <= kLongestTagName && t.name[0] >= 'a' &&
         t.name[0] <= 'z';
}));

}  // namespace

// The entry of a tag name in any case, or null.
const TagInfo* FindTag(std::string_view name) {
  const size_t size = name.size();
  if (size == 0 || size > kLongestTagName) return nullptr;
  // Only the ASCII letters fold to 0..25 here.
  const unsigned letter = (static_cast<unsigned char>(name[0]) | 0x20u) - 'a';
  if (letter >= 26) return nullptr;
  const auto& begin = kTagIndex.begin[letter];
  for (size_t k = begin[size]; k < begin[size + 1]; ++k) {
    const TagInfo& tag = kTags[kTagIndex.order[k]];
    size_t j = 1;
    while (j < size && LowerAscii(name[j]) == tag.name[j]) ++j;
    if (j == size) return &tag;
  }
  return nullptr;
}

size_t TagIndex(const TagInfo* tag) {
  return static_cast<size_t>(tag - kTags);
}

void FormattingModel::StartTag(const TagInfo* tag) {
  if (Has(tag, kFormattingTag)) {
    Level& level = levels_.back();
    // A new A first closes and unlists the one before it.
    if (tag->formatting == kAnchor) {
      level.open_total -= level.open[kAnchor];
      level.waiting_total -= level.waiting[kAnchor];
      level.open[kAnchor] = level.waiting[kAnchor] = 0;
      CloseAll();
    }
    Text();
    ++level.open[tag->formatting];
    ++level.open_total;
  } else if (Has(tag, kTableTag)) {
    CloseAll();
    levels_.push_back(Level{Frame::kTable});
  } else if (Has(tag, kCellTag)) {
    LeaveCell();
    if (levels_.back().frame == Frame::kTable) levels_.push_back(Level{Frame::kCell});
  } else if (Has(tag, kRowTag)) {
    LeaveCell();
  } else if (Has(tag, kBlockTag | kClosesParagraph)) {
    CloseAll();
  }
}

void FormattingModel::EndTag(const TagInfo* tag) {
  if (Has(tag, kFormattingTag)) {
    Level& level = levels_.back();
    const uint8_t f = tag->formatting;
    if (level.open[f] > 0) {
      // Formatting elements opened inside it close with it and wait; those
      // around it cannot be told apart from them.
      --level.open[f];
      --level.open_total;
      CloseAll();
    } else if (level.waiting[f] > 0) {
      --level.waiting[f];
      --level.waiting_total;
    }
  } else if (Has(tag, kTableTag)) {
    LeaveCell();
    LeaveTable();
    CloseAll();
  } else if (Has(tag, kCellTag | kRowTag)) {
    LeaveCell();
  } else if (!Has(tag, kHarmlessEndTag)) {
    CloseAll();
  }
}

void FormattingModel::Reopen() {
  Level& level = levels_.back();
  for (size_t f = 0; f < kFormattingCount; ++f) {
    level.open[f] += level.waiting[f];
    level.waiting[f] = 0;
  }
  level.open_total += level.waiting_total;
  level.waiting_total = 0;
}

void FormattingModel::CloseAll() {
  Level& level = levels_.back();
  if (level.open_total == 0) return;
  for (size_t f = 0; f < kFormattingCount; ++f) {
    level.waiting[f] += level.open[f];
    level.open[f] = 0;
  }
  level.waiting_total += level.open_total;
  level.open_total = 0;
}

// The parser forgets the formatting elements opened in a cell when the cell
// ends.
void FormattingModel::LeaveCell() {
  if (levels_.back().frame == Frame::kCell) levels_.pop_back();
}

// Formatting elements opened in a table outside its cells stay listed after
// it.
void FormattingModel::LeaveTable() {
  if (levels_.back().frame != Frame::kTable) return;
  const Level table = levels_.back();
  levels_.pop_back();
  Level& outer = levels_.back();
  for (size_t f = 0; f < kFormattingCount; ++f) {
    outer.waiting[f] += table.open[f] + table.waiting[f];
  }
  outer.waiting_total += table.open_total + table.waiting_total;
}

}  // namespace brevix
