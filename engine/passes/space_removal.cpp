// Blank removal: deletes the blanks a browser does not render.
//
// The block is read the way a browser's tokenizer reads it (text, tags with
// their quoted values, comments, declarations, raw text, region markers), so
// that a rule meant for tags never fires in text or inside a quoted value.
// Two forward sweeps do the work, each building its result in one go:
//   1. blanks inside each piece: tabs, runs, line starts and ends, the head's
//      blanks between tags, list-valued attributes, " >" and blanks at "=";
//   2. blanks between pieces, as three steps that mark blanks next to tags:
//      after an end tag, before a tag with blanks on both sides, and the tag
//      table; the marked blanks go when the result is put together.
// Blanks next to a tag go only where the tag is a block-level or table
// element: elsewhere a blank between a word and a tag is rendered. And a
// blank that stands alone between two tags stays while a formatting element
// waits to be reopened: the parser reopens it around that blank, so the
// blank is content even next to a block-level tag. The document's style
// sheets have the last word: a block tag they may make inline is no block
// tag here, and where they may keep whitespace as written, text keeps
// every blank.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html_tags.h"
#include "pass_saving.h"
#include "passes.h"
#include "run_state.h"
#include "statistics.h"
#include "styled_names.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr int kSpaceCategory = 11;

// ---------------------------------------------------------------------------
// Elements

enum ElementFlags : uint8_t {
  kBlock = 1,       // block-level or table element
  kRawText = 2,     // its content is text up to its end tag
  kSqueezeRaw = 4,  // and that text may lose blanks like any other
  kInHead = 8,      // may stand in the head
};

// Which blanks the tag table takes next to an element's tags.
enum class TableRules : uint8_t {
  kKeep,       // none of its blanks
  kBothSides,  // before and after its start and end tags
  kBody,       // before both tags, after "<body>" and "</body>" only
  kBr,         // before and after the start tag
  kFrame,      // before the start tag, after the end tag
  kListItem,   // before and after "<li>", "</li>" as written, unless LI end tags are stripped
  kExact,      // before "<x>" and "</x>", after "</x>", as written
};

struct Element {
  std::string_view name;
  uint8_t flags;
  TableRules rules;
};

constexpr Element kElements[] = {
    {"body", kBlock, TableRules::kBody},
    {"br", kBlock, TableRules::kBr},
    {"div", kBlock, TableRules::kKeep},
    {"p", kBlock, TableRules::kBothSides},
    {"h1", kBlock, TableRules::kBothSides},
    {"h2", kBlock, TableRules::kBothSides},
    {"h3", kBlock, TableRules::kBothSides},
    {"h4", kBlock, TableRules::kBothSides},
    {"h5", kBlock, TableRules::kBothSides},
    {"h6", kBlock, TableRules::kBothSides},
    {"head", kBlock | kInHead, TableRules::kBothSides},
    {"html", kBlock | kInHead, TableRules::kBothSides},
    {"hr", kBlock, TableRules::kBothSides},
    {"title", kBlock | kRawText | kSqueezeRaw | kInHead, TableRules::kBothSides},
    {"li", kBlock, TableRules::kListItem},
    {"dt", kBlock, TableRules::kListItem},
    {"dd", kBlock, TableRules::kKeep},
    {"ul", kBlock, TableRules::kKeep},
    {"ol", kBlock, TableRules::kKeep},
    {"dl", kBlock, TableRules::kKeep},
    {"blockquote", kBlock, TableRules::kExact},
    {"center", kBlock, TableRules::kExact},
    {"table", kBlock, TableRules::kBothSides},
    {"tr", kBlock, TableRules::kBothSides},
    {"td", kBlock, TableRules::kBothSides},
    {"th", kBlock, TableRules::kBothSides},
    {"thead", kBlock, TableRules::kBothSides},
    {"tbody", kBlock, TableRules::kBothSides},
    {"tfoot", kBlock, TableRules::kBothSides},
    {"caption", kBlock, TableRules::kKeep},
    {"frame", kBlock, TableRules::kFrame},
    {"frameset", kBlock, TableRules::kFrame},
    {"form", kBlock, TableRules::kKeep},
    {"address", kBlock, TableRules::kKeep},
    {"pre", kBlock, TableRules::kBothSides},
    {"meta", kInHead, TableRules::kKeep},
    {"link", kInHead, TableRules::kKeep},
    {"base", kInHead, TableRules::kKeep},
    {"basefont", kInHead, TableRules::kKeep},
    {"bgsound", kInHead, TableRules::kKeep},
    // Script and style text means something with its blanks; TEXTAREA and
    // XMP show them.
    {"script", kRawText | kInHead, TableRules::kKeep},
    {"style", kRawText | kInHead, TableRules::kKeep},
    {"noscript", kRawText | kSqueezeRaw | kInHead, TableRules::kKeep},
    {"noframes", kRawText | kSqueezeRaw | kInHead, TableRules::kKeep},
    {"textarea", kRawText, TableRules::kKeep},
    {"xmp", kRawText, TableRules::kKeep},
    {"iframe", kRawText | kSqueezeRaw, TableRules::kKeep},
    {"noembed", kRawText | kSqueezeRaw, TableRules::kKeep},
};

const Element* FindElement(std::string_view text, size_t name_begin, size_t name_len) {
  for (const Element& e : kElements) {
    if (e.name.size() == name_len && MatchesNoCase(text, name_begin, e.name)) return &e;
  }
  return nullptr;
}

bool NameIs(std::string_view name, std::string_view lower) {
  return name.size() == lower.size() && MatchesNoCase(name, 0, lower);
}

// ---------------------------------------------------------------------------
// Reading the block

enum class Kind : uint8_t {
  kText,
  kTag,      // a start or end tag, up to its ">"
  kComment,  // "<!--" up to its end
  kDecl,     // "<!...>", "<?...>", "</...>" without a name: up to the first ">"
  kMarker,   // a protected region's marker
  kRaw,      // the content of a raw text element such as TITLE
  kOpen,     // markup left unfinished at the end of the block
};

struct Segment {
  Kind kind = Kind::kText;
  bool end_tag = false;
  char store = 0;  // a marker's store letter
  size_t begin = 0;
  size_t end = 0;
  size_t name_len = 0;               // a tag's name, which follows "<" or "</"
  const Element* element = nullptr;  // a tag's or raw text's element, if known
  // A block-level or table element that the document's style sheets leave
  // a block.
  bool block = false;

  size_t size() const { return end - begin; }
  size_t name_begin() const { return begin + (end_tag ? 2 : 1); }
  bool IsBlockTag() const { return kind == Kind::kTag && block; }
};

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The end of the region marker "<@wb" N "_" store slot "@>" at `at`, or 0.
size_t MarkerEnd(std::string_view text, size_t at, char* store) {
  if (text.compare(at, 4, "<@wb") != 0) return 0;
  size_t i = at + 4;
  const size_t digits = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == digits || i + 2 >= text.size() || text[i] != '_' || !IsLetter(text[i + 1])) return 0;
  if (store != nullptr) *store = text[i + 1];
  i += 2;
  const size_t slot = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == slot || text.compare(i, 2, "@>") != 0) return 0;
  return i + 2;
}

// Steps over one character, or over a whole marker inside a tag's name or
// unquoted value: the marker's ">" belongs to the region, not to the tag.
size_t StepOver(std::string_view text, size_t at) {
  if (text[at] == '<') {
    const size_t marker = MarkerEnd(text, at, nullptr);
    if (marker != 0) return marker;
  }
  return at + 1;
}

enum class TagToken : uint8_t { kSpace, kAttrName, kEquals, kQuoted, kUnquoted, kSlash };

// Reads the start or end tag at `at` as a browser's tokenizer does: a quoted
// value only follows "=", and ">" ends the tag anywhere outside one. Sets the
// segment's end_tag and name_len and calls `visit(token, begin, end)` for what
// follows the name. Returns the index after the ">", or kNone when the block
// ends first.
template <typename Visit>
size_t ReadTag(std::string_view t, size_t at, Segment& seg, Visit&& visit) {
  enum State : uint8_t { kBeforeAttr, kAfterAttr, kBeforeValue, kAfterValue };
  const size_t n = t.size();
  seg.end_tag = t[at + 1] == '/';
  size_t i = at + (seg.end_tag ? 2 : 1);
  const size_t name_begin = i;
  while (i < n && !IsHtmlSpace(t[i]) && t[i] != '/' && t[i] != '>') i = StepOver(t, i);
  seg.name_len = i - name_begin;
  State st = kBeforeAttr;
  while (i < n) {
    const char c = t[i];
    if (IsHtmlSpace(c)) {
      size_t j = i + 1;
      while (j < n && IsHtmlSpace(t[j])) ++j;
      visit(TagToken::kSpace, i, j);
      i = j;
      if (st == kAfterValue) st = kBeforeAttr;
      continue;
    }
    if (c == '>') return i + 1;
    if (st == kBeforeValue) {
      if (c == '"' || c == '\'') {
        const size_t close = t.find(c, i + 1);
        if (close == kNone) return kNone;
        visit(TagToken::kQuoted, i, close + 1);
        i = close + 1;
        st = kAfterValue;
      } else {
        size_t j = i;
        while (j < n && !IsHtmlSpace(t[j]) && t[j] != '>') j = StepOver(t, j);
        visit(TagToken::kUnquoted, i, j);
        i = j;
        st = kBeforeAttr;
      }
      continue;
    }
    if (c == '/') {
      visit(TagToken::kSlash, i, i + 1);
      ++i;
      st = kBeforeAttr;
    } else if (c == '=' && st == kAfterAttr) {
      visit(TagToken::kEquals, i, i + 1);
      ++i;
      st = kBeforeValue;
    } else {
      // An attribute name; "=" belongs to it when it comes first.
      size_t j = StepOver(t, i);
      while (j < n && !IsHtmlSpace(t[j]) && t[j] != '/' && t[j] != '>' && t[j] != '=') {
        j = StepOver(t, j);
      }
      visit(TagToken::kAttrName, i, j);
      i = j;
      st = kAfterAttr;
    }
  }
  return kNone;
}

struct NoVisit {
  void operator()(TagToken, size_t, size_t) const {}
};

// Where the raw text that starts at `from` ends: at its element's end tag,
// or at the end of the block.
size_t RawEnd(std::string_view text, size_t from, const Segment& tag) {
  const std::string_view name = text.substr(tag.name_begin(), tag.name_len);
  for (size_t at = text.find("</", from); at != kNone; at = text.find("</", at + 2)) {
    const size_t name_end = at + 2 + name.size();
    if (name_end >= text.size()) break;
    bool same = true;
    for (size_t k = 0; same && k < name.size(); ++k) {
      same = LowerAscii(text[at + 2 + k]) == LowerAscii(name[k]);
    }
    if (same && (EndsTagName(text, name_end) || text[name_end] == '/')) return at;
  }
  return text.size();
}

// The end of the comment at `at` ("<!--"), and in `closer` where its closing
// "-->" or "--!>" begins; kNone when it runs to the end of the block.
size_t CommentEnd(std::string_view text, size_t at, size_t& closer) {
  if (text.compare(at + 4, 1, ">") == 0 || text.compare(at + 4, 2, "->") == 0) {
    closer = at + 4;  // "<!-->" and "<!--->" end at once
    return text.find('>', at + 4) + 1;
  }
  for (size_t p = text.find("--", at + 4); p != kNone; p = text.find("--", p + 1)) {
    if (text.compare(p + 2, 1, ">") == 0) {
      closer = p;
      return p + 3;
    }
    if (text.compare(p + 2, 2, "!>") == 0) {
      closer = p;
      return p + 4;
    }
  }
  return kNone;
}

// Splits `text` into segments that tile it.
std::vector<Segment> ReadSegments(std::string_view text) {
  std::vector<Segment> segs;
  segs.reserve(text.size() / 16 + 4);
  const size_t n = text.size();
  size_t text_start = 0;
  auto add = [&](Segment s) {
    if (s.begin > text_start) {
      Segment t;
      t.begin = text_start;
      t.end = s.begin;
      segs.push_back(t);
    }
    segs.push_back(s);
    text_start = s.end;
  };
  size_t i = text.find('<');
  while (i != kNone && i + 1 < n) {
    Segment s;
    s.begin = i;
    size_t end = 0;
    const char next = text[i + 1];
    if (next == '@' && (end = MarkerEnd(text, i, &s.store)) != 0) {
      s.kind = Kind::kMarker;
    } else if (text.compare(i, 4, "<!--") == 0) {
      size_t closer = 0;
      end = CommentEnd(text, i, closer);
      s.kind = Kind::kComment;
    } else if (IsLetter(next) || (next == '/' && i + 2 < n && IsLetter(text[i + 2]))) {
      end = ReadTag(text, i, s, NoVisit{});
      s.kind = Kind::kTag;
      s.element = FindElement(text, s.name_begin(), s.name_len);
      s.block = s.element != nullptr && (s.element->flags & kBlock) != 0 &&
                !BlockMayBeInline(s.element->name);
    } else if (next == '!' || next == '?' || (next == '/' && i + 2 < n)) {
      end = text.find('>', i + 2);
      if (end != kNone) ++end;
      s.kind = Kind::kDecl;
    } else {
      i = text.find('<', i + 1);  // a "<" that starts nothing is text
      continue;
    }
    if (end == kNone) {
      s.kind = Kind::kOpen;
      s.end = n;
      add(s);
      return segs;
    }
    s.end = end;
    add(s);
    if (s.kind == Kind::kTag && !s.end_tag && s.element != nullptr &&
        (s.element->flags & kRawText) != 0) {
      Segment raw;
      raw.kind = Kind::kRaw;
      raw.element = s.element;
      raw.begin = end;
      raw.end = RawEnd(text, end, s);
      if (raw.end > raw.begin) add(raw);
      end = raw.end;
    }
    i = text.find('<', end);
  }
  if (n > text_start) {
    Segment t;
    t.begin = text_start;
    t.end = n;
    segs.push_back(t);
  }
  return segs;
}

// The raw text of the block's first "<title>" when it holds two blanks in a
// row: that title is kept exactly as it is. Its index in `segs`, or kNone.
size_t KeptTitle(std::string_view text, const std::vector<Segment>& segs) {
  for (size_t k = 0; k + 1 < segs.size(); ++k) {
    const Segment& s = segs[k];
    if (s.kind != Kind::kTag || s.end_tag || s.size() != 7 ||
        !MatchesNoCase(text, s.begin, "<title>")) {
      continue;
    }
    const Segment& raw = segs[k + 1];
    const bool doubled =
        raw.kind == Kind::kRaw && text.substr(raw.begin, raw.size()).find("  ") != kNone;
    return doubled ? k + 1 : kNone;
  }
  return kNone;
}

// ---------------------------------------------------------------------------
// Sweep 1: blanks inside each piece

// Appends `s` with tabs made blanks, runs of blanks made one, and blanks at
// the start and end of lines gone: what the repeated replacements of blank
// pairs, LF-blank, blank-LF (and blank-CR-LF for CR LF documents) leave.
void AppendSqueezed(std::string_view s, bool crlf, std::string& out) {
  size_t done = 0;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    if (s[i] != ' ' && s[i] != '\t') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < n && (s[j] == ' ' || s[j] == '\t')) ++j;
    const bool line_start = i > 0 && s[i - 1] == '\n';
    const bool line_end =
        j < n && (s[j] == '\n' || (crlf && s[j] == '\r' && j + 1 < n && s[j + 1] == '\n'));
    const bool keep = !line_start && !line_end;
    if (!(keep && j == i + 1 && s[i] == ' ')) {
      // Anything but a lone blank that stays is rewritten.
      out.append(s, done, i - done);
      if (keep) out += ' ';
      done = j;
    }
    i = j;
  }
  out.append(s, done, n - done);
}

bool IsSeparator(char c) {
  return c == ',' || c == '\n' || c == '\r' || c == '\f';
}

// A list-valued attribute's quoted value without its blanks. A blank that
// alone parts two numbers stays: "1 2" is two numbers, "12" one.
void AppendListValue(std::string_view quoted, std::string& out) {
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  out += quoted.front();
  size_t i = 0;
  while (i < inner.size()) {
    if (inner[i] != ' ' && inner[i] != '\t') {
      out += inner[i++];
      continue;
    }
    size_t j = i + 1;
    while (j < inner.size() && (inner[j] == ' ' || inner[j] == '\t')) ++j;
    if (i > 0 && j < inner.size() && !IsSeparator(inner[i - 1]) && !IsSeparator(inner[j])) {
      out += ' ';
    }
    i = j;
  }
  out += quoted.back();
}

bool IsListAttribute(std::string_view name) {
  return NameIs(name, "coords") || NameIs(name, "cols") || NameIs(name, "rows");
}

// A tag with the blanks between its parts squeezed, and without the blank
// before its ">" or the blanks next to an attribute's "=". Quoted values
// stay as they are, except those of list-valued attributes.
void AppendTag(std::string_view text, const Segment& seg, bool crlf, std::string& out) {
  out.append(text, seg.begin, seg.name_begin() + seg.name_len - seg.begin);
  TagToken last = TagToken::kSlash;
  std::string_view attr;
  Segment scratch;
  ReadTag(text, seg.begin, scratch, [&](TagToken token, size_t b, size_t e) {
    const std::string_view piece = text.substr(b, e - b);
    switch (token) {
      case TagToken::kSpace: {
        const size_t mark = out.size();
        AppendSqueezed(piece, crlf, out);
        if (last == TagToken::kEquals && out.size() > mark && out[mark] == ' ') out.erase(mark, 1);
        break;
      }
      case TagToken::kEquals:
        if (last == TagToken::kSpace && out.back() == ' ') out.pop_back();
        out += '=';
        break;
      case TagToken::kQuoted:
        if (piece.front() == '"' && IsListAttribute(attr)) {
          AppendListValue(piece, out);
        } else {
          out += piece;
        }
        break;
      case TagToken::kAttrName:
        attr = piece;
        out += piece;
        break;
      default:
        out += piece;
        break;
    }
    // A blank after "=" is gone, so the "=" stays the last token.
    if (token != TagToken::kSpace || last != TagToken::kEquals) last = token;
  });
  if (last == TagToken::kSpace && out.back() == ' ') out.pop_back();
  out += '>';
}

// A declaration with its blanks squeezed outside quotes, and no blank
// before its ">".
void AppendDecl(std::string_view text, const Segment& seg, bool crlf, std::string& out) {
  const std::string_view inner = text.substr(seg.begin + 2, seg.size() - 3);
  out.append(text, seg.begin, 2);
  bool quoted_last = false;
  size_t i = 0;
  while (i < inner.size()) {
    const size_t quote = inner.find_first_of("\"'", i);
    const size_t plain_end = quote == kNone ? inner.size() : quote;
    AppendSqueezed(inner.substr(i, plain_end - i), crlf, out);
    quoted_last = false;
    if (quote == kNone) break;
    const size_t close = inner.find(inner[quote], quote + 1);
    const size_t quoted_end = close == kNone ? inner.size() : close + 1;
    out.append(inner, quote, quoted_end - quote);
    quoted_last = true;
    i = quoted_end;
  }
  if (!quoted_last && !inner.empty() && out.back() == ' ') out.pop_back();
  out += '>';
}

// A comment with its text squeezed; it ends where it did.
void AppendComment(std::string_view text, const Segment& seg, bool crlf, std::string& out) {
  size_t closer = 0;
  CommentEnd(text, seg.begin, closer);
  out.append(text, seg.begin, 4);
  AppendSqueezed(text.substr(seg.begin + 4, closer - seg.begin - 4), crlf, out);
  out.append(text, closer, seg.end - closer);
}

bool SqueezesRaw(const Segment& raw, size_t k, size_t kept_title) {
  return k != kept_title && (raw.element->flags & kSqueezeRaw) != 0;
}

// Whether the browser is still in the head after the piece `s`.
bool KeepsHead(std::string_view text, const Segment& s) {
  switch (s.kind) {
    case Kind::kComment:
    case Kind::kDecl:
    case Kind::kRaw:
      return true;
    case Kind::kMarker:
      // Script and style stay in the head; an ASP block may print text.
      return s.store == 'S' || s.store == 'Y';
    case Kind::kTag:
      if (s.element == nullptr || (s.element->flags & kInHead) == 0) return false;
      return !(s.end_tag && NameIs(text.substr(s.name_begin(), s.name_len), "html"));
    default:
      return false;
  }
}

// Writes the squeezed block to `out`, and in `out_segs` where each piece
// of `segs` went: the pieces stay the same pieces, only their blanks change.
// With `text_kept` only markup loses blanks: text may render them as written.
void SqueezeWithinPieces(std::string_view text, const std::vector<Segment>& segs, size_t kept_title,
                         bool crlf, bool text_kept, std::string& out,
                         std::vector<Segment>& out_segs) {
  out.reserve(text.size());
  out_segs.reserve(segs.size());

  // The head ends at the first BODY start tag; without one there is no head
  // to squeeze.
  size_t body = segs.size();
  for (size_t k = 0; k < segs.size(); ++k) {
    const Segment& s = segs[k];
    if (s.kind == Kind::kTag && !s.end_tag && s.element != nullptr && s.element->name == "body") {
      body = k;
      break;
    }
  }
  bool in_head = body < segs.size();

  for (size_t k = 0; k < segs.size(); ++k) {
    const Segment& s = segs[k];
    const std::string_view piece = text.substr(s.begin, s.size());
    const size_t mark = out.size();
    if (k >= body) in_head = false;
    switch (s.kind) {
      case Kind::kText:
        if (text_kept) {
          out += piece;
          break;
        }
        AppendSqueezed(piece, crlf, out);
        // "> <" in the head: the blank stands where nothing is rendered.
        if (in_head && out.size() > mark && out[mark] == ' ' && mark > 0 && out[mark - 1] == '>' &&
            (out.size() > mark + 1 ? out[mark + 1] == '<' : k + 1 < segs.size())) {
          out.erase(mark, 1);
        }
        if (piece.find_first_not_of(" \t\r\n") != kNone) in_head = false;
        break;
      case Kind::kTag:
        AppendTag(text, s, crlf, out);
        break;
      case Kind::kComment:
        AppendComment(text, s, crlf, out);
        break;
      case Kind::kDecl:
        AppendDecl(text, s, crlf, out);
        break;
      case Kind::kRaw:
        if (!text_kept && SqueezesRaw(s, k, kept_title)) {
          AppendSqueezed(piece, crlf, out);
        } else {
          out += piece;
        }
        break;
      case Kind::kMarker:
      case Kind::kOpen:
        out += piece;
        break;
    }
    if (s.kind != Kind::kText && !KeepsHead(text, s)) in_head = false;
    Segment moved = s;
    moved.begin = mark;
    moved.end = out.size();
    out_segs.push_back(moved);
  }
}

// ---------------------------------------------------------------------------
// Sweep 2: blanks between pieces

struct TableRule {
  bool before = false;
  bool after = false;
};

TableRule RulesFor(const Segment& s, bool strip_li) {
  const bool exact = s.size() == s.name_len + (s.end_tag ? 3 : 2);
  switch (s.element->rules) {
    case TableRules::kBothSides:
      return {true, true};
    case TableRules::kBody:
      return {true, exact};
    case TableRules::kBr:
      return {!s.end_tag, !s.end_tag};
    case TableRules::kFrame:
      return {!s.end_tag, s.end_tag};
    case TableRules::kListItem:
      return {!strip_li && exact, !strip_li && exact};
    case TableRules::kExact:
      return {exact, exact && s.end_tag};
    case TableRules::kKeep:
      break;
  }
  return {};
}

// Marks the pieces whose first character would reopen formatting elements
// that a block boundary or a misnested end tag closed (see FormattingModel).
std::vector<bool> PiecesThatReopen(std::string_view text, const std::vector<Segment>& segs) {
  FormattingModel model;
  std::vector<bool> reopens(segs.size(), false);
  for (size_t k = 0; k < segs.size(); ++k) {
    const Segment& s = segs[k];
    switch (s.kind) {
      case Kind::kTag: {
        const TagInfo* tag = FindTag(text.substr(s.name_begin(), s.name_len));
        if (s.end_tag) {
          model.EndTag(tag);
        } else {
          model.StartTag(tag);
        }
        break;
      }
      case Kind::kText:
        reopens[k] = model.waiting();
        if (s.size() > 0) model.Text();
        break;
      case Kind::kRaw:
        reopens[k] = model.waiting();
        break;
      case Kind::kMarker:
        // A script, style or preformatted element may close a paragraph;
        // taking an ASP block (which may print text) the same way errs on
        // the side of keeping blanks.
        model.CloseAll();
        break;
      default:
        break;
    }
  }
  return reopens;
}

// The blanks marked for deletion: only the first or last character of a
// piece is ever marked, since only blanks right next to a tag go.
class BlankMarks {
 public:
  BlankMarks(std::string_view text, const std::vector<Segment>& segs, size_t kept_title)
      : text_(text),
        segs_(segs),
        marks_(segs.size(), 0),
        reopens_(PiecesThatReopen(text, segs)),
        kept_title_(kept_title) {}

  // Whether piece k starts (or ends) with a blank that is still there.
  bool BlankFirst(size_t k) const { return Blank(k, segs_[k].begin, kFirst); }
  bool BlankLast(size_t k) const { return Blank(k, segs_[k].end - 1, kLast); }
  // The same, for a blank that a rule may delete.
  bool DeletableFirst(size_t k) const { return Editable(k) && BlankFirst(k); }
  bool DeletableLast(size_t k) const { return Editable(k) && BlankLast(k); }

  // A piece of one blank is both its first and its last character.
  void DropFirst(size_t k) { marks_[k] |= segs_[k].size() == 1 ? kBoth : kFirst; }
  void DropLast(size_t k) { marks_[k] |= segs_[k].size() == 1 ? kBoth : kLast; }

  // Where the text kept so far begins.
  size_t FirstKept() const {
    for (size_t k = 0; k < segs_.size(); ++k) {
      if (segs_[k].size() == 0) continue;
      if ((marks_[k] & kFirst) == 0) return segs_[k].begin;
      if (segs_[k].size() > 1) return segs_[k].begin + 1;
    }
    return text_.size();
  }

  std::string Result() const {
    std::string out;
    out.reserve(text_.size());
    for (size_t k = 0; k < segs_.size(); ++k) {
      size_t begin = segs_[k].begin;
      size_t end = segs_[k].end;
      if ((marks_[k] & kFirst) != 0) ++begin;
      if ((marks_[k] & kLast) != 0 && end > begin) --end;
      out.append(text_, begin, end - begin);
    }
    return out;
  }

 private:
  static constexpr uint8_t kFirst = 1;
  static constexpr uint8_t kLast = 2;
  static constexpr uint8_t kBoth = kFirst | kLast;

  bool Blank(size_t k, size_t at, uint8_t which) const {
    return segs_[k].size() > 0 && text_[at] == ' ' && (marks_[k] & which) == 0;
  }
  bool Editable(size_t k) const {
    const Segment& s = segs_[k];
    // A lone blank that reopens formatting elements would take them away.
    if (s.size() == 1 && reopens_[k]) return false;
    return s.kind == Kind::kText || (s.kind == Kind::kRaw && SqueezesRaw(s, k, kept_title_));
  }

  std::string_view text_;
  const std::vector<Segment>& segs_;
  std::vector<uint8_t> marks_;
  std::vector<bool> reopens_;
  size_t kept_title_;
};

void SqueezeBetweenPieces(std::string_view text, const std::vector<Segment>& segs,
                          BlankMarks& marks) {
  const size_t count = segs.size();

  // A blank between an end tag and the next "<".
  for (size_t k = 0; k + 1 < count; ++k) {
    const Segment& s = segs[k];
    if (s.kind != Kind::kTag || !s.end_tag || !marks.DeletableFirst(k + 1)) continue;
    const Segment& gap = segs[k + 1];
    const bool lone = gap.size() == 1;
    if (lone ? k + 2 >= count : text[gap.begin + 1] != '<') continue;
    if (s.IsBlockTag() || (lone && segs[k + 2].IsBlockTag())) marks.DropFirst(k + 1);
  }

  // A tag with a blank on both sides keeps only the blank after it.
  for (size_t k = 1; k + 1 < count; ++k) {
    if (segs[k].IsBlockTag() && marks.DeletableLast(k - 1) && marks.BlankFirst(k + 1)) {
      marks.DropLast(k - 1);
    }
  }

  // The tag table. Its rules skip the block's first character, so a blank or
  // tag that opens the block stays as it is.
  const size_t first_kept = marks.FirstKept();
  const bool strip_li = Run().options.StripClosingLI != 0;
  for (size_t k = 0; k < count; ++k) {
    const Segment& s = segs[k];
    if (!s.IsBlockTag()) continue;
    const TableRule rule = RulesFor(s, strip_li);
    if (rule.before && k > 0 && s.begin > first_kept + 1 && marks.DeletableLast(k - 1)) {
      marks.DropLast(k - 1);
    }
    if (rule.after && k + 1 < count && s.begin > first_kept && marks.DeletableFirst(k + 1)) {
      marks.DropFirst(k + 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Keywords

// The quoted CONTENT value of the block's first keywords META, when its NAME
// comes first: the index of its opening quote, or kNone. `close` gets the
// index of the closing quote.
size_t KeywordsValue(std::string_view text, size_t& close) {
  if (FindNoCase(text, "keywords", 0) == kNone) return kNone;
  for (const Segment& s : ReadSegments(text)) {
    if (s.kind != Kind::kTag || s.end_tag || s.element == nullptr || s.element->name != "meta") {
      continue;
    }
    enum Step : uint8_t {
      kSeekName,
      kNameEquals,
      kNameValue,
      kSeekContent,
      kContentEquals,
      kContentValue,
      kDone
    };
    Step step = kSeekName;
    size_t content_at = 0;
    size_t open = kNone;
    bool keywords = false;
    Segment scratch;
    ReadTag(text, s.begin, scratch, [&](TagToken token, size_t b, size_t e) {
      const std::string_view piece = text.substr(b, e - b);
      switch (step) {
        case kSeekName:
          if (token == TagToken::kAttrName && NameIs(piece, "name")) step = kNameEquals;
          break;
        case kNameEquals:
          step = token == TagToken::kEquals ? kNameValue : kSeekName;
          break;
        case kNameValue:
          keywords = token == TagToken::kQuoted && NameIs(piece, "\"keywords\"");
          step = keywords ? kSeekContent : kSeekName;
          break;
        case kSeekContent:
          if (token == TagToken::kAttrName && NameIs(piece, "content")) {
            content_at = b;
            step = kContentEquals;
          }
          break;
        case kContentEquals:
          step = token == TagToken::kEquals ? kContentValue : kSeekContent;
          break;
        case kContentValue:
          if (token == TagToken::kSpace) break;
          // The opening quote may stand at most 10 characters after the
          // start of "content=".
          if (token == TagToken::kQuoted && piece.front() == '"' && b - content_at <= 10) {
            open = b;
            close = e - 1;
          }
          step = kDone;
          break;
        case kDone:
          break;
      }
    });
    // Only the block's first keywords META counts, squeezable or not.
    if (keywords) return open;
  }
  return kNone;
}

}  // namespace

void SpaceRemovalPass(std::string& block) {
  RunState& run = Run();
  PassSaving saving(block, kSpaceCategory);

  const std::vector<Segment> segs = ReadSegments(block);
  const size_t kept_title = KeptTitle(block, segs);
  std::string squeezed;
  std::vector<Segment> moved;
  // Under "white-space: pre" and its kind every blank in text renders.
  const bool text_kept = WhitespaceKept();
  SqueezeWithinPieces(block, segs, kept_title, !run.lf_mode, text_kept, squeezed, moved);
  if (text_kept) {
    block.swap(squeezed);
    return;
  }
  BlankMarks marks(squeezed, moved, kept_title);
  SqueezeBetweenPieces(squeezed, moved, marks);
  block = marks.Result();
}

void SqueezeKeywords(std::string& block) {
  size_t close = 0;
  const size_t open = KeywordsValue(block, close);
  if (open == kNone) return;
  // Every ", " becomes ",", one replacement after the other.
  std::string value;
  value.reserve(close - open);
  for (size_t i = open; i < close; ++i) {
    value += block[i];
    if (block[i] == ',' && i + 1 < close && block[i + 1] == ' ') ++i;
  }
  if (value.size() < close - open) block.replace(open, close - open, value);
}

}  // namespace brevix
