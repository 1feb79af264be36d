#include "tag_passes.h"

#include <cstdint>
#include <string_view>

#include "run_state.h"
#include "statistics.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;

// Savings categories of the passes.
constexpr int kEmCategory = 1;
constexpr int kCiteCategory = 2;
constexpr int kAddressCategory = 3;
constexpr int kDfnCategory = 4;
constexpr int kCodeCategory = 5;
constexpr int kSampCategory = 6;
constexpr int kClosingPCategory = 7;
constexpr int kClosingLICategory = 8;
constexpr int kStrongCategory = 20;
constexpr int kKbdCategory = 24;

// Measures a pass on its block while the statistics are on.
class PassSaving {
 public:
  PassSaving(const std::string& block, int category) : block_(block), category_(category) {
    RunState& run = Run();
    if (run.statistics_on) run.pass_len_before = static_cast<int32_t>(block.size());
  }
  ~PassSaving() {
    const RunState& run = Run();
    if (run.statistics_on) RecordSaving(block_, category_, run.pass_len_before);
  }
  PassSaving(const PassSaving&) = delete;
  PassSaving& operator=(const PassSaving&) = delete;

 private:
  const std::string& block_;
  int category_;
};

// Start and end tags named `lower_name` get the name `replacement`; their
// attributes stay, so a pair stays a pair.
void RenameTag(std::string& block, std::string_view lower_name, std::string_view replacement,
               int category) {
  PassSaving saving(block, category);
  std::string out;
  size_t done = 0;
  for (size_t lt = block.find('<'); lt != kNone; lt = block.find('<', lt + 1)) {
    size_t name = lt + 1;
    if (name < block.size() && block[name] == '/') ++name;
    if (!MatchesNoCase(block, name, lower_name) || !EndsTagName(block, name + lower_name.size())) {
      continue;
    }
    if (done == 0) out.reserve(block.size());
    out.append(block, done, name - done);
    out += replacement;
    done = name + lower_name.size();
  }
  if (done == 0) return;
  out.append(block, done);
  block.swap(out);
}

size_t SkipSpaces(std::string_view text, size_t at) {
  while (at < text.size() && IsHtmlSpace(text[at])) ++at;
  return at;
}

// A start tag "<name" with the whole name at `at`; "/" may end it too, as in
// "<hr/>".
bool StartTagAt(std::string_view text, size_t at, std::string_view lower_name) {
  if (at >= text.size() || text[at] != '<' || !MatchesNoCase(text, at + 1, lower_name)) {
    return false;
  }
  const size_t end = at + 1 + lower_name.size();
  return EndsTagName(text, end) || (end < text.size() && text[end] == '/');
}

bool EndTagAt(std::string_view text, size_t at, std::string_view lower_name) {
  return MatchesNoCase(text, at, "</") && MatchesNoCase(text, at + 2, lower_name) &&
         EndsTagName(text, at + 2 + lower_name.size());
}

// The length of the end tag "</name>" (blanks allowed before ">") at `at`,
// or 0.
size_t EndTagLength(std::string_view text, size_t at, std::string_view lower_name) {
  if (!EndTagAt(text, at, lower_name)) return 0;
  const size_t close = SkipSpaces(text, at + 2 + lower_name.size());
  if (close >= text.size() || text[close] != '>') return 0;
  return close + 1 - at;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Start tags of the elements that end an open paragraph.
constexpr std::string_view kParagraphEnders[] = {
    "address", "blockquote", "center", "dir", "div", "dl",   "fieldset", "form", "h1",  "h2",
    "h3",      "h4",         "h5",     "h6",  "hr",  "menu", "ol",       "p",    "pre", "ul"};

// Whether an open paragraph ends anyway at `at` (after blanks): at the start
// of a paragraph-ending element, or at the end tag of an element that can
// hold a paragraph. "</a>" can stand inside a paragraph, and "</p>" never
// ends a paragraph's parent.
bool ParagraphEndsAt(std::string_view text, size_t at) {
  at = SkipSpaces(text, at);
  if (at + 1 >= text.size() || text[at] != '<') return false;
  if (text[at + 1] == '/') {
    size_t end = at + 2;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    if (end == at + 2 || !EndsTagName(text, end)) return false;
    const std::string_view name = text.substr(at + 2, end - at - 2);
    return !(name.size() == 1 && (LowerAscii(name[0]) == 'a' || LowerAscii(name[0]) == 'p'));
  }
  for (std::string_view name : kParagraphEnders) {
    if (StartTagAt(text, at, name)) return true;
  }
  return false;
}

// Whether an open list item ends anyway at `at` (after blanks).
bool ListItemEndsAt(std::string_view text, size_t at) {
  at = SkipSpaces(text, at);
  if (StartTagAt(text, at, "li")) return true;
  for (std::string_view list : {"ul", "ol", "menu", "dir"}) {
    if (EndTagAt(text, at, list)) return true;
  }
  return false;
}

// Deletes each end tag `lower_name` that `ends_anyway` says is implied.
void RemoveImpliedEndTags(std::string& block, std::string_view lower_name,
                          bool (*ends_anyway)(std::string_view, size_t), int category) {
  PassSaving saving(block, category);
  std::string out;
  size_t done = 0;
  bool changed = false;
  for (size_t lt = block.find("</"); lt != kNone; lt = block.find("</", lt + 1)) {
    const size_t length = EndTagLength(block, lt, lower_name);
    if (length == 0 || !ends_anyway(block, lt + length)) continue;
    if (!changed) out.reserve(block.size());
    out.append(block, done, lt - done);
    done = lt + length;
    changed = true;
  }
  if (!changed) return;
  out.append(block, done);
  block.swap(out);
}

}  // namespace

void StrongToB(std::string& block) {
  RenameTag(block, "strong", "B", kStrongCategory);
}
void EmToI(std::string& block) {
  RenameTag(block, "em", "I", kEmCategory);
}
void CiteToI(std::string& block) {
  RenameTag(block, "cite", "I", kCiteCategory);
}
void AddressToI(std::string& block) {
  RenameTag(block, "address", "I", kAddressCategory);
}
void DfnToI(std::string& block) {
  RenameTag(block, "dfn", "I", kDfnCategory);
}
void CodeToTT(std::string& block) {
  RenameTag(block, "code", "TT", kCodeCategory);
}
void SampToTT(std::string& block) {
  RenameTag(block, "samp", "TT", kSampCategory);
}
void KbdToTT(std::string& block) {
  RenameTag(block, "kbd", "TT", kKbdCategory);
}

void RemoveClosingP(std::string& block) {
  RemoveImpliedEndTags(block, "p", ParagraphEndsAt, kClosingPCategory);
}

void RemoveClosingLI(std::string& block) {
  RemoveImpliedEndTags(block, "li", ListItemEndsAt, kClosingLICategory);
}

}  // namespace brevix
