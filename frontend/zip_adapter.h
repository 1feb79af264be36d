#pragma once

// libzip over a file descriptor the caller opened and keeps: an archive is
// read from the very file that was checked, and a copy is written to an
// unnamed file (libzip's own file writer would put a named temporary file
// beside the archive).

#include <zip.h>

#include <QString>
#include <cstdint>
#include <memory>

namespace app::zipio {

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

// The state of one archive opened over a descriptor; it must outlive the
// archive. The descriptor stays the caller's.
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

// Opens an archive over `state`'s descriptor; on failure `code` holds
// libzip's error code and `detail` says why.
ZipHandle OpenOnDescriptor(DescriptorSource& state, int flags, int& code, QString& detail);

QString ZipErrorText(zip_error_t* error);

// Copies the extra fields libzip leaves to the caller (time stamps, owner
// ids and the like) for one side of the directory.
bool CopyExtraFields(zip_t* from, zip_uint64_t from_index, zip_t* to, zip_uint64_t to_index,
                     zip_flags_t side);

}  // namespace app::zipio
