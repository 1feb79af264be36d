#pragma once

// Logical text-style tags become the shorter physical tags that browsers
// show alike, and closing P and LI tags go where HTML lets them be left out.
// Each pass rewrites its block in place and records its saving while the
// statistics are on.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tag_scan.h"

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

// The tags of one block as a browser reads them, in order, for the renames
// of that block to share. A rename changes no tag into text nor text into a
// tag, so the reading made for the first rename serves them all; each
// rename moves the places after the names it changed. Made afresh for
// each block: a reading belongs to the text it was made of.
class RenameReading {
 public:
  RenameReading();
  ~RenameReading();
  RenameReading(const RenameReading&) = delete;
  RenameReading& operator=(const RenameReading&) = delete;

  // The tags of `block`, read when first asked for.
  const std::vector<HtmlTag>& Tags(std::string_view block);
  // A rename put names `delta` bytes longer at `names` (in order). The
  // places move when the reading is next asked for, so the moves after the
  // last rename never run.
  void Moved(std::vector<size_t> names, ptrdiff_t delta);

 private:
  void Apply(const std::vector<size_t>& names, ptrdiff_t delta);

  struct Move {
    std::vector<size_t> names;
    ptrdiff_t delta;
  };
  bool read_ = false;
  std::vector<HtmlTag> tags_;
  std::vector<Move> pending_;
};

// Each rename reads the block itself, or takes the block's shared reading.
void StrongToB(std::string& block);
void StrongToB(std::string& block, RenameReading& shared);
void EmToI(std::string& block);
void EmToI(std::string& block, RenameReading& shared);
void CiteToI(std::string& block);
void CiteToI(std::string& block, RenameReading& shared);
void AddressToI(std::string& block);
void AddressToI(std::string& block, RenameReading& shared);
void DfnToI(std::string& block);
void DfnToI(std::string& block, RenameReading& shared);
void CodeToTT(std::string& block);
void CodeToTT(std::string& block, RenameReading& shared);
void SampToTT(std::string& block);
void SampToTT(std::string& block, RenameReading& shared);
void KbdToTT(std::string& block);
void KbdToTT(std::string& block, RenameReading& shared);

// "</p>" before the start of an element that ends a paragraph anyway, or
// before its parent's end tag.
void RemoveClosingP(std::string& block);
// "</li>" before the next "<li>" or the end of its list.
void RemoveClosingLI(std::string& block);

}  // namespace brevix
