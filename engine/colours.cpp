// Colour names to numbers.

#include "passes.h"

namespace brevix {

void ColourPass(std::string&) {}

}  // namespace brevix
