// Line ends, line joining, wrapping and blank lines.
//
// A line end renders like a blank, so turning one into the other is free
// almost everywhere. The exceptions: inside a quoted attribute value the
// bytes reach the page (input values, link targets, alt texts), so nothing
// here touches them; inside raw text (titles, later style blocks) a wrap
// could split a CSS string, so no line breaks there. A line end vanishes
// completely only where the browser renders no whitespace at all: next to
// the block-level tags (kBlockTag in kTags), between document structure tags,
// before the body and at its very end; and never while a formatting element
// waits to be reopened (see FormattingModel), as whitespace reopens it, nor
// next to document structure the parser meets after the body has begun.
// Next to U+200B a line end vanishes in the browser too, so it goes here
// rather than turning into a blank; the text of an element with
// xml:space="preserve" keeps its line ends and blanks, and so does text
// that the parser fosters out of a table. A block tag that its own
// attributes hide or float is like any other tag (whitespace_rules.h). The
// document's style sheets come first: a block tag they may make inline,
// float, position out of the flow or give generated content is like any
// other tag; under ":empty" a line end that alone fills an element stays;
// and where they may keep whitespace as written ("white-space: pre"), line
// ends and blanks in text stay as they are. A region cut out before the passes counts as the
// element it stands for: a preformatted block (PRE, XMP, LISTING,
// PLAINTEXT) as the PRE block tag, anything else (TEXTAREA, script, style,
// ASP) as no listed tag.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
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

constexpr int kLineCategory = 12;
constexpr int kLineEndCategory = 19;
constexpr int kBlankLineCategory = 25;

// --- Tags ----------------------------------------------------------------------

// A marker is "<@wb" N "_" store slot "@>": it stands for a region cut out
// of the document before the passes.
constexpr std::string_view kMarkerStart = "<@wb";
constexpr char kPreStore = 'P';

// What a byte can do inside a tag.
// The kinds that end a tag name come last.
enum ByteKind : uint8_t { kPlainByte, kEqualsByte, kQuoteByte, kSpaceByte, kSlashByte, kGtByte };

constexpr std::array<uint8_t, 256> MakeByteKinds() {
  std::array<uint8_t, 256> kinds{};
  for (const char c : {' ', '\t', '\n', '\r', '\f'})
    kinds[static_cast<unsigned char>(c)] = kSpaceByte;
  kinds['>'] = kGtByte;
  kinds['='] = kEqualsByte;
  kinds['/'] = kSlashByte;
  kinds['"'] = kQuoteByte;
  kinds['\''] = kQuoteByte;
  return kinds;
}
constexpr std::array<uint8_t, 256> kByteKinds = MakeByteKinds();

ByteKind KindOf(char c) {
  return static_cast<ByteKind>(kByteKinds[static_cast<unsigned char>(c)]);
}

bool EndsName(char c) {
  return KindOf(c) >= kSpaceByte;
}

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

// The first `c` in text[from, to), or `to`. Most searches here end within
// a few bytes, where a library call would cost more than the search.
size_t FindByte(std::string_view text, char c, size_t from, size_t to) {
  const char* s = text.data();
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi8(c);
  for (; from + 16 <= to; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle)));
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; from < to; ++from) {
    if (s[from] == c) return from;
  }
  return to;
}

// What a tag means for the line ends next to it.
enum class TagClass : uint8_t {
  kOther,
  kBlock,
  // Document structure. The parser drops a stray one inside the body, so
  // whitespace next to one is sure to stay unseen only between two of them
  // or before the body.
  kStructural,
  // "</body>" or "</html>": whatever follows still lands in the body.
  kClosesDocument,
  // Document structure met after the body has begun (an IMG or text in the
  // head begins it early): the parser drops HTML, HEAD and BODY there, and
  // hides a TITLE, so whitespace next to one lies between what the body
  // shows before and after it.
  kInBody,
};
constexpr size_t kTagClassCount = static_cast<size_t>(TagClass::kInBody) + 1;

// Whether a line end between the tag that ends just before it (`before`)
// and the tag that begins just after it (`after`) renders as nothing.
bool LineEndIsInvisible(TagClass before, TagClass after) {
  if (before == TagClass::kBlock || after == TagClass::kBlock) return true;
  // After a tag met before the body, nothing of the body comes first.
  return before == TagClass::kStructural && after != TagClass::kOther;
}

// Whether a line may break between two tags: both must be listed ones.
bool MayBreakBetween(TagClass before, TagClass after) {
  return (before == TagClass::kBlock || before == TagClass::kStructural ||
          before == TagClass::kInBody) &&
         after != TagClass::kOther && LineEndIsInvisible(before, after);
}

// --- Scanning -------------------------------------------------------------------

// Where a byte stands, as far as whitespace is concerned.
enum class Where : uint8_t {
  kOpen,    // text, or markup where whitespace only separates
  kQuoted,  // a quoted attribute value or DOCTYPE string
  kRaw,     // the content of a raw text element
};

// What a pass needs to know of a whole block, gathered by one move of the
// scan over all of it: where the whitespace it may touch lies, and, for
// WrapLines, the gaps between two tags where a line may break. Each list
// is in order.
struct ScanMarks {
  // Whether text keeps its whitespace as written: then only whitespace in
  // markup counts, and no gap does.
  bool text_kept = false;
  // Whether the pass needs no more than the places of quoted values,
  // markup and raw text: the scan then follows only what the tokenizer
  // needs, not the formatting elements nor the tags' classes, and notes no
  // gaps.
  bool light = false;
  // Quoted attribute values and DOCTYPE strings, [begin, end): their
  // whitespace is never touched. The lists below are kept only where they
  // count: the raw text and gaps where text whitespace is not kept, the
  // markup where it is (and always in a light scan).
  std::vector<std::pair<size_t, size_t>> quoted;
  // Raw text, [begin, end): its blanks do not break, though a blank at a
  // line's end goes.
  std::vector<std::pair<size_t, size_t>> raw;
  // The ">" of a tag that a listed tag follows, where nothing waits to be
  // reopened.
  std::vector<size_t> gaps;
  // Tags, comments, declarations and markers, [begin, end): all but text
  // and raw text.
  std::vector<std::pair<size_t, size_t>> markup;
};

// Follows the HTML tokenizer's states closely enough to tell text, tags,
// quoted attribute values, comments and raw text apart in one forward pass,
// and tracks what the parser would do with whitespace. The passes look at a
// few bytes only (line ends, blanks, tag ends); the scan moves over the
// stretches between them a run at a time, searching for the next byte that
// can change its state rather than looking at each.
class MarkupScan {
 public:
  // With `marks`, the scan notes in it what WrapLines needs to know as it
  // moves.
  explicit MarkupScan(std::string_view text, ScanMarks* marks = nullptr);

  // Moves over the bytes from the one after the last moved over up to
  // `to`, which it leaves for the next move.
  void SkipTo(size_t to);
  // Moves over the byte at `at`, which must follow the one moved over last.
  Where Step(size_t at) {
    // Whitespace in text only reopens what waits.
    if (state_ == State::kText && IsHtmlSpace(text_[at])) {
      formatting_.Text();
      pos_ = at + 1;
      in_text_ = true;
      return Where::kOpen;
    }
    const State from = state_;
    SkipTo(at + 1);
    const bool stayed = state_ == from;
    in_text_ = stayed && (from == State::kText || from == State::kRaw);
    if (!stayed) return Where::kOpen;
    if (from == State::kQuoted || from == State::kDeclQuoted) return Where::kQuoted;
    return from == State::kRaw ? Where::kRaw : Where::kOpen;
  }
  // Whether the byte the last Step moved over was text or raw text, not
  // markup: under "white-space: pre" its whitespace renders as written.
  bool in_text() const { return in_text_; }
  // The class of the tag whose ">" is the byte at `at`, the last one moved
  // over; kOther when that byte closed no tag.
  TagClass ClosedAt(size_t at) const { return closed_at_ == at ? closed_ : TagClass::kOther; }
  // The class of the tag that begins at `at`, the next byte to move over.
  TagClass TagAt(size_t at) const;
  // Notes in the marks the markup that the text's end cuts off, once the
  // scan has moved over all of it.
  void Finish() {
    if (marks_ != nullptr && marks_->text_kept && state_ != State::kText && state_ != State::kRaw) {
      marks_->markup.emplace_back(markup_start_, pos_);
    }
  }
  // Whether whitespace here would reopen formatting elements.
  bool ReopensFormatting() const { return formatting_.waiting(); }
  // Whether text here would be fostered out of a table, if it held more
  // than whitespace.
  bool InTableOutsideCells() const { return formatting_.InTableOutsideCells(); }
  // Whether the body has not begun yet: whitespace up to there is never
  // rendered.
  bool BeforeBody() const { return before_body_; }
  // `tag_class` of a tag met where the scan stands now.
  TagClass InBody(TagClass tag_class) const {
    return tag_class == TagClass::kStructural && !before_body_ ? TagClass::kInBody : tag_class;
  }

 private:
  enum class State : uint8_t {
    // Inside a tag, after its name (ReadTag).
    kBeforeAttr,
    kAttrName,
    kAfterAttrName,
    kBeforeValue,
    kUnquoted,
    kQuoted,
    // The rest.
    kText,
    kRaw,
    kName,
    kComment,
    kDeclaration,
    kDeclQuoted,
    kBogus,
    kMarker,
  };

  // Where the tokenizer goes from each state inside a tag, by the kind of
  // byte read. kText stands for the tag's end: a ">" outside quotes always
  // ends it.
  using TagMoves = std::array<std::array<State, 6>, 5>;
  static constexpr TagMoves MakeTagMoves() {
    using enum State;
    TagMoves moves{};
    // By ByteKind: plain, "=", quote, space, "/", ">".
    moves[static_cast<size_t>(kBeforeAttr)] = {kAttrName,   kAttrName,   kAttrName,
                                               kBeforeAttr, kBeforeAttr, kText};
    moves[static_cast<size_t>(kAttrName)] = {kAttrName,      kBeforeValue, kAttrName,
                                             kAfterAttrName, kBeforeAttr,  kText};
    moves[static_cast<size_t>(kAfterAttrName)] = moves[static_cast<size_t>(kAttrName)];
    moves[static_cast<size_t>(kBeforeValue)] = {kUnquoted,    kUnquoted, kQuoted,
                                                kBeforeValue, kUnquoted, kText};
    moves[static_cast<size_t>(kUnquoted)] = {kUnquoted,   kUnquoted, kUnquoted,
                                             kBeforeAttr, kUnquoted, kText};
    return moves;
  }

  // One per kind of stretch: each moves over bytes up to `to` while its
  // state lasts and takes the byte that ends it, if that comes before `to`.
  void ReadText(size_t to);
  // ReadText for a light scan: most of a block is text and tags that end
  // before `to`, read here in one go each.
  void ReadLight(size_t to);
  // Reads the tag at `lt` whole if it ends before `to`; false, with nothing
  // moved, when it does not or the "<" opens no tag.
  bool ReadLightTag(size_t lt, size_t to);
  void ReadRaw(size_t to);
  void ReadName(size_t to);
  // The attributes, up to the tag's ">": all states from kBeforeAttr to
  // kQuoted.
  void ReadTag(size_t to);
  void ReadComment(size_t to);
  void ReadDeclaration(size_t to);
  void ReadDeclQuoted(size_t to);
  void ReadBogus(size_t to);
  void ReadMarker(size_t to);

  // The first "<" at or after pos_, or the text's end.
  size_t NextLt();
  void OpenMarkup(size_t lt);
  void BeginTag(size_t name_start, bool end_tag);
  void CloseTag(size_t gt);
  bool CommentEndsAt(size_t gt) const;
  // The end of the tag name whose first letter is at `at`: the index after
  // it. (A letter never ends a name.)
  size_t NameEnd(size_t at) const;
  // Enters the content of the tag just read when it is text, which begins
  // at `from`.
  void OpenText(const ElementInfo* text, size_t from) {
    raw_ = text;
    raw_end_ = text != nullptr ? TextContentEndInBlock(text_, from, *text) : kNoEnd;
    state_ = text != nullptr ? State::kRaw : State::kText;
  }
  // Whether the tag just read is a NOSCRIPT whose content, from `at` on,
  // begins the body (NoscriptContentBeginsBody).
  bool NoscriptBeginsBody(size_t at) const;
  // The store letter of the marker at `at`; 0 when there is none.
  char MarkerStoreAt(size_t at) const;
  // The class of the marker with store letter `store`.
  TagClass MarkerClass(char store) const {
    return store == kPreStore ? pre_class_ : TagClass::kOther;
  }
  TagClass Classify(const TagInfo* tag, bool end_tag) const;
  // `tag_class` of a start tag of `tag`, whose name ends at `name_end` and
  // which has attributes or not.
  TagClass StartTag(TagClass tag_class, const TagInfo* tag, size_t name_end,
                    bool has_attributes) const {
    return tag_class == TagClass::kBlock && has_attributes &&
                   !lines_.StartTagParts(tag, text_, name_end, true)
               ? TagClass::kOther
               : tag_class;
  }
  // Whether the class of a tag may change with where it stands or with its
  // attributes.
  bool MayAdjust(TagClass tag_class) const {
    return adjusted_classes_[static_cast<size_t>(tag_class)];
  }
  // The entry and classes of the tag name text_[at, end).
  struct Named {
    const TagInfo* tag = nullptr;
    TagClass start_class = TagClass::kOther;
    TagClass end_class = TagClass::kOther;
    TagClass Class(bool end_tag) const { return end_tag ? end_class : start_class; }
  };
  const Named& LookUp(size_t at, size_t end) const;
  const Named& Fill(Named& named, size_t at, size_t end) const;

  // Notes the gap after the tag or region whose ">" is at `gt`, when a line
  // may break there.
  void MarkGap(size_t gt);
  // Notes the markup that ends before `pos_`, back in text.
  void EndMarkup() {
    if (marks_ != nullptr && marks_->text_kept) marks_->markup.emplace_back(markup_start_, pos_);
  }

  std::string_view text_;
  ScanMarks* marks_;
  // Only the tokenizer followed (ScanMarks::light).
  bool light_;
  size_t pos_ = 0;      // the next byte to move over
  size_t next_lt_ = 0;  // the first "<" at or after some index up to pos_
  State state_ = State::kText;
  char quote_ = 0;
  size_t markup_start_ = 0;       // the "<" of the markup being read
  size_t name_end_ = 0;           // kName: the index after the tag name
  size_t comment_start_ = 0;      // kComment: the index after "<!--"
  const TagInfo* tag_ = nullptr;  // the tag being read
  // A light scan's: the element of the start tag being read when its
  // content is text.
  const ElementInfo* light_text_ = nullptr;
  bool end_tag_ = false;
  TagClass tag_class_ = TagClass::kOther;  // also a marker's
  static constexpr size_t kNoEnd = std::string_view::npos;
  // The element open whose content is text, and the "<" of the end tag
  // that ends it (kNoEnd: the block's end does).
  const ElementInfo* raw_ = nullptr;
  size_t raw_end_ = kNoEnd;
  TagClass closed_ = TagClass::kOther;
  size_t closed_at_ = std::string_view::npos;  // the ">" of the tag closed last
  bool in_text_ = false;
  // Whether a block tag parts the line: the style sheets or its own
  // attributes may take it out of the blocks' line.
  mutable BlockLines lines_;
  // Per class, whether a tag's class may change with where it stands
  // (InBody: document structure) or with its attributes (StartTag: block
  // tags, where the sheets or the attributes may count): asked at every
  // tag, so in one look.
  std::array<bool, kTagClassCount> adjusted_classes_{};
  // The tag TagAt read last.
  struct Peeked {
    size_t name = std::string_view::npos;
    size_t name_end = 0;
    const TagInfo* tag = nullptr;
    TagClass tag_class = TagClass::kOther;
  };
  mutable Peeked peeked_;
  // The names met in this block as written, up to eight bytes each: a page
  // uses a few names over and over, and one met before is not looked up and
  // classed again. A `size` of 0 marks an empty place.
  struct KnownName {
    uint64_t bytes = 0;
    size_t size = 0;
    Named named;
  };
  static constexpr size_t kKnownNames = 64;
  mutable std::array<KnownName, kKnownNames> known_names_{};
  // The entry for a name that the cache cannot hold.
  mutable Named uncached_;
  TagClass pre_class_ = TagClass::kOther;  // a preformatted region's
  FormattingModel formatting_;
  // A block other than a document's first begins with a split tag, which
  // starts the body at once.
  bool before_body_ = true;
};

MarkupScan::MarkupScan(std::string_view text, ScanMarks* marks)
    : text_(text), marks_(marks), light_(marks != nullptr && marks->light) {
  adjusted_classes_[static_cast<size_t>(TagClass::kStructural)] = true;
  adjusted_classes_[static_cast<size_t>(TagClass::kBlock)] = lines_.attributes_count();
  if (light_) before_body_ = false;
  // Room for a tag every sixteen bytes and a quoted value every thirty-two,
  // more than real pages hold, spares the lists their growing.
  if (marks_ != nullptr) {
    if (light_ || marks_->text_kept) marks_->markup.reserve(text_.size() / 16);
    marks_->quoted.reserve(text_.size() / 32);
  }
  next_lt_ = FindByte(text_, '<', 0, text_.size());
  // A region stands for both tags of its element.
  pre_class_ = Classify(FindTag("pre"), true);
}

const MarkupScan::Named& MarkupScan::Fill(Named& named, size_t at, size_t end) const {
  named.tag = FindTag(text_.substr(at, end - at));
  named.start_class = Classify(named.tag, false);
  named.end_class = Classify(named.tag, true);
  return named;
}

inline __attribute__((always_inline)) const MarkupScan::Named& MarkupScan::LookUp(
    size_t at, size_t end) const {
  const size_t size = end - at;
  constexpr size_t kWord = sizeof(uint64_t);
  if (std::endian::native != std::endian::little || size > kWord || at + kWord > text_.size()) {
    return Fill(uncached_, at, end);
  }
  uint64_t bytes = 0;
  std::memcpy(&bytes, text_.data() + at, kWord);
  if (size < kWord) bytes &= (uint64_t{1} << (8 * size)) - 1;
  KnownName& known = known_names_[((bytes ^ size) * 0x9E3779B97F4A7C15ull) >> (64 - 6)];
  if (known.size == size && known.bytes == bytes) return known.named;
  known.bytes = bytes;
  known.size = size;
  return Fill(known.named, at, end);
}

// ReadText, Classify, TagAt, OpenMarkup, BeginTag and MarkGap run at every
// tag; as calls they cost about as much as their work, so they are always
// inlined.
inline __attribute__((always_inline)) TagClass MarkupScan::Classify(const TagInfo* tag,
                                                                    bool end_tag) const {
  // A block tag that may leave the blocks' line is like any other; a start
  // tag whose attributes may tell is asked again where it stands
  // (StartTag).
  if (Has(tag, kBlockTag)) {
    if (!lines_.any()) return TagClass::kBlock;
    if (end_tag) return lines_.EndTagParts(tag) ? TagClass::kBlock : TagClass::kOther;
    return lines_.Of(tag) == BlockLine::kLeaves ? TagClass::kOther : TagClass::kBlock;
  }
  if (!IsDocumentStructure(tag)) return TagClass::kOther;
  return ClosesDocument(tag, end_tag) ? TagClass::kClosesDocument : TagClass::kStructural;
}

void MarkupScan::SkipTo(size_t to) {
  while (pos_ < to) {
    switch (state_) {
      case State::kText:
        if (light_) {
          ReadLight(to);
        } else {
          ReadText(to);
        }
        break;
      case State::kRaw:
        ReadRaw(to);
        break;
      case State::kName:
        ReadName(to);
        break;
      case State::kBeforeAttr:
      case State::kAttrName:
      case State::kAfterAttrName:
      case State::kBeforeValue:
      case State::kUnquoted:
      case State::kQuoted:
        ReadTag(to);
        break;
      case State::kComment:
        ReadComment(to);
        break;
      case State::kDeclaration:
        ReadDeclaration(to);
        break;
      case State::kDeclQuoted:
        ReadDeclQuoted(to);
        break;
      case State::kBogus:
        ReadBogus(to);
        break;
      case State::kMarker:
        ReadMarker(to);
        break;
    }
  }
}

size_t MarkupScan::NextLt() {
  if (next_lt_ < pos_) next_lt_ = FindByte(text_, '<', pos_, text_.size());
  return next_lt_;
}

// Text reopens whatever formatting waits, and anything but whitespace
// starts the body; a "<" that opens no markup is text too.
inline __attribute__((always_inline)) void MarkupScan::ReadText(size_t to) {
  const size_t end = std::min(NextLt(), to);
  if (end > pos_) {
    formatting_.Text();
    for (size_t i = pos_; before_body_ && i < end; ++i) {
      if (!IsHtmlSpace(text_[i])) before_body_ = false;
    }
    pos_ = end;
  }
  if (pos_ == to) return;
  const size_t lt = pos_++;
  OpenMarkup(lt);
  markup_start_ = lt;
  if (state_ == State::kText) {
    formatting_.Text();
    before_body_ = false;
  } else if (state_ == State::kName && pos_ < to) {
    ReadName(to);
  }
}

// A light scan follows no formatting and no body: text only moves on.
void MarkupScan::ReadLight(size_t to) {
  while (true) {
    const size_t lt = NextLt();
    if (lt >= to || !ReadLightTag(lt, to)) {
      ReadText(to);
      return;
    }
    if (state_ != State::kText) return;
  }
}

bool MarkupScan::ReadLightTag(size_t lt, size_t to) {
  static constexpr TagMoves kMoves = MakeTagMoves();
  if (lt + 2 >= text_.size()) return false;
  const bool end_tag = text_[lt + 1] == '/';
  const size_t name = end_tag ? lt + 2 : lt + 1;
  if (!IsAsciiLetter(text_[name])) return false;
  const size_t name_end = NameEnd(name);
  // The quoted values are noted as they come; a tag that does not end
  // before `to` takes them back, to be read again in steps.
  const size_t quoted_before = marks_->quoted.size();
  State state = State::kBeforeAttr;
  char quote = 0;
  size_t i = name_end;
  while (true) {
    if (i >= to) {
      marks_->quoted.resize(quoted_before);
      return false;
    }
    if (state == State::kQuoted) {
      const size_t close = FindByte(text_, quote, i, to);
      if (close == to) {
        marks_->quoted.resize(quoted_before);
        return false;
      }
      if (close > i) marks_->quoted.emplace_back(i, close);
      i = close + 1;
      state = State::kBeforeAttr;
      continue;
    }
    const char c = text_[i++];
    state = kMoves[static_cast<size_t>(state)][KindOf(c)];
    if (state == State::kText) break;
    if (state == State::kQuoted) {
      quote = c;
    } else if (state == State::kAttrName || state == State::kUnquoted) {
      while (i < to && KindOf(text_[i]) == kPlainByte) ++i;
    }
  }
  markup_start_ = lt;
  marks_->markup.emplace_back(lt, i);
  pos_ = i;
  end_tag_ = end_tag;
  // Only a start tag may open text content.
  OpenText(end_tag ? nullptr : TextElementNamed(text_, name, name_end), i);
  return true;
}

void MarkupScan::ReadRaw(size_t to) {
  const size_t start = pos_;
  if (raw_end_ < to) {
    pos_ = raw_end_ + 1;
    if (marks_ != nullptr && !marks_->text_kept && raw_end_ > start) {
      marks_->raw.emplace_back(start, raw_end_);
    }
    markup_start_ = raw_end_;
    BeginTag(raw_end_ + 2, true);
    return;
  }
  pos_ = to;
  if (marks_ != nullptr && !marks_->text_kept && pos_ > start) {
    marks_->raw.emplace_back(start, pos_);
  }
}

inline __attribute__((always_inline)) void MarkupScan::ReadName(size_t to) {
  const size_t last = std::max(pos_, name_end_ == 0 ? 0 : name_end_ - 1);
  if (last >= to) {
    pos_ = to;
    return;
  }
  pos_ = last + 1;
  state_ = State::kBeforeAttr;
  ReadTag(to);
}

// ReadName, at every tag, is inlined, and ReadTag, with its loop, is not: left
// to itself the compiler sometimes does the opposite, moving CloseTag out of
// line too, at a cost of several instructions per tag.
__attribute__((noinline)) void MarkupScan::ReadTag(size_t to) {
  static constexpr TagMoves kMoves = MakeTagMoves();
  State state = state_;
  size_t i = pos_;
  while (i < to) {
    if (state == State::kQuoted) {
      const size_t close = FindByte(text_, quote_, i, to);
      if (marks_ != nullptr && close > i) marks_->quoted.emplace_back(i, close);
      if (close == to) {
        i = to;
        break;
      }
      i = close + 1;
      state = State::kBeforeAttr;
      continue;
    }
    const char c = text_[i++];
    state = kMoves[static_cast<size_t>(state)][KindOf(c)];
    if (state == State::kText) {
      pos_ = i;
      CloseTag(i - 1);
      return;
    }
    if (state == State::kQuoted) {
      quote_ = c;
    } else if (state == State::kAttrName || state == State::kUnquoted) {
      // Names and unquoted values go on over plain bytes.
      while (i < to && KindOf(text_[i]) == kPlainByte) ++i;
    }
  }
  pos_ = i;
  state_ = state;
}

void MarkupScan::ReadComment(size_t to) {
  while (pos_ < to) {
    const size_t gt = FindByte(text_, '>', pos_, to);
    if (gt == to) {
      pos_ = to;
      return;
    }
    pos_ = gt + 1;
    if (CommentEndsAt(gt)) {
      state_ = State::kText;
      EndMarkup();
      return;
    }
  }
}

void MarkupScan::ReadDeclaration(size_t to) {
  while (pos_ < to) {
    const char c = text_[pos_++];
    if (c == '>') {
      state_ = State::kText;
      EndMarkup();
      return;
    }
    if (c == '"' || c == '\'') {
      quote_ = c;
      state_ = State::kDeclQuoted;
      return;
    }
  }
}

// A ">" ends a DOCTYPE even inside its quotes.
void MarkupScan::ReadDeclQuoted(size_t to) {
  const size_t start = pos_;
  while (pos_ < to) {
    const char c = text_[pos_++];
    if (c == '>' || c == quote_) {
      if (marks_ != nullptr && pos_ - 1 > start) marks_->quoted.emplace_back(start, pos_ - 1);
      state_ = c == '>' ? State::kText : State::kDeclaration;
      if (c == '>') EndMarkup();
      return;
    }
  }
  if (marks_ != nullptr && pos_ > start) marks_->quoted.emplace_back(start, pos_);
}

void MarkupScan::ReadBogus(size_t to) {
  const size_t gt = FindByte(text_, '>', pos_, to);
  if (gt == to) {
    pos_ = to;
    return;
  }
  pos_ = gt + 1;
  state_ = State::kText;
  EndMarkup();
}

void MarkupScan::ReadMarker(size_t to) {
  while (pos_ < to) {
    const size_t gt = FindByte(text_, '>', pos_, to);
    if (gt == to) {
      pos_ = to;
      return;
    }
    pos_ = gt + 1;
    if (text_[gt - 1] == '@') {
      closed_ = tag_class_;
      closed_at_ = gt;
      state_ = State::kText;
      EndMarkup();
      if (marks_ != nullptr && !light_) MarkGap(gt);
      return;
    }
  }
}

inline __attribute__((always_inline)) TagClass MarkupScan::TagAt(size_t at) const {
  if (at + 2 >= text_.size() || text_[at] != '<') return TagClass::kOther;
  if (state_ == State::kRaw) {
    if (at != raw_end_) return TagClass::kOther;
  } else if (state_ != State::kText) {
    return TagClass::kOther;
  }
  if (text_[at + 1] == '@' && state_ == State::kText && MatchesNoCase(text_, at, kMarkerStart)) {
    return MarkerClass(MarkerStoreAt(at));
  }
  const bool end_tag = text_[at + 1] == '/';
  const size_t name = end_tag ? at + 2 : at + 1;
  if (!IsAsciiLetter(text_[name])) return TagClass::kOther;
  const size_t end = NameEnd(name);
  // A name cut off by the end of the block may go on in the next one.
  if (end >= text_.size()) return TagClass::kOther;
  // The scan reads this tag next: it need not look the name up again.
  peeked_.name = name;
  peeked_.name_end = end;
  const Named& named = LookUp(name, end);
  peeked_.tag = named.tag;
  peeked_.tag_class = named.Class(end_tag);
  if (!MayAdjust(peeked_.tag_class)) [[likely]]
    return peeked_.tag_class;
  const TagClass tag_class = InBody(peeked_.tag_class);
  return end_tag ? tag_class : StartTag(tag_class, named.tag, end, text_[end] != '>');
}

inline __attribute__((always_inline)) void MarkupScan::OpenMarkup(size_t lt) {
  if (lt + 1 >= text_.size()) return;
  const char next = text_[lt + 1];
  if (IsAsciiLetter(next)) {
    BeginTag(lt + 1, false);
  } else if (next == '/') {
    if (lt + 2 < text_.size() && IsAsciiLetter(text_[lt + 2])) {
      BeginTag(lt + 2, true);
    } else {
      state_ = State::kBogus;
    }
  } else if (next == '!') {
    if (MatchesNoCase(text_, lt, "<!--")) {
      state_ = State::kComment;
      comment_start_ = lt + 4;
    } else {
      state_ = State::kDeclaration;
    }
  } else if (next == '?') {
    state_ = State::kBogus;
  } else if (MatchesNoCase(text_, lt, kMarkerStart)) {
    // A cut-out region: a script, style or preformatted element, which may
    // close a paragraph but reopens nothing. (An ASP block would reopen, as
    // text; taking it as closing errs on the safe side.)
    formatting_.CloseAll();
    const char store = MarkerStoreAt(lt);
    if (!RegionKeepsParserInHead(store)) before_body_ = false;
    tag_class_ = MarkerClass(store);
    state_ = State::kMarker;
  }
}

inline __attribute__((always_inline)) void MarkupScan::BeginTag(size_t name_start, bool end_tag) {
  name_end_ = name_start == peeked_.name ? peeked_.name_end : NameEnd(name_start);
  end_tag_ = end_tag;
  state_ = State::kName;
  // Only a start tag may open raw text.
  if (light_) {
    light_text_ = end_tag ? nullptr : TextElementNamed(text_, name_start, name_end_);
    return;
  }
  if (name_start == peeked_.name) {
    tag_ = peeked_.tag;
    tag_class_ = peeked_.tag_class;
    return;
  }
  const Named& named = LookUp(name_start, name_end_);
  tag_ = named.tag;
  tag_class_ = named.Class(end_tag);
}

void MarkupScan::CloseTag(size_t gt) {
  if (light_) {
    marks_->markup.emplace_back(markup_start_, gt + 1);
    OpenText(light_text_, gt + 1);
    return;
  }
  closed_ = tag_class_;
  if (MayAdjust(closed_)) [[unlikely]] {
    closed_ = InBody(closed_);
    if (!end_tag_) closed_ = StartTag(closed_, tag_, name_end_, gt > name_end_);
  }
  closed_at_ = gt;
  if (end_tag_) {
    formatting_.EndTag(tag_);
    state_ = State::kText;
  } else {
    formatting_.StartTag(tag_);
    OpenText(Has(tag_, kRawTextTag) ? FindElement(tag_->name) : nullptr, gt + 1);
  }
  if (before_body_) {
    before_body_ = KeepsParserInHead(tag_, end_tag_);
    if (before_body_ && !end_tag_ && raw_ != nullptr) before_body_ = !NoscriptBeginsBody(gt + 1);
  }
  if (marks_ != nullptr) MarkGap(gt);
}

inline __attribute__((always_inline)) void MarkupScan::MarkGap(size_t gt) {
  if (gt + 1 < text_.size() && text_[gt + 1] == '<' && !formatting_.waiting() &&
      MayBreakBetween(closed_, TagAt(gt + 1))) {
    marks_->gaps.push_back(gt);
  }
}

bool MarkupScan::CommentEndsAt(size_t gt) const {
  // "<!-->" and "<!--->" end at once; otherwise "-->" or "--!>" does.
  if (gt == comment_start_) return true;
  if (gt == comment_start_ + 1) return text_[gt - 1] == '-';
  if (text_[gt - 1] == '-' && text_[gt - 2] == '-') return true;
  return gt >= comment_start_ + 3 && text_[gt - 1] == '!' && text_[gt - 2] == '-' &&
         text_[gt - 3] == '-';
}

size_t MarkupScan::NameEnd(size_t at) const {
  ++at;
  while (at < text_.size() && !EndsName(text_[at])) ++at;
  return at;
}

char MarkupScan::MarkerStoreAt(size_t at) const {
  size_t store = at + kMarkerStart.size();
  while (store < text_.size() && text_[store] >= '0' && text_[store] <= '9') ++store;
  return store + 1 < text_.size() && text_[store] == '_' ? text_[store + 1] : 0;
}

bool MarkupScan::NoscriptBeginsBody(size_t at) const {
  static const ElementInfo* const noscript = FindElement("noscript");
  if (raw_ != noscript) return false;
  return NoscriptContentBeginsBody(text_.substr(at, std::min(raw_end_, text_.size()) - at));
}

// --- The passes' own steps ------------------------------------------------------

// Whether nothing but "</body>", "</html>" and whitespace follows `from`
// to the end of the block, so that whitespace there ends the body unseen.
// Only a short tail is looked at.
bool OnlyDocumentEndFollows(std::string_view block, size_t from) {
  constexpr size_t kLongestTail = 64;
  if (block.size() - from > kLongestTail) return false;
  while (from < block.size()) {
    if (IsHtmlSpace(block[from])) {
      ++from;
      continue;
    }
    if (!MatchesNoCase(block, from, "</body") && !MatchesNoCase(block, from, "</html")) {
      return false;
    }
    const size_t end = from + 6;
    if (end < block.size() && !EndsName(block[end])) return false;
    from = block.find('>', from);
    if (from == std::string_view::npos) return false;
    ++from;
  }
  return true;
}

// CR LF and a lone CR (an old Mac line end) both become LF, as the browser
// reads them.
void CrToLf(std::string& block) {
  size_t i = block.find('\r');
  if (i == std::string::npos) return;
  size_t kept = i;
  for (; i < block.size(); ++i) {
    char c = block[i];
    if (c == '\r') {
      if (i + 1 < block.size() && block[i + 1] == '\n') continue;
      c = '\n';
    }
    block[kept++] = c;
  }
  block.resize(kept);
}

// The last `c` in text[0, to), or npos.
size_t FindLastByte(std::string_view text, char c, size_t to) {
  const char* s = text.data();
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi8(c);
  for (; to >= 16; to -= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + to - 16));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle)));
    if (mask != 0) return to - 16 + static_cast<size_t>(31 - __builtin_clz(mask));
  }
#endif
  while (to > 0) {
    if (s[--to] == c) return to;
  }
  return std::string_view::npos;
}

// The text from `at` up to the next "<".
std::string_view TextFrom(std::string_view block, size_t at) {
  return block.substr(at, FindByte(block, '<', at, block.size()) - at);
}

// Whether the whitespace from `from` to `to` (none when they are equal)
// alone fills an element (FillsElement) whose start tag begins at the last
// "<" before it.
bool FillsElementAt(std::string_view block, size_t from, size_t to) {
  const size_t lt = from == 0 ? std::string_view::npos : FindLastByte(block, '<', from);
  return lt != std::string_view::npos && FillsElement(block, lt, from, to);
}

// How far WrapLines must know the block: up to the end of the last line
// longer than `width` (without its line end) and the last line end (`eol`,
// its first byte) that follows a blank; 0 when there is neither. Whether a
// blank breaks or goes is only ever asked before there, so the block is
// searched from its end.
size_t WrapNeedsTo(std::string_view block, size_t width, char eol) {
  constexpr size_t kNone = std::string_view::npos;
  const size_t n = block.size();
  size_t need = 0;
  // Lines, last first: `end` is the line end after each, or n.
  for (size_t end = n;;) {
    const size_t before = FindLastByte(block, '\n', end);
    const size_t first = before == kNone ? 0 : before + 1;
    size_t content_end = end;
    if (end < n && end > first && block[end - 1] == '\r') --content_end;
    if (content_end - first > width ||
        (eol == '\n' && end < n && end > 0 && block[end - 1] == ' ')) {
      need = end;
      break;
    }
    if (before == kNone) break;
    end = before;
  }
  if (eol != '\n') {
    for (size_t i = FindLastByte(block, eol, n); i != kNone && i > need;
         i = FindLastByte(block, eol, i)) {
      if (i > 0 && block[i - 1] == ' ') {
        need = i;
        break;
      }
    }
  }
  return need;
}

// The places where WrapLines may break a line or drop a blank, as the
// scan's marks tell them. Only a few blanks per line are ever asked about,
// so they are looked for where a line would break rather than all listed.
class BreakPoints {
 public:
  using Ranges = std::vector<std::pair<size_t, size_t>>;

  // `preserved`: where xml:space keeps whitespace as written; `zero_width`:
  // whether the block holds a U+200B.
  BreakPoints(std::string_view block, const ScanMarks& marks, const TextRanges& preserved,
              bool zero_width)
      : block_(block), marks_(marks), preserved_(preserved), zero_width_(zero_width) {}

  // The last break point in (after, before), or npos.
  size_t LastBetween(size_t after, size_t before) const {
    size_t best = std::string_view::npos;
    if (!marks_.text_kept) {
      const auto gap = std::lower_bound(marks_.gaps.begin(), marks_.gaps.end(), before);
      if (gap != marks_.gaps.begin() && *(gap - 1) > after) best = *(gap - 1);
    }
    const size_t low = best == std::string_view::npos ? after : best;
    for (size_t i = before; i-- > low + 1;) {
      if (block_[i] != ' ') continue;
      size_t stretch = 0;
      if (!NoPointBack(i, &stretch)) return i;
      i = stretch;
    }
    return best;
  }

  // The first break point in [from, to), or npos.
  size_t FirstBetween(size_t from, size_t to) const {
    size_t best = std::string_view::npos;
    if (!marks_.text_kept) {
      const auto gap = std::lower_bound(marks_.gaps.begin(), marks_.gaps.end(), from);
      if (gap != marks_.gaps.end() && *gap < to) best = *gap;
    }
    const size_t high = best == std::string_view::npos ? to : best;
    for (size_t i = FindByte(block_, ' ', from, high); i < high;
         i = FindByte(block_, ' ', i + 1, high)) {
      const size_t skip = SkipOn(i);
      if (skip == i) return i;
      i = skip - 1;
    }
    return best;
  }

  // Whether the blank at `i` goes when a line end follows it.
  bool Goes(size_t i) const {
    if (Within(marks_.quoted, i) != nullptr || InPreserved(i) != nullptr) return false;
    return !marks_.text_kept || Within(marks_.markup, i) != nullptr;
  }

 private:
  // The range of `ranges` that holds `i`, or null.
  static const std::pair<size_t, size_t>* Within(const Ranges& ranges, size_t i) {
    const auto next = std::upper_bound(ranges.begin(), ranges.end(), i,
                                       [](size_t at, const auto& r) { return at < r.first; });
    if (next == ranges.begin() || (next - 1)->second <= i) return nullptr;
    return &*(next - 1);
  }

  // Whether the blank at `i` is no break point; if so, `*stretch` is
  // where the stretch around it whose blanks are none begins: the search
  // back goes on before it.
  bool NoPointBack(size_t i, size_t* stretch) const {
    if (const auto* quoted = Within(marks_.quoted, i)) {
      *stretch = quoted->first;
      return true;
    }
    if (const auto* kept = InPreserved(i)) {
      *stretch = kept->first;
      return true;
    }
    if (!marks_.text_kept) {
      if (const auto* raw = Within(marks_.raw, i)) {
        *stretch = raw->first;
        return true;
      }
      *stretch = i;
      return NextToZeroWidthSpace(i);
    }
    if (Within(marks_.markup, i) != nullptr) return false;
    // Text: on back to the end of the markup before it.
    const auto next = std::upper_bound(marks_.markup.begin(), marks_.markup.end(), i,
                                       [](size_t at, const auto& r) { return at < r.first; });
    *stretch = next == marks_.markup.begin() ? 0 : (next - 1)->second;
    return true;
  }

  // `i` when the blank there is a break point; else the index to go on
  // searching from, past the stretch whose blanks are none.
  size_t SkipOn(size_t i) const {
    if (const auto* quoted = Within(marks_.quoted, i)) return quoted->second;
    if (const auto* kept = InPreserved(i)) return kept->second;
    if (!marks_.text_kept) {
      if (const auto* raw = Within(marks_.raw, i)) return raw->second;
      return NextToZeroWidthSpace(i) ? i + 1 : i;
    }
    if (Within(marks_.markup, i) != nullptr) return i;
    const auto next = std::upper_bound(marks_.markup.begin(), marks_.markup.end(), i,
                                       [](size_t at, const auto& r) { return at < r.first; });
    return next == marks_.markup.end() ? block_.size() : next->first;
  }

  // The range of preserved text that holds `i`, or null; mostly there is
  // none to look in.
  const std::pair<size_t, size_t>* InPreserved(size_t i) const {
    return preserved_.empty() ? nullptr : Within(preserved_, i);
  }

  // A line end in place of the blank at `i` would vanish, blank and all,
  // next to a zero width space.
  bool NextToZeroWidthSpace(size_t i) const {
    return zero_width_ && (ZeroWidthSpaceBefore(block_, i) || ZeroWidthSpaceAfter(block_, i + 1));
  }

  std::string_view block_;
  const ScanMarks& marks_;
  const TextRanges& preserved_;
  bool zero_width_;
};

// The breaks that WrapLines makes: the index of the byte after which a line
// ends, or the blank that the line end replaces. Lines are measured without
// their line end; a line longer than `width` breaks at its last break point
// within the width, else at its first one after it, else stays long.
// No line starting at or after `need` is long.
std::vector<size_t> ChooseBreaks(std::string_view block, const BreakPoints& points, size_t width,
                                 size_t need) {
  constexpr size_t kNone = std::string_view::npos;
  std::vector<size_t> breaks;
  const size_t n = block.size();
  size_t first = 0;
  size_t end = FindByte(block, '\n', 0, n);  // the line end after `first`
  while (first < need) {
    if (first > end) end = FindByte(block, '\n', first, n);
    size_t content_end = end;
    if (end < n && end > first && block[end - 1] == '\r') --content_end;
    if (content_end - first <= width) {
      first = end + 1;
      continue;
    }
    // A point at the line's first byte would leave an empty line behind.
    const size_t limit = first + width;  // the first byte past the width
    size_t at = points.LastBetween(first, limit);
    if (at == kNone) at = points.FirstBetween(std::max(first + 1, limit), content_end);
    if (at == kNone) {
      first = end + 1;  // no point on this line: it stays long
      continue;
    }
    breaks.push_back(at);
    first = at + 1;
  }
  return breaks;
}

}  // namespace

void LineEndPass(std::string& block) {
  PassSaving saving(block, kLineEndCategory);
  CrToLf(block);
  Run().lf_mode = true;
}

void JoinLines(std::string& block) {
  PassSaving saving(block, kLineCategory);
  if (!Run().lf_mode) CrToLf(block);
  const size_t n = block.size();
  size_t i = block.find('\n');
  if (i == std::string::npos) return;

  // The result is never longer than the block: it is written straight into
  // a buffer of the block's size, without a string's checks per piece. The
  // buffer goes from block to block (the engine works on one document at a
  // time) and holds the last block's bytes: only where this block is longer
  // is it filled before it is written.
  static std::string buffer;
  std::string& out = buffer;
  out.resize(n);
  char* put = out.data();
  const char* const from = block.data();
  size_t done = 0;  // block[done, i) is still to be copied
  // A run of line ends goes as a whole, as the one-at-a-time join would
  // take it: each either vanishes after a tag or turns into a blank. The
  // block's last byte stays a line end.
  const auto join_run = [&put, from, &done, n](size_t first, size_t run_end, bool vanish) {
    std::memcpy(put, from + done, first - done);
    put += first - done;
    if (!vanish) {
      for (size_t k = first; k < (run_end == n ? n - 1 : run_end); ++k) *put++ = ' ';
    }
    if (run_end == n) *put++ = '\n';
    done = run_end;
  };
  // The rest of the block after the last run, and the result in its place.
  const auto finish = [&block, &out, &put, from, &done, n] {
    std::memcpy(put, from + done, n - done);
    put += n - done;
    out.resize(static_cast<size_t>(put - out.data()));
    block.swap(out);
  };
  if (WhitespaceKept()) {
    // Text keeps its line ends; those in markup, outside quoted values, turn
    // into blanks. (None of them follows a tag's ">", so none vanishes.)
    ScanMarks marks;
    marks.text_kept = true;
    marks.light = true;
    MarkupScan scan(block, &marks);
    // Nothing after the last line end counts.
    scan.SkipTo(block.rfind('\n') + 1);
    scan.Finish();
    // Markup far outnumbers line ends: the line ends are walked, each
    // looked up among the markup after the last one, and a line end in
    // text skips to the next markup.
    const auto& markup = marks.markup;
    const auto& quoted = marks.quoted;
    size_t m = 0;
    size_t q = 0;
    while (i < n) {
      while (m < markup.size() && markup[m].second <= i) ++m;
      if (m == markup.size()) break;
      if (markup[m].first > i) {
        i = FindByte(block, '\n', markup[m].first, n);
        continue;
      }
      while (q < quoted.size() && quoted[q].second <= i) ++q;
      if (q < quoted.size() && quoted[q].first <= i) {
        i = FindByte(block, '\n', quoted[q].second, n);
        continue;
      }
      size_t run_end = i + 1;
      while (run_end < n && block[run_end] == '\n') ++run_end;
      join_run(i, run_end, false);
      i = FindByte(block, '\n', run_end, n);
    }
    finish();
    return;
  }
  // Text that keeps its line ends by xml:space, line ends next to a zero
  // width space and line ends that alone fill an element under ":empty":
  // rare, and looked at only where the block may hold them, in a walk of
  // its own so that the common one does no more than it needs.
  static TextRanges preserved;
  FindPreservedSpace(block, preserved);
  const bool zero_width = HoldsZeroWidthSpace(block);
  const bool empty_selected = EmptySelected();
  MarkupScan scan(block);
  FosteringTables fostering(block);
  const auto walk = [&]<bool kMarks>() {
    for (; i < n; i = FindByte(block, '\n', i, n)) {
      scan.SkipTo(i);
      const bool reopens = scan.ReopensFormatting();
      const bool head = scan.BeforeBody();
      // The tag whose ">" comes right before the line end, if any.
      const TagClass before = i > 0 ? scan.ClosedAt(i - 1) : TagClass::kOther;
      const Where where = scan.Step(i);
      if (where == Where::kQuoted || (kMarks && !preserved.empty() && InRanges(preserved, i))) {
        ++i;
        continue;
      }
      size_t run_end = i + 1;
      while (run_end < n && block[run_end] == '\n') ++run_end;
      if (run_end > i + 1) scan.SkipTo(run_end);
      bool vanish = false;
      if (i > 0 && block[i - 1] == '>' && !reopens) {
        TagClass after = scan.TagAt(run_end);
        // Asked only where the table alone would make the line end vanish.
        if (after == TagClass::kBlock && !LineEndIsInvisible(before, TagClass::kOther) &&
            fostering.At(run_end)) {
          after = TagClass::kOther;
        }
        vanish = LineEndIsInvisible(before, after) ||
                 (head && (before != TagClass::kOther || after != TagClass::kOther)) ||
                 (before == TagClass::kClosesDocument && OnlyDocumentEndFollows(block, run_end));
        // Text fostered out of a table lands before it, next to what was
        // fostered before, line end and all.
        if (vanish && after == TagClass::kOther && scan.InTableOutsideCells() &&
            HoldsNonWhitespace(TextFrom(block, run_end))) {
          vanish = false;
        }
        // Line ends that alone fill an element keep it from matching ":empty".
        if (kMarks && vanish && empty_selected && FillsElementAt(block, i, run_end)) vanish = false;
      }
      size_t first = i;
      if (kMarks && zero_width && !vanish && where == Where::kOpen && scan.in_text()) {
        // The browser drops the line end, and the blanks and line ends
        // around it, when a zero width space stands next to them.
        size_t blanks = i;
        while (blanks > done && IsBlankOrTab(block[blanks - 1])) --blanks;
        size_t to = run_end;
        while (to < n && (IsBlankOrTab(block[to]) || block[to] == '\n')) ++to;
        if (ZeroWidthSpaceBefore(block, blanks) || ZeroWidthSpaceAfter(block, to)) {
          vanish = true;
          first = blanks;
          if (to > run_end) scan.SkipTo(to);
          run_end = to;
        }
      }
      join_run(first, run_end, vanish);
      i = run_end;
    }
  };
  if (!preserved.empty() || zero_width || empty_selected) {
    walk.template operator()<true>();
  } else {
    walk.template operator()<false>();
  }
  finish();
}

void WrapLines(std::string& block) {
  PassSaving saving(block, kLineCategory);
  const RunState& run = Run();
  const std::string_view eol = run.lf_mode ? "\n" : "\r\n";
  const size_t n = block.size();

  // Nothing to do where every line fits and no blank ends one, and nothing
  // after the last line that does.
  const size_t need = WrapNeedsTo(block, run.options.WrapWidth, eol[0]);
  if (need == 0) return;

  // Break points: blanks in text and markup, and the gap between two listed
  // tags. Trailing blanks: those a line end follows, which go with it.
  // Where text keeps its whitespace as written, only blanks inside markup
  // break or go.
  ScanMarks marks;
  marks.text_kept = WhitespaceKept();
  marks.light = marks.text_kept;
  MarkupScan scan(block, &marks);
  scan.SkipTo(need);
  scan.Finish();
  // No break between two tags inside text that keeps its whitespace.
  static TextRanges preserved;
  FindPreservedSpace(block, preserved);
  if (!preserved.empty()) {
    std::erase_if(marks.gaps, [](size_t gap) { return InRanges(preserved, gap); });
  }
  // Nor between a start tag and its end tag, where ":empty" may tell.
  if (EmptySelected()) {
    std::erase_if(marks.gaps, [&](size_t gap) { return FillsElementAt(block, gap + 1, gap + 1); });
  }
  const BreakPoints points(block, marks, preserved, HoldsZeroWidthSpace(block));
  std::vector<size_t> trailing;
  const size_t last = std::min(n, need + 1);
  for (size_t i = FindByte(block, eol[0], 1, last); i < last;
       i = FindByte(block, eol[0], i + 1, last)) {
    if (block[i - 1] == ' ' && points.Goes(i - 1)) trailing.push_back(i - 1);
  }
  const std::vector<size_t> breaks = ChooseBreaks(block, points, run.options.WrapWidth, need);
  if (breaks.empty() && trailing.empty()) return;

  std::string out;
  out.reserve(n + breaks.size() * eol.size());
  size_t done = 0;
  size_t b = 0;
  size_t t = 0;
  while (b < breaks.size() || t < trailing.size()) {
    const bool at_break = t == trailing.size() || (b < breaks.size() && breaks[b] <= trailing[t]);
    const size_t at = at_break ? breaks[b] : trailing[t];
    out.append(block, done, at - done);
    done = at + 1;
    if (t < trailing.size() && trailing[t] == at) ++t;
    if (!at_break) continue;  // a trailing blank goes
    ++b;
    if (block[at] != ' ') out += block[at];
    out += eol;
  }
  out.append(block, done);
  block.swap(out);
}

void BlankLinePass(std::string& block) {
  PassSaving saving(block, kBlankLineCategory);
  const std::string_view pair = Run().lf_mode ? "\n\n" : "\r\n\r\n";
  size_t at = block.find(pair);
  if (at == std::string::npos) return;

  // The line end that closes an empty line goes with the one before it
  // (and its CR); a quoted value keeps its empty lines, and where text
  // keeps its whitespace, so does text. Only the places of values, markup
  // and raw text count.
  ScanMarks marks;
  marks.text_kept = WhitespaceKept();
  marks.light = true;
  MarkupScan scan(block, &marks);
  // Nothing after the last empty line counts.
  scan.SkipTo(block.rfind(pair) + pair.size());
  scan.Finish();
  static TextRanges preserved;
  FindPreservedSpace(block, preserved);
  const BreakPoints places(block, marks, preserved, false);
  std::string out;
  out.reserve(block.size());
  size_t done = 0;
  for (; at != std::string::npos; at = block.find(pair, at + 1)) {
    const size_t i = at + pair.size() - 1;  // the second line end's LF
    if (!places.Goes(i)) continue;
    const size_t line_end = i + 1 - pair.size() / 2;
    out.append(block, done, line_end - done);
    done = i + 1;
  }
  out.append(block, done);
  block.swap(out);
}

}  // namespace brevix
