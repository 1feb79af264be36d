// Blank removal.

#include "passes.h"

namespace brevix {

void SpaceRemovalPass(std::string&) {}
void SqueezeKeywords(std::string&) {}

}  // namespace brevix
