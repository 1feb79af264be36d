#pragma once

// Substrings with forgiving bounds, the temporary folder, and paths cut to
// fit a narrow field. Shared by the engine and the program.

#include <cstdint>
#include <string>
#include <string_view>

namespace wb {

// The first `n` characters of `s`; empty when `n` is 0 or less.
std::string CopyLeft(std::string_view s, int32_t n);
// `n` characters of `s` from the 1-based `start`. A start before the first
// character counts from the first; a count past the end stops at the end.
std::string CopyMid(std::string_view s, int32_t start, int32_t n);
int32_t MaxOf(int32_t a, int32_t b);
// $TMPDIR, else "/tmp", always ending in "/".
std::string GetTempDir();
// Replaces parts of `path` with "..." so that it fits in `max_len`
// characters, keeping the start and, where there is room, the file name.
// True when `path` now has exactly `max_len` characters (or was short
// enough already).
bool ShortenPath(std::string& path, int32_t max_len);

}  // namespace wb
