// DOCTYPE, META, non-HTML text and comment removal.

#include "passes.h"

namespace brevix {

void CommentRemovalPass(std::string&) {}
void MetaRemovalPass(std::string&) {}
void GeneratorMetaPass(std::string&) {}
void DoctypePass(std::string&) {}
void NonHtmlPass(std::string&) {}

}  // namespace brevix
