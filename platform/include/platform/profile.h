#pragma once

// Private-profile settings files ("INI" files): [Section] lines and Key=Value
// lines. Sections and keys match without regard to ASCII case. Every call
// reads the file afresh (no cache); every write replaces the file atomically
// (temporary file in the same folder, then rename), so a crash never leaves
// half a settings file. Lines the writer does not touch (comments, foreign
// sections, odd lines) are kept byte for byte. CR LF and LF both read; a
// rewritten file keeps the line ends it had (LF for a new file).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace platform {

// The value of Key in Section, trimmed of blanks and tabs; nullopt when the
// file, the section or the key is missing.
PLATFORM_API std::optional<std::string> ReadProfileValue(std::string_view path,
                                                         std::string_view section,
                                                         std::string_view key);

// The value, or `def` when it is missing.
PLATFORM_API std::string GetProfileString(std::string_view path, std::string_view section,
                                          std::string_view key, std::string_view def);

// The value as an integer by ParseProfileInt, or `def` when it is missing.
PLATFORM_API int32_t GetProfileInt(std::string_view path, std::string_view section,
                                   std::string_view key, int32_t def);

// Windows rules for integer values: leading blanks, an optional sign, then
// decimal digits up to the first non-digit ("abc" is 0, "12abc" is 12).
// Values beyond the 32-bit range saturate instead of wrapping.
PLATFORM_API int32_t ParseProfileInt(std::string_view text);

// Replaces Key where it stands (whatever its case), or adds it at the end of
// its section, or adds the section at the end of the file. Creates the file
// but not its folder. False when the file cannot be written, and when the
// section, the key or the value holds a CR or LF (the file stays as it was).
PLATFORM_API bool WriteProfileString(std::string_view path, std::string_view section,
                                     std::string_view key, std::string_view value);

// Removes the key's line. A missing file, section or key is success.
PLATFORM_API bool DeleteProfileKey(std::string_view path, std::string_view section,
                                   std::string_view key);

// Removes the section's header and all its lines up to the next section. A
// missing file or section is success.
PLATFORM_API bool DeleteProfileSection(std::string_view path, std::string_view section);

}  // namespace platform
