#include "regions.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "block_optimizers.h"
#include "passes/fast_search.h"
#include "passes/html_elements.h"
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

namespace {

// PLAINTEXT, LISTING, XMP and a bare PRE; `after_name` is just past the tag's
// name.
bool CountsTowardLimit(std::string_view text, size_t after_name, RegionKind kind) {
  if (kind == RegionKind::kTextarea) return false;
  if (kind != RegionKind::kPre) return true;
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
    const unsigned found = StartBits(text, lt);
    if ((found & kRegionBits) != 0) last_region_start_ = lt;
    bits |= found;
    return true;
  });
  bits_ = bits;
}

namespace {

using Ending = RegionSpan::Ending;

// The elements whose start tag matters to the reading.
enum class Element : uint8_t {
  kOther,
  kScript,
  kStyle,
  kXmp,
  kTextarea,
  kTitle,
  kRawText,  // IFRAME, NOEMBED, NOFRAMES: text up to their end tag
  kPlaintext,
  kPre,
  kListing,
};

// Asked of every tag the reading passes, most of which name none: in line.
inline __attribute__((always_inline)) Element ElementNamed(std::string_view text, size_t name,
                                                           size_t name_end) {
  using packed::Pack;
  using packed::StartsWith;
  const size_t length = name_end - name;
  if (length < 3 || length > 9) return Element::kOther;
  switch (text[name] | 0x20) {
    case 'i':
    case 'l':
    case 'n':
    case 'p':
    case 's':
    case 't':
    case 'x':
      break;
    default:
      return Element::kOther;
  }
  const uint64_t word = packed::FoldedWordAt(text, name);
  switch (length) {
    case 3:
      if (StartsWith(word, Pack("pre"))) return Element::kPre;
      if (StartsWith(word, Pack("xmp"))) return Element::kXmp;
      break;
    case 5:
      if (StartsWith(word, Pack("style"))) return Element::kStyle;
      if (StartsWith(word, Pack("title"))) return Element::kTitle;
      break;
    case 6:
      if (StartsWith(word, Pack("script"))) return Element::kScript;
      if (StartsWith(word, Pack("iframe"))) return Element::kRawText;
      break;
    case 7:
      if (StartsWith(word, Pack("listing"))) return Element::kListing;
      if (StartsWith(word, Pack("noembed"))) return Element::kRawText;
      break;
    case 8:
      if (StartsWith(word, Pack("textarea"))) return Element::kTextarea;
      if (StartsWith(word, Pack("noframes"))) return Element::kRawText;
      break;
    case 9:
      if (StartsWith(word, Pack("plaintex")) && LowerAscii(text[name + 8]) == 't') {
        return Element::kPlaintext;
      }
      break;
    default:
      break;
  }
  return Element::kOther;
}

// One past the first ">" at or after `from`: the end of a "<!...>" or
// "<?...>" declaration and of a bogus comment; the text's end without one.
size_t AfterGt(std::string_view text, size_t from) {
  const size_t gt = FindByteWide(text, '>', from);
  return gt >= text.size() ? text.size() : gt + 1;
}

// One past the end of the comment whose "<!--" ends at `from`.
size_t CommentEnd(std::string_view text, size_t from) {
  const size_t n = text.size();
  // "<!-->" and "<!--->" are whole comments.
  if (from < n && text[from] == '>') return from + 1;
  if (MatchesNoCase(text, from, "->")) return from + 2;
  for (size_t at = from;; ++at) {
    at = FindExactWide(text, "--", at);
    if (at == kNone) return n;
    if (MatchesNoCase(text, at + 2, ">")) return at + 3;
    if (MatchesNoCase(text, at + 2, "!>")) return at + 4;
  }
}

struct ElementEnd {
  size_t end;
  Ending ending;
};

// Where an element ends whose end tag's name ends at `after_name`.
ElementEnd EndTagEnd(std::string_view text, size_t after_name) {
  const size_t close = TagClose(text, after_name);
  if (close >= text.size()) return {text.size(), Ending::kEndTagUnclosed};
  return {close + 1, Ending::kClosed};
}

// The end of an element whose content is text up to its own end tag
// (`lower` gives "</name"), the content beginning at `from`.
ElementEnd TextElementEnd(std::string_view text, std::string_view lower, size_t from) {
  const size_t at = FindEndTag(text, lower, from);
  if (at == kNone) return {text.size(), Ending::kNoEndTag};
  return EndTagEnd(text, at + lower.size());
}

// The end of a SCRIPT element whose content begins at `from`, escaped text
// and all.
ElementEnd ScriptEnd(std::string_view text, size_t from) {
  static const ElementInfo* const script = FindElement("script");
  const size_t end_tag = TextContentEnd(text, from, *script);
  if (end_tag == kNone) return {text.size(), Ending::kNoEndTag};
  return EndTagEnd(text, end_tag + 8);
}

// The ">" that ends a tag whose name ends at `name_end`: most tags have no
// attributes.
size_t TagEndAfterName(std::string_view text, size_t name_end) {
  return name_end < text.size() && text[name_end] == '>' ? name_end : TagClose(text, name_end);
}

// Where a tag's name that begins at `name` ends.
size_t NameEnd(std::string_view text, size_t name) {
  constexpr uint8_t kStop = tag_bytes::kSpace | tag_bytes::kSlash | tag_bytes::kGt;
  size_t at = name + 1;
  while (at < text.size() && (tag_bytes::Class(text[at]) & kStop) == 0) ++at;
  return at;
}

}  // namespace

std::vector<RegionSpan> ReadRegions(std::string_view text, size_t last_start,
                                    std::vector<RegionSpan>* titles) {
  std::vector<RegionSpan> spans;
  const size_t n = text.size();
  // The PRE and LISTING regions not yet ended, as indexes into `spans`.
  size_t open_pre = kNone;
  size_t open_listing = kNone;
  bool style_seen = false;
  // The PRE and LISTING elements open, innermost last, each with the span
  // it began or kNone: one nested in another of its kind is an element of
  // its own, which the first end tag of that kind ends, not the outer one.
  struct OpenElement {
    Element element;
    size_t span;
  };
  std::vector<OpenElement> open_elements;
  // How many of each are open: an end tag with none of its kind open ends
  // nothing, and needs no look through the others.
  size_t open_pres = 0;
  size_t open_listings = 0;
  const auto count = [&](Element element) -> size_t& {
    return element == Element::kPre ? open_pres : open_listings;
  };
  const auto open = [&](Element element, size_t& open_span, RegionKind kind, size_t lt) {
    size_t span = kNone;
    if (open_span == kNone) {
      span = open_span = spans.size();
      spans.push_back({lt, n, kind, Ending::kNoEndTag});
    }
    open_elements.push_back({element, span});
    ++count(element);
  };
  // An end tag closes the innermost open element of its name and every one
  // opened inside it.
  const auto close = [&](Element element, size_t end) {
    if (count(element) == 0) return;
    size_t depth = open_elements.size();
    while (open_elements[depth - 1].element != element) --depth;
    for (size_t i = depth - 1; i < open_elements.size(); ++i) {
      --count(open_elements[i].element);
      const size_t span = open_elements[i].span;
      if (span == kNone) continue;
      spans[span].end = end;
      spans[span].ending = Ending::kClosed;
      (spans[span].kind == RegionKind::kPre ? open_pre : open_listing) = kNone;
    }
    open_elements.resize(depth - 1);
  };
  size_t at = 0;
  while (at < n) {
    // Past the last name that may begin a region only the end of an open
    // PRE or LISTING is left to find.
    if (at > last_start && open_pre == kNone && open_listing == kNone) break;
    // Tags often follow each other directly or after one line end.
    size_t lt = at;
    if (text[lt] != '<' && !(++lt < n && text[lt] == '<')) lt = FindByteWide(text, '<', lt);
    if (lt + 1 >= n) break;
    const char next = text[lt + 1];
    if (IsAsciiLetter(next)) {
      const size_t name_end = NameEnd(text, lt + 1);
      const size_t gt = TagEndAfterName(text, name_end);
      // A tag that never ends holds the rest of the text.
      if (gt >= n) break;
      at = gt + 1;
      // An element whose content is text: the reading goes on after it,
      // and `region` records it.
      const auto text_element = [&](std::string_view end_tag, std::optional<RegionKind> region) {
        const ElementEnd end = TextElementEnd(text, end_tag, at);
        if (region) spans.push_back({lt, end.end, *region, end.ending});
        at = end.end;
      };
      switch (ElementNamed(text, lt + 1, name_end)) {
        case Element::kOther:
          break;
        case Element::kScript: {
          const ElementEnd end = ScriptEnd(text, at);
          spans.push_back({lt, end.end, RegionKind::kScript, end.ending});
          at = end.end;
          break;
        }
        case Element::kStyle:
          text_element("</style", style_seen ? std::nullopt : std::optional(RegionKind::kStyle));
          style_seen = true;
          break;
        case Element::kXmp:
          text_element("</xmp", RegionKind::kXmp);
          break;
        case Element::kTextarea:
          text_element("</textarea", RegionKind::kTextarea);
          break;
        case Element::kTitle: {
          const ElementEnd end = TextElementEnd(text, "</title", at);
          if (titles != nullptr)
            titles->push_back({lt, end.end, RegionKind::kTextarea, end.ending});
          at = end.end;
          break;
        }
        case Element::kRawText: {
          // The end tag is the element's own: "</iframe", "</noembed"...
          std::string end_tag = "</";
          for (size_t i = lt + 1; i < name_end; ++i) end_tag += LowerAscii(text[i]);
          text_element(end_tag, std::nullopt);
          break;
        }
        case Element::kPlaintext: {
          // Nothing ends it; an end tag after it only keeps the document
          // from being refused.
          const ElementEnd end = TextElementEnd(text, "</plaintext", at);
          spans.push_back({lt, n, RegionKind::kPlaintext,
                           end.ending == Ending::kClosed ? Ending::kClosed : Ending::kNoEndTag});
          at = n;
          break;
        }
        case Element::kPre:
          open(Element::kPre, open_pre, RegionKind::kPre, lt);
          break;
        case Element::kListing:
          open(Element::kListing, open_listing, RegionKind::kListing, lt);
          break;
      }
      continue;
    }
    if (next == '/') {
      if (lt + 2 >= n) break;
      if (IsAsciiLetter(text[lt + 2])) {
        const size_t name_end = NameEnd(text, lt + 2);
        const size_t gt = TagEndAfterName(text, name_end);
        if (gt >= n) {
          // The end tag never ends: an open region's end is unfinished.
          const Element element = ElementNamed(text, lt + 2, name_end);
          if (element == Element::kPre && open_pre != kNone) {
            spans[open_pre].ending = Ending::kEndTagUnclosed;
          } else if (element == Element::kListing && open_listing != kNone) {
            spans[open_listing].ending = Ending::kEndTagUnclosed;
          }
          break;
        }
        at = gt + 1;
        if (open_elements.empty()) continue;
        const Element element = ElementNamed(text, lt + 2, name_end);
        if (element == Element::kPre || element == Element::kListing) close(element, at);
      } else if (text[lt + 2] == '>') {
        at = lt + 3;  // "</>" is nothing
      } else {
        at = AfterGt(text, lt + 2);
      }
      continue;
    }
    if (next == '!') {
      at = MatchesNoCase(text, lt + 2, "--") ? CommentEnd(text, lt + 4) : AfterGt(text, lt + 2);
      continue;
    }
    if (next == '?') {
      at = AfterGt(text, lt + 2);
      continue;
    }
    at = lt + 1;
  }
  return spans;
}

int32_t RegionStore::CutAspBlocks(std::string& text, std::vector<size_t>& at) {
  std::string out;
  size_t done = 0;
  for (size_t open = text.find("<%"); open != kNone; open = text.find("<%", done)) {
    const size_t close = text.find("%>", open + 2);
    if (close == kNone) return kUnclosedScript;
    // One allocation for the whole text, not a doubling at every growth.
    if (out.empty()) out.reserve(text.size());
    out.append(text, done, open - done);
    at.push_back(out.size());
    out += Marker(kAspStore, asp_.size());
    asp_.push_back(Region{text.substr(open + 2, close - open - 2)});
    done = close + 2;
  }
  if (asp_.empty()) return kOk;
  out.append(text, done);
  text.swap(out);
  return kOk;
}

int32_t RegionStore::CutRegions(std::string& text, const RegionTags* tags) {
  // ASP blocks are taken out of the whole document first, also where they
  // stand inside a SCRIPT or STYLE block or a tag: the server runs them
  // before any browser reads the page.
  std::vector<size_t> asp_at;
  if (tags == nullptr || tags->HoldsAspStart()) {
    const int32_t code = CutAspBlocks(text, asp_at);
    if (code != kOk) return code;
  }
  bool any = tags == nullptr || tags->HoldsScript() || tags->HoldsStyle();
  for (Preformatted kind : kPreformattedKinds) any = any || tags->Holds(kind);
  // The cut of ASP blocks moves the names: the reading then goes to the end.
  const size_t last_start = tags == nullptr || !asp_at.empty() ? kNone : tags->LastRegionStart();
  // The titles matter only to the ASP blocks.
  std::vector<RegionSpan> titles;
  const std::vector<RegionSpan> spans =
      any || !asp_at.empty() ? ReadRegions(text, last_start, asp_at.empty() ? nullptr : &titles)
                             : std::vector<RegionSpan>();

  // An ASP block that a preformatted region or a title shows may be what
  // the page shows as written ("<%...%>" quoted in PRE, TEXTAREA or the
  // title): it stays as it is. The spans begin in order, so the furthest
  // end of those begun so far tells whether one covers a block.
  size_t next = 0;
  size_t next_title = 0;
  size_t covered_to = 0;
  for (size_t i = 0; i < asp_at.size(); ++i) {
    for (; next < spans.size() && spans[next].begin <= asp_at[i]; ++next) {
      const RegionKind kind = spans[next].kind;
      if (kind != RegionKind::kScript && kind != RegionKind::kStyle) {
        covered_to = std::max(covered_to, spans[next].end);
      }
    }
    for (; next_title < titles.size() && titles[next_title].begin <= asp_at[i]; ++next_title) {
      covered_to = std::max(covered_to, titles[next_title].end);
    }
    if (asp_at[i] < covered_to) {
      asp_[i].shown = true;
      holds_shown_asp_ = true;
    } else if (Run().options.ASPBlocks != 0) {
      OptimizeAspBlock(asp_[i].text);
    }
  }
  return CutSpans(text, spans);
}

namespace {

// The kinds in the order they are cut: a region inside one of a kind cut
// before its own stays in that one's text. Scripts and the style sheet come
// first, then the preformatted kinds, which share one store, in this order.
constexpr RegionKind kPreformattedCutOrder[] = {RegionKind::kPlaintext, RegionKind::kListing,
                                                RegionKind::kXmp, RegionKind::kPre,
                                                RegionKind::kTextarea};

size_t CutRank(RegionKind kind) {
  if (kind == RegionKind::kScript) return 0;
  if (kind == RegionKind::kStyle) return 1;
  return 2 + static_cast<size_t>(std::find(std::begin(kPreformattedCutOrder),
                                           std::end(kPreformattedCutOrder), kind) -
                                 std::begin(kPreformattedCutOrder));
}

}  // namespace

int32_t RegionStore::CutSpans(std::string& text, const std::vector<RegionSpan>& spans) {
  if (spans.empty()) return kOk;
  // Which spans are cut by themselves. Regions lie inside PRE and LISTING
  // only, and each inside wholly: the enclosing ones form a stack.
  std::vector<bool> own(spans.size(), true);
  std::vector<size_t> enclosing;
  for (size_t i = 0; i < spans.size(); ++i) {
    while (!enclosing.empty() && spans[enclosing.back()].end <= spans[i].begin) {
      enclosing.pop_back();
    }
    for (size_t outer : enclosing) {
      if (CutRank(spans[outer].kind) < CutRank(spans[i].kind)) own[i] = false;
    }
    enclosing.push_back(i);
  }

  RunState& run = Run();
  span_store_.assign(spans.size(), 0);
  span_slot_.assign(spans.size(), 0);
  size_t scripts = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].kind != RegionKind::kScript) continue;
    if (spans[i].ending != Ending::kClosed) {
      run.error_count += 1;
      return kUnclosedScript;
    }
    span_store_[i] = kScriptStore;
    span_slot_[i] = scripts++;
  }
  for (size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].kind != RegionKind::kStyle) continue;
    // Without an end tag the block is left to the passes like ordinary
    // text; an end tag without ">" encloses nothing to cut.
    if (spans[i].ending == Ending::kNoEndTag) run.error_count += 1;
    if (spans[i].ending == Ending::kClosed) span_store_[i] = kStyleStore;
  }
  size_t pre = 0;
  for (RegionKind kind : kPreformattedCutOrder) {
    for (size_t i = 0; i < spans.size(); ++i) {
      if (spans[i].kind != kind || !own[i]) continue;
      const size_t after_name = NameEnd(text, spans[i].begin + 1);
      if (CountsTowardLimit(text, after_name, kind)) {
        if (limited_pre_ >= kMaxPreformattedBlocks) {
          run.error_count += 1;
          return kTooManyPreformatted;
        }
        ++limited_pre_;
      }
      if (spans[i].ending != Ending::kClosed) {
        run.error_count += 1;
        return kUnclosedPreformatted;
      }
      span_store_[i] = kind == RegionKind::kTextarea ? kTextareaStore : kPreStore;
      span_slot_[i] = pre++;
    }
  }

  scripts_.resize(scripts);
  pre_.resize(pre);
  std::string out;
  out.reserve(text.size());
  Compose(text, spans, 0, 0, text.size(), out);
  text.swap(out);

  if (run.options.OptimizeScripts != 0) {
    for (Region& script : scripts_) OptimizeScriptBlock(script.text);
  }
  if (!style_.empty() && run.options.OptimizeStyleSheets != 0) OptimizeStyleBlock(style_[0].text);
  return kOk;
}

size_t RegionStore::Compose(std::string_view text, const std::vector<RegionSpan>& spans,
                            size_t first, size_t from, size_t to, std::string& out) {
  size_t done = from;
  size_t i = first;
  while (i < spans.size() && spans[i].begin < to) {
    const size_t span = i;
    const char store = span_store_[span];
    if (store == 0) {
      ++i;
      continue;
    }
    out.append(text, done, spans[span].begin - done);
    out += Marker(store, span_slot_[span]);
    Region region;
    i = Compose(text, spans, span + 1, spans[span].begin, spans[span].end, region.text);
    switch (store) {
      case kScriptStore:
        scripts_[span_slot_[span]] = std::move(region);
        break;
      case kStyleStore:
        style_.push_back(std::move(region));
        break;
      default:
        pre_[span_slot_[span]] = std::move(region);
        break;
    }
    done = spans[span].end;
  }
  out.append(text, done, to - done);
  return i;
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

void RegionStore::CountUnrestored() {
  unrestored_ = 0;
  for (const std::vector<Region>* store : {&asp_, &scripts_, &style_, &pre_}) {
    for (const Region& region : *store) unrestored_ += region.restored ? 0 : 1;
  }
}

// A region cut later can hold the markers of regions cut before it (a
// SCRIPT block with ASP parts, an XMP inside a PRE), so every region is
// expanded in turn. Each region is put back at most once, which bounds the
// work by the length of the result and rules out loops.
void RegionStore::Expand(std::string_view text, std::string& out, bool hold_shown_asp) {
  size_t done = 0;
  for (size_t at = unrestored_ == 0 ? kNone : FindExactWide(text, prefix_); at != kNone;
       at = unrestored_ == 0 ? kNone : FindExactWide(text, prefix_, at + 1)) {
    size_t end = 0;
    bool asp = false;
    Region* region = RegionAt(text, at, end, asp);
    // A held block keeps its marker, which the text around it carries along.
    if (region == nullptr || (hold_shown_asp && asp && region->shown)) continue;
    region->restored = true;
    --unrestored_;
    out.append(text, done, at - done);
    if (asp) out += "<%";
    Expand(region->text, out, hold_shown_asp);
    if (asp) out += "%>";
    done = end;
    at = end - 1;
  }
  out.append(text, done);
}

int32_t RegionStore::RestoreRegions(std::string& text, bool hold_shown_asp) {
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
  CountUnrestored();
  Expand(text, out, hold_shown_asp);
  text.swap(out);
  if (!style_.empty() && !style_[0].restored) return kStyleMarkerMissing;
  return kOk;
}

void RegionStore::RestoreHeldAspBlocks(std::string& text) {
  if (!holds_shown_asp_) return;
  std::string out;
  out.reserve(text.size());
  CountUnrestored();
  Expand(text, out, false);
  text.swap(out);
}

}  // namespace brevix
