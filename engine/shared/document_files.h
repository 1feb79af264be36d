#pragma once

// Whole documents between files and strings, byte for byte. Shared by the
// engine and the program.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"

namespace wb {

inline constexpr int32_t kDocumentUnreadable = -8;
inline constexpr int32_t kDocumentUnwritable = -9;

// Reads the whole file into `text`: 0, or -8 when the file is missing or
// cannot be read (then `text` is unchanged). `read_as`, when given, gets
// what the file was once read.
int32_t ReadDocumentFile(std::string_view name, std::string& text,
                         platform::FileIdentity* read_as = nullptr);

// Whether `name` leads to the very file (device and inode) of `id`.
bool NamesFile(std::string_view name, const platform::FileIdentity& id);

// Replaces the file `name` by `text`: 0, or -9 when not every byte could be
// written, which leaves an existing file as it was. So does a file without a
// write bit, one whose owner and group the new file cannot be given, and,
// with `read_as`, one that is no longer the file that was read. Runs the
// host's message pump before and after.
int32_t WriteDocumentFile(std::string_view name, std::string_view text,
                          const platform::FileIdentity* read_as = nullptr);

}  // namespace wb
