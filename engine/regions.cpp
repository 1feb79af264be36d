#include "regions.h"

#include <array>
#include <set>

#include "block_optimizers.h"
#include "passes/fast_search.h"
#include "passes/packed_names.h"
#include "passes/tag_scan.h"
#include "passes/tag_starts.h"
#include "run_state.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;

// Markers are "<@wb" N "_" store slot "@>": they look like a tag to the
// passes, hold nothing a pass rewrites (no blank, quote, "=" or byte above
// 0x7F) and contain no text that a cut or split looks for.
constexpr std::string_view kMarkerStart = "<@wb";
constexpr std::string_view kMarkerEnd = "@>";
constexpr char kAspStore = 'A';
constexpr char kScriptStore = 'S';
constexpr char kStyleStore = 'Y';
constexpr char kPreStore = 'P';
// TEXTAREA shares the preformatted store but is an inline element: its own
// letter lets the line and blank passes tell it from the block kinds.
constexpr char kTextareaStore = 'T';

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// N is the smallest number whose marker start the document lacks.
std::string ChooseMarkerPrefix(std::string_view document) {
  std::set<std::string_view> taken;
  for (size_t at = FindNoCase(document, kMarkerStart, 0); at != kNone;
       at = FindNoCase(document, kMarkerStart, at + 1)) {
    size_t end = at + kMarkerStart.size();
    while (end < document.size() && IsDigit(document[end])) ++end;
    if (end < document.size() && document[end] == '_') {
      taken.insert(document.substr(at + kMarkerStart.size(), end - at - kMarkerStart.size()));
    }
  }
  uint64_t n = 0;
  while (taken.count(std::to_string(n)) != 0) ++n;
  return std::string(kMarkerStart) + std::to_string(n) + "_";
}

std::string_view PreformattedName(Preformatted kind) {
  switch (kind) {
    case Preformatted::kPlaintext:
      return "plaintext";
    case Preformatted::kListing:
      return "listing";
    case Preformatted::kXmp:
      return "xmp";
    case Preformatted::kPre:
      return "pre";
    case Preformatted::kTextarea:
      return "textarea";
  }
  return "pre";
}

}  // namespace

RegionStore::RegionStore(std::string_view document, const RegionTags* tags)
    : prefix_(tags != nullptr && !tags->HoldsMarkerStart() ? std::string(kMarkerStart) + "0_"
                                                           : ChooseMarkerPrefix(document)) {}

std::string RegionStore::Marker(char store, size_t slot) const {
  std::string marker = prefix_;
  marker += store;
  marker += std::to_string(slot);
  marker += kMarkerEnd;
  return marker;
}

int32_t RegionStore::ProtectAspBlocks(std::string& text) {
  const bool optimize = Run().options.ASPBlocks != 0;
  std::string out;
  size_t done = 0;
  for (size_t open = text.find("<%"); open != kNone; open = text.find("<%", done)) {
    const size_t close = text.find("%>", open + 2);
    if (close == kNone) return kUnclosedScript;
    Region region{text.substr(open + 2, close - open - 2)};
    if (optimize) OptimizeAspBlock(region.text);
    // One allocation for the whole text, not a doubling at every growth.
    if (out.empty()) out.reserve(text.size());
    out.append(text, done, open - done);
    out += Marker(kAspStore, asp_.size());
    asp_.push_back(std::move(region));
    done = close + 2;
  }
  if (asp_.empty()) return kOk;
  out.append(text, done);
  text.swap(out);
  return kOk;
}

int32_t RegionStore::ProtectStyleBlock(std::string& text) {
  if (!style_.empty()) return kOk;
  const size_t open = FindNoCase(text, "<style", 0);
  if (open == kNone) return kOk;
  const size_t end_tag = FindNoCase(text, "</style", open);
  if (end_tag == kNone) {
    Run().error_count += 1;
    return kUnclosedStyle;
  }
  // An end tag without ">" encloses nothing to cut.
  const size_t close = text.find('>', end_tag);
  if (close == kNone) return kOk;
  Region region{text.substr(open, close + 1 - open)};
  if (Run().options.OptimizeStyleSheets != 0) OptimizeStyleBlock(region.text);
  text.replace(open, close + 1 - open, Marker(kStyleStore, 0));
  style_.push_back(std::move(region));
  return kOk;
}

int32_t RegionStore::ProtectScripts(std::string& text) {
  const bool optimize = Run().options.OptimizeScripts != 0;
  const size_t first = scripts_.size();
  std::string out;
  size_t done = 0;
  for (size_t open = FindNoCase(text, "<script", 0); open != kNone;
       open = FindNoCase(text, "<script", done)) {
    // "<\/script>" inside a script's string does not end the element (the
    // document.write idiom); only an unescaped end tag does.
    size_t close = FindNoCase(text, "/script>", open + 1);
    while (close != kNone && text[close - 1] == '\\')
      close = FindNoCase(text, "/script>", close + 1);
    if (close == kNone) {
      Run().error_count += 1;
      return kUnclosedScript;
    }
    const size_t end = close + 8;
    Region region{text.substr(open, end - open)};
    if (optimize) OptimizeScriptBlock(region.text);
    if (out.empty()) out.reserve(text.size());
    out.append(text, done, open - done);
    out += Marker(kScriptStore, scripts_.size());
    scripts_.push_back(std::move(region));
    done = end;
  }
  if (scripts_.size() == first) return kOk;
  out.append(text, done);
  text.swap(out);
  return kOk;
}

namespace {

// PLAINTEXT, LISTING, XMP and a bare PRE; `after_name` is just past the tag's
// name.
bool CountsTowardLimit(std::string_view text, size_t after_name, Preformatted kind) {
  if (kind == Preformatted::kTextarea) return false;
  if (kind != Preformatted::kPre) return true;
  size_t pos = after_name;
  while (pos < text.size() && IsHtmlSpace(text[pos])) ++pos;
  return pos >= text.size() || text[pos] == '>';
}

// What the byte after "<" may begin: a region, a marker or an HTML end
// tag; a slash needs the byte after it too. Most tags begin none of them.
enum : uint8_t { kBeginsNothing, kMayBegin, kSlash };
constexpr auto kRegionStart = [] {
  std::array<uint8_t, 256> start{};
  for (char c : std::string_view("plxtsh")) {
    start[static_cast<unsigned char>(c)] = kMayBegin;
    start[static_cast<unsigned char>(c - 'a' + 'A')] = kMayBegin;
  }
  start['@'] = start['%'] = kMayBegin;
  start['/'] = kSlash;
  return start;
}();

}  // namespace

// Out of line: the loop over every "<" stays small.
[[gnu::noinline]] unsigned RegionTags::StartBits(std::string_view text, size_t lt) {
  using packed::Pack;
  using packed::StartsWith;
  constexpr auto kind_bit = [](Preformatted kind) { return 1u << static_cast<unsigned>(kind); };
  // The bytes after "<" as one word: each name is one comparison.
  const uint64_t word = packed::FoldedWordAt(text, lt + 1);
  unsigned bits = 0;
  switch (word & 0xff) {
    case 'p':
      if (StartsWith(word, Pack("pre"))) bits |= kind_bit(Preformatted::kPre);
      // The one name longer than the word.
      if (StartsWith(word, Pack("plaintex")) && lt + 9 < text.size() &&
          LowerAscii(text[lt + 9]) == 't') {
        bits |= kind_bit(Preformatted::kPlaintext);
      }
      break;
    case 'l':
      if (StartsWith(word, Pack("listing"))) bits |= kind_bit(Preformatted::kListing);
      if (StartsWith(word, Pack("link"))) bits |= kLink;
      break;
    case 'x':
      if (StartsWith(word, Pack("xmp"))) bits |= kind_bit(Preformatted::kXmp);
      break;
    case 't':
      if (StartsWith(word, Pack("textarea"))) bits |= kind_bit(Preformatted::kTextarea);
      break;
    case 's':
      if (StartsWith(word, Pack("script"))) bits |= kScript;
      if (StartsWith(word, Pack("style"))) bits |= kStyle;
      break;
    case 'h':
      if (StartsWith(word, Pack("html>"))) bits |= kHtmlEnd;
      break;
    case '/':
      if (StartsWith(word, Pack("/html>"))) bits |= kHtmlEnd;
      break;
    case '@':
      bits |= kMarkerStart;
      break;
    case '%':
      bits |= kAspStart;
      break;
    default:
      break;
  }
  return bits;
}

RegionTags::RegionTags(std::string_view text) {
  const char* data = text.data();
  const size_t n = text.size();
  unsigned bits = 0;
  ForEachTagStart(text, [&](size_t lt) {
    if (lt + 1 >= n) return true;
    const uint8_t start = kRegionStart[static_cast<unsigned char>(data[lt + 1])];
    if (start == kBeginsNothing) return true;
    // Of the end tags only "</html>" counts.
    if (start == kSlash && !(lt + 2 < n && LowerAscii(data[lt + 2]) == 'h')) return true;
    bits |= StartBits(text, lt);
    return true;
  });
  bits_ = bits;
}

int32_t RegionStore::ProtectPreformatted(std::string& text, Preformatted kind) {
  const std::string start_tag = "<" + std::string(PreformattedName(kind));
  const std::string end_tag = "</" + std::string(PreformattedName(kind));
  const size_t first = pre_.size();
  std::string out;
  size_t done = 0;
  for (size_t open = FindTag(text, start_tag, 0); open != kNone;
       open = FindTag(text, start_tag, done)) {
    if (CountsTowardLimit(text, open + start_tag.size(), kind)) {
      if (limited_pre_ >= kMaxPreformattedBlocks) {
        Run().error_count += 1;
        return kTooManyPreformatted;
      }
      ++limited_pre_;
    }
    const size_t close = FindTag(text, end_tag, open);
    const size_t end = close == kNone ? kNone : text.find('>', close);
    if (end == kNone) {
      Run().error_count += 1;
      return kUnclosedPreformatted;
    }
    if (out.empty()) out.reserve(text.size());
    out.append(text, done, open - done);
    out += Marker(kind == Preformatted::kTextarea ? kTextareaStore : kPreStore, pre_.size());
    pre_.push_back(Region{text.substr(open, end + 1 - open)});
    done = end + 1;
  }
  if (pre_.size() == first) return kOk;
  out.append(text, done);
  text.swap(out);
  return kOk;
}

RegionStore::Region* RegionStore::RegionAt(std::string_view text, size_t at, size_t& end,
                                           bool& asp) {
  if (text.compare(at, prefix_.size(), prefix_) != 0) return nullptr;
  size_t pos = at + prefix_.size();
  if (pos >= text.size()) return nullptr;
  std::vector<Region>* store = nullptr;
  switch (text[pos]) {
    case kAspStore:
      store = &asp_;
      break;
    case kScriptStore:
      store = &scripts_;
      break;
    case kStyleStore:
      store = &style_;
      break;
    case kPreStore:
    case kTextareaStore:
      store = &pre_;
      break;
    default:
      return nullptr;
  }
  ++pos;
  // Slot numbers are written without leading zeros and stay below the
  // store's size, which keeps the number short.
  size_t slot = 0;
  const size_t digits_start = pos;
  while (pos < text.size() && IsDigit(text[pos]) && pos - digits_start < 10) {
    slot = slot * 10 + static_cast<size_t>(text[pos] - '0');
    ++pos;
  }
  const size_t digits = pos - digits_start;
  if (digits == 0 || (digits > 1 && text[digits_start] == '0')) return nullptr;
  if (text.compare(pos, kMarkerEnd.size(), kMarkerEnd) != 0) return nullptr;
  if (slot >= store->size() || (*store)[slot].restored) return nullptr;
  end = pos + kMarkerEnd.size();
  asp = store == &asp_;
  return &(*store)[slot];
}

// A region cut later can hold the markers of regions cut before it (a
// SCRIPT block with ASP parts, an XMP inside a PRE), so every region is
// expanded in turn. Each region is put back at most once, which bounds the
// work by the length of the result and rules out loops.
void RegionStore::Expand(std::string_view text, std::string& out) {
  size_t done = 0;
  for (size_t at = FindExactWide(text, prefix_); at != kNone;
       at = FindExactWide(text, prefix_, at + 1)) {
    size_t end = 0;
    bool asp = false;
    Region* region = RegionAt(text, at, end, asp);
    if (region == nullptr) continue;
    region->restored = true;
    out.append(text, done, at - done);
    if (asp) out += "<%";
    Expand(region->text, out);
    if (asp) out += "%>";
    done = end;
    at = end - 1;
  }
  out.append(text, done);
}

int32_t RegionStore::RestoreRegions(std::string& text) {
  // Nothing was cut: there is no marker to look for.
  if (asp_.empty() && scripts_.empty() && style_.empty() && pre_.empty()) return kOk;
  // The text comes back at most as long as the markers' text and every
  // region together.
  size_t size = text.size();
  for (const std::vector<Region>* store : {&asp_, &scripts_, &style_, &pre_}) {
    for (const Region& region : *store) size += region.text.size();
  }
  size += 4 * asp_.size();  // their "<%" and "%>"
  std::string out;
  out.reserve(size);
  Expand(text, out);
  text.swap(out);
  if (!style_.empty() && !style_[0].restored) return kStyleMarkerMissing;
  return kOk;
}

}  // namespace brevix
