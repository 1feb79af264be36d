// Blank removal: deletes the blanks a browser does not render.
//
// The block is read the way a browser's tokenizer reads it (text, tags with
// their quoted values, comments, declarations, raw text, region markers), so
// that a rule meant for tags never fires in text or inside a quoted value.
// Two forward sweeps do the work:
//   1. blanks inside each piece: tabs, runs, line starts and ends, the head's
//      blanks between tags, list-valued attributes, " >" and blanks at "=";
//      pieces with nothing to squeeze are copied in whole runs, and a block
//      without any is not copied at all;
//   2. blanks between pieces, as three steps that mark blanks next to tags:
//      after an end tag, before a tag with blanks on both sides, and the tag
//      table; the marked blanks go in place at the end.
// Blanks next to a tag go only where the tag is a block-level or table
// element: elsewhere a blank between a word and a tag is rendered. A
// preformatted block cut out of the block (a marker with store letter P)
// stands for a whole PRE element, start and end tag: it takes the blanks
// next to it as PRE tags do. TEXTAREA (letter T) is inline. And a
// blank that stands alone between two tags stays while a formatting element
// waits to be reopened: the parser reopens it around that blank, so the
// blank is content even next to a block-level tag. So is a blank next to
// an HTML, HEAD or BODY tag that the parser drops, or a TITLE that it
// hides, because the body has begun before it (an IMG or text in the head,
// what a NOSCRIPT there holds, text after "</body>"), the blanks of text
// that the parser fosters out of a table, and a blank in the text of an
// element with xml:space="preserve". A block tag that its own attributes
// hide or float, or that the document's style sheets may make inline,
// float, position out of the flow or give generated content, is no block
// tag here (whitespace_rules.h); under ":empty" a blank that alone fills an
// element stays; and where the sheets may keep whitespace as written, text
// keeps every blank.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "html_elements.h"
#include "html_tags.h"
#include "kept_whitespace.h"
#include "pass_saving.h"
#include "passes.h"
#include "run_state.h"
#include "statistics.h"
#include "styled_names.h"
#include "tag_scan.h"
#include "whitespace_rules.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr int kSpaceCategory = 11;
// The store letter of the markers of PRE, XMP, LISTING and PLAINTEXT.
constexpr char kPreformattedStore = 'P';

// ---------------------------------------------------------------------------
// Elements

enum ElementFlags : uint8_t {
  kBlock = 1,  // block-level or table element
  // The content, which the element table says is text, may lose blanks
  // like any other text.
  kSqueezeRaw = 2,
};

// Which blanks the tag table takes next to an element's tags.
enum class TableRules : uint8_t {
  kKeep,       // none of its blanks
  kBothSides,  // before and after its start and end tags
  kBody,       // before both tags, after "<body>" and "</body>" only
  kBr,         // before and after the start tag
  kFrame,      // before the start tag, after the end tag
  kListItem,   // before and after "<li>", "</li>" as written, unless LI end tags are stripped
  kExact,      // before "<x>" and "</x>", after "</x>", as written
};

struct Element {
  std::string_view name;
  uint8_t flags;
  TableRules rules;
};

constexpr Element kElements[] = {
    {"body", kBlock, TableRules::kBody},
    {"br", kBlock, TableRules::kBr},
    {"div", kBlock, TableRules::kKeep},
    {"p", kBlock, TableRules::kBothSides},
    {"h1", kBlock, TableRules::kBothSides},
    {"h2", kBlock, TableRules::kBothSides},
    {"h3", kBlock, TableRules::kBothSides},
    {"h4", kBlock, TableRules::kBothSides},
    {"h5", kBlock, TableRules::kBothSides},
    {"h6", kBlock, TableRules::kBothSides},
    {"head", kBlock, TableRules::kBothSides},
    {"html", kBlock, TableRules::kBothSides},
    {"hr", kBlock, TableRules::kBothSides},
    {"title", kBlock | kSqueezeRaw, TableRules::kBothSides},
    {"li", kBlock, TableRules::kListItem},
    {"dt", kBlock, TableRules::kListItem},
    {"dd", kBlock, TableRules::kKeep},
    {"ul", kBlock, TableRules::kKeep},
    {"ol", kBlock, TableRules::kKeep},
    {"dl", kBlock, TableRules::kKeep},
    {"blockquote", kBlock, TableRules::kExact},
    {"center", kBlock, TableRules::kExact},
    {"table", kBlock, TableRules::kBothSides},
    {"tr", kBlock, TableRules::kBothSides},
    {"td", kBlock, TableRules::kBothSides},
    {"th", kBlock, TableRules::kBothSides},
    {"thead", kBlock, TableRules::kBothSides},
    {"tbody", kBlock, TableRules::kBothSides},
    {"tfoot", kBlock, TableRules::kBothSides},
    {"caption", kBlock, TableRules::kKeep},
    {"frame", kBlock, TableRules::kFrame},
    {"frameset", kBlock, TableRules::kFrame},
    {"form", kBlock, TableRules::kKeep},
    {"address", kBlock, TableRules::kKeep},
    {"pre", kBlock, TableRules::kBothSides},
    {"meta", 0, TableRules::kKeep},  // for the keywords
    // Script and style text means something with its blanks; TEXTAREA,
    // XMP and PLAINTEXT show them.
    {"script", 0, TableRules::kKeep},
    {"style", 0, TableRules::kKeep},
    {"noscript", kSqueezeRaw, TableRules::kKeep},
    {"noframes", kSqueezeRaw, TableRules::kKeep},
    {"textarea", 0, TableRules::kKeep},
    {"xmp", 0, TableRules::kKeep},
    {"plaintext", 0, TableRules::kKeep},
    {"iframe", kSqueezeRaw, TableRules::kKeep},
    {"noembed", kSqueezeRaw, TableRules::kKeep},
};
// Every element whose content the element table calls text has an entry,
// which tells whether that text may lose blanks.
static_assert(std::all_of(element_table::kTextElements.begin(), element_table::kTextElements.end(),
                          [](const ElementInfo& t) {
                            return std::any_of(std::begin(kElements), std::end(kElements),
                                               [&](const Element& e) { return e.name == t.name; });
                          }));

const Element* FindRules(std::string_view lower) {
  for (const Element& e : kElements) {
    if (e.name == lower) return &e;
  }
  return nullptr;
}

// The eight bytes of `word` with the ASCII capitals made small, as
// LowerAscii makes them one by one.
uint64_t LowerWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = kOnes * 0x80;
  const uint64_t seven = word & ~kHigh;
  // The top bit of each byte: at least "A", above "Z", and plain ASCII.
  const uint64_t from_a = seven + kOnes * (0x80 - 'A');
  const uint64_t past_z = seven + kOnes * (0x80 - 'Z' - 1);
  const uint64_t capital = from_a & ~past_z & ~word & kHigh;
  return word | (capital >> 2);
}

// What a tag name stands for, here and in the formatting model.
struct NameFacts {
  const Element* element = nullptr;
  const TagInfo* info = nullptr;
  const ElementInfo* text = nullptr;  // an element whose content is text
};

// Tag names looked up before, by their letters as written: a document uses
// few names many times over, mostly in one case, and a table search per tag
// would cost more than the rest of the reading. A name written in another
// case takes a slot of its own. The engine works on one document at a time
// (see Run()), so one cache serves every block.
class NameCache {
 public:
  NameFacts Find(std::string_view text, size_t begin, size_t len) {
    // No known name is longer: all longer ones are unknown.
    if (len == 0 || len > kLongest) return {};
    uint64_t low = 0;
    uint64_t high = 0;
    if (len <= 8 && text.size() - begin >= 8) {
      // Most names fit one word.
      std::memcpy(&low, text.data() + begin, 8);
      return Look(len, low & kFirstBytes[len], 0);
    }
    if (text.size() - begin >= kLongest) {
      // Sixteen bytes at once, those after the name cleared.
      std::memcpy(&low, text.data() + begin, 8);
      std::memcpy(&high, text.data() + begin + 8, 8);
      if (len < 8) {
        low &= (uint64_t{1} << (8 * len)) - 1;
        high = 0;
      } else if (len < 16) {
        high &= (uint64_t{1} << (8 * (len - 8))) - 1;
      }
    } else {
      char bytes[16] = {};
      std::memcpy(bytes, text.data() + begin, len);
      std::memcpy(&low, bytes, 8);
      std::memcpy(&high, bytes + 8, 8);
    }
    return Look(len, low, high);
  }

 private:
  [[gnu::always_inline]] NameFacts Look(size_t len, uint64_t low, uint64_t high) {
    const uint64_t mixed = (low ^ (high * 31) ^ len) * 0x9E3779B97F4A7C15ULL;
    Slot& slot = slots_[mixed >> 56];
    // A slot never filled has length 0, which no name looked up has.
    if (slot.len == len && slot.low == low && slot.high == high) return slot.facts;
    return Fill(slot, len, low, high);
  }

  struct Slot;

  [[gnu::noinline]] static NameFacts Fill(Slot& slot, size_t len, uint64_t low, uint64_t high) {
    char lower[16];
    const uint64_t low_lower = LowerWord(low);
    const uint64_t high_lower = LowerWord(high);
    std::memcpy(lower, &low_lower, 8);
    std::memcpy(lower + 8, &high_lower, 8);
    const std::string_view name(lower, len);
    slot = Slot{len, low, high,
                NameFacts{FindRules(name), FindTag(name), TextElementNamed(name, 0, len)}};
    return slot.facts;
  }

  static constexpr size_t kLongest = 16;
  // The first `len` bytes of a word, by `len`.
  static constexpr uint64_t kFirstBytes[9] = {0,
                                              0xFF,
                                              0xFFFF,
                                              0xFFFFFF,
                                              0xFFFFFFFF,
                                              0xFFFFFFFFFF,
                                              0xFFFFFFFFFFFF,
                                              0xFFFFFFFFFFFFFF,
                                              0xFFFFFFFFFFFFFFFF};
  struct Slot {
    size_t len = 0;
    uint64_t low = 0;
    uint64_t high = 0;
    NameFacts facts;
  };
  std::array<Slot, 256> slots_{};
};

NameFacts LookUpName(std::string_view text, size_t begin, size_t len) {
  static NameCache cache;
  return cache.Find(text, begin, len);
}

// ---------------------------------------------------------------------------
// Reading the block

enum class Kind : uint8_t {
  kText,
  kTag,      // a start or end tag, up to its ">"
  kComment,  // "<!--" up to its end
  kDecl,     // "<!...>", "<?...>", "</...>" without a name: up to the first ">"
  kMarker,   // a protected region's marker
  kRaw,      // the content of a raw text element such as TITLE
  kOpen,     // markup left unfinished at the end of the block
  kKept,     // text or raw text whose whitespace renders as written
};

// Why the blanks at a piece's edges stay where the rules would take them.
enum class EdgeBlanks : uint8_t {
  kFollowRules,
  // A piece of one blank stays: it would reopen formatting elements, or it
  // alone fills an element that ":empty" may select.
  kLoneBlankStays,
  // Text that the parser fosters out of a table: it lands before the table,
  // next to the text fostered before it, blanks and all.
  kStay,
};

struct Segment {
  Kind kind = Kind::kText;
  bool end_tag = false;
  char store = 0;  // a marker's store letter
  // A block-level or table element that the document's style sheets leave
  // a block.
  bool block = false;
  // A tag that its blank squeezing leaves as it is.
  bool plain = false;
  // A start tag with more than its name: attributes, blanks or "/".
  bool attributes = false;
  EdgeBlanks edges = EdgeBlanks::kFollowRules;
  uint8_t marks = 0;  // its blanks marked for deletion (BlankMarks)
  size_t begin = 0;
  size_t end = 0;
  size_t name_len = 0;               // a tag's name, which follows "<" or "</"
  const Element* element = nullptr;  // a tag's or raw text's element, if known
  const TagInfo* info = nullptr;     // a tag's entry in the formatting model's table

  size_t size() const { return end - begin; }
  size_t name_begin() const { return begin + (end_tag ? 2 : 1); }
  // A block tag, or a preformatted block's marker that stands for one.
  bool IsBlockTag() const { return (kind == Kind::kTag || kind == Kind::kMarker) && block; }
  // Whether an element ends with the piece: an end tag, or a preformatted
  // block's marker, which stands for a whole element.
  bool EndsElement() const {
    return end_tag || (kind == Kind::kMarker && store == kPreformattedStore);
  }
};

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The end of the region marker "<@wb" N "_" store slot "@>" at `at`, or 0.
size_t MarkerEnd(std::string_view text, size_t at, char* store) {
  if (text.compare(at, 4, "<@wb") != 0) return 0;
  size_t i = at + 4;
  const size_t digits = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == digits || i + 2 >= text.size() || text[i] != '_' || !IsLetter(text[i + 1])) return 0;
  if (store != nullptr) *store = text[i + 1];
  i += 2;
  const size_t slot = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == slot || text.compare(i, 2, "@>") != 0) return 0;
  return i + 2;
}

// Steps over one character, or over a whole marker inside a tag's name or
// unquoted value: the marker's ">" belongs to the region, not to the tag.
size_t StepOver(std::string_view text, size_t at) {
  if (text[at] == '<') {
    const size_t marker = MarkerEnd(text, at, nullptr);
    if (marker != 0) return marker;
  }
  return at + 1;
}

// The characters that end the parts of a tag. "<" stops every part too,
// to see whether a marker starts there.
enum CharClass : uint8_t {
  kSpaceChar = 1,
  kEndsName = 2,   // a tag name: blanks, "/", ">"
  kEndsAttr = 4,   // an attribute name: blanks, "/", ">", "="
  kEndsValue = 8,  // an unquoted value: blanks, ">"
};

constexpr std::array<uint8_t, 256> kCharClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f'}) {
    classes[c] = kSpaceChar | kEndsName | kEndsAttr | kEndsValue;
  }
  classes['/'] = kEndsName | kEndsAttr;
  classes['>'] = kEndsName | kEndsAttr | kEndsValue;
  classes['='] = kEndsAttr;
  classes['<'] = kEndsName | kEndsAttr | kEndsValue;
  return classes;
}();

bool HasClass(char c, uint8_t classes) {
  return (kCharClasses[static_cast<unsigned char>(c)] & classes) != 0;
}

// The first index at or after `at` that ends a part of the given class,
// stepping over markers. Every character that ends a part sorts before
// "A", so the letters of names pass with one comparison each and no test
// of the end: `t` is always a whole string, whose terminating NUL stops
// the run there.
[[gnu::always_inline]] inline size_t SkipTo(std::string_view t, size_t at, uint8_t ends) {
  const size_t n = t.size();
  const unsigned char* const data = reinterpret_cast<const unsigned char*>(t.data());
  while (true) {
    while (data[at] >= 'A') ++at;
    if (at >= n) return n;
    if (!HasClass(static_cast<char>(data[at]), ends)) {
      ++at;
    } else if (data[at] != '<') {
      return at;
    } else {
      at = StepOver(t, at);
    }
  }
}

// The first index at or after `from` that holds `c`, or kNone.
size_t FindOrNone(std::string_view text, char c, size_t from) {
  const size_t at = FindByte(text, c, from);
  return at < text.size() ? at : kNone;
}

// The index after the quote that closes the value opened at `open`, or
// kNone.
size_t QuoteEnd(std::string_view t, size_t open) {
  const size_t close = FindOrNone(t, t[open], open + 1);
  return close == kNone ? kNone : close + 1;
}

enum class TagToken : uint8_t { kSpace, kAttrName, kEquals, kQuoted, kUnquoted, kSlash };

// Reads the start or end tag at `at` as a browser's tokenizer does: a quoted
// value only follows "=", and ">" ends the tag anywhere outside one. Sets the
// segment's end_tag and name_len and calls `visit(token, begin, end)` for what
// follows the name. Returns the index after the ">", or kNone when the block
// ends first.
//
// ReadTagName reads up to the end of the name and returns where it ends;
// ReadAttributes reads on from there.
inline size_t ReadTagName(std::string_view t, size_t at, Segment& seg) {
  seg.end_tag = t[at + 1] == '/';
  const size_t name_begin = at + (seg.end_tag ? 2 : 1);
  const size_t i = SkipTo(t, name_begin, kEndsName);
  seg.name_len = i - name_begin;
  return i;
}

template <typename Visit>
size_t ReadAttributes(std::string_view t, size_t i, Visit&& visit) {
  enum State : uint8_t { kBeforeAttr, kAfterAttr, kBeforeValue, kAfterValue };
  const size_t n = t.size();
  State st = kBeforeAttr;
  // An attribute name at `i`; "=" belongs to it when it comes first. Mostly
  // "=" and a quoted value follow at once: they are read here as the loop
  // would read them. False when the value runs to the end of the block.
  auto attribute = [&]() __attribute__((always_inline)) {
    const size_t j = SkipTo(t, StepOver(t, i), kEndsAttr);
    visit(TagToken::kAttrName, i, j);
    i = j;
    st = kAfterAttr;
    if (i + 1 < n && t[i] == '=' && (t[i + 1] == '"' || t[i + 1] == '\'')) {
      visit(TagToken::kEquals, i, i + 1);
      const size_t after = QuoteEnd(t, i + 1);
      if (after == kNone) return false;
      visit(TagToken::kQuoted, i + 1, after);
      i = after;
      st = kAfterValue;
    }
    return true;
  };
  while (i < n) {
    const char c = t[i];
    if (HasClass(c, kSpaceChar)) {
      size_t j = i + 1;
      while (j < n && HasClass(t[j], kSpaceChar)) ++j;
      visit(TagToken::kSpace, i, j);
      i = j;
      if (st == kAfterValue) st = kBeforeAttr;
      // A blank is mostly followed by a name.
      if (st != kBeforeValue && i < n && IsLetter(t[i]) && !attribute()) return kNone;
      continue;
    }
    if (c == '>') return i + 1;
    if (st == kBeforeValue) {
      if (c == '"' || c == '\'') {
        const size_t after = QuoteEnd(t, i);
        if (after == kNone) return kNone;
        visit(TagToken::kQuoted, i, after);
        i = after;
        st = kAfterValue;
      } else {
        const size_t j = SkipTo(t, i, kEndsValue);
        visit(TagToken::kUnquoted, i, j);
        i = j;
        st = kBeforeAttr;
      }
      continue;
    }
    if (c == '/') {
      visit(TagToken::kSlash, i, i + 1);
      ++i;
      st = kBeforeAttr;
    } else if (c == '=' && st == kAfterAttr) {
      visit(TagToken::kEquals, i, i + 1);
      ++i;
      st = kBeforeValue;
    } else if (!attribute()) {
      return kNone;
    }
  }
  return kNone;
}

template <typename Visit>
size_t ReadTag(std::string_view t, size_t at, Segment& seg, Visit&& visit) {
  return ReadAttributes(t, ReadTagName(t, at, seg), visit);
}

struct NoVisit {
  void operator()(TagToken, size_t, size_t) const {}
};

[[gnu::always_inline]] inline bool IsListAttribute(std::string_view name) {
  // Asked of every attribute: most names have another length.
  if (name.size() != 4 && name.size() != 6) return false;
  return NameIs(name, "coords") || NameIs(name, "cols") || NameIs(name, "rows");
}

// Whether squeezing the blanks between a tag's parts from `b` to `e` leaves
// them as they are: one blank does, and so do line ends without blanks.
bool PlainBlanks(std::string_view text, size_t b, size_t e) {
  if (e - b == 1 && text[b] == ' ') return true;
  for (size_t i = b; i < e; ++i) {
    if (text[i] == ' ' || text[i] == '\t') return false;
  }
  return true;
}

// Follows a tag's tokens to tell whether squeezing its blanks (AppendTag)
// would leave it as it is. It errs towards "no": such a tag is only
// rewritten the long way.
class PlainTagCheck {
 public:
  explicit PlainTagCheck(std::string_view text) : text_(text) {}

  void operator()(TagToken token, size_t b, size_t e) {
    switch (token) {
      case TagToken::kSpace:
        // One blank stays, and so do line ends; a blank after "=" goes.
        if (last_ == TagToken::kEquals || !PlainBlanks(text_, b, e)) plain_ = false;
        break;
      case TagToken::kEquals:
        if (last_ == TagToken::kSpace) plain_ = false;
        break;
      case TagToken::kAttrName:
        list_attribute_ = IsListAttribute(text_.substr(b, e - b));
        break;
      case TagToken::kQuoted:
        if (list_attribute_ && text_[b] == '"') plain_ = false;
        break;
      default:
        break;
    }
    last_ = token;
  }

  // Whether the tag, read to its end, stays as it is.
  bool plain() const { return plain_ && last_ != TagToken::kSpace; }

 private:
  std::string_view text_;
  TagToken last_ = TagToken::kSlash;
  bool list_attribute_ = false;
  bool plain_ = true;
};

// The end of the comment at `at` ("<!--"), and in `closer` where its closing
// "-->" or "--!>" begins; kNone when it runs to the end of the block.
size_t CommentEnd(std::string_view text, size_t at, size_t& closer) {
  if (text.compare(at + 4, 1, ">") == 0 || text.compare(at + 4, 2, "->") == 0) {
    closer = at + 4;  // "<!-->" and "<!--->" end at once
    return text.find('>', at + 4) + 1;
  }
  for (size_t p = text.find("--", at + 4); p != kNone; p = text.find("--", p + 1)) {
    if (text.compare(p + 2, 1, ">") == 0) {
      closer = p;
      return p + 3;
    }
    if (text.compare(p + 2, 2, "!>") == 0) {
      closer = p;
      return p + 4;
    }
  }
  return kNone;
}

// A block read into pieces, with what the sweeps look up more than once.
struct Reading {
  std::vector<Segment> segs;   // tiling the text
  std::vector<size_t> blocks;  // the block tags among them, in order
  bool formatting = false;     // whether any tag is a formatting element's
  bool tables = false;         // whether any tag is a TABLE tag
  size_t title = kNone;        // the first "<title>" exactly so written
  size_t body = kNone;         // the first BODY start tag
  // The HTML, HEAD and BODY tags among the block tags.
  std::vector<size_t> documents;

  void Clear() {
    segs.clear();
    blocks.clear();
    documents.clear();
    formatting = false;
    tables = false;
    title = kNone;
    body = kNone;
  }
};

size_t NextLt(std::string_view text, size_t from) {
  return FindOrNone(text, '<', from);
}

// Whether the piece before the last one, which is a tag, is text that ends
// in whitespace, and holds more than that or follows no block tag.
bool BlankBeforeTable(const std::vector<Segment>& segs, std::string_view text) {
  const Segment& before = segs[segs.size() - 2];
  if (before.kind != Kind::kText || before.size() == 0 || !IsHtmlSpace(text[before.end - 1])) {
    return false;
  }
  return HoldsNonWhitespace(text.substr(before.begin, before.size())) || segs.size() < 3 ||
         !segs[segs.size() - 3].IsBlockTag();
}

// Splits `text` into segments that tile it; with a `limit`, only those
// that begin before it. `text` is a whole string (see SkipTo).
void ReadSegments(std::string_view text, Reading& reading, size_t limit = kNone) {
  reading.Clear();
  std::vector<Segment>& segs = reading.segs;
  const size_t n = text.size();
  BlockLines lines;
  std::array<BlockLine, std::size(kElements)> known_lines{};
  FosteringTables fostering(text);
  static const TagInfo* const pre = FindTag("pre");
  size_t text_start = 0;
  auto add_text = [&](size_t up_to) {
    if (up_to > text_start) {
      Segment& t = segs.emplace_back();
      t.begin = text_start;
      t.end = up_to;
    }
  };
  size_t i = NextLt(text, 0);
  while (i != kNone && i + 1 < n) {
    if (i >= limit) return;
    const char next = text[i + 1];
    Kind kind;
    // Tags first, as the most common: what starts them starts nothing else.
    if (IsLetter(next) || (next == '/' && i + 2 < n && IsLetter(text[i + 2]))) {
      kind = Kind::kTag;
    } else if (next == '@' && MarkerEnd(text, i, nullptr) != 0) {
      kind = Kind::kMarker;
    } else if (next == '!' && text.compare(i, 4, "<!--") == 0) {
      kind = Kind::kComment;
    } else if (next == '!' || next == '?' || (next == '/' && i + 2 < n)) {
      kind = Kind::kDecl;
    } else {
      i = NextLt(text, i + 1);  // a "<" that starts nothing is text
      continue;
    }
    add_text(i);
    Segment& s = segs.emplace_back();
    // Its index, asked for block tags, BODY and TITLE only.
    auto index = [&] { return segs.size() - 1; };
    s.kind = kind;
    s.begin = i;
    size_t end = 0;
    const ElementInfo* text_element = nullptr;  // a start tag's, whose content is text
    switch (kind) {
      case Kind::kMarker:
        end = MarkerEnd(text, i, &s.store);
        if (s.store == kPreformattedStore) {
          // The marker stands for both tags, and so for the end tag.
          s.block = lines.EndTagParts(pre);
          if (s.block) reading.blocks.push_back(index());
        }
        break;
      case Kind::kComment: {
        size_t closer = 0;
        end = CommentEnd(text, i, closer);
        break;
      }
      case Kind::kTag: {
        const size_t name_end = ReadTagName(text, i, s);
        if (name_end < n && text[name_end] == '>') {
          // Most tags are a bare name: nothing to squeeze in them.
          end = name_end + 1;
          s.plain = true;
        } else {
          PlainTagCheck check(text);
          end = ReadAttributes(text, name_end, check);
          s.plain = check.plain();
          s.attributes = true;
        }
        const NameFacts facts = LookUpName(text, s.name_begin(), s.name_len);
        s.element = facts.element;
        s.info = facts.info;
        const uint16_t tag_flags = s.info != nullptr ? s.info->flags : 0;
        reading.formatting |= (tag_flags & kFormattingTag) != 0;
        reading.tables |= (tag_flags & kTableTag) != 0;
        if (s.element == nullptr || end == kNone) break;
        s.block = (s.element->flags & kBlock) != 0;
        if (s.block && lines.any()) {
          // What the name tells, looked up once per element and block.
          BlockLine& line = known_lines[static_cast<size_t>(s.element - kElements)];
          if (line == BlockLine::kNotAsked) line = lines.Of(s.info);
          s.block = s.end_tag
                        ? BlockLines::EndTagParts(line)
                        : BlockLines::StartTagParts(line, s.info, text, name_end, s.attributes);
        }
        // Asked only where text before the table ends in whitespace that
        // the table alone would take away.
        if (s.block && !s.end_tag && segs.size() >= 2 && BlankBeforeTable(segs, text) &&
            fostering.At(i)) {
          s.block = false;
        }
        if (s.block) {
          reading.blocks.push_back(index());
          if (IsDocumentStructure(s.info)) reading.documents.push_back(index());
        }
        if (!s.end_tag) text_element = facts.text;
        if (!s.end_tag && s.element->name == "body" && reading.body == kNone) {
          reading.body = index();
        }
        if (!s.end_tag && s.element->name == "title" && reading.title == kNone && end == i + 7) {
          reading.title = index();
        }
        break;
      }
      default:
        end = text.find('>', i + 2);
        if (end != kNone) ++end;
        break;
    }
    if (end == kNone) {
      s.kind = Kind::kOpen;
      s.end = n;
      return;
    }
    s.end = end;
    text_start = end;
    if (text_element != nullptr) {
      const Element* element = s.element;
      const size_t raw_end = std::min(TextContentEndInBlock(text, end, *text_element), n);
      if (raw_end > end) {
        Segment& raw = segs.emplace_back();
        raw.kind = Kind::kRaw;
        raw.element = element;
        raw.begin = end;
        raw.end = raw_end;
        text_start = raw_end;
      }
      end = raw_end;
    }
    i = NextLt(text, end);
  }
  add_text(n);
}

// The raw text of the block's first "<title>" when it holds two blanks in a
// row: that title is kept exactly as it is. Its index in `segs`, or kNone.
size_t KeptTitle(std::string_view text, const Reading& reading) {
  const size_t k = reading.title;
  if (k == kNone || k + 1 >= reading.segs.size()) return kNone;
  const Segment& raw = reading.segs[k + 1];
  const bool doubled =
      raw.kind == Kind::kRaw && text.substr(raw.begin, raw.size()).find("  ") != kNone;
  return doubled ? k + 1 : kNone;
}

// ---------------------------------------------------------------------------
// Sweep 1: blanks inside each piece

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The first index at or after `at` where squeezing may change something: a
// tab, a line feed, or a blank followed by a blank; `n` when there is none.
// Away from these every blank stands alone inside a line and stays.
size_t NextChange(const char* s, size_t at, size_t n) {
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i blank = _mm_set1_epi8(' ');
  for (; at + 17 <= n; at += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + 1));
    const __m128i pair = _mm_and_si128(_mm_cmpeq_epi8(here, blank), _mm_cmpeq_epi8(next, blank));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(here, tab), _mm_cmpeq_epi8(here, lf)), pair);
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; at < n; ++at) {
    const char c = s[at];
    if (c == '\t' || c == '\n' || (c == ' ' && at + 1 < n && s[at + 1] == ' ')) return at;
  }
  return n;
}

// Where the squeezed text is written: into room made beforehand for all of
// it, since squeezing never makes a piece longer, so that appending is a
// copy without the checks of a growing string. The names are a string's.
class Writer {
 public:
  Writer() = default;
  explicit Writer(char* data) : data_(data), end_(data) {}

  size_t size() const { return static_cast<size_t>(end_ - data_); }
  char operator[](size_t at) const { return data_[at]; }
  char back() const { return end_[-1]; }
  void pop_back() { --end_; }
  void operator+=(char c) { *end_++ = c; }
  void append(std::string_view from, size_t at, size_t len) {
    len = std::min(len, from.size() - at);
    std::memcpy(end_, from.data() + at, len);
    end_ += len;
  }
  // Drops the character at `at`.
  void erase(size_t at) {
    std::memmove(data_ + at, data_ + at + 1, size() - at - 1);
    --end_;
  }

 private:
  char* data_ = nullptr;
  char* end_ = nullptr;
};

// Appends `s` with tabs made blanks, runs of blanks made one, and blanks at
// the start and end of lines gone: what the repeated replacements of blank
// pairs, LF-blank, blank-LF (and blank-CR-LF for CR LF documents) leave.
void AppendSqueezed(std::string_view s, bool crlf, Writer& out) {
  size_t done = 0;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const size_t change = NextChange(s.data(), i, n);
    if (change == n) break;
    // Back to where the blanks that `change` may touch begin: the run
    // before a line end (and its CR), or the run that holds the tab or
    // pair. Everything skipped on the way is kept as it is.
    size_t from = change;
    if (s[from] == '\n' && from > i && s[from - 1] == '\r') --from;
    while (from > i && IsBlank(s[from - 1])) --from;
    i = from;
    // Run by run, up to the blanks that start the next line, and on while
    // a line feed passed on the way may start one.
    while (i < n && (i <= change + 1 || s[i - 1] == '\n')) {
      if (!IsBlank(s[i])) {
        ++i;
        continue;
      }
      size_t j = i + 1;
      while (j < n && IsBlank(s[j])) ++j;
      const bool line_start = i > 0 && s[i - 1] == '\n';
      const bool line_end =
          j < n && (s[j] == '\n' || (crlf && s[j] == '\r' && j + 1 < n && s[j + 1] == '\n'));
      const bool keep = !line_start && !line_end;
      if (!(keep && j == i + 1 && s[i] == ' ')) {
        // Anything but a lone blank that stays is rewritten.
        out.append(s, done, i - done);
        if (keep) out += ' ';
        done = j;
      }
      i = j;
    }
  }
  out.append(s, done, n - done);
}

bool IsSeparator(char c) {
  return c == ',' || c == '\n' || c == '\r' || c == '\f';
}

// A list-valued attribute's quoted value without its blanks. A blank that
// alone parts two numbers stays: "1 2" is two numbers, "12" one.
void AppendListValue(std::string_view quoted, Writer& out) {
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  out += quoted.front();
  size_t i = 0;
  while (i < inner.size()) {
    if (inner[i] != ' ' && inner[i] != '\t') {
      out += inner[i++];
      continue;
    }
    size_t j = i + 1;
    while (j < inner.size() && (inner[j] == ' ' || inner[j] == '\t')) ++j;
    if (i > 0 && j < inner.size() && !IsSeparator(inner[i - 1]) && !IsSeparator(inner[j])) {
      out += ' ';
    }
    i = j;
  }
  out += quoted.back();
}

// Whether the characters from `b` to `e` are all blanks or tabs.
bool OnlyBlanks(std::string_view text, size_t b, size_t e) {
  for (size_t i = b; i < e; ++i) {
    if (!IsBlank(text[i])) return false;
  }
  return true;
}

// A tag with the blanks between its parts squeezed, and without the blank
// before its ">" or the blanks next to an attribute's "=". Quoted values
// stay as they are, except those of list-valued attributes.
void AppendTag(std::string_view text, const Segment& seg, bool crlf, Writer& out) {
  // What stays as it is goes to `out` in runs: `done` is where the run
  // still to copy begins.
  size_t done = seg.begin;
  auto copy_to = [&](size_t to) {
    out.append(text, done, to - done);
    done = to;
  };
  TagToken last = TagToken::kSlash;
  bool list_attribute = false;
  Segment scratch;
  ReadTag(text, seg.begin, scratch, [&](TagToken token, size_t b, size_t e) {
    switch (token) {
      case TagToken::kSpace: {
        // One blank, or line ends alone, stay unless they follow "=".
        if (last != TagToken::kEquals && PlainBlanks(text, b, e)) break;
        copy_to(b);
        if (OnlyBlanks(text, b, e)) {
          // Squeezed, blanks and tabs alone are one blank, and none after "=".
          if (last != TagToken::kEquals) out += ' ';
        } else {
          const size_t mark = out.size();
          AppendSqueezed(text.substr(b, e - b), crlf, out);
          if (last == TagToken::kEquals && out.size() > mark && out[mark] == ' ') out.erase(mark);
        }
        done = e;
        break;
      }
      case TagToken::kEquals:
        if (last == TagToken::kSpace) {
          copy_to(b);
          if (out.back() == ' ') out.pop_back();
        }
        break;
      case TagToken::kQuoted:
        if (text[b] == '"' && list_attribute) {
          copy_to(b);
          AppendListValue(text.substr(b, e - b), out);
          done = e;
        }
        break;
      case TagToken::kAttrName:
        list_attribute = IsListAttribute(text.substr(b, e - b));
        break;
      default:
        break;
    }
    // A blank after "=" is gone, so the "=" stays the last token.
    if (token != TagToken::kSpace || last != TagToken::kEquals) last = token;
  });
  copy_to(seg.end - 1);
  if (last == TagToken::kSpace && out.back() == ' ') out.pop_back();
  out += '>';
}

// A declaration with its blanks squeezed outside quotes, and no blank
// before its ">".
void AppendDecl(std::string_view text, const Segment& seg, bool crlf, Writer& out) {
  const std::string_view inner = text.substr(seg.begin + 2, seg.size() - 3);
  out.append(text, seg.begin, 2);
  bool quoted_last = false;
  size_t i = 0;
  while (i < inner.size()) {
    const size_t quote = inner.find_first_of("\"'", i);
    const size_t plain_end = quote == kNone ? inner.size() : quote;
    AppendSqueezed(inner.substr(i, plain_end - i), crlf, out);
    quoted_last = false;
    if (quote == kNone) break;
    const size_t close = inner.find(inner[quote], quote + 1);
    const size_t quoted_end = close == kNone ? inner.size() : close + 1;
    out.append(inner, quote, quoted_end - quote);
    quoted_last = true;
    i = quoted_end;
  }
  if (!quoted_last && !inner.empty() && out.back() == ' ') out.pop_back();
  out += '>';
}

// A comment with its text squeezed; it ends where it did.
void AppendComment(std::string_view text, const Segment& seg, bool crlf, Writer& out) {
  size_t closer = 0;
  CommentEnd(text, seg.begin, closer);
  out.append(text, seg.begin, 4);
  AppendSqueezed(text.substr(seg.begin + 4, closer - seg.begin - 4), crlf, out);
  out.append(text, closer, seg.end - closer);
}

bool SqueezesRaw(const Segment& raw, size_t k, size_t kept_title) {
  return k != kept_title && (raw.element->flags & kSqueezeRaw) != 0;
}

// Whether the browser is still in the head after the piece `s`.
bool KeepsHead(std::string_view text, const Segment& s) {
  switch (s.kind) {
    case Kind::kComment:
    case Kind::kDecl:
      return true;
    case Kind::kRaw:
      // With scripting off a NOSCRIPT's content is markup, and what the head
      // cannot hold begins the body.
      return s.element->name != "noscript" ||
             !NoscriptContentBeginsBody(text.substr(s.begin, s.size()));
    case Kind::kMarker:
      return RegionKeepsParserInHead(s.store);
    case Kind::kTag:
      return KeepsParserInHead(s.info, s.end_tag);
    default:
      return false;
  }
}

// Where squeezing may change something (see NextChange), found forward
// from piece to piece: one search over the block in all.
class ChangeFinder {
 public:
  explicit ChangeFinder(std::string_view text)
      : text_(text), next_(NextChange(text.data(), 0, text.size())) {}

  // Whether squeezing the text from `begin` to `end` leaves it as it is.
  bool Unchanged(size_t begin, size_t end) {
    if (next_ < begin) next_ = NextChange(text_.data(), begin, text_.size());
    return next_ >= end;
  }

 private:
  std::string_view text_;
  size_t next_;
};

// Squeezes the blanks inside each piece and moves each piece of `reading`
// to where it went: the pieces stay the same pieces, only their blanks
// change. The result goes to `result` when anything changed (and the return
// is true); otherwise the text stays as it is. With `text_kept` only markup
// loses blanks: text may render them as written.
bool SqueezeWithinPieces(std::string_view text, Reading& reading, size_t kept_title, bool crlf,
                         bool text_kept, std::string& result) {
  std::vector<Segment>& segs = reading.segs;
  Writer out;
  const size_t count = segs.size();
  ChangeFinder changes(text);
  bool rewriting = false;
  size_t done = 0;     // the text before it is in `out`, once rewriting
  size_t removed = 0;  // how many characters the pieces so far lost

  // Whether piece k stays as it is; `in_head` for text in the head.
  auto unchanged = [&](size_t k, bool in_head) __attribute__((always_inline)) {
    Segment& s = segs[k];
    switch (s.kind) {
      case Kind::kText:
        return text_kept || (!in_head && changes.Unchanged(s.begin, s.end));
      case Kind::kTag:
        return s.plain;
      case Kind::kComment:
        return changes.Unchanged(s.begin, s.end);
      case Kind::kDecl:
        return false;
      case Kind::kRaw:
        return text_kept || !SqueezesRaw(s, k, kept_title) || changes.Unchanged(s.begin, s.end);
      case Kind::kMarker:
      case Kind::kOpen:
      case Kind::kKept:
        break;
    }
    return true;
  };
  // Writes piece k squeezed to `out`, after the run of pieces that stayed.
  auto rewrite = [&](size_t k, bool in_head) {
    Segment& s = segs[k];
    if (!rewriting) {
      result.resize(text.size());
      out = Writer(result.data());
      rewriting = true;
    }
    out.append(text, done, s.begin - done);
    const size_t mark = out.size();
    const std::string_view piece = text.substr(s.begin, s.size());
    switch (s.kind) {
      case Kind::kText:
        AppendSqueezed(piece, crlf, out);
        // "> <" in the head: the blank stands where nothing is rendered.
        if (in_head && out.size() > mark && out[mark] == ' ' && mark > 0 && out[mark - 1] == '>' &&
            (out.size() > mark + 1 ? out[mark + 1] == '<' : k + 1 < count)) {
          out.erase(mark);
        }
        break;
      case Kind::kTag:
        AppendTag(text, s, crlf, out);
        break;
      case Kind::kComment:
        AppendComment(text, s, crlf, out);
        break;
      case Kind::kDecl:
        AppendDecl(text, s, crlf, out);
        break;
      case Kind::kRaw:
        AppendSqueezed(piece, crlf, out);
        break;
      case Kind::kMarker:
      case Kind::kOpen:
      case Kind::kKept:
        break;
    }
    done = s.end;
    s.begin = mark;
    s.end = out.size();
    removed = done - s.end;
  };

  // The head ends at the first BODY start tag; without one there is no head
  // to squeeze. Its pieces go one by one, since each may end it.
  size_t k = 0;
  bool in_head = reading.body != kNone;
  for (; k < count && in_head; ++k) {
    if (k >= reading.body) break;
    Segment& s = segs[k];
    // Asked of the piece as it was read: its name has not moved.
    const bool ends_head =
        s.kind == Kind::kText ? text.substr(s.begin, s.size()).find_first_not_of(" \t\r\n") != kNone
                              : !KeepsHead(text, s);
    if (unchanged(k, true)) {
      s.begin -= removed;
      s.end -= removed;
    } else {
      rewrite(k, true);
    }
    in_head = !ends_head;
  }
  for (; k < count; ++k) {
    Segment& s = segs[k];
    // Tags come most, and most are plain: asked first.
    if (s.kind == Kind::kTag ? s.plain : unchanged(k, false)) {
      s.begin -= removed;
      s.end -= removed;
    } else {
      rewrite(k, false);
    }
  }
  if (rewriting) {
    out.append(text, done, text.size() - done);
    result.resize(out.size());
  }
  return rewriting;
}

// ---------------------------------------------------------------------------
// What the markup says beyond the tags' names

// Makes the text inside the `ranges` where xml:space keeps whitespace as
// written (FindPreservedSpace) pieces that no step touches.
void KeepPreservedText(Reading& reading, const TextRanges& ranges) {
  size_t r = 0;
  for (Segment& s : reading.segs) {
    while (r < ranges.size() && ranges[r].second <= s.begin) ++r;
    if (r == ranges.size()) break;
    if ((s.kind == Kind::kText || s.kind == Kind::kRaw) && s.end > ranges[r].first) {
      s.kind = Kind::kKept;
    }
  }
}

// The first piece that begins the body: text, or anything the head cannot
// hold. segs.size() when there is none.
size_t BodyStart(std::string_view text, const std::vector<Segment>& segs) {
  for (size_t k = 0; k < segs.size(); ++k) {
    const Segment& s = segs[k];
    if (s.kind == Kind::kText) {
      if (text.substr(s.begin, s.size()).find_first_not_of(" \t\r\n") != kNone) return k;
    } else if (!KeepsHead(text, s)) {
      return k;
    }
  }
  return segs.size();
}

// Whether anything the browser renders follows piece k: text, or a tag,
// region or raw text other than comments, declarations, HTML, HEAD and BODY
// tags, scripts and style sheets.
bool ContentFollows(std::string_view text, const std::vector<Segment>& segs, size_t k) {
  for (size_t j = k + 1; j < segs.size(); ++j) {
    const Segment& s = segs[j];
    switch (s.kind) {
      case Kind::kText:
        if (text.substr(s.begin, s.size()).find_first_not_of(" \t\r\n") != kNone) return true;
        break;
      case Kind::kTag:
        if (!IsDocumentStructure(s.info)) return true;
        break;
      case Kind::kComment:
      case Kind::kDecl:
        break;
      case Kind::kMarker:
        if (s.store != 'S' && s.store != 'Y') return true;
        break;
      case Kind::kRaw:
      case Kind::kOpen:
      case Kind::kKept:
        return true;
    }
  }
  return false;
}

// The parser drops an HTML, HEAD or BODY tag that comes after the body has
// begun, such as "</head>" and "<body>" after an IMG in the head, and hides
// a TITLE there: the blanks next to it lie between the content on both
// sides, so it is no block tag here. "</body>" and "</html>" stay block tags while nothing
// rendered follows them (what does is moved into the body, after the
// blanks).
void UnblockDroppedDocumentTags(std::string_view text, Reading& reading) {
  std::vector<Segment>& segs = reading.segs;
  size_t start = kNone;
  bool dropped = false;
  for (const size_t k : reading.documents) {
    if (start == kNone) start = BodyStart(text, segs);
    Segment& s = segs[k];
    if (k <= start || (ClosesDocument(s.info, s.end_tag) && !ContentFollows(text, segs, k)))
      continue;
    s.block = false;
    dropped = true;
  }
  if (!dropped) return;
  std::vector<size_t>& blocks = reading.blocks;
  blocks.erase(
      std::remove_if(blocks.begin(), blocks.end(), [&](size_t k) { return !segs[k].block; }),
      blocks.end());
}

// ---------------------------------------------------------------------------
// Sweep 2: blanks between pieces

struct TableRule {
  bool before = false;
  bool after = false;
};

TableRule RulesFor(const Segment& s, bool strip_li) {
  // A preformatted block's marker: PRE's rule for both of its tags.
  if (s.kind == Kind::kMarker) return {true, true};
  const bool exact = s.size() == s.name_len + (s.end_tag ? 3 : 2);
  switch (s.element->rules) {
    case TableRules::kBothSides:
      return {true, true};
    case TableRules::kBody:
      return {true, exact};
    case TableRules::kBr:
      return {!s.end_tag, !s.end_tag};
    case TableRules::kFrame:
      return {!s.end_tag, s.end_tag};
    case TableRules::kListItem:
      return {!strip_li && exact, !strip_li && exact};
    case TableRules::kExact:
      return {exact, exact && s.end_tag};
    case TableRules::kKeep:
      break;
  }
  return {};
}

// Marks the pieces whose first character would reopen formatting elements
// that a block boundary or a misnested end tag closed (see FormattingModel),
// and the text that the parser fosters out of a table: text that holds more
// than whitespace, in a table outside its cells. Without formatting
// elements nothing waits to be reopened, and without tables nothing is
// fostered.
void MarkPiecesThatReopenOrMove(std::string_view text, Reading& reading) {
  if (!reading.formatting && !reading.tables) return;
  FormattingModel model;
  for (Segment& s : reading.segs) {
    switch (s.kind) {
      case Kind::kTag:
        if (s.end_tag) {
          model.EndTag(s.info);
        } else {
          model.StartTag(s.info);
        }
        break;
      case Kind::kText:
        if (model.InTableOutsideCells() && HoldsNonWhitespace(text.substr(s.begin, s.size()))) {
          s.edges = EdgeBlanks::kStay;
        } else if (model.waiting()) {
          s.edges = EdgeBlanks::kLoneBlankStays;
        }
        if (s.size() > 0) model.Text();
        break;
      case Kind::kRaw:
        if (model.waiting()) s.edges = EdgeBlanks::kLoneBlankStays;
        break;
      case Kind::kMarker:
        // A script, style or preformatted element may close a paragraph;
        // taking an ASP block (which may print text) the same way errs on
        // the side of keeping blanks.
        model.CloseAll();
        break;
      default:
        break;
    }
  }
}

// Marks the pieces that stand alone between a start tag and its end tag:
// without them the element would match ":empty".
void MarkPiecesThatFillElements(std::string_view text, Reading& reading) {
  std::vector<Segment>& segs = reading.segs;
  for (size_t k = 1; k + 1 < segs.size(); ++k) {
    const Segment& open = segs[k - 1];
    const Segment& close = segs[k + 1];
    if (open.kind != Kind::kTag || open.end_tag || close.kind != Kind::kTag || !close.end_tag ||
        segs[k].kind != Kind::kText) {
      continue;
    }
    if (FillsElement(text, open.begin, segs[k].begin, segs[k].end) &&
        segs[k].edges == EdgeBlanks::kFollowRules) {
      segs[k].edges = EdgeBlanks::kLoneBlankStays;
    }
  }
}

// The blanks marked for deletion: only the first or last character of a
// piece is ever marked, since only blanks right next to a tag go.
class BlankMarks {
 public:
  BlankMarks(std::string_view text, Reading& reading, size_t kept_title)
      : text_(text), segs_(reading.segs), kept_title_(kept_title) {
    MarkPiecesThatReopenOrMove(text, reading);
    if (EmptySelected()) MarkPiecesThatFillElements(text, reading);
  }

  // Whether piece k starts (or ends) with a blank that is still there.
  bool BlankFirst(size_t k) const { return Blank(k, segs_[k].begin, kFirst); }
  bool BlankLast(size_t k) const { return Blank(k, segs_[k].end - 1, kLast); }
  // The same, for a blank that a rule may delete.
  bool DeletableFirst(size_t k) const { return Editable(k) && BlankFirst(k); }
  bool DeletableLast(size_t k) const { return Editable(k) && BlankLast(k); }

  // A piece of one blank is both its first and its last character. Only a
  // blank still there is dropped, so no character is dropped twice.
  void DropFirst(size_t k) {
    segs_[k].marks |= segs_[k].size() == 1 ? kBoth : kFirst;
    dropped_.push_back(segs_[k].begin);
  }
  void DropLast(size_t k) {
    segs_[k].marks |= segs_[k].size() == 1 ? kBoth : kLast;
    dropped_.push_back(segs_[k].end - 1);
  }

  // Where the text kept so far begins.
  size_t FirstKept() const {
    for (const Segment& s : segs_) {
      if (s.size() == 0) continue;
      if ((s.marks & kFirst) == 0) return s.begin;
      if (s.size() > 1) return s.begin + 1;
    }
    return text_.size();
  }

  // Deletes the dropped blanks from `text`, the text the pieces tile.
  void Apply(std::string& text) {
    if (dropped_.empty()) return;
    std::sort(dropped_.begin(), dropped_.end());
    char* const data = text.data();
    size_t kept = dropped_.front();
    for (size_t d = 0; d < dropped_.size(); ++d) {
      const size_t from = dropped_[d] + 1;
      const size_t to = d + 1 < dropped_.size() ? dropped_[d + 1] : text.size();
      std::memmove(data + kept, data + from, to - from);
      kept += to - from;
    }
    text.resize(kept);
  }

 private:
  static constexpr uint8_t kFirst = 1;
  static constexpr uint8_t kLast = 2;
  static constexpr uint8_t kBoth = kFirst | kLast;

  bool Blank(size_t k, size_t at, uint8_t which) const {
    return segs_[k].size() > 0 && text_[at] == ' ' && (segs_[k].marks & which) == 0;
  }
  bool Editable(size_t k) const {
    const Segment& s = segs_[k];
    // A lone blank that reopens formatting elements would take them away,
    // and one that alone fills an element would leave it ":empty".
    if (s.edges != EdgeBlanks::kFollowRules && (s.edges == EdgeBlanks::kStay || s.size() == 1)) {
      return false;
    }
    return s.kind == Kind::kText || (s.kind == Kind::kRaw && SqueezesRaw(s, k, kept_title_));
  }

  std::string_view text_;
  std::vector<Segment>& segs_;
  size_t kept_title_;
  std::vector<size_t> dropped_;
};

// Every rule takes blanks next to a block tag only, so the rules visit the
// block tags and their neighbours, in the order of the block.
void SqueezeBetweenPieces(std::string_view text, const Reading& reading, BlankMarks& marks) {
  const std::vector<Segment>& segs = reading.segs;
  const size_t count = segs.size();

  // A blank between an end tag and the next "<": after a block end tag, or
  // a lone blank between an end tag and a block tag. Each such blank has
  // one end tag before it, so the order of the checks does not matter.
  auto after_end_tag = [&](size_t k) {
    const Segment& s = segs[k];
    if (!s.EndsElement() || !marks.DeletableFirst(k + 1)) return;
    const Segment& gap = segs[k + 1];
    const bool lone = gap.size() == 1;
    if (lone ? k + 2 >= count : text[gap.begin + 1] != '<') return;
    if (s.IsBlockTag() || (lone && segs[k + 2].IsBlockTag())) marks.DropFirst(k + 1);
  };
  for (const size_t k : reading.blocks) {
    if (k + 1 < count) after_end_tag(k);
    if (k >= 2 && segs[k - 1].size() == 1) after_end_tag(k - 2);
  }

  // A tag with a blank on both sides keeps only the blank after it.
  for (const size_t k : reading.blocks) {
    if (k >= 1 && k + 1 < count && marks.DeletableLast(k - 1) && marks.BlankFirst(k + 1)) {
      marks.DropLast(k - 1);
    }
  }

  // The tag table. Its rules skip the block's first character, so a blank or
  // tag that opens the block stays as it is.
  const size_t first_kept = marks.FirstKept();
  const bool strip_li = Run().options.StripClosingLI != 0;
  for (const size_t k : reading.blocks) {
    const Segment& s = segs[k];
    const TableRule rule = RulesFor(s, strip_li);
    if (rule.before && k > 0 && s.begin > first_kept + 1 && marks.DeletableLast(k - 1)) {
      marks.DropLast(k - 1);
    }
    if (rule.after && k + 1 < count && s.begin > first_kept && marks.DeletableFirst(k + 1)) {
      marks.DropFirst(k + 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Keywords

// The quoted CONTENT value of the first keywords META among the pieces
// read, as KeywordsValue; `found` tells whether there is such a META.
size_t FirstKeywordsValue(std::string_view text, const Reading& reading, size_t& close,
                          bool& found) {
  found = false;
  for (const Segment& s : reading.segs) {
    if (s.kind != Kind::kTag || s.end_tag || s.element == nullptr || s.element->name != "meta") {
      continue;
    }
    enum Step : uint8_t {
      kSeekName,
      kNameEquals,
      kNameValue,
      kSeekContent,
      kContentEquals,
      kContentValue,
      kDone
    };
    Step step = kSeekName;
    size_t content_at = 0;
    size_t open = kNone;
    bool keywords = false;
    Segment scratch;
    ReadTag(text, s.begin, scratch, [&](TagToken token, size_t b, size_t e) {
      const std::string_view piece = text.substr(b, e - b);
      switch (step) {
        case kSeekName:
          if (token == TagToken::kAttrName && NameIs(piece, "name")) step = kNameEquals;
          break;
        case kNameEquals:
          step = token == TagToken::kEquals ? kNameValue : kSeekName;
          break;
        case kNameValue:
          keywords = token == TagToken::kQuoted && NameIs(piece, "\"keywords\"");
          step = keywords ? kSeekContent : kSeekName;
          break;
        case kSeekContent:
          if (token == TagToken::kAttrName && NameIs(piece, "content")) {
            content_at = b;
            step = kContentEquals;
          }
          break;
        case kContentEquals:
          step = token == TagToken::kEquals ? kContentValue : kSeekContent;
          break;
        case kContentValue:
          if (token == TagToken::kSpace) break;
          // The opening quote may stand at most 10 characters after the
          // start of "content=".
          if (token == TagToken::kQuoted && piece.front() == '"' && b - content_at <= 10) {
            open = b;
            close = e - 1;
          }
          step = kDone;
          break;
        case kDone:
          break;
      }
    });
    // Only the block's first keywords META counts, squeezable or not.
    if (keywords) {
      found = true;
      return open;
    }
  }
  return kNone;
}

// The quoted CONTENT value of the block's first keywords META, when its NAME
// comes first: the index of its opening quote, or kNone. `close` gets the
// index of the closing quote.
size_t KeywordsValue(std::string_view text, size_t& close) {
  // A keywords META has its NAME value written "keywords", in double quotes.
  const size_t quote = FindNoCase(text, "\"keywords\"", 0);
  if (quote == kNone) return kNone;
  const size_t first = quote + 1;
  // The first keywords META mostly holds the first "keywords": the markup
  // that begins before it is read first, and all of it only when no
  // keywords META stands there.
  static Reading reading;
  for (const size_t limit : {first + 1, kNone}) {
    ReadSegments(text, reading, limit);
    bool found = false;
    const size_t open = FirstKeywordsValue(text, reading, close, found);
    if (found) return open;
  }
  return kNone;
}

}  // namespace

void SpaceRemovalPass(std::string& block) {
  RunState& run = Run();
  PassSaving saving(block, kSpaceCategory);

  // The pieces and the squeezed text keep their storage from block to
  // block; the engine works on one document at a time (see Run()).
  static Reading reading;
  static std::string squeezed;
  ReadSegments(block, reading);
  static TextRanges preserved;
  FindPreservedSpace(block, preserved);
  if (!preserved.empty()) KeepPreservedText(reading, preserved);
  const size_t kept_title = KeptTitle(block, reading);
  // Under "white-space: pre" and its kind every blank in text renders.
  const bool text_kept = WhitespaceKept();
  if (SqueezeWithinPieces(block, reading, kept_title, !run.lf_mode, text_kept, squeezed)) {
    block.swap(squeezed);
  }
  if (text_kept || reading.blocks.empty()) return;
  if (!reading.documents.empty()) UnblockDroppedDocumentTags(block, reading);
  BlankMarks marks(block, reading, kept_title);
  SqueezeBetweenPieces(block, reading, marks);
  marks.Apply(block);
}

void SqueezeKeywords(std::string& block) {
  size_t close = 0;
  const size_t open = KeywordsValue(block, close);
  if (open == kNone) return;
  // Every ", " becomes ",", one replacement after the other.
  std::string value;
  value.reserve(close - open);
  for (size_t i = open; i < close; ++i) {
    value += block[i];
    if (block[i] == ',' && i + 1 < close && block[i + 1] == ' ') ++i;
  }
  if (value.size() < close - open) block.replace(open, close - open, value);
}

}  // namespace brevix
