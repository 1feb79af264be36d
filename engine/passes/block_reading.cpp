#include "block_reading.h"

#include <cstdint>

#include "fast_search.h"

namespace brevix {

namespace {

// A name as its letters packed into a word, first letter lowest, so that a
// prefix test is one mask and one comparison.
struct NameEntry {
  uint64_t packed;
  uint64_t mask;
  uint32_t bit;
};

constexpr NameEntry Entry(std::string_view name, TagName tag) {
  uint64_t packed = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    packed |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  }
  return {packed, (uint64_t{1} << (8 * name.size())) - 1, 1u << static_cast<unsigned>(tag)};
}

// Grouped by first letter so that a "<" costs one switch and a few
// comparisons.
constexpr NameEntry kA[] = {Entry("address", TagName::kAddress)};
constexpr NameEntry kC[] = {Entry("cite", TagName::kCite), Entry("code", TagName::kCode),
                            Entry("comment", TagName::kComment)};
constexpr NameEntry kD[] = {Entry("dfn", TagName::kDfn)};
constexpr NameEntry kE[] = {Entry("em", TagName::kEm)};
constexpr NameEntry kH[] = {Entry("head", TagName::kHead), Entry("html", TagName::kHtml)};
constexpr NameEntry kK[] = {Entry("kbd", TagName::kKbd)};
constexpr NameEntry kL[] = {Entry("li", TagName::kLi)};
constexpr NameEntry kM[] = {Entry("meta", TagName::kMeta)};
constexpr NameEntry kP[] = {Entry("p", TagName::kP)};
constexpr NameEntry kS[] = {Entry("samp", TagName::kSamp), Entry("strong", TagName::kStrong)};

// The letters after the name's start hold no zero byte, and the word is
// zero past them, so a match of the mask is a match of the whole name.
template <size_t N>
void MarkPrefixes(const NameEntry (&entries)[N], uint64_t word, uint32_t& names) {
  for (const NameEntry& e : entries) {
    if ((word & e.mask) == e.packed) names |= e.bit;
  }
}

}  // namespace

void BlockReading::Read(std::string_view block) {
  names_ = 0;
  comment_ = false;
  declaration_ = false;
  const size_t n = block.size();
  ForEachTagOpen(block, [&](size_t lt) {
    size_t at = lt + 1;
    if (at < n && block[at] == '/') ++at;
    if (at >= n) return true;
    const char first = block[at];
    if (first == '!' || first == '?') {
      if (first == '!' && at + 2 < n && block[at + 1] == '-' && block[at + 2] == '-' &&
          at == lt + 1) {
        comment_ = true;
      } else {
        declaration_ = true;
      }
      return true;
    }
    // The longest name looked for has seven letters.
    uint64_t word = 0;
    for (size_t len = 0; len < 7 && at + len < n; ++len) {
      const char c = LowerAscii(block[at + len]);
      if (c < 'a' || c > 'z') break;
      word |= uint64_t{static_cast<unsigned char>(c)} << (8 * len);
    }
    switch (word & 0xff) {
      case 'a':
        MarkPrefixes(kA, word, names_);
        break;
      case 'c':
        MarkPrefixes(kC, word, names_);
        break;
      case 'd':
        MarkPrefixes(kD, word, names_);
        break;
      case 'e':
        MarkPrefixes(kE, word, names_);
        break;
      case 'h':
        MarkPrefixes(kH, word, names_);
        break;
      case 'k':
        MarkPrefixes(kK, word, names_);
        break;
      case 'l':
        MarkPrefixes(kL, word, names_);
        break;
      case 'm':
        MarkPrefixes(kM, word, names_);
        break;
      case 'p':
        MarkPrefixes(kP, word, names_);
        break;
      case 's':
        MarkPrefixes(kS, word, names_);
        break;
      default:
        break;
    }
    return true;
  });
}

}  // namespace brevix
