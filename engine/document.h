#pragma once

#include <cstdint>
#include <string_view>

namespace brevix {

// Compresses the document file `source` into `output`; `work` must exist and
// names the document in error-log entries. The result is an engine code.
int32_t CompressHTMLFile(std::string_view source, std::string_view work,
                         std::string_view output);

// Compresses a document held in `buffer` (or, when the text holds no
// "<HTML", the file it names) and hands the result back in it.
int32_t CompressHTMLBuffer(std::string_view name, char* buffer);

}  // namespace brevix
