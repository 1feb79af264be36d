#pragma once

// Small case-folding scans over 8-bit HTML text, with 0-based indexes.
// Only the ASCII letters fold; every other byte compares exactly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "html_elements.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define WEBBREVIX_SCAN_AVX2 1
#endif

namespace brevix {

inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// The blanks that may end a tag name or stand between tags.
inline bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `text` holds `lower` (written in lower case) at `at`, in any case.
inline bool MatchesNoCase(std::string_view text, size_t at, std::string_view lower) {
  if (at > text.size() || text.size() - at < lower.size()) return false;
  for (size_t j = 0; j < lower.size(); ++j) {
    if (LowerAscii(text[at + j]) != lower[j]) return false;
  }
  return true;
}

#if defined(WEBBREVIX_SCAN_AVX2)
namespace scan_avx2 {

// The library is built for any x86-64; where the processor has AVX2 the
// searches test thirty-two places at a time.
inline bool Available() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

struct Found {
  size_t at;  // the match, or where the narrower loops go on
  bool done;  // `at` is the answer (npos when there is no match)
};

// FindNoCase's wide loop: `fold` and `want` per pattern character as there.
__attribute__((target("avx2"))) inline Found FindNoCase(std::string_view text,
                                                        std::string_view lower, size_t i,
                                                        char fold0, char fold1) {
  const char* data = text.data();
  const size_t n = text.size();
  const size_t last = n - lower.size();
  const __m256i f0 = _mm256_set1_epi8(fold0);
  const __m256i f1 = _mm256_set1_epi8(fold1);
  const __m256i w0 = _mm256_set1_epi8(lower[0]);
  const __m256i w1 = _mm256_set1_epi8(lower[1]);
  // Both loads stay inside the text: the second ends at i + 33 <= n.
  while (i + 33 <= n) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
    const __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, f0), w0),
                                         _mm256_cmpeq_epi8(_mm256_or_si256(b, f1), w1));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (at > last) return {std::string_view::npos, true};
      if (MatchesNoCase(text, at, lower)) return {at, true};
      mask &= mask - 1;
    }
    i += 32;
  }
  return {i, false};
}

}  // namespace scan_avx2
#endif

// The first index at or after `from` where `lower` occurs in any case.
// Passes search for tags that most blocks do not hold, so this runs at
// memory speed: sixteen places are tried at once on the first two
// characters, and only those that pass are compared whole.
inline size_t FindNoCase(std::string_view text, std::string_view lower, size_t from) {
  constexpr size_t kNone = std::string_view::npos;
  const size_t n = text.size();
  if (lower.empty() || lower.size() > n || from > n - lower.size()) return kNone;
  // A letter matches in both cases; any other byte only itself.
  auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
  auto same = [&](char c, char want) { return letter(want) ? (c | 0x20) == want : c == want; };
  const char* data = text.data();
  const size_t last = n - lower.size();  // the last index a match may start at
  size_t i = from;
#if defined(WEBBREVIX_SCAN_AVX2)
  if (lower.size() >= 2 && n - i >= 64 && scan_avx2::Available()) {
    const scan_avx2::Found found = scan_avx2::FindNoCase(
        text, lower, i, letter(lower[0]) ? 0x20 : 0, letter(lower[1]) ? 0x20 : 0);
    if (found.done) return found.at;
    i = found.at;
  }
#endif
#if defined(__SSE2__)
  if (lower.size() >= 2) {
    const __m128i fold0 = _mm_set1_epi8(letter(lower[0]) ? 0x20 : 0);
    const __m128i fold1 = _mm_set1_epi8(letter(lower[1]) ? 0x20 : 0);
    const __m128i want0 = _mm_set1_epi8(lower[0]);
    const __m128i want1 = _mm_set1_epi8(lower[1]);
    // Both loads stay inside the text: the second ends at i + 17 <= n.
    while (i + 17 <= n) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
      const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold0), want0),
                                        _mm_cmpeq_epi8(_mm_or_si128(b, fold1), want1));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      while (mask != 0) {
        const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
        if (at > last) return kNone;
        if (MatchesNoCase(text, at, lower)) return at;
        mask &= mask - 1;
      }
      i += 16;
    }
  }
#endif
  for (; i <= last; ++i) {
    if (same(data[i], lower[0]) && MatchesNoCase(text, i, lower)) return i;
  }
  return kNone;
}

// Whether a tag name that stops at `at` is complete there: the tag goes on
// with ">" or a blank.
inline bool EndsTagName(std::string_view text, size_t at) {
  return at < text.size() && (text[at] == '>' || IsHtmlSpace(text[at]));
}

// The first "<name" or "</name" (as `lower_start` gives it) at or after
// `from` whose name is whole.
inline size_t FindTag(std::string_view text, std::string_view lower_start, size_t from) {
  for (size_t i = FindNoCase(text, lower_start, from); i != std::string_view::npos;
       i = FindNoCase(text, lower_start, i + 1)) {
    if (EndsTagName(text, i + lower_start.size())) return i;
  }
  return std::string_view::npos;
}

// --- Tags as a browser's tokenizer reads them --------------------------------
// Passes that rewrite attribute values must not take text, comments or a
// quoted value that holds ">" for markup; these helpers follow the
// tokenizer's rules closely enough for that and only ever move forward.

// One attribute of a tag, as indexes into the text. The value excludes its
// quotes; without "=" it is empty and `has_value` is false.
struct TagAttribute {
  size_t name = 0;
  size_t name_end = 0;
  bool has_value = false;
  char quote = 0;  // '"', '\'' or 0 for an unquoted value
  size_t value = 0;
  size_t value_end = 0;
};

// Reads the attribute at or after `*at` inside a tag and moves `*at` past
// it. False when the tag ends first: `*at` then indexes the tag's ">", or
// the text's end when the tag (or a quoted value) never ends.
inline bool NextAttribute(std::string_view text, size_t* at, TagAttribute* attr) {
  const size_t n = text.size();
  size_t i = *at;
  while (i < n && (IsHtmlSpace(text[i]) || text[i] == '/')) ++i;
  if (i >= n || text[i] == '>') {
    *at = i;
    return false;
  }
  *attr = TagAttribute{};
  attr->name = i++;  // a leading "=" belongs to the name
  while (i < n && !IsHtmlSpace(text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '=') {
    ++i;
  }
  attr->name_end = i;
  attr->value = attr->value_end = i;
  size_t j = i;
  while (j < n && IsHtmlSpace(text[j])) ++j;
  if (j < n && text[j] == '=') {
    ++j;
    while (j < n && IsHtmlSpace(text[j])) ++j;
    attr->has_value = true;
    if (j < n && (text[j] == '"' || text[j] == '\'')) {
      const size_t close = text.find(text[j], j + 1);
      if (close == std::string_view::npos) {
        *at = n;
        return false;
      }
      attr->quote = text[j];
      attr->value = j + 1;
      attr->value_end = close;
      i = close + 1;
    } else {
      attr->value = j;
      while (j < n && !IsHtmlSpace(text[j]) && text[j] != '>') ++j;
      attr->value_end = j;
      i = j;
    }
  }
  *at = i;
  return true;
}

// One whole tag: "<" at `start`, one past its ">" at `end`. Its attributes
// begin at `name_end`.
struct HtmlTag {
  size_t start = 0;
  size_t end = 0;
  size_t name = 0;
  size_t name_end = 0;
  bool is_end_tag = false;
};

// Whether `name` is `lower` (written in lower case), in any case.
inline bool NameIs(std::string_view name, std::string_view lower) {
  return name.size() == lower.size() && MatchesNoCase(name, 0, lower);
}

inline bool TagNameIs(std::string_view text, const HtmlTag& tag, std::string_view lower) {
  return tag.name_end - tag.name == lower.size() && MatchesNoCase(text, tag.name, lower);
}

// The ">" that ends a tag whose attributes begin at `from`, read as
// NextAttribute reads them (a quoted value may hold ">"), or the text's end
// when the tag never ends. NextTag's hot loop: a table classifies each byte
// instead of a chain of comparisons.
// The first `c` at or after `from`, or the text's end. Quoted values are
// short: an inline loop of sixteen bytes at a time beats a call to memchr.
inline size_t FindByte(std::string_view text, char c, size_t from) {
  const size_t n = text.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi8(c);
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    i += 16;
  }
#endif
  for (; i < n; ++i)
    if (text[i] == c) return i;
  return n;
}

namespace tag_bytes {

// What a byte means inside a tag, for the loops that read tags.
enum : uint8_t { kSpace = 1, kSlash = 2, kGt = 4, kEq = 8 };
inline constexpr auto kClass = [] {
  std::array<uint8_t, 256> c{};
  for (unsigned char b : {' ', '\t', '\n', '\r', '\f'}) c[b] = kSpace;
  c[static_cast<unsigned char>('/')] = kSlash;
  c[static_cast<unsigned char>('>')] = kGt;
  c[static_cast<unsigned char>('=')] = kEq;
  return c;
}();

inline uint8_t Class(char c) {
  return kClass[static_cast<unsigned char>(c)];
}

}  // namespace tag_bytes

inline size_t TagClose(std::string_view text, size_t from) {
  using namespace tag_bytes;
  auto cls = [&](size_t k) { return Class(text[k]); };
  const size_t n = text.size();
  size_t i = from;
#if defined(__SSE2__)
  // Without a quote before it, the first ">" ends the tag: only a quoted
  // value can hold one. Most tags have no quote (quote removal runs first),
  // so sixteen bytes at a time find their end; a quote sends the tag through
  // the attribute reading below.
  {
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i dq = _mm_set1_epi8('"');
    const __m128i sq = _mm_set1_epi8('\'');
    size_t k = from;
    while (k + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k));
      const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, gt),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, dq), _mm_cmpeq_epi8(v, sq)));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask != 0) {
        const size_t at = k + static_cast<size_t>(__builtin_ctz(mask));
        if (text[at] == '>') return at;
        break;
      }
      k += 16;
    }
  }
#endif
  while (true) {
    while (i < n && (cls(i) & (kSpace | kSlash)) != 0) ++i;
    if (i >= n || text[i] == '>') return i;
    ++i;  // a name's first character is never its end, "=" included
    while (i < n && cls(i) == 0) ++i;
    size_t j = i;
    while (j < n && cls(j) == kSpace) ++j;
    if (j >= n || text[j] != '=') continue;
    ++j;
    while (j < n && cls(j) == kSpace) ++j;
    if (j < n && (text[j] == '"' || text[j] == '\'')) {
      const size_t quote = FindByte(text, text[j], j + 1);
      if (quote >= n) return n;
      i = quote + 1;
    } else {
      while (j < n && (cls(j) & (kSpace | kGt)) == 0) ++j;
      i = j;
    }
  }
}

// Finds the next whole tag at or after `*at` and moves `*at` past it. Text,
// comments, "<!...>" and "<?...>" declarations, and the content of the
// elements that every browser reads as text (html_elements.h: SCRIPT with
// its escaped text, STYLE, TITLE, TEXTAREA, XMP, IFRAME, NOEMBED, NOFRAMES,
// PLAINTEXT) are passed over; NOSCRIPT's content, markup where scripts do
// not run, is read. False at the text's end, and at a tag, comment or such
// element that does not end within the text: the rest belongs to it.
inline bool NextTag(std::string_view text, size_t* at, HtmlTag* tag) {
  constexpr size_t kNone = std::string_view::npos;
  const size_t n = text.size();
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  size_t i = *at;
  while (true) {
    const size_t lt = text.find('<', i);
    if (lt == kNone || lt + 1 >= n) break;
    const char next = text[lt + 1];
    if (next == '!' && lt + 3 < n && text[lt + 2] == '-' && text[lt + 3] == '-') {
      // "<!-->" and "<!--->" are whole comments too.
      if (MatchesNoCase(text, lt + 4, ">")) {
        i = lt + 5;
      } else if (MatchesNoCase(text, lt + 4, "->")) {
        i = lt + 6;
      } else {
        size_t close = lt + 4;
        while ((close = text.find("--", close)) != kNone) {
          if (MatchesNoCase(text, close + 2, ">")) break;
          if (MatchesNoCase(text, close + 2, "!>")) break;
          ++close;
        }
        if (close == kNone) break;
        i = close + (text[close + 2] == '>' ? 3 : 4);
      }
      continue;
    }
    const bool end_tag = next == '/';
    if (next == '!' || next == '?' || (end_tag && lt + 2 < n && !is_letter(text[lt + 2]))) {
      const size_t close = text.find('>', lt + 2);
      if (close == kNone) break;
      i = close + 1;
      continue;
    }
    const size_t name = lt + (end_tag ? 2 : 1);
    if (name >= n || !is_letter(text[name])) {
      i = lt + 1;
      continue;
    }
    size_t name_end = name;
    constexpr uint8_t kNameStop = tag_bytes::kSpace | tag_bytes::kSlash | tag_bytes::kGt;
    while (name_end < n && (tag_bytes::Class(text[name_end]) & kNameStop) == 0) ++name_end;
    const size_t close = TagClose(text, name_end);
    if (close >= n) break;
    *tag = HtmlTag{lt, close + 1, name, name_end, end_tag};
    *at = close + 1;
    if (!end_tag) {
      const ElementInfo* element = TextElementNamed(text, name, name_end);
      if (HoldsText(element)) {
        const size_t end = TextContentEnd(text, *at, *element);
        *at = end == kNone ? n : end;
      }
    }
    return true;
  }
  *at = n;
  return false;
}

}  // namespace brevix
