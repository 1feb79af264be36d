#pragma once

#include <string_view>
#include <vector>

namespace brevix {

// The TABLE start tags of a text whose tables hold, outside their cells and
// captions, what the parser fosters out of them: text other than
// whitespace, or an element that is none of the table's own. That content
// lands before the table, next to the text before it, so the whitespace in
// between shows. Regions cut out of the text stand as their markers: a
// script or style stays in the table, any other is fostered. The text is
// read once, at the first question, and only when asked: most blocks hold
// no table.
class FosteringTables {
 public:
  explicit FosteringTables(std::string_view text) : text_(text) {}
  // Whether a TABLE start tag begins at `at` and its table fosters content.
  bool At(size_t at);

 private:
  void Read();

  std::string_view text_;
  bool read_ = false;
  std::vector<size_t> starts_;  // in order
};

}  // namespace brevix
