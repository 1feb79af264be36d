// Attribute quote removal: the double quotes around the values of
// presentational attributes go where a browser reads the value the same
// without them.

#include <cstdint>
#include <string>
#include <string_view>

#include "pass_saving.h"
#include "passes.h"
#include "run_state.h"
#include "statistics.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr int kQuoteCategory = 10;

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
    bool removable = false;
    for (size_t p = 0; p < kPatternCount; ++p) {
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

}  // namespace

void QuoteRemovalPass(std::string& block) {
  RunState& run = Run();
  PassSaving saving(block, kQuoteCategory);
  QuoteRemover remover(block, run.options);
  std::string out;
  size_t done = 0;
  size_t at = 0;
  HtmlTag tag;
  while (NextTag(block, &at, &tag)) {
    if (tag.is_end_tag) continue;
    size_t inside = tag.name_end;
    TagAttribute attr;
    while (NextAttribute(block, &inside, &attr)) {
      if (!remover.Removable(attr)) continue;
      if (done == 0) out.reserve(block.size());
      out.append(block, done, attr.value - 1 - done);
      out.append(block, attr.value, attr.value_end - attr.value);
      done = attr.value_end + 1;
    }
  }
  if (done > 0) {
    out.append(block, done);
    block.swap(out);
  }
}

}  // namespace brevix
