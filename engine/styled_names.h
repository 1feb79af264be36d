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

struct StyleFacts {
  // StyledNameBit bits of the names the sheets may select.
  uint32_t names = 0;
  // Text whitespace may render as written somewhere in the document: the
  // whitespace and line passes leave it alone everywhere.
  bool whitespace_kept = false;
  // BlockNameBit bits of the block and table names that may not be laid out
  // as blocks.
  uint64_t inline_blocks = 0;
  // SelectedAttributeBit bits of the attributes a selector names.
  uint32_t attributes = 0;
  // BlockNameBit bits of the block and table names whose "::after" may
  // have content: text at the element's end no longer ends its line.
  uint64_t after_content = 0;

  bool operator==(const StyleFacts&) const = default;
};

// The bit of an element name (any case) that the tag conversions and the
// empty tag pass handle, or 0.
uint32_t StyledNameBit(std::string_view name);

// The bit of a name (any case) that a pass treats as a block or table tag,
// or 0.
uint64_t BlockNameBit(std::string_view name);

// The bit of an attribute name (any case) that a pass may delete or whose
// element it may remove, or 0.
uint32_t SelectedAttributeBit(std::string_view name);

// The facts of `document`'s STYLE elements, style attributes and linked or
// imported sheets. Sheets are read relative to `document_path` (read-only,
// at most 1 MB each); without a path, or when one cannot be read, they set
// every fact.
StyleFacts ReadStyleFacts(std::string_view document, std::string_view document_path);

// Whether "<link" and "<style" stand in the document, in any case: for a
// caller that has read its tag starts already.
struct StyleTagStarts {
  bool link = true;
  bool style = true;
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
// Whether the block or table tag `name` may have "::after" content.
bool AfterMayHaveContent(std::string_view name);

}  // namespace brevix
