#pragma once

// Small case-folding scans over 8-bit HTML text, with 0-based indexes.
// Only the ASCII letters fold; every other byte compares exactly.

#include <cstddef>
#include <string_view>

namespace brevix {

inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// The blanks that may end a tag name or stand between tags.
inline bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether `text` holds `lower` (written in lower case) at `at`, in any case.
inline bool MatchesNoCase(std::string_view text, size_t at, std::string_view lower) {
  if (at > text.size() || text.size() - at < lower.size()) return false;
  for (size_t j = 0; j < lower.size(); ++j) {
    if (LowerAscii(text[at + j]) != lower[j]) return false;
  }
  return true;
}

// The first index at or after `from` where `lower` occurs in any case.
inline size_t FindNoCase(std::string_view text, std::string_view lower, size_t from) {
  if (lower.empty()) return std::string_view::npos;
  const char first = lower[0];
  for (size_t i = from; i < text.size() && text.size() - i >= lower.size(); ++i) {
    if (LowerAscii(text[i]) == first && MatchesNoCase(text, i, lower)) return i;
  }
  return std::string_view::npos;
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

}  // namespace brevix
