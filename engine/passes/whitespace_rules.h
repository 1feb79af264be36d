#pragma once

// The rules that the blank removal and the line passes share about where
// whitespace next to markup renders. A block or table tag parts the text
// around it, so that the blanks and line ends next to it render as
// nothing, except where the element leaves the blocks' line:
//   - the document's style sheets may lay it out inline, float it, position
//     it out of the flow or put generated content on its line
//     ("::before", "::after", "::marker");
//   - its own attributes hide it ("hidden", which the browser's own sheet
//     makes "display: none") or float it (a table's align=left|right).
// The text on both sides then shares a line, and a blank between them shows.
// Beside those: document structure that the parser drops or hides once the
// body has begun, text that it fosters out of a table (which lands before
// the table, next to the text fostered before it), content that a NOSCRIPT
// in the head holds (which begins the body when scripting is off), and
// whitespace that alone fills an element that ":empty" may select.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "html_tags.h"

namespace brevix {

// How the tags of a block or table element stand towards the line, as far
// as its name tells.
enum class BlockLine : uint8_t {
  kNotAsked,
  kParts,   // every tag of the name parts the line
  kLeaves,  // none does: the sheets may take any such element out of the line
  // The sheets may give generated content to any element with attributes:
  // a start tag with attributes parts no line, and neither does any end
  // tag, as its start tag may have had them.
  kLeavesWithAttributes,
  // Some start tag of the name hides or floats its element by its own
  // attributes: such a start tag parts no line, and no end tag does, as it
  // may close such an element.
  kLeavesByOwnAttributes,
};

// The answers for the current document (Run().doc_style), looked up once
// per name and kept for a block.
class BlockLines {
 public:
  BlockLines();

  // Whether any block tag may leave the line: without that every block tag
  // parts it, and nothing more need be asked.
  bool any() const { return any_; }
  // Whether a tag may depend on its attributes at all: otherwise a start
  // tag stands as its name says.
  bool attributes_count() const { return attributes_count_; }

  // What the name of the block or table tag `tag` tells.
  BlockLine Of(const TagInfo* tag) {
    BlockLine& known = known_[TagIndex(tag)];
    if (known == BlockLine::kNotAsked) known = Know(tag);
    return known;
  }

  // Whether an end tag of `tag` parts the line.
  bool EndTagParts(const TagInfo* tag) { return !any_ || EndTagParts(Of(tag)); }

  // Whether a start tag of `tag` parts the line; `attributes` indexes what
  // follows its name in `text` (up to its ">"), and `has_attributes` tells
  // whether anything but ">" follows.
  bool StartTagParts(const TagInfo* tag, std::string_view text, size_t attributes,
                     bool has_attributes) {
    return !any_ || StartTagParts(Of(tag), tag, text, attributes, has_attributes);
  }

  // The same, for a caller that keeps what names tell itself.
  static bool EndTagParts(BlockLine line) { return line == BlockLine::kParts; }
  static bool StartTagParts(BlockLine line, const TagInfo* tag, std::string_view text,
                            size_t attributes, bool has_attributes) {
    switch (line) {
      case BlockLine::kLeaves:
        return false;
      case BlockLine::kLeavesWithAttributes:
        return !has_attributes;
      case BlockLine::kLeavesByOwnAttributes:
        return !has_attributes || !HiddenOrFloated(text, attributes, tag);
      case BlockLine::kParts:
      case BlockLine::kNotAsked:
        break;
    }
    return true;
  }

 private:
  BlockLine Know(const TagInfo* tag) const;
  // OwnAttributesTakeOutOfLine for a start tag of `tag`.
  static bool HiddenOrFloated(std::string_view text, size_t at, const TagInfo* tag);

  bool any_ = false;
  bool attributes_count_ = false;
  std::array<BlockLine, kTagCount> known_{};
};

// Whether a start tag whose attributes begin at `at` in `text` hides its
// element (the "hidden" attribute) or, for a TABLE (`table`), floats it
// (align=left or align=right).
bool OwnAttributesTakeOutOfLine(std::string_view text, size_t at, bool table);

// Document structure: HTML, HEAD, BODY and TITLE. Once the body has
// begun, the parser drops the first three and hides a TITLE: whitespace
// next to one then lies between what the body shows on both sides. Before
// the body nothing next to one shows.
inline bool IsDocumentStructure(const TagInfo* tag) {
  return Has(tag, kStructuralTag);
}

// "</body>" and "</html>": what follows them still lands in the body.
inline bool ClosesDocument(const TagInfo* tag, bool end_tag) {
  return end_tag && Has(tag, kDocumentTag);
}

// Whether the parser is still in the head after a tag of `tag`: only the
// head's elements keep it there, and "</html>" does not.
inline bool KeepsParserInHead(const TagInfo* tag, bool end_tag) {
  return Has(tag, kHeadTag) && !(end_tag && Has(tag, kDocumentTag));
}

// Whether the parser is still in the head after a region cut out of the
// document, by the region's store letter: a script or style stays there,
// a preformatted block, a TEXTAREA or an ASP block (which may print text)
// begins the body.
inline bool RegionKeepsParserInHead(char store) {
  return store == 'S' || store == 'Y';
}

// Whether the whitespace text[from, to) stands alone between the start tag
// at `start_tag` (which ends at `from`) and an end tag of the same name at
// `to`: without it the element would match ":empty".
bool FillsElement(std::string_view text, size_t start_tag, size_t from, size_t to);

// Whether the content of a NOSCRIPT element in the head holds what the
// head cannot: with scripting off the parser then ends the head there and
// the body begins. Only whitespace, comments and the elements of the head
// (LINK, META, STYLE, NOFRAMES, BASEFONT, BGSOUND) stay in it.
bool NoscriptContentBeginsBody(std::string_view content);

// Whether `text` holds anything but whitespace: in a table outside its
// cells such text is fostered out of the table, whitespace and all.
bool HoldsNonWhitespace(std::string_view text);

// The TABLE start tags of a text whose tables hold, outside their cells and
// captions, what the parser fosters out of them: text other than
// whitespace, or an element that is none of the table's own. That content
// lands before the table, next to the text before it, so the whitespace in
// between shows. Regions cut out of the text stand as their markers: a
// script or style stays in the table, any other is fostered. The text is
// read once, at the first question, and only when asked: most blocks hold
// no table.
class FosteringTables {
 public:
  explicit FosteringTables(std::string_view text) : text_(text) {}
  // Whether a TABLE start tag begins at `at` and its table fosters content.
  bool At(size_t at);

 private:
  void Read();

  std::string_view text_;
  bool read_ = false;
  std::vector<size_t> starts_;  // in order
};

}  // namespace brevix
