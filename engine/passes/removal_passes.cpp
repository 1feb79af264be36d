// DOCTYPE, META, non-HTML text and comment removal.
//
// These passes cut whole items of markup. Each item is found as a browser
// reads the block: a ">" inside a quoted attribute value does not end a tag,
// a comment ends where the browser ends it, and the content of STYLE and
// TITLE elements holds no markup at all. Cutting at any other place would
// turn the rest of an item into visible text.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "html_elements.h"
#include "pass_saving.h"
#include "passes.h"
#include "run_state.h"
#include "statistics.h"
#include "tag_passes.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;

constexpr int kDoctypeCategory = 14;
constexpr int kGeneratorCategory = 15;
constexpr int kMetaCategory = 16;
constexpr int kNonHtmlCategory = 17;
constexpr int kCommentCategory = 18;

// The bytes that end a tag's name: the blanks, "/" and ">".
constexpr auto kEndsName = [] {
  std::array<bool, 256> ends{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '/', '>'}) ends[c] = true;
  return ends;
}();

bool EqualsNoCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && MatchesNoCase(text, 0, lower);
}

// Whether a whole tag is a start tag of the element `lower_name`.
bool IsStartTagOf(std::string_view tag, std::string_view lower_name) {
  const size_t after = 1 + lower_name.size();
  return tag.size() > after && tag[0] == '<' && MatchesNoCase(tag, 1, lower_name) &&
         (IsHtmlSpace(tag[after]) || tag[after] == '/' || tag[after] == '>');
}

struct Attribute {
  std::string_view name;
  std::string_view value;  // without its quotes
};

// Reads the tag that opens at `lt` (a start or end tag) and returns the
// index after its ">", or kNone when the text ends first. Collects the
// attributes when `attributes` is given.
size_t ReadTag(std::string_view text, size_t lt, std::vector<Attribute>* attributes) {
  const size_t n = text.size();
  auto name_ends = [&](size_t at) {
    return IsHtmlSpace(text[at]) || text[at] == '/' || text[at] == '>';
  };
  size_t i = lt + 1;
  while (i < n && !name_ends(i)) ++i;
  for (;;) {
    while (i < n && (IsHtmlSpace(text[i]) || text[i] == '/')) ++i;
    if (i >= n) return kNone;
    if (text[i] == '>') return i + 1;
    // An attribute name; an "=" at its start belongs to it.
    const size_t name = i++;
    while (i < n && !name_ends(i) && text[i] != '=') ++i;
    Attribute attribute{text.substr(name, i - name), {}};
    size_t after_name = i;
    while (after_name < n && IsHtmlSpace(text[after_name])) ++after_name;
    if (after_name < n && text[after_name] == '=') {
      i = after_name + 1;
      while (i < n && IsHtmlSpace(text[i])) ++i;
      if (i >= n) return kNone;
      if (text[i] == '"' || text[i] == '\'') {
        const size_t close = text.find(text[i], i + 1);
        if (close == kNone) return kNone;
        attribute.value = text.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const size_t value = i;
        while (i < n && !IsHtmlSpace(text[i]) && text[i] != '>') ++i;
        attribute.value = text.substr(value, i - value);
      }
    }
    if (attributes != nullptr) attributes->push_back(attribute);
  }
}

// Where the comment that opens at `open` ends: `close` gets the index of its
// closing "-->" (or "--!>"), the return value the index after it; kNone when
// the text ends first. "<!-->" and "<!--->" are whole comments.
size_t CommentEnd(std::string_view text, size_t open, size_t& close) {
  const size_t body = open + 4;
  if (text.compare(body, 1, ">") == 0) {
    close = open + 2;
    return body + 1;
  }
  if (text.compare(body, 2, "->") == 0) {
    close = open + 3;
    return body + 2;
  }
  const size_t dashes = text.find("--", body);
  for (size_t at = dashes; at != kNone; at = text.find("--", at + 1)) {
    if (text.compare(at, 3, "-->") == 0) {
      close = at;
      return at + 3;
    }
    if (text.compare(at, 4, "--!>") == 0) {
      close = at;
      return at + 4;
    }
  }
  return kNone;
}

// The first ">" or quote at or after `from`, or the text's end.
size_t FindGtOrQuote(std::string_view text, size_t from) {
  const size_t n = text.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i dq = _mm_set1_epi8('"');
  const __m128i sq = _mm_set1_epi8('\'');
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, gt),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, dq), _mm_cmpeq_epi8(v, sq)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    i += 16;
  }
#endif
  for (; i < n; ++i) {
    if (text[i] == '>' || text[i] == '"' || text[i] == '\'') return i;
  }
  return n;
}

// Whether the quote at `q` opens a value, where an attribute may begin at
// `at` and nothing between holds a quote or ">": the last word before it is
// a name (no "=" in it, not ending in "/") and "=" joins the two. Anything
// else, such as an unquoted value that the quote belongs to, is left to the
// full reading.
bool OpensValue(std::string_view text, size_t at, size_t q) {
  if (q < at + 2 || text[q - 1] != '=') return false;
  const char last = text[q - 2];
  if (IsHtmlSpace(last) || last == '/' || last == '=') return false;
  size_t word = q - 2;
  while (word > at && !IsHtmlSpace(text[word - 1])) {
    if (text[--word] == '=') return false;
  }
  if (word == at) return true;
  // After blanks the word may be an unquoted value, when "=" comes before.
  size_t blanks = word - 1;
  while (blanks > at && IsHtmlSpace(text[blanks - 1])) --blanks;
  return blanks == at || text[blanks - 1] != '=';
}

// The "<", ">" and quotes of a text in order, found sixty-four places at a
// time: a walk over markup stops at nothing else.
class MarkupBytes {
 public:
  explicit MarkupBytes(std::string_view text) : text_(text) {}

  // Looks from `at` on.
  void Seek(size_t at) {
    base_ = at;
    Load();
  }
  // The next one, or the text's end.
  size_t Next() {
    while (bits_ == 0) {
      if (base_ + 64 >= text_.size()) return text_.size();
      base_ += 64;
      Load();
    }
    const size_t at = base_ + static_cast<size_t>(__builtin_ctzll(bits_));
    bits_ &= bits_ - 1;
    return at;
  }
  // Passes over those before `at`, which is not before the last one given.
  void SkipTo(size_t at) {
    if (at - base_ < 64) {
      bits_ &= ~uint64_t{0} << (at - base_);
    } else {
      Seek(at);
    }
  }

 private:
  void Load() {
    const size_t n = text_.size();
    const char* const data = text_.data() + base_;
    if (base_ >= n) {
      bits_ = 0;
      return;
    }
    if (n - base_ < 64) {
      bits_ = 0;
      for (size_t k = 0; k < n - base_; ++k) {
        const char c = data[k];
        if (c == '<' || c == '>' || c == '"' || c == '\'') bits_ |= uint64_t{1} << k;
      }
      return;
    }
#if defined(WEBBREVIX_SCAN_AVX2)
    if (scan_avx2::Available()) {
      bits_ = Wide(data);
      return;
    }
#endif
    bits_ = 0;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i dq = _mm_set1_epi8('"');
    const __m128i sq = _mm_set1_epi8('\'');
    for (size_t k = 0; k < 64; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, dq), _mm_cmpeq_epi8(v, sq)));
      bits_ |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hit))} << k;
    }
#else
    for (size_t k = 0; k < 64; ++k) {
      const char c = data[k];
      if (c == '<' || c == '>' || c == '"' || c == '\'') bits_ |= uint64_t{1} << k;
    }
#endif
  }

#if defined(WEBBREVIX_SCAN_AVX2)
  __attribute__((target("avx2"))) static uint64_t Wide(const char* data) {
    const __m256i lt = _mm256_set1_epi8('<');
    const __m256i gt = _mm256_set1_epi8('>');
    const __m256i dq = _mm256_set1_epi8('"');
    const __m256i sq = _mm256_set1_epi8('\'');
    auto half = [&](const char* at) __attribute__((target("avx2"))) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      const __m256i hit =
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, lt), _mm256_cmpeq_epi8(v, gt)),
                          _mm256_or_si256(_mm256_cmpeq_epi8(v, dq), _mm256_cmpeq_epi8(v, sq)));
      return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hit))};
    };
    return half(data) | (half(data + 32) << 32);
  }
#endif

  std::string_view text_;
  size_t base_ = 0;
  uint64_t bits_ = 0;  // of the sixty-four places from `base_`
};

// TagClose, jumping from one quoted value to the next: where an attribute
// may begin, a ">" with no quote before it ends the tag, since names and
// unquoted values stop at ">".
size_t TagEnd(std::string_view text, size_t name_end) {
  const size_t n = text.size();
  size_t at = name_end;
  for (;;) {
    const size_t q = FindGtOrQuote(text, at);
    if (q >= n || text[q] == '>') return q;
    if (!OpensValue(text, at, q)) return TagClose(text, at);
    const size_t close = FindByte(text, text[q], q + 1);
    if (close >= n) return n;
    at = close + 1;
  }
}

// Where a walk through markup that is in text at `from` is in text again
// after a run of items: `to` is the index after the run's last ">" (or
// `from`), and `ends_item` tells whether an item ends at that ">" (or it is
// a ">" in text).
struct ItemsSkipped {
  size_t to;
  bool ends_item;
};

// Reads tags and declarations as MarkupWalker does, from `from` (in text),
// and stops before the first item that may be a comment, the start tag of
// an element read as text (STYLE, TITLE, IFRAME...), a tag with a quote
// that does not open a value, or an item that does not end within the text: those the walker reads
// itself. Only "<",
// ">" and quotes shape the reading, so it jumps from one to the next.
ItemsSkipped SkipOrdinaryItems(std::string_view text, size_t from) {
  const size_t n = text.size();
  ItemsSkipped skipped{from, false};
  enum class Open { kNothing, kDeclaration, kTag };
  Open open = Open::kNothing;
  size_t at = 0;  // in a tag: where an attribute may begin
  MarkupBytes bytes(text);
  bytes.Seek(from);
  for (size_t i = bytes.Next(); i < n; i = bytes.Next()) {
    const char c = text[i];
    if (c == '>') {
      skipped = {i + 1, open != Open::kNothing};
      open = Open::kNothing;
    } else if (c == '<') {
      if (open != Open::kNothing || i + 1 >= n) continue;
      const char next = text[i + 1];
      if (IsAsciiLetter(next)) {
        size_t name_end = i + 2;
        while (name_end < n && !kEndsName[static_cast<unsigned char>(text[name_end])]) ++name_end;
        if (HoldsText(TextElementNamed(text, i + 1, name_end))) break;
        open = Open::kTag;
        at = name_end;
        bytes.SkipTo(name_end);
      } else if (next == '/') {
        // An end tag's attributes are read from its "/" on.
        const bool tag = i + 2 >= n || IsAsciiLetter(text[i + 2]);
        open = tag ? Open::kTag : Open::kDeclaration;
        at = i + 1;
      } else if (next == '!') {
        if (i + 3 < n && text[i + 2] == '-' && text[i + 3] == '-') break;
        open = Open::kDeclaration;
      } else if (next == '?' || next == '@') {
        open = Open::kDeclaration;
      }
    } else if (open == Open::kTag) {
      if (!OpensValue(text, at, i)) break;
      const size_t close = FindByte(text, c, i + 1);
      if (close >= n) break;
      at = close + 1;
      bytes.SkipTo(at);
    }
  }
  return skipped;
}

// The items of markup of a block in order, as a browser reads them; the
// text between them is skipped.
class MarkupWalker {
 public:
  enum class Kind { kStartTag, kEndTag, kComment, kDeclaration };

  explicit MarkupWalker(std::string_view text) : text_(text) {}

  // Moves to the next item: false at the end of the text, and where an
  // item does not end within it (everything after belongs to that item).
  bool Next() {
    stop_ = text_.size();
    // Text between items is short, so the inline search beats a call to
    // memchr; it gives the text's end when no "<" is left, which ends the
    // walk like a "<" in the last place.
    for (size_t lt = FindByte(text_, '<', next_);; lt = FindByte(text_, '<', lt + 1)) {
      if (lt + 1 >= text_.size()) return false;
      const char c = text_[lt + 1];
      begin_ = lt;
      if (c == '!' && lt + 3 < text_.size() && text_[lt + 2] == '-' && text_[lt + 3] == '-') {
        kind_ = Kind::kComment;
        end_ = CommentEnd(text_, lt, comment_close_);
      } else if (c == '!' || c == '?' || c == '@' ||
                 (c == '/' && lt + 2 < text_.size() && !IsAsciiLetter(text_[lt + 2]))) {
        // Declarations, processing instructions and the markers that stand
        // for protected regions all end at the first ">".
        kind_ = Kind::kDeclaration;
        const size_t close = text_.find('>', lt);
        end_ = close == kNone ? kNone : close + 1;
        if (c == '@' && end_ == kNone) continue;  // "<@" in text
      } else if (IsAsciiLetter(c) || c == '/') {
        kind_ = c == '/' ? Kind::kEndTag : Kind::kStartTag;
        size_t name_end = lt + 1;
        while (name_end < text_.size() && !kEndsName[static_cast<unsigned char>(text_[name_end])]) {
          ++name_end;
        }
        const size_t close = TagEnd(text_, name_end);
        end_ = close < text_.size() ? close + 1 : kNone;
        name_end_ = name_end;
      } else {
        continue;  // a "<" in text
      }
      stop_ = lt;
      if (end_ == kNone) return false;
      content_end_ = end_;
      next_ = end_;
      if (kind_ == Kind::kStartTag && !SkipRawText()) return false;
      stop_ = text_.size();
      return true;
    }
  }

  // Goes on from `at`, which must be in text, as after SkipOrdinaryItems.
  void MoveTo(size_t at) { next_ = at; }
  // Where the next item is looked for.
  size_t next() const { return next_; }

  Kind kind() const { return kind_; }
  // After Next() gave false: where the text of the block ends for the walk,
  // at the start of an unfinished item or at the end.
  size_t stop() const { return stop_; }
  size_t begin() const { return begin_; }
  size_t end() const { return end_; }
  // After the start tag of an element read as text: where its content ends.
  size_t content_end() const { return content_end_; }
  // In a comment: the index of its closing "-->".
  size_t comment_close() const { return comment_close_; }

 private:
  // The content of STYLE, TITLE and the other elements every browser reads
  // as text goes up to the element's end tag.
  bool SkipRawText() {
    const ElementInfo* element = TextElementNamed(text_, begin_ + 1, name_end_);
    if (!HoldsText(element)) return true;
    const size_t end = TextContentEnd(text_, end_, *element);
    if (end == kNone) return false;
    content_end_ = end;
    next_ = end;
    return true;
  }

  std::string_view text_;
  size_t next_ = 0;
  Kind kind_ = Kind::kDeclaration;
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t name_end_ = 0;  // of a tag
  size_t content_end_ = 0;
  size_t comment_close_ = 0;
  size_t stop_ = 0;
};

// Rebuilds a block without some of its items: Cut() takes out a range, and
// Finish() puts the result in place of the block when anything was cut.
class Cutter {
 public:
  explicit Cutter(std::string& block) : block_(block) {}

  void Cut(size_t begin, size_t end) {
    if (!cut_) out_.reserve(block_.size());
    out_.append(block_, done_, begin - done_);
    done_ = end;
    cut_ = true;
  }
  void Finish() {
    if (!cut_) return;
    out_.append(block_, done_);
    block_.swap(out_);
  }

 private:
  std::string& block_;
  std::string out_;
  size_t done_ = 0;
  bool cut_ = false;
};

struct Item {
  MarkupWalker::Kind kind;
  size_t begin;
  size_t end;
  size_t text_begin;  // where the page's text after the item begins
  size_t comment_close;
};

// Where the last match of `lower` (any case) begins, or kNone. A pass
// looks at no item past it, so its walk ends there.
size_t LastMatch(std::string_view text, std::string_view lower) {
  return SearchNoCaseLast(text, lower);
}

// Where the last start tag "<name" with the whole name begins, or kNone.
size_t LastStartTag(std::string_view text, std::string_view lower_start) {
  for (size_t lt = SearchNoCaseLast(text, lower_start); lt != kNone;
       lt = SearchNoCaseLast(text.substr(0, lt + lower_start.size() - 1), lower_start)) {
    const size_t after = lt + lower_start.size();
    if (after < text.size() &&
        (IsHtmlSpace(text[after]) || text[after] == '/' || text[after] == '>')) {
      return lt;
    }
  }
  return kNone;
}

bool AllBlank(std::string_view text) {
  for (char c : text) {
    if (!IsHtmlSpace(c)) return false;
  }
  return true;
}

// How the text since the last markup that stays ends.
enum class Tail { kNothing, kBlank, kText };

Tail TailAfter(std::string_view text, Tail before) {
  if (text.empty()) return before;
  return IsHtmlSpace(text.back()) ? Tail::kBlank : Tail::kText;
}

// Takes out the units that `unit` names: given an item and the one after
// it (null at the end), the number of items from it on that go together
// (at most two), or 0 when it stays. Items that begin after `limit` stay
// without being asked.
//
// A unit stays, too, where taking it out would join the text before it to
// the text after it. A browser shapes the text on either side of markup
// apart, and joined the glyphs move by a fraction of a pixel. Joining is
// harmless where either side is empty, or where only blanks follow and the
// text before already ends in a blank, so that the browser drops them.
template <typename Unit>
void RemoveItems(std::string& block, size_t limit, Unit unit) {
  const std::string_view text(block);
  MarkupWalker walker(text);
  // The item looked at, the one after it, and the one after a unit of two,
  // in a ring.
  Item ring[3];
  size_t first = 0;
  size_t held = 0;
  auto item_at = [&](size_t k) -> Item& { return ring[(first + k) % 3]; };
  bool more = true;
  size_t stop = 0;  // where the last text ends, once the walk is over
  auto fill = [&] {
    while (more && held < 3) {
      if (walker.Next()) {
        item_at(held++) = {walker.kind(), walker.begin(), walker.end(), walker.content_end(),
                           walker.comment_close()};
      } else {
        more = false;
        stop = walker.stop();
      }
    }
  };
  auto advance = [&](size_t count) {
    first = (first + count) % 3;
    held -= count;
    fill();
  };
  fill();
  if (held == 0) return;
  Cutter cutter(block);
  // How the text before the item looked at ends is worked out only for the
  // items that may go: it begins at `text_begin`, after the last item, and
  // goes on from `before` when that item went.
  size_t text_begin = 0;
  Tail before = Tail::kNothing;
  while (held > 0 && item_at(0).begin <= limit) {
    const Item& item = item_at(0);
    const size_t count = unit(item, held > 1 ? &item_at(1) : nullptr);
    if (count == 0) {
      text_begin = item.text_begin;
      before = Tail::kNothing;
      advance(1);
      continue;
    }
    const Tail tail = TailAfter(text.substr(text_begin, item.begin - text_begin), before);
    const Item& last = item_at(count - 1);
    const size_t text_end = count < held ? item_at(count).begin : stop;
    const std::string_view after = text.substr(last.text_begin, text_end - last.text_begin);
    const bool harmless =
        tail == Tail::kNothing || after.empty() || (tail == Tail::kBlank && AllBlank(after));
    text_begin = last.text_begin;
    if (harmless) {
      cutter.Cut(item.begin, last.end);
      before = tail;
    } else {
      before = Tail::kNothing;
    }
    advance(count);
  }
  cutter.Finish();
}

bool CommentGoes(std::string_view text, const MarkupWalker& walker) {
  const size_t body = walker.begin() + 4;
  if (body < text.size() && text[body] == '#') return false;
  const size_t close = walker.comment_close();
  if (close <= body) return true;
  const std::string_view inside = text.substr(body, close - body);
  if (Run().doc_keep_high_bytes && !IsAscii(inside)) return false;
  return FindNoCase(inside, "webbot", 0) == kNone;
}

// Comments go unless they carry a server-side directive ("<!--#") or a
// FrontPage component ("webbot"), or hold bytes above 127 that the
// document's encoding is guessed from (RunState::doc_keep_high_bytes).
//
// RemoveItems with units of one, written out: nearly every item of a page
// is a tag that stays, so a tag costs only its reading here. A comment that
// may go waits for the item after it, which tells where the text after it
// ends.
void StripHtmlComments(std::string& block, size_t last_open) {
  const std::string_view text(block);
  MarkupWalker walker(text);
  Cutter cutter(block);
  size_t text_begin = 0;
  Tail before = Tail::kNothing;
  bool waiting = false;
  size_t begin = 0;
  size_t end = 0;
  Tail tail = Tail::kNothing;
  auto settle = [&](size_t text_end) {
    const std::string_view after = text.substr(end, text_end - end);
    const bool harmless =
        tail == Tail::kNothing || after.empty() || (tail == Tail::kBlank && AllBlank(after));
    text_begin = end;
    if (harmless) {
      cutter.Cut(begin, end);
      before = tail;
    } else {
      before = Tail::kNothing;
    }
    waiting = false;
  };
  // Where scripts run, NOSCRIPT's content is text up to its first end tag:
  // a comment that begins inside and ends after it is no comment there, and
  // the markup after the end tag shows. The walk reads NOSCRIPT as markup,
  // as where scripts do not run, so such a comment stays. It is rare, and
  // "</" inside the comment tells where it may be.
  std::vector<TextContent> noscripts;
  bool noscripts_read = false;
  auto crosses_noscript_end = [&](size_t comment, size_t comment_end) {
    const size_t end_tag = text.substr(0, comment_end).find("</", comment + 4);
    if (end_tag == kNone) return false;
    if (!noscripts_read) {
      noscripts = TextContents(text, element::kTextWhereScripting);
      noscripts_read = true;
    }
    return std::any_of(noscripts.begin(), noscripts.end(), [&](const TextContent& c) {
      return c.begin <= comment && comment < c.end && c.end < comment_end;
    });
  };
  // Only the items next to a comment matter, and of those before it only
  // where the last one ends; the others are jumped over. Nothing after the
  // last "<!--" is needed.
  const std::string_view head = text.substr(0, last_open);
  bool more;
  for (;;) {
    if (!waiting) {
      const ItemsSkipped skipped = SkipOrdinaryItems(head, walker.next());
      if (skipped.to != walker.next()) {
        walker.MoveTo(skipped.to);
        // After a ">" in text, the text before a comment ends in text.
        text_begin = skipped.ends_item ? skipped.to : skipped.to - 1;
        before = Tail::kNothing;
      }
    }
    if (!(more = walker.Next())) break;
    if (waiting) settle(walker.begin());
    if (walker.begin() > last_open) break;
    if (walker.kind() != MarkupWalker::Kind::kComment || !CommentGoes(text, walker) ||
        crosses_noscript_end(walker.begin(), walker.end())) {
      text_begin = walker.content_end();
      before = Tail::kNothing;
      continue;
    }
    begin = walker.begin();
    end = walker.end();
    tail = TailAfter(text.substr(text_begin, begin - text_begin), before);
    waiting = true;
  }
  if (!more && waiting) settle(walker.stop());
  cutter.Finish();
}

// Browsers today show the content of a COMMENT element as text, so only an
// element with nothing left inside goes.
void StripEmptyCommentElements(std::string& block) {
  const size_t last = LastMatch(block, "<comment></comment>");
  if (last == kNone) return;
  RemoveItems(block, last, [&block](const Item& open, const Item* next) -> size_t {
    if (next == nullptr || open.end - open.begin != 9 ||
        !MatchesNoCase(block, open.begin, "<comment>")) {
      return 0;
    }
    const Item& close = *next;
    const bool empty = close.begin == open.end && close.end - close.begin == 10 &&
                       MatchesNoCase(block, close.begin, "</comment>");
    return empty ? 2 : 0;
  });
}

// The value of the first attribute named `lower_name`, or null.
const Attribute* FindAttribute(const std::vector<Attribute>& attributes,
                               std::string_view lower_name) {
  for (const Attribute& attribute : attributes) {
    if (EqualsNoCase(attribute.name, lower_name)) return &attribute;
  }
  return nullptr;
}

// Whether a META tag stays with all other META tags removed: the entries
// of the keep list, then what a browser acts on (a charset, any HTTP-EQUIV,
// the viewport, the colour scheme and theme colour, the referrer policy).
// `attributes` is scratch space; the tag is read only when the list does
// not keep it.
bool KeepMeta(std::string_view tag, std::vector<Attribute>& attributes) {
  // Every entry holds "=\"", so only the places of that are tried.
  for (size_t eq = tag.find("=\""); eq != kNone; eq = tag.find("=\"", eq + 1)) {
    if (eq >= 10 && MatchesNoCase(tag, eq - 10, "http-equiv")) return true;
    if (eq < 4 || !MatchesNoCase(tag, eq - 4, "name")) continue;
    for (std::string_view value : {"keywords\"", "description\"", "author\"", "rating\""}) {
      if (MatchesNoCase(tag, eq + 2, value)) return true;
    }
  }
  attributes.clear();
  ReadTag(tag, 0, &attributes);
  if (FindAttribute(attributes, "charset") != nullptr) return true;
  if (FindAttribute(attributes, "http-equiv") != nullptr) return true;
  const Attribute* name = FindAttribute(attributes, "name");
  if (name == nullptr) return false;
  for (std::string_view acted_on : {"viewport", "color-scheme", "theme-color", "referrer"}) {
    if (EqualsNoCase(name->value, acted_on)) return true;
  }
  return false;
}

// A META tag that holds the marker of a protected region (an ASP block
// writing attributes) stays, so that the region comes back.
bool HoldsMarker(std::string_view tag) {
  return tag.find("<@", 1) != kNone;
}

// A META tag that holds bytes above 127 stays where the document's
// encoding is guessed from them (RunState::doc_keep_high_bytes).
bool KeepsHighBytes(std::string_view tag) {
  return Run().doc_keep_high_bytes && !IsAscii(tag);
}

// The tags of a fragment in order, without the text between and after
// them. Comments count as one tag, and the content of STYLE, TITLE and the
// other elements read as text stays with its tag.
std::string KeepTagsOnly(std::string_view fragment) {
  std::string out;
  MarkupWalker walker(fragment);
  while (walker.Next()) out.append(fragment, walker.begin(), walker.content_end() - walker.begin());
  return out;
}

}  // namespace

void CommentRemovalPass(std::string& block) {
  PassSaving saving(block, kCommentCategory);
  const size_t last_open = LastMatch(block, "<!--");
  if (last_open != kNone) StripHtmlComments(block, last_open);
  StripEmptyCommentElements(block);
}

void MetaRemovalPass(std::string& block) {
  PassSaving saving(block, kMetaCategory);
  const size_t last = LastStartTag(block, "<meta");
  if (last == kNone) return;
  std::vector<Attribute> attributes;
  RemoveItems(block, last, [&](const Item& item, const Item*) -> size_t {
    const std::string_view tag(block.data() + item.begin, item.end - item.begin);
    if (!IsStartTagOf(tag, "meta") || HoldsMarker(tag) || KeepsHighBytes(tag)) return 0;
    return KeepMeta(tag, attributes) ? 0 : 1;
  });
}

void GeneratorMetaPass(std::string& block) {
  PassSaving saving(block, kGeneratorCategory);
  const size_t last = LastMatch(block, "<meta name");
  if (last == kNone) return;
  std::vector<Attribute> attributes;
  RemoveItems(block, last, [&](const Item& item, const Item*) -> size_t {
    const std::string_view tag(block.data() + item.begin, item.end - item.begin);
    // Only "<META NAME" with one blank between the words is looked at.
    if (!MatchesNoCase(tag, 0, "<meta name") || HoldsMarker(tag) || KeepsHighBytes(tag)) return 0;
    attributes.clear();
    ReadTag(tag, 0, &attributes);
    if (attributes.empty() || !EqualsNoCase(attributes[0].name, "name")) return 0;
    const std::string_view name = attributes[0].value;
    return EqualsNoCase(name, "generator") || EqualsNoCase(name, "formatter") ? 1 : 0;
  });
}

void DoctypePass(std::string& block) {
  PassSaving saving(block, kDoctypeCategory);
  // The declaration mostly opens the block, so the search runs forward, one
  // match ahead of the walk: an item past it can only be a DOCTYPE if
  // another match lies ahead.
  size_t next = SearchNoCase(block, "<!doctype");
  if (next == kNone) return;
  MarkupWalker walker(block);
  while (walker.Next()) {
    if (walker.begin() > next) {
      next = SearchNoCase(block, "<!doctype", walker.begin());
      if (next == kNone) return;
    }
    if (walker.kind() == MarkupWalker::Kind::kDeclaration &&
        MatchesNoCase(block, walker.begin(), "<!doctype")) {
      block.erase(walker.begin(), walker.end() - walker.begin());
      return;
    }
  }
}

void NonHtmlPass(std::string& block) {
  PassSaving saving(block, kNonHtmlCategory);
  const size_t html = SearchNoCase(block, "<html>");
  if (html != kNone && html > 0) {
    // A byte-order mark tells the browser the encoding; it is no text.
    const size_t lead = block.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::string before = KeepTagsOnly(std::string_view(block).substr(lead, html - lead));
    block.replace(lead, html - lead, before);
  }
  const size_t close = LastMatch(block, "</html>");
  // A single line end after the closing tag stays.
  if (close != kNone && block.size() > close + 8) {
    const size_t from = close;
    block.replace(from, kNone, KeepTagsOnly(std::string_view(block).substr(from)));
  }
}

}  // namespace brevix
