#include "html_tags.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "html_elements.h"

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
// What the whitespace passes take for text is what the element table says
// some browser reads as text.
static_assert(std::all_of(std::begin(kTags), std::end(kTags), [](const TagInfo& t) {
  const bool text =
      std::any_of(element_table::kTextElements.begin(), element_table::kTextElements.end(),
                  [&](const ElementInfo& e) { return e.name == t.name; });
  return text == ((t.flags & kRawTextTag) != 0);
}));

// The `n` bytes at `p` (1 to 8), first byte lowest, zero past them. Reads
// only those bytes: from four on, two loads that may overlap, whose common
// bytes are the same.
inline uint64_t LoadShort(const char* p, size_t n) {
  if (n >= 4) {
    uint32_t head;
    uint32_t tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    return head | (uint64_t{tail} << (8 * (n - 4)));
  }
  uint64_t word = static_cast<unsigned char>(p[0]);
  if (n >= 2) word |= uint64_t{static_cast<unsigned char>(p[1])} << 8;
  if (n == 3) word |= uint64_t{static_cast<unsigned char>(p[2])} << 16;
  return word;
}

// An entry's name as two words (bytes 0 to 7, bytes 8 and 9), zero past
// its end. A name in any case matches when, with the case bit (0x20) set
// at the entry's letters, it gives the same words: only the letters fold.
struct PackedTag {
  uint64_t low = 0;
  uint64_t high = 0;
  uint64_t fold_low = 0;
  uint64_t fold_high = 0;
  size_t size = 0;
};

constexpr PackedTag PackTag(std::string_view lower) {
  PackedTag t;
  t.size = lower.size();
  for (size_t i = 0; i < lower.size(); ++i) {
    const uint64_t b = static_cast<unsigned char>(lower[i]);
    const uint64_t fold = lower[i] >= 'a' && lower[i] <= 'z' ? 0x20 : 0;
    uint64_t& word = i < 8 ? t.low : t.high;
    uint64_t& folds = i < 8 ? t.fold_low : t.fold_high;
    word |= b << (8 * (i % 8));
    folds |= fold << (8 * (i % 8));
  }
  return t;
}

// A perfect hash of the first eight bytes with every case bit set: each
// entry lands in a slot of its own, so a name is compared with one entry
// at most. Setting the bit everywhere merges more than the letters' cases,
// which the comparison with the entry then tells apart.
constexpr uint64_t kCaseBits = 0x2020202020202020ull;
constexpr uint64_t kHashFactor = 0xb9f1f1c02d604b71ull;
constexpr unsigned kSlotBits = 8;

constexpr size_t Slot(uint64_t low) {
  return static_cast<size_t>(((low | kCaseBits) * kHashFactor) >> (64 - kSlotBits));
}

struct TagTable {
  std::array<PackedTag, kTagCount> tags{};
  // An entry's index + 1, or 0 for a free slot.
  std::array<uint8_t, size_t{1} << kSlotBits> slots{};
  bool perfect = true;
};

constexpr TagTable MakeTagTable() {
  TagTable table;
  for (size_t t = 0; t < kTagCount; ++t) {
    table.tags[t] = PackTag(kTags[t].name);
    uint8_t& slot = table.slots[Slot(table.tags[t].low)];
    if (slot != 0) table.perfect = false;
    slot = static_cast<uint8_t>(t + 1);
  }
  return table;
}
constexpr TagTable kTagTable = MakeTagTable();
static_assert(kTagTable.perfect, "every entry has a slot of its own");
static_assert(std::all_of(std::begin(kTags), std::end(kTags), [](const TagInfo& t) {
  return !t.name.empty() && t.name.size() <= kLongestTagName;
}));

}  // namespace

// The entry of a tag name in any case, or null.
const TagInfo* FindTag(std::string_view name) {
  const size_t size = name.size();
  if (size == 0 || size > kLongestTagName) return nullptr;
  const char* p = name.data();
  uint64_t low;
  uint64_t high = 0;
  if (size < 8) {
    low = LoadShort(p, size);
  } else {
    std::memcpy(&low, p, 8);
    if (size > 8) high = LoadShort(p + 8, size - 8);
  }
  const uint8_t slot = kTagTable.slots[Slot(low)];
  if (slot == 0) return nullptr;
  const PackedTag& tag = kTagTable.tags[slot - 1];
  // Zero bytes in the name would pass for the padding: the sizes must agree.
  if ((low | tag.fold_low) != tag.low || (high | tag.fold_high) != tag.high || tag.size != size) {
    return nullptr;
  }
  return &kTags[slot - 1];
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
