#pragma once

// The element names whose look a document's own style sheets may set. A pass
// that renames or removes such an element would change the page: "code {
// color: red }" styles CODE and not TT, "b { display: block }" gives even an
// empty B a box. The pipeline works the set out once per document
// (Run().doc_styled_names); the tag conversions and the empty tag pass leave
// those names alone.

#include <cstdint>
#include <string_view>

namespace brevix {

// The bit of an element name (any case) that those passes handle, or 0.
uint32_t StyledNameBit(std::string_view name);

// The bits of the names that stand as a type selector in a STYLE element;
// every bit when the document links or imports a style sheet that cannot be
// read here.
uint32_t StyledTagNames(std::string_view document);

// Whether the current document's style sheets may select `name`.
bool DocumentStyles(std::string_view name);

}  // namespace brevix
