#pragma once

// Logical text-style tags become the shorter physical tags that browsers
// show alike, and closing P and LI tags go where HTML lets them be left out.
// Each pass rewrites its block in place and records its saving while the
// statistics are on.

#include <cstddef>
#include <string>
#include <string_view>

namespace brevix {

// Most blocks hold nothing a given pass rewrites, so each pass first looks
// for what it needs with one of these scans, which test sixteen bytes at a
// time. Needles are written in lower case; only ASCII letters fold.

// The first index at or after `from` where `lower` occurs in any case, or
// npos.
size_t SearchNoCase(std::string_view text, std::string_view lower, size_t from = 0);

// The first "<" at or after `from` that opens a start or end tag whose name
// begins with `lower_name` in any case, or npos. The name follows at once:
// after "<", or after "</" for an end tag.
size_t SearchTagOpen(std::string_view text, std::string_view lower_name, size_t from = 0);

// Where the last match of `lower` in any case begins, or npos; the scan
// runs from the end.
size_t SearchNoCaseLast(std::string_view text, std::string_view lower);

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
