#pragma once

// What a document's own style sheets say that the passes must respect. A
// pass that renames or removes an element would change the page when a
// sheet selects it: "code { color: red }" styles CODE and not TT, "b {
// display: block }" gives even an empty B a box. Whitespace and line ends
// render as written under "white-space: pre", a block tag made inline puts
// its neighbours' blanks on the same line, and "[border]" keeps a zero
// border meaningful. The pipeline works these facts out once per document
// (Run().doc_style); the passes only ask. Every fact errs towards keeping
// bytes: a sheet that cannot be read sets them all.

#include <cstdint>
#include <string_view>

namespace brevix {

struct TagInfo;

// The elements a kind of rule may apply to.
struct NameSet {
  // BlockNameBit bits of block and table names.
  uint64_t blocks = 0;
  // StyledNameBit bits of the names the tag conversions and the empty tag
  // pass handle.
  uint32_t inlines = 0;
  // A name in neither table ("span", "nav").
  bool others = false;
  // Any element with attributes: a selector whose subject names no element
  // but needs a class, an id or an attribute (".row", "#nav::before").
  bool with_attributes = false;
  // Any element at all, one without attributes included ("*", ":first-child").
  bool all = false;

  bool Empty() const { return blocks == 0 && inlines == 0 && !others && !with_attributes && !all; }
  // Whether the rules may apply to an element `name` (any case), which
  // has attributes or not.
  bool Has(std::string_view name, bool has_attributes) const;
  bool operator==(const NameSet&) const = default;
};

struct StyleFacts {
  // StyledNameBit bits of the names the sheets may select.
  uint32_t names = 0;
  // Text whitespace may render as written somewhere in the document (a
  // "white-space" that keeps it, or one whose value cannot be read): the
  // whitespace and line passes leave it alone everywhere.
  bool whitespace_kept = false;
  // BlockNameBit bits of the block and table names that may not be laid out
  // as blocks.
  uint64_t inline_blocks = 0;
  // SelectedAttributeBit bits of the attributes a selector names.
  uint32_t attributes = 0;
  // The elements whose "::before", "::after" or "::marker" may put content
  // on their line: blanks and line ends inside and around them may show.
  NameSet generated;
  // The elements that may be flex or grid containers: each child is a box
  // of its own, an empty one too, and two equal ones are two.
  NameSet flex;
  // BlockNameBit bits of the block and table names that may float or be
  // positioned absolutely or fixed: the text around them shares a line.
  uint64_t out_of_flow_blocks = 0;
  // BlockNameBit bits of the block and table names that some start tag
  // hides by its own "hidden" attribute or, for TABLE, floats by
  // align=left|right, as the browser's own sheet reads them: such a start
  // tag parts no line, and no end tag of its name does.
  uint64_t blocks_left_by_attributes = 0;
  // ":empty" stands in a selector: an element holding only a blank differs
  // from an empty one, and one emptied of its children matches.
  bool empty_selected = false;
  // A selector without a type name counts siblings or children ("h2 + *",
  // ".x > *", ":nth-child(2)"): any element removed or merged may change
  // what it selects.
  bool children_counted = false;

  bool operator==(const StyleFacts&) const = default;
};

// The bit of an element name (any case) that the tag conversions and the
// empty tag pass handle, or 0.
uint32_t StyledNameBit(std::string_view name);

// The bit of a name (any case) that a pass treats as a block or table tag,
// or 0.
uint64_t BlockNameBit(std::string_view name);
// The same for a tag FindTag knows, without a look through the names.
uint64_t BlockNameBit(const TagInfo* tag);

// The bit of an attribute name (any case) that a pass may delete or whose
// element it may remove, or 0.
uint32_t SelectedAttributeBit(std::string_view name);

// The facts of `document`'s STYLE elements, style attributes and linked or
// imported sheets. Sheets are read relative to `document_path` (read-only,
// at most 1 MB each); without a path, or when one cannot be read, they set
// every fact.
StyleFacts ReadStyleFacts(std::string_view document, std::string_view document_path);

// The blocks_left_by_attributes of `document`.
uint64_t BlocksLeftByAttributes(std::string_view document);

// Whether "<link", "<style" and "<script" stand in the document, in any
// case: for a caller that has read its tag starts already.
struct StyleTagStarts {
  bool link = true;
  bool style = true;
  bool script = true;
};
StyleFacts ReadStyleFacts(std::string_view document, std::string_view document_path,
                          StyleTagStarts starts);

// The bits of the names the document's style sheets may select (the names
// of ReadStyleFacts without a document path).
uint32_t StyledTagNames(std::string_view document);

// Questions about the current document (Run().doc_style).

// Whether its style sheets may select the element `name`.
bool DocumentStyles(std::string_view name);
// Whether text whitespace may render as written.
bool WhitespaceKept();
// Whether the block or table tag `name` may be laid out inline.
bool BlockMayBeInline(std::string_view name);
// Whether a selector names the attribute `name`.
bool AttributeSelected(std::string_view name);
// Whether the element `name`, with attributes or not, may have generated
// content.
bool MayGenerateContent(std::string_view name, bool has_attributes);
// Whether the block or table tag `name` may float or be positioned
// absolutely or fixed.
bool BlockMayLeaveFlow(std::string_view name);
// Whether ":empty" stands in a selector.
bool EmptySelected();

}  // namespace brevix
