#include "shared/strings.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/clock.h"

namespace wb {

namespace {

constexpr size_t kNotFound = std::string_view::npos;

// Positions are 32-bit, so nothing past the largest position is looked at.
std::string_view Clip(std::string_view s) {
  constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  return s.size() > kMax ? s.substr(0, kMax) : s;
}

// abs() of the smallest int32 does not fit an int32.
int64_t Abs64(int32_t v) {
  return v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

int32_t ToPosition(size_t index) {
  return static_cast<int32_t>(index + 1);
}

// Folding flips bit 0x20 of a text character in 0x41..0x7A, and only
// toward a pattern character up to 0x7A. Besides the letters, that lets the
// text's 0x60 match the pattern's 0x40, but not the other way round.
inline bool CharMatches(unsigned char p, unsigned char t, bool fold) {
  if (p == '?' || p == t) return true;
  return fold && t >= 0x41 && t <= 0x7A && p <= 0x7A && (t ^ 0x20) == p;
}

inline bool MatchesAt(std::string_view text, size_t at, std::string_view pattern, bool fold) {
  for (size_t j = 0; j < pattern.size(); ++j) {
    if (!CharMatches(static_cast<unsigned char>(pattern[j]),
                     static_cast<unsigned char>(text[at + j]), fold)) {
      return false;
    }
  }
  return true;
}

// First match beginning at or after the 0-based index `from`. Patterns are
// short tags, so the plain scan costs a small multiple of the text length.
size_t FindForward(std::string_view text, std::string_view pattern, size_t from, bool fold) {
  if (pattern.empty() || pattern.size() > text.size() || from > text.size() - pattern.size()) {
    return kNotFound;
  }
  const bool literal = !fold && pattern.find('?') == kNotFound;
  if (literal) return text.find(pattern, from);
  const size_t last = text.size() - pattern.size();
  const unsigned char first = static_cast<unsigned char>(pattern[0]);
  if (first == '?') {
    for (size_t i = from; i <= last; ++i) {
      if (MatchesAt(text, i, pattern, fold)) return i;
    }
    return kNotFound;
  }
  // Only text characters that the pattern's first character accepts are
  // worth a full comparison. Most patterns begin with "<", which folds to
  // nothing else, so memchr finds the candidates.
  const unsigned char other = first ^ 0x20;
  const bool two = fold && other >= 0x41 && other <= 0x7A && first <= 0x7A;
  for (size_t i = from; i <= last; ++i) {
    if (two) {
      while (i <= last && static_cast<unsigned char>(text[i]) != first &&
             static_cast<unsigned char>(text[i]) != other) {
        ++i;
      }
      if (i > last) break;
    } else {
      const void* hit = std::memchr(text.data() + i, first, last + 1 - i);
      if (hit == nullptr) break;
      i = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    }
    if (MatchesAt(text, i, pattern, fold)) return i;
  }
  return kNotFound;
}

// The replacement result is built in one forward pass: text before the point
// where the search resumes is never searched again, so it can be copied out
// as it is passed. This gives what inserting and deleting in place gives,
// without moving the tail of the block for every match.
int32_t ReplaceMatches(std::string& s, std::string_view find, std::string_view repl, bool fold) {
  if (find.empty()) return 0;
  const std::string_view text = Clip(s);
  size_t hit = FindForward(text, find, 0, fold);
  if (hit == kNotFound) return 0;

  std::string out;
  out.reserve(s.size());
  size_t done = 0;
  int32_t count = 0;
  while (hit != kNotFound) {
    out.append(text, done, hit - done);
    out.append(repl);
    done = hit + find.size();
    ++count;
    hit = FindForward(text, find, done, fold);
  }
  out.append(s, done, std::string::npos);
  s.swap(out);
  return count;
}

}  // namespace

int32_t InStr(std::string_view text, std::string_view pattern, int32_t start) {
  text = Clip(text);
  if (text.empty() || pattern.empty() || start == 0) return 0;
  const int64_t k = Abs64(start);
  if (k > static_cast<int64_t>(text.size())) return 0;
  const size_t hit = FindForward(text, pattern, static_cast<size_t>(k - 1), start < 0);
  return hit == kNotFound ? 0 : ToPosition(hit);
}

int32_t InStrRev(std::string_view text, std::string_view pattern, int32_t start) {
  text = Clip(text);
  if (text.empty() || pattern.empty()) return 0;
  int64_t limit = Abs64(start);
  if (start == 0 || limit > static_cast<int64_t>(text.size())) {
    limit = static_cast<int64_t>(text.size());
  }
  const size_t l = static_cast<size_t>(limit);
  if (pattern.size() > l) return 0;
  const bool fold = start < 0;
  for (size_t i = l - pattern.size() + 1; i-- > 0;) {
    if (MatchesAt(text, i, pattern, fold)) return ToPosition(i);
  }
  return 0;
}

int32_t CharPos(std::string_view s, char ch, int32_t start) {
  s = Clip(s);
  if (start < 1 || static_cast<size_t>(start) > s.size()) return 0;
  const size_t from = static_cast<size_t>(start) - 1;
  const void* hit = std::memchr(s.data() + from, static_cast<unsigned char>(ch), s.size() - from);
  if (hit == nullptr) return 0;
  return ToPosition(static_cast<size_t>(static_cast<const char*>(hit) - s.data()));
}

int32_t CharPosRev(std::string_view s, char ch, int32_t start) {
  s = Clip(s);
  if (s.empty()) return 0;
  size_t from = s.size() - 1;
  if (start > 0 && static_cast<size_t>(start) < s.size()) from = static_cast<size_t>(start) - 1;
  const size_t hit = s.rfind(ch, from);
  return hit == kNotFound ? 0 : ToPosition(hit);
}

int32_t FirstNotChar(std::string_view s, char ch) {
  const size_t hit = Clip(s).find_first_not_of(ch);
  return hit == kNotFound ? 0 : ToPosition(hit);
}

int32_t LastNotChar(std::string_view s, char ch) {
  const size_t hit = Clip(s).find_last_not_of(ch);
  return hit == kNotFound ? 0 : ToPosition(hit);
}

int32_t CountChar(std::string_view s, char ch, int32_t start) {
  s = Clip(s);
  if (start < 1 || static_cast<size_t>(start) > s.size()) return 0;
  return static_cast<int32_t>(std::count(s.begin() + (start - 1), s.end(), ch));
}

int32_t CountCharN(std::string_view s, char ch, int32_t n) {
  s = Clip(s);
  if (n < 1 || static_cast<size_t>(n) > s.size()) return 0;
  return static_cast<int32_t>(std::count(s.begin(), s.begin() + n, ch));
}

int32_t ReplaceAll(std::string& s, std::string_view find, std::string_view repl) {
  return ReplaceMatches(s, find, repl, false);
}

int32_t ReplaceAllEx(std::string& s, std::string_view find, std::string_view repl,
                     bool case_insensitive) {
  return ReplaceMatches(s, find, repl, case_insensitive);
}

void ReplaceChar(std::string& s, char from, char to) {
  std::replace(s.begin(), s.end(), from, to);
}

int32_t StripChar(std::string& s, char ch) {
  // Callers cut the string to the count themselves; until then its length
  // stays, with blanks in the freed places.
  const auto kept_end = std::remove(s.begin(), s.end(), ch);
  std::fill(kept_end, s.end(), ' ');
  return static_cast<int32_t>(kept_end - s.begin());
}

std::string TrimLeftChar(std::string_view s, char ch) {
  const size_t first = s.find_first_not_of(ch);
  return first == kNotFound ? std::string() : std::string(s.substr(first));
}

std::string TrimRightChar(std::string_view s, char ch) {
  const size_t last = s.find_last_not_of(ch);
  return last == kNotFound ? std::string() : std::string(s.substr(0, last + 1));
}

std::string DateText() {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const platform::LocalTime now = platform::Now();
  const int month = std::clamp(now.month, 1, 12);
  std::string text = kMonths[month - 1];
  text += ". ";
  text += std::to_string(now.day);
  text += ", ";
  text += std::to_string(now.year);
  return text;
}

}  // namespace wb
