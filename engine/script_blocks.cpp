// SCRIPT and ASP block optimisation.

#include "block_optimizers.h"
#include "passes.h"

namespace brevix {

void OptimizeScriptBlock(std::string&) {}
void OptimizeAspBlock(std::string&) {}
void CompressAspDelimiters(std::string&) {}

}  // namespace brevix
