#pragma once

#include <string>

namespace brevix {

// A colour name (any case, the whole value) becomes its "#RRGGBB" form;
// any other value stays as it is.
void ColourNameToHex(std::string& value);

}  // namespace brevix
