#pragma once

// The text work of the ASP assistant, apart from its window: finding "<%"
// ... "%>" script blocks of a minimum size in a page, the bytes of the
// include file a block becomes, and putting the include tag in the block's
// place. Pages are 8-bit text; nothing here decodes them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace app::asp {

// Block sizes outside 1..65534 read from the settings file fall back to this.
inline constexpr int32_t kDefaultMinBlockSize = 1024;

// The stored minimum block size as the assistant uses it.
int32_t UsableMinBlockSize(int32_t stored);

struct BlockSearch {
  enum class Result {
    kNone,      // no block of the minimum size from here to the end
    kFound,     // `start` and `length` give the block's content
    kUnclosed,  // a "<%" at `open` has no "%>" after it
  };
  Result result = Result::kNone;
  size_t start = 0;   // first content byte, right after "<%"
  size_t length = 0;  // content bytes, up to the "%>"
  size_t open = 0;    // where the "<%" stands
};

// Looks for the first block at or after `from` whose content holds at
// least `min_size` bytes. Smaller blocks are passed over whole, so a "<%"
// inside a script never starts a block of its own.
BlockSearch FindBlock(std::string_view text, size_t from, int64_t min_size);

// Where the scan goes on after a block that was left in place: right behind
// its "%>".
size_t AfterBlock(const BlockSearch& block);

// The include file for a block: the block's lines, each ended by CR LF,
// then one empty line. CR LF, a lone LF and a lone CR each end a line; a
// line end at the very end of the block starts no further line. Every other
// byte is kept as it is.
std::string IncludeFileBytes(std::string_view block);

// The tag first proposed for an include file (its name without folders).
std::string ProposedIncludeTag(std::string_view file_name);

// Replaces the whole "<%" block "%>" by `tag` and returns where the tag
// now starts.
size_t ReplaceBlockWithTag(std::string& text, const BlockSearch& block, std::string_view tag);

}  // namespace app::asp
