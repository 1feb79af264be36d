#pragma once

// Compaction of the regions that the passes never see. Each runs on a region
// while it is cut out of the document and rewrites it in place.

#include <string>

namespace brevix {

// A SCRIPT block, its tags included (when OptimizeScripts is on).
void OptimizeScriptBlock(std::string& block);

// The content between "<%" and "%>" of an ASP block (when ASPBlocks is on).
void OptimizeAspBlock(std::string& content);

// The first STYLE block, its tags included (when OptimizeStyleSheets is on).
void OptimizeStyleBlock(std::string& block);

}  // namespace brevix
