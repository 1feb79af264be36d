// Line ends, line joining, wrapping and blank lines.

#include "passes.h"

namespace brevix {

void LineEndPass(std::string&) {}
void JoinLines(std::string&) {}
void WrapLines(std::string&) {}
void BlankLinePass(std::string&) {}

}  // namespace brevix
