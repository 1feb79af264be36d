// The HTML elements whose handling the whitespace passes care about, and a
// model of the parser's list of active formatting elements.

#ifndef WEBBREVIX_ENGINE_HTML_TAGS_H_
#define WEBBREVIX_ENGINE_HTML_TAGS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brevix {

// What the parser makes of a tag, as far as whitespace next to it goes.
enum TagFlag : uint16_t {
  // Starts or ends a block box or a table part: no whitespace renders next
  // to it.
  kBlockTag = 1 << 0,
  kStructuralTag = 1 << 1,  // HTML, HEAD, BODY, TITLE
  kDocumentTag = 1 << 2,    // BODY, HTML: what follows their end tag stays in the body
  kFormattingTag = 1 << 3,  // reopened by the parser after a block boundary
  kTableTag = 1 << 4,
  kCellTag = 1 << 5,  // TD, TH, CAPTION: the parser keeps a formatting list per cell
  kRowTag = 1 << 6,   // ends an open cell
  kClosesParagraph = 1 << 7,
  kHeadTag = 1 << 8,         // stays in the head
  kHarmlessEndTag = 1 << 9,  // its end tag closes no element of the body
  kRawTextTag = 1 << 10,     // its content is text up to its end tag
  kEndlessTag = 1 << 11,     // PLAINTEXT: raw text with no end
};

struct TagInfo {
  std::string_view name;  // lower case
  uint16_t flags;
  uint8_t formatting;  // a formatting tag's index among them
};

constexpr size_t kFormattingCount = 14;

// The entry of a tag name in any case, or null.
const TagInfo* FindTag(std::string_view name);

// How many entries FindTag knows, and the place of one among them: for
// tables that note something per tag.
inline constexpr size_t kTagCount = 82;
size_t TagIndex(const TagInfo* tag);

inline bool Has(const TagInfo* tag, uint16_t flags) {
  return tag != nullptr && (tag->flags & flags) != 0;
}

// Formatting elements (B, FONT, A, ...) that a block boundary or a
// misnested end tag closes stay on the parser's list of active formatting
// elements, and the next text, whitespace included, reopens them around all
// that follows: "<h3><a name=x>Q</h3>\n<dl>" puts the DL inside a new A,
// "</h3><dl>" does not, so that line end is content. The model counts, per
// name and per table cell (the parser keeps a list per cell), the
// formatting elements open and those waiting to be reopened. It does not
// follow which element encloses which: every tag that may close elements
// sends all open formatting elements to wait, and the next text reopens
// them. So it may see waiting where the parser has none, never the reverse.
class FormattingModel {
 public:
  void StartTag(const TagInfo* tag);
  void EndTag(const TagInfo* tag);
  // Text, whitespace included, reopens whatever waits.
  void Text() {
    if (levels_.back().waiting_total > 0) Reopen();
  }
  bool waiting() const { return levels_.back().waiting_total > 0; }
  // Whether the last tag left a table open outside its cells, where the
  // parser fosters text out of the table.
  bool InTableOutsideCells() const { return levels_.back().frame == Frame::kTable; }
  // Every open formatting element closes but stays listed.
  void CloseAll();

 private:
  enum class Frame : uint8_t { kOutside, kTable, kCell };
  struct Level {
    Frame frame;
    uint32_t open_total = 0;
    uint32_t waiting_total = 0;
    std::array<uint32_t, kFormattingCount> open{};
    std::array<uint32_t, kFormattingCount> waiting{};
  };

  void Reopen();
  void LeaveCell();
  void LeaveTable();

  std::vector<Level> levels_{Level{Frame::kOutside}};
};

}  // namespace brevix

#endif  // WEBBREVIX_ENGINE_HTML_TAGS_H_
