#pragma once

// Small case-folding scans over 8-bit HTML text, with 0-based indexes.
// Only the ASCII letters fold; every other byte compares exactly.

#include <cstddef>
#include <cstring>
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
  if (lower.empty() || lower.size() > text.size()) return std::string_view::npos;
  const char first = lower[0];
  // A first character other than a letter ("<" mostly) matches only
  // itself, and memchr finds it fastest.
  const bool letter = first >= 'a' && first <= 'z';
  const size_t last = text.size() - lower.size();
  for (size_t i = from; i <= last; ++i) {
    if (!letter) {
      const void* hit = std::memchr(text.data() + i, first, last + 1 - i);
      if (hit == nullptr) break;
      i = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    } else if (LowerAscii(text[i]) != first) {
      continue;
    }
    if (MatchesNoCase(text, i, lower)) return i;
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

inline bool TagNameIs(std::string_view text, const HtmlTag& tag, std::string_view lower) {
  return tag.name_end - tag.name == lower.size() && MatchesNoCase(text, tag.name, lower);
}

// Finds the next whole tag at or after `*at` and moves `*at` past it. Text,
// comments, "<!...>" and "<?...>" declarations, and the content of the
// elements whose content is text (TITLE, TEXTAREA, STYLE, SCRIPT, XMP) are
// passed over. False at the text's end, and at a tag, comment or such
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
    if (MatchesNoCase(text, lt, "<!--")) {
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
    while (name_end < n && !IsHtmlSpace(text[name_end]) && text[name_end] != '/' &&
           text[name_end] != '>') {
      ++name_end;
    }
    size_t close = name_end;
    TagAttribute attr;
    while (NextAttribute(text, &close, &attr)) {
    }
    if (close >= n) break;
    *tag = HtmlTag{lt, close + 1, name, name_end, end_tag};
    *at = close + 1;
    if (!end_tag) {
      for (std::string_view raw : {"title", "textarea", "style", "script", "xmp"}) {
        if (!TagNameIs(text, *tag, raw)) continue;
        // The content ends only at the element's own end tag.
        size_t e = *at;
        while ((e = FindNoCase(text, "</", e)) != kNone) {
          const size_t after = e + 2 + raw.size();
          if (MatchesNoCase(text, e + 2, raw) && (after == n || IsHtmlSpace(text[after]) ||
                                                  text[after] == '/' || text[after] == '>')) {
            break;
          }
          e += 2;
        }
        *at = e == kNone ? n : e;
        break;
      }
    }
    return true;
  }
  *at = n;
  return false;
}

}  // namespace brevix
