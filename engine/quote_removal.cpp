// Attribute quote removal.

#include "passes.h"

namespace brevix {

void QuoteRemovalPass(std::string&) {}

}  // namespace brevix
