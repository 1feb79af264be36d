#include "kept_whitespace.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fast_search.h"
#include "html_tags.h"
#include "run_state.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

// The names of U+200B besides its numbers; a name counts only with its ";".
constexpr std::array<std::string_view, 5> kNames = {"ZeroWidthSpace", "NegativeVeryThinSpace",
                                                    "NegativeThinSpace", "NegativeMediumSpace",
                                                    "NegativeThickSpace"};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The attribute value `value` of xml:space says "preserve".
bool SaysPreserve(std::string_view value) {
  return value.size() == 8 && MatchesNoCase(value, 0, "preserve");
}

bool PreservesSpace(std::string_view block, const HtmlTag& tag) {
  size_t at = tag.name_end;
  TagAttribute attr;
  while (at < tag.end && NextAttribute(block, &at, &attr)) {
    const std::string_view name = block.substr(attr.name, attr.name_end - attr.name);
    if (name.size() == 9 && MatchesNoCase(name, 0, "xml:space")) {
      return SaysPreserve(block.substr(attr.value, attr.value_end - attr.value));
    }
  }
  return false;
}

bool SameName(std::string_view block, const HtmlTag& a, const HtmlTag& b) {
  const size_t len = a.name_end - a.name;
  if (b.name_end - b.name != len) return false;
  for (size_t k = 0; k < len; ++k) {
    if (LowerAscii(block[a.name + k]) != LowerAscii(block[b.name + k])) return false;
  }
  return true;
}

bool SelfClosing(std::string_view block, const HtmlTag& tag) {
  return tag.end >= 2 && block[tag.end - 2] == '/';
}

// The elements whose tags the browser lays out as part of the text on both
// sides: a line end next to one is next to that text.
bool IsTextLevelName(std::string_view name) {
  if (name.size() == 4 && MatchesNoCase(name, 0, "span")) return true;
  return Has(FindTag(name), kFormattingTag);
}

// The start of the text-level tag that ends at `end` (text[end - 1] is
// its ">"), or kNone.
size_t TextLevelTagBefore(std::string_view text, size_t end) {
  const size_t lt = text.rfind('<', end - 1);
  if (lt == kNone) return kNone;
  size_t name = lt + 1;
  if (name < end && text[name] == '/') ++name;
  size_t name_end = name;
  while (name_end < end && !IsHtmlSpace(text[name_end]) && text[name_end] != '/' &&
         text[name_end] != '>') {
    ++name_end;
  }
  if (name_end == name || !IsTextLevelName(text.substr(name, name_end - name))) return kNone;
  // The ">" at `end - 1` must be the tag's own.
  return TagClose(text, name_end) == end - 1 ? lt : kNone;
}

// The end of the text-level tag that starts at `at`, or kNone.
size_t TextLevelTagAfter(std::string_view text, size_t at) {
  size_t name = at + 1;
  if (name < text.size() && text[name] == '/') ++name;
  size_t name_end = name;
  while (name_end < text.size() && !IsHtmlSpace(text[name_end]) && text[name_end] != '/' &&
         text[name_end] != '>') {
    ++name_end;
  }
  if (name_end == name || !IsTextLevelName(text.substr(name, name_end - name))) return kNone;
  const size_t close = TagClose(text, name_end);
  return close < text.size() ? close + 1 : kNone;
}

// At most this many tags are looked over on each side.
constexpr int kTagsLookedOver = 8;

}  // namespace

void FindPreservedSpace(std::string_view block, TextRanges& ranges) {
  ranges.clear();
  if (!Run().doc_marks.preserved_space) return;
  size_t next = FindNoCase(block, "xml:space", 0);
  size_t at = 0;
  HtmlTag tag;
  while (next != kNone && NextTag(block, &at, &tag)) {
    // Only a tag that holds the name may hold the attribute.
    if (tag.end <= next) continue;
    if (next < tag.start) {
      next = FindNoCase(block, "xml:space", tag.start);
      if (next == kNone || next >= tag.end) continue;
    }
    next = FindNoCase(block, "xml:space", tag.end);
    if (tag.is_end_tag || SelfClosing(block, tag) || !PreservesSpace(block, tag)) continue;
    // The content, up to the end tag that closes this element; what it
    // holds, an xml:space of its own included, keeps its whitespace too.
    const size_t begin = tag.end;
    size_t end = block.size();
    size_t depth = 1;
    HtmlTag inner;
    while (NextTag(block, &at, &inner)) {
      if (!SameName(block, tag, inner)) continue;
      if (!inner.is_end_tag) {
        if (!SelfClosing(block, inner)) ++depth;
      } else if (--depth == 0) {
        end = inner.start;
        break;
      }
    }
    ranges.emplace_back(begin, end);
    if (next != kNone && next < at) next = FindNoCase(block, "xml:space", at);
  }
}

bool InRanges(const TextRanges& ranges, size_t at) {
  const auto next = std::upper_bound(ranges.begin(), ranges.end(), at,
                                     [](size_t i, const auto& r) { return i < r.first; });
  return next != ranges.begin() && at < (next - 1)->second;
}

bool ZeroWidthSpaceEndsAt(std::string_view text, size_t end) {
  if (end == 0 || end > text.size()) return false;
  const char last = text[end - 1];
  // The last byte of each form: the UTF-8 bytes end in 0x8B, a reference
  // in ";", in "3" (8203) or in "b" (200B) without its ";".
  if (last == '\x8B') return end >= 3 && text.compare(end - 3, 3, kZeroWidthSpace) == 0;
  size_t e = end;
  if (last == ';') {
    --e;
    for (std::string_view name : kNames) {
      if (e >= name.size() + 1 && text[e - name.size() - 1] == '&' &&
          text.compare(e - name.size(), name.size(), name) == 0) {
        return true;
      }
    }
  } else if (last != '3' && last != 'b' && last != 'B') {
    return false;
  }
  if (e < 4) return false;
  const bool decimal = text.compare(e - 4, 4, "8203") == 0;
  if (!decimal && !MatchesNoCase(text, e - 4, "200b")) return false;
  size_t p = e - 4;
  while (p > 0 && text[p - 1] == '0') --p;
  if (decimal) return p >= 2 && text[p - 1] == '#' && text[p - 2] == '&';
  return p >= 3 && (text[p - 1] == 'x' || text[p - 1] == 'X') && text[p - 2] == '#' &&
         text[p - 3] == '&';
}

bool ZeroWidthSpaceStartsAt(std::string_view text, size_t at) {
  if (at >= text.size()) return false;
  const char first = text[at];
  if (first == '\xE2') return text.compare(at, 3, kZeroWidthSpace) == 0;
  if (first != '&' || at + 1 >= text.size()) return false;
  if (text[at + 1] != '#') {
    // Every name begins with "Z" or "N".
    if (text[at + 1] != 'Z' && text[at + 1] != 'N') return false;
    for (std::string_view name : kNames) {
      if (text.compare(at + 1, name.size(), name) == 0 &&
          text.compare(at + 1 + name.size(), 1, ";") == 0) {
        return true;
      }
    }
    return false;
  }
  size_t p = at + 2;
  const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
  if (hex) ++p;
  while (p < text.size() && text[p] == '0') ++p;
  if (hex) {
    return MatchesNoCase(text, p, "200b") && (p + 4 >= text.size() || !IsHexDigit(text[p + 4]));
  }
  return text.compare(p, 4, "8203") == 0 && (p + 4 >= text.size() || !IsDigit(text[p + 4]));
}

namespace {

// Calls `visit(index)` for each byte of `text` that may begin or end one of
// the marks: ":" of "xml:space", "&" of a reference and the last byte of
// U+200B in UTF-8, until it returns false. Most pages hold few of them, so
// the bytes between are passed over many at a time.
#if defined(WEBBREVIX_SCAN_AVX2)
// ForEachMarkByte thirty-two bytes at a time; the index where the narrower
// loops go on, or npos once `visit` has returned false.
template <typename Visit>
__attribute__((target("avx2"))) size_t ForEachMarkByteWide(std::string_view text, Visit& visit) {
  const char* data = text.data();
  const size_t n = text.size();
  const __m256i colon = _mm256_set1_epi8(':');
  const __m256i amp = _mm256_set1_epi8('&');
  const __m256i last = _mm256_set1_epi8('\x8B');
  size_t i = 0;
  // Sixty-four bytes a round: most rounds hold none of the bytes.
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    const __m256i low =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, colon), _mm256_cmpeq_epi8(a, amp)),
                        _mm256_cmpeq_epi8(a, last));
    const __m256i high =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, colon), _mm256_cmpeq_epi8(b, amp)),
                        _mm256_cmpeq_epi8(b, last));
    const __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any)) continue;
    uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
                    (uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32);
    while (mask != 0) {
      if (!visit(i + static_cast<size_t>(__builtin_ctzll(mask)))) return kNone;
      mask &= mask - 1;
    }
  }
  return i;
}
#endif

template <typename Visit>
void ForEachMarkByte(std::string_view text, Visit&& visit) {
  const char* data = text.data();
  const size_t n = text.size();
  size_t i = 0;
#if defined(WEBBREVIX_SCAN_AVX2)
  if (scan_avx2::Available()) {
    i = ForEachMarkByteWide(text, visit);
    if (i == kNone) return;
  }
#endif
#if defined(__SSE2__)
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i last = _mm_set1_epi8('\x8B');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, amp)),
                                     _mm_cmpeq_epi8(v, last));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (mask != 0) {
      if (!visit(i + static_cast<size_t>(__builtin_ctz(mask)))) return;
      mask &= mask - 1;
    }
  }
#endif
  for (; i < n; ++i) {
    const char c = data[i];
    if ((c == ':' || c == '&' || c == '\x8B') && !visit(i)) return;
  }
}

}  // namespace

// Whether the byte at `at`, found by ForEachMarkByte, begins or ends a mark:
// it sets the mark found. Most such bytes are plain colons and ampersands,
// which the first comparison sends away.
[[gnu::always_inline]] inline void ReadMarkByte(std::string_view document, size_t at,
                                                KeptWhitespaceMarks& marks) {
  switch (document[at]) {
    case ':':
      if (at >= 3 && (document[at - 1] | 0x20) == 'l' &&
          MatchesNoCase(document, at - 3, "xml:space")) {
        marks.preserved_space = true;
      }
      break;
    case '&': {
      const char next = at + 1 < document.size() ? document[at + 1] : '\0';
      if ((next == '#' || next == 'Z' || next == 'N') && ZeroWidthSpaceStartsAt(document, at)) {
        marks.zero_width_space = true;
      }
      break;
    }
    default:
      if (at >= 2 && document[at - 1] == '\x80' && document[at - 2] == '\xE2') {
        marks.zero_width_space = true;
      }
      break;
  }
}

KeptWhitespaceMarks ReadKeptWhitespaceMarks(std::string_view document) {
  KeptWhitespaceMarks marks{false, false};
  ForEachMarkByte(document, [&](size_t at) {
    ReadMarkByte(document, at, marks);
    return !(marks.preserved_space && marks.zero_width_space);
  });
  return marks;
}

bool HoldsZeroWidthSpace(std::string_view text) {
  if (!Run().doc_marks.zero_width_space) return false;
  if (FindExact(text, kZeroWidthSpace) != kNone) return true;
  for (size_t amp = FindByte(text, '&', 0); amp < text.size(); amp = FindByte(text, '&', amp + 1)) {
    if (ZeroWidthSpaceStartsAt(text, amp)) return true;
  }
  return false;
}

bool ZeroWidthSpaceBefore(std::string_view text, size_t end) {
  for (int tags = 0; tags <= kTagsLookedOver; ++tags) {
    if (ZeroWidthSpaceEndsAt(text, end)) return true;
    if (end == 0 || text[end - 1] != '>') return false;
    end = TextLevelTagBefore(text, end);
    if (end == kNone) return false;
  }
  return false;
}

bool ZeroWidthSpaceAfter(std::string_view text, size_t at) {
  for (int tags = 0; tags <= kTagsLookedOver; ++tags) {
    if (ZeroWidthSpaceStartsAt(text, at)) return true;
    if (at >= text.size() || text[at] != '<') return false;
    at = TextLevelTagAfter(text, at);
    if (at == kNone) return false;
  }
  return false;
}

}  // namespace brevix
