#pragma once

// Whitespace that renders where the whitespace and line passes would
// otherwise take it away or turn it into a blank, for reasons the markup
// itself gives (the style sheets' reasons are in styled_names.h):
//   - a drawing's text with xml:space="preserve" keeps every blank and line
//     end as written;
//   - a line end next to U+200B (zero width space) vanishes in the browser,
//     blanks around it included, where a blank in its place would show.
// Each question costs a page only where it holds what it asks about.

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace brevix {

using TextRanges = std::vector<std::pair<size_t, size_t>>;

// The contents of the elements whose xml:space attribute is "preserve", as
// [begin, end) ranges in order: from the end of the start tag to the start
// of the element's end tag, or to the block's end when that does not
// follow. Empty, after one search, when the block holds no "xml:space",
// and without one when the document holds none (Run().doc_marks).
void FindPreservedSpace(std::string_view block, TextRanges& ranges);

// Whether `at` lies in one of `ranges` (in order, not overlapping).
bool InRanges(const TextRanges& ranges, size_t at);

// Whether the character that ends at `end` (text[end - 1] its last byte)
// is U+200B, as UTF-8 bytes or as a character reference. A false answer
// costs one comparison for most bytes.
bool ZeroWidthSpaceEndsAt(std::string_view text, size_t end);

// Whether a U+200B begins at `at`, in either form.
bool ZeroWidthSpaceStartsAt(std::string_view text, size_t at);

// Whether `text` holds a U+200B anywhere, in either form; false at once
// when the document holds none (Run().doc_marks).
bool HoldsZeroWidthSpace(std::string_view text);

// Which of the above a whole document may hold: a block of a document that
// holds neither need not look for them. Read once per document; the
// defaults, for a document not read, have every block look.
struct KeptWhitespaceMarks {
  bool preserved_space = true;   // "xml:space", in any case
  bool zero_width_space = true;  // U+200B, in either form
};
KeptWhitespaceMarks ReadKeptWhitespaceMarks(std::string_view document);

// The same questions, looking over tags: the browser sees the text on both
// sides of a tag such as "</b>" as one run. `before` asks of the text that
// ends at `end`, past the tags that end there; `after` of the text from
// `at` on.
bool ZeroWidthSpaceBefore(std::string_view text, size_t end);
bool ZeroWidthSpaceAfter(std::string_view text, size_t at);

}  // namespace brevix
