// FONT size compression.

#include "passes.h"

namespace brevix {

void FontSizePass(std::string&) {}

}  // namespace brevix
