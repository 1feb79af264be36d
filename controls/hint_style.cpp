/*
 * Decodes the binary font record stored for the system status font into a QFont, and supplies the
 * default hint font and the tooltip palette's colours. SystemStatusFont reads the registry value
 * and hands its bytes to StatusFontFromValue. That function picks the record layout by the value's
 * length through ParseRecord. It then copies face, size, weight and style flags onto the
 * application font, keeping the application's setting wherever the record gives none.
 */
#include "hint_style.h"

#include <QApplication>
#include <QToolTip>
#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace controls {

namespace {

constexpr std::size_t kNarrowRecordSize = 50;
constexpr std::size_t kWideRecordSize = 92;
constexpr std::size_t kRecordSize = 60;
constexpr std::size_t kNumbersSize = 28;  // five 32-bit integers and eight bytes

// Little-endian and sign-extended: the bytes 0xF5 0xFF give -11.
int32_t ReadInt16(std::string_view bytes, std::size_t at) {
  const auto lo = static_cast<uint8_t>(bytes[at]);
  const auto hi = static_cast<uint8_t>(bytes[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

// Little-endian: the loop starts at the highest byte, so each shift moves the bytes already read
// upward.
int32_t ReadInt32(std::string_view bytes, std::size_t at) {
  uint32_t value = 0;
  for (int n = 3; n >= 0; --n) value = (value << 8) | static_cast<uint8_t>(bytes[at + n]);
  return static_cast<int32_t>(value);
}

struct FontRecord {
  int32_t height = 0;
  int32_t weight = 0;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  QString face;
};

// Latin-1 text up to the first zero byte, or to the end when there is none.
QString NarrowFace(std::string_view bytes) {
  const std::size_t end = bytes.find('\0');
  return QString::fromLatin1(bytes.substr(0, end == std::string_view::npos ? bytes.size() : end));
}

// Takes little-endian 16-bit units until a zero unit; an odd last byte is ignored.
QString WideFace(std::string_view bytes) {
  QString face;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto unit = static_cast<char16_t>(static_cast<uint8_t>(bytes[at]) |
                                            (static_cast<uint8_t>(bytes[at + 1]) << 8));
    if (unit == 0) break;
    face += QChar(unit);
  }
  return face;
}

std::optional<FontRecord> ParseRecord(std::string_view bytes) {
  FontRecord record;
  // The integers are height, width, escapement, orientation and weight; the
  // flag bytes that follow start with italic, underline and strike-out.
  if (bytes.size() == kNarrowRecordSize) {
    record.height = ReadInt16(bytes, 0);
    record.weight = ReadInt16(bytes, 8);
    record.italic = bytes[10] != 0;
    record.underline = bytes[11] != 0;
    record.strike_out = bytes[12] != 0;
    record.face = NarrowFace(bytes.substr(18));
    return record;
  }
  // Every length but 50 uses the 32-bit integers, so anything shorter than those numbers and flags
  // cannot be read.
  if (bytes.size() < kNumbersSize) return std::nullopt;
  record.height = ReadInt32(bytes, 0);
  record.weight = ReadInt32(bytes, 16);
  record.italic = bytes[20] != 0;
  record.underline = bytes[21] != 0;
  record.strike_out = bytes[22] != 0;
  // Any length but 92 reads a narrow face from at most the 32 bytes between the numbers and byte
  // 60; substr stops early on shorter values.
  if (bytes.size() == kWideRecordSize)
    record.face = WideFace(bytes.substr(kNumbersSize));
  else
    record.face = NarrowFace(bytes.substr(kNumbersSize, kRecordSize - kNumbersSize));
  return record;
}

}  // namespace

QFont DefaultHintFont() {
  QFont font = QApplication::font();
  font.setPointSize(8);
  return font;
}

std::optional<QFont> StatusFontFromValue(std::string_view bytes, int pixels_per_inch) {
  const std::optional<FontRecord> record = ParseRecord(bytes);
  if (!record) return std::nullopt;
  QFont font = QApplication::font();
  if (!record->face.isEmpty()) font.setFamily(record->face);
  // The record's height is read as points, whatever its sign: the value the
  // system stores for the status bar is negative.
  const int64_t pixels = -int64_t{record->height} * pixels_per_inch / 72;
  // A height that gives 0 pixels or more than 4096 keeps the application font's size.
  if (pixels != 0 && pixels >= -4096 && pixels <= 4096)
    font.setPixelSize(static_cast<int>(pixels < 0 ? -pixels : pixels));
  // Weight 0 keeps the application font's weight; larger weights are capped at 1000.
  if (record->weight > 0)
    font.setWeight(static_cast<QFont::Weight>(std::min(record->weight, 1000)));
  font.setItalic(record->italic);
  font.setUnderline(record->underline);
  font.setStrikeOut(record->strike_out);
  return font;
}

std::optional<QFont> SystemStatusFont(int pixels_per_inch) {
  namespace reg = platform::registry;
  const std::optional<reg::Key> key =
      reg::OpenKey(reg::Root::kCurrentUser, "Control Panel\\Desktop\\WindowMetrics");
  if (!key) return std::nullopt;
  const std::optional<reg::Value> value = reg::QueryValue(*key, "StatusFont");
  if (!value) return std::nullopt;
  return StatusFontFromValue(value->data, pixels_per_inch);
}

InfoColours SystemInfoColours() {
  const QPalette palette = QToolTip::palette();
  return {palette.color(QPalette::ToolTipBase), palette.color(QPalette::ToolTipText)};
}

}  // namespace controls
