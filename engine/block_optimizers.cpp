#include "block_optimizers.h"

namespace brevix {

// Until the script and style compaction exists the regions pass unchanged.
void OptimizeScriptBlock(std::string&) {}

void OptimizeAspBlock(std::string&) {}

void OptimizeStyleBlock(std::string&) {}

}  // namespace brevix
