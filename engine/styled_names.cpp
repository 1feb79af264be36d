#include "styled_names.h"

#include <sys/stat.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "passes/fast_search.h"
#include "passes/html_tags.h"
#include "passes/tag_scan.h"
#include "passes/whitespace_rules.h"
#include "run_state.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;

// The names the tag conversions read and write and the empty tag pass
// removes or merges, in lower case; a name's bit is 1 << its index.
constexpr std::string_view kNames[] = {"a",      "address", "b",    "big", "blink", "cite", "code",
                                       "dfn",    "em",      "font", "i",   "kbd",   "samp", "small",
                                       "strike", "strong",  "sub",  "sup", "tt",    "u",    "var"};
static_assert(std::size(kNames) <= 32);
constexpr uint32_t kAllNames = (uint32_t{1} << std::size(kNames)) - 1;

// The names that the whitespace and line passes take for block or table
// tags, next to which blanks and line ends render as nothing.
constexpr std::string_view kBlockNames[] = {
    "address", "blockquote", "body",  "br",       "caption", "center", "dd", "div", "dl",
    "dt",      "form",       "frame", "frameset", "h1",      "h2",     "h3", "h4",  "h5",
    "h6",      "head",       "hr",    "html",     "li",      "ol",     "p",  "pre", "table",
    "tbody",   "td",         "tfoot", "th",       "thead",   "title",  "tr", "ul"};
static_assert(std::size(kBlockNames) <= 64);
constexpr uint64_t kAllBlockNames = (uint64_t{1} << std::size(kBlockNames)) - 1;

// The attributes that a pass deletes ("border=0" of an image, "align=left"
// of a paragraph), whose elements it removes (a colour-only FONT) or whose
// values it rewrites (colour names).
constexpr std::string_view kAttributes[] = {"align",  "border",  "color",      "hspace",
                                            "vspace", "bgcolor", "bordercolor"};
constexpr uint32_t kAllAttributes = (uint32_t{1} << std::size(kAttributes)) - 1;

// Elements whose content the pipeline cuts out before the passes run: a
// sheet that keeps whitespace in them changes nothing the passes touch.
constexpr std::string_view kPreformattedNames[] = {"pre", "textarea", "xmp", "listing",
                                                   "plaintext"};

// Sheets are read up to this size each; a larger one sets every fact.
constexpr uint64_t kMaxSheetBytes = 1 << 20;
// Imports nest at most this deep; a deeper one sets every fact.
constexpr int kMaxImportDepth = 8;

template <typename Table>
int IndexOf(const Table& table, std::string_view name) {
  for (size_t i = 0; i < std::size(table); ++i) {
    if (name.size() == table[i].size() && MatchesNoCase(name, 0, table[i])) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

NameSet AllNames() {
  NameSet set;
  set.blocks = kAllBlockNames;
  set.inlines = kAllNames;
  set.others = true;
  set.with_attributes = true;
  set.all = true;
  return set;
}

StyleFacts AllFacts() {
  StyleFacts facts;
  facts.names = kAllNames;
  facts.whitespace_kept = true;
  facts.inline_blocks = kAllBlockNames;
  facts.attributes = kAllAttributes;
  facts.generated = AllNames();
  facts.flex = AllNames();
  facts.out_of_flow_blocks = kAllBlockNames;
  facts.blocks_left_by_attributes = kAllBlockNames;
  facts.empty_selected = true;
  facts.children_counted = true;
  return facts;
}

void Merge(NameSet& into, const NameSet& from) {
  into.blocks |= from.blocks;
  into.inlines |= from.inlines;
  into.others = into.others || from.others;
  into.with_attributes = into.with_attributes || from.with_attributes;
  into.all = into.all || from.all;
}

void Merge(StyleFacts& into, const StyleFacts& from) {
  into.names |= from.names;
  into.whitespace_kept = into.whitespace_kept || from.whitespace_kept;
  into.inline_blocks |= from.inline_blocks;
  into.attributes |= from.attributes;
  Merge(into.generated, from.generated);
  Merge(into.flex, from.flex);
  into.out_of_flow_blocks |= from.out_of_flow_blocks;
  into.blocks_left_by_attributes |= from.blocks_left_by_attributes;
  into.empty_selected = into.empty_selected || from.empty_selected;
  into.children_counted = into.children_counted || from.children_counted;
}

bool IsCssNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsCssSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsCssSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsCssSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The index after the string whose quote stands at `at`, or the end.
size_t SkipString(std::string_view css, size_t at) {
  const char quote = css[at];
  for (size_t i = at + 1; i < css.size(); ++i) {
    if (css[i] == '\\') {
      ++i;
    } else if (css[i] == quote || css[i] == '\n') {
      return i + 1;
    }
  }
  return css.size();
}

// The sheet with each comment made one blank: "/* <em> */" selects nothing.
std::string WithoutComments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  size_t i = 0;
  while (i < css.size()) {
    const char c = css[i];
    if (c == '"' || c == '\'') {
      const size_t end = SkipString(css, i);
      out.append(css, i, end - i);
      i = end;
    } else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const size_t close = css.find("*/", i + 2);
      out += ' ';
      i = close == kNone ? css.size() : close + 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The StyledNameBit bits of the names that stand in `css` as words that
// may be type selectors: not part of a longer name, a class, an id or a
// function. One walk over the words serves every name.
uint32_t NamedElements(std::string_view css) {
  uint32_t bits = 0;
  size_t i = 0;
  while (i < css.size()) {
    if (!IsCssNameChar(css[i])) {
      ++i;
      continue;
    }
    const size_t begin = i;
    while (i < css.size() && IsCssNameChar(css[i])) ++i;
    if (begin > 0 && (css[begin - 1] == '.' || css[begin - 1] == '#' || css[begin - 1] == '@' ||
                      css[begin - 1] == '\\')) {
      continue;
    }
    if (i < css.size() && css[i] == '(') continue;
    bits |= StyledNameBit(css.substr(begin, i - begin));
  }
  return bits;
}

// The attributes that an attribute selector ("[border]", "[align=left]",
// "[ns|color]") names anywhere in the sheet.
uint32_t NamedAttributes(std::string_view css) {
  uint32_t bits = 0;
  for (size_t at = css.find('['); at != kNone; at = css.find('[', at + 1)) {
    size_t i = at + 1;
    while (i < css.size() && IsCssSpace(css[i])) ++i;
    size_t begin = i;
    while (i < css.size() && (IsCssNameChar(css[i]) || css[i] == '|' || css[i] == '*')) {
      if (css[i] == '|') begin = i + 1;
      ++i;
    }
    bits |= SelectedAttributeBit(css.substr(begin, i - begin));
  }
  return bits;
}

// A declaration's value in lower case, without "!important" and blanks.
std::string LowerValue(std::string_view value) {
  value = Trim(value);
  const size_t bang = value.find('!');
  if (bang != kNone) value = Trim(value.substr(0, bang));
  std::string lower;
  lower.reserve(value.size());
  for (char c : value) lower += LowerAscii(c);
  return lower;
}

// Whether a value comes from elsewhere at the time it is used, so that
// reading it tells nothing: a custom property, the environment, an
// attribute.
bool Unreadable(std::string_view lower_value) {
  return lower_value.find("var(") != kNone || lower_value.find("env(") != kNone ||
         lower_value.find("attr(") != kNone;
}

// Whether whitespace renders as written under the value of "white-space"
// or of its longhand "white-space-collapse". A value that cannot be read
// may be "pre".
bool KeepsWhitespace(std::string_view property, std::string_view lower_value) {
  if (Unreadable(lower_value)) return true;
  if (property == "white-space-collapse") return lower_value != "collapse";
  return lower_value.find("pre") != kNone || lower_value.find("break-spaces") != kNone;
}

// Whether a "display" value still makes a block-level box, next to which
// no whitespace renders. Everything else (inline, contents, none, the
// table parts, the global keywords) may let it render.
bool MakesBlock(std::string_view lower_value) {
  for (std::string_view block :
       {"block", "list-item", "flex", "grid", "flow-root", "table", "block flow", "block flow-root",
        "block flex", "block grid", "block table", "block flow list-item", "flow list-item"}) {
    if (lower_value == block) return true;
  }
  return false;
}

// Whether a "display" value makes a flex or grid container, the old
// prefixed forms included; a value that cannot be read may.
bool MakesFlexOrGrid(std::string_view lower_value) {
  return lower_value.find("flex") != kNone || lower_value.find("grid") != kNone ||
         lower_value.find("box") != kNone || Unreadable(lower_value);
}

// Whether a "position" value takes the element out of the flow of text.
bool LeavesFlow(std::string_view lower_value) {
  return lower_value.find("absolute") != kNone || lower_value.find("fixed") != kNone ||
         Unreadable(lower_value);
}

bool IsCombinator(char c) {
  return IsCssSpace(c) || c == '>' || c == '+' || c == '~';
}

// Walks `selector` from `from` and gives `stop` each index that stands
// outside strings, parentheses and brackets (an opening one included);
// returns the first index that `stop` takes, or the selector's size.
template <typename Stop>
size_t FindAtTopLevel(std::string_view selector, size_t from, Stop stop) {
  int depth = 0;
  for (size_t i = from; i < selector.size(); ++i) {
    const char c = selector[i];
    if (c == '"' || c == '\'') {
      i = SkipString(selector, i) - 1;
      continue;
    }
    if (depth == 0 && stop(i)) return i;
    if (c == '(' || c == '[') {
      ++depth;
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return selector.size();
}

// A selector's subject (its last compound) as far as the facts care.
struct Subject {
  // The element name in lower case; empty when the subject has no type
  // selector ("*", ".x", "#id", "[attr]", ":hover" alone) and may be any
  // element.
  std::string name;
  // A class, an id or an attribute outside parentheses: an element
  // without attributes never matches.
  bool needs_attributes = false;
  // "::before", "::after", "::marker" or their one-colon forms.
  bool generates = false;
};

Subject SubjectOf(std::string_view selector) {
  size_t subject = 0;
  FindAtTopLevel(selector, 0, [&](size_t i) {
    if (IsCombinator(selector[i])) subject = i + 1;
    return false;
  });
  const std::string_view compound = selector.substr(subject);
  Subject found;
  found.generates = FindNoCase(compound, ":before", 0) != kNone ||
                    FindNoCase(compound, ":after", 0) != kNone ||
                    FindNoCase(compound, ":marker", 0) != kNone;
  found.needs_attributes = FindAtTopLevel(compound, 0, [&](size_t i) {
                             const char c = compound[i];
                             return c == '.' || c == '#' || c == '[';
                           }) < compound.size();
  size_t begin = 0;
  size_t end = 0;
  while (end < compound.size() && (IsCssNameChar(compound[end]) || compound[end] == '|')) {
    if (compound[end] == '|') begin = end + 1;
    ++end;
  }
  // A name must begin with a letter; "\" escapes and the like are unknown.
  if (end == begin || !((compound[begin] >= 'a' && compound[begin] <= 'z') ||
                        (compound[begin] >= 'A' && compound[begin] <= 'Z'))) {
    return found;
  }
  if (end < compound.size() && compound[end] == '\\') return found;
  for (size_t i = begin; i < end; ++i) found.name += LowerAscii(compound[i]);
  return found;
}

// Whether a compound selector holds a type selector.
bool HasTypeName(std::string_view compound) {
  size_t begin = 0;
  size_t end = 0;
  while (end < compound.size() &&
         (IsCssNameChar(compound[end]) || compound[end] == '|' || compound[end] == '*')) {
    if (compound[end] == '|') begin = end + 1;
    ++end;
  }
  return end > begin && end <= compound.size() &&
         ((compound[begin] >= 'a' && compound[begin] <= 'z') ||
          (compound[begin] >= 'A' && compound[begin] <= 'Z')) &&
         (end == compound.size() || compound[end] != '\\');
}

// Whether a selector counts the siblings or children of an element it
// cannot name: a compound without a type selector that asks for a child
// position, follows a child or sibling combinator, or precedes a sibling
// combinator. Such a selector may start or stop matching anywhere once
// an element goes.
bool CountsChildren(std::string_view selector) {
  bool previous_typeless = false;
  size_t i = 0;
  while (i < selector.size()) {
    char combinator = 0;
    while (i < selector.size() && IsCombinator(selector[i])) {
      if (!IsCssSpace(selector[i])) combinator = selector[i];
      ++i;
    }
    const bool sibling = combinator == '+' || combinator == '~';
    if (previous_typeless && sibling) return true;
    if (i >= selector.size()) break;
    const size_t begin = i;
    i = FindAtTopLevel(selector, i, [&](size_t at) { return IsCombinator(selector[at]); });
    const std::string_view compound = selector.substr(begin, i - begin);
    previous_typeless = !HasTypeName(compound);
    if (!previous_typeless) continue;
    // Combinators inside ":is()" or ":has()" count as well.
    if (sibling || combinator == '>' || compound.find_first_of(">+~") != kNone) return true;
    for (std::string_view position :
         {":first-child", ":last-child", ":only-child", ":nth-child", ":nth-last-child"}) {
      if (FindNoCase(compound, position, 0) != kNone) return true;
    }
  }
  return false;
}

void AddSubject(NameSet& set, const Subject& subject) {
  if (subject.name.empty()) {
    (subject.needs_attributes ? set.with_attributes : set.all) = true;
    return;
  }
  const uint64_t block = BlockNameBit(subject.name);
  const uint32_t styled = StyledNameBit(subject.name);
  set.blocks |= block;
  set.inlines |= styled;
  if (block == 0 && styled == 0) set.others = true;
}

// Whether a property may give an element a box of its own that shows
// where it stands, empty or not, and that two elements side by side do not
// share: edges, a background, a block, floating or moved box, or a line
// height of its own (an empty inline box still raises its line).
bool MayShowOwnBox(std::string_view property) {
  if (property == "border-collapse" || property == "border-spacing") return false;
  for (std::string_view prefix : {"margin", "padding", "border", "background", "outline"}) {
    if (property.starts_with(prefix)) return true;
  }
  for (std::string_view name : {"box-shadow", "display", "float", "position", "font", "font-size",
                                "line-height", "vertical-align"}) {
    if (property == name) return true;
  }
  return false;
}

// Whether every word of a value of such a property leaves the box as an
// inline element has it anyway: zero lengths, "none", "transparent", the
// keywords that restore the initial value, and the values of an inline
// box on the baseline.
bool SetsNoOwnBox(std::string_view property, std::string_view lower_value) {
  const bool inherited = property.starts_with("font") || property == "line-height";
  size_t i = 0;
  while (i < lower_value.size()) {
    while (i < lower_value.size() && IsCssSpace(lower_value[i])) ++i;
    const size_t begin = i;
    while (i < lower_value.size() && !IsCssSpace(lower_value[i])) ++i;
    const std::string_view word = lower_value.substr(begin, i - begin);
    if (word.empty()) break;
    size_t digits = 0;
    while (digits < word.size() && (word[digits] == '0' || word[digits] == '.')) ++digits;
    const bool zero =
        digits > 0 && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz%", digits) == kNone;
    if (zero && !inherited) continue;
    if (word == "unset" || (word == "inherit" && inherited)) continue;
    if (inherited) return false;
    if (word == "none" || word == "transparent" || word == "initial" || word == "inline" ||
        word == "static" || word == "baseline") {
      continue;
    }
    return false;
  }
  return true;
}

// Adds what the declarations of a rule say about the elements its prelude
// selects, and what its selectors count. `prelude` empty stands for an
// element's own style attribute: the element `own_name`.
void ReadDeclarations(std::string_view prelude, std::string_view own_name,
                      std::string_view declarations, StyleFacts& facts) {
  bool keeps_whitespace = false;
  bool may_be_inline = false;
  bool flex = false;
  bool leaves_flow = false;
  bool content = false;
  bool hidden = false;
  bool block_level = false;
  bool own_box = false;
  size_t start = 0;
  for (size_t i = 0; i <= declarations.size(); ++i) {
    if (i < declarations.size()) {
      const char c = declarations[i];
      if (c == '"' || c == '\'') {
        i = SkipString(declarations, i) - 1;
        continue;
      }
      if (c != ';') continue;
    }
    const std::string_view declaration = declarations.substr(start, i - start);
    start = i + 1;
    const size_t colon = declaration.find(':');
    if (colon == kNone) continue;
    std::string property;
    for (char c : Trim(declaration.substr(0, colon))) property += LowerAscii(c);
    const bool box = MayShowOwnBox(property);
    const bool whitespace = property == "white-space" || property == "white-space-collapse";
    if (!box && !whitespace && property != "content") continue;
    const std::string value = LowerValue(declaration.substr(colon + 1));
    own_box = own_box || (box && !SetsNoOwnBox(property, value));
    if (property == "display") {
      may_be_inline = may_be_inline || !MakesBlock(value);
      flex = flex || MakesFlexOrGrid(value);
      hidden = hidden || value == "none";
      block_level = block_level || MakesBlock(value);
    } else if (property == "float") {
      leaves_flow = leaves_flow || value != "none";
    } else if (property == "position") {
      leaves_flow = leaves_flow || LeavesFlow(value);
    } else if (property == "content") {
      content = content || (value != "none" && value != "normal");
    } else if (whitespace) {
      keeps_whitespace = keeps_whitespace || KeepsWhitespace(property, value);
    }
  }
  // Generated content shows unless it makes no box, or a block-level box
  // in the flow, next to which blanks show no more than next to a block.
  const bool generates = content && !hidden && (!block_level || leaves_flow);

  auto subject = [&](const Subject& s) {
    const std::string_view name = s.name;
    if (keeps_whitespace && IndexOf(kPreformattedNames, name) < 0) facts.whitespace_kept = true;
    if (may_be_inline) facts.inline_blocks |= name.empty() ? kAllBlockNames : BlockNameBit(name);
    if (flex) AddSubject(facts.flex, s);
    if (leaves_flow) facts.out_of_flow_blocks |= name.empty() ? kAllBlockNames : BlockNameBit(name);
    if (generates && s.generates) AddSubject(facts.generated, s);
    // A selector that names no element ("*", "p *", ":not(i)") reaches
    // every element without attributes it may match, as if it named each.
    if (own_box && name.empty() && !s.needs_attributes && !s.generates) facts.names = kAllNames;
  };
  if (prelude.empty()) {
    if (keeps_whitespace || may_be_inline || flex || leaves_flow) {
      Subject own;
      for (char c : own_name) own.name += LowerAscii(c);
      subject(own);
    }
    return;
  }
  const bool declares =
      keeps_whitespace || may_be_inline || flex || leaves_flow || generates || own_box;
  if (!declares && facts.children_counted) return;
  // Each selector of the list has a subject of its own.
  for (size_t begin = 0; begin <= prelude.size();) {
    const size_t comma =
        FindAtTopLevel(prelude, begin, [&](size_t i) { return prelude[i] == ','; });
    const std::string_view selector = Trim(prelude.substr(begin, comma - begin));
    if (!facts.children_counted && CountsChildren(selector)) facts.children_counted = true;
    if (declares) subject(SubjectOf(selector));
    begin = comma + 1;
  }
}

// The index after the block whose "{" stands at `open`: after its matching
// "}", or the end.
size_t BlockEnd(std::string_view css, size_t open) {
  int depth = 0;
  for (size_t i = open; i < css.size(); ++i) {
    const char c = css[i];
    if (c == '"' || c == '\'') {
      i = SkipString(css, i) - 1;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i + 1;
    }
  }
  return css.size();
}

// The URL of an "@import" statement, or empty.
std::string_view ImportUrl(std::string_view statement) {
  std::string_view rest = Trim(statement.substr(7));
  if (MatchesNoCase(rest, 0, "url(")) {
    rest = Trim(rest.substr(4));
    const size_t close = rest.find(')');
    if (close == kNone) return {};
    rest = Trim(rest.substr(0, close));
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
      if (rest.size() < 2 || rest.back() != rest.front()) return {};
      return rest.substr(1, rest.size() - 2);
    }
    return rest;
  }
  if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return {};
  const size_t close = rest.find(rest.front(), 1);
  return close == kNone ? std::string_view{} : rest.substr(1, close - 1);
}

// Whether `prelude` opens a conditional group, whose block holds rules.
bool OpensGroup(std::string_view prelude) {
  if (prelude.empty() || prelude.front() != '@') return false;
  for (std::string_view group : {"@media", "@supports", "@layer", "@container", "@scope",
                                 "@document", "@-moz-document", "@starting-style"}) {
    if (MatchesNoCase(prelude, 0, group)) return true;
  }
  return false;
}

class SheetReader {
 public:
  // `base` is the folder that relative URLs start from; empty when they
  // cannot be resolved.
  explicit SheetReader(std::string base) : base_(std::move(base)) {}

  // Adds the facts of one sheet's text.
  void ReadSheet(std::string_view css, std::string_view base, int depth) {
    const std::string clean = WithoutComments(css);
    for (std::string_view empty : {":empty", ":blank", "only-whitespace"}) {
      if (FindNoCase(clean, empty, 0) != kNone) facts_.empty_selected = true;
    }
    // A structural pseudo-class that counts by type sees every renamed or
    // removed element, whatever the selector's own names.
    if (FindNoCase(clean, "-of-type", 0) != kNone) {
      facts_.names = kAllNames;
    } else {
      facts_.names |= NamedElements(clean);
    }
    facts_.attributes |= NamedAttributes(clean);
    ReadRules(clean, base, depth);
  }

  // Adds the facts of the linked or imported sheet at `url`.
  void ReadLinked(std::string_view url, std::string_view base, int depth) {
    std::string path;
    std::string text;
    if (depth > kMaxImportDepth || !Resolve(url, base, path) || !ReadSmallFile(path, text)) {
      Merge(facts_, AllFacts());
      return;
    }
    const size_t slash = path.rfind('/');
    ReadSheet(text, std::string_view(path).substr(0, slash == kNone ? 0 : slash + 1), depth + 1);
  }

  const std::string& base() const { return base_; }
  StyleFacts& facts() { return facts_; }

 private:
  void ReadRules(std::string_view css, std::string_view base, int depth) {
    size_t start = 0;
    size_t i = 0;
    while (i < css.size()) {
      const char c = css[i];
      if (c == '"' || c == '\'') {
        i = SkipString(css, i);
        continue;
      }
      if (c == ';' || c == '}') {
        Statement(Trim(css.substr(start, i - start)), base, depth);
        start = ++i;
        continue;
      }
      if (c != '{') {
        ++i;
        continue;
      }
      const std::string_view prelude = Trim(css.substr(start, i - start));
      // Conditional groups hold rules, read as if the group were not there:
      // the "}" that ends one ends a statement as at the top level does. So
      // groups nest as deep as a sheet likes at no cost of stack or time.
      if (OpensGroup(prelude)) {
        start = ++i;
        continue;
      }
      const size_t end = BlockEnd(css, i);
      const std::string_view body = css.substr(i + 1, end - i - 1 - (css[end - 1] == '}'));
      // Other at-rules (fonts, pages, keyframes) select no element.
      if (prelude.empty() || prelude.front() != '@') ReadRule(prelude, body);
      start = i = end;
    }
    Statement(Trim(css.substr(start)), base, depth);
  }

  // Adds the facts of a style rule.
  void ReadRule(std::string_view prelude, std::string_view body) {
    if (body.find('{') == kNone) {
      ReadDeclarations(prelude, "", body, facts_);
      return;
    }
    // Nested rules may select anything relative to the outer ones; their
    // declarations count for every element.
    std::string flat(body);
    for (char& f : flat) {
      if (f == '{' || f == '}') f = ';';
    }
    // Their selectors are not told from declarations: any of them may
    // count children or generate content.
    if (flat.find_first_of(">+~") != kNone || FindNoCase(flat, "-child", 0) != kNone) {
      facts_.children_counted = true;
    }
    const bool pseudo = FindNoCase(flat, ":before", 0) != kNone ||
                        FindNoCase(flat, ":after", 0) != kNone ||
                        FindNoCase(flat, ":marker", 0) != kNone;
    ReadDeclarations(pseudo ? "*::before" : "*", "", flat, facts_);
  }

  void Statement(std::string_view statement, std::string_view base, int depth) {
    if (!MatchesNoCase(statement, 0, "@import")) return;
    ReadLinked(ImportUrl(statement), base, depth);
  }

  // The file that a relative URL names. Absolute URLs, root-relative paths
  // and anything with escapes or a query are not followed.
  static bool Resolve(std::string_view url, std::string_view base, std::string& path) {
    url = Trim(url);
    if (base.empty() || url.empty() || url.front() == '/' ||
        url.find_first_of(":?#%&\\") != kNone) {
      return false;
    }
    path.assign(base);
    path.append(url);
    return true;
  }

  static bool ReadSmallFile(const std::string& path, std::string& text) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > kMaxSheetBytes) {
      return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && text.size() <= kMaxSheetBytes;
  }

  std::string base_;
  StyleFacts facts_;
};

bool AttributeIs(std::string_view text, const TagAttribute& attr, std::string_view lower) {
  return attr.name_end - attr.name == lower.size() && MatchesNoCase(text, attr.name, lower);
}

// Reads the LINK tag at `tag`: whether it brings in a style sheet, and
// its address. A sheet preloaded with a handler for its loading is one
// too: the handler makes it a style sheet.
bool LinksStyleSheet(std::string_view text, const HtmlTag& tag, std::string_view& href) {
  bool sheet = false;
  bool preload = false;
  bool as_style = false;
  bool onload = false;
  size_t at = tag.name_end;
  TagAttribute attr;
  while (NextAttribute(text, &at, &attr)) {
    const std::string_view value = text.substr(attr.value, attr.value_end - attr.value);
    if (AttributeIs(text, attr, "rel")) {
      sheet = sheet || FindNoCase(value, "stylesheet", 0) != kNone;
      preload = preload || FindNoCase(value, "preload", 0) != kNone;
    } else if (AttributeIs(text, attr, "as")) {
      as_style = as_style || FindNoCase(value, "style", 0) != kNone;
    } else if (AttributeIs(text, attr, "onload")) {
      onload = true;
    } else if (AttributeIs(text, attr, "href") && href.data() == nullptr) {
      href = value;
    }
  }
  return sheet || (preload && as_style && onload);
}

// Whether the text makes a STYLE or LINK element of its own
// (createElement("style")), which a script fills with a sheet or points at
// one as it likes.
bool CreatesStyleElement(std::string_view text) {
  constexpr std::string_view kCreate = "createelement";
  for (size_t at = FindNoCase(text, kCreate, 0); at != kNone;
       at = FindNoCase(text, kCreate, at + 1)) {
    size_t i = at + kCreate.size();
    while (i < text.size() && IsHtmlSpace(text[i])) ++i;
    if (i == text.size() || text[i] != '(') continue;
    ++i;
    while (i < text.size() && IsHtmlSpace(text[i])) ++i;
    if (i == text.size() || (text[i] != '"' && text[i] != '\'' && text[i] != '`')) continue;
    const char quote = text[i++];
    for (std::string_view name : {"style", "link"}) {
      const size_t end = i + name.size();
      if (end < text.size() && MatchesNoCase(text, i, name) && text[end] == quote) return true;
    }
  }
  return false;
}

// Whether the content of a SCRIPT element may write a style sheet into
// the page as markup or through an element it makes; what it writes cannot
// be read here.
bool WritesStyleSheet(std::string_view script) {
  // Most scripts never name a style: one search passes them. A LINK a
  // script makes brings in a sheet only with "stylesheet" in its "rel".
  const size_t style = FindNoCase(script, "style", 0);
  if (style == kNone) return false;
  if (CreatesStyleElement(script)) return true;
  if (FindNoCase(script, "<style", style - (style > 0)) == kNone &&
      FindNoCase(script, "stylesheet", style) == kNone) {
    return false;
  }
  for (std::string_view writer : {"write", "innerhtml", "outerhtml", "insertadjacenthtml"}) {
    if (FindNoCase(script, writer, 0) != kNone) return true;
  }
  return false;
}

// Whether the document sets a base address, which relative links follow.
bool HasBase(std::string_view document) {
  size_t at = 0;
  HtmlTag tag;
  while (NextTag(document, &at, &tag)) {
    if (!tag.is_end_tag && TagNameIs(document, tag, "base")) return true;
  }
  return false;
}

// Whether a name of `size` bytes stands at `at` as an attribute name may:
// after whitespace, "/" or a quoted value, and before whitespace, "=", "/"
// or ">".
bool MayBeAttributeAt(std::string_view text, size_t at, size_t size) {
  const size_t end = at + size;
  return at > 0 &&
         (IsHtmlSpace(text[at - 1]) || text[at - 1] == '/' || text[at - 1] == '"' ||
          text[at - 1] == '\'') &&
         (end == text.size() || IsHtmlSpace(text[end]) || text[end] == '=' || text[end] == '/' ||
          text[end] == '>');
}

// What a look back from an attribute name at `at` tells of its tag: the
// tag's name when the last "<" before it starts a name and the attribute
// stands in that tag, outside its quoted values; "-" when a ">" ends that
// tag before the attribute, or no tag begins there. Empty when the
// attribute seems to stand inside a quoted value: then either it does, or
// that "<" itself stands in one, and only reading the tags in order tells.
std::string_view TagNameBefore(std::string_view text, size_t at) {
  const size_t lt = text.rfind('<', at);
  if (lt == kNone) return "-";
  size_t i = lt + 1;
  while (i < text.size() &&
         ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z') ||
          (text[i] >= '0' && text[i] <= '9'))) {
    ++i;
  }
  if (i == lt + 1) return "-";
  char quote = 0;
  for (size_t q = i; q < at; ++q) {
    const char c = text[q];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return "-";
    }
  }
  return quote != 0 ? std::string_view() : text.substr(lt + 1, i - lt - 1);
}

// Calls `visit(at)` for each place of `text` where "dd" or "gn" begins, in
// any case: the rarer letters of "hidden" and "align" (text is full of "hi"
// and "al"). One pass over the document serves both names.
#if defined(WEBBREVIX_SCAN_AVX2)
// The places among the thirty-two from `p` where "dd" or "gn" begins.
__attribute__((target("avx2"))) inline __m256i RarePairs(const char* p) {
  const __m256i fold = _mm256_set1_epi8(0x20);
  const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), fold);
  const __m256i b =
      _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), fold);
  const __m256i d = _mm256_set1_epi8('d');
  return _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(a, d), _mm256_cmpeq_epi8(b, d)),
                         _mm256_and_si256(_mm256_cmpeq_epi8(a, _mm256_set1_epi8('g')),
                                          _mm256_cmpeq_epi8(b, _mm256_set1_epi8('n'))));
}

// Sixty-four places a round, most of which hold neither; the index where
// the narrower loop goes on.
template <typename Visit>
__attribute__((target("avx2"))) size_t ForEachRarePairWide(std::string_view text, Visit& visit) {
  const char* data = text.data();
  const size_t n = text.size();
  size_t i = 0;
  // Every load stays inside the text: the last ends at i + 65 <= n.
  for (; i + 65 <= n; i += 64) {
    const __m256i low = RarePairs(data + i);
    const __m256i high = RarePairs(data + i + 32);
    const __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any)) continue;
    uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
                    (uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32);
    while (mask != 0) {
      visit(i + static_cast<size_t>(__builtin_ctzll(mask)));
      mask &= mask - 1;
    }
  }
  return i;
}
#endif

template <typename Visit>
void ForEachRarePair(std::string_view text, Visit&& visit) {
  size_t i = 0;
#if defined(WEBBREVIX_SCAN_AVX2)
  if (scan_avx2::Available()) i = ForEachRarePairWide(text, visit);
#endif
  for (; i + 1 < text.size(); ++i) {
    const char a = static_cast<char>(text[i] | 0x20);
    const char b = static_cast<char>(text[i + 1] | 0x20);
    if ((a == 'd' && b == 'd') || (a == 'g' && b == 'n')) visit(i);
  }
}

// Whether an "align" at `at` has the value "left" or "right".
bool AlignsLeftOrRight(std::string_view document, size_t at) {
  size_t i = at + 5;
  while (i < document.size() && IsHtmlSpace(document[i])) ++i;
  if (i == document.size() || document[i] != '=') return false;
  ++i;
  while (i < document.size() &&
         (IsHtmlSpace(document[i]) || document[i] == '"' || document[i] == '\'')) {
    ++i;
  }
  return MatchesNoCase(document, i, "left") || MatchesNoCase(document, i, "right");
}

// The blocks_left_by_attributes that a look at each "hidden" and "align"
// tells; `unsure` when a tag must be read in order to tell.
uint64_t BlocksLeftAtAGlance(std::string_view document, bool& unsure) {
  uint64_t bits = 0;
  ForEachRarePair(document, [&](size_t pair) {
    if ((document[pair] | 0x20) == 'd') {
      if (pair < 2) return;
      const size_t at = pair - 2;
      if (!MatchesNoCase(document, at, "hidden") || !MayBeAttributeAt(document, at, 6)) return;
      const std::string_view name = TagNameBefore(document, at);
      if (name.empty()) unsure = true;
      bits |= BlockNameBit(name);
      return;
    }
    if (pair < 3) return;
    const size_t at = pair - 3;
    if (!MatchesNoCase(document, at, "align") || !MayBeAttributeAt(document, at, 5) ||
        !AlignsLeftOrRight(document, at)) {
      return;
    }
    const std::string_view name = TagNameBefore(document, at);
    if (name.empty()) unsure = true;
    if (name.size() == 5 && MatchesNoCase(name, 0, "table")) bits |= BlockNameBit(name);
  });
  return bits;
}

// Whether "style" stands somewhere as an attribute name with a value.
bool MayHoldStyleAttribute(std::string_view document) {
  for (size_t at = FindNoCase(document, "style", 0); at != kNone;
       at = FindNoCase(document, "style", at + 1)) {
    size_t i = at + 5;
    while (i < document.size() && IsHtmlSpace(document[i])) ++i;
    if (i < document.size() && document[i] == '=') return true;
  }
  return false;
}

}  // namespace

uint32_t StyledNameBit(std::string_view name) {
  const int i = IndexOf(kNames, name);
  return i < 0 ? 0 : uint32_t{1} << i;
}

uint64_t BlockNameBit(std::string_view name) {
  const int i = IndexOf(kBlockNames, name);
  return i < 0 ? 0 : uint64_t{1} << i;
}

uint64_t BlockNameBit(const TagInfo* tag) {
  // Asked of every block tag a block holds: the names are looked up once.
  static const auto bits = [] {
    std::array<uint64_t, kTagCount> by_tag{};
    for (size_t i = 0; i < std::size(kBlockNames); ++i) {
      if (const TagInfo* known = FindTag(kBlockNames[i]))
        by_tag[TagIndex(known)] = uint64_t{1} << i;
    }
    return by_tag;
  }();
  return bits[TagIndex(tag)];
}

uint32_t SelectedAttributeBit(std::string_view name) {
  const int i = IndexOf(kAttributes, name);
  return i < 0 ? 0 : uint32_t{1} << i;
}

uint64_t BlocksLeftByAttributes(std::string_view document) {
  // Most documents hold neither attribute, and most tags that do can be
  // told by a look back; the tags are read in order only where a quoted
  // value stands between.
  bool unsure = false;
  const uint64_t glance = BlocksLeftAtAGlance(document, unsure);
  if (!unsure) return glance;
  uint64_t bits = 0;
  size_t at = 0;
  HtmlTag tag;
  while (NextTag(document, &at, &tag)) {
    if (tag.is_end_tag || tag.name_end + 1 >= tag.end) continue;
    const std::string_view name = document.substr(tag.name, tag.name_end - tag.name);
    if (!Has(FindTag(name), kBlockTag | kStructuralTag)) continue;
    const uint64_t bit = BlockNameBit(name);
    if ((bits & bit) == 0 &&
        OwnAttributesTakeOutOfLine(document, tag.name_end, TagNameIs(document, tag, "table"))) {
      bits |= bit;
    }
  }
  return bits;
}

StyleFacts ReadStyleFacts(std::string_view document, std::string_view document_path) {
  return ReadStyleFacts(document, document_path,
                        {HoldsNoCase(document, "<link"), HoldsNoCase(document, "<style"),
                         HoldsNoCase(document, "<script")});
}

namespace {

// Everything ReadStyleFacts tells but blocks_left_by_attributes.
StyleFacts ReadSheetFacts(std::string_view document, std::string_view document_path,
                          StyleTagStarts starts) {
  std::string base;
  const size_t slash = document_path.rfind('/');
  if (!document_path.empty()) {
    base = slash == kNone ? "./" : std::string(document_path.substr(0, slash + 1));
  }
  // A base address moves every relative link elsewhere.
  if (!base.empty() && FindNoCase(document, "<base", 0) != kNone && HasBase(document)) {
    base.clear();
  }
  SheetReader reader(base);
  StyleFacts& facts = reader.facts();
  // Style attributes are rare, and one tells something only through a
  // "display", "white-space", "float" or "position" declaration (a comment inside the property
  // name cuts it apart, it never joins one). Whether the document may hold
  // one is asked only when it matters: a linked sheet that cannot be read
  // sets every fact before most documents hold a tag with a style.
  enum class Maybe : uint8_t { kUnknown, kNo, kYes } attributes = Maybe::kUnknown;
  auto may_hold_attributes = [&] {
    if (attributes == Maybe::kUnknown) {
      attributes =
          MayHoldStyleAttribute(document) &&
                  (HoldsNoCase(document, "display") || HoldsNoCase(document, "white-space") ||
                   HoldsNoCase(document, "float") || HoldsNoCase(document, "position"))
              ? Maybe::kYes
              : Maybe::kNo;
    }
    return attributes == Maybe::kYes;
  };
  // Otherwise only STYLE tags, LINK tags whose "rel" names a style sheet
  // and scripts that make either element tell anything.
  if (!(starts.link && (HoldsNoCase(document, "stylesheet") || HoldsNoCase(document, "preload"))) &&
      !starts.style && !may_hold_attributes() &&
      !(starts.script && CreatesStyleElement(document))) {
    return facts;
  }
  const StyleFacts all = AllFacts();
  size_t at = 0;
  HtmlTag tag;
  while (facts != all && NextTag(document, &at, &tag)) {
    if (tag.is_end_tag) continue;
    if (TagNameIs(document, tag, "link")) {
      std::string_view href;
      if (LinksStyleSheet(document, tag, href)) reader.ReadLinked(href, reader.base(), 0);
      continue;
    }
    // NextTag passed over the content of STYLE and SCRIPT, escaped text
    // and all: it ends where the reading goes on.
    if (TagNameIs(document, tag, "style")) {
      reader.ReadSheet(document.substr(tag.end, at - tag.end), reader.base(), 0);
      continue;
    }
    if (TagNameIs(document, tag, "script")) {
      if (WritesStyleSheet(document.substr(tag.end, at - tag.end))) Merge(facts, AllFacts());
      continue;
    }
    // Only a tag that holds "style" somewhere can have the attribute; most
    // tags are passed without reading their attributes.
    if (FindNoCase(document.substr(tag.name_end, tag.end - tag.name_end), "style", 0) == kNone ||
        !may_hold_attributes()) {
      continue;
    }
    size_t inside = tag.name_end;
    TagAttribute attr;
    while (NextAttribute(document, &inside, &attr)) {
      if (!AttributeIs(document, attr, "style")) continue;
      const std::string declarations =
          WithoutComments(document.substr(attr.value, attr.value_end - attr.value));
      ReadDeclarations("", document.substr(tag.name, tag.name_end - tag.name), declarations, facts);
    }
  }
  return facts;
}

}  // namespace

StyleFacts ReadStyleFacts(std::string_view document, std::string_view document_path,
                          StyleTagStarts starts) {
  StyleFacts facts = ReadSheetFacts(document, document_path, starts);
  // A sheet that may set anything has taken every block out of line
  // already; most documents link one that is not at hand.
  if (facts.blocks_left_by_attributes != kAllBlockNames) {
    facts.blocks_left_by_attributes |= BlocksLeftByAttributes(document);
  }
  return facts;
}

uint32_t StyledTagNames(std::string_view document) {
  return ReadStyleFacts(document, "").names;
}

bool DocumentStyles(std::string_view name) {
  // Most documents style none of the names; no need to look the name up.
  const uint32_t styled = Run().doc_style.names;
  return styled != 0 && (styled & StyledNameBit(name)) != 0;
}

bool WhitespaceKept() {
  return Run().doc_style.whitespace_kept;
}

bool BlockMayBeInline(std::string_view name) {
  const uint64_t bits = Run().doc_style.inline_blocks;
  return bits != 0 && (bits & BlockNameBit(name)) != 0;
}

bool AttributeSelected(std::string_view name) {
  const uint32_t bits = Run().doc_style.attributes;
  return bits != 0 && (bits & SelectedAttributeBit(name)) != 0;
}

bool NameSet::Has(std::string_view name, bool has_attributes) const {
  if (all || (with_attributes && has_attributes)) return true;
  if (blocks == 0 && inlines == 0 && !others) return false;
  const uint64_t block = BlockNameBit(name);
  const uint32_t styled = StyledNameBit(name);
  if ((blocks & block) != 0 || (inlines & styled) != 0) return true;
  return others && block == 0 && styled == 0;
}

bool MayGenerateContent(std::string_view name, bool has_attributes) {
  return Run().doc_style.generated.Has(name, has_attributes);
}

bool BlockMayLeaveFlow(std::string_view name) {
  const uint64_t bits = Run().doc_style.out_of_flow_blocks;
  return bits != 0 && (bits & BlockNameBit(name)) != 0;
}

bool EmptySelected() {
  return Run().doc_style.empty_selected;
}

}  // namespace brevix
