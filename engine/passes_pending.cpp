// The passes that are not written yet leave their block as it is; each one
// replaces its empty body here when it arrives.

#include "passes.h"

namespace brevix {

void QuoteRemovalPass(std::string&) {}
void LineEndPass(std::string&) {}
void CommentRemovalPass(std::string&) {}
void EntityPass(std::string&) {}
void InsertCharsetMeta(std::string&, bool) {}
void ColourPass(std::string&) {}
void EmptyTagPass(std::string&) {}
void FontSizePass(std::string&) {}
void MetaRemovalPass(std::string&) {}
void GeneratorMetaPass(std::string&) {}
void DoctypePass(std::string&) {}
void NonHtmlPass(std::string&) {}
void JoinLines(std::string&) {}
void SpaceRemovalPass(std::string&) {}
void SqueezeKeywords(std::string&) {}
void WrapLines(std::string&) {}
void BlankLinePass(std::string&) {}
void CompressAspDelimiters(std::string&) {}

}  // namespace brevix
