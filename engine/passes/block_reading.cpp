#include "block_reading.h"

#include <cstring>

#include "fast_search.h"

namespace brevix {

namespace {

struct NameEntry {
  std::string_view name;
  TagName tag;
};

// Grouped by first letter so that a "<" costs one switch and a few short
// comparisons.
constexpr NameEntry kA[] = {{"address", TagName::kAddress}};
constexpr NameEntry kC[] = {
    {"cite", TagName::kCite}, {"code", TagName::kCode}, {"comment", TagName::kComment}};
constexpr NameEntry kD[] = {{"dfn", TagName::kDfn}};
constexpr NameEntry kE[] = {{"em", TagName::kEm}};
constexpr NameEntry kH[] = {{"head", TagName::kHead}, {"html", TagName::kHtml}};
constexpr NameEntry kK[] = {{"kbd", TagName::kKbd}};
constexpr NameEntry kL[] = {{"li", TagName::kLi}};
constexpr NameEntry kM[] = {{"meta", TagName::kMeta}};
constexpr NameEntry kP[] = {{"p", TagName::kP}};
constexpr NameEntry kS[] = {{"samp", TagName::kSamp}, {"strong", TagName::kStrong}};

template <size_t N>
void MarkPrefixes(const NameEntry (&entries)[N], const char* lower, size_t len, uint32_t& names) {
  for (const NameEntry& e : entries) {
    if (e.name.size() <= len && std::memcmp(e.name.data(), lower, e.name.size()) == 0)
      names |= 1u << static_cast<unsigned>(e.tag);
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
    char lower[7];
    size_t len = 0;
    while (len < sizeof lower && at + len < n) {
      const char c = LowerAscii(block[at + len]);
      if (c < 'a' || c > 'z') break;
      lower[len++] = c;
    }
    if (len == 0) return true;
    switch (lower[0]) {
      case 'a':
        MarkPrefixes(kA, lower, len, names_);
        break;
      case 'c':
        MarkPrefixes(kC, lower, len, names_);
        break;
      case 'd':
        MarkPrefixes(kD, lower, len, names_);
        break;
      case 'e':
        MarkPrefixes(kE, lower, len, names_);
        break;
      case 'h':
        MarkPrefixes(kH, lower, len, names_);
        break;
      case 'k':
        MarkPrefixes(kK, lower, len, names_);
        break;
      case 'l':
        MarkPrefixes(kL, lower, len, names_);
        break;
      case 'm':
        MarkPrefixes(kM, lower, len, names_);
        break;
      case 'p':
        MarkPrefixes(kP, lower, len, names_);
        break;
      case 's':
        MarkPrefixes(kS, lower, len, names_);
        break;
      default:
        break;
    }
    return true;
  });
}

}  // namespace brevix
