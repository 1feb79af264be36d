#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::internal {

// The whole file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// The process umask, read without changing it.
mode_t CurrentUmask();
// Every byte of `content` to `fd`, over short writes and interruptions.
bool WriteAll(int fd, std::string_view content);

}  // namespace platform::internal
