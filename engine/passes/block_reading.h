#pragma once

// One reading of a block, shared by the pass sequence: which tag names,
// comments and declarations it holds. A pass whose trigger the reading does
// not hold would leave the block as it is, so the sequence skips it without
// the pass searching the block itself.
//
// The reading only ever says too much, never too little: a name counts when
// "<" or "</" is followed by it in any case, also as the start of a longer
// name. It describes the block as it was read; the pass sequence reads again
// after a pass that may have changed what it found.

#include <cstdint>
#include <string_view>

namespace brevix {

// The tag names that some pass is triggered by.
enum class TagName : uint8_t {
  kAddress,
  kCite,
  kCode,
  kComment,
  kDfn,
  kEm,
  kHead,
  kHtml,
  kKbd,
  kLi,
  kMeta,
  kP,
  kSamp,
  kStrong,
  // IFRAME, NOEMBED, NOFRAMES, PLAINTEXT ("plaintex" and on), SCRIPT,
  // STYLE, XMP: an element whose content is raw text, in which an entity
  // is no entity.
  kRawText,
  kCount
};

class BlockReading {
 public:
  BlockReading() = default;
  explicit BlockReading(std::string_view block) { Read(block); }

  void Read(std::string_view block);

  bool Holds(TagName name) const { return (names_ & Bit(name)) != 0; }
  // "<!--".
  bool HoldsComment() const { return comment_; }
  // "<!" not starting a comment, or "<?".
  bool HoldsDeclaration() const { return declaration_; }

 private:
  static uint32_t Bit(TagName name) { return 1u << static_cast<unsigned>(name); }

  uint32_t names_ = 0;
  bool comment_ = false;
  bool declaration_ = false;
};

static_assert(static_cast<unsigned>(TagName::kCount) <= 32, "names fit the bit set");

}  // namespace brevix
