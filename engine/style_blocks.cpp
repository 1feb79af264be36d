// STYLE block optimisation.
//
// The style sheet must style exactly as before, so the steps read it with a
// small CSS scanner: strings, url(...) and escapes are never touched, only
// "/* */" is a comment, and the blanks around ":" go only inside
// declaration blocks, where they cannot be a selector's descendant
// combinator. The STYLE tags themselves stay as they are.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "block_optimizers.h"
#include "passes/html_elements.h"
#include "passes/pass_saving.h"
#include "passes/passes.h"
#include "passes/tag_scan.h"
#include "run_state.h"
#include "statistics.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr int kStyleCategory = 26;

// Break points are looked for among the last this many characters before
// the limit; a longer stretch without one ends the line breaking.
constexpr size_t kBreakReach = 254;

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r' || c == '\f';
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

// --- Reading a style sheet ------------------------------------------------------

enum class SpanKind : uint8_t { kString, kUrl, kEscape, kComment };

// A stretch that is not plain style sheet text, [begin, end).
struct Span {
  size_t begin;
  size_t end;
  SpanKind kind;
  bool unterminated = false;  // a string that a line end stops
};

// A string ends at its quote or, unterminated, before the line end; an
// escaped line end continues it.
size_t SkipString(std::string_view s, size_t i, bool* unterminated = nullptr) {
  const char quote = s[i];
  for (size_t j = i + 1; j < s.size(); ++j) {
    const char c = s[j];
    if (c == quote) return j + 1;
    if (IsLineEnd(c)) {
      if (unterminated != nullptr) *unterminated = true;
      return j;
    }
    if (c == '\\' && j + 1 < s.size()) {
      ++j;
      if (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ++j;
    }
  }
  return s.size();
}

// "\" and the character it escapes; a hex escape takes up to six digits
// and one white space character after them.
size_t SkipEscape(std::string_view s, size_t i) {
  size_t j = i + 1;
  if (!IsHexDigit(s[j])) return j + 1;
  const size_t limit = j + 6;
  while (j < s.size() && j < limit && IsHexDigit(s[j])) ++j;
  if (j < s.size() && (s[j] == ' ' || s[j] == '\t' || IsLineEnd(s[j]))) {
    j += s.substr(j, 2) == "\r\n" ? 2 : 1;
  }
  return j;
}

// "url(" up to its ")", a quoted address included.
size_t SkipUrl(std::string_view s, size_t i) {
  size_t j = i + 4;
  while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || IsLineEnd(s[j]))) ++j;
  if (j < s.size() && (s[j] == '"' || s[j] == '\'')) j = SkipString(s, j);
  while (j < s.size() && s[j] != ')') j += s[j] == '\\' ? 2 : 1;
  return j < s.size() ? j + 1 : s.size();
}

std::vector<Span> ScanStyle(std::string_view s) {
  std::vector<Span> spans;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    size_t end = kNone;
    SpanKind kind = SpanKind::kString;
    bool unterminated = false;
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t close = s.find("*/", i + 2);
      end = close == kNone ? s.size() : close + 2;
      kind = SpanKind::kComment;
    } else if (c == '"' || c == '\'') {
      end = SkipString(s, i, &unterminated);
    } else if (c == '\\' && i + 1 < s.size() && !IsLineEnd(s[i + 1])) {
      end = SkipEscape(s, i);
      kind = SpanKind::kEscape;
    } else if ((c == 'u' || c == 'U') && MatchesNoCase(s, i, "url(") &&
               (i == 0 || !IsIdentChar(s[i - 1]))) {
      end = SkipUrl(s, i);
      kind = SpanKind::kUrl;
    }
    if (end == kNone) {
      ++i;
      continue;
    }
    spans.push_back({i, end, kind, unterminated});
    i = end;
  }
  return spans;
}

// Walks the spans alongside a forward scan of the text.
class SpanCursor {
 public:
  explicit SpanCursor(const std::vector<Span>& spans) : spans_(spans) {}
  const Span* At(size_t i) {
    while (next_ < spans_.size() && spans_[next_].end <= i) ++next_;
    if (next_ < spans_.size() && spans_[next_].begin <= i) return &spans_[next_];
    return nullptr;
  }

 private:
  const std::vector<Span>& spans_;
  size_t next_ = 0;
};

// --- The style text ----------------------------------------------------------

// The style text split at its tags; the steps work on `sheet` alone.
struct StyleText {
  std::string start_tag;
  std::string sheet;
  std::string end_tag;
};

StyleText Split(const std::string& text) {
  size_t at = 1;
  while (at < text.size() && !IsHtmlSpace(text[at]) && text[at] != '/' && text[at] != '>') ++at;
  TagAttribute attr;
  while (NextAttribute(text, &at, &attr)) {
  }
  if (at >= text.size()) return {text, "", ""};
  const size_t sheet = at + 1;
  static const ElementInfo* const style = FindElement("style");
  const size_t end_tag = std::min(TextContentEnd(text, sheet, *style), text.size());
  return {text.substr(0, sheet), text.substr(sheet, end_tag - sheet), text.substr(end_tag)};
}

// Whether a removed comment would let its neighbours read as one token
// ("a/**/b", "1/**/px", "#/**/a"); an empty comment then stays instead.
bool WouldJoin(char before, char after) {
  if (before == '/' && after == '*') return true;
  if (before == '*' && after == '/') return true;
  if (before == '<' && after == '!') return true;
  if (before == '-' && after == '>') return true;
  if (before >= '0' && before <= '9' && (after == '%' || after == '.')) return true;
  if (!IsIdentChar(after)) return false;
  return IsIdentChar(before) || before == '@' || before == '#' || before == '.' || before == '+';
}

// Closed "/* */" comments go; one that holds a marker (server code) stays,
// and so does one holding bytes above 127 that the document's encoding is
// guessed from (RunState::doc_keep_high_bytes).
std::string StripComments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t done = 0;
  for (const Span& span : ScanStyle(s)) {
    if (span.kind != SpanKind::kComment) continue;
    const std::string_view text = s.substr(span.begin, span.end - span.begin);
    const bool closed = text.size() >= 4 && text.substr(text.size() - 2) == "*/";
    if (!closed || text.find("<@wb") != kNone) continue;
    if (Run().doc_keep_high_bytes && !IsAscii(text)) continue;
    out.append(s, done, span.begin - done);
    done = span.end;
    if (!out.empty() && span.end < s.size() && WouldJoin(out.back(), s[span.end])) out += "/**/";
  }
  out.append(s, done);
  return out;
}

// --- Line breaking -------------------------------------------------------------

struct Cell {
  char c;
  bool marked;    // a break point: a line end follows it
  bool joinable;  // a line end that may become a blank
};

// Going backwards, each `target` line end up to `limit` is deleted next to a
// blank and otherwise becomes one. "After" is the text already rewritten,
// "before" the text not yet reached, as when it is done in place.
std::vector<Cell> JoinLineEnds(const std::vector<Cell>& cells, char target, size_t& limit) {
  std::vector<Cell> reversed;
  reversed.reserve(cells.size());
  size_t new_limit_from_end = 0;
  for (size_t i = cells.size(); i-- > 0;) {
    const Cell& cell = cells[i];
    if (i == limit) new_limit_from_end = reversed.size();
    if (cell.c == target && cell.joinable && i < limit) {
      const bool blank_before = i > 0 && cells[i - 1].c == ' ';
      const bool blank_after = !reversed.empty() && reversed.back().c == ' ';
      if (!blank_before && !blank_after) reversed.push_back({' ', false, false});
      continue;
    }
    reversed.push_back(cell);
  }
  if (limit >= cells.size()) {
    limit = reversed.size();
  } else {
    limit = reversed.size() - 1 - new_limit_from_end;
  }
  return {reversed.rbegin(), reversed.rend()};
}

// Joins the lines of the sheet and breaks them again after a ";" or "}"
// about every WrapWidth characters. A break goes only where a line end is
// harmless: outside strings, url(...), comments and parentheses. `offset`
// is the length of the start tag, which counts for the positions.
std::string BreakStyleLines(std::string_view s, size_t offset) {
  const std::vector<Span> spans = ScanStyle(s);
  std::vector<Cell> cells(s.size());
  // The last break candidate at or before each position of the style text.
  std::vector<size_t> last_candidate(offset + s.size(), kNone);
  SpanCursor cursor(spans);
  int parens = 0;
  size_t candidate = kNone;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const Span* span = cursor.At(i);
    cells[i] = {c, false, false};
    if (span == nullptr) {
      if (c == '(') ++parens;
      if (c == ')' && parens > 0) --parens;
      if ((c == ';' || c == '}') && parens == 0) candidate = i;
    }
    const bool in_literal = span != nullptr && span->kind != SpanKind::kComment;
    cells[i].joinable = (c == '\n' || c == '\r') && !in_literal;
    last_candidate[offset + i] = candidate;
  }
  // The line end that stops an unterminated string ends the string; as a
  // blank it would let the string run on.
  for (const Span& span : spans) {
    if (!span.unterminated) continue;
    cells[span.end].joinable = false;
    if (s.substr(span.end, 2) == "\r\n") cells[span.end + 1].joinable = false;
  }

  // Positions count from 1 over the whole style text, as the limits do.
  const size_t total = offset + s.size();
  const size_t width = Run().options.WrapWidth;
  size_t join_end = total;  // 1-based; the line ends before it are joined
  size_t last_break = 0;
  for (size_t pos = kBreakReach; pos < total;) {
    const size_t found = last_candidate[pos - 1];
    if (found == kNone) break;
    const size_t point = offset + found + 1;
    // A stretch without a break point longer than the reach, or a limit
    // that brings no new one, ends the breaking there.
    if (point + kBreakReach < pos || point <= last_break) {
      join_end = last_break;
      break;
    }
    cells[found].marked = true;
    last_break = point;
    pos = point + width;
  }

  size_t limit = join_end <= offset ? 0 : join_end - offset - 1;
  if (join_end == total) limit = s.size();
  if (!Run().lf_mode) cells = JoinLineEnds(cells, '\r', limit);
  cells = JoinLineEnds(cells, '\n', limit);

  const std::string_view eol = Run().lf_mode ? "\n" : "\r\n";
  std::string out;
  out.reserve(cells.size() + cells.size() / 16);
  for (const Cell& cell : cells) {
    out += cell.c;
    if (cell.marked) out += eol;
  }
  return out;
}

// --- Blanks ----------------------------------------------------------------------

// Tabs become blanks and each run of blanks one blank, outside strings,
// url(...) and escapes.
std::string SqueezeRuns(std::string_view s) {
  const std::vector<Span> spans = ScanStyle(s);
  SpanCursor cursor(spans);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const Span* span = cursor.At(i);
    if (span != nullptr && span->kind != SpanKind::kComment) {
      out.append(s, i, span->end - i);
      i = span->end;
      continue;
    }
    if (s[i] != ' ' && s[i] != '\t') {
      out += s[i++];
      continue;
    }
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    out += ' ';
  }
  return out;
}

// A line that starts with a blank loses the blanks at its start and at its
// end (before its CR in a CR LF document). A line with no line end after it
// is left alone and ends the step.
std::string TrimIndentedLines(std::string_view s) {
  const char line_end = Run().lf_mode ? '\n' : '\r';
  // Looked up backwards from a line end too, so a table rather than a cursor.
  std::vector<bool> in_span(s.size(), false);
  for (const Span& span : ScanStyle(s)) {
    for (size_t k = span.begin; k < span.end; ++k) in_span[k] = true;
  }
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    out += c;
    ++i;
    if (c != '\n' || i >= s.size() || s[i] != ' ' || in_span[i - 1]) continue;
    size_t start = i;
    while (start < s.size() && s[start] == ' ') ++start;
    const size_t end = s.find(line_end, start);
    if (end == kNone) break;
    size_t stop = end;
    while (stop > start && s[stop - 1] == ' ' && !in_span[stop - 1]) --stop;
    out.append(s, start, stop - start);
    i = end;
  }
  out.append(s, i);
  return out;
}

// Whether the block that `prelude` opens holds rules rather than
// declarations.
bool OpensRuleList(std::string_view prelude) {
  size_t i = 0;
  while (i < prelude.size()) {
    if (prelude[i] == ' ' || prelude[i] == '\t' || IsLineEnd(prelude[i])) {
      ++i;
    } else if (prelude.substr(i, 4) == "<!--") {
      i += 4;
    } else if (prelude.substr(i, 3) == "-->") {
      i += 3;
    } else if (prelude.substr(i, 2) == "/*") {
      const size_t close = prelude.find("*/", i + 2);
      i = close == kNone ? prelude.size() : close + 2;
    } else {
      break;
    }
  }
  if (i >= prelude.size() || prelude[i] != '@') return false;
  for (std::string_view rule : {"media", "supports", "document", "-moz-document", "layer",
                                "container", "scope", "starting-style"}) {
    if (MatchesNoCase(prelude, i + 1, rule)) return true;
  }
  return FindNoCase(prelude.substr(i, prelude.find_first_of(" \t\r\n{", i) - i), "keyframes", 0) !=
         kNone;
}

bool IsBracePunctuation(char c) {
  return c == '{' || c == '}' || c == ';';
}

// The blanks next to "{", "}" and ";" go, and inside declaration blocks
// the blanks next to ":" as well. A ":" before the next "{" belongs to a
// nested rule's selector and keeps its blanks.
std::string SqueezePunctuation(std::string_view s) {
  const std::vector<Span> spans = ScanStyle(s);
  // The next "{", "}" or ";" outside spans after each position.
  std::vector<char> next_brace(s.size() + 1, '\0');
  {
    std::vector<bool> plain(s.size(), true);
    for (const Span& span : spans) {
      for (size_t k = span.begin; k < span.end; ++k) plain[k] = false;
    }
    for (size_t k = s.size(); k-- > 0;) {
      next_brace[k] = plain[k] && IsBracePunctuation(s[k]) ? s[k] : next_brace[k + 1];
    }
  }
  SpanCursor cursor(spans);
  std::vector<bool> declarations;  // per open block: whether it holds declarations
  size_t prelude = 0;
  std::string out;
  out.reserve(s.size());
  bool last_plain = false;  // the last character kept is plain text, not a span's
  size_t i = 0;
  while (i < s.size()) {
    if (const Span* span = cursor.At(i)) {
      out.append(s, i, span->end - i);
      i = span->end;
      last_plain = false;
      continue;
    }
    const char c = s[i];
    if (c != ' ') {
      if (c == '{') {
        const bool nested = !declarations.empty() && declarations.back();
        declarations.push_back(nested || !OpensRuleList(s.substr(prelude, i - prelude)));
      } else if (c == '}' && !declarations.empty()) {
        declarations.pop_back();
      }
      if (IsBracePunctuation(c)) prelude = i + 1;
      out += c;
      ++i;
      last_plain = true;
      continue;
    }
    size_t j = i;
    while (j < s.size() && s[j] == ' ') ++j;
    const bool in_declarations =
        !declarations.empty() && declarations.back() && next_brace[j] != '{';
    auto squeezes = [&](char ch) {
      return IsBracePunctuation(ch) || (ch == ':' && in_declarations);
    };
    const bool before = last_plain && !out.empty() && squeezes(out.back());
    const bool after = j < s.size() && cursor.At(j) == nullptr && squeezes(s[j]);
    if (!before && !after) out.append(j - i, ' ');
    i = j;
  }
  return out;
}

}  // namespace

void OptimizeStyleBlock(std::string& block) {
  RunState& run = Run();
  const CompressionOptions& options = run.options;
  PassSaving saving(block, kStyleCategory);
  StyleText style = Split(block);
  if (options.StripComments) style.sheet = StripComments(style.sheet);
  if (run.process_messages) YieldToHost();
  if (options.OptimizeLines) style.sheet = BreakStyleLines(style.sheet, style.start_tag.size());
  if (options.CRLFToLF && !run.lf_mode) {
    // Only the CR of a CR LF: a lone CR is a line end of its own.
    std::string out;
    out.reserve(style.sheet.size());
    const std::string& s = style.sheet;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '\r' || i + 1 >= s.size() || s[i + 1] != '\n') out += s[i];
    }
    style.sheet.swap(out);
  }
  if (run.process_messages) YieldToHost();
  if (options.StripSpaces) {
    style.sheet = SqueezePunctuation(TrimIndentedLines(SqueezeRuns(style.sheet)));
  }
  block = style.start_tag + style.sheet + style.end_tag;
}

}  // namespace brevix
