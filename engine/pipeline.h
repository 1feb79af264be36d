#pragma once

// One document from start to end: read (or taken from the caller), checked,
// measured, protected regions cut out, the passes run block by block, the
// regions put back, the statistics finished and the result written (or
// handed back).

#include <cstdint>
#include <string>
#include <string_view>

#include "blocks.h"

namespace brevix {

// `doc` is the document text (buffer mode) or the name of the document file;
// `log_name` names the document in error-log entries; `dest_name` is the
// output file outside buffer mode. The outcome is Run().last_error; in
// buffer mode `doc` gets the result, and it stays as it was on any failure.
// `passes` replaces the engine's passes (a benchmark times each of them).
void RunDocumentPipeline(std::string& doc, std::string_view log_name, std::string_view dest_name,
                         bool buffer_mode, const PassSet& passes = EnginePasses());

// The size that the document's BASEFONT tag sets, 0 to 9; 3 without one.
uint8_t BaseFontSize(std::string_view text);

}  // namespace brevix
