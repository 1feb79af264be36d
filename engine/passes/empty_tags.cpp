// Empty and redundant tag removal: FONT and inline elements that show
// nothing, bare links, equal neighbours merged into one element, and
// attributes that only restate what a browser does anyway.
//
// Every step here is narrower than "looks empty in the source": an element
// goes only where its style cannot reach anything a browser draws. Blanks
// take the width of their font, a BR line the height of its font, a missing
// image shows its alt text in the surrounding style, and a bigger or
// shifted inline box raises its line even when it holds nothing.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "pass_saving.h"
#include "passes.h"
#include "run_state.h"
#include "statistics.h"
#include "styled_names.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr int kEmptyTagCategory = 9;

// What an element holds, as far as removing it is concerned.
enum Content : unsigned {
  kBlank = 1u << 0,         // blanks and line ends
  kBreak = 1u << 1,         // a BR tag written with a blank after its name
  kBareBreak = 1u << 2,     // any other BR tag
  kLinkTag = 1u << 3,       // A start and end tags
  kParagraphTag = 1u << 4,  // P start and end tags
  kComment = 1u << 5,       // comments
  kText = 1u << 6,          // text, images, kept elements, any other markup
  kUnbalanced = 1u << 7,    // a tag that may leave an element open
};

// Link and paragraph tags open or close elements of their own.
constexpr unsigned kUnbalancing = kLinkTag | kParagraphTag | kUnbalanced;

// The inline elements the pass handles, written without attributes. An
// element that changes font size or baseline (BIG, SUB, SUP) is never
// removed: even empty it can raise its line. Monospace and SMALL change the
// height of a BR's line. A blank takes the font of its element: a bold or
// monospace blank is wider, an italic one kerns differently with its
// neighbours, an underlined one shows; only BLINK, which has no style,
// may hold one. ADDRESS is a block: removing or merging one joins lines.
struct InlineRule {
  std::string_view name;
  bool empty_goes;  // removed when it holds nothing (comments, anchors)
  bool breaks_go;   // ... or BR and P tags as well
  bool blanks_go;   // ... or blanks, which then merge neighbours too
  bool merges;      // adjacent equal elements become one
};

constexpr InlineRule kInlineRules[] = {
    {"cite", true, true, false, true},       {"code", true, false, false, true},
    {"em", true, true, false, true},         {"kbd", true, false, false, true},
    {"samp", true, false, false, true},      {"strong", true, true, false, true},
    {"var", true, true, false, true},        {"b", true, true, false, true},
    {"big", false, false, false, true},      {"blink", true, true, true, true},
    {"i", true, true, false, true},          {"small", true, false, false, true},
    {"strike", true, true, false, true},     {"sub", false, false, false, true},
    {"sup", false, false, false, true},      {"dfn", true, true, false, true},
    {"address", false, false, false, false}, {"tt", true, false, false, true},
    {"u", true, true, false, true},
};

constexpr const InlineRule* RuleNamed(std::string_view name) {
  for (const InlineRule& rule : kInlineRules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

// What the pass asks about an element's name.
enum NameBit : uint16_t {
  kVoidName = 1u << 0,           // an element without content or end tag
  kEndsParagraphName = 1u << 1,  // its start tag closes an open P
  kLeftByDefaultName = 1u << 2,  // P, DIV and headings: left unless told
  kCentringName = 1u << 3,       // CENTER, TH and CAPTION centre what they hold
  kCellName = 1u << 4,           // TD, TH
  kRowName = 1u << 5,            // TR
  kTableName = 1u << 6,
  kLinkName = 1u << 7,  // A
  kFontName = 1u << 8,
  kImageName = 1u << 9,
  kBreakName = 1u << 10,  // BR
  kParagraphName = 1u << 11,
};

// An element name as the pass reads it: which of NameBit it has and, for
// the inline elements, their rule. Names the pass has no use for read as 0.
struct ElementName {
  uint16_t bits = 0;
  const InlineRule* rule = nullptr;

  bool Is(uint16_t bit) const { return (bits & bit) != 0; }
  bool operator==(const ElementName&) const = default;
};

struct NameEntry {
  std::string_view name;
  ElementName element;
};

constexpr NameEntry Named(std::string_view name, uint16_t bits) {
  return NameEntry{name, ElementName{bits, RuleNamed(name)}};
}

// Every name the pass has a use for.
constexpr NameEntry kNames[] = {
    Named("a", kLinkName),
    Named("b", 0),
    Named("i", 0),
    Named("p", kParagraphName | kEndsParagraphName | kLeftByDefaultName),
    Named("u", 0),
    Named("br", kVoidName | kBreakName),
    Named("em", 0),
    Named("tt", 0),
    Named("hr", kVoidName | kEndsParagraphName),
    Named("h1", kEndsParagraphName | kLeftByDefaultName),
    Named("h2", kEndsParagraphName | kLeftByDefaultName),
    Named("h3", kEndsParagraphName | kLeftByDefaultName),
    Named("h4", kEndsParagraphName | kLeftByDefaultName),
    Named("h5", kEndsParagraphName | kLeftByDefaultName),
    Named("h6", kEndsParagraphName | kLeftByDefaultName),
    Named("td", kCellName),
    Named("th", kCellName | kCentringName),
    Named("tr", kRowName),
    Named("ul", kEndsParagraphName),
    Named("ol", kEndsParagraphName),
    Named("dl", kEndsParagraphName),
    Named("col", kVoidName),
    Named("img", kVoidName | kImageName),
    Named("wbr", kVoidName),
    Named("var", 0),
    Named("big", 0),
    Named("sub", 0),
    Named("sup", 0),
    Named("dfn", 0),
    Named("kbd", 0),
    Named("div", kEndsParagraphName | kLeftByDefaultName),
    Named("dir", kEndsParagraphName),
    Named("area", kVoidName),
    Named("base", kVoidName),
    Named("link", kVoidName),
    Named("meta", kVoidName),
    Named("cite", 0),
    Named("code", 0),
    Named("samp", 0),
    Named("font", kFontName),
    Named("form", kEndsParagraphName),
    Named("menu", kEndsParagraphName),
    Named("embed", kVoidName),
    Named("frame", kVoidName),
    Named("input", kVoidName),
    Named("param", kVoidName),
    Named("track", kVoidName),
    Named("blink", 0),
    Named("small", 0),
    Named("table", kTableName),
    Named("keygen", kVoidName),
    Named("source", kVoidName),
    Named("strong", 0),
    Named("strike", 0),
    Named("center", kEndsParagraphName | kCentringName),
    Named("bgsound", kVoidName),
    Named("address", kEndsParagraphName),
    Named("caption", kCentringName),
    Named("basefont", kVoidName),
    Named("fieldset", kEndsParagraphName),
    Named("blockquote", kEndsParagraphName),
};

constexpr size_t kLongestName = 10;

// The first eight characters of a lower-case name in one number, the
// first in the lowest byte, as the tag walk gathers them.
constexpr uint64_t NameKey(std::string_view lower) {
  uint64_t key = 0;
  for (size_t i = 0; i < lower.size() && i < 8; ++i)
    key |= static_cast<uint64_t>(static_cast<uint8_t>(lower[i])) << (8 * i);
  return key;
}

// A multiplier under which every name of kNames, with its length, has a
// slot of its own: a tag's name is found, or not, in one probe.
constexpr uint64_t kNameHash = 0xce67a200d6a36105u;
constexpr size_t kNameSlotBits = 8;
constexpr size_t kNameSlots = size_t{1} << kNameSlotBits;

constexpr size_t NameSlotOf(uint64_t key, size_t length) {
  return static_cast<size_t>(((key + length) * kNameHash) >> (64 - kNameSlotBits));
}

struct NameSlot {
  uint64_t key = 0;
  uint8_t length = 0;  // 0: free
  uint8_t entry = 0;
};

constexpr auto kNameTable = [] {
  std::array<NameSlot, kNameSlots> slots{};
  for (size_t i = 0; i < std::size(kNames); ++i) {
    const std::string_view name = kNames[i].name;
    slots[NameSlotOf(NameKey(name), name.size())] =
        NameSlot{NameKey(name), static_cast<uint8_t>(name.size()), static_cast<uint8_t>(i)};
  }
  return slots;
}();

// Names sharing a slot would overwrite each other: a new name needs a new
// multiplier.
static_assert([] {
  size_t used = 0;
  for (const NameSlot& slot : kNameTable) used += slot.length != 0;
  return used == std::size(kNames);
}());

// The name that starts at `name` in `text`, `length` (at least 1) long,
// whose first eight characters in lower case make `key`.
inline ElementName NameByKey(std::string_view text, size_t name, size_t length, uint64_t key) {
  const NameSlot& found = kNameTable[NameSlotOf(key, length)];
  if (found.key != key || found.length != length) return {};
  const NameEntry& entry = kNames[found.entry];
  // Longer names match on their first eight characters so far.
  if (length > 8 && !MatchesNoCase(text, name, entry.name)) return {};
  return entry.element;
}

// Blanks as the pass counts them; a CR is text in LF mode, where the
// document keeps it.
bool IsPassBlank(char c, bool lf_mode) {
  return c == ' ' || c == '\n' || (c == '\r' && !lf_mode);
}

// The end of the comment that starts at `at`, as NextTag reads it, or npos.
size_t CommentEnd(std::string_view text, size_t at, size_t limit) {
  if (MatchesNoCase(text, at + 4, ">")) return at + 5;
  if (MatchesNoCase(text, at + 4, "->")) return at + 6;
  for (size_t close = text.find("--", at + 4); close != kNone && close < limit;
       close = text.find("--", close + 1)) {
    if (MatchesNoCase(text, close + 2, ">")) return close + 3;
    if (MatchesNoCase(text, close + 2, "!>")) return close + 4;
  }
  return kNone;
}

// Whether the attributes of two start tags are the same, in order, with
// names compared without regard to case and values byte for byte, in any
// quoting: a value may be read with its case ("class", "title", a
// selector's "[class=Note]").
bool SameAttributes(std::string_view text, const HtmlTag& a, const HtmlTag& b) {
  size_t at_a = a.name_end;
  size_t at_b = b.name_end;
  TagAttribute x;
  TagAttribute y;
  while (true) {
    const bool more_a = NextAttribute(text, &at_a, &x);
    const bool more_b = NextAttribute(text, &at_b, &y);
    if (more_a != more_b) return false;
    if (!more_a) return true;
    if (x.name_end - x.name != y.name_end - y.name ||
        x.value_end - x.value != y.value_end - y.value || x.has_value != y.has_value) {
      return false;
    }
    for (size_t i = 0; i < x.name_end - x.name; ++i) {
      if (LowerAscii(text[x.name + i]) != LowerAscii(text[y.name + i])) return false;
    }
    if (text.compare(x.value, x.value_end - x.value, text, y.value, y.value_end - y.value) != 0) {
      return false;
    }
  }
}

// Whether a FONT tag may give its element edges of its own (padding,
// borders, margins) through a style attribute, or a class or id a sheet
// selects: two such elements show as two boxes, one merged as one.
bool MayHaveEdges(std::string_view text, const HtmlTag& tag) {
  size_t at = tag.name_end;
  TagAttribute attr;
  while (NextAttribute(text, &at, &attr)) {
    const std::string_view name = text.substr(attr.name, attr.name_end - attr.name);
    for (std::string_view edges : {"style", "class", "id"}) {
      if (name.size() == edges.size() && MatchesNoCase(text, attr.name, edges)) return true;
    }
  }
  return false;
}

// A FONT tag that sets nothing but a colour: colour does not reach blanks,
// line heights or anything but the glyphs of text.
bool SetsColourOnly(std::string_view text, const HtmlTag& tag) {
  size_t at = tag.name_end;
  TagAttribute attr;
  while (NextAttribute(text, &at, &attr)) {
    if (attr.name_end - attr.name != 5 || !MatchesNoCase(text, attr.name, "color")) return false;
  }
  return true;
}

// A FONT tag without attributes.
bool SetsNothing(std::string_view text, const HtmlTag& tag) {
  size_t at = tag.name_end;
  TagAttribute attr;
  return !NextAttribute(text, &at, &attr);
}

// Whether text can close up over a removed tag without reading
// differently: "<" before it would start a tag with what follows, and a
// character reference cut short ("&lt" before, ";" after) would complete.
bool JoinsSafely(std::string_view left, char right) {
  if (left.empty()) return true;
  if (left.back() == '<') return false;
  const auto is_reference_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
  };
  if (!is_reference_char(right) && right != ';') return true;
  for (size_t i = left.size(); i-- > 0;) {
    if (left[i] == '&') return false;
    if (!is_reference_char(left[i])) return true;
  }
  return true;
}

// A tag of the block and its name.
struct NamedTag {
  HtmlTag tag;
  ElementName name;
};

// The tags of the block as NextTag reads them, with their names: read once
// and handed on from step to step for as long as the block stays as it is.
class BlockTags {
 public:
  explicit BlockTags(const std::string& block) : block_(block) {}

  // The tags of the block as it stands.
  const std::vector<NamedTag>& Get() {
    if (!read_) {
      tags_.clear();
      ReadTags(block_, tags_);
      read_ = true;
    }
    return tags_;
  }

  // The block changed: its tags are read again when next asked for.
  void Changed() { read_ = false; }

 private:
  // The tags of `text` as NextTag reads them, each named as it is read: one
  // loop without a call per tag, the name's key gathered while its end is
  // looked for, and the tag's ">" found with one load where no quote comes
  // first.
  static void ReadTags(std::string_view text, std::vector<NamedTag>& tags) {
    const size_t n = text.size();
    const char* data = text.data();
    const auto is_letter = [](char c) { return static_cast<uint8_t>((c | 0x20) - 'a') < 26; };
    constexpr uint8_t kNameStop = tag_bytes::kSpace | tag_bytes::kSlash | tag_bytes::kGt;
    size_t i = 0;
    while (true) {
      const size_t lt = NextOpen(text, i);
      if (lt == kNone || lt + 1 >= n) return;
      const char next = data[lt + 1];
      if (next == '!' && lt + 3 < n && data[lt + 2] == '-' && data[lt + 3] == '-') {
        const size_t end = CommentEnd(text, lt, n);
        if (end == kNone) return;
        i = end;
        continue;
      }
      const bool end_tag = next == '/';
      if (next == '!' || next == '?' || (end_tag && lt + 2 < n && !is_letter(data[lt + 2]))) {
        const size_t close = text.find('>', lt + 2);
        if (close == kNone) return;
        i = close + 1;
        continue;
      }
      const size_t name = lt + (end_tag ? 2 : 1);
      if (name >= n || !is_letter(data[name])) {
        i = lt + 1;
        continue;
      }
      size_t name_end = name;
      uint64_t key = 0;
      for (; name_end < n; ++name_end) {
        const char c = data[name_end];
        if ((tag_bytes::Class(c) & kNameStop) != 0) break;
        if (name_end - name < 8) {
          key |= static_cast<uint64_t>(static_cast<uint8_t>(LowerAscii(c)))
                 << (8 * (name_end - name));
        }
      }
      const size_t close = QuickClose(text, name_end);
      if (close >= n) return;
      const size_t length = name_end - name;
      tags.push_back(NamedTag{HtmlTag{lt, close + 1, name, name_end, end_tag},
                              NameByKey(text, name, length, key)});
      i = close + 1;
      if (end_tag) continue;
      const ElementInfo* element = TextElementNamed(text, name, name_end);
      if (!HoldsText(element)) continue;
      const size_t e = TextContentEnd(text, i, *element);
      if (e == kNone) return;
      i = e;
    }
  }

  // The first "<" at or after `from`, or npos. Tags mostly stand close
  // together: the next sixteen bytes are tried first, and the text between
  // tags is short enough that an inline loop beats a library search.
  static size_t NextOpen(std::string_view text, size_t from) {
#if defined(__SSE2__)
    if (from + 16 <= text.size()) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
      const unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('<'))));
      if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
      from += 16;
    }
#endif
    const size_t at = FindByte(text, '<', from);
    return at < text.size() ? at : kNone;
  }

  // TagClose, with the common case taken first: a ">" before any quote in
  // the sixteen bytes after the name.
  static size_t QuickClose(std::string_view text, size_t from) {
#if defined(__SSE2__)
    if (from + 16 <= text.size()) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
      const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\''))));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask != 0) {
        const size_t at = from + static_cast<size_t>(__builtin_ctz(mask));
        if (text[at] == '>') return at;
      }
    }
#endif
    return CloseAfterQuotes(text, from);
  }

  // The first ">" or "=" at or after `from`, or the text's end.
  static size_t NextGtOrEq(std::string_view text, size_t from) {
    const size_t n = text.size();
    size_t i = from;
#if defined(__SSE2__)
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i eq = _mm_set1_epi8('=');
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      const unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, eq))));
      if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
      i += 16;
    }
#endif
    for (; i < n; ++i) {
      if (text[i] == '>' || text[i] == '=') return i;
    }
    return n;
  }

  // TagClose for a tag whose attributes begin at `from`, jumping from one
  // "=" to the next: only a value can hold a quote that hides a ">", and
  // only "=" after a name starts one. Attributes written oddly (a name that
  // starts with "=", or none before it) are left to TagClose.
  static size_t CloseAfterQuotes(std::string_view text, size_t from) {
    const size_t n = text.size();
    size_t i = from;  // between attributes
    while (true) {
      const size_t at = NextGtOrEq(text, i);
      if (at >= n || text[at] == '>') return at;
      size_t k = at;
      while (k > i && IsHtmlSpace(text[k - 1])) --k;
      if (k == i || text[k - 1] == '/') return TagClose(text, i);
      size_t j = at + 1;
      while (j < n && IsHtmlSpace(text[j])) ++j;
      if (j < n && (text[j] == '"' || text[j] == '\'')) {
        const size_t quote = FindByte(text, text[j], j + 1);
        if (quote >= n) return n;
        i = quote + 1;
      } else {
        while (j < n && !IsHtmlSpace(text[j]) && text[j] != '>') ++j;
        i = j;
      }
    }
  }

  const std::string& block_;
  std::vector<NamedTag>& tags_ = Storage();
  bool read_ = false;

  // The tags of the block before are cleared, not freed: most blocks need
  // about as much room.
  static std::vector<NamedTag>& Storage() {
    thread_local std::vector<NamedTag> storage;
    return storage;
  }
};

// Removes text-less elements and merges equal neighbours in one forward
// pass over the block. Elements are tracked on a stack as they open, so an
// element emptied by removing its children goes in the same pass.
class ElementCompressor {
 public:
  // `tags` are those of `in`.
  ElementCompressor(std::string_view in, const std::vector<NamedTag>& tags, bool lf_mode)
      : in_(in), tags_(tags), lf_mode_(lf_mode) {
    // Sheets that reach every element leave nothing to do here
    // (EveryElementKept); the others may reach some by name.
    const StyleFacts& style = brevix::Run().doc_style;
    names_styled_ = style.names != 0 || style.generated.inlines != 0;
    empty_selected_ = style.empty_selected;
    flex_ = style.flex.Empty() ? nullptr : &style.flex;
  }

  // Writes the result to `out`; true when anything changed (`out` is
  // unspecified otherwise).
  bool Run(std::string& out) {
    out_ = &out;
    out.clear();
    size_t done = 0;
    for (const auto& [tag, name] : tags_) {
      if (flex_ != nullptr) FollowParents(tag, name);
      // Outside the elements the pass follows, with no merge in view, a tag
      // it does not follow is kept and changes nothing: it goes out with the
      // text around it.
      if (Idle() && (tag.is_end_tag || !Followed(name))) continue;
      Gap(done, tag.start);
      if (tag.is_end_tag) {
        EndTag(tag, name);
      } else {
        StartTag(tag, name);
      }
      done = tag.end;
    }
    // What is left holds no whole tag (or ends inside one) and stays.
    Gap(done, in_.size());
    if (changed_) Flush();
    return changed_;
  }

  // Whether a link lost its tags: links decide which images the border
  // steps may touch.
  bool RemovedLinks() const { return removed_links_; }

 private:
  enum class Kind { kInline, kFont, kBareLink, kForeign };

  struct Element {
    Kind kind = Kind::kForeign;
    ElementName name;
    HtmlTag tag;          // the start tag in the input
    size_t out_open = 0;  // where the start tag stands in the output
    unsigned content = 0;
    // Its parent may be a flex or grid container, which makes it a box of
    // its own.
    bool item = false;
  };

  // An element just closed with nothing but blanks after it yet: an equal
  // start tag now continues it.
  struct MergeChance {
    bool valid = false;
    Element element;
    size_t out_close = 0;
    size_t close_length = 0;
    unsigned between = 0;
  };

  struct Open {
    Element element;
    // The chance in view when the element opened, restored when it goes
    // without a trace: an index into saved_, or kNone when there was none.
    size_t before = kNone;
  };

  // The output is `*out_` followed by the input from `uncopied_from_` to
  // `uncopied_to_`: the input is copied out only where something in it
  // goes, so that a block left as it is costs no copy.
  void Emit(size_t from, size_t to) {
    if (from != uncopied_to_) {
      Flush();
      uncopied_from_ = from;
    }
    uncopied_to_ = to;
  }

  // Makes `*out_` the whole output so far.
  void Flush() {
    if (out_->empty()) out_->reserve(in_.size());
    out_->append(in_, uncopied_from_, uncopied_to_ - uncopied_from_);
    uncopied_from_ = uncopied_to_;
  }

  size_t OutSize() const { return out_->size() + (uncopied_to_ - uncopied_from_); }

  // Content counts for the innermost open element; each element hands what
  // it held on to its parent when it closes.
  void Mark(unsigned content) {
    if (!stack_.empty()) stack_.back().element.content |= content;
  }

  // Pops the elements from `index` on; the parent takes over their content
  // and `more`.
  void PopFrom(size_t index, unsigned more) {
    unsigned content = more;
    for (size_t i = index; i < stack_.size(); ++i) {
      content |= stack_[i].element.content;
      if (stack_[i].element.kind == Kind::kBareLink) --bare_links_;
    }
    stack_.resize(index);
    Mark(content);
  }

  // No element open and no merge in view: what the block holds counts for
  // nothing.
  bool Idle() const { return stack_.empty() && !chance_.valid; }

  static bool Followed(const ElementName& name) {
    return name.rule != nullptr || (name.bits & (kFontName | kLinkName)) != 0;
  }

  void Gap(size_t from, size_t to) {
    if (from >= to) return;
    Emit(from, to);
    if (Idle()) return;
    unsigned content = 0;
    for (size_t i = from; i < to;) {
      if (IsPassBlank(in_[i], lf_mode_)) {
        content |= kBlank;
        ++i;
      } else if (MatchesNoCase(in_, i, "<!--")) {
        const size_t end = CommentEnd(in_, i, to);
        if (end == kNone || end > to) {
          content |= kText;
          break;
        }
        content |= kComment;
        i = end;
      } else {
        content |= kText;
        break;
      }
    }
    Mark(content);
    if (content & ~kBlank) {
      chance_.valid = false;
    } else {
      chance_.between |= content;
    }
  }

  // Only a valid chance's other fields are ever read.
  void DropChance() { chance_.valid = false; }

  bool CanMerge(const Element& next) const {
    if (!chance_.valid) return false;
    const Element& prev = chance_.element;
    if (prev.kind != next.kind || (prev.content & kUnbalancing) != 0) return false;
    if (prev.item || next.item) return false;
    if (next.kind == Kind::kInline) {
      if (prev.name.rule != next.name.rule || !next.name.rule->merges) return false;
      return chance_.between == 0 || next.name.rule->blanks_go;
    }
    if (next.kind != Kind::kFont || !SameAttributes(in_, prev.tag, next.tag) ||
        MayHaveEdges(in_, next.tag)) {
      return false;
    }
    return chance_.between == 0 || SetsColourOnly(in_, next.tag);
  }

  // The character that follows `tag` in the input, or NUL at the end.
  char After(const HtmlTag& tag) const { return tag.end < in_.size() ? in_[tag.end] : '\0'; }

  // Output text at and after `from`, or `fallback` when the output ends
  // first. Only after Flush.
  char OutAt(size_t from, char fallback) const {
    return from < out_->size() ? (*out_)[from] : fallback;
  }

  // Dropping the earlier end tag and the start tag `tag` closes up the
  // output at the end tag and at the output's end.
  bool MergeJoinsSafely(const HtmlTag& tag) {
    Flush();
    const std::string_view out = *out_;
    const size_t close_end = chance_.out_close + chance_.close_length;
    return JoinsSafely(out.substr(0, chance_.out_close), OutAt(close_end, After(tag))) &&
           (close_end < out.size() ? JoinsSafely(out, After(tag)) : true);
  }

  // Removing the element's start tag and leaving out its end tag `tag`.
  bool RemovalJoinsSafely(const Element& e, const HtmlTag& tag) {
    Flush();
    const std::string_view out = *out_;
    const size_t content = e.out_open + (e.tag.end - e.tag.start);
    return JoinsSafely(out.substr(0, e.out_open), OutAt(content, After(tag))) &&
           JoinsSafely(out, After(tag));
  }

  // An element that the document's style sheets may style is kept as it
  // is, empty or not, and never merged.
  bool Styled(const HtmlTag& tag) const {
    if (!names_styled_) return false;
    const std::string_view name = in_.substr(tag.name, tag.name_end - tag.name);
    return DocumentStyles(name) || (brevix::Run().doc_style.generated.inlines != 0 &&
                                    brevix::Run().doc_style.generated.Has(name, false));
  }

  // Keeps the stack of open elements, of every name, as far as a flex or
  // grid container may be among them; `item_` tells whether the parent of
  // a start tag may be one. A block may begin inside any element, so
  // where the block's own elements end the parent is unknown.
  void FollowParents(const HtmlTag& tag, const ElementName& name) {
    if (tag.is_end_tag) {
      for (size_t i = parents_.size(); i-- > 0;) {
        const HtmlTag& open = parents_[i];
        if (open.name_end - open.name == tag.name_end - tag.name &&
            MatchesNoCase(in_, open.name, in_.substr(tag.name, tag.name_end - tag.name))) {
          parents_.resize(i);
          break;
        }
      }
      return;
    }
    // A paragraph ends where a block starts.
    if (name.Is(kEndsParagraphName) && !parents_.empty() && TagNameIs(in_, parents_.back(), "p")) {
      parents_.pop_back();
    }
    if (parents_.empty()) {
      item_ = true;
    } else {
      const HtmlTag& parent = parents_.back();
      item_ = flex_->Has(in_.substr(parent.name, parent.name_end - parent.name),
                         parent.name_end + 1 != parent.end);
    }
    if (name.Is(kVoidName) || in_[tag.end - 2] == '/') return;
    parents_.push_back(tag);
  }

  void StartTag(const HtmlTag& tag, const ElementName& name) {
    if (name.Is(kFontName)) {
      StartFont(tag, name);
    } else if (name.Is(kLinkName)) {
      StartLink(tag, name);
    } else if (name.rule != nullptr) {
      StartInline(tag, name);
    } else {
      Plain(tag, ClassifyOther(tag, name));
    }
  }

  void StartFont(const HtmlTag& tag, const ElementName& name) {
    // "[color]" selects the very attribute whose element would go.
    const bool kept = Styled(tag) || AttributeSelected("color");
    OpenOrMerge(Element{kept ? Kind::kForeign : Kind::kFont, name, tag, 0, 0, item_});
  }

  void StartLink(const HtmlTag& tag, const ElementName& name) {
    // A new link ends an open one, so a bare link's end tag is no longer
    // its own.
    for (size_t i = stack_.size(); bare_links_ > 0 && i-- > 0;) {
      if (stack_[i].element.kind != Kind::kBareLink) continue;
      stack_[i].element.kind = Kind::kForeign;
      --bare_links_;
    }
    if (!IsBare(tag) || Styled(tag)) {
      Plain(tag, kLinkTag);
      return;
    }
    OpenOrMerge(Element{Kind::kBareLink, name, tag, 0, 0, item_});
  }

  void StartInline(const HtmlTag& tag, const ElementName& name) {
    const bool inline_kind = IsBare(tag) && !Styled(tag);
    OpenOrMerge(Element{inline_kind ? Kind::kInline : Kind::kForeign, name, tag, 0, 0, item_});
  }

  // "<name>", without attributes or blanks.
  static bool IsBare(const HtmlTag& tag) { return tag.name_end + 1 == tag.end; }

  void OpenOrMerge(const Element& element) {
    if (CanMerge(element) && MergeJoinsSafely(element.tag)) {
      Merge();
    } else {
      Push(element);
    }
  }

  // The earlier element's end tag goes and the start tag at hand is never
  // written: the blanks between now stand inside one element.
  void Merge() {
    Flush();
    out_->erase(chance_.out_close, chance_.close_length);
    Element merged = chance_.element;
    merged.content |= chance_.between;
    stack_.push_back(Open{merged, kNone});
    DropChance();
    changed_ = true;
  }

  void Push(Element element) {
    element.out_open = OutSize();
    Emit(element.tag.start, element.tag.end);
    if (element.kind == Kind::kBareLink) ++bare_links_;
    size_t before = kNone;
    if (chance_.valid) {
      before = saved_.size();
      saved_.push_back(chance_);
    }
    stack_.push_back(Open{element, before});
    DropChance();
  }

  unsigned ClassifyOther(const HtmlTag& tag, const ElementName& name) const {
    if (name.Is(kBreakName)) {
      return MatchesNoCase(in_, tag.name_end, " ") ? kBreak : kBareBreak;
    }
    if (name.Is(kParagraphName)) return kParagraphTag;
    if (name.Is(kVoidName) && !tag.is_end_tag) return kText;
    return kText | kUnbalanced;
  }

  // A tag the pass keeps as it is.
  void Plain(const HtmlTag& tag, unsigned content) {
    Emit(tag.start, tag.end);
    Mark(content);
    DropChance();
  }

  // The innermost open element that an end tag named `name` closes.
  size_t Closed(const ElementName& name) const {
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].element.name == name) return i;
    }
    return kNone;
  }

  void EndTag(const HtmlTag& tag, const ElementName& name) {
    const bool link = name.Is(kLinkName);
    const bool tracked = link || name.Is(kFontName) || name.rule != nullptr;
    const size_t index = tracked ? Closed(name) : kNone;
    if (index == kNone) {
      Plain(tag, link ? kLinkTag : ClassifyOther(tag, name));
      return;
    }
    if (index + 1 != stack_.size()) {
      // Overlapping elements: a browser reopens some of them further on,
      // so none of the open ones is touched.
      PopFrom(index, kText | kUnbalanced);
      Plain(tag, 0);
      return;
    }
    const Open open = stack_.back();
    PopFrom(stack_.size() - 1, 0);
    if (Removable(open.element) && RemovalJoinsSafely(open.element, tag)) {
      Remove(open);
    } else {
      Keep(open.element, tag);
    }
  }

  bool Removable(const Element& e) const {
    if (e.item) return false;
    // Under ":empty" an element that held nothing but comments may leave
    // its parent empty.
    if (empty_selected_ && (e.content & ~kComment) == 0) return false;
    switch (e.kind) {
      case Kind::kBareLink:
        // Its content stays; tags that other elements must close around
        // would end up elsewhere.
        return (e.content & kUnbalancing) == 0;
      case Kind::kFont:
        // As the pass has always read a FONT element: links, BR tags
        // written with a blank and paragraph tags hold no text; a bare
        // "<br>" and comments do. An image counts as text here: a missing
        // one shows its alt text in the element's colour. Blanks stay in an
        // element that sets anything: a face or size gives them their
        // width, and even a colour makes them a text run of their own,
        // which the browser shapes apart from the text around it.
        return SetsColourOnly(in_, e.tag) &&
               (e.content & ~(kBlank | kBreak | kLinkTag | kParagraphTag)) == 0 &&
               ((e.content & kBlank) == 0 || SetsNothing(in_, e.tag));
      case Kind::kInline: {
        if (!e.name.rule->empty_goes) return false;
        unsigned allowed = kComment | kLinkTag;
        if (e.name.rule->breaks_go) allowed |= kBreak | kBareBreak | kParagraphTag;
        if (e.name.rule->blanks_go) allowed |= kBlank;
        return (e.content & ~allowed) == 0;
      }
      case Kind::kForeign:
        return false;
    }
    return false;
  }

  // The element's start tag goes and its end tag is never written.
  void Remove(const Open& open) {
    const Element& e = open.element;
    Flush();
    out_->erase(e.out_open, e.tag.end - e.tag.start);
    changed_ = true;
    if (e.kind == Kind::kBareLink) removed_links_ = true;
    // An element that held at most blanks leaves the chance to merge
    // what stood around it.
    if (open.before != kNone && (e.content & ~kBlank) == 0) {
      chance_ = saved_[open.before];
      chance_.between |= e.content;
    } else {
      DropChance();
    }
  }

  // The element stays, and an equal one right after it may continue it.
  void Keep(const Element& e, const HtmlTag& tag) {
    chance_.valid = e.kind == Kind::kInline || e.kind == Kind::kFont;
    chance_.element = e;
    chance_.out_close = OutSize();
    chance_.close_length = tag.end - tag.start;
    chance_.between = 0;
    Emit(tag.start, tag.end);
    Mark(e.kind == Kind::kBareLink ? kLinkTag : kText);
  }

  std::string_view in_;
  const std::vector<NamedTag>& tags_;
  bool lf_mode_;
  // Most documents style no element by name: their tags need no look-up.
  bool names_styled_ = false;
  bool empty_selected_ = false;
  // The elements that may be flex or grid containers, or null when none
  // may: only then are the open elements of other names followed.
  const NameSet* flex_ = nullptr;
  std::vector<HtmlTag> parents_;
  bool item_ = false;
  std::string* out_ = nullptr;
  size_t uncopied_from_ = 0;
  size_t uncopied_to_ = 0;
  std::vector<Open> stack_;
  std::vector<MergeChance> saved_;  // chances that elements opened in view of
  MergeChance chance_;
  int bare_links_ = 0;  // bare links open on the stack
  bool changed_ = false;
  bool removed_links_ = false;
};

// Ranges of the block to drop, in order.
using Deletions = std::vector<std::pair<size_t, size_t>>;

// Hands every tag of the block to `edit`, which may add ranges inside start
// tags to delete, and then deletes them.
template <typename Edit>
void DeleteInTags(std::string& block, BlockTags& tags, Edit edit) {
  Deletions deletions;
  for (const auto& [tag, name] : tags.Get()) edit(tag, name, deletions);
  if (deletions.empty()) return;
  tags.Changed();
  std::string out;
  out.reserve(block.size());
  size_t done = 0;
  for (const auto& [from, to] : deletions) {
    out.append(block, done, from - done);
    done = to;
  }
  out.append(block, done);
  block.swap(out);
}

// Whether deleting an attribute that ends at `end` leaves the rest of its
// tag reading as before: a quoted value may run straight into the next
// attribute, and "=" after the gap would hand a value to the attribute
// before it.
bool DeletionKeepsReading(std::string_view text, size_t end) {
  if (end < text.size() && !IsHtmlSpace(text[end]) && text[end] != '>') return false;
  while (end < text.size() && IsHtmlSpace(text[end])) ++end;
  return end >= text.size() || text[end] != '=';
}

// The attribute of the start tag named `lower`, when the tag has only one
// by that name: a browser takes the first of several, and deleting it
// would hand the job to the next.
bool OnlyAttribute(std::string_view text, const HtmlTag& tag, std::string_view lower,
                   TagAttribute* found) {
  size_t at = tag.name_end;
  TagAttribute attr;
  bool seen = false;
  while (NextAttribute(text, &at, &attr)) {
    if (attr.name_end - attr.name == lower.size() && MatchesNoCase(text, attr.name, lower)) {
      if (seen) return false;
      *found = attr;
      seen = true;
    }
  }
  return seen;
}

// Whether the attribute is written `name=value`, or with `quoted` also
// `name="value"`, with `spaced` also `name = "value"`, the value in any
// case. Returns the end of the attribute's text.
size_t WrittenAs(std::string_view text, const TagAttribute& attr, std::string_view lower_value,
                 bool quoted, bool spaced) {
  if (!attr.has_value || attr.value_end - attr.value != lower_value.size() ||
      !MatchesNoCase(text, attr.value, lower_value)) {
    return kNone;
  }
  const size_t gap = attr.value - attr.name_end;
  if (attr.quote == 0 && gap == 1) return attr.value_end;
  if (attr.quote != '"') return kNone;
  if ((quoted && gap == 2) ||
      (spaced && gap == 4 && text.compare(attr.name_end, 4, " = \"") == 0)) {
    return attr.value_end + 1;
  }
  return kNone;
}

// The default attributes that the block's text holds in one of the forms
// WrittenAs accepts; without them the steps that delete them have nothing
// to look for.
struct DefaultsWritten {
  bool border = false;   // "border=0"
  bool spacing = false;  // "vspace=0", "hspace=0"
  bool align = false;    // "align=left"

  bool Any() const { return border || spacing || align; }
};

// What the "=" at `eq` tells FindDefaultsWritten.
void ReadDefaultAt(std::string_view text, size_t eq, DefaultsWritten& found) {
  const auto name_before = [text](size_t at, std::string_view lower) {
    return at >= lower.size() && MatchesNoCase(text, at - lower.size(), lower);
  };
  size_t value = eq + 1;
  if (value < text.size() && text[value] == ' ') ++value;
  if (value < text.size() && text[value] == '"') ++value;
  if (value >= text.size()) return;
  if (text[value] == '0') {
    if (name_before(eq, "border")) {
      found.border = true;
    } else if (name_before(eq, "vspace") || name_before(eq, "hspace")) {
      found.spacing = true;
    }
  } else if (MatchesNoCase(text, value, "left") &&
             (name_before(eq, "align") ||
              (eq > 0 && text[eq - 1] == ' ' && name_before(eq - 1, "align")))) {
    found.align = true;
  }
}

// Whether ReadDefaultAt may find something at the "=" at `eq`, neither
// first nor last in the text: a name ending in r, e, n or a blank before it,
// and "0", a blank, a quote or "l" after it. Most "=" of a page fail this.
inline bool MayBeDefault(std::string_view text, size_t eq) {
  const char before = static_cast<char>(text[eq - 1] | 0x20);
  const char after = static_cast<char>(text[eq + 1] | 0x20);
  return (before == 'r' || before == 'e' || before == 'n' || before == ' ') &&
         (after == '0' || after == ' ' || after == '"' || after == 'l');
}

// The "=" of the text from 1 on, thirty-two places at a time; returns where
// the byte-wise tail starts.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) size_t ScanDefaultsWide(std::string_view text,
                                                        DefaultsWritten& found) {
  const char* data = text.data();
  const size_t n = text.size();
  const __m256i eq = _mm256_set1_epi8('=');
  size_t i = 1;
  // The last place looked at, i + 31, is followed by one more.
  while (i + 33 <= n) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, eq)));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (MayBeDefault(text, at)) ReadDefaultAt(text, at, found);
      mask &= mask - 1;
    }
    i += 32;
  }
  return i;
}
#endif

DefaultsWritten FindDefaultsWritten(std::string_view text) {
  DefaultsWritten found;
  // An "=" first or last in the block has no name or no value.
  size_t i = 1;
#if defined(__x86_64__) && defined(__GNUC__)
  if (text.size() >= 64 && __builtin_cpu_supports("avx2")) i = ScanDefaultsWide(text, found);
#endif
  for (; i + 1 < text.size(); ++i) {
    if (text[i] == '=' && MayBeDefault(text, i)) ReadDefaultAt(text, i, found);
  }
  return found;
}

// Zero borders of images outside links. An image at the block's very first
// character is left to DeleteDefaultAttributes, which takes its blank too.
void DropImageBorderOutsideLinks(std::string& block, BlockTags& tags, bool& settled) {
  bool in_link = false;
  DeleteInTags(block, tags, [&](const HtmlTag& tag, const ElementName& name, Deletions& deletions) {
    if (name.Is(kLinkName)) {
      in_link = !tag.is_end_tag;
      return;
    }
    if (tag.is_end_tag || tag.start == 0 || in_link || !name.Is(kImageName)) return;
    TagAttribute border;
    if (!OnlyAttribute(block, tag, "border", &border)) return;
    const size_t end = WrittenAs(block, border, "0", true, false);
    if (end == kNone) return;
    deletions.emplace_back(border.name, end);
    if (!DeletionKeepsReading(block, end)) settled = false;
  });
}

// Names as the parser groups them for end tags. The end tag of a special
// element closes what stands above it only where no scope boundary
// intervenes; any other end tag does nothing where a special element
// stands above its own element (for a formatting element such as B the
// parser leaves that one open and moves a copy of the B into it). Lists in
// byte order for the binary search.
constexpr std::string_view kSpecialNames[] = {
    "address",  "applet",     "area",     "article",  "aside",      "base",      "basefont",
    "bgsound",  "blockquote", "body",     "br",       "button",     "caption",   "center",
    "col",      "colgroup",   "dd",       "details",  "dialog",     "dir",       "div",
    "dl",       "dt",         "embed",    "fieldset", "figcaption", "figure",    "footer",
    "form",     "frame",      "frameset", "h1",       "h2",         "h3",        "h4",
    "h5",       "h6",         "head",     "header",   "hgroup",     "hr",        "html",
    "iframe",   "img",        "input",    "keygen",   "li",         "link",      "listing",
    "main",     "marquee",    "menu",     "meta",     "nav",        "noembed",   "noframes",
    "noscript", "object",     "ol",       "p",        "param",      "plaintext", "pre",
    "script",   "search",     "section",  "select",   "source",     "style",     "summary",
    "table",    "tbody",      "td",       "template", "textarea",   "tfoot",     "th",
    "thead",    "title",      "tr",       "track",    "ul",         "wbr",       "xmp"};
// Where an end tag of a special element stops looking (list and button
// scopes included, which only makes the search stop sooner).
constexpr std::string_view kScopeNames[] = {"applet",  "button",   "caption", "html",
                                            "marquee", "object",   "ol",      "table",
                                            "td",      "template", "th",      "ul"};
// The MathML and SVG elements that hold HTML again are both.
constexpr std::string_view kForeignBoundaryNames[] = {
    "annotation-xml", "desc", "foreignobject", "mi", "mn", "mo", "ms", "mtext", "title"};
// Where the end tag of a table part stops.
constexpr std::string_view kTableScopeNames[] = {"html", "table", "template"};
constexpr std::string_view kTablePartNames[] = {"caption", "tbody", "td", "tfoot",
                                                "th",      "thead", "tr"};

template <size_t N>
bool Listed(const std::string_view (&list)[N], std::string_view lower) {
  return std::binary_search(std::begin(list), std::end(list), lower);
}

// The open elements as the parser nests them, and how many of them may set
// the alignment of what they hold, so that "align=left" within them is no
// default. Every element counts: the end tag of a plain inner DIV closes
// that DIV, not an aligned one around it. Where the parser's way is not
// followed exactly, an element stays open rather than closing early.
class AlignmentScope {
 public:
  explicit AlignmentScope(std::string_view text) : text_(text) {}

  bool Aligned() const { return aligned_ > 0; }

  // Elements that a start tag closes implicitly go before it is judged.
  void BeforeStartTag(const ElementName& name) {
    if (name.Is(kEndsParagraphName)) {
      const size_t p = Innermost("p");
      if (p != kNone && !Above(p, &Entry::scope)) Pop(p);
    }
    const bool cell = name.Is(kCellName);
    if (!cell && !name.Is(kRowName)) return;
    const size_t table = Innermost("table");
    size_t first = std::min(FirstAfter("td", table), FirstAfter("th", table));
    if (!cell) first = std::min(first, FirstAfter("tr", table));
    if (first != kNone) Pop(first);
  }

  void AfterStartTag(const HtmlTag& tag, const ElementName& name) {
    if (name.Is(kVoidName)) return;
    // CENTER, TH and CAPTION centre their content; any element that says
    // something about alignment or direction counts as well.
    bool aligned = name.Is(kCentringName);
    size_t at = tag.name_end;
    TagAttribute attr;
    while (!aligned && NextAttribute(text_, &at, &attr)) {
      for (std::string_view setter : {"align", "dir", "style"}) {
        if (attr.name_end - attr.name == setter.size() && MatchesNoCase(text_, attr.name, setter)) {
          aligned = true;
        }
      }
    }
    const std::string_view lower = Lower(tag);
    const size_t index = stack_.size();
    Entry entry{&open_[lower_], aligned, Nearest(&Entry::special), Nearest(&Entry::scope),
                Nearest(&Entry::table_scope)};
    const bool foreign = Listed(kForeignBoundaryNames, lower);
    if (foreign || Listed(kSpecialNames, lower)) entry.special = index;
    if (foreign || Listed(kScopeNames, lower)) entry.scope = index;
    if (Listed(kTableScopeNames, lower)) entry.table_scope = index;
    entry.same_name->push_back(index);
    stack_.push_back(entry);
    if (aligned) ++aligned_;
  }

  void EndTag(const HtmlTag& tag) {
    const std::string_view lower = Lower(tag);
    // The body and the document stay open to the end: what follows their
    // end tags goes into the element open there.
    if (lower == "body" || lower == "html") return;
    const size_t match = Innermost(lower);
    if (match == kNone) return;
    size_t Entry::*stop = &Entry::special;
    if (Listed(kTablePartNames, lower)) {
      stop = &Entry::table_scope;
    } else if (Listed(kSpecialNames, lower) || Listed(kForeignBoundaryNames, lower)) {
      stop = &Entry::scope;
    }
    // A special element above a formatting one stays open, and so does the
    // rest above it, which only keeps an alignment longer.
    if (Above(match, stop)) return;
    Pop(match);
  }

 private:
  struct Entry {
    std::vector<size_t>* same_name;  // the open elements of this name, in order
    bool aligned;
    // The innermost special element, scope boundary and table scope
    // boundary at or below this one, or kNone.
    size_t special;
    size_t scope;
    size_t table_scope;
  };

  std::string_view Lower(const HtmlTag& tag) {
    lower_.clear();
    for (size_t i = tag.name; i < tag.name_end; ++i) lower_ += LowerAscii(text_[i]);
    return lower_;
  }

  // The index of the innermost open element named `lower`, or kNone.
  size_t Innermost(std::string_view lower) {
    key_.assign(lower);
    const auto it = open_.find(key_);
    return it == open_.end() || it->second.empty() ? kNone : it->second.back();
  }

  // The index of the outermost open element named `lower` inside the entry
  // at `index` (kNone: anywhere), or kNone.
  size_t FirstAfter(std::string_view lower, size_t index) {
    key_.assign(lower);
    const auto it = open_.find(key_);
    if (it == open_.end()) return kNone;
    const std::vector<size_t>& open = it->second;
    const auto first =
        index == kNone ? open.begin() : std::upper_bound(open.begin(), open.end(), index);
    return first == open.end() ? kNone : *first;
  }

  // What `field` of the innermost open element says, or kNone.
  size_t Nearest(size_t Entry::*field) const {
    return stack_.empty() ? kNone : stack_.back().*field;
  }

  // Whether an element of the kind `field` follows stands above `index`.
  bool Above(size_t index, size_t Entry::*field) const {
    const size_t nearest = Nearest(field);
    return nearest != kNone && nearest > index;
  }

  // Closes the entry at `index` and everything opened inside it.
  void Pop(size_t index) {
    for (size_t i = stack_.size(); i-- > index;) {
      stack_[i].same_name->pop_back();
      if (stack_[i].aligned) --aligned_;
    }
    stack_.resize(index);
  }

  std::string_view text_;
  std::vector<Entry> stack_;
  std::unordered_map<std::string, std::vector<size_t>> open_;
  std::string lower_;  // the name of the tag at hand
  std::string key_;    // a name looked up
  int aligned_ = 0;
};

// Whether the block may begin inside elements that an earlier block opened
// (the split points are paragraph and division tags), or holds a style
// sheet that may align a paragraph's surroundings: left alignment is then
// not known to be the default.
bool AlignmentUnknown(std::string_view block) {
  if (MatchesNoCase(block, 0, "<div") ||
      (MatchesNoCase(block, 0, "<p") && block.size() > 2 && (block[2] == '>' || block[2] == ' '))) {
    return true;
  }
  if (FindTag(block, "<style", 0) != kNone || FindTag(block, "<link", 0) != kNone) return true;
  // The first STYLE block stands in the block as its region's marker.
  for (size_t at = block.find("<@wb"); at != kNone; at = block.find("<@wb", at + 1)) {
    size_t i = at + 4;
    while (i < block.size() && block[i] >= '0' && block[i] <= '9') ++i;
    if (block.compare(i, 2, "_Y") == 0) return true;
  }
  return false;
}

// Zero spacing and (outside links) zero borders of an image, in the tag's
// order.
void FindImageDefaults(std::string_view block, const HtmlTag& tag, bool quoted, bool in_link,
                       Deletions& deletions) {
  // OnlyAttribute for the three names in one walk over the attributes.
  constexpr std::string_view kSpacing[] = {"vspace", "hspace", "border"};
  TagAttribute only[3];
  int seen[3] = {0, 0, 0};
  size_t at = tag.name_end;
  TagAttribute attr;
  while (NextAttribute(block, &at, &attr)) {
    if (attr.name_end - attr.name != 6) continue;
    for (size_t k = 0; k < 3; ++k) {
      if (MatchesNoCase(block, attr.name, kSpacing[k]) && seen[k]++ == 0) only[k] = attr;
    }
  }
  Deletions found;
  for (size_t k = 0; k < 2; ++k) {
    if (seen[k] != 1 || AttributeSelected(kSpacing[k])) continue;
    const size_t end = WrittenAs(block, only[k], "0", quoted, false);
    if (end != kNone) found.emplace_back(only[k].name, end);
  }
  if (!in_link && seen[2] == 1 && !AttributeSelected("border") && block[only[2].name - 1] == ' ') {
    const size_t end = WrittenAs(block, only[2], "0", quoted, false);
    if (end != kNone) found.emplace_back(only[2].name - 1, end);
  }
  std::sort(found.begin(), found.end());
  deletions.insert(deletions.end(), found.begin(), found.end());
}

// Attributes that restate a default: left alignment of paragraphs,
// divisions and headings where nothing around them aligns otherwise, zero
// spacing around images, and zero image borders outside links. A full
// width is not the default of a rule (its border then overflows), a full
// height no default at all, and an empty alt text marks an image as
// decoration, so those stay. So does an attribute that a style sheet's
// selector names: "img[border='0']" matches only while it is there.
void DeleteDefaultAttributes(std::string& block, BlockTags& tags, const DefaultsWritten& written,
                             bool& settled) {
  const bool images = written.border || written.spacing;
  // Alignment is followed through the block only where it may matter.
  const bool align = written.align && !AttributeSelected("align") && !AlignmentUnknown(block);
  if (!images && !align) return;
  const bool quoted = Run().options.StripQuotes == 0;
  AlignmentScope scope(block);
  bool in_link = false;
  DeleteInTags(block, tags, [&](const HtmlTag& tag, const ElementName& name, Deletions& deletions) {
    if (tag.is_end_tag) {
      if (name.Is(kLinkName)) in_link = false;
      if (align) scope.EndTag(tag);
      return;
    }
    if (name.Is(kLinkName)) in_link = true;
    if (align) scope.BeforeStartTag(name);
    const size_t before = deletions.size();
    TagAttribute attr;
    if (name.Is(kImageName)) {
      if (images) FindImageDefaults(block, tag, quoted, in_link, deletions);
    } else if (align && !scope.Aligned() && name.Is(kLeftByDefaultName) &&
               OnlyAttribute(block, tag, "align", &attr)) {
      const size_t end = WrittenAs(block, attr, "left", quoted, quoted);
      if (end != kNone) {
        deletions.emplace_back(attr.name, end);
        // Without it the element no longer aligns what it holds, and a
        // further run may find more.
        settled = false;
      }
    }
    for (size_t i = before; i < deletions.size(); ++i) {
      if (!DeletionKeepsReading(block, deletions[i].second)) settled = false;
    }
    if (align) scope.AfterStartTag(tag, name);
  });
}

// Whether the block holds a tag the compressor may act on: a FONT start
// tag, or a link's or inline element's start tag without attributes. The
// compressor needs the block's tags anyway, and nearly every block holds
// such a tag early on.
bool MayCompress(const std::vector<NamedTag>& tags) {
  for (const auto& [tag, name] : tags) {
    if (tag.is_end_tag) continue;
    if (name.Is(kFontName)) return true;
    if (tag.name_end + 1 == tag.end && (name.Is(kLinkName) || name.rule != nullptr)) return true;
  }
  return false;
}

// One forward pass removes what it can; a pass that changed something may
// have made room for another change (equal elements nested in merged ones
// meet only then). Each such pass shortens the block, so the loop ends; the
// bound keeps contrived nesting from costing a pass per level.
constexpr int kMaxCompressTurns = 16;

// Whether the sheets keep every element the compressor would remove or
// merge, as they do when a sheet cannot be read: it then changes nothing.
// Content generated for any element, a selector that counts children it
// cannot name, or any element a flex or grid container, may change with
// any element that goes.
bool EveryElementKept() {
  const StyleFacts& style = Run().doc_style;
  if (style.children_counted || style.generated.all || style.flex.all) return true;
  static const uint32_t followed = [] {
    uint32_t bits = StyledNameBit("a") | StyledNameBit("font");
    for (const InlineRule& rule : kInlineRules) bits |= StyledNameBit(rule.name);
    return bits;
  }();
  return (style.names & followed) == followed;
}

void CompressElements(std::string& block, BlockTags& tags, bool& settled) {
  if (Run().process_messages) YieldToHost();
  if (EveryElementKept() || !MayCompress(tags.Get())) return;
  const bool lf_mode = Run().lf_mode;
  std::string out;
  for (int turn = 0; turn < kMaxCompressTurns; ++turn) {
    if (turn > 0 && Run().process_messages) YieldToHost();
    ElementCompressor compressor(block, tags.Get(), lf_mode);
    const bool changed = compressor.Run(out);
    // A link gone may bring images out of links for the border step.
    if (compressor.RemovedLinks()) settled = false;
    if (!changed) return;
    block.swap(out);
    tags.Changed();
  }
  settled = false;
}

}  // namespace

void EmptyTagPass(std::string& block) {
  PassSaving saving(block, kEmptyTagCategory);
  // Whether a further run would find nothing more to do: the font size pass
  // may then leave the second run out.
  bool settled = true;
  const size_t size = block.size();
  BlockTags tags(block);
  DefaultsWritten written = FindDefaultsWritten(block);
  if (written.border && !AttributeSelected("border")) {
    DropImageBorderOutsideLinks(block, tags, settled);
  }
  CompressElements(block, tags, settled);
  // Every change shortens the block; what it joined is looked at again.
  if (block.size() != size) written = FindDefaultsWritten(block);
  if (written.Any()) DeleteDefaultAttributes(block, tags, written, settled);
  Run().empties_settled = settled;
}

}  // namespace brevix
