// STYLE block optimisation.

#include "block_optimizers.h"

namespace brevix {

void OptimizeStyleBlock(std::string&) {}

}  // namespace brevix
