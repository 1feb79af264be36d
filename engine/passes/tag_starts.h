#pragma once

// The loop over every "<" of a text that the document and block readings
// share, and the exact search over a whole document: thirty-two places at
// a time where the processor has AVX2.

#include <cstddef>
#include <cstring>
#include <string_view>

#include "fast_search.h"
#include "tag_scan.h"

namespace brevix {

#if defined(WEBBREVIX_SCAN_AVX2)
namespace scan_avx2 {

// ForEachTagOpen's wide loop over the text's first bytes; the index where
// the narrower loop goes on, or npos when `visit` stopped.
template <typename Visit>
__attribute__((target("avx2"))) inline size_t ForEachTagOpen(std::string_view text, Visit& visit) {
  const char* data = text.data();
  const size_t n = text.size();
  const __m256i lt = _mm256_set1_epi8('<');
  size_t i = 0;
  while (i + 32 <= n) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lt)));
    while (mask != 0) {
      if (!visit(i + static_cast<size_t>(__builtin_ctz(mask)))) return std::string_view::npos;
      mask &= mask - 1;
    }
    i += 32;
  }
  return i;
}

// FindExactWide's wide loop from `i`: the answer, or where the narrower
// search goes on.
__attribute__((target("avx2"))) inline Found FindExact(std::string_view text,
                                                       std::string_view pattern, size_t i) {
  const char* data = text.data();
  const size_t n = text.size();
  const size_t last = n - pattern.size();
  const __m256i want0 = _mm256_set1_epi8(pattern[0]);
  const __m256i want1 = _mm256_set1_epi8(pattern[1]);
  // Both loads stay inside the text: the second ends at i + 33 <= n.
  while (i + 33 <= n) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, want0), _mm256_cmpeq_epi8(b, want1))));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (at > last) return {std::string_view::npos, true};
      if (std::memcmp(data + at, pattern.data(), pattern.size()) == 0) return {at, true};
      mask &= mask - 1;
    }
    i += 32;
  }
  return {i, false};
}

// FindByteWide's wide loop from `i`.
__attribute__((target("avx2"))) inline Found FindByte(std::string_view text, char c, size_t i) {
  const char* data = text.data();
  const size_t n = text.size();
  const __m256i want = _mm256_set1_epi8(c);
  while (i + 32 <= n) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, want)));
    if (mask != 0) return {i + static_cast<size_t>(__builtin_ctz(mask)), true};
    i += 32;
  }
  return {i, false};
}

}  // namespace scan_avx2
#endif

// FindByte (tag_scan.h), thirty-two places at a time where the processor
// allows: the first `c` at or after `from`, or the text's end.
inline size_t FindByteWide(std::string_view text, char c, size_t from) {
#if defined(WEBBREVIX_SCAN_AVX2)
  if (from < text.size() && text.size() - from >= 64 && scan_avx2::Available()) {
    const scan_avx2::Found found = scan_avx2::FindByte(text, c, from);
    if (found.done) return found.at;
    from = found.at;
  }
#endif
  return FindByte(text, c, from);
}

// FindExact (fast_search.h), thirty-two places at a time where the
// processor allows: for the searches over a whole document.
inline size_t FindExactWide(std::string_view text, std::string_view pattern, size_t from = 0) {
#if defined(WEBBREVIX_SCAN_AVX2)
  const size_t n = text.size();
  if (pattern.size() >= 2 && pattern.size() <= n && from <= n - pattern.size() && n - from >= 64 &&
      scan_avx2::Available()) {
    const scan_avx2::Found found = scan_avx2::FindExact(text, pattern, from);
    if (found.done) return found.at;
    from = found.at;
  }
#endif
  return FindExact(text, pattern, from);
}

// ForEachTagOpen (fast_search.h), wider where the processor allows.
template <typename Visit>
inline void ForEachTagStart(std::string_view text, Visit&& visit) {
  size_t from = 0;
#if defined(WEBBREVIX_SCAN_AVX2)
  if (text.size() >= 64 && scan_avx2::Available()) {
    from = scan_avx2::ForEachTagOpen(text, visit);
    if (from == std::string_view::npos) return;
  }
#endif
  const std::string_view rest = text.substr(from);
  ForEachTagOpen(rest, [&](size_t at) { return visit(from + at); });
}

}  // namespace brevix
