/*
 * Reads a ZIP archive's end record, its Zip64 records if present and its central directory
 * straight from a descriptor. It checks that the entries, the directory and the end record cover
 * the file with nothing left over, and keeps each entry's header fields as raw bytes.
 * RestoreHeaderFields writes such fields back into a copy whose layout was read the same way.
 */
#include "zip_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace app::zipio {

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint64_t kLocalSize = 30;
constexpr uint64_t kCentralSize = 46;
constexpr uint64_t kEndSize = 22;
constexpr uint64_t kZip64EndSize = 56;
constexpr uint64_t kZip64LocatorSize = 20;
// General-purpose flag bits: the name is in UTF-8, and the sizes follow the data in a data
// descriptor.
constexpr uint16_t kUtf8NameFlag = 0x0800;
constexpr uint16_t kDataDescriptorFlag = 0x0008;

Layout Unreadable() {
  return {};
}
Layout OutsideData() {
  return {LayoutCheck::kOutsideData, {}};
}

}  // namespace

bool ReadAt(int fd, uint64_t offset, void* into, size_t length) {
  auto* out = static_cast<char*>(into);
  while (length > 0) {
    const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
    // An interrupted call is retried; a return of 0 means the file ended first, which counts as
    // failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, uint64_t offset, const void* from, size_t length) {
  const auto* in = static_cast<const char*>(from);
  while (length > 0) {
    const ssize_t n = ::pwrite(fd, in, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    in += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

uint64_t FileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// A self-extracting program before the entries, bytes added after the end
// record or anything between them would be lost in a copy.
Layout ReadLayout(int fd, uint64_t size) {
  if (size < kEndSize) return Unreadable();
  // The end record is 22 bytes plus a comment of up to 65535 bytes, so it lies within the last
  // 65557 bytes.
  const uint64_t tail_size = std::min<uint64_t>(size, kEndSize + 0xFFFF);
  const uint64_t tail_start = size - tail_size;
  std::vector<uint8_t> tail(tail_size);
  if (!ReadAt(fd, tail_start, tail.data(), tail.size())) return Unreadable();
  std::optional<uint64_t> end_at;
  bool ends_early = false;
  // Candidates are tried from the end backwards, starting at tail_size - 22, the last place where
  // a whole record fits.
  for (uint64_t pos = tail_size - kEndSize + 1; pos-- > 0;) {
    if (Get32(&tail[pos]) != kEndSignature) continue;
    const uint64_t end = pos + kEndSize + Get16(&tail[pos + 20]);
    // A record is taken only if its comment ends exactly at the end of the file: in a 100-byte
    // file, a record at 78 with no comment is taken, while one at 70 leaves 8 bytes after it.
    if (end == tail_size) {
      end_at = tail_start + pos;
      break;
    }
    if (end < tail_size) ends_early = true;
  }
  // If no record matched exactly, one that ended early means trailing bytes; none at all means the
  // file is not an archive.
  if (!end_at) return ends_early ? OutsideData() : Unreadable();
  const uint8_t* end = &tail[*end_at - tail_start];
  // Both disk numbers must be 0, so archives split over several disks are refused.
  if (Get16(end + 4) != 0 || Get16(end + 6) != 0) return Unreadable();
  uint64_t count = Get16(end + 10);
  uint64_t directory_size = Get32(end + 12);
  uint64_t directory_at = Get32(end + 16);
  uint64_t directory_end = *end_at;
  // A Zip64 locator, if there is one, fills the 20 bytes just before the end record and points at
  // the Zip64 end record.
  if (*end_at >= kZip64LocatorSize) {
    uint8_t locator[kZip64LocatorSize];
    const uint64_t locator_at = *end_at - kZip64LocatorSize;
    if (!ReadAt(fd, locator_at, locator, sizeof locator)) return Unreadable();
    if (Get32(locator) == kZip64LocatorSignature) {
      const uint64_t record_at = Get64(locator + 8);
      uint8_t record[kZip64EndSize];
      if (record_at > locator_at || locator_at - record_at < kZip64EndSize ||
          !ReadAt(fd, record_at, record, sizeof record) || Get32(record) != kZip64EndSignature)
        return Unreadable();
      // The record's size field counts from byte 12, so the record must end exactly at the
      // locator.
      if (record_at + 12 + Get64(record + 4) != locator_at) return OutsideData();
      count = Get64(record + 32);
      directory_size = Get64(record + 40);
      directory_at = Get64(record + 48);
      directory_end = record_at;
    }
  }
  // The directory must fit before the place where it should end, and must end exactly there.
  if (directory_at > directory_end || directory_size > directory_end - directory_at)
    return Unreadable();
  if (directory_at + directory_size != directory_end) return OutsideData();
  // Each header takes at least 46 bytes, so 460 directory bytes allow at most 10 entries.
  if (count > directory_size / kCentralSize) return Unreadable();

  std::vector<uint8_t> directory(directory_size);
  if (!ReadAt(fd, directory_at, directory.data(), directory.size())) return Unreadable();
  Layout layout;
  layout.entries.reserve(count);
  uint64_t pos = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (directory_size - pos < kCentralSize) return Unreadable();
    const uint8_t* h = &directory[pos];
    if (Get32(h) != kCentralSignature) return Unreadable();
    RawEntry entry;
    entry.made_by = Get16(h + 4);
    entry.flags = Get16(h + 8);
    entry.method = Get16(h + 10);
    entry.dos_time = Get16(h + 12);
    entry.dos_date = Get16(h + 14);
    entry.compressed = Get32(h + 20);
    uint64_t size_field = Get32(h + 24);
    const uint64_t name_length = Get16(h + 28);
    const uint64_t extra_length = Get16(h + 30);
    const uint64_t comment_length = Get16(h + 32);
    entry.external = Get32(h + 38);
    entry.local_offset = Get32(h + 42);
    entry.central_offset = directory_at + pos;
    const uint64_t length = kCentralSize + name_length + extra_length + comment_length;
    if (directory_size - pos < length) return Unreadable();
    entry.name = QByteArray(reinterpret_cast<const char*>(h + kCentralSize),
                            static_cast<qsizetype>(name_length));
    // Sizes and offsets too large for their fields are in the Zip64 field.
    const uint8_t* extra = h + kCentralSize + name_length;
    for (uint64_t at = 0; at + 4 <= extra_length;) {
      const uint16_t id = Get16(extra + at);
      const uint64_t field_length = Get16(extra + at + 2);
      if (at + 4 + field_length > extra_length) break;
      if (id == 0x0001) {
        const uint8_t* field = extra + at + 4;
        uint64_t used = 0;
        // The Zip64 field holds 8 bytes for each of these values whose 32-bit field is saturated,
        // in this order; size_field is read so that the later values are found at the right place.
        for (uint64_t* value : {&size_field, &entry.compressed, &entry.local_offset}) {
          if (*value != 0xFFFFFFFF) continue;
          if (used + 8 > field_length) return Unreadable();
          *value = Get64(field + used);
          used += 8;
        }
      }
      at += 4 + field_length;
    }
    layout.entries.push_back(std::move(entry));
    pos += length;
  }
  if (pos != directory_size) return Unreadable();

  // The entries' local parts, in file order, from the first byte up to the
  // directory without a gap.
  std::vector<const RawEntry*> in_file;
  in_file.reserve(layout.entries.size());
  for (const RawEntry& entry : layout.entries) in_file.push_back(&entry);
  std::sort(in_file.begin(), in_file.end(),
            [](const RawEntry* a, const RawEntry* b) { return a->local_offset < b->local_offset; });
  uint64_t expected = 0;
  for (size_t i = 0; i < in_file.size(); ++i) {
    const RawEntry& entry = *in_file[i];
    // The first entry must start at byte 0, so a program placed before it gives outside data; an
    // offset below the expected one means entries overlap.
    if (entry.local_offset != expected) {
      return entry.local_offset > expected ? OutsideData() : Unreadable();
    }
    uint8_t local[kLocalSize];
    // The local header must fit before the directory, and the compressed size may not exceed the
    // directory's offset.
    if (entry.local_offset > directory_at || directory_at - entry.local_offset < kLocalSize ||
        entry.compressed > directory_at || !ReadAt(fd, entry.local_offset, local, sizeof local) ||
        Get32(local) != kLocalSignature)
      return Unreadable();
    // The local header's own name and extra lengths are used here: an entry at offset 0 with a
    // 5-byte name, no extra field and 100 compressed bytes gives data_end 135.
    const uint64_t data_end =
        entry.local_offset + kLocalSize + Get16(local + 26) + Get16(local + 28) + entry.compressed;
    const uint64_t next = i + 1 < in_file.size() ? in_file[i + 1]->local_offset : directory_at;
    if (data_end > next) return Unreadable();
    const uint64_t gap = next - data_end;
    // A data descriptor follows the data: 12 to 24 bytes, with or without
    // its signature, with 4 or 8 byte sizes.
    const bool described = (entry.flags & kDataDescriptorFlag) != 0 &&
                           (gap == 12 || gap == 16 || gap == 20 || gap == 24);
    // In that example, with the data descriptor flag set, a next entry at 151 leaves a gap of 16,
    // which is a descriptor; a next entry at 140 leaves 5 bytes of outside data.
    if (gap != 0 && !described) return OutsideData();
    expected = next;
  }
  if (expected != directory_at) return OutsideData();
  layout.check = LayoutCheck::kWhole;
  return layout;
}

bool RestoreHeaderFields(int fd, const Layout& copy, const std::vector<RawEntry>& wanted) {
  // Entry i of the copy is paired with entry i of `wanted`, so both lists must be in directory
  // order.
  if (copy.check != LayoutCheck::kWhole || copy.entries.size() != wanted.size()) return false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    const RawEntry& want = wanted[i];
    const RawEntry& have = copy.entries[i];
    for (const bool local : {true, false}) {
      const uint64_t at = local ? have.local_offset : have.central_offset;
      const uint64_t fixed = local ? kLocalSize : kCentralSize;
      // Where the flags and the name length stand in this kind of header.
      const size_t flags_at = local ? 6 : 8;
      const size_t name_length_at = local ? 26 : 28;
      uint8_t header[kCentralSize];
      // The name lengths must agree everywhere, so writing the name back covers exactly the old
      // name bytes.
      if (!ReadAt(fd, at, header, fixed) ||
          Get16(header + name_length_at) != static_cast<uint16_t>(want.name.size()) ||
          want.name.size() != have.name.size())
        return false;
      // Every flag bit of the copy stays except the UTF-8 bit, which comes from `wanted`; the time
      // and date sit 4 and 6 bytes past the flags.
      Put16(header + flags_at, static_cast<uint16_t>((Get16(header + flags_at) & ~kUtf8NameFlag) |
                                                     (want.flags & kUtf8NameFlag)));
      Put16(header + flags_at + 4, want.dos_time);
      Put16(header + flags_at + 6, want.dos_date);
      if (!WriteAt(fd, at, header, fixed) ||
          !WriteAt(fd, at + fixed, want.name.constData(), static_cast<size_t>(want.name.size())))
        return false;
    }
  }
  return true;
}

// Only the high byte of made_by, the host system, is compared, so the version byte may differ.
bool SameHeaderFields(const RawEntry& a, const RawEntry& b) {
  return a.name == b.name && (a.flags & kUtf8NameFlag) == (b.flags & kUtf8NameFlag) &&
         a.dos_time == b.dos_time && a.dos_date == b.dos_date && a.external == b.external &&
         (a.made_by >> 8) == (b.made_by >> 8);
}

}  // namespace app::zipio
