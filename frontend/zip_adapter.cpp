/*
 * Feeds libzip through a callback that reads and writes a descriptor the caller holds, by offset,
 * so libzip never opens a file by name. OpenOnDescriptor wraps the callback in a source and opens
 * the archive on it. The DescriptorSource it gets carries the descriptor, the read and write
 * positions and the last error from one call to the next. Writes go straight to the descriptor:
 * beginning a write empties the file, and committing has nothing left to do.
 */
#include "zip_adapter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "zip_layout.h"

namespace app::zipio {

namespace {

// libzip calls this for every source command, with the DescriptorSource as state; -1 means
// failure, and the reason is kept in s->error for ZIP_SOURCE_ERROR to hand back.
zip_int64_t DescriptorSourceCall(void* state, void* data, zip_uint64_t length,
                                 zip_source_cmd_t command) {
  auto* s = static_cast<DescriptorSource*>(state);
  const auto fail = [s](int zip_error, int system_error) -> zip_int64_t {
    zip_error_set(&s->error, zip_error, system_error);
    return -1;
  };
  // The size comes from fstat on every call, so it follows the file's current length.
  const auto size = [s]() -> std::optional<uint64_t> {
    struct stat st {};
    if (::fstat(s->fd, &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
  };
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      // A read-only source also answers ZIP_SOURCE_ACCEPT_EMPTY, the command through which it
      // refuses an empty file.
      return s->writable ? ZIP_SOURCE_SUPPORTS_WRITABLE
                         : ZIP_SOURCE_SUPPORTS_SEEKABLE |
                               ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
    case ZIP_SOURCE_ACCEPT_EMPTY:
      // An empty file read is no archive, as libzip's own file reader says.
      return 0;
    case ZIP_SOURCE_OPEN:
      s->read_at = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // pread leaves the descriptor's own offset alone, so read_at is the only position; a return
      // of 0 tells libzip the file has ended.
      const ssize_t n = ::pread(s->fd, data, length, static_cast<off_t>(s->read_at));
      if (n < 0) return fail(ZIP_ER_READ, errno);
      s->read_at += static_cast<uint64_t>(n);
      return n;
    }
    // Closing and freeing leave the descriptor open, because it stays the caller's; committing
    // needs nothing, because every write already went to it.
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
      // There is no separate file to throw away, so beginning, rolling back or removing all empty
      // the file in place and restart both write positions at 0.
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

}  // namespace

QString ZipErrorText(zip_error_t* error) {
  return QString::fromLocal8Bit(zip_error_strerror(error));
}

ZipHandle OpenOnDescriptor(DescriptorSource& state, int flags, int& code, QString& detail) {
  zip_error_t error;
  zip_error_init(&error);
  // On success the archive owns the source; if opening fails, the source is freed here.
  zip_source_t* source = zip_source_function_create(DescriptorSourceCall, &state, &error);
  zip_t* archive = nullptr;
  if (source != nullptr) {
    archive = zip_open_from_source(source, flags, &error);
    if (archive == nullptr) zip_source_free(source);
  }
  // `code` and `detail` are set only on failure, and a null handle is returned then.
  if (archive == nullptr) {
    code = zip_error_code_zip(&error);
    detail = ZipErrorText(&error);
  }
  zip_error_fini(&error);
  return ZipHandle(archive);
}

bool CopyExtraFields(zip_t* from, zip_uint64_t from_index, zip_t* to, zip_uint64_t to_index,
                     zip_flags_t side) {
  const zip_int16_t count = zip_file_extra_fields_count(from, from_index, side);
  if (count < 0) return false;
  for (zip_int16_t i = 0; i < count; ++i) {
    zip_uint16_t id = 0;
    zip_uint16_t length = 0;
    const zip_uint8_t* data = zip_file_extra_field_get(
        from, from_index, static_cast<zip_uint16_t>(i), &id, &length, side);
    // A field of length zero may come back as null data; only null data with a nonzero length is
    // an error.
    if (data == nullptr && length > 0) return false;
    // Each field is added as a new field, in the source entry's order.
    if (zip_file_extra_field_set(to, to_index, id, ZIP_EXTRA_FIELD_NEW, data, length, side) != 0)
      return false;
  }
  return true;
}

}  // namespace app::zipio
