// Empty and redundant tag removal.

#include "passes.h"

namespace brevix {

void EmptyTagPass(std::string&) {}

}  // namespace brevix
