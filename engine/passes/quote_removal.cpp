// Attribute quote removal: the double quotes around the values of
// presentational attributes go where a browser reads the value the same
// without them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pass_saving.h"
#include "passes.h"
#include "run_state.h"
#include "statistics.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr int kQuoteCategory = 10;
constexpr size_t kNone = std::string_view::npos;

enum class Rule {
  kAny,          // any value
  kHash,         // values that begin with "#"
  kBodyColour,   // the first match in the block only, a "#" value, standard colours 1
  kWholeNumber,  // whole numbers
};

// Attribute names as they end: "COLOR" also finds BGCOLOR, "SPACING"
// CELLSPACING. Written in lower case; COLOR's rule depends on the options.
struct Pattern {
  std::string_view name;
  Rule rule;
};

constexpr Pattern kPatterns[] = {
    {"text", Rule::kBodyColour},
    {"vlink", Rule::kBodyColour},
    {"link", Rule::kBodyColour},
    {"alink", Rule::kBodyColour},
    {"bgcolor", Rule::kAny},
    {"border", Rule::kAny},
    {"hspace", Rule::kAny},
    {"vspace", Rule::kAny},
    {"align", Rule::kAny},
    {"width", Rule::kAny},
    {"height", Rule::kAny},
    {"color", Rule::kHash},
    {"size", Rule::kAny},
    {"cellpadding", Rule::kAny},
    {"bordercolor", Rule::kAny},
    {"bordercolordark", Rule::kAny},
    {"bordercolorlight", Rule::kAny},
    {"spacing", Rule::kAny},
    {"margin", Rule::kAny},
    {"clear", Rule::kAny},
    {"value", Rule::kWholeNumber},
};

constexpr size_t kPatternCount = sizeof(kPatterns) / sizeof(kPatterns[0]);

// Characters that an unquoted value may hold without a browser reading it
// differently.
bool NeedsNoQuotes(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' ||
         c == '%' || c == '-' || c == '.' || c == '_' || c == ':';
}

// A whole number as the option reader's number parser takes it; -1998 is
// that parser's answer for "no number", so it counts as none.
bool IsWholeNumber(std::string_view value) {
  size_t i = value.empty() || value[0] != '-' ? 0 : 1;
  if (i == value.size()) return false;
  int64_t number = 0;
  for (; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
    number = number * 10 + (value[i] - '0');
    if (number > INT32_MAX) return false;
  }
  if (value[0] == '-') number = -number;
  return number != -1998;
}

// The patterns an attribute name may end with, by its last letter in lower
// case: most names end in none of them and cost one look-up.
constexpr std::array<uint32_t, 256> kPatternsByLastLetter = [] {
  static_assert(kPatternCount <= 32);
  std::array<uint32_t, 256> table{};
  for (size_t p = 0; p < kPatternCount; ++p) {
    const auto last = static_cast<unsigned char>(kPatterns[p].name.back());
    table[last] |= uint32_t{1} << p;
    table[last - 32] |= uint32_t{1} << p;  // the capital
  }
  return table;
}();

class QuoteRemover {
 public:
  QuoteRemover(std::string_view block, const CompressionOptions& options)
      : block_(block),
        standard_colours_(options.StandardColors != 0),
        body_colours_(options.StandardColors == 1) {}

  // Whether the attribute's quotes can go.
  bool Removable(const TagAttribute& attr) {
    // Only "NAME=" counts, with the "=" right after the name.
    if (!attr.has_value || attr.name_end >= block_.size() || block_[attr.name_end] != '=') {
      return false;
    }
    uint32_t candidates =
        kPatternsByLastLetter[static_cast<unsigned char>(block_[attr.name_end - 1])];
    bool removable = false;
    while (candidates != 0) {
      const auto p = static_cast<size_t>(__builtin_ctz(candidates));
      candidates &= candidates - 1;
      const Pattern& pattern = kPatterns[p];
      const size_t length = pattern.name.size();
      if (attr.name_end - attr.name < length ||
          !MatchesNoCase(block_, attr.name_end - length, pattern.name)) {
        continue;
      }
      if (pattern.rule == Rule::kBodyColour) {
        if (body_seen_[p]) continue;
        body_seen_[p] = true;
      }
      if (Holds(attr, pattern, length + 1)) removable = true;
    }
    return removable && SafeUnquoted(attr);
  }

 private:
  // The rule's own condition. `length` is the pattern's with its "=".
  bool Holds(const TagAttribute& attr, const Pattern& pattern, size_t length) const {
    if (attr.quote != '"') return false;
    const size_t opening = attr.value - 1;
    const size_t distance = opening - (attr.name_end - (length - 1));
    const std::string_view value = block_.substr(attr.value, attr.value_end - attr.value);
    switch (pattern.rule) {
      case Rule::kAny:
        return distance <= length + 3;
      case Rule::kHash:
        return distance <= length + 3 && (standard_colours_ || value.starts_with('#'));
      case Rule::kBodyColour:
        return distance < length + 5 && body_colours_ && value.starts_with('#');
      case Rule::kWholeNumber:
        return distance <= length + 3 && IsWholeNumber(value);
    }
    return false;
  }

  // Without quotes the value must read the same and end where it ended: a
  // blank or the tag's end must follow (a "/" would join the value).
  bool SafeUnquoted(const TagAttribute& attr) const {
    if (attr.value == attr.value_end) return false;
    for (size_t i = attr.value; i < attr.value_end; ++i) {
      if (!NeedsNoQuotes(block_[i])) return false;
    }
    const size_t after = attr.value_end + 1;
    return after < block_.size() && (IsHtmlSpace(block_[after]) || block_[after] == '>');
  }

  std::string_view block_;
  bool standard_colours_;
  bool body_colours_;
  bool body_seen_[kPatternCount] = {};
};

// ---------------------------------------------------------------------------
// Reading tags
//
// The tags are read as NextTag and NextAttribute (tag_scan.h) read them, in
// one walk that looks at each attribute once: text, comments, declarations
// and the content of the elements read as text are passed over, and a tag
// that does not end within the block is no tag.

enum CharClass : uint8_t {
  kSpaceChar = 1,
  kEndsName = 2,   // a tag name: blanks, "/", ">"
  kEndsAttr = 4,   // an attribute name: blanks, "/", ">", "="
  kEndsValue = 8,  // an unquoted value: blanks, ">"
};

constexpr std::array<uint8_t, 256> kCharClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f'}) {
    classes[c] = kSpaceChar | kEndsName | kEndsAttr | kEndsValue;
  }
  classes['/'] = kEndsName | kEndsAttr;
  classes['>'] = kEndsName | kEndsAttr | kEndsValue;
  classes['='] = kEndsAttr;
  return classes;
}();

bool HasClass(char c, uint8_t classes) {
  return (kCharClasses[static_cast<unsigned char>(c)] & classes) != 0;
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The first index at or after `from` that holds `c`, or kNone.
size_t Find(std::string_view text, char c, size_t from) {
  const size_t at = FindByte(text, c, from);
  return at < text.size() ? at : kNone;
}

// The index after the comment at `lt` ("<!--"), or kNone when it does not end.
size_t AfterComment(std::string_view text, size_t lt) {
  if (MatchesNoCase(text, lt + 4, ">")) return lt + 5;  // "<!-->" and "<!--->" are whole
  if (MatchesNoCase(text, lt + 4, "->")) return lt + 6;
  for (size_t close = text.find("--", lt + 4); close != kNone; close = text.find("--", close + 1)) {
    if (MatchesNoCase(text, close + 2, ">")) return close + 3;
    if (MatchesNoCase(text, close + 2, "!>")) return close + 4;
  }
  return kNone;
}

// The first index at or after `from` that holds `a` or `b`, or kNone.
inline size_t FindEither(std::string_view text, char a, char b, size_t from) {
  const size_t n = text.size();
  const char* const data = text.data();
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(a);
  const __m128i second = _mm_set1_epi8(b);
  for (; from + 16 <= n; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const int mask = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second)));
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; from < n; ++from) {
    if (data[from] == a || data[from] == b) return from;
  }
  return kNone;
}

// Reads the attributes of the tag whose name ends at `from` as
// NextAttribute reads them and returns the index of the tag's ">", or
// kNone when the tag does not end. Only "=" and ">" shape the reading
// outside values: a quote opens a value only right after an "=", and an
// "=" starts a value only after a name, blanks aside; any other "=" is the
// first character of a name. So the reading jumps from one "=" or ">" to
// the next and looks at the few characters around it. Attributes with
// "NAME=" whose name may end with a pattern go to `visit` in order.
template <typename Visit>
size_t ReadTagInterior(std::string_view text, size_t from, Visit&& visit) {
  const size_t n = text.size();
  size_t gap = from;  // where the run of names since the last value begins
  size_t at = from;
  while (true) {
    const size_t stop = FindEither(text, '>', '=', at);
    if (stop == kNone) return kNone;
    if (text[stop] == '>') return stop;
    size_t before = stop;
    while (before > gap && HasClass(text[before - 1], kSpaceChar)) --before;
    if (before == gap || text[before - 1] == '/') {
      at = stop + 1;  // a name's first character
      continue;
    }
    TagAttribute attr;
    attr.has_value = true;
    attr.name_end = before;
    const size_t names_from = gap;
    size_t j = stop + 1;
    while (j < n && HasClass(text[j], kSpaceChar)) ++j;
    if (j < n && (text[j] == '"' || text[j] == '\'')) {
      const size_t closing = Find(text, text[j], j + 1);
      if (closing == kNone) return kNone;
      attr.quote = text[j];
      attr.value = j + 1;
      attr.value_end = closing;
      gap = at = closing + 1;
    } else {
      attr.value = j;
      while (j < n && !HasClass(text[j], kEndsValue)) ++j;
      attr.value_end = j;
      gap = at = j;
    }
    if (before == stop && kPatternsByLastLetter[static_cast<unsigned char>(text[stop - 1])] != 0) {
      // The name's own start is not needed: a pattern is letters, and a
      // run of letters before the "=" never reaches past the start of the
      // names, which follows a quote or a blank or is one.
      attr.name = names_from;
      visit(attr);
    }
  }
}

// The last index before `end` that holds `c`, or kNone.
inline size_t FindLast(std::string_view text, char c, size_t end) {
  const char* const data = text.data();
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi8(c);
  for (; end >= 16; end -= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + end - 16));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle));
    if (mask != 0)
      return end - 16 + static_cast<size_t>(31 - __builtin_clz(static_cast<unsigned>(mask)));
  }
#endif
  while (end > 0) {
    if (data[--end] == c) return end;
  }
  return kNone;
}

// The last "=" that may start a value to unquote: right after a name that
// ends with a pattern, and before a double quote, blanks aside. Every
// attribute that loses its quotes has one; kNone when there is none.
// Searched from the end, where the last one usually is near.
size_t LastCandidate(std::string_view text) {
  for (size_t e = FindLast(text, '=', text.size()); e != kNone && e > 0;
       e = FindLast(text, '=', e)) {
    if (kPatternsByLastLetter[static_cast<unsigned char>(text[e - 1])] == 0) continue;
    size_t q = e + 1;
    while (q < text.size() && HasClass(text[q], kSpaceChar)) ++q;
    if (q < text.size() && text[q] == '"') return e;
  }
  return kNone;
}

}  // namespace

void QuoteRemovalPass(std::string& block) {
  RunState& run = Run();
  PassSaving saving(block, kQuoteCategory);
  const std::string_view text = block;
  const size_t n = text.size();
  // Past the last "=" that may start a value to unquote there is nothing
  // to do, and a block without one is left at once.
  const size_t last_candidate = LastCandidate(text);
  if (last_candidate == kNone) return;
  QuoteRemover remover(text, run.options);
  // The values that lose their quotes, by where they start and end: the
  // block is read to the end as it was and then closed up in place.
  static std::vector<std::pair<size_t, size_t>> unquoted;
  unquoted.clear();
  size_t i = 0;
  while (true) {
    const size_t lt = Find(text, '<', i);
    if (lt == kNone || lt + 1 >= n || lt > last_candidate) break;
    const char next = text[lt + 1];
    if (next == '!' && MatchesNoCase(text, lt, "<!--")) {
      i = AfterComment(text, lt);
      if (i == kNone) break;
      continue;
    }
    const bool end_tag = next == '/';
    if (next == '!' || next == '?' || (end_tag && lt + 2 < n && !IsLetter(text[lt + 2]))) {
      const size_t close = Find(text, '>', lt + 2);
      if (close == kNone) break;
      i = close + 1;
      continue;
    }
    const size_t name = lt + (end_tag ? 2 : 1);
    if (name >= n || !IsLetter(text[name])) {
      i = lt + 1;
      continue;
    }
    if (end_tag) {
      // Where no "=" comes before the first ">", that ">" ends the tag
      // whatever its name: only an "=" lets a quote open a value.
      const size_t stop = FindEither(text, '>', '=', name);
      if (stop == kNone) break;
      if (text[stop] == '>') {
        i = stop + 1;
        continue;
      }
    }
    size_t name_end = name;
    while (name_end < n && !HasClass(text[name_end], kEndsName)) ++name_end;
    // Values are unquoted as they are read; they count only once the tag
    // is known to end.
    const size_t unquoted_before = unquoted.size();
    const size_t close = ReadTagInterior(text, name_end, [&](const TagAttribute& a) {
      if (!end_tag && remover.Removable(a)) unquoted.emplace_back(a.value, a.value_end);
    });
    if (close == kNone) {  // the tag does not end: the rest belongs to it
      unquoted.resize(unquoted_before);
      break;
    }
    i = close + 1;
    if (end_tag) continue;
    const ElementInfo* element = TextElementNamed(text, name, name_end);
    if (HoldsText(element)) i = std::min(TextContentEnd(text, i, *element), n);
  }
  if (unquoted.empty()) return;
  // Each kept run moves left by the quotes before it.
  char* const data = block.data();
  size_t write = unquoted[0].first - 1;
  for (size_t k = 0; k < unquoted.size(); ++k) {
    const auto [value, value_end] = unquoted[k];
    const size_t next = k + 1 < unquoted.size() ? unquoted[k + 1].first - 1 : n;
    std::memmove(data + write, data + value, value_end - value);
    write += value_end - value;
    std::memmove(data + write, data + value_end + 1, next - value_end - 1);
    write += next - value_end - 1;
  }
  block.resize(write);
}

}  // namespace brevix
