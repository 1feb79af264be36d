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

 private:
  // The bits that the tag start at `lt` sets.
  static unsigned StartBits(std::string_view text, size_t lt);

  static constexpr unsigned kScript = 1u << 8;
  static constexpr unsigned kStyle = 1u << 9;
  static constexpr unsigned kHtmlEnd = 1u << 10;
  static constexpr unsigned kMarkerStart = 1u << 11;
  static constexpr unsigned kAspStart = 1u << 12;
  static constexpr unsigned kLink = 1u << 13;
  unsigned bits_ = 0;
};

// One document's regions, from the cuts to the put-back.
class RegionStore {
 public:
  // Chooses a marker form that `document` does not hold in any case, so that
  // no text of the document is ever taken for a marker.
  // `tags`, when the caller has them, spares the search for markers.
  explicit RegionStore(std::string_view document, const RegionTags* tags = nullptr);

  // Each "<%...%>": 0, or -12 for a "<%" without a later "%>".
  int32_t ProtectAspBlocks(std::string& text);
  // The first "<style" up to the ">" after its "</style": 0, or -10 (counted
  // in ErrorCount) when no "</style" follows.
  int32_t ProtectStyleBlock(std::string& text);
  // Each "<script" up to its "/script>": 0, or -12 (counted) when the end is
  // missing.
  int32_t ProtectScripts(std::string& text);
  // Each element of `kind`, start tag with or without attributes up to its
  // end tag: 0, -2 (counted) for a missing end tag, -6 (counted) for a block
  // beyond kMaxPreformattedBlocks of all kinds together. Only PLAINTEXT,
  // LISTING, XMP and PRE without attributes count toward that limit: PRE with
  // attributes and TEXTAREA are protected too, but a page with many of them
  // is no reason to leave it uncompressed.
  int32_t ProtectPreformatted(std::string& text, Preformatted kind);

  // Puts back every region whose marker is in `text`, and those inside
  // them: 0, or -3 when the STYLE block was cut and its marker is gone.
  int32_t RestoreRegions(std::string& text);

  // What every marker of this document begins with.
  const std::string& marker_prefix() const { return prefix_; }
  size_t preformatted_count() const { return pre_.size(); }
  // The blocks that count toward kMaxPreformattedBlocks.
  size_t limited_preformatted_count() const { return limited_pre_; }

 private:
  struct Region {
    std::string text;
    bool restored = false;
  };

  std::string Marker(char store, size_t slot) const;
  // The region not yet put back that the marker at `at` stands for, or
  // null; `end` gets the index after the marker, `asp` whether the region
  // is an ASP content that needs its delimiters again.
  Region* RegionAt(std::string_view text, size_t at, size_t& end, bool& asp);
  void Expand(std::string_view text, std::string& out);

  std::string prefix_;
  std::vector<Region> asp_;  // contents between "<%" and "%>"
  std::vector<Region> scripts_;
  std::vector<Region> style_;  // at most one
  std::vector<Region> pre_;
  size_t limited_pre_ = 0;
};

}  // namespace brevix
