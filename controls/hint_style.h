#pragma once

// Where a balloon hint takes its font and colours from, the default hint
// font, and the system's status font and info colours.

#include <QColor>
#include <QFont>
#include <optional>
#include <string_view>

namespace controls {

// kDefault: the default hint font and the application's tooltip colour;
// kCustom: the font and colours of the balloon's own settings; kSystem: the
// system's status font and info colours.
enum class HintStyle { kDefault, kCustom, kSystem };

// The program's small sans-serif hint font (8 points).
QFont DefaultHintFont();

// The font described by a "StatusFont" registry value: a 50-byte value is the
// 16-bit font record, a 92-byte one the wide-character record, any other the
// 32-bit record (of which no more than 60 bytes are read). The record's
// height is taken as points at `pixels_per_inch`: -11 at 96 gives 14 pixels.
// nullopt when the value is too short to hold the record's numbers.
std::optional<QFont> StatusFontFromValue(std::string_view bytes, int pixels_per_inch);

// The status font from HKEY_CURRENT_USER "Control Panel\Desktop\WindowMetrics";
// nullopt when the key or the value cannot be read.
std::optional<QFont> SystemStatusFont(int pixels_per_inch);

struct InfoColours {
  QColor fill;
  QColor text;
};
// The system's info background and info text colours.
InfoColours SystemInfoColours();

}  // namespace controls
