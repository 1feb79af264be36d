#include "zip_repack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "app_settings.h"

namespace app {

namespace {

struct ZipDiscard {
  void operator()(zip_t* archive) const {
    if (archive != nullptr) zip_discard(archive);
  }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct FileClose {
  void operator()(zip_file_t* file) const {
    if (file != nullptr) zip_fclose(file);
  }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, FileClose>;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The copy's name beside the archive, once it has one, goes away on every
// path but the one that renames it into place.
class TemporaryName {
 public:
  TemporaryName() = default;
  ~TemporaryName() {
    if (!name_.isEmpty()) ::unlinkat(dir_, name_.constData(), 0);
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  void Set(int dir, const QByteArray& name) {
    dir_ = dir;
    name_ = name;
  }
  void Release() { name_.clear(); }
  bool Active() const { return !name_.isEmpty(); }
  const QByteArray& Name() const { return name_; }

 private:
  int dir_ = -1;
  QByteArray name_;
};

// Little-endian fields of the ZIP format.
uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
  return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16;
}
uint64_t Get64(const uint8_t* p) {
  return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}
void Put16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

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
constexpr uint16_t kUtf8NameFlag = 0x0800;
constexpr uint16_t kDataDescriptorFlag = 0x0008;

bool ReadAt(int fd, uint64_t offset, void* into, size_t length) {
  auto* out = static_cast<char*>(into);
  while (length > 0) {
    const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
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

Layout Unreadable() {
  return {};
}
Layout OutsideData() {
  return {LayoutCheck::kOutsideData, {}};
}

// Reads the directory and checks that the entries, one after the other from
// the first byte, the directory and its end record make up the whole file.
// A self-extracting program before the entries, bytes added after the end
// record or anything between them would be lost in a copy.
Layout ReadLayout(int fd, uint64_t size) {
  if (size < kEndSize) return Unreadable();
  const uint64_t tail_size = std::min<uint64_t>(size, kEndSize + 0xFFFF);
  const uint64_t tail_start = size - tail_size;
  std::vector<uint8_t> tail(tail_size);
  if (!ReadAt(fd, tail_start, tail.data(), tail.size())) return Unreadable();
  std::optional<uint64_t> end_at;
  bool ends_early = false;
  for (uint64_t pos = tail_size - kEndSize + 1; pos-- > 0;) {
    if (Get32(&tail[pos]) != kEndSignature) continue;
    const uint64_t end = pos + kEndSize + Get16(&tail[pos + 20]);
    if (end == tail_size) {
      end_at = tail_start + pos;
      break;
    }
    if (end < tail_size) ends_early = true;
  }
  if (!end_at) return ends_early ? OutsideData() : Unreadable();
  const uint8_t* end = &tail[*end_at - tail_start];
  if (Get16(end + 4) != 0 || Get16(end + 6) != 0) return Unreadable();
  uint64_t count = Get16(end + 10);
  uint64_t directory_size = Get32(end + 12);
  uint64_t directory_at = Get32(end + 16);
  uint64_t directory_end = *end_at;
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
      if (record_at + 12 + Get64(record + 4) != locator_at) return OutsideData();
      count = Get64(record + 32);
      directory_size = Get64(record + 40);
      directory_at = Get64(record + 48);
      directory_end = record_at;
    }
  }
  if (directory_at > directory_end || directory_size > directory_end - directory_at)
    return Unreadable();
  if (directory_at + directory_size != directory_end) return OutsideData();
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
    if (entry.local_offset != expected) {
      return entry.local_offset > expected ? OutsideData() : Unreadable();
    }
    uint8_t local[kLocalSize];
    if (entry.local_offset > directory_at || directory_at - entry.local_offset < kLocalSize ||
        entry.compressed > directory_at || !ReadAt(fd, entry.local_offset, local, sizeof local) ||
        Get32(local) != kLocalSignature)
      return Unreadable();
    const uint64_t data_end =
        entry.local_offset + kLocalSize + Get16(local + 26) + Get16(local + 28) + entry.compressed;
    const uint64_t next = i + 1 < in_file.size() ? in_file[i + 1]->local_offset : directory_at;
    if (data_end > next) return Unreadable();
    const uint64_t gap = next - data_end;
    // A data descriptor follows the data: 12 to 24 bytes, with or without
    // its signature, with 4 or 8 byte sizes.
    const bool described = (entry.flags & kDataDescriptorFlag) != 0 &&
                           (gap == 12 || gap == 16 || gap == 20 || gap == 24);
    if (gap != 0 && !described) return OutsideData();
    expected = next;
  }
  if (expected != directory_at) return OutsideData();
  layout.check = LayoutCheck::kWhole;
  return layout;
}

// What the copy must hold again, entry by entry.
struct Entry {
  RawEntry raw;
  zip_uint64_t size = 0;
  zip_uint32_t crc = 0;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  QByteArray comment;
};

// The copy is written through a file descriptor: libzip's own file
// writer would put a named temporary file beside the archive.
struct DescriptorSource {
  DescriptorSource(int descriptor, bool for_writing) : fd(descriptor), writable(for_writing) {
    zip_error_init(&error);
  }
  ~DescriptorSource() { zip_error_fini(&error); }
  DescriptorSource(const DescriptorSource&) = delete;
  DescriptorSource& operator=(const DescriptorSource&) = delete;

  int fd;
  bool writable;
  uint64_t read_at = 0;
  uint64_t write_at = 0;
  uint64_t written = 0;
  zip_error_t error;
};

zip_int64_t DescriptorSourceCall(void* state, void* data, zip_uint64_t length,
                                 zip_source_cmd_t command) {
  auto* s = static_cast<DescriptorSource*>(state);
  const auto fail = [s](int zip_error, int system_error) -> zip_int64_t {
    zip_error_set(&s->error, zip_error, system_error);
    return -1;
  };
  const auto size = [s]() -> std::optional<uint64_t> {
    struct stat st {};
    if (::fstat(s->fd, &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
  };
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return s->writable ? ZIP_SOURCE_SUPPORTS_WRITABLE : ZIP_SOURCE_SUPPORTS_SEEKABLE;
    case ZIP_SOURCE_OPEN:
      s->read_at = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const ssize_t n = ::pread(s->fd, data, length, static_cast<off_t>(s->read_at));
      if (n < 0) return fail(ZIP_ER_READ, errno);
      s->read_at += static_cast<uint64_t>(n);
      return n;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_COMMIT_WRITE:
      return 0;
    case ZIP_SOURCE_STAT: {
      const std::optional<uint64_t> bytes = size();
      if (!bytes) return fail(ZIP_ER_READ, errno);
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = *bytes;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_SEEK: {
      const std::optional<uint64_t> bytes = size();
      if (!bytes) return fail(ZIP_ER_SEEK, errno);
      const zip_int64_t at =
          zip_source_seek_compute_offset(s->read_at, *bytes, data, length, &s->error);
      if (at < 0) return -1;
      s->read_at = static_cast<uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(s->read_at);
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
      if (::ftruncate(s->fd, 0) != 0) return fail(ZIP_ER_WRITE, errno);
      s->write_at = 0;
      s->written = 0;
      return 0;
    case ZIP_SOURCE_WRITE:
      if (!WriteAt(s->fd, s->write_at, data, length)) return fail(ZIP_ER_WRITE, errno);
      s->write_at += length;
      s->written = std::max(s->written, s->write_at);
      return static_cast<zip_int64_t>(length);
    case ZIP_SOURCE_SEEK_WRITE: {
      const zip_int64_t at =
          zip_source_seek_compute_offset(s->write_at, s->written, data, length, &s->error);
      if (at < 0) return -1;
      s->write_at = static_cast<uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(s->write_at);
    default:
      return fail(ZIP_ER_OPNOTSUPP, 0);
  }
}

// Opens an archive over `state`'s descriptor; on failure `detail` says why.
ZipHandle OpenOnDescriptor(DescriptorSource& state, int flags, QString& detail) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(DescriptorSourceCall, &state, &error);
  zip_t* archive = nullptr;
  if (source != nullptr) {
    archive = zip_open_from_source(source, flags, &error);
    if (archive == nullptr) zip_source_free(source);
  }
  if (archive == nullptr) detail = QString::fromLocal8Bit(zip_error_strerror(&error));
  zip_error_fini(&error);
  return ZipHandle(archive);
}

QString Quoted(const QByteArray& name) {
  return QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"');
}

QString SystemError(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

QString ZipErrorText(zip_error_t* error) {
  return QString::fromLocal8Bit(zip_error_strerror(error));
}

// Errors that come from the archive's own bytes rather than from the
// system; an archive that gives one of them is damaged.
bool IsDamage(int zip_error) {
  switch (zip_error) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_ZLIB:
    case ZIP_ER_EOF:
    case ZIP_ER_MULTIDISK:
      return true;
    default:
      return false;
  }
}

RepackResult Fail(RepackResult result, RepackOutcome outcome, const QString& detail) {
  result.outcome = outcome;
  result.detail = detail;
  return result;
}

RepackResult ZipFailure(RepackResult result, zip_error_t* error, const QString& context) {
  const int code = zip_error_code_zip(error);
  return Fail(std::move(result), IsDamage(code) ? RepackOutcome::kDamaged : RepackOutcome::kFailed,
              context + ZipErrorText(error));
}

// Names that would land outside the folder an unpacker writes into.
bool IsUnsafeName(const QByteArray& name) {
  if (name.isEmpty()) return true;
  if (name.startsWith('/') || name.startsWith('\\')) return true;
  if (name.size() >= 2 && name.at(1) == ':' && std::isalpha(static_cast<unsigned char>(name.at(0))))
    return true;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name.at(i) != '/' && name.at(i) != '\\') continue;
    if (name.mid(start, i - start) == "..") return true;
    start = i + 1;
  }
  return false;
}

// Unix modes sit in the high half of the external attributes whatever
// system made the entry (Unix, OS X, and the Unix-mode ports of other
// systems' zippers alike); a link there is a link to whoever unpacks it.
bool IsLink(const RawEntry& entry) {
  return ((entry.external >> 16) & S_IFMT) == S_IFLNK;
}

void PumpFromLibzip(zip_t*, double, void* hooks) {
  const auto* h = static_cast<const RepackHooks*>(hooks);
  if (h->pump) h->pump();
}

// Copies the extra fields libzip leaves to the caller (time stamps, owner
// ids and the like) for one side of the directory.
bool CopyExtraFields(zip_t* from, zip_uint64_t from_index, zip_t* to, zip_uint64_t to_index,
                     zip_flags_t side) {
  const zip_int16_t count = zip_file_extra_fields_count(from, from_index, side);
  if (count < 0) return false;
  for (zip_int16_t i = 0; i < count; ++i) {
    zip_uint16_t id = 0;
    zip_uint16_t length = 0;
    const zip_uint8_t* data = zip_file_extra_field_get(
        from, from_index, static_cast<zip_uint16_t>(i), &id, &length, side);
    if (data == nullptr && length > 0) return false;
    if (zip_file_extra_field_set(to, to_index, id, ZIP_EXTRA_FIELD_NEW, data, length, side) != 0)
      return false;
  }
  return true;
}

// Puts back, in both headers of every entry of the written copy, what libzip
// writes its own way: the name bytes, the UTF-8 flag and the DOS time and
// date fields. Lengths stay as they are, so nothing else moves.
bool RestoreHeaderFields(int fd, const Layout& copy, const std::vector<Entry>& entries) {
  if (copy.check != LayoutCheck::kWhole || copy.entries.size() != entries.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const RawEntry& want = entries[i].raw;
    const RawEntry& have = copy.entries[i];
    for (const bool local : {true, false}) {
      const uint64_t at = local ? have.local_offset : have.central_offset;
      const uint64_t fixed = local ? kLocalSize : kCentralSize;
      // Where the flags and the name length stand in this kind of header.
      const size_t flags_at = local ? 6 : 8;
      const size_t name_length_at = local ? 26 : 28;
      uint8_t header[kCentralSize];
      if (!ReadAt(fd, at, header, fixed) ||
          Get16(header + name_length_at) != static_cast<uint16_t>(want.name.size()) ||
          want.name.size() != have.name.size())
        return false;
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

bool SameHeaderFields(const RawEntry& a, const RawEntry& b) {
  return a.name == b.name && (a.flags & kUtf8NameFlag) == (b.flags & kUtf8NameFlag) &&
         a.dos_time == b.dos_time && a.dos_date == b.dos_date && a.external == b.external &&
         (a.made_by >> 8) == (b.made_by >> 8);
}

uint64_t FileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Opens the finished copy as a reader would and reads every entry to its
// end, so that libzip checks each CRC-32 against the data; the header
// fields libzip does not show as stored are compared from the bytes.
bool VerifyCopy(int fd, const std::vector<Entry>& expected, const QByteArray& archive_comment,
                const RepackHooks& hooks, QString& detail) {
  const Layout layout = ReadLayout(fd, FileSize(fd));
  if (layout.check != LayoutCheck::kWhole || layout.entries.size() != expected.size()) {
    detail = QStringLiteral("the new archive is not laid out as written");
    return false;
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if (!SameHeaderFields(layout.entries[i], expected[i].raw)) {
      detail = QStringLiteral("the new archive differs at entry ") + Quoted(expected[i].raw.name);
      return false;
    }
  }
  DescriptorSource state(fd, false);
  QString open_error;
  ZipHandle copy = OpenOnDescriptor(state, ZIP_RDONLY | ZIP_CHECKCONS, open_error);
  if (!copy) {
    detail = QStringLiteral("the new archive does not open: ") + open_error;
    return false;
  }
  if (zip_get_num_entries(copy.get(), 0) != static_cast<zip_int64_t>(expected.size())) {
    detail = QStringLiteral("the new archive holds a different number of entries");
    return false;
  }
  int comment_length = 0;
  const char* comment = zip_get_archive_comment(copy.get(), &comment_length, ZIP_FL_ENC_RAW);
  if (QByteArray(comment, comment == nullptr ? 0 : comment_length) != archive_comment) {
    detail = QStringLiteral("the new archive lost its comment");
    return false;
  }
  std::vector<char> buffer(256 * 1024);
  for (zip_uint64_t i = 0; i < expected.size(); ++i) {
    const Entry& want = expected[i];
    zip_stat_t st;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_uint32_t entry_comment_length = 0;
    const char* entry_comment =
        zip_file_get_comment(copy.get(), i, &entry_comment_length, ZIP_FL_ENC_RAW);
    if (zip_stat_index(copy.get(), i, 0, &st) != 0 ||
        zip_file_get_external_attributes(copy.get(), i, 0, &opsys, &attributes) != 0 ||
        st.size != want.size || st.crc != want.crc || opsys != want.opsys ||
        attributes != want.attributes || st.encryption_method != ZIP_EM_NONE ||
        QByteArray(entry_comment, entry_comment == nullptr ? 0 : entry_comment_length) !=
            want.comment) {
      detail = QStringLiteral("the new archive differs at entry ") + Quoted(want.raw.name);
      return false;
    }
    ZipFileHandle file(zip_fopen_index(copy.get(), i, 0));
    if (!file) {
      detail = QStringLiteral("the new archive's entry %1 does not read: %2")
                   .arg(Quoted(want.raw.name), ZipErrorText(zip_get_error(copy.get())));
      return false;
    }
    zip_uint64_t total = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
      if (n < 0) {
        detail = QStringLiteral("the new archive's entry %1 does not read: %2")
                     .arg(Quoted(want.raw.name), ZipErrorText(zip_file_get_error(file.get())));
        return false;
      }
      if (n == 0) break;
      total += static_cast<zip_uint64_t>(n);
      if (hooks.pump) hooks.pump();
    }
    if (total != want.size) {
      detail = QStringLiteral("the new archive's entry %1 has a different length")
                   .arg(Quoted(want.raw.name));
      return false;
    }
  }
  return true;
}

// Names a named copy may have; a run that died between naming its copy and
// renaming it leaves one, which the next run on the archive removes.
QByteArray CopyNamePrefix(const QString& file_name) {
  return "." + QFile::encodeName(file_name) + ".repack-";
}
constexpr int kCopyNameSuffix = 6;

void RemoveLeftoverCopies(int dir, const QString& folder, const QString& file_name) {
  const QByteArray prefix = CopyNamePrefix(file_name);
  const QStringList names =
      QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    const QByteArray bytes = QFile::encodeName(name);
    if (!bytes.startsWith(prefix) || bytes.size() != prefix.size() + kCopyNameSuffix) continue;
    struct stat st {};
    if (::fstatat(dir, bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid())
      ::unlinkat(dir, bytes.constData(), 0);
  }
}

QByteArray RandomCopyName(const QString& file_name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QByteArray name = CopyNamePrefix(file_name);
  for (int i = 0; i < kCopyNameSuffix; ++i)
    name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
  return name;
}

// The copy is written to an unnamed file in the archive's folder, so the
// final rename stays on one file system and a killed run leaves nothing.
// Where the file system has no unnamed files, a named one stands in.
int OpenCopy(int dir, const QString& file_name, TemporaryName& named, QString& detail) {
  int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    if (fd < 0) detail = SystemError(errno);
    return fd;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name = RandomCopyName(file_name);
    fd = ::openat(dir, name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      named.Set(dir, name);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  detail = SystemError(errno);
  return -1;
}

// Gives the unnamed copy a name of its own beside the archive.
bool NameCopy(int fd, int dir, const QString& file_name, TemporaryName& named) {
  const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name = RandomCopyName(file_name);
    if (::linkat(AT_FDCWD, proc.constData(), dir, name.constData(), AT_SYMLINK_FOLLOW) == 0 ||
        ::linkat(fd, "", dir, name.constData(), AT_EMPTY_PATH) == 0) {
      named.Set(dir, name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

QString ZipBackupName(const QString& archive) {
  const qsizetype slash = archive.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = archive.lastIndexOf(QLatin1Char('.'));
  if (dot > slash) return archive.left(dot) + QStringLiteral(".zbk");
  return archive + QStringLiteral(".zbk");
}

RepackResult RepackZipArchive(const QString& archive, const RepackHooks& hooks) {
  RepackResult result;
  const QByteArray path = NativePath(archive);

  struct stat before {};
  if (::lstat(path.constData(), &before) != 0)
    return Fail(result, RepackOutcome::kFailed, SystemError(errno));
  // Renaming over a link would put a file in the link's place.
  if (S_ISLNK(before.st_mode))
    return Fail(result, RepackOutcome::kFailed, QStringLiteral("it is a symbolic link"));
  if (!S_ISREG(before.st_mode))
    return Fail(result, RepackOutcome::kFailed, QStringLiteral("it is not a regular file"));
  // The new archive takes the old one's place by rename, which a write-
  // protected file does not stop: its mode has to be asked.
  if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("it cannot be written: ") + SystemError(errno));
  result.old_size = before.st_size;

  const QString backup = ZipBackupName(archive);
  struct stat backup_stat {};
  if (::lstat(NativePath(backup).constData(), &backup_stat) == 0)
    return Fail(result, RepackOutcome::kBackupExists,
                backup + QStringLiteral(" is left from an interrupted run"));

  Layout layout;
  {
    const FileDescriptor in(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.get() < 0) return Fail(result, RepackOutcome::kFailed, SystemError(errno));
    layout = ReadLayout(in.get(), FileSize(in.get()));
  }
  if (layout.check == LayoutCheck::kOutsideData)
    return Fail(result, RepackOutcome::kOutsideData,
                QStringLiteral("it holds data outside its entries (a self-extracting program or "
                               "bytes added to it), which a new archive would lose"));

  int code = 0;
  ZipHandle source(zip_open(path.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!source) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    result = ZipFailure(result, &error, QString());
    zip_error_fini(&error);
    return result;
  }

  // Everything that leaves the archive alone is found before anything is
  // written.
  const zip_int64_t count = zip_get_num_entries(source.get(), 0);
  if (layout.check != LayoutCheck::kWhole ||
      static_cast<zip_int64_t>(layout.entries.size()) != count)
    return Fail(result, RepackOutcome::kDamaged,
                QStringLiteral("its directory cannot be read here"));
  std::vector<Entry> entries;
  entries.reserve(layout.entries.size());
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    Entry entry;
    entry.raw = layout.entries[i];
    const QByteArray& name = entry.raw.name;
    zip_stat_t st;
    if (zip_stat_index(source.get(), i, 0, &st) != 0 ||
        zip_file_get_external_attributes(source.get(), i, 0, &entry.opsys, &entry.attributes) != 0)
      return ZipFailure(result, zip_get_error(source.get()), QString());
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
      return Fail(result, RepackOutcome::kEncrypted,
                  QStringLiteral("entry %1 is encrypted").arg(Quoted(name)));
    if (IsUnsafeName(name))
      return Fail(result, RepackOutcome::kUnsafeEntries,
                  QStringLiteral("entry %1 points outside its folder").arg(Quoted(name)));
    if (IsLink(entry.raw))
      return Fail(result, RepackOutcome::kUnsafeEntries,
                  QStringLiteral("entry %1 is a symbolic link").arg(Quoted(name)));
    const zip_uint64_t wanted = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    if ((st.valid & wanted) != wanted)
      return Fail(result, RepackOutcome::kDamaged,
                  QStringLiteral("entry %1 is not fully described").arg(Quoted(name)));
    if (!zip_compression_method_supported(st.comp_method, 0))
      return Fail(result, RepackOutcome::kFailed,
                  QStringLiteral("entry %1 uses a compression method that cannot be read here")
                      .arg(Quoted(name)));
    entry.size = st.size;
    entry.crc = st.crc;
    zip_uint32_t comment_length = 0;
    const char* comment = zip_file_get_comment(source.get(), i, &comment_length, ZIP_FL_ENC_RAW);
    entry.comment = QByteArray(comment, comment == nullptr ? 0 : comment_length);
    entries.push_back(std::move(entry));
  }
  int archive_comment_length = 0;
  const char* archive_comment_data =
      zip_get_archive_comment(source.get(), &archive_comment_length, ZIP_FL_ENC_RAW);
  const QByteArray archive_comment(archive_comment_data,
                                   archive_comment_data == nullptr ? 0 : archive_comment_length);
  // An archive without entries cannot be packed any tighter, and libzip
  // would write no file for it at all.
  if (entries.empty())
    return Fail(result, RepackOutcome::kNotSmaller, QStringLiteral("it holds no entries"));

  const QFileInfo info(archive);
  const QString folder = info.absolutePath();
  const FileDescriptor dir(
      ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("no new archive can be written beside it: ") + SystemError(errno));
  RemoveLeftoverCopies(dir.get(), folder, info.fileName());
  TemporaryName named;
  QString detail;
  const FileDescriptor out(OpenCopy(dir.get(), info.fileName(), named, detail));
  if (out.get() < 0)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("no new archive can be written beside it: ") + detail);

  DescriptorSource target(out.get(), true);
  ZipHandle copy = OpenOnDescriptor(target, ZIP_TRUNCATE, detail);
  if (!copy)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("no new archive can be written beside it: ") + detail);
  for (zip_uint64_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    // Flags 0 hands over the entry's uncompressed bytes with its CRC-32
    // checked, so every entry is compressed afresh.
    zip_source_t* data = zip_source_zip(copy.get(), source.get(), i, 0, 0, -1);
    if (data == nullptr) return ZipFailure(result, zip_get_error(copy.get()), QString());
    // libzip's own reading of the name, which it can find again; the bytes
    // as stored are put back once the copy is written.
    const char* name = zip_get_name(source.get(), i, ZIP_FL_ENC_RAW);
    const zip_int64_t index =
        name == nullptr ? -1 : zip_file_add(copy.get(), name, data, ZIP_FL_ENC_RAW);
    if (index < 0) {
      zip_source_free(data);
      return ZipFailure(result, zip_get_error(copy.get()),
                        Quoted(entry.raw.name) + QStringLiteral(": "));
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // Deflate cannot make nothing smaller; empty entries and folders stay
    // stored. So does a stored "mimetype" in first place, which EPUB and
    // OpenDocument readers look for as it is.
    const bool keep_stored = entry.size == 0 || (i == 0 && entry.raw.name == "mimetype" &&
                                                 entry.raw.method == ZIP_CM_STORE);
    const bool ok =
        zip_set_file_compression(copy.get(), at, keep_stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 keep_stored ? 0 : 9) == 0 &&
        zip_file_set_external_attributes(copy.get(), at, 0, entry.opsys, entry.attributes) == 0 &&
        (entry.comment.isEmpty() ||
         zip_file_set_comment(copy.get(), at, entry.comment.constData(),
                              static_cast<zip_uint16_t>(entry.comment.size()), 0) == 0) &&
        CopyExtraFields(source.get(), i, copy.get(), at, ZIP_FL_LOCAL) &&
        CopyExtraFields(source.get(), i, copy.get(), at, ZIP_FL_CENTRAL);
    if (!ok)
      return ZipFailure(result, zip_get_error(copy.get()),
                        Quoted(entry.raw.name) + QStringLiteral(": "));
  }
  if (!archive_comment.isEmpty() &&
      zip_set_archive_comment(copy.get(), archive_comment.constData(),
                              static_cast<zip_uint16_t>(archive_comment.size())) != 0)
    return ZipFailure(result, zip_get_error(copy.get()), QString());
  zip_register_progress_callback_with_state(copy.get(), 0.01, PumpFromLibzip, nullptr,
                                            const_cast<RepackHooks*>(&hooks));
  if (zip_close(copy.get()) != 0) return ZipFailure(result, zip_get_error(copy.get()), QString());
  copy.release();
  source.reset();
  if (!RestoreHeaderFields(out.get(), ReadLayout(out.get(), FileSize(out.get())), entries))
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("the new archive's names and times cannot be kept"));
  if (hooks.step) hooks.step();

  const bool verified = VerifyCopy(out.get(), entries, archive_comment, hooks, detail);
  if (hooks.step) hooks.step();
  if (!verified) return Fail(result, RepackOutcome::kFailed, detail);

  struct stat made {};
  if (::fstat(out.get(), &made) != 0)
    return Fail(result, RepackOutcome::kFailed, QStringLiteral("the new archive is missing"));
  result.new_size = made.st_size;
  if (result.new_size >= result.old_size) {
    result.outcome = RepackOutcome::kNotSmaller;
    return result;
  }

  // The copy describes the archive as it was when reading began.
  struct stat now {};
  if (::lstat(path.constData(), &now) != 0 || now.st_ino != before.st_ino ||
      now.st_dev != before.st_dev || now.st_size != before.st_size ||
      now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
    return Fail(result, RepackOutcome::kFailed, QStringLiteral("it changed while it was repacked"));
  // The archive keeps its owner and permission bits; a copy that cannot
  // take the owner would lock the owner out of their own file.
  if ((made.st_uid != before.st_uid || made.st_gid != before.st_gid) &&
      ::fchown(out.get(), before.st_uid, before.st_gid) != 0)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("its owner cannot be kept: ") + SystemError(errno));
  if (::fchmod(out.get(), before.st_mode & 07777) != 0)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("its permissions cannot be kept: ") + SystemError(errno));
  if (::fsync(out.get()) != 0)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("the new archive cannot be flushed: ") + SystemError(errno));
  if (!named.Active() && !NameCopy(out.get(), dir.get(), info.fileName(), named))
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("the new archive cannot take its place: ") + SystemError(errno));
  if (::renameat(dir.get(), named.Name().constData(), dir.get(),
                 QFile::encodeName(info.fileName()).constData()) != 0)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("the new archive cannot take its place: ") + SystemError(errno));
  named.Release();
  ::fsync(dir.get());
  result.outcome = RepackOutcome::kReplaced;
  return result;
}

}  // namespace app
