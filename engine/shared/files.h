#pragma once

#include <cstdint>
#include <string_view>

namespace wb {

// The size of a regular file in bytes, measured with read access alone; -1
// when it is missing, unreadable, not a regular file or too large for the
// 32-bit result.
int32_t FileSizeOf(std::string_view name);

}  // namespace wb
