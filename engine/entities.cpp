// Character entities and the charset declaration.

#include "passes.h"

namespace brevix {

void EntityPass(std::string&) {}
void InsertCharsetMeta(std::string&, bool) {}

}  // namespace brevix
