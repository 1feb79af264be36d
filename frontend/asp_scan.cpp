/*
 * Does the text work of script-block export. FindBlock walks the page from a position, skipping
 * whole blocks smaller than the minimum, and reports the first large enough block or an unclosed
 * "<%". IncludeFileBytes turns a block's content into CR LF lines. ReplaceBlockWithTag puts a tag
 * where the whole block stood.
 */
#include "asp_scan.h"

namespace app::asp {

namespace {
constexpr std::string_view kOpen = "<%";
constexpr std::string_view kClose = "%>";
}  // namespace

// Both 0 and 65535 fall back. For example, a stored 0 gives 1024, and a stored 2048 stays 2048.
int32_t UsableMinBlockSize(int32_t stored) {
  return stored >= 1 && stored <= 65534 ? stored : kDefaultMinBlockSize;
}

BlockSearch FindBlock(std::string_view text, size_t from, int64_t min_size) {
  BlockSearch found;
  size_t pos = from;
  while (pos < text.size()) {
    const size_t open = text.find(kOpen, pos);
    if (open == std::string_view::npos) break;
    // Searched behind the "<%", so "<%>" is no empty block closing itself.
    const size_t close = text.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) {
      found.result = BlockSearch::Result::kUnclosed;
      found.open = open;
      return found;
    }
    const size_t start = open + kOpen.size();
    const size_t length = close - start;
    // An unclosed "<%" stops the search even when it lies after only small blocks. For "a<%xy%>b"
    // with min_size 2: open=1, start=3, close=5, length=2, so the block is found; with min_size 3
    // the search goes on at 7 and ends with kNone.
    if (static_cast<int64_t>(length) >= min_size) {
      found.result = BlockSearch::Result::kFound;
      found.open = open;
      found.start = start;
      found.length = length;
      return found;
    }
    pos = close + kClose.size();
  }
  return found;
}

size_t AfterBlock(const BlockSearch& block) {
  return block.start + block.length + kClose.size();
}

std::string IncludeFileBytes(std::string_view block) {
  std::string bytes;
  bytes.reserve(block.size() + block.size() / 16 + 4);
  size_t i = 0;
  while (i < block.size()) {
    const char c = block[i];
    if (c == '\r' || c == '\n') {
      bytes += "\r\n";
      // CR LF is taken as one line end, so "a\r\nb" becomes "a\r\nb\r\n\r\n", not two breaks. An
      // empty block yields only "\r\n".
      i += c == '\r' && i + 1 < block.size() && block[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    bytes += c;
    ++i;
  }
  // The last line still needs its end when the block did not bring one.
  if (!block.empty() && block.back() != '\r' && block.back() != '\n') bytes += "\r\n";
  bytes += "\r\n";
  return bytes;
}

std::string ProposedIncludeTag(std::string_view file_name) {
  std::string tag = "<%<!--#include virtual=\"";
  tag += file_name;
  tag += "\"-->%>";
  return tag;
}

size_t ReplaceBlockWithTag(std::string& text, const BlockSearch& block, std::string_view tag) {
  // The replaced span runs from the "<%" to behind the "%>". With open=1, start=3 and length=2,
  // AfterBlock is 7 and 6 bytes are replaced.
  text.replace(block.open, AfterBlock(block) - block.open, tag);
  return block.open;
}

}  // namespace app::asp
