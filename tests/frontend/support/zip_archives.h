/*
 * Builds ZIP archives through libzip from a list of entry descriptions, and reads an archive back
 * into one record per entry, so a test can compare what went in with what came out. MakeArchive
 * adds each TestEntry as a file and then applies its compression, time, Unix mode, comment and raw
 * time-stamp field before closing. ReadArchive fills ReadBack records with the same properties
 * plus the stored compression method, keeping the local and central copies of the time field
 * apart. Text, Plain and SampleEntries supply contents. Both functions return false on a libzip
 * failure, and MakeArchive then discards the archive instead of writing it.
 */
#pragma once

// ZIP archives built with libzip at test time, and read back entry by entry.

#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <vector>

namespace zipfx {

// One entry to write. The defaults describe a one-off regular file on a Unix host, with no comment
// and no time field.
struct TestEntry {
  QByteArray name;
  QByteArray data;
  time_t mtime = 1700000000;
  QByteArray comment;
  // Includes the file type bits: 0100644 is a regular file with rw-r--r--, and 040755 is a
  // directory. The value is shifted into the upper 16 bits of the external attributes.
  zip_uint32_t unix_mode = 0100644;
  // An extended time stamp field (0x5455), in both headers when set.
  QByteArray time_field;
  zip_uint8_t opsys = ZIP_OPSYS_UNIX;
};

// A page of text that deflate shrinks well.
inline QByteArray Text(int lines, const char* word) {
  QByteArray text;
  for (int i = 0; i < lines; ++i)
    text += "<p class=\"" + QByteArray(word) + "\">Line " + QByteArray::number(i) + " of the " +
            word + " text, repeated.</p>\r\n";
  return text;
}

// An entry with the single byte "x" and every other property at its default, for tests that care
// only about the name.
inline TestEntry Plain(const char* name) {
  TestEntry entry;
  entry.name = name;
  entry.data = "x";
  return entry;
}

// Mixes a directory (trailing slash, no data, mode 040755), an empty file, an executable, two
// entry comments and one raw time field, each with its own mtime. Every property read back can
// then be matched to a single entry.
inline std::vector<TestEntry> SampleEntries() {
  return {
      {"zeta.htm", Text(400, "zeta"), 1600000000, "first entry", 0100644,
       QByteArray("\x01\x01\x30\x5e\x5f", 5)},
      {"pages/", {}, 1600000100, {}, 040755, {}},
      {"pages/alpha.htm", Text(300, "alpha"), 1500000000, {}, 0100600, {}},
      {"empty.txt", {}, 1400000000, "nothing in here", 0100644, {}},
      {"run.sh", "#!/bin/sh\necho hello\n", 1650000000, {}, 0100755, {}},
  };
}

// The same method, level and encryption apply to every entry; a non-none encryption uses one fixed
// password for all of them.
inline bool MakeArchive(const QString& path, const std::vector<TestEntry>& entries,
                        zip_int32_t method, zip_uint32_t level,
                        const QByteArray& archive_comment = {},
                        zip_uint16_t encryption = ZIP_EM_NONE) {
  int error = 0;
  // ZIP_TRUNCATE makes an existing file at path be replaced rather than added to.
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  bool ok = true;
  for (const TestEntry& entry : entries) {
    // With freep 0 the buffer is neither copied nor freed here. libzip reads it at zip_close,
    // which runs before the entries the buffers belong to go out of scope.
    zip_source_t* source = zip_source_buffer(archive, entry.data.constData(),
                                             static_cast<zip_uint64_t>(entry.data.size()), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.constData(), source, 0);
    // A source that could not be added is still the caller's, so it is freed here, and the loop
    // stops at the first such entry.
    if (index < 0) {
      zip_source_free(source);
      ok = false;
      break;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // Once ok is false, the remaining setters short-circuit and the archive is discarded below.
    ok = ok && zip_set_file_compression(archive, at, method, level) == 0;
    ok = ok && zip_file_set_mtime(archive, at, entry.mtime, 0) == 0;
    ok = ok &&
         zip_file_set_external_attributes(archive, at, 0, entry.opsys, entry.unix_mode << 16) == 0;
    if (!entry.comment.isEmpty())
      ok = ok && zip_file_set_comment(archive, at, entry.comment.constData(),
                                      static_cast<zip_uint16_t>(entry.comment.size()), 0) == 0;
    // The bytes are stored unchanged as the field's data, in both the local and the central
    // header.
    if (!entry.time_field.isEmpty())
      ok = ok && zip_file_extra_field_set(
                     archive, at, 0x5455, ZIP_EXTRA_FIELD_NEW,
                     reinterpret_cast<const zip_uint8_t*>(entry.time_field.constData()),
                     static_cast<zip_uint16_t>(entry.time_field.size()),
                     ZIP_FL_LOCAL | ZIP_FL_CENTRAL) == 0;
    if (encryption != ZIP_EM_NONE)
      ok = ok && zip_file_set_encryption(archive, at, encryption, "secret") == 0;
  }
  // An empty archive comment is never set, so the archive is written without one.
  if (ok && !archive_comment.isEmpty())
    ok = zip_set_archive_comment(archive, archive_comment.constData(),
                                 static_cast<zip_uint16_t>(archive_comment.size())) == 0;
  // On any failure nothing is written.
  if (!ok) {
    zip_discard(archive);
    return false;
  }
  // The archive is written only here, so a failure while writing is reported as false as well.
  return zip_close(archive) == 0;
}

// attributes is the raw external attributes word, so the Unix mode is attributes >> 16. A time
// field missing from one header leaves that side empty.
struct ReadBack {
  QByteArray name;
  QByteArray data;
  time_t mtime = 0;
  QByteArray comment;
  zip_uint32_t attributes = 0;
  QByteArray local_time_field;
  QByteArray central_time_field;
  zip_int32_t method = 0;
};

// Appends to entries without clearing them first, and overwrites archive_comment. On a failed
// read, the entries read so far stay in the vector.
inline bool ReadArchive(const QString& path, std::vector<ReadBack>& entries,
                        QByteArray& archive_comment) {
  int error = 0;
  zip_t* archive =
      zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) return false;
  bool ok = true;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_uint64_t i = 0; ok && i < static_cast<zip_uint64_t>(count); ++i) {
    ReadBack entry;
    zip_stat_t st;
    zip_uint8_t opsys = 0;
    zip_uint32_t length = 0;
    ok = zip_stat_index(archive, i, 0, &st) == 0 &&
         zip_file_get_external_attributes(archive, i, 0, &opsys, &entry.attributes) == 0;
    if (!ok) break;
    // ZIP_FL_ENC_RAW returns the name bytes as stored, without any conversion of the encoding.
    entry.name = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    entry.mtime = st.mtime;
    entry.method = st.comp_method;
    const char* comment = zip_file_get_comment(archive, i, &length, ZIP_FL_ENC_RAW);
    // length is used only when a comment exists.
    entry.comment = QByteArray(comment, comment == nullptr ? 0 : length);
    // One pass per header side, so a field present in just one header shows up in just one of the
    // two members.
    for (const zip_flags_t side : {ZIP_FL_LOCAL, ZIP_FL_CENTRAL}) {
      zip_uint16_t field_length = 0;
      const zip_uint8_t* field =
          zip_file_extra_field_get_by_id(archive, i, 0x5455, 0, &field_length, side);
      QByteArray& into = side == ZIP_FL_LOCAL ? entry.local_time_field : entry.central_time_field;
      if (field != nullptr) into = QByteArray(reinterpret_cast<const char*>(field), field_length);
    }
    // Reads the uncompressed data in 4096-byte pieces. A negative count marks a read error, and
    // the entry is still pushed with whatever data it got.
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    ok = file != nullptr;
    char buffer[4096];
    zip_int64_t n = 0;
    while (ok && (n = zip_fread(file, buffer, sizeof buffer)) > 0) entry.data.append(buffer, n);
    if (n < 0) ok = false;
    if (file != nullptr) zip_fclose(file);
    entries.push_back(entry);
  }
  int comment_length = 0;
  const char* comment = zip_get_archive_comment(archive, &comment_length, ZIP_FL_ENC_RAW);
  archive_comment = QByteArray(comment, comment == nullptr ? 0 : comment_length);
  // The archive was opened read-only, so discarding closes it without writing anything.
  zip_discard(archive);
  return ok;
}

}  // namespace zipfx
