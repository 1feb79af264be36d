#pragma once

// The document text between the region cuts and the put-back is split into
// blocks that end just before a paragraph or division tag; the rewriting
// passes run on each block by itself.

#include <cstdint>
#include <string>
#include <vector>

namespace brevix {

// A block reaches from its first character to at most this many further on.
inline constexpr size_t kBlockSize = 65534;

using BlockPass = void (*)(std::string& block);
class RenameReading;
// A tag rename, given the reading of the block that the renames share.
using RenamePass = void (*)(std::string& block, RenameReading& shared);

// The entity pass, told whether the block may hold an element whose content
// is raw text; whether it added a tag.
using EntitiesPass = bool (*)(std::string& block, bool may_hold_raw_text);

// The passes of the sequence, one entry per pass; RunPasses decides which of
// them run, in which order, under which options.
struct PassSet {
  BlockPass quote_removal;
  RenamePass strong_to_b;
  RenamePass em_to_i;
  RenamePass cite_to_i;
  RenamePass address_to_i;
  RenamePass dfn_to_i;
  RenamePass code_to_tt;
  RenamePass samp_to_tt;
  RenamePass kbd_to_tt;
  BlockPass line_ends;
  BlockPass closing_p;
  BlockPass comments;
  EntitiesPass entities;
  BlockPass charset_alone;
  BlockPass colours;
  BlockPass empty_tags;
  BlockPass font_sizes;
  BlockPass meta_removal;
  BlockPass generator_meta;
  BlockPass doctype;
  BlockPass non_html;
  BlockPass closing_li;
  BlockPass join_lines;
  BlockPass space_removal;
  BlockPass squeeze_keywords;
  BlockPass wrap_lines;
  BlockPass blank_lines;
};

// The engine's passes.
const PassSet& EnginePasses();

// Where `text` is cut: the 0-based index at which each block after the first
// begins. Empty when the text is one block; false when a block window holds
// no split tag.
bool FindBlockStarts(const std::string& text, std::vector<size_t>& starts);

// Splits, runs the passes on every block and joins the blocks again: 0, or
// -17 when a block window holds no split tag (the text is then unchanged).
int32_t SplitAndRunPasses(std::string& text, const PassSet& passes = EnginePasses());

// Runs the pass sequence on one block.
void RunPasses(std::string& block, const PassSet& passes = EnginePasses());

}  // namespace brevix
