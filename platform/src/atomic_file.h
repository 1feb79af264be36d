#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::internal {

// The whole file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes `content` to a temporary file beside `path` and renames it over
// `path` once every byte is on disk; keeps the old file's permission bits.
// False (and the old file untouched) on any failure.
bool ReplaceFileAtomically(const std::string& path, std::string_view content);

}  // namespace platform::internal
