#pragma once

// Logical text-style tags become the shorter physical tags that browsers
// show alike, and closing P and LI tags go where HTML lets them be left out.
// Each pass rewrites its block in place and records its saving while the
// statistics are on.

#include <cstdint>
#include <string>
#include <string_view>

namespace brevix {

// The names that the tag conversions read and write, as bits of
// StyledTagNames' answer.
enum StyledName : uint16_t {
  kStyledStrong = 1 << 0,
  kStyledB = 1 << 1,
  kStyledEm = 1 << 2,
  kStyledI = 1 << 3,
  kStyledCite = 1 << 4,
  kStyledAddress = 1 << 5,
  kStyledDfn = 1 << 6,
  kStyledCode = 1 << 7,
  kStyledTt = 1 << 8,
  kStyledSamp = 1 << 9,
  kStyledKbd = 1 << 10,
  kStyledAll = (1 << 11) - 1,
};

// Which of those names the document's style sheets may select: a name that
// stands as a word in a STYLE element; all of them when the document links
// or imports a style sheet that cannot be read here. A conversion that
// touches a styled name changes how the page looks, so it stays out
// (Run().doc_styled_names).
uint16_t StyledTagNames(std::string_view document);

void StrongToB(std::string& block);
void EmToI(std::string& block);
void CiteToI(std::string& block);
void AddressToI(std::string& block);
void DfnToI(std::string& block);
void CodeToTT(std::string& block);
void SampToTT(std::string& block);
void KbdToTT(std::string& block);

// "</p>" before the start of an element that ends a paragraph anyway, or
// before its parent's end tag.
void RemoveClosingP(std::string& block);
// "</li>" before the next "<li>" or the end of its list.
void RemoveClosingLI(std::string& block);

}  // namespace brevix
