#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevix {

// The error log "~errors.tmp" in the host program's folder: appends one
// entry naming the document and the two message lines of `code`. A log that
// cannot be written loses the entry silently.
void LogError(std::string_view name, int32_t code);

// The two message lines of a code (empty for codes without texts).
struct ErrorText {
  std::string_view line1;
  std::string_view line2;
};
ErrorText ErrorTextOf(int32_t code);

std::string ErrorLogPath();

}  // namespace brevix
