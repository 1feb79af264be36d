#pragma once

// Whole documents between files and strings, byte for byte. Shared by the
// engine and the program.

#include <cstdint>
#include <string>
#include <string_view>

namespace wb {

inline constexpr int32_t kDocumentUnreadable = -8;
inline constexpr int32_t kDocumentUnwritable = -9;

// Reads the whole file into `text`: 0, or -8 when the file is missing or
// cannot be read (then `text` is unchanged).
int32_t ReadDocumentFile(std::string_view name, std::string& text);

// Replaces the file `name` by `text`: 0, or -9 when not every byte could be
// written, which leaves an existing file as it was. Runs the host's message
// pump before and after.
int32_t WriteDocumentFile(std::string_view name, std::string_view text);

}  // namespace wb
