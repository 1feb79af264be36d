// SCRIPT and ASP block optimisation.
//
// A script must run exactly as before, so every step changes only what the
// script's own language ignores: blanks at line edges, empty lines,
// comments, the blanks around VBScript operators. Each step reads the code
// with a scanner of its language first and leaves string literals (and
// JavaScript regular expressions and template literals) untouched.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "block_optimizers.h"
#include "passes/fast_search.h"
#include "passes/pass_saving.h"
#include "passes/passes.h"
#include "passes/tag_scan.h"
#include "passes/tag_starts.h"
#include "run_state.h"
#include "statistics.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;

constexpr int kScriptCategory = 21;
constexpr int kAspDelimiterCategory = 26;
constexpr int kSpacesCategory = 27;
constexpr int kCommentsCategory = 28;
constexpr int kEolsCategory = 29;
constexpr int kLinesCategory = 30;

enum class Language : uint8_t { kCLike = 0, kVbLike = 1, kOther = 2 };

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

size_t LineEndFrom(std::string_view s, size_t i) {
  while (i < s.size() && !IsLineEnd(s[i])) ++i;
  return i;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The length of the region marker at `at` ("<@wb" N "_" store slot "@>"),
// or 0. A marker stands for a region cut out before the script (an ASP
// block): it must come back intact and counts as one operand.
size_t MarkerLength(std::string_view s, size_t at) {
  if (s.substr(at, 4) != "<@wb") return 0;
  size_t i = at + 4;
  const size_t digits = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i == digits || i + 1 >= s.size() || s[i] != '_') return 0;
  i += 2;  // "_" and the store letter
  const size_t slot = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i == slot || s.substr(i, 2) != "@>") return 0;
  return i + 2 - at;
}

// Removing a comment that holds a marker would drop the server code the
// marker stands for.
bool HoldsMarker(std::string_view s) {
  return s.find("<@wb") != kNone;
}

// A comment stays when it holds a marker, or bytes above 127 that the
// document's encoding is guessed from (RunState::doc_keep_high_bytes).
bool CommentStays(std::string_view comment) {
  return HoldsMarker(comment) || (Run().doc_keep_high_bytes && !IsAscii(comment));
}

// The characters that must not directly follow "<%" when they did not
// before: they would make code into an output ("<%="), a directive ("<%@")
// or a server comment ("<%--").
// Whether the tokenizer's escaped text can hide the script's end tag: after
// a "<!--", a "<script" hides the next "</script" until a "-->". Only then
// do these three matter, wherever they stand.
bool MayEscapeEndTag(std::string_view code) {
  const size_t open = code.find("<!--");
  return open != kNone && FindNoCase(code, "<script", open) != kNone;
}

// Whether a comment holds what moves the script's end in escaped text: a
// comment that goes would take it along, and the browser would end the
// script elsewhere (or never), and the page after it with it.
bool HoldsEscapeMark(std::string_view comment) {
  return comment.find("<!--") != kNone || comment.find("-->") != kNone ||
         FindNoCase(comment, "<script", 0) != kNone;
}

bool ChangesAspBlockKind(char c) {
  return std::string_view("=@#:$-!%").find(c) != kNone;
}

// --- Language -------------------------------------------------------------

Language LanguageOfName(std::string_view value) {
  std::string lower;
  for (char c : value) lower += LowerAscii(c);
  if (lower.find("vbs") != kNone) return Language::kVbLike;
  for (std::string_view js : {"javascript", "jscript", "ecmascript", "livescript"}) {
    if (lower.find(js) != kNone) return Language::kCLike;
  }
  if (lower == "module") return Language::kCLike;
  return Language::kOther;
}

// The language the SCRIPT tag names: TYPE before LANGUAGE, as browsers read
// them; false when the tag names none.
bool TagLanguage(std::string_view tag, Language& language) {
  size_t at = 1;
  while (at < tag.size() && !IsHtmlSpace(tag[at]) && tag[at] != '/' && tag[at] != '>') ++at;
  std::string_view type;
  std::string_view lang;
  TagAttribute attr;
  while (NextAttribute(tag, &at, &attr)) {
    if (!attr.has_value || attr.value_end == attr.value) continue;
    const std::string_view value = tag.substr(attr.value, attr.value_end - attr.value);
    const std::string_view name = tag.substr(attr.name, attr.name_end - attr.name);
    if (name.size() == 4 && MatchesNoCase(name, 0, "type")) type = value;
    if (name.size() == 8 && MatchesNoCase(name, 0, "language")) lang = value;
  }
  if (!type.empty()) {
    language = LanguageOfName(type);
    return true;
  }
  if (!lang.empty()) {
    language = LanguageOfName(lang);
    return true;
  }
  return false;
}

bool EqualsNoCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && MatchesNoCase(text, 0, lower);
}

std::string_view TrimHtmlSpace(std::string_view s) {
  while (!s.empty() && IsHtmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsHtmlSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The language names that browsers still run as JavaScript, alone as a
// LANGUAGE value or after "text/" as a TYPE.
bool IsJavaScriptName(std::string_view name) {
  for (std::string_view js :
       {"javascript", "javascript1.0", "javascript1.1", "javascript1.2", "javascript1.3",
        "javascript1.4", "javascript1.5", "javascript1.6", "javascript1.7", "jscript", "livescript",
        "ecmascript", "x-javascript", "x-ecmascript"}) {
    if (EqualsNoCase(name, js)) return true;
  }
  return false;
}

// Whether a TYPE value is a JavaScript MIME type (parameters aside).
bool IsJavaScriptType(std::string_view type) {
  const size_t semicolon = type.find(';');
  if (semicolon != kNone) type = TrimHtmlSpace(type.substr(0, semicolon));
  for (std::string_view prefix : {"text/", "application/"}) {
    if (MatchesNoCase(type, 0, prefix)) return IsJavaScriptName(type.substr(prefix.size()));
  }
  return IsJavaScriptName(type);
}

// Whether the SCRIPT element whose start tag is `tag` holds code: what a
// browser runs as JavaScript, or a VBScript, which the VBScript steps read.
// Any other type ("text/template", "application/ld+json") is a block of
// data that a script may read or show as written.
bool HoldsCode(std::string_view tag) {
  size_t at = 1;
  while (at < tag.size() && !IsHtmlSpace(tag[at]) && tag[at] != '/' && tag[at] != '>') ++at;
  const TagAttribute* type = nullptr;
  const TagAttribute* lang = nullptr;
  TagAttribute attrs[2];
  TagAttribute attr;
  // The first of two attributes of one name is the one that counts.
  while (NextAttribute(tag, &at, &attr)) {
    const std::string_view name = tag.substr(attr.name, attr.name_end - attr.name);
    if (type == nullptr && EqualsNoCase(name, "type")) type = &(attrs[0] = attr);
    if (lang == nullptr && EqualsNoCase(name, "language")) lang = &(attrs[1] = attr);
  }
  auto value = [&](const TagAttribute* a) {
    return TrimHtmlSpace(tag.substr(a->value, a->value_end - a->value));
  };
  if (type != nullptr) {
    const std::string_view t = value(type);
    return t.empty() || EqualsNoCase(t, "module") || IsJavaScriptType(t) ||
           LanguageOfName(t) == Language::kVbLike;
  }
  return lang == nullptr || value(lang).empty() || IsJavaScriptName(value(lang)) ||
         LanguageOfName(value(lang)) == Language::kVbLike;
}

size_t CountChar(std::string_view s, char c) {
  size_t n = 0;
  for (char x : s) n += x == c ? 1 : 0;
  return n;
}

Language GuessScriptLanguage(std::string_view block) {
  const char line_end = Run().lf_mode ? '\n' : '\r';
  for (size_t i = 0; i + 1 < block.size(); ++i) {
    const char c = block[i];
    const char next = block[i + 1];
    if ((c == ';' || c == '{' || c == '}') && next == line_end) return Language::kCLike;
    if (c == '\n' && (next == '{' || next == '}')) return Language::kCLike;
  }
  const size_t quotes = CountChar(block, '"');
  if (quotes == 0) {
    for (std::string_view sign : {"==", "!=", "++", "{", "}"}) {
      if (block.find(sign) != kNone) return Language::kCLike;
    }
  }
  if (quotes % 2 == 0) {
    for (std::string_view word : {"if ", "dim ", "sub ", "do ", "then "}) {
      if (FindNoCase(block, word, 0) != kNone) return Language::kVbLike;
    }
  }
  return Language::kOther;
}

// --- Reading C-like code ----------------------------------------------------

enum class SpanKind : uint8_t { kLiteral, kLineComment, kBlockComment, kHtmlComment };

// A stretch of code that is not plain code, [begin, end).
struct Span {
  size_t begin;
  size_t end;
  SpanKind kind;
};

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '$' ||
         c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

// A string literal ends at its quote or, unterminated, before the line end.
size_t SkipQuoted(std::string_view s, size_t i) {
  const char quote = s[i];
  for (size_t j = i + 1; j < s.size(); ++j) {
    const char c = s[j];
    if (c == quote) return j + 1;
    if (IsLineEnd(c)) return j;
    if (c == '\\' && j + 1 < s.size()) {
      ++j;  // an escaped line end continues the literal
      if (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ++j;
    }
  }
  return s.size();
}

size_t SkipBlockComment(std::string_view s, size_t i) {
  const size_t close = s.find("*/", i + 2);
  return close == kNone ? s.size() : close + 2;
}

// A template literal with its "${...}" parts, which may hold literals and
// templates of their own. Each frame is -1 for template text or the number
// of braces open in an expression part.
size_t SkipTemplate(std::string_view s, size_t i) {
  std::vector<int> frames{-1};
  size_t j = i + 1;
  while (j < s.size()) {
    const char c = s[j];
    const char next = j + 1 < s.size() ? s[j + 1] : '\0';
    if (frames.back() < 0) {
      if (c == '\\') {
        j += 2;
      } else if (c == '`') {
        frames.pop_back();
        ++j;
        if (frames.empty()) return j;
      } else if (c == '$' && next == '{') {
        frames.push_back(0);
        j += 2;
      } else {
        ++j;
      }
      continue;
    }
    if (c == '{') {
      ++frames.back();
      ++j;
    } else if (c == '}') {
      if (frames.back() == 0) {
        frames.pop_back();
      } else {
        --frames.back();
      }
      ++j;
    } else if (c == '`') {
      frames.push_back(-1);
      ++j;
    } else if (c == '"' || c == '\'') {
      j = SkipQuoted(s, j);
    } else if (c == '/' && next == '/') {
      j = LineEndFrom(s, j);
    } else if (c == '/' && next == '*') {
      j = SkipBlockComment(s, j);
    } else {
      ++j;
    }
  }
  return s.size();
}

// The end of a regular expression literal that starts at `i`, or kNone when
// none ends on this line (the "/" is then a division after all).
size_t SkipRegex(std::string_view s, size_t i) {
  bool in_class = false;
  for (size_t j = i + 1; j < s.size(); ++j) {
    const char c = s[j];
    if (IsLineEnd(c)) return kNone;
    if (c == '\\') {
      ++j;
      if (j < s.size() && IsLineEnd(s[j])) return kNone;
    } else if (c == '[') {
      in_class = true;
    } else if (c == ']') {
      in_class = false;
    } else if (c == '/' && !in_class) {
      return j + 1;
    }
  }
  return kNone;
}

// Words after which a "/" starts a regular expression, not a division.
bool PrecedesExpression(std::string_view word) {
  // Views made once: the scan asks after every word of the code.
  static constexpr std::string_view kWords[] = {"return", "typeof", "instanceof", "in",    "of",
                                                "new",    "delete", "void",       "throw", "case",
                                                "do",     "else",   "yield",      "await"};
  for (std::string_view w : kWords) {
    if (word == w) return true;
  }
  return false;
}

// The literals and comments of C-like code, in order. "<!--" anywhere and
// "-->" at a line's start are comments to the line end, as browsers read
// scripts; they are never removed.
std::vector<Span> ScanCode(std::string_view s) {
  std::vector<Span> spans;
  bool operand = false;       // the last token ends an operand: "/" divides
  bool paren = false;         // the last token is ")"
  bool line_start = true;     // only blanks and comments so far on the line
  size_t no_regex_until = 0;  // a regex failed to close before this line end
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (IsLineEnd(c)) {
      line_start = true;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '/' && next == '/') {
      const size_t end = LineEndFrom(s, i);
      spans.push_back({i, end, SpanKind::kLineComment});
      i = end;
      continue;
    }
    if (c == '/' && next == '*') {
      const size_t end = SkipBlockComment(s, i);
      if (s.substr(i, end - i).find_first_of("\r\n") != kNone) line_start = true;
      spans.push_back({i, end, SpanKind::kBlockComment});
      i = end;
      continue;
    }
    if (s.substr(i, 4) == "<!--" || (line_start && s.substr(i, 3) == "-->")) {
      const size_t end = LineEndFrom(s, i);
      spans.push_back({i, end, SpanKind::kHtmlComment});
      i = end;
      continue;
    }
    line_start = false;
    const bool after_paren = paren;
    paren = false;
    if (const size_t marker = MarkerLength(s, i)) {
      i += marker;
      operand = true;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      const size_t end = c == '`' ? SkipTemplate(s, i) : SkipQuoted(s, i);
      spans.push_back({i, end, SpanKind::kLiteral});
      i = end;
      operand = true;
      continue;
    }
    if (c == '/') {
      // After ")" a "/" divides ("(a + b) / 2") or starts a regular
      // expression ("if (x) /y/.test(z)"); only the code around tells.
      // When the line could close an expression, the rest of it stays as
      // written: read as a division, the "//" inside "/https?:\/\//"
      // would start a comment.
      if (after_paren && SkipRegex(s, i) != kNone) {
        const size_t end = LineEndFrom(s, i);
        spans.push_back({i, end, SpanKind::kLiteral});
        i = end;
        operand = true;
        continue;
      }
      if (!operand && i >= no_regex_until) {
        const size_t end = SkipRegex(s, i);
        if (end != kNone) {
          spans.push_back({i, end, SpanKind::kLiteral});
          i = end;
          operand = true;
          continue;
        }
        // Later starts on this line would scan the same stretch again.
        no_regex_until = LineEndFrom(s, i);
      }
      operand = false;
      ++i;
      continue;
    }
    if (IsWordChar(c)) {
      size_t j = i;
      while (j < s.size() && IsWordChar(s[j])) ++j;
      operand = !PrecedesExpression(s.substr(i, j - i));
      i = j;
      continue;
    }
    if ((c == '+' || c == '-') && next == c) {
      i += 2;  // "a++ / b" still divides
      continue;
    }
    operand = c == ')' || c == ']';
    paren = c == ')';
    ++i;
  }
  return spans;
}

// Walks the spans alongside a forward scan of the text.
class SpanCursor {
 public:
  explicit SpanCursor(const std::vector<Span>& spans) : spans_(spans) {}
  // The literal that holds index `i`, or null.
  const Span* LiteralAt(size_t i) {
    while (next_ < spans_.size() && spans_[next_].end <= i) ++next_;
    if (next_ < spans_.size() && spans_[next_].begin <= i &&
        spans_[next_].kind == SpanKind::kLiteral) {
      return &spans_[next_];
    }
    return nullptr;
  }

 private:
  const std::vector<Span>& spans_;
  size_t next_ = 0;
};

// --- The steps for C-like and other code ------------------------------------

// Tabs become blanks, and the blanks at line starts and line ends go, all
// outside literals.
std::string TrimLineEdges(std::string_view s, const std::vector<Span>& spans) {
  std::string out;
  out.reserve(s.size());
  SpanCursor cursor(spans);
  size_t i = 0;
  while (i < s.size()) {
    if (const Span* literal = cursor.LiteralAt(i)) {
      out.append(s, i, literal->end - i);
      i = literal->end;
      continue;
    }
    if (!IsBlankOrTab(s[i])) {
      out += s[i++];
      continue;
    }
    size_t j = i;
    while (j < s.size() && IsBlankOrTab(s[j])) ++j;
    const bool at_line_start = i > 0 && IsLineEnd(s[i - 1]);
    const bool at_line_end = j < s.size() && IsLineEnd(s[j]);
    if (!at_line_start && !at_line_end) out.append(j - i, ' ');
    i = j;
  }
  return out;
}

// The blanks at the start and the end of an ASP content.
void TrimBlock(std::string& s, const std::vector<Span>& spans) {
  const bool ends_in_literal =
      !spans.empty() && spans.back().end == s.size() && spans.back().kind == SpanKind::kLiteral;
  if (!ends_in_literal) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
  }
  size_t lead = 0;
  while (lead < s.size() && s[lead] == ' ') ++lead;
  s.erase(0, lead);
}

bool IsOperatorChar(char c) {
  return std::string_view("+-*/%<>=!&|^?.:~").find(c) != kNone;
}

// Whether two characters brought together by a removed comment would read
// as one token ("a/**/b", "a/**/-/**/-b").
bool WouldJoin(char before, char after) {
  if (IsWordChar(before)) return IsWordChar(after) || after == '.';
  return IsOperatorChar(before) && IsOperatorChar(after);
}

// Line comments go up to their line end, which stays: the statements on
// either side stay apart. A line comment without a line end after it, one
// whose line closes an HTML comment ("//-->"), and one that CommentStays
// keeps stay. Block comments go only after the last line comment, and an
// unclosed one stays; one that spans lines leaves its first line break.
std::string StripCComments(std::string_view s, const std::vector<Span>& spans, bool escapes) {
  size_t last_line_comment = kNone;
  for (const Span& span : spans) {
    if (span.kind == SpanKind::kLineComment) last_line_comment = span.begin;
  }
  std::string out;
  out.reserve(s.size());
  size_t done = 0;
  for (const Span& span : spans) {
    const std::string_view text = s.substr(span.begin, span.end - span.begin);
    bool remove = false;
    if (span.kind == SpanKind::kLineComment) {
      remove = span.end < s.size() && text.find("-->") == kNone && !CommentStays(text);
    } else if (span.kind == SpanKind::kBlockComment) {
      const bool closed = text.size() >= 4 && text.substr(text.size() - 2) == "*/";
      const bool after_line_comments = last_line_comment == kNone || span.begin > last_line_comment;
      remove = closed && after_line_comments && !CommentStays(text);
    }
    // In a script whose text may be escaped, one that holds an escape mark.
    if (escapes && HoldsEscapeMark(text)) remove = false;
    if (!remove) continue;
    out.append(s, done, span.begin - done);
    done = span.end;
    if (span.kind == SpanKind::kLineComment) continue;
    // A comment is white space to the script, and one that spans lines is
    // a line end (which can end a statement).
    const size_t line_break = text.find_first_of("\r\n");
    if (line_break != kNone) {
      out += text.substr(line_break, text.substr(line_break, 2) == "\r\n" ? 2 : 1);
    } else if (!out.empty() && span.end < s.size() && WouldJoin(out.back(), s[span.end])) {
      out += ' ';
    }
  }
  out.append(s, done);
  return out;
}

// Each run of empty lines (two line ends in a row, LF or CR LF by the
// document's mode) becomes one line end, outside literals.
std::string StripBlankLines(std::string_view s, const std::vector<Span>& spans) {
  const std::string_view eol = Run().lf_mode ? "\n" : "\r\n";
  std::string out;
  out.reserve(s.size());
  SpanCursor cursor(spans);
  size_t i = 0;
  while (i < s.size()) {
    if (const Span* literal = cursor.LiteralAt(i)) {
      out.append(s, i, literal->end - i);
      i = literal->end;
      continue;
    }
    if (s.substr(i, eol.size()) == eol && out.size() >= eol.size() &&
        std::string_view(out).substr(out.size() - eol.size()) == eol) {
      i += eol.size();
      continue;
    }
    out += s[i++];
  }
  return out;
}

// --- The steps for VBScript-like code ----------------------------------------
// VBScript strings are double-quoted and end with their line, so the number
// of double quotes before a position on its line tells whether it lies in a
// string.

// Tabs become blanks, and the blanks at line starts and line ends go, all
// outside strings.
std::string TrimVbLineEdges(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool in_string = false;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (IsLineEnd(c)) in_string = false;
    if (c == '"') in_string = !in_string;
    if (in_string || !IsBlankOrTab(c)) {
      out += c;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && IsBlankOrTab(s[j])) ++j;
    const bool at_line_start = i > 0 && IsLineEnd(s[i - 1]);
    const bool at_line_end = j < s.size() && IsLineEnd(s[j]);
    if (!at_line_start && !at_line_end) out.append(j - i, ' ');
    i = j;
  }
  return out;
}

bool IsVbOperator(char c) {
  return std::string_view("=+-*<>/&,()").find(c) != kNone;
}

bool IsHexOrOctalPrefix(char c) {
  return c == 'h' || c == 'H' || c == 'o' || c == 'O';
}

// Whether only blanks follow `i` on its line: an "_" there continues the
// line, and VBScript needs a blank before it.
bool EndsLine(std::string_view s, size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i == s.size() || IsLineEnd(s[i]);
}

// Every operator outside strings (and, while comments are kept, outside
// comments) loses one blank on each side. The blank before a line
// continuation "_" and the one between "&" and a word that would make it a
// number ("&h", "&o") stay; so do the blanks that start an ASP content.
std::string SqueezeVbOperators(std::string_view s, bool skip_comments, bool asp) {
  std::string out;
  out.reserve(s.size());
  bool in_string = false;
  bool in_comment = false;
  bool last_free_operator = false;  // the last character kept is one
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (const size_t marker = MarkerLength(s, i)) {
      out.append(s, i, marker);
      i += marker;
      last_free_operator = false;
      continue;
    }
    if (c != ' ') {
      if (IsLineEnd(c)) {
        in_string = false;
        in_comment = false;
      } else if (c == '"') {
        in_string = !in_string;
      } else if (c == '\'' && !in_string && !skip_comments) {
        in_comment = true;
      }
      last_free_operator = IsVbOperator(c) && !in_string && !in_comment;
      out += c;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && s[j] == ' ') ++j;
    const size_t run = j - i;
    size_t keep = run;
    if (!(asp && i == 0) && !in_string) {
      const bool next_free_operator =
          j < s.size() && IsVbOperator(s[j]) && !in_comment && MarkerLength(s, j) == 0;
      const size_t drop = (last_free_operator ? 1 : 0) + (next_free_operator ? 1 : 0);
      keep = drop >= run ? 0 : run - drop;
      const bool continuation = j < s.size() && s[j] == '_' && EndsLine(s, j + 1);
      const bool number_prefix =
          !out.empty() && out.back() == '&' && j < s.size() && IsHexOrOctalPrefix(s[j]);
      if (keep == 0 && (continuation || number_prefix)) keep = 1;
    }
    out.append(keep, ' ');
    i = j;
  }
  return out;
}

bool IsBlanksOnlyOrTabsOnly(std::string_view s) {
  return s.find_first_not_of(' ') == kNone || s.find_first_not_of('\t') == kNone;
}

// "REM " comments that fill their line go with the line and its line end;
// apostrophe comments outside strings go up to their line end, which stays.
// A comment that CommentStays keeps stays.
std::string StripVbComments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t start = 0;
  while (start < s.size()) {
    const size_t end = LineEndFrom(s, start);
    size_t next = end;
    if (end < s.size()) next += s.substr(end, 2) == "\r\n" ? 2 : 1;
    const std::string_view line = s.substr(start, end - start);
    const size_t rem = line.find("REM ");
    if (rem != kNone && IsBlanksOnlyOrTabsOnly(line.substr(0, rem)) && !CommentStays(line)) {
      start = next;
      continue;
    }
    size_t comment = kNone;
    bool in_string = false;
    for (size_t k = 0; k < line.size() && comment == kNone; ++k) {
      if (line[k] == '"') in_string = !in_string;
      if (line[k] == '\'' && !in_string) comment = k;
    }
    if (comment != kNone && !CommentStays(line.substr(comment))) {
      const bool whole_line = IsBlanksOnlyOrTabsOnly(line.substr(0, comment));
      out.append(line.substr(0, whole_line ? 0 : comment));
    } else {
      out.append(line);
    }
    out.append(s, end, next - end);
    start = next;
  }
  return out;
}

// StripVbComments for a script whose text may be escaped: a line that holds
// an escape mark keeps its comments. The comments are read line by line, so
// the lines between go through as they would alone.
std::string StripVbCommentsKeepingEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t run = 0;  // the first line not yet written
  size_t start = 0;
  while (start < s.size()) {
    const size_t end = LineEndFrom(s, start);
    size_t next = end;
    if (end < s.size()) next += s.substr(end, 2) == "\r\n" ? 2 : 1;
    if (HoldsEscapeMark(s.substr(start, end - start))) {
      out += StripVbComments(s.substr(run, start - run));
      out.append(s, start, next - start);
      run = next;
    }
    start = next;
  }
  out += StripVbComments(s.substr(run));
  return out;
}

// --- One script or ASP content -------------------------------------------------

// A step works on the block's code only; the tags around it do not change,
// so the code's saving is the block's.
void OptimizeCode(std::string& code, Language language, bool asp) {
  const CompressionOptions& options = Run().options;
  const bool c_like = language == Language::kCLike;
  const bool vb_like = language == Language::kVbLike;
  if (options.ScriptSpaces) {
    PassSaving saving(code, kSpacesCategory);
    if (vb_like) {
      code = SqueezeVbOperators(TrimVbLineEdges(code), options.ScriptComments != 0, asp);
    } else {
      std::vector<Span> spans = ScanCode(code);
      code = TrimLineEdges(code, spans);
      if (c_like && asp) TrimBlock(code, ScanCode(code));
    }
  }
  if (options.ScriptComments && language != Language::kOther) {
    PassSaving saving(code, kCommentsCategory);
    // A SCRIPT's text may be escaped; an ASP block's is no element's.
    const bool escapes = !asp && MayEscapeEndTag(code);
    if (vb_like) {
      code = escapes ? StripVbCommentsKeepingEscapes(code) : StripVbComments(code);
    } else {
      code = StripCComments(code, ScanCode(code), escapes);
    }
  }
  if (options.ScriptLines) {
    PassSaving saving(code, kLinesCategory);
    // A VBScript content loses the line end right after its "<%".
    if (vb_like && asp && !code.empty() && IsLineEnd(code[0])) {
      const size_t eol = code.substr(0, 2) == "\r\n" ? 2 : 1;
      if (code.size() == eol || !ChangesAspBlockKind(code[eol])) code.erase(0, eol);
    }
    // VBScript strings never span lines, so code without literals is read
    // the same way.
    code = StripBlankLines(code, vb_like ? std::vector<Span>{} : ScanCode(code));
  }
  if (options.ScriptEOLs) {
    PassSaving saving(code, kEolsCategory);
    // Only the CR of a CR LF: a lone CR is a line end of its own.
    std::string out;
    out.reserve(code.size());
    for (size_t i = 0; i < code.size(); ++i) {
      if (code[i] != '\r' || i + 1 >= code.size() || code[i + 1] != '\n') out += code[i];
    }
    code.swap(out);
  }
}

void RecordBlock(const std::string& block, int32_t length_before) {
  RunState& run = Run();
  if (run.process_messages) YieldToHost();
  if (run.statistics_on) RecordSaving(block, kScriptCategory, length_before);
}

// --- The ASP delimiters ---------------------------------------------------------

// Each "<%" with the "%>" that closes it, as the ASP cut finds them.
struct AspBlock {
  size_t open;   // the "<"
  size_t close;  // the "%"
};

std::vector<AspBlock> FindAspBlocks(std::string_view doc) {
  std::vector<AspBlock> blocks;
  for (size_t open = doc.find("<%"); open != kNone; open = doc.find("<%", open + 2)) {
    const size_t close = doc.find("%>", open + 2);
    if (close == kNone) break;
    blocks.push_back({open, close});
    open = close;
  }
  return blocks;
}

bool IsBlanksOnly(std::string_view s) {
  return s.find_first_not_of(' ') == kNone;
}

// The blank just inside each delimiter goes. It belongs to the code, so the
// page the server sends stays the same.
std::string TrimAspDelimiterBlanks(std::string_view doc) {
  std::string out;
  out.reserve(doc.size());
  size_t done = 0;
  for (const AspBlock& b : FindAspBlocks(doc)) {
    size_t begin = b.open + 2;
    size_t end = b.close;
    const std::string_view content = doc.substr(begin, end - begin);
    if (IsBlanksOnly(content)) continue;
    if (doc[begin] == ' ' && !ChangesAspBlockKind(doc[begin + 1])) ++begin;
    if (doc[end - 1] == ' ') --end;
    out.append(doc, done, b.open + 2 - done);
    out.append(doc, begin, end - begin);
    done = b.close;
  }
  out.append(doc, done);
  return out;
}

bool IsWhite(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == kNone;
}

// The line end right after "<%" and the one right before "%>" lie inside
// the code and go. The line ends outside the delimiters are text the server
// sends and stay.
std::string JoinAspDelimiterLines(std::string_view doc) {
  std::string out;
  out.reserve(doc.size());
  size_t done = 0;
  for (const AspBlock& b : FindAspBlocks(doc)) {
    size_t begin = b.open + 2;
    size_t end = b.close;
    if (IsWhite(doc.substr(begin, end - begin))) continue;
    for (std::string_view eol : {"\n", "\r\n"}) {
      if (doc.substr(begin, eol.size()) == eol && !ChangesAspBlockKind(doc[begin + eol.size()])) {
        begin += eol.size();
      }
    }
    if (doc[end - 1] == '\n') --end;
    if (doc[end - 1] == '\r' && doc[end] == '\n') --end;
    out.append(doc, done, b.open + 2 - done);
    out.append(doc, begin, end - begin);
    done = b.close;
  }
  out.append(doc, done);
  return out;
}

}  // namespace

void OptimizeScriptBlock(std::string& block) {
  const int32_t length_before = static_cast<int32_t>(block.size());
  // The tags stay as they are; only the code between them is compacted.
  size_t body_begin = 1;
  while (body_begin < block.size() && !IsHtmlSpace(block[body_begin]) && block[body_begin] != '/' &&
         block[body_begin] != '>') {
    ++body_begin;
  }
  TagAttribute attr;
  while (NextAttribute(block, &body_begin, &attr)) {
  }
  if (body_begin >= block.size()) {
    RecordBlock(block, length_before);
    return;
  }
  ++body_begin;
  if (!HoldsCode(std::string_view(block).substr(0, body_begin))) {
    RecordBlock(block, length_before);
    return;
  }
  size_t body_end = block.size();
  if (block.size() >= 8 && MatchesNoCase(block, block.size() - 8, "/script>")) {
    body_end = block.size() - 8;
    if (body_end > 0 && block[body_end - 1] == '<') --body_end;
  }
  if (body_end < body_begin) body_end = body_begin;

  Language language = Language::kOther;
  if (!TagLanguage(std::string_view(block).substr(0, body_begin), language)) {
    language = GuessScriptLanguage(block);
    // A SCRIPT element that names no language runs as JavaScript, whatever
    // the guess says; only the steps that suit any language apply.
    if (language == Language::kVbLike) language = Language::kOther;
  }
  std::string code = block.substr(body_begin, body_end - body_begin);
  OptimizeCode(code, language, false);
  block.replace(body_begin, body_end - body_begin, code);
  RecordBlock(block, length_before);
}

void OptimizeAspBlock(std::string& content) {
  const int32_t length_before = static_cast<int32_t>(content.size());
  const bool was_empty = content.empty();
  const bool kind_char_first = !was_empty && ChangesAspBlockKind(content[0]);
  OptimizeCode(content, GuessScriptLanguage(content), true);
  // "<%%>" and a new first character could change what the block is.
  if ((!was_empty && content.empty()) ||
      (!kind_char_first && !content.empty() && ChangesAspBlockKind(content[0]))) {
    content.insert(0, 1, ' ');
  }
  RecordBlock(content, length_before);
}

// The line-end step is recorded twice: in category 27 with the script
// steps, which the totals leave out, and with the blank step in category
// 26, so that the document total counts it once.
void CompressAspDelimiters(std::string& doc) {
  RunState& run = Run();
  const CompressionOptions& options = run.options;
  const int32_t length_before = static_cast<int32_t>(doc.size());
  // Most documents hold no ASP block: one search instead of two copies.
  const bool asp = FindExactWide(doc, "<%") != std::string::npos;
  if (options.ScriptSpaces && asp) doc = TrimAspDelimiterBlanks(doc);
  if (run.statistics_on) RecordSaving(doc, kAspDelimiterCategory, length_before);
  const int32_t length_between = static_cast<int32_t>(doc.size());
  if (options.ScriptLines && asp) doc = JoinAspDelimiterLines(doc);
  if (run.statistics_on) {
    RecordSaving(doc, kSpacesCategory, length_between);
    RecordSaving(doc, kAspDelimiterCategory, length_between);
  }
  if (run.process_messages) YieldToHost();
}

}  // namespace brevix
