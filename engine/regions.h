#pragma once

// Regions of a document that no pass may touch: ASP blocks, SCRIPT blocks,
// the first STYLE block and the preformatted elements. Each is cut out into
// a store before the passes and put back afterwards. The marker left in its
// place names its store and slot, so a region always comes back at its own
// marker, whatever the passes did to the others; a region whose marker a
// pass removed is dropped with it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevix {

// The preformatted kinds in the order they are cut.
enum class Preformatted : uint8_t { kPlaintext, kListing, kXmp, kPre, kTextarea };
inline constexpr Preformatted kPreformattedKinds[] = {Preformatted::kPlaintext,
                                                      Preformatted::kListing, Preformatted::kXmp,
                                                      Preformatted::kPre, Preformatted::kTextarea};

// Preformatted blocks of all kinds together that one document may hold.
inline constexpr size_t kMaxPreformattedBlocks = 255;

// Which tags that start a region a document holds, and whether it ends an
// HTML element: one look at every "<" answers for all of them, and a cut
// whose tag a document does not hold needs no search of its own. A name
// counts in any case, also as the start of a longer name.
class RegionTags {
 public:
  explicit RegionTags(std::string_view text);
  bool Holds(Preformatted kind) const { return (bits_ >> static_cast<unsigned>(kind)) & 1u; }
  bool HoldsScript() const { return (bits_ & kScript) != 0; }
  bool HoldsStyle() const { return (bits_ & kStyle) != 0; }
  // "<html>" or "</html>" in any case; without one, "html>" may still
  // stand elsewhere.
  bool HoldsHtmlEnd() const { return (bits_ & kHtmlEnd) != 0; }
  // "<@", with which every region marker begins.
  bool HoldsMarkerStart() const { return (bits_ & kMarkerStart) != 0; }
  // "<%", with which every ASP block begins.
  bool HoldsAspStart() const { return (bits_ & kAspStart) != 0; }
  // "<link", which may bring in a style sheet.
  bool HoldsLink() const { return (bits_ & kLink) != 0; }
  // The last "<" followed by the name of a SCRIPT, STYLE or preformatted
  // element.
  size_t LastRegionStart() const { return last_region_start_; }

 private:
  // The bits that the tag start at `lt` sets.
  static unsigned StartBits(std::string_view text, size_t lt);

  static constexpr unsigned kScript = 1u << 8;
  static constexpr unsigned kStyle = 1u << 9;
  static constexpr unsigned kHtmlEnd = 1u << 10;
  static constexpr unsigned kMarkerStart = 1u << 11;
  static constexpr unsigned kAspStart = 1u << 12;
  static constexpr unsigned kLink = 1u << 13;
  static constexpr unsigned kRegionBits = 0x1fu | kScript | kStyle;
  unsigned bits_ = 0;
  size_t last_region_start_ = 0;
};

// What a document's reading finds: each region from the "<" of its start
// tag to one past the ">" of its end tag.
enum class RegionKind : uint8_t { kScript, kStyle, kPlaintext, kListing, kXmp, kPre, kTextarea };

struct RegionSpan {
  enum class Ending : uint8_t {
    kClosed,
    kNoEndTag,        // the element runs to the text's end
    kEndTagUnclosed,  // its end tag has no ">"
  };
  size_t begin = 0;
  size_t end = 0;  // the text's end unless kClosed (PLAINTEXT: always)
  RegionKind kind = RegionKind::kScript;
  Ending ending = Ending::kClosed;
};

// The regions of `text` where a browser's tokenizer finds them, in the
// order of their start tags, in one reading: a region's start tag counts
// only where the tokenizer emits it as a tag, not inside a comment, an
// attribute value, the text of TITLE, TEXTAREA, STYLE, XMP, IFRAME,
// NOEMBED, NOFRAMES, SCRIPT or PLAINTEXT. Of the STYLE elements only the
// first is a region. PRE and LISTING hold markup, so regions may lie
// inside them; a PLAINTEXT region runs to the text's end (nothing ends
// it), and counts as closed when an end tag for it follows.
// `last_start`, when the caller knows it, is the last "<" of the text that
// may begin a region: the reading stops after it once no region is open.
// `titles`, when given, receives each TITLE element as a span of kind
// kTextarea: a title shows its text as written, as a textarea does.
std::vector<RegionSpan> ReadRegions(std::string_view text,
                                    size_t last_start = std::string_view::npos,
                                    std::vector<RegionSpan>* titles = nullptr);

// One document's regions, from the cuts to the put-back.
class RegionStore {
 public:
  // Chooses a marker form that `document` does not hold in any case, so that
  // no text of the document is ever taken for a marker.
  // `tags`, when the caller has them, spares the search for markers.
  explicit RegionStore(std::string_view document, const RegionTags* tags = nullptr);

  // Cuts out every region in the order that lets a later kind hold the
  // markers of earlier ones: ASP blocks, SCRIPT blocks, the first STYLE
  // block, then PLAINTEXT, LISTING, XMP, PRE, TEXTAREA. `tags`, when the
  // caller has them, spares the reading of a document without regions.
  // 0, or the code that stops the document: -12 for a "<%" without a
  // later "%>" or (counted in ErrorCount) a SCRIPT without an end tag, -2
  // (counted) for a preformatted element without an end, -6 (counted) for
  // a block beyond kMaxPreformattedBlocks of all kinds together. Only
  // PLAINTEXT, LISTING, XMP and PRE without attributes count toward that
  // limit: PRE with attributes and TEXTAREA are protected too, but a page
  // with many of them is no reason to leave it uncompressed. A STYLE block
  // without an end tag adds 1 to ErrorCount and stays text for the passes.
  int32_t CutRegions(std::string& text, const RegionTags* tags = nullptr);

  // Puts back every region whose marker is in `text`, and those inside
  // them: 0, or -3 when the STYLE block was cut and its marker is gone.
  // With `hold_shown_asp` the ASP blocks that a preformatted region shows
  // keep their markers until RestoreHeldAspBlocks: steps that compact the
  // ASP delimiters of the document must not reach them.
  int32_t RestoreRegions(std::string& text, bool hold_shown_asp = false);
  void RestoreHeldAspBlocks(std::string& text);

  // What every marker of this document begins with.
  const std::string& marker_prefix() const { return prefix_; }
  size_t preformatted_count() const { return pre_.size(); }
  // The blocks that count toward kMaxPreformattedBlocks.
  size_t limited_preformatted_count() const { return limited_pre_; }

 private:
  struct Region {
    std::string text;
    bool restored = false;
    // An ASP block inside a preformatted region: left as written.
    bool shown = false;
  };

  std::string Marker(char store, size_t slot) const;
  // The region not yet put back that the marker at `at` stands for, or
  // null; `end` gets the index after the marker, `asp` whether the region
  // is an ASP content that needs its delimiters again.
  Region* RegionAt(std::string_view text, size_t at, size_t& end, bool& asp);
  // Expand stops looking once every region is back.
  void CountUnrestored();
  void Expand(std::string_view text, std::string& out, bool hold_shown_asp);
  // Each "<%...%>" (contents not yet optimised); `at` gets where each
  // marker stands in the new text.
  int32_t CutAspBlocks(std::string& text, std::vector<size_t>& at);
  // Cuts the regions the reading found; the stores get their slots in the
  // order of the kinds' cuts.
  int32_t CutSpans(std::string& text, const std::vector<RegionSpan>& spans);
  // Appends `text` from `from` to `to` with each region found there that is
  // cut by itself replaced by its marker; the index of the first span past
  // `to`.
  size_t Compose(std::string_view text, const std::vector<RegionSpan>& spans, size_t first,
                 size_t from, size_t to, std::string& out);

  std::string prefix_;
  std::vector<Region> asp_;  // contents between "<%" and "%>"
  std::vector<Region> scripts_;
  std::vector<Region> style_;  // at most one
  std::vector<Region> pre_;
  size_t limited_pre_ = 0;
  // Per span of the reading: its marker's store and slot, or no store for a
  // span that stays inside an enclosing region cut before it.
  std::vector<char> span_store_;
  std::vector<size_t> span_slot_;
  bool holds_shown_asp_ = false;
  // How many regions are not yet put back: once none is, no marker is left
  // to look for.
  size_t unrestored_ = 0;
};

}  // namespace brevix
