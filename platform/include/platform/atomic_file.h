#pragma once

// The one way our files are replaced: documents, settings files and the
// registry file alike.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/export.h"

namespace platform {

// Replaces the file `path` by `content`, or creates it with `new_file_mode`
// less the umask. The bytes go to a temporary file beside it and reach the
// disk before that file is renamed over `path`, so a reader (or a crash)
// sees the old file or the new one, never a part of either. An existing
// file keeps its permission bits; a folder or device under the name, and a
// file the caller may not write, are never replaced. False on any failure,
// with the old file untouched.
PLATFORM_API bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                                        mode_t new_file_mode);

}  // namespace platform
