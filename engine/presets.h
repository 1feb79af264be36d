#pragma once

#include <cstdint>
#include <string_view>

namespace brevix {

// Writes a preset (1 all off, 2 safe, 3 maximum; 17 to 19 the same into
// "Tag Options" alone) or erases the options (0) in a settings file or a
// registry key. False when nothing or not everything was written.
bool WriteSwitchTemplate(std::string_view option_path, uint8_t mode);

}  // namespace brevix
