#pragma once

// Logical text-style tags become the shorter physical tags that browsers
// show alike, and closing P and LI tags go where HTML lets them be left out.
// Each pass rewrites its block in place and records its saving while the
// statistics are on.

#include <string>

namespace brevix {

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
