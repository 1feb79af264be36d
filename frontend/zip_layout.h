#pragma once

// A ZIP archive's layout read from its bytes: the directory's entries with
// the header fields libzip hands over decoded (names, flags, DOS times), and
// whether the entries, the directory and its end record fill the file
// exactly. Nothing here decodes a name or a time.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace app::zipio {

// Little-endian fields of the ZIP format.
inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t Get32(const uint8_t* p) {
  return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16;
}
inline uint64_t Get64(const uint8_t* p) {
  return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}
inline void Put16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// Whole reads and writes at an offset; false on an error or a short file.
bool ReadAt(int fd, uint64_t offset, void* into, size_t length);
bool WriteAt(int fd, uint64_t offset, const void* from, size_t length);
uint64_t FileSize(int fd);

// An entry as its central directory header stores it. libzip hands names
// and times over decoded (a NUL in a name as a blank, the time through the
// local time zone), so what must come back byte for byte is read here.
struct RawEntry {
  uint16_t made_by = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t external = 0;
  uint64_t compressed = 0;
  uint64_t local_offset = 0;
  uint64_t central_offset = 0;
  QByteArray name;
};

enum class LayoutCheck {
  kWhole,        // local entries, directory and end record fill the file exactly
  kOutsideData,  // the file holds bytes that belong to no entry
  kUnreadable,   // not laid out as this reader understands a ZIP archive
};

struct Layout {
  LayoutCheck check = LayoutCheck::kUnreadable;
  std::vector<RawEntry> entries;  // in directory order, libzip's index order
};

// Reads the directory of the `size` bytes behind `fd` and checks that the
// entries, one after the other from the first byte, the directory and its
// end record make up the whole file.
Layout ReadLayout(int fd, uint64_t size);

// Puts back, in both headers of every entry of a copy laid out as `copy`,
// the name bytes, the UTF-8 flag and the DOS time and date fields of
// `wanted`, entry for entry. Lengths stay as they are, so nothing moves.
bool RestoreHeaderFields(int fd, const Layout& copy, const std::vector<RawEntry>& wanted);

// Whether two entries agree in what the copy must keep byte for byte.
bool SameHeaderFields(const RawEntry& a, const RawEntry& b);

}  // namespace app::zipio
