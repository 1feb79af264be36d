#include "tag_passes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define WEBBREVIX_AVX2 1
#endif

#include "pass_saving.h"
#include "run_state.h"
#include "statistics.h"
#include "styled_names.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;

// What a byte is OR-ed with before it is compared to a needle's character:
// 0x20 folds both cases of a letter onto the lower one and nothing else
// onto it.
char FoldBit(char lower) {
  return lower >= 'a' && lower <= 'z' ? 0x20 : 0;
}

#if defined(__SSE2__)
__m128i Load16(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The lanes of `bytes` that equal the needle character `lower` in any case.
__m128i EqualsFolded(__m128i bytes, char lower) {
  return _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(FoldBit(lower))), _mm_set1_epi8(lower));
}

unsigned Mask(__m128i lanes) {
  return static_cast<unsigned>(_mm_movemask_epi8(lanes));
}
#endif

#if defined(WEBBREVIX_AVX2)
// Most machines test thirty-two bytes at a time; the library is built for
// any x86-64, so the wider loops run only where the processor has them.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#define WEBBREVIX_WIDE __attribute__((target("avx2")))

WEBBREVIX_WIDE __m256i Load32(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// A needle's character in all thirty-two lanes, with the bit that folds
// the case of the bytes compared to it; made once per search, outside the
// loops, where the compiler could not hoist it past the stores of the
// position.
struct Folded32 {
  __m256i fold;
  __m256i lower;
};

WEBBREVIX_WIDE Folded32 Fold32(char lower) {
  return {_mm256_set1_epi8(FoldBit(lower)), _mm256_set1_epi8(lower)};
}

WEBBREVIX_WIDE __m256i Equals32(__m256i bytes, const Folded32& c) {
  return _mm256_cmpeq_epi8(_mm256_or_si256(bytes, c.fold), c.lower);
}

WEBBREVIX_WIDE unsigned Mask32(__m256i lanes) {
  return static_cast<unsigned>(_mm256_movemask_epi8(lanes));
}

WEBBREVIX_WIDE bool None32(__m256i lanes) {
  return _mm256_testz_si256(lanes, lanes) != 0;
}

// SearchNoCase over thirty-two starts at a time from `*from` while all of
// them may begin a match (up to `last`); `*from` ends where it stopped.
WEBBREVIX_WIDE size_t SearchNoCaseWide(std::string_view text, std::string_view lower, size_t* from,
                                       size_t last) {
  const size_t n = lower.size();
  const char* data = text.data();
  // The second character too, so that a needle starting "<" is not
  // checked at every tag.
  const size_t k = n > 1 ? 1 : 0;
  const Folded32 first = Fold32(lower[0]);
  const Folded32 second = Fold32(lower[k]);
  const Folded32 final = Fold32(lower[n - 1]);
  auto starts = [&](size_t at) WEBBREVIX_WIDE {
    return _mm256_and_si256(_mm256_and_si256(Equals32(Load32(data + at), first),
                                             Equals32(Load32(data + at + k), second)),
                            Equals32(Load32(data + at + n - 1), final));
  };
  size_t i = *from;
  // Sixty-four starts without a match cost one test.
  while (i <= last && last - i >= 63 && None32(_mm256_or_si256(starts(i), starts(i + 32)))) {
    i += 64;
  }
  for (; i <= last && last - i >= 31; i += 32) {
    unsigned hits = Mask32(starts(i));
    while (hits != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(hits));
      if (MatchesNoCase(text, at, lower)) return at;
      hits &= hits - 1;
    }
  }
  *from = i;
  return kNone;
}

// SearchNoCaseLast over the thirty-two starts before `*before` at a time.
WEBBREVIX_WIDE size_t SearchNoCaseLastWide(std::string_view text, std::string_view lower,
                                           size_t* before) {
  const size_t n = lower.size();
  const char* data = text.data();
  const size_t k = n > 1 ? 1 : 0;
  const Folded32 first = Fold32(lower[0]);
  const Folded32 second = Fold32(lower[k]);
  const Folded32 final = Fold32(lower[n - 1]);
  size_t end = *before;
  for (; end >= 32; end -= 32) {
    const size_t i = end - 32;
    unsigned hits = Mask32(_mm256_and_si256(
        _mm256_and_si256(Equals32(Load32(data + i), first), Equals32(Load32(data + i + k), second)),
        Equals32(Load32(data + i + n - 1), final)));
    while (hits != 0) {
      const unsigned bit = 31U - static_cast<unsigned>(__builtin_clz(hits));
      if (MatchesNoCase(text, i + bit, lower)) return i + bit;
      hits &= ~(1U << bit);
    }
  }
  *before = end;
  return kNone;
}

// The candidates of ScanTagOpens thirty-two at a time: stops where `found`
// asks to and gives that index, else kNone with `*from` where the narrower
// loops go on.
template <typename Found>
WEBBREVIX_WIDE size_t ScanTagOpensWide(std::string_view text, std::string_view lower_name,
                                       size_t* from, Found found) {
  const size_t n = text.size();
  const char* data = text.data();
  const __m256i lt = _mm256_set1_epi8('<');
  const __m256i slash = _mm256_set1_epi8('/');
  const Folded32 first = Fold32(lower_name[0]);
  // "<" followed by the name's first letter, or by "/" and that letter.
  auto candidates = [&](size_t at) WEBBREVIX_WIDE {
    const __m256i second = Load32(data + at + 1);
    return _mm256_and_si256(
        _mm256_cmpeq_epi8(Load32(data + at), lt),
        _mm256_or_si256(Equals32(second, first),
                        _mm256_and_si256(_mm256_cmpeq_epi8(second, slash),
                                         Equals32(Load32(data + at + 2), first))));
  };
  size_t i = *from;
  // Sixty-four bytes without a candidate cost one test.
  while (i < n && n - i >= 66 && None32(_mm256_or_si256(candidates(i), candidates(i + 32)))) {
    i += 64;
  }
  for (; i < n && n - i >= 34; i += 32) {
    unsigned hits = Mask32(candidates(i));
    while (hits != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(hits));
      if (found(at)) return at;
      hits &= hits - 1;
    }
  }
  *from = i;
  return kNone;
}
#endif

// Savings categories of the passes.
constexpr int kEmCategory = 1;
constexpr int kCiteCategory = 2;
constexpr int kAddressCategory = 3;
constexpr int kDfnCategory = 4;
constexpr int kCodeCategory = 5;
constexpr int kSampCategory = 6;
constexpr int kClosingPCategory = 7;
constexpr int kClosingLICategory = 8;
constexpr int kStrongCategory = 20;
constexpr int kKbdCategory = 24;

// Where the name of the tag that SearchTagOpen found at `lt` begins.
size_t NameAt(std::string_view text, size_t lt) {
  return text[lt + 1] == '/' ? lt + 2 : lt + 1;
}

// Every "<" from `from` on that opens a start or end tag of `lower_name`
// (or of a longer name that begins with it), in order, until `found` asks
// to stop there: that index, else kNone. `lower_name` is not empty.
template <typename Found>
size_t ScanTagOpens(std::string_view text, std::string_view lower_name, size_t from, Found found) {
  const size_t n = text.size();
  const char* data = text.data();
  size_t i = from;
  auto opens_at = [&](size_t lt) {
    if (data[lt] != '<' || lt + 1 >= n) return false;
    const size_t name = data[lt + 1] == '/' ? lt + 2 : lt + 1;
    return MatchesNoCase(text, name, lower_name);
  };
  auto hit = [&](size_t lt) { return opens_at(lt) && found(lt); };
#if defined(WEBBREVIX_AVX2)
  if (HasAvx2()) {
    const size_t at = ScanTagOpensWide(text, lower_name, &i, hit);
    if (at != kNone) return at;
  }
#endif
#if defined(__SSE2__)
  // "<" followed by the name's first letter, or by "/" and that letter.
  const char first = lower_name[0];
  for (; i < n && n - i >= 18; i += 16) {
    const __m128i second = Load16(data + i + 1);
    const __m128i start = EqualsFolded(second, first);
    const __m128i end = _mm_and_si128(_mm_cmpeq_epi8(second, _mm_set1_epi8('/')),
                                      EqualsFolded(Load16(data + i + 2), first));
    unsigned hits = Mask(_mm_and_si128(_mm_cmpeq_epi8(Load16(data + i), _mm_set1_epi8('<')),
                                       _mm_or_si128(start, end)));
    while (hits != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(hits));
      if (hit(at)) return at;
      hits &= hits - 1;
    }
  }
#endif
  for (; i < n; ++i) {
    if (hit(i)) return i;
  }
  return kNone;
}

// Calls `visit(lt)` for every index that SearchTagOpen gives for
// `lower_name`, in order, in one scan: where tags of the name are many, a
// search begun anew after each costs more than the scan.
template <typename Visit>
void ForEachTagOpenOf(std::string_view text, std::string_view lower_name, Visit visit) {
  ScanTagOpens(text, lower_name, 0, [&](size_t lt) {
    visit(lt);
    return false;
  });
}

// Calls `visit(lt, real)` for each index that SearchTagOpen gives for
// `lower_name`, in order: `real` tells whether a browser reads a tag there. The same text inside a
// comment, an attribute value or the content of a TITLE is no tag: the tags as a browser reads them
// are walked alongside, as far as the last one asked.
template <typename Visit>
void ForEachCandidate(std::string_view text, std::string_view lower_name, Visit visit) {
  size_t walk_at = 0;
  HtmlTag tag;
  bool walking = true;
  bool have_tag = false;
  ForEachTagOpenOf(text, lower_name, [&](size_t lt) {
    while (walking && (!have_tag || tag.start < lt)) {
      have_tag = NextTag(text, &walk_at, &tag);
      walking = have_tag;
    }
    visit(lt, have_tag && tag.start == lt);
  });
}

}  // namespace

namespace {

// The room of the last reading, handed to the next: blocks hold about as
// many tags each, and growing a list anew for each costs more than reading
// the tags. A reading made while another lives starts without it.
std::vector<HtmlTag>& SpareRoom() {
  thread_local std::vector<HtmlTag> room;
  return room;
}

}  // namespace

RenameReading::RenameReading() : tags_(std::move(SpareRoom())) {
  tags_.clear();
}

RenameReading::~RenameReading() {
  if (tags_.capacity() > SpareRoom().capacity()) SpareRoom() = std::move(tags_);
}

const std::vector<HtmlTag>& RenameReading::Tags(std::string_view block) {
  if (!read_) {
    read_ = true;
    size_t at = 0;
    HtmlTag tag;
    while (NextTag(block, &at, &tag)) tags_.push_back(tag);
  }
  for (const Move& move : pending_) Apply(move.names, move.delta);
  pending_.clear();
  return tags_;
}

void RenameReading::Moved(std::vector<size_t> names, ptrdiff_t delta) {
  if (read_) pending_.push_back({std::move(names), delta});
}

// A rename put names `delta` bytes longer at `names` (in order): the
// places after them move along.
void RenameReading::Apply(const std::vector<size_t>& names, ptrdiff_t delta) {
  if (names.empty()) return;
  // The places and the names both ascend: one merge moves them all. Most
  // tags hold no renamed name and move as a whole.
  auto tag = std::lower_bound(tags_.begin(), tags_.end(), names.front(),
                              [](const HtmlTag& t, size_t name) { return t.end <= name; });
  size_t before = 0;
  auto move = [&](size_t& at) {
    while (before < names.size() && names[before] < at) ++before;
    at = static_cast<size_t>(static_cast<ptrdiff_t>(at) + delta * static_cast<ptrdiff_t>(before));
  };
  for (; tag != tags_.end(); ++tag) {
    while (before < names.size() && names[before] < tag->start) ++before;
    if (before == names.size() || tag->end <= names[before]) {
      const ptrdiff_t shift = delta * static_cast<ptrdiff_t>(before);
      tag->start = static_cast<size_t>(static_cast<ptrdiff_t>(tag->start) + shift);
      tag->name = static_cast<size_t>(static_cast<ptrdiff_t>(tag->name) + shift);
      tag->name_end = static_cast<size_t>(static_cast<ptrdiff_t>(tag->name_end) + shift);
      tag->end = static_cast<size_t>(static_cast<ptrdiff_t>(tag->end) + shift);
      continue;
    }
    move(tag->start);
    move(tag->name);
    move(tag->name_end);
    move(tag->end);
  }
}

namespace {

// Start and end tags named `lower_name` get the name `replacement`; their
// attributes stay, so a pair stays a pair. For elements that the parser
// handles like their replacement, misnested or not.
// `shared`, when given, is the block's reading, which the renames share.
void RenameTag(std::string& block, std::string_view lower_name, std::string_view replacement,
               int category, RenameReading* shared) {
  PassSaving saving(block, category);
  if (DocumentStyles(lower_name) || DocumentStyles(replacement)) return;
  std::string out;
  std::vector<size_t> renamed;
  size_t done = 0;
  auto rename = [&](size_t lt, bool real) {
    const size_t name = NameAt(block, lt);
    if (!real || !EndsTagName(block, name + lower_name.size())) return;
    if (done == 0) out.reserve(block.size());
    out.append(block, done, name - done);
    out += replacement;
    done = name + lower_name.size();
    renamed.push_back(name);
  };
  if (shared != nullptr) {
    for (const HtmlTag& tag : shared->Tags(block)) {
      if (MatchesNoCase(block, tag.name, lower_name)) rename(tag.start, true);
    }
  } else {
    ForEachCandidate(block, lower_name, rename);
  }
  if (done == 0) return;
  out.append(block, done);
  block.swap(out);
  if (shared != nullptr) {
    shared->Moved(std::move(renamed), static_cast<ptrdiff_t>(replacement.size()) -
                                          static_cast<ptrdiff_t>(lower_name.size()));
  }
}

// Elements of running text. Inside them a pair that the parser closes with
// its own end tag stays closed that way, whatever its name.
constexpr std::string_view kPhrasing[] = {
    "a",    "abbr",   "acronym", "b",   "bdi",  "bdo",  "big", "cite", "code", "dfn",
    "em",   "font",   "i",       "kbd", "mark", "nobr", "q",   "s",    "samp", "small",
    "span", "strike", "strong",  "sub", "sup",  "tt",   "u",   "var"};
constexpr std::string_view kEmptyPhrasing[] = {"br", "img", "wbr"};

template <size_t N>
bool IsOneOf(std::string_view name, const std::string_view (&lower_names)[N]) {
  return std::any_of(std::begin(lower_names), std::end(lower_names), [&](std::string_view n) {
    return n.size() == name.size() && MatchesNoCase(name, 0, n);
  });
}

// A name of up to seven bytes as one number, lower case, with its length in
// the top byte (so that "b" and "b" followed by a NUL differ); 0 for a
// longer one. The walks below ask of every tag whether its name is running
// text, and a small hash table of these numbers answers that quickly.
constexpr uint64_t NameKey(std::string_view name) {
  if (name.size() > 7) return 0;
  uint64_t key = uint64_t{name.size()} << 56;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    key |= uint64_t{static_cast<unsigned char>(lower)} << (8 * i);
  }
  return key;
}

enum class NameKind : uint8_t { kOther, kRunningText, kEmptyRunningText };

struct KindSlot {
  uint64_t key;
  NameKind kind;
};

constexpr size_t kKindSlots = 64;

constexpr size_t SlotOf(uint64_t key) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 58);
}

constexpr auto kKinds = [] {
  std::array<KindSlot, kKindSlots> slots{};
  auto put = [&slots](std::string_view name, NameKind kind) {
    size_t slot = SlotOf(NameKey(name));
    while (slots[slot].key != 0) slot = (slot + 1) % kKindSlots;
    slots[slot] = {NameKey(name), kind};
  };
  for (std::string_view name : kPhrasing) put(name, NameKind::kRunningText);
  for (std::string_view name : kEmptyPhrasing) put(name, NameKind::kEmptyRunningText);
  return slots;
}();

NameKind KindOf(std::string_view name) {
  const uint64_t key = NameKey(name);
  if (key == 0) return NameKind::kOther;
  for (size_t slot = SlotOf(key);; slot = (slot + 1) % kKindSlots) {
    if (kKinds[slot].key == key) return kKinds[slot].kind;
    if (kKinds[slot].key == 0) return NameKind::kOther;
  }
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Where the names of `lower_name`'s start and end tags stand, for the
// elements that end at their own end tag with nothing but properly nested
// running text inside. CITE, DFN, SAMP and KBD are ordinary elements to the
// parser, I and TT formatting elements, which it reopens after a block
// boundary or a misnested end tag: "<kbd>x<dd>" ends the KBD for good,
// "<tt>x<dd>" sets the rest of the page in TT. Renamed as a clean pair, the
// two are parsed alike.
//
// No pair ends after `last_end`, the last end tag of the name.
// `shared`, when given, is the block's reading: its tags are taken in turn
// instead of reading them again.
std::vector<size_t> CleanPairs(std::string_view text, std::string_view lower_name, size_t last_end,
                               const std::vector<HtmlTag>* shared) {
  struct Open {
    std::string_view name;
    size_t at;
  };
  std::vector<Open> open;
  std::vector<size_t> names;
  size_t at = 0;
  size_t next_shared = 0;
  HtmlTag tag;
  auto next_tag = [&] {
    if (shared == nullptr) return NextTag(text, &at, &tag);
    if (next_shared == shared->size()) return false;
    tag = (*shared)[next_shared++];
    return true;
  };
  // What is open below the first start tag of the name never decides a
  // pair: a pair's start tag is on top of it, and an end tag that meets it
  // there has another name. So the walk only reads the tags before that one.
  for (;;) {
    if (!next_tag() || tag.start > last_end) return names;
    if (!tag.is_end_tag && SameName(text.substr(tag.name, tag.name_end - tag.name), lower_name)) {
      break;
    }
  }
  open.push_back({text.substr(tag.name, tag.name_end - tag.name), tag.name});
  size_t gap = tag.end;
  while (next_tag() && tag.start <= last_end) {
    // A marker stands for a preformatted, script or style element.
    if (text.substr(gap, tag.start - gap).find("<@wb") != kNone) open.clear();
    gap = tag.end;
    const std::string_view name = text.substr(tag.name, tag.name_end - tag.name);
    const NameKind kind = KindOf(name);
    if (kind != NameKind::kRunningText) {
      if (tag.is_end_tag || kind != NameKind::kEmptyRunningText) open.clear();
    } else if (!tag.is_end_tag) {
      open.push_back({name, tag.name});
    } else if (open.empty() || !SameName(open.back().name, name)) {
      open.clear();
    } else {
      if (SameName(name, lower_name)) {
        names.push_back(open.back().at);
        names.push_back(tag.name);
      }
      open.pop_back();
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The tags of `lower_name` that CleanPairs finds get the name `replacement`.
void RenameCleanPairs(std::string& block, std::string_view lower_name, std::string_view replacement,
                      int category, RenameReading* shared) {
  PassSaving saving(block, category);
  if (DocumentStyles(lower_name) || DocumentStyles(replacement)) return;
  // A pair needs a start tag before an end tag, each with its whole name.
  bool started = false;
  size_t last_end = kNone;
  for (size_t lt = SearchTagOpen(block, lower_name); lt != kNone;
       lt = SearchTagOpen(block, lower_name, lt + 1)) {
    const size_t after = NameAt(block, lt) + lower_name.size();
    if (after >= block.size() || !(EndsTagName(block, after) || block[after] == '/')) continue;
    if (block[lt + 1] != '/') {
      started = true;
    } else if (started) {
      last_end = lt;
    }
  }
  if (last_end == kNone) return;
  const std::vector<size_t> pairs =
      CleanPairs(block, lower_name, last_end, shared != nullptr ? &shared->Tags(block) : nullptr);
  if (pairs.empty()) return;
  std::string out;
  out.reserve(block.size());
  size_t done = 0;
  for (size_t name : pairs) {
    out.append(block, done, name - done);
    out += replacement;
    done = name + lower_name.size();
  }
  out.append(block, done);
  block.swap(out);
  if (shared != nullptr) {
    shared->Moved(pairs, static_cast<ptrdiff_t>(replacement.size()) -
                             static_cast<ptrdiff_t>(lower_name.size()));
  }
}

size_t SkipSpaces(std::string_view text, size_t at) {
  while (at < text.size() && IsHtmlSpace(text[at])) ++at;
  return at;
}

// A start tag "<name" with the whole name at `at`; "/" may end it too, as in
// "<hr/>".
bool StartTagAt(std::string_view text, size_t at, std::string_view lower_name) {
  if (at >= text.size() || text[at] != '<' || !MatchesNoCase(text, at + 1, lower_name)) {
    return false;
  }
  const size_t end = at + 1 + lower_name.size();
  return EndsTagName(text, end) || (end < text.size() && text[end] == '/');
}

bool EndTagAt(std::string_view text, size_t at, std::string_view lower_name) {
  return MatchesNoCase(text, at, "</") && MatchesNoCase(text, at + 2, lower_name) &&
         EndsTagName(text, at + 2 + lower_name.size());
}

// The length of the end tag "</name>" (blanks allowed before ">") at `at`,
// or 0.
size_t EndTagLength(std::string_view text, size_t at, std::string_view lower_name) {
  if (!EndTagAt(text, at, lower_name)) return 0;
  const size_t close = SkipSpaces(text, at + 2 + lower_name.size());
  if (close >= text.size() || text[close] != '>') return 0;
  return close + 1 - at;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Start tags of the elements that end an open paragraph.
constexpr std::string_view kParagraphEnders[] = {
    "address", "blockquote", "center", "dir", "div", "dl",   "fieldset", "form", "h1",  "h2",
    "h3",      "h4",         "h5",     "h6",  "hr",  "menu", "ol",       "p",    "pre", "ul"};

// End tags of the elements that may hold a paragraph and close it with
// themselves.
constexpr std::string_view kParagraphHolders[] = {
    "address",  "blockquote", "caption", "center", "dd", "dir", "div", "dl", "dt",
    "fieldset", "form",       "li",      "menu",   "ol", "td",  "th",  "ul"};

// Whether an open paragraph ends anyway at `at` (after blanks): at the start
// of a paragraph-ending element, or at the end tag of an element that holds
// it. An inline element's end tag leaves it open ("<b><p>x</b>y" puts y in
// the paragraph), and so does "</body>": what follows it still lands in
// the paragraph, so that one counts only with nothing after it.
bool ParagraphEndsAt(std::string_view text, size_t at) {
  at = SkipSpaces(text, at);
  if (at + 1 >= text.size() || text[at] != '<') return false;
  if (text[at + 1] == '/') {
    size_t end = at + 2;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    if (end == at + 2 || !EndsTagName(text, end)) return false;
    const std::string_view name = text.substr(at + 2, end - at - 2);
    if (IsOneOf(name, kParagraphHolders)) return true;
    if (!SameName(name, "body") && !SameName(name, "html")) return false;
    const size_t close = text.find('>', end);
    return close != kNone && SkipSpaces(text, close + 1) == text.size();
  }
  for (std::string_view name : kParagraphEnders) {
    if (StartTagAt(text, at, name)) return true;
  }
  return false;
}

// Whether an open list item ends anyway at `at` (after blanks).
bool ListItemEndsAt(std::string_view text, size_t at) {
  at = SkipSpaces(text, at);
  if (StartTagAt(text, at, "li")) return true;
  for (std::string_view list : {"ul", "ol", "menu", "dir"}) {
    if (EndTagAt(text, at, list)) return true;
  }
  return false;
}

// Deletes each end tag `lower_name` that `ends_anyway` says is implied.
void RemoveImpliedEndTags(std::string& block, std::string_view lower_name,
                          bool (*ends_anyway)(std::string_view, size_t), int category) {
  PassSaving saving(block, category);
  std::string out;
  size_t done = 0;
  bool changed = false;
  // Only end tags are looked at, so the search skips the start tags.
  std::string end_open = "</";
  end_open += lower_name;
  for (size_t lt = SearchNoCase(block, end_open); lt != kNone;
       lt = SearchNoCase(block, end_open, lt + 1)) {
    const size_t length = EndTagLength(block, lt, lower_name);
    if (length == 0 || !ends_anyway(block, lt + length)) continue;
    if (!changed) out.reserve(block.size());
    out.append(block, done, lt - done);
    done = lt + length;
    changed = true;
  }
  if (!changed) return;
  out.append(block, done);
  block.swap(out);
}

}  // namespace

void StrongToB(std::string& block) {
  RenameTag(block, "strong", "B", kStrongCategory, nullptr);
}
void StrongToB(std::string& block, RenameReading& shared) {
  RenameTag(block, "strong", "B", kStrongCategory, &shared);
}
void EmToI(std::string& block) {
  RenameTag(block, "em", "I", kEmCategory, nullptr);
}
void EmToI(std::string& block, RenameReading& shared) {
  RenameTag(block, "em", "I", kEmCategory, &shared);
}
void CiteToI(std::string& block) {
  RenameCleanPairs(block, "cite", "I", kCiteCategory, nullptr);
}
void CiteToI(std::string& block, RenameReading& shared) {
  RenameCleanPairs(block, "cite", "I", kCiteCategory, &shared);
}
void AddressToI(std::string& block) {
  RenameTag(block, "address", "I", kAddressCategory, nullptr);
}
void AddressToI(std::string& block, RenameReading& shared) {
  RenameTag(block, "address", "I", kAddressCategory, &shared);
}
void DfnToI(std::string& block) {
  RenameCleanPairs(block, "dfn", "I", kDfnCategory, nullptr);
}
void DfnToI(std::string& block, RenameReading& shared) {
  RenameCleanPairs(block, "dfn", "I", kDfnCategory, &shared);
}
void CodeToTT(std::string& block) {
  RenameTag(block, "code", "TT", kCodeCategory, nullptr);
}
void CodeToTT(std::string& block, RenameReading& shared) {
  RenameTag(block, "code", "TT", kCodeCategory, &shared);
}
void SampToTT(std::string& block) {
  RenameCleanPairs(block, "samp", "TT", kSampCategory, nullptr);
}
void SampToTT(std::string& block, RenameReading& shared) {
  RenameCleanPairs(block, "samp", "TT", kSampCategory, &shared);
}
void KbdToTT(std::string& block) {
  RenameCleanPairs(block, "kbd", "TT", kKbdCategory, nullptr);
}
void KbdToTT(std::string& block, RenameReading& shared) {
  RenameCleanPairs(block, "kbd", "TT", kKbdCategory, &shared);
}

// A "</p>" with no paragraph open makes an empty paragraph, which takes up
// room; one that closes a paragraph goes where the paragraph ends anyway.
// A paragraph counts as open from "<p>" up to the next tag of anything but
// running text.
void RemoveClosingP(std::string& block) {
  PassSaving saving(block, kClosingPCategory);
  // Only a "</p>" after a "<p" can go; the walk ends at the last one.
  bool started = false;
  size_t last_end = kNone;
  for (size_t lt = SearchTagOpen(block, "p"); lt != kNone; lt = SearchTagOpen(block, "p", lt + 1)) {
    if (block[lt + 1] != '/') {
      const size_t after = lt + 2;
      started =
          started || (after < block.size() && (EndsTagName(block, after) || block[after] == '/'));
    } else if (started && EndTagLength(block, lt, "p") != 0) {
      last_end = lt;
    }
  }
  if (last_end == kNone) return;
  std::string out;
  size_t done = 0;
  bool open = false;
  size_t at = 0;
  size_t gap = 0;
  HtmlTag tag;
  while (NextTag(block, &at, &tag) && tag.start <= last_end) {
    if (std::string_view(block).substr(gap, tag.start - gap).find("<@wb") != kNone) open = false;
    gap = tag.end;
    const std::string_view name = std::string_view(block).substr(tag.name, tag.name_end - tag.name);
    if (SameName(name, "p")) {
      if (!tag.is_end_tag) {
        open = true;
        continue;
      }
      const size_t length = EndTagLength(block, tag.start, "p");
      if (open && length == tag.end - tag.start && ParagraphEndsAt(block, tag.end)) {
        if (done == 0) out.reserve(block.size());
        out.append(block, done, tag.start - done);
        done = tag.end;
      }
      open = false;
    } else if (KindOf(name) == NameKind::kOther) {
      open = false;
    }
  }
  if (done == 0) return;
  out.append(block, done);
  block.swap(out);
}

// Blanks after "</li>" move into the item when the end tag goes. Next to a
// block they render as nothing either way; but an item laid out inline or
// with "::after" content shows them inside, before its "::after" or before
// the end of an inline block, so there only an end tag with no blank after
// it goes.
bool ListItemEndsRightAt(std::string_view text, size_t at) {
  return at < text.size() && !IsHtmlSpace(text[at]) && ListItemEndsAt(text, at);
}

void RemoveClosingLI(std::string& block) {
  // Whether an item has a class is not asked per item: generated content
  // that any item may have counts for all of them.
  const bool blanks_show = BlockMayBeInline("li") || MayGenerateContent("li", true);
  RemoveImpliedEndTags(block, "li", blanks_show ? ListItemEndsRightAt : ListItemEndsAt,
                       kClosingLICategory);
}

size_t SearchNoCase(std::string_view text, std::string_view lower, size_t from) {
  const size_t n = lower.size();
  if (n == 0 || n > text.size() || from > text.size() - n) return kNone;
  const size_t last = text.size() - n;  // the last index a match may start at
  const char* data = text.data();
  [[maybe_unused]] const size_t k = n > 1 ? 1 : 0;
  size_t i = from;
#if defined(WEBBREVIX_AVX2)
  if (HasAvx2()) {
    const size_t hit = SearchNoCaseWide(text, lower, &i, last);
    if (hit != kNone) return hit;
  }
#endif
#if defined(__SSE2__)
  // A match starts where its first, second and last characters match.
  for (; i <= last && last - i >= 15; i += 16) {
    unsigned hits = Mask(_mm_and_si128(_mm_and_si128(EqualsFolded(Load16(data + i), lower[0]),
                                                     EqualsFolded(Load16(data + i + k), lower[k])),
                                       EqualsFolded(Load16(data + i + n - 1), lower[n - 1])));
    while (hits != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(hits));
      if (MatchesNoCase(text, at, lower)) return at;
      hits &= hits - 1;
    }
  }
#endif
  for (; i <= last; ++i) {
    if (LowerAscii(data[i]) == lower[0] && MatchesNoCase(text, i, lower)) return i;
  }
  return kNone;
}

size_t SearchNoCaseLast(std::string_view text, std::string_view lower) {
  const size_t n = lower.size();
  if (n == 0 || n > text.size()) return kNone;
  const char* data = text.data();
  [[maybe_unused]] const size_t k = n > 1 ? 1 : 0;
  size_t end = text.size() - n + 1;  // matches start before it
#if defined(WEBBREVIX_AVX2)
  if (HasAvx2()) {
    const size_t hit = SearchNoCaseLastWide(text, lower, &end);
    if (hit != kNone) return hit;
  }
#endif
#if defined(__SSE2__)
  for (; end >= 16; end -= 16) {
    const size_t i = end - 16;
    unsigned hits = Mask(_mm_and_si128(_mm_and_si128(EqualsFolded(Load16(data + i), lower[0]),
                                                     EqualsFolded(Load16(data + i + k), lower[k])),
                                       EqualsFolded(Load16(data + i + n - 1), lower[n - 1])));
    while (hits != 0) {
      const unsigned bit = 31U - static_cast<unsigned>(__builtin_clz(hits));
      if (MatchesNoCase(text, i + bit, lower)) return i + bit;
      hits &= ~(1U << bit);
    }
  }
#endif
  while (end > 0) {
    --end;
    if (MatchesNoCase(text, end, lower)) return end;
  }
  return kNone;
}

size_t SearchTagOpen(std::string_view text, std::string_view lower_name, size_t from) {
  if (lower_name.empty()) return kNone;
  return ScanTagOpens(text, lower_name, from, [](size_t) { return true; });
}

}  // namespace brevix
