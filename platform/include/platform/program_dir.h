#pragma once

#include <string>

#include "platform/export.h"

namespace platform {

// The folder of the running executable, ending in "/": where the engine keeps
// its error log and report files. WEBBREVIX_PROGRAM_DIR overrides it (a
// missing trailing "/" is added) so tests can work in a temporary folder.
PLATFORM_API std::string ProgramDirectory();

}  // namespace platform
