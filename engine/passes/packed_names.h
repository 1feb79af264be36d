#pragma once

// Eight bytes of text as one word, letters folded to lower case, so that a
// short name is matched with one mask and one comparison instead of a loop
// over its letters.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace brevix {
namespace packed {

inline constexpr uint64_t kEveryByte = 0x0101010101010101ull;
inline constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The bytes of `word` that lie in [lo, hi] (both below 0x80), as their high
// bit. No byte's sum carries into the next one.
constexpr uint64_t BytesWithin(uint64_t word, char lo, char hi) {
  const uint64_t low7 = word & ~kHighBits;
  const uint64_t at_least_lo = low7 + kEveryByte * (0x80u - static_cast<unsigned char>(lo));
  const uint64_t above_hi = low7 + kEveryByte * (0x7Fu - static_cast<unsigned char>(hi));
  return at_least_lo & ~above_hi & ~word & kHighBits;
}

// The eight bytes at `p`, first byte lowest, with A-Z made a-z; every
// other byte stays as it is.
inline uint64_t FoldedWord(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word | (BytesWithin(word, 'A', 'Z') >> 2);
}

// FoldedWord of the bytes of `text` from `at` on; past the text's end the
// word holds zero bytes, which no name holds.
inline uint64_t FoldedWordAt(std::string_view text, size_t at) {
  if (at + 8 <= text.size()) return FoldedWord(text.data() + at);
  char tail[8] = {};
  if (at < text.size()) std::memcpy(tail, text.data() + at, text.size() - at);
  return FoldedWord(tail);
}

// The low `length` bytes (at most eight).
constexpr uint64_t LowBytes(size_t length) {
  return length >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
}

// A name of at most eight bytes, packed as FoldedWord packs text; made at
// compile time so that a test is one mask and one comparison.
struct Name {
  uint64_t word;
  uint64_t mask;
};

consteval Name Pack(std::string_view lower) {
  uint64_t word = 0;
  for (size_t i = 0; i < lower.size(); ++i) {
    word |= uint64_t{static_cast<unsigned char>(lower[i])} << (8 * i);
  }
  return {word, LowBytes(lower.size())};
}

// Whether the folded word begins with the name.
constexpr bool StartsWith(uint64_t folded, Name name) {
  return (folded & name.mask) == name.word;
}

}  // namespace packed
}  // namespace brevix
