#pragma once

// Searches that decide whether a step has anything to do. Most steps find
// nothing in most documents, so their one search must run at memory speed.

#include <cstddef>
#include <cstring>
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

// The first index at or after `from` where `pattern` occurs exactly, or
// npos: std::string_view::find, sixteen places at a time on the first two
// characters (which for "<%" or a region marker are rarely both there).
inline size_t FindExact(std::string_view text, std::string_view pattern, size_t from = 0) {
  const size_t n = text.size();
  if (pattern.size() < 2 || pattern.size() > n || from > n - pattern.size()) {
    return text.find(pattern, from);
  }
  const char* data = text.data();
  const size_t last = n - pattern.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i want0 = _mm_set1_epi8(pattern[0]);
  const __m128i want1 = _mm_set1_epi8(pattern[1]);
  while (i + 17 <= n) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, want0), _mm_cmpeq_epi8(b, want1))));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (at > last) return std::string_view::npos;
      if (std::memcmp(data + at, pattern.data(), pattern.size()) == 0) return at;
      mask &= mask - 1;
    }
    i += 16;
  }
#endif
  return i > last ? std::string_view::npos : text.find(pattern, i);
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
