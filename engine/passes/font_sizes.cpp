// FONT size compression.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pass_saving.h"
#include "passes.h"
#include "run_state.h"
#include "statistics.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr int kFontCategory = 23;
constexpr size_t kNone = std::string_view::npos;

// Browsers count relative sizes from 3 whatever a BASEFONT tag says, so
// only that base turns them into the same absolute sizes.
constexpr int kBrowserBaseFont = 3;

bool IsSizeDigit(char c) {
  return c >= '1' && c <= '9';
}

// The positions of the signs that begin a FONT tag's SIZE value made of the
// sign and one digit and nothing else, in order; "size=-10" stays as it is.
struct RelativeSizes {
  std::vector<size_t> plus;
  std::vector<size_t> minus;
};

RelativeSizes RelativeSizeSigns(std::string_view text) {
  RelativeSizes signs;
  size_t at = 0;
  HtmlTag tag;
  while (NextTag(text, &at, &tag)) {
    if (tag.is_end_tag || !TagNameIs(text, tag, "font")) continue;
    size_t attr_at = tag.name_end;
    TagAttribute attr;
    // The sign must also lie in the tag by the plain reading of the text: no
    // "<" or ">" (inside a quoted value) between the tag's start and it.
    size_t plain_until = tag.start + 1;
    while (NextAttribute(text, &attr_at, &attr)) {
      const size_t p = attr.value;
      if (attr.name_end - attr.name != 4 || !MatchesNoCase(text, attr.name, "size") ||
          attr.value_end - p != 2 || (text[p] != '+' && text[p] != '-') ||
          !IsSizeDigit(text[p + 1])) {
        continue;
      }
      while (plain_until < p && text[plain_until] != '<' && text[plain_until] != '>') {
        ++plain_until;
      }
      // Every later sign of the tag lies behind the same "<" or ">".
      if (plain_until < p) break;
      (text[p] == '+' ? signs.plus : signs.minus).push_back(p);
    }
  }
  return signs;
}

// Turns the relative sizes of one sign into absolute digits. The signs are
// looked at from left to right, each at least nine places after the last
// one looked at, so a second size close behind a first one stays.
// `eligible` are the positions RelativeSizeSigns found for the sign; the
// positions changed go to `changed`, in order.
void MakeSizesAbsolute(std::string& block, char sign, const std::vector<size_t>& eligible,
                       std::vector<size_t>& changed) {
  if (eligible.empty()) return;
  std::string out;
  size_t done = 0;
  auto candidate = eligible.begin();
  size_t next = 0;
  for (size_t p = block.find(sign); p != kNone; p = block.find(sign, next)) {
    next = p + 9;
    while (candidate != eligible.end() && *candidate < p) ++candidate;
    if (candidate == eligible.end()) break;
    if (*candidate != p) continue;
    const int n = block[p + 1] - '0';
    const int size = sign == '+' ? kBrowserBaseFont + n : kBrowserBaseFont - n;
    if (size < 1 || size > 9) continue;
    if (out.empty()) out.reserve(block.size());
    out.append(block, done, p - done);
    out += static_cast<char>('0' + size);
    changed.push_back(p);
    done = p + 2;
    // The next place is counted in the shortened text.
    next = p + 10;
  }
  if (done == 0) return;
  out.append(block, done);
  block.swap(out);
}

// Both signs' relative sizes made absolute, plus first, from one reading of
// the block's tags. True when anything changed.
bool MakeSizesAbsolute(std::string& block) {
  RelativeSizes signs = RelativeSizeSigns(block);
  std::vector<size_t> changed;
  MakeSizesAbsolute(block, '+', signs.plus, changed);
  // Each size made absolute took one character out before what follows it;
  // the tags read as before.
  for (size_t& p : signs.minus) {
    p -= static_cast<size_t>(std::lower_bound(changed.begin(), changed.end(), p) - changed.begin());
  }
  MakeSizesAbsolute(block, '-', signs.minus, changed);
  return !changed.empty();
}

// A FONT start tag and where its matching end tag lies (kNone: nowhere in
// the block).
struct FontElement {
  size_t start;
  size_t start_end;
  size_t close = kNone;
  size_t close_end = kNone;
};

// The FONT elements of the block, each start tag paired with the end tag
// that closes it at any depth.
std::vector<FontElement> FontElements(std::string_view text) {
  std::vector<FontElement> elements;
  std::vector<size_t> open;
  size_t at = 0;
  HtmlTag tag;
  while (NextTag(text, &at, &tag)) {
    if (!TagNameIs(text, tag, "font")) continue;
    if (!tag.is_end_tag) {
      open.push_back(elements.size());
      elements.push_back(FontElement{tag.start, tag.end});
    } else if (!open.empty()) {
      elements[open.back()].close = tag.start;
      elements[open.back()].close_end = tag.end;
      open.pop_back();
    }
  }
  return elements;
}

// The 0-based starts of every "<h" or "</h" (as `lower` gives it).
std::vector<size_t> AllStarts(std::string_view text, std::string_view lower) {
  std::vector<size_t> starts;
  for (size_t at = FindNoCase(text, lower, 0); at != kNone; at = FindNoCase(text, lower, at + 1)) {
    starts.push_back(at);
  }
  return starts;
}

// The last entry of the sorted `starts` below `limit`, as a 1-based
// position; 0 when there is none.
size_t LastBefore(const std::vector<size_t>& starts, size_t limit) {
  auto it = std::lower_bound(starts.begin(), starts.end(), limit);
  return it == starts.begin() ? 0 : *(it - 1) + 1;
}

struct Edit {
  size_t at;
  size_t end;
  std::string_view with;
};

// FONT elements whose start tag is exactly one of `patterns` (in any case)
// become the element named by the matching entry of `tags`. Only elements
// after the end of a heading (or HEAD, HTML) and outside an open one are
// converted. Each pattern's scan ends at a block that begins with it and at
// an element without its end tag in the block; such an element stays FONT.
// True when anything changed.
bool FontToTags(std::string& block, const std::vector<std::string>& patterns,
                const std::vector<std::string_view>& tags) {
  const std::vector<FontElement> elements = FontElements(block);
  if (elements.empty()) return false;
  const std::vector<size_t> heading_starts = AllStarts(block, "<h");
  const std::vector<size_t> heading_ends = AllStarts(block, "</h");
  std::vector<Edit> edits;
  for (size_t k = 0; k < patterns.size(); ++k) {
    const std::string& pattern = patterns[k];
    for (const FontElement& element : elements) {
      if (element.start_end - element.start != pattern.size() ||
          !MatchesNoCase(block, element.start, pattern)) {
        continue;
      }
      if (element.start == 0) break;
      if (LastBefore(heading_ends, element.start) <= LastBefore(heading_starts, element.start)) {
        continue;
      }
      if (element.close == kNone) break;
      // `tags` hold their own ">": "<" + "BIG>" and "</" + "BIG>".
      edits.push_back(Edit{element.start + 1, element.start_end, tags[k]});
      edits.push_back(Edit{element.close + 2, element.close_end, tags[k]});
    }
  }
  if (edits.empty()) return false;
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
  std::string out;
  out.reserve(block.size());
  size_t done = 0;
  for (const Edit& edit : edits) {
    out.append(block, done, edit.at - done);
    out += edit.with;
    done = edit.end;
  }
  out.append(block, done);
  block.swap(out);
  return true;
}

// BIG and SMALL stand for the sizes one step above and below the base.
bool SizeStepsToBigAndSmall(std::string& block, int base) {
  std::vector<std::string> patterns;
  std::vector<std::string_view> tags;
  for (const auto& [size, tag] : {std::pair{base + 1, "BIG>"}, std::pair{base - 1, "SMALL>"}}) {
    if (size < 0 || size > 9) continue;
    const char digit = static_cast<char>('0' + size);
    patterns.push_back(std::string("<font size=") + digit + ">");
    patterns.push_back(std::string("<font size=\"") + digit + "\">");
    tags.insert(tags.end(), 2, tag);
  }
  return FontToTags(block, patterns, tags);
}

}  // namespace

void FontSizePass(std::string& block) {
  RunState& run = Run();
  PassSaving saving(block, kFontCategory);

  if (FindNoCase(block, "<font", 0) != kNone) {
    bool changed = false;
    // With another base a BASEFONT tag is at work, which browsers ignore.
    if (run.doc_base_font == kBrowserBaseFont) changed |= MakeSizesAbsolute(block);
    if (run.options.MSNSOnly) changed |= SizeStepsToBigAndSmall(block, run.doc_base_font);
    // A shrunk FONT tag may leave an element for the empty tag pass.
    if (changed) run.empties_settled = false;
  }
}

}  // namespace brevix
