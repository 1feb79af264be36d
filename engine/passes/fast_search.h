#pragma once

// Searches that decide whether a step has anything to do. Most steps find
// nothing in most documents, so their one search must run at memory speed.

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tag_scan.h"

namespace brevix {

// Whether `text` holds `lower` anywhere, in any case.
inline bool HoldsNoCase(std::string_view text, std::string_view lower) {
  return FindNoCase(text, lower, 0) != std::string_view::npos;
}

// Calls `visit(index)` for every "<" of `text`, in order, until it returns
// false.
template <typename Visit>
inline void ForEachTagOpen(std::string_view text, Visit&& visit) {
  const char* data = text.data();
  const size_t n = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<');
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lt)));
    while (mask != 0) {
      if (!visit(i + static_cast<size_t>(__builtin_ctz(mask)))) return;
      mask &= mask - 1;
    }
    i += 16;
  }
#endif
  for (; i < n; ++i) {
    if (data[i] == '<' && !visit(i)) return;
  }
}

}  // namespace brevix
