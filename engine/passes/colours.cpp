// Colour names to numbers.

#include "colours.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "pass_saving.h"
#include "passes.h"
#include "run_state.h"
#include "statistics.h"
#include "styled_names.h"
#include "tag_passes.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr int kColourCategory = 22;
constexpr size_t kNone = std::string_view::npos;

struct NamedColour {
  std::string_view name;
  std::string_view hex;
};

// The HTML 3.2 names first, then the other CSS colour keywords; the grey
// shades that CSS spells both ways appear in one spelling only.
constexpr NamedColour kColours[] = {
    {"aqua", "#00FFFF"},
    {"black", "#000000"},
    {"blue", "#0000FF"},
    {"fuchsia", "#FF00FF"},
    {"gray", "#808080"},
    {"green", "#008000"},
    {"lime", "#00FF00"},
    {"maroon", "#800000"},
    {"navy", "#000080"},
    {"olive", "#808000"},
    {"purple", "#800080"},
    {"red", "#FF0000"},
    {"silver", "#C0C0C0"},
    {"teal", "#008080"},
    {"white", "#FFFFFF"},
    {"yellow", "#FFFF00"},
    {"aliceblue", "#F0F8FF"},
    {"antiquewhite", "#FAEBD7"},
    {"aquamarine", "#7FFFD4"},
    {"azure", "#F0FFFF"},
    {"beige", "#F5F5DC"},
    {"bisque", "#FFE4C4"},
    {"blanchedalmond", "#FFEBCD"},
    {"blueviolet", "#8A2BE2"},
    {"brown", "#A52A2A"},
    {"burlywood", "#DEB887"},
    {"cadetblue", "#5F9EA0"},
    {"chartreuse", "#7FFF00"},
    {"chocolate", "#D2691E"},
    {"coral", "#FF7F50"},
    {"cornflowerblue", "#6495ED"},
    {"cornsilk", "#FFF8DC"},
    {"crimson", "#DC143C"},
    {"cyan", "#00FFFF"},
    {"darkblue", "#00008B"},
    {"darkcyan", "#008B8B"},
    {"darkgoldenrod", "#B8860B"},
    {"darkgray", "#A9A9A9"},
    {"darkgreen", "#006400"},
    {"darkkhaki", "#BDB76B"},
    {"darkmagenta", "#8B008B"},
    {"darkolivegreen", "#556B2F"},
    {"darkorange", "#FF8C00"},
    {"darkorchid", "#9932CC"},
    {"darkred", "#8B0000"},
    {"darksalmon", "#E9967A"},
    {"darkseagreen", "#8FBC8F"},
    {"darkslateblue", "#483D8B"},
    {"darkslategray", "#2F4F4F"},
    {"darkturquoise", "#00CED1"},
    {"darkviolet", "#9400D3"},
    {"deeppink", "#FF1493"},
    {"deepskyblue", "#00BFFF"},
    {"dimgray", "#696969"},
    {"dodgerblue", "#1E90FF"},
    {"firebrick", "#B22222"},
    {"floralwhite", "#FFFAF0"},
    {"forestgreen", "#228B22"},
    {"ghostwhite", "#F8F8FF"},
    {"gainsboro", "#DCDCDC"},
    {"gold", "#FFD700"},
    {"goldenrod", "#DAA520"},
    {"greenyellow", "#ADFF2F"},
    {"honeydew", "#F0FFF0"},
    {"hotpink", "#FF69B4"},
    {"indianred", "#CD5C5C"},
    {"indigo", "#4B0082"},
    {"ivory", "#FFFFF0"},
    {"khaki", "#F0E68C"},
    {"lavender", "#E6E6FA"},
    {"lavenderblush", "#FFF0F5"},
    {"lawngreen", "#7CFC00"},
    {"lemonchiffon", "#FFFACD"},
    {"lightblue", "#ADD8E6"},
    {"lightcoral", "#F08080"},
    {"lightcyan", "#E0FFFF"},
    {"lightgoldenrodyellow", "#FAFAD2"},
    {"lightgreen", "#90EE90"},
    {"lightgrey", "#D3D3D3"},
    {"lightpink", "#FFB6C1"},
    {"lightsalmon", "#FFA07A"},
    {"lightseagreen", "#20B2AA"},
    {"lightskyblue", "#87CEFA"},
    {"lightslategray", "#778899"},
    {"lightsteelblue", "#B0C4DE"},
    {"lightyellow", "#FFFFE0"},
    {"limegreen", "#32CD32"},
    {"linen", "#FAF0E6"},
    {"magenta", "#FF00FF"},
    {"mediumaquamarine", "#66CDAA"},
    {"mediumblue", "#0000CD"},
    {"mediumorchid", "#BA55D3"},
    {"mediumpurple", "#9370DB"},
    {"mediumseagreen", "#3CB371"},
    {"mediumslateblue", "#7B68EE"},
    {"mediumspringgreen", "#00FA9A"},
    {"mediumturquoise", "#48D1CC"},
    {"mediumvioletred", "#C71585"},
    {"midnightblue", "#191970"},
    {"mintcream", "#F5FFFA"},
    {"mistyrose", "#FFE4E1"},
    {"moccasin", "#FFE4B5"},
    {"navajowhite", "#FFDEAD"},
    {"oldlace", "#FDF5E6"},
    {"olivedrab", "#6B8E23"},
    {"orange", "#FFA500"},
    {"orangered", "#FF4500"},
    {"orchid", "#DA70D6"},
    {"palegoldenrod", "#EEE8AA"},
    {"palegreen", "#98FB98"},
    {"paleturquoise", "#AFEEEE"},
    {"palevioletred", "#DB7093"},
    {"papayawhip", "#FFEFD5"},
    {"peachpuff", "#FFDAB9"},
    {"peru", "#CD853F"},
    {"pink", "#FFC0CB"},
    {"plum", "#DDA0DD"},
    {"powderblue", "#B0E0E6"},
    {"rosybrown", "#BC8F8F"},
    {"royalblue", "#4169E1"},
    {"saddlebrown", "#8B4513"},
    {"salmon", "#FA8072"},
    {"sandybrown", "#F4A460"},
    {"seagreen", "#2E8B57"},
    {"seashell", "#FFF5EE"},
    {"sienna", "#A0522D"},
    {"skyblue", "#87CEEB"},
    {"slateblue", "#6A5ACD"},
    {"slategray", "#708090"},
    {"snow", "#FFFAFA"},
    {"springgreen", "#00FF7F"},
    {"steelblue", "#4682B4"},
    {"tan", "#D2B48C"},
    {"thistle", "#D8BFD8"},
    {"tomato", "#FF6347"},
    {"turquoise", "#40E0D0"},
    {"violet", "#EE82EE"},
    {"wheat", "#F5DEB3"},
    {"whitesmoke", "#F5F5F5"},
    {"yellowgreen", "#9ACD32"},
};

constexpr size_t kColourCount = std::size(kColours);
constexpr size_t kLongestColourName = 20;
static_assert(std::all_of(std::begin(kColours), std::end(kColours), [](const NamedColour& c) {
  return c.name.size() <= kLongestColourName;
}));

// The table's indexes in the order of the names, for a binary search.
constexpr auto kByName = [] {
  std::array<uint8_t, kColourCount> order{};
  for (size_t i = 0; i < kColourCount; ++i) order[i] = static_cast<uint8_t>(i);
  std::sort(order.begin(), order.end(),
            [](uint8_t a, uint8_t b) { return kColours[a].name < kColours[b].name; });
  return order;
}();

const NamedColour* FindColour(std::string_view value) {
  if (value.size() > kLongestColourName) return nullptr;
  char lower[kLongestColourName];
  for (size_t i = 0; i < value.size(); ++i) lower[i] = LowerAscii(value[i]);
  const std::string_view key(lower, value.size());
  const auto it =
      std::lower_bound(kByName.begin(), kByName.end(), key,
                       [](uint8_t i, std::string_view k) { return kColours[i].name < k; });
  return it != kByName.end() && kColours[*it].name == key ? &kColours[*it] : nullptr;
}

// Whether the attribute is one of HTML's presentational colours, whose
// value only sets a colour, and no selector of the page reads it. Other
// names ending in "color" ("data-color", "aria-...") are the page's own
// data, which sheets match and scripts read as written.
bool RewritableColour(std::string_view text, const TagAttribute& attr) {
  const std::string_view name = text.substr(attr.name, attr.name_end - attr.name);
  for (std::string_view colour : {"color", "bgcolor", "bordercolor"}) {
    if (name.size() == colour.size() && MatchesNoCase(name, 0, colour)) {
      return !AttributeSelected(colour);
    }
  }
  return false;
}

// The first `c` in text[from, to), or kNone; `to` may lie past the end.
size_t FindBefore(std::string_view text, char c, size_t from, size_t to) {
  for (size_t i = from; i < to && i < text.size(); ++i) {
    if (text[i] == c) return i;
  }
  return kNone;
}

// Where the value after "color=" ends when `a` indexes the character after
// the "=", or kNone to leave it. The value must be exactly what a browser
// reads as the attribute's value, so text around it never changes.
size_t ColourValueEnd(std::string_view text, size_t a, const TagAttribute& attr,
                      size_t last_blank) {
  if (a >= text.size()) return kNone;
  // A "#" this close to the "=" means the value is numeric already.
  if (FindBefore(text, '#', a, a + 5) != kNone) return kNone;
  const size_t quote = FindBefore(text, '"', a, a + 4);
  if (quote != kNone) {
    // Blanks may stand before a quoted value; anything else there would make
    // the quote part of an unquoted value.
    if (attr.quote != '"' || attr.value != quote + 1) return kNone;
    return attr.value_end;
  }
  // An unquoted value ends at the nearer of ">" and a blank from its fourth
  // character on, and only when the block holds both after it. A browser's
  // value has neither inside, so the two ends agree when it stops at one.
  if (attr.quote != 0 || attr.value != a || attr.value_end < a + 3) return kNone;
  if (last_blank == kNone || last_blank < a + 3) return kNone;
  const char stop = text[attr.value_end];
  return stop == '>' || stop == ' ' ? attr.value_end : kNone;
}

}  // namespace

void ColourNameToHex(std::string& value) {
  const NamedColour* colour = FindColour(value);
  if (colour != nullptr) value = colour->hex;
}

void ColourPass(std::string& block) {
  PassSaving saving(block, kColourCategory);

  const std::string_view text = block;
  // Only an attribute whose name ends in "color" directly before its "="
  // changes, so the walk reads the attributes of just the tags that hold
  // such a match, and ends after the last one.
  size_t hit = SearchNoCase(text, "color=");
  if (hit == kNone) return;
  const size_t last_blank = text.rfind(' ');
  std::string out;
  size_t done = 0;
  size_t at = 0;
  HtmlTag tag;
  while (NextTag(text, &at, &tag)) {
    if (tag.is_end_tag) continue;
    if (hit < tag.name_end) hit = SearchNoCase(text, "color=", tag.name_end);
    if (hit == kNone) break;
    if (hit >= tag.end) continue;
    size_t attr_at = tag.name_end;
    TagAttribute attr;
    while (NextAttribute(text, &attr_at, &attr)) {
      // Only "color=" with nothing between name and "=" counts.
      if (text[attr.name_end] != '=' || !RewritableColour(text, attr)) continue;
      const size_t a = attr.name_end + 1;
      const size_t end = ColourValueEnd(text, a, attr, last_blank);
      if (end == kNone) continue;
      const NamedColour* colour = FindColour(text.substr(attr.value, end - attr.value));
      if (colour == nullptr) continue;
      if (out.empty()) out.reserve(block.size() + 64);
      out.append(block, done, attr.value - done);
      out += colour->hex;
      done = end;
    }
  }
  if (done > 0) {  // something was rewritten
    out.append(block, done);
    block.swap(out);
  }
}

}  // namespace brevix
