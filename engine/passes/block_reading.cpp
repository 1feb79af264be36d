#include "block_reading.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "fast_search.h"
#include "packed_names.h"
#include "tag_starts.h"

namespace brevix {

namespace {

// A name as its letters packed into a word, first letter lowest, so that a
// prefix test is one mask and one comparison.
struct NameEntry {
  uint64_t packed;
  uint64_t mask;
  uint32_t bit;
};

consteval NameEntry Entry(std::string_view name, TagName tag) {
  const packed::Name p = packed::Pack(name);
  return {p.word, p.mask, 1u << static_cast<unsigned>(tag)};
}

// Grouped by first letter so that a "<" costs one switch and a few
// comparisons.
constexpr NameEntry kA[] = {Entry("address", TagName::kAddress)};
constexpr NameEntry kC[] = {Entry("cite", TagName::kCite), Entry("code", TagName::kCode),
                            Entry("comment", TagName::kComment)};
constexpr NameEntry kD[] = {Entry("dfn", TagName::kDfn)};
constexpr NameEntry kE[] = {Entry("em", TagName::kEm)};
constexpr NameEntry kH[] = {Entry("head", TagName::kHead), Entry("html", TagName::kHtml)};
constexpr NameEntry kI[] = {Entry("iframe", TagName::kRawText)};
constexpr NameEntry kK[] = {Entry("kbd", TagName::kKbd)};
constexpr NameEntry kL[] = {Entry("li", TagName::kLi)};
constexpr NameEntry kM[] = {Entry("meta", TagName::kMeta)};
constexpr NameEntry kN[] = {Entry("noembed", TagName::kRawText),
                            Entry("noframes", TagName::kRawText)};
constexpr NameEntry kP[] = {Entry("p", TagName::kP), Entry("plaintex", TagName::kRawText)};
constexpr NameEntry kS[] = {Entry("samp", TagName::kSamp), Entry("strong", TagName::kStrong),
                            Entry("script", TagName::kRawText), Entry("style", TagName::kRawText)};
constexpr NameEntry kX[] = {Entry("xmp", TagName::kRawText)};

template <size_t N>
void MarkPrefixes(const NameEntry (&entries)[N], uint64_t word, uint32_t& names) {
  for (const NameEntry& e : entries) {
    if ((word & e.mask) == e.packed) names |= e.bit;
  }
}

// The second letters (as bits of 'a'..'z') after a first byte that may
// begin a name looked for, or every byte when the first one decides alone
// ("p", "!", "?"). Most tags (TD, A, BR, TABLE, SPAN, ...) begin none.
constexpr uint32_t kAnySecond = ~uint32_t{0};
constexpr auto kSecondLetters = [] {
  std::array<uint32_t, 256> second{};
  auto add = [&](char first, std::string_view seconds) {
    uint32_t bits = 0;
    for (char c : seconds) bits |= 1u << (c - 'a');
    second[static_cast<unsigned char>(first)] = second[static_cast<unsigned char>(first - 32)] =
        bits;
  };
  add('a', "d");    // address
  add('c', "io");   // cite, code, comment
  add('d', "f");    // dfn
  add('e', "m");    // em
  add('h', "et");   // head, html
  add('i', "f");    // iframe
  add('k', "b");    // kbd
  add('l', "i");    // li
  add('m', "e");    // meta
  add('n', "o");    // noembed, noframes
  add('s', "act");  // samp, script, strong, style
  add('x', "m");    // xmp
  second['p'] = second['P'] = second['!'] = second['?'] = kAnySecond;
  return second;
}();

constexpr uint32_t kCommentBit = 1u << 30;
constexpr uint32_t kDeclarationBit = 1u << 31;
static_assert(static_cast<unsigned>(TagName::kCount) <= 30, "names leave room for the others");

// What the tag opening at `lt`, whose name or "!" or "?" begins at `at`,
// holds: TagName bits, kCommentBit or kDeclarationBit. Out of line: the
// loop over every "<" stays small.
[[gnu::noinline]] uint32_t ReadTagStart(std::string_view block, size_t lt, size_t at) {
  const size_t n = block.size();
  const char first = block[at];
  if (first == '!' || first == '?') {
    if (first == '!' && at + 2 < n && block[at + 1] == '-' && block[at + 2] == '-' &&
        at == lt + 1) {
      return kCommentBit;
    }
    return kDeclarationBit;
  }
  // The names have at most eight letters, and a byte that is no letter
  // never matches one: the name's mask alone tells a whole match.
  const uint64_t word = packed::FoldedWordAt(block, at);
  uint32_t names = 0;
  switch (word & 0xff) {
    case 'a':
      MarkPrefixes(kA, word, names);
      break;
    case 'c':
      MarkPrefixes(kC, word, names);
      break;
    case 'd':
      MarkPrefixes(kD, word, names);
      break;
    case 'e':
      MarkPrefixes(kE, word, names);
      break;
    case 'h':
      MarkPrefixes(kH, word, names);
      break;
    case 'i':
      MarkPrefixes(kI, word, names);
      break;
    case 'k':
      MarkPrefixes(kK, word, names);
      break;
    case 'l':
      MarkPrefixes(kL, word, names);
      break;
    case 'm':
      MarkPrefixes(kM, word, names);
      break;
    case 'n':
      MarkPrefixes(kN, word, names);
      break;
    case 'p':
      MarkPrefixes(kP, word, names);
      break;
    case 's':
      MarkPrefixes(kS, word, names);
      break;
    case 'x':
      MarkPrefixes(kX, word, names);
      break;
    default:
      break;
  }
  return names;
}

}  // namespace

void BlockReading::Read(std::string_view block) {
  const char* data = block.data();
  const size_t n = block.size();
  uint32_t found = 0;
  ForEachTagStart(block, [&](size_t lt) {
    size_t at = lt + 1;
    if (at < n && data[at] == '/') ++at;
    if (at >= n) return true;
    const uint32_t seconds = kSecondLetters[static_cast<unsigned char>(data[at])];
    if (seconds == 0) return true;
    if (seconds != kAnySecond) {
      // Only the letters fold into 'a'..'z' here.
      const unsigned second =
          at + 1 < n ? static_cast<unsigned>((data[at + 1] | 0x20) - 'a') : unsigned{32};
      if (second >= 26 || ((seconds >> second) & 1u) == 0) return true;
    }
    found |= ReadTagStart(block, lt, at);
    return true;
  });
  comment_ = (found & kCommentBit) != 0;
  declaration_ = (found & kDeclarationBit) != 0;
  names_ = found & ~(kCommentBit | kDeclarationBit);
}

}  // namespace brevix
