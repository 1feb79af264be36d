#pragma once

// The loop over every "<" of a text that the document and block readings
// share: thirty-two places at a time where the processor has AVX2.

#include <cstddef>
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

}  // namespace scan_avx2
#endif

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
