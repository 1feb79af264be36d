// Line ends, line joining, wrapping and blank lines.
//
// A line end renders like a blank, so turning one into the other is free
// almost everywhere. The exceptions: inside a quoted attribute value the
// bytes reach the page (input values, link targets, alt texts), so nothing
// here touches them; inside raw text (titles, later style blocks) a wrap
// could split a CSS string, so no line breaks there. A line end vanishes
// completely only where the browser renders no whitespace at all: next to
// the block-level tags (kBlockTag in kTags), between document structure tags,
// before the body and at its very end; and never while a formatting element
// waits to be reopened (see FormattingModel), as whitespace reopens it. The
// document's style sheets come first: a block tag they may make inline is
// like any other tag, and where they may keep whitespace as written
// ("white-space: pre"), line ends and blanks in text stay as they are.

#include <algorithm>
#include <array>
#include <cstdint>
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

constexpr int kLineCategory = 12;
constexpr int kLineEndCategory = 19;
constexpr int kBlankLineCategory = 25;

// --- Tags ----------------------------------------------------------------------

// A marker is "<@wb" N "_" store slot "@>": it stands for a region cut out
// of the document before the passes.
constexpr std::string_view kMarkerStart = "<@wb";
constexpr char kScriptStore = 'S';
constexpr char kStyleStore = 'Y';

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool EndsName(char c) {
  return IsHtmlSpace(c) || c == '/' || c == '>';
}

// What a tag means for the line ends next to it.
enum class TagClass : uint8_t {
  kOther,
  kBlock,
  // Document structure. The parser drops a stray one inside the body, so
  // whitespace next to one is sure to stay unseen only between two of them
  // or before the body.
  kStructural,
  // "</body>" or "</html>": whatever follows still lands in the body.
  kClosesDocument,
};

TagClass Classify(const TagInfo* tag, bool end_tag) {
  // A block tag that the style sheets may make inline is like any other.
  if (Has(tag, kBlockTag)) return BlockMayBeInline(tag->name) ? TagClass::kOther : TagClass::kBlock;
  if (!Has(tag, kStructuralTag)) return TagClass::kOther;
  return end_tag && Has(tag, kDocumentTag) ? TagClass::kClosesDocument : TagClass::kStructural;
}

// Whether a line end between the tag that ends just before it (`before`)
// and the tag that begins just after it (`after`) renders as nothing.
bool LineEndIsInvisible(TagClass before, TagClass after) {
  if (before == TagClass::kBlock || after == TagClass::kBlock) return true;
  return before == TagClass::kStructural &&
         (after == TagClass::kStructural || after == TagClass::kClosesDocument);
}

// Whether a line may break between two tags: both must be listed ones.
bool MayBreakBetween(TagClass before, TagClass after) {
  return (before == TagClass::kBlock || before == TagClass::kStructural) &&
         after != TagClass::kOther && LineEndIsInvisible(before, after);
}

// --- Scanning -------------------------------------------------------------------

// Where a byte stands, as far as whitespace is concerned.
enum class Where : uint8_t {
  kOpen,    // text, or markup where whitespace only separates
  kQuoted,  // a quoted attribute value or DOCTYPE string
  kRaw,     // the content of a raw text element
};

// Follows the HTML tokenizer's states closely enough to tell text, tags,
// quoted attribute values, comments and raw text apart, one byte at a time
// in one forward pass, and tracks what the parser would do with whitespace.
class MarkupScan {
 public:
  explicit MarkupScan(std::string_view text) : text_(text) {}

  // Moves over the byte at `at`, which must follow the one moved over last.
  Where Step(size_t at);
  // Whether the byte the last Step moved over was text or raw text, not
  // markup: under "white-space: pre" its whitespace renders as written.
  bool in_text() const { return in_text_; }
  // The class of the tag whose ">" the last Step moved over; kOther when
  // that byte closed no tag.
  TagClass closed() const { return closed_; }
  // The class of the tag that begins at `at`, the next byte to move over.
  TagClass TagAt(size_t at) const;
  // Whether whitespace here would reopen formatting elements.
  bool ReopensFormatting() const { return formatting_.waiting(); }
  // Whether the body has not begun yet: whitespace up to there is never
  // rendered.
  bool BeforeBody() const { return before_body_; }

 private:
  enum class State : uint8_t {
    kText,
    kRaw,
    kName,
    kBeforeAttr,
    kAttrName,
    kAfterAttrName,
    kBeforeValue,
    kUnquoted,
    kQuoted,
    kComment,
    kDeclaration,
    kDeclQuoted,
    kBogus,
    kMarker,
  };

  void OpenMarkup(size_t lt);
  void BeginTag(size_t name_start, bool end_tag);
  void CloseTag();
  bool CommentEndsAt(size_t gt) const;
  // The end of the tag name that starts at `at`: the index after it.
  size_t NameEnd(size_t at) const;
  bool RawEndTagAt(size_t at) const;
  // Whether the marker at `at` stands for a script or style element.
  bool HeadMarkerAt(size_t at) const;

  std::string_view text_;
  State state_ = State::kText;
  char quote_ = 0;
  size_t name_end_ = 0;           // kName: the index after the tag name
  size_t comment_start_ = 0;      // kComment: the index after "<!--"
  const TagInfo* tag_ = nullptr;  // the tag being read
  bool end_tag_ = false;
  TagClass tag_class_ = TagClass::kOther;
  const TagInfo* raw_ = nullptr;  // the raw text element open
  TagClass closed_ = TagClass::kOther;
  bool in_text_ = false;
  FormattingModel formatting_;
  // A block other than a document's first begins with a split tag, which
  // starts the body at once.
  bool before_body_ = true;
};

Where MarkupScan::Step(size_t at) {
  const char c = text_[at];
  closed_ = TagClass::kOther;
  in_text_ = false;
  switch (state_) {
    case State::kText:
      if (c == '<') OpenMarkup(at);
      if (state_ == State::kText) {
        in_text_ = true;
        formatting_.Text();
        if (!IsHtmlSpace(c)) before_body_ = false;
      }
      return Where::kOpen;
    case State::kRaw:
      if (c == '<' && RawEndTagAt(at)) {
        BeginTag(at + 2, true);
        return Where::kOpen;
      }
      in_text_ = true;
      return Where::kRaw;
    case State::kName:
      if (at + 1 >= name_end_) state_ = State::kBeforeAttr;
      return Where::kOpen;
    case State::kBeforeAttr:
      if (c == '>') {
        CloseTag();
      } else if (!IsHtmlSpace(c) && c != '/') {
        state_ = State::kAttrName;
      }
      return Where::kOpen;
    case State::kAttrName:
    case State::kAfterAttrName:
      if (c == '>') {
        CloseTag();
      } else if (c == '=') {
        state_ = State::kBeforeValue;
      } else if (c == '/') {
        state_ = State::kBeforeAttr;
      } else if (IsHtmlSpace(c)) {
        state_ = State::kAfterAttrName;
      } else {
        state_ = State::kAttrName;
      }
      return Where::kOpen;
    case State::kBeforeValue:
      if (c == '>') {
        CloseTag();
      } else if (c == '"' || c == '\'') {
        quote_ = c;
        state_ = State::kQuoted;
      } else if (!IsHtmlSpace(c)) {
        state_ = State::kUnquoted;
      }
      return Where::kOpen;
    case State::kUnquoted:
      if (c == '>') {
        CloseTag();
      } else if (IsHtmlSpace(c)) {
        state_ = State::kBeforeAttr;
      }
      return Where::kOpen;
    case State::kQuoted:
      if (c != quote_) return Where::kQuoted;
      state_ = State::kBeforeAttr;
      return Where::kOpen;
    case State::kComment:
      if (c == '>' && CommentEndsAt(at)) state_ = State::kText;
      return Where::kOpen;
    case State::kDeclaration:
      if (c == '>') {
        state_ = State::kText;
      } else if (c == '"' || c == '\'') {
        quote_ = c;
        state_ = State::kDeclQuoted;
      }
      return Where::kOpen;
    case State::kDeclQuoted:
      // A ">" ends a DOCTYPE even inside its quotes.
      if (c == '>') {
        state_ = State::kText;
      } else if (c == quote_) {
        state_ = State::kDeclaration;
      } else {
        return Where::kQuoted;
      }
      return Where::kOpen;
    case State::kBogus:
      if (c == '>') state_ = State::kText;
      return Where::kOpen;
    case State::kMarker:
      if (c == '>' && text_[at - 1] == '@') state_ = State::kText;
      return Where::kOpen;
  }
  return Where::kOpen;
}

TagClass MarkupScan::TagAt(size_t at) const {
  if (at + 2 >= text_.size() || text_[at] != '<') return TagClass::kOther;
  if (state_ == State::kRaw) {
    if (!RawEndTagAt(at)) return TagClass::kOther;
  } else if (state_ != State::kText) {
    return TagClass::kOther;
  }
  const bool end_tag = text_[at + 1] == '/';
  const size_t name = end_tag ? at + 2 : at + 1;
  if (!IsAsciiLetter(text_[name])) return TagClass::kOther;
  const size_t end = NameEnd(name);
  // A name cut off by the end of the block may go on in the next one.
  if (end >= text_.size()) return TagClass::kOther;
  return Classify(FindTag(text_.substr(name, end - name)), end_tag);
}

void MarkupScan::OpenMarkup(size_t lt) {
  if (lt + 1 >= text_.size()) return;
  const char next = text_[lt + 1];
  if (IsAsciiLetter(next)) {
    BeginTag(lt + 1, false);
  } else if (next == '/') {
    if (lt + 2 < text_.size() && IsAsciiLetter(text_[lt + 2])) {
      BeginTag(lt + 2, true);
    } else {
      state_ = State::kBogus;
    }
  } else if (next == '!') {
    if (MatchesNoCase(text_, lt, "<!--")) {
      state_ = State::kComment;
      comment_start_ = lt + 4;
    } else {
      state_ = State::kDeclaration;
    }
  } else if (next == '?') {
    state_ = State::kBogus;
  } else if (MatchesNoCase(text_, lt, kMarkerStart)) {
    // A cut-out region: a script, style or preformatted element, which may
    // close a paragraph but reopens nothing. (An ASP block would reopen, as
    // text; taking it as closing errs on the safe side.)
    formatting_.CloseAll();
    if (!HeadMarkerAt(lt)) before_body_ = false;
    state_ = State::kMarker;
  }
}

void MarkupScan::BeginTag(size_t name_start, bool end_tag) {
  name_end_ = NameEnd(name_start);
  tag_ = FindTag(text_.substr(name_start, name_end_ - name_start));
  end_tag_ = end_tag;
  tag_class_ = Classify(tag_, end_tag);
  state_ = State::kName;
}

void MarkupScan::CloseTag() {
  closed_ = tag_class_;
  // Only head elements keep the parser out of the body; "</html>" does not.
  if (before_body_) {
    before_body_ = Has(tag_, kHeadTag) && !(end_tag_ && Has(tag_, kDocumentTag));
  }
  if (end_tag_) {
    formatting_.EndTag(tag_);
    state_ = State::kText;
    return;
  }
  formatting_.StartTag(tag_);
  raw_ = Has(tag_, kRawTextTag) ? tag_ : nullptr;
  state_ = raw_ != nullptr ? State::kRaw : State::kText;
}

bool MarkupScan::CommentEndsAt(size_t gt) const {
  // "<!-->" and "<!--->" end at once; otherwise "-->" or "--!>" does.
  if (gt == comment_start_) return true;
  if (gt == comment_start_ + 1) return text_[gt - 1] == '-';
  if (text_[gt - 1] == '-' && text_[gt - 2] == '-') return true;
  return gt >= comment_start_ + 3 && text_[gt - 1] == '!' && text_[gt - 2] == '-' &&
         text_[gt - 3] == '-';
}

size_t MarkupScan::NameEnd(size_t at) const {
  while (at < text_.size() && !EndsName(text_[at])) ++at;
  return at;
}

bool MarkupScan::HeadMarkerAt(size_t at) const {
  size_t store = at + kMarkerStart.size();
  while (store < text_.size() && text_[store] >= '0' && text_[store] <= '9') ++store;
  return store + 1 < text_.size() && text_[store] == '_' &&
         (text_[store + 1] == kScriptStore || text_[store + 1] == kStyleStore);
}

bool MarkupScan::RawEndTagAt(size_t at) const {
  if (Has(raw_, kEndlessTag) || !MatchesNoCase(text_, at, "</") ||
      !MatchesNoCase(text_, at + 2, raw_->name)) {
    return false;
  }
  const size_t end = at + 2 + raw_->name.size();
  return end < text_.size() && EndsName(text_[end]);
}

// --- The passes' own steps ------------------------------------------------------

// Whether nothing but "</body>", "</html>" and whitespace follows `from`
// to the end of the block, so that whitespace there ends the body unseen.
// Only a short tail is looked at.
bool OnlyDocumentEndFollows(std::string_view block, size_t from) {
  constexpr size_t kLongestTail = 64;
  if (block.size() - from > kLongestTail) return false;
  while (from < block.size()) {
    if (IsHtmlSpace(block[from])) {
      ++from;
      continue;
    }
    if (!MatchesNoCase(block, from, "</body") && !MatchesNoCase(block, from, "</html")) {
      return false;
    }
    const size_t end = from + 6;
    if (end < block.size() && !EndsName(block[end])) return false;
    from = block.find('>', from);
    if (from == std::string_view::npos) return false;
    ++from;
  }
  return true;
}

// CR LF and a lone CR (an old Mac line end) both become LF, as the browser
// reads them.
void CrToLf(std::string& block) {
  size_t kept = 0;
  for (size_t i = 0; i < block.size(); ++i) {
    char c = block[i];
    if (c == '\r') {
      if (i + 1 < block.size() && block[i + 1] == '\n') continue;
      c = '\n';
    }
    block[kept++] = c;
  }
  block.resize(kept);
}

// The breaks that WrapLines makes: the index of the byte after which a line
// ends, or the blank that the line end replaces. Lines are measured without
// their line end; a line longer than `width` breaks at its last break point
// within the width, else at its first one after it, else stays long.
std::vector<size_t> ChooseBreaks(std::string_view block, const std::vector<size_t>& points,
                                 size_t width) {
  std::vector<size_t> breaks;
  const size_t n = block.size();
  size_t next = 0;  // the first break point not yet passed
  size_t first = 0;
  size_t end = std::min(block.find('\n'), n);  // the line end after `first`
  while (first < n) {
    if (first > end) end = std::min(block.find('\n', first), n);
    size_t content_end = end;
    if (end < n && end > first && block[end - 1] == '\r') --content_end;
    if (content_end - first <= width) {
      first = end + 1;
      continue;
    }
    // A point at the line's first byte would leave an empty line behind.
    while (next < points.size() && points[next] <= first) ++next;
    const size_t limit = first + width;  // the first byte past the width
    size_t within = next;
    while (within < points.size() && points[within] < limit) ++within;
    size_t at;
    if (within > next) {
      at = within - 1;
    } else if (next < points.size() && points[next] < content_end) {
      at = next;
    } else {
      first = end + 1;  // no point on this line: it stays long
      continue;
    }
    breaks.push_back(points[at]);
    first = points[at] + 1;
    next = at + 1;
  }
  return breaks;
}

}  // namespace

void LineEndPass(std::string& block) {
  PassSaving saving(block, kLineEndCategory);
  CrToLf(block);
  Run().lf_mode = true;
}

void JoinLines(std::string& block) {
  PassSaving saving(block, kLineCategory);
  if (!Run().lf_mode) CrToLf(block);
  const size_t n = block.size();
  if (block.find('\n') == std::string::npos) return;

  std::string out;
  out.reserve(n);
  size_t done = 0;  // block[done, i) is still to be copied
  MarkupScan scan(block);
  const bool text_kept = WhitespaceKept();
  TagClass before = TagClass::kOther;  // the tag whose ">" came last
  size_t i = 0;
  while (i < n) {
    const char c = block[i];
    const bool reopens = scan.ReopensFormatting();
    const bool head = scan.BeforeBody();
    const Where where = scan.Step(i);
    if (c != '\n' || where == Where::kQuoted || (text_kept && scan.in_text())) {
      before = scan.closed();
      ++i;
      continue;
    }
    // A run of line ends goes as a whole, as the one-at-a-time join would
    // take it: each either vanishes after a tag or turns into a blank. The
    // block's last byte stays a line end.
    size_t run_end = i + 1;
    while (run_end < n && block[run_end] == '\n') scan.Step(run_end++);
    bool vanish = false;
    if (i > 0 && block[i - 1] == '>' && !reopens) {
      const TagClass after = scan.TagAt(run_end);
      vanish = LineEndIsInvisible(before, after) ||
               (head && (before != TagClass::kOther || after != TagClass::kOther)) ||
               (before == TagClass::kClosesDocument && OnlyDocumentEndFollows(block, run_end));
    }
    out.append(block, done, i - done);
    if (!vanish) out.append((run_end == n ? n - 1 : run_end) - i, ' ');
    if (run_end == n) out += '\n';
    done = run_end;
    before = TagClass::kOther;
    i = run_end;
  }
  out.append(block, done);
  block.swap(out);
}

void WrapLines(std::string& block) {
  PassSaving saving(block, kLineCategory);
  const RunState& run = Run();
  const std::string_view eol = run.lf_mode ? "\n" : "\r\n";
  const size_t n = block.size();

  // Break points: blanks in text and markup, and the gap between two listed
  // tags. Trailing blanks: those a line end follows, which go with it.
  // Where text keeps its whitespace as written, only blanks inside markup
  // break or go.
  std::vector<size_t> points;
  std::vector<size_t> trailing;
  MarkupScan scan(block);
  const bool text_kept = WhitespaceKept();
  for (size_t i = 0; i < n; ++i) {
    const char c = block[i];
    const Where where = scan.Step(i);
    if (text_kept && scan.in_text()) continue;
    if (c == ' ') {
      if (where == Where::kOpen) points.push_back(i);
      if (where != Where::kQuoted && i + 1 < n && block[i + 1] == eol[0]) trailing.push_back(i);
    } else if (!text_kept && c == '>' && i + 1 < n && block[i + 1] == '<' &&
               !scan.ReopensFormatting() && MayBreakBetween(scan.closed(), scan.TagAt(i + 1))) {
      points.push_back(i);
    }
  }
  const std::vector<size_t> breaks = ChooseBreaks(block, points, run.options.WrapWidth);
  if (breaks.empty() && trailing.empty()) return;

  std::string out;
  out.reserve(n + breaks.size() * eol.size());
  size_t done = 0;
  size_t b = 0;
  size_t t = 0;
  while (b < breaks.size() || t < trailing.size()) {
    const bool at_break = t == trailing.size() || (b < breaks.size() && breaks[b] <= trailing[t]);
    const size_t at = at_break ? breaks[b] : trailing[t];
    out.append(block, done, at - done);
    done = at + 1;
    if (t < trailing.size() && trailing[t] == at) ++t;
    if (!at_break) continue;  // a trailing blank goes
    ++b;
    if (block[at] != ' ') out += block[at];
    out += eol;
  }
  out.append(block, done);
  block.swap(out);
}

void BlankLinePass(std::string& block) {
  PassSaving saving(block, kBlankLineCategory);
  const bool lf_mode = Run().lf_mode;
  const size_t n = block.size();
  if (block.find(lf_mode ? "\n\n" : "\r\n\r\n") == std::string::npos) return;

  // A line end right after another one closes an empty line; a quoted
  // value keeps its empty lines.
  std::string out;
  out.reserve(n);
  size_t done = 0;
  MarkupScan scan(block);
  const bool text_kept = WhitespaceKept();
  for (size_t i = 0; i < n; ++i) {
    if (scan.Step(i) == Where::kQuoted || block[i] != '\n' || (text_kept && scan.in_text())) {
      continue;
    }
    if (lf_mode && i >= 1 && block[i - 1] == '\n') {
      out.append(block, done, i - done);
      done = i + 1;
    } else if (!lf_mode && i >= 3 && block.compare(i - 3, 4, "\r\n\r\n") == 0) {
      out.append(block, done, i - 1 - done);
      done = i + 1;
    }
  }
  out.append(block, done);
  block.swap(out);
}

}  // namespace brevix
