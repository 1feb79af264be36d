#include "zip_repack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QByteArray>
#include <QFileInfo>
#include <QTemporaryFile>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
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

// The temporary copy goes away on every path but the one that renames it
// into place.
class TemporaryName {
 public:
  explicit TemporaryName(QByteArray path) : path_(std::move(path)) {}
  ~TemporaryName() {
    if (!path_.isEmpty()) ::unlink(path_.constData());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  const QByteArray& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  QByteArray path_;
};

// What the copy must hold again, entry by entry.
struct Entry {
  QByteArray name;
  zip_uint64_t size = 0;
  zip_uint32_t crc = 0;
  time_t mtime = 0;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  QByteArray comment;
};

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

bool IsLink(zip_uint8_t opsys, zip_uint32_t attributes) {
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

void PumpFromLibzip(zip_t*, double, void* hooks) {
  const auto* h = static_cast<const RepackHooks*>(hooks);
  if (h->pump) h->pump();
}

bool SyncPath(const QByteArray& path, int flags) {
  const int fd = ::open(path.constData(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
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

// Opens the finished copy as a reader would and reads every entry to its
// end, so that libzip checks each CRC-32 against the data.
bool VerifyCopy(const QByteArray& path, const std::vector<Entry>& expected,
                const QByteArray& archive_comment, const RepackHooks& hooks, QString& detail) {
  int code = 0;
  ZipHandle copy(zip_open(path.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!copy) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    detail = QStringLiteral("the new archive does not open: ") + ZipErrorText(&error);
    zip_error_fini(&error);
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
    const char* name = zip_get_name(copy.get(), i, ZIP_FL_ENC_RAW);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_uint32_t entry_comment_length = 0;
    const char* entry_comment =
        zip_file_get_comment(copy.get(), i, &entry_comment_length, ZIP_FL_ENC_RAW);
    if (name == nullptr || zip_stat_index(copy.get(), i, 0, &st) != 0 ||
        zip_file_get_external_attributes(copy.get(), i, 0, &opsys, &attributes) != 0 ||
        QByteArray(name) != want.name || st.size != want.size || st.crc != want.crc ||
        st.mtime != want.mtime || opsys != want.opsys || attributes != want.attributes ||
        st.encryption_method != ZIP_EM_NONE ||
        QByteArray(entry_comment, entry_comment == nullptr ? 0 : entry_comment_length) !=
            want.comment) {
      detail = QStringLiteral("the new archive differs at entry ") + Quoted(want.name);
      return false;
    }
    ZipFileHandle file(zip_fopen_index(copy.get(), i, 0));
    if (!file) {
      detail = QStringLiteral("the new archive's entry %1 does not read: %2")
                   .arg(Quoted(want.name), ZipErrorText(zip_get_error(copy.get())));
      return false;
    }
    zip_uint64_t total = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
      if (n < 0) {
        detail = QStringLiteral("the new archive's entry %1 does not read: %2")
                     .arg(Quoted(want.name), ZipErrorText(zip_file_get_error(file.get())));
        return false;
      }
      if (n == 0) break;
      total += static_cast<zip_uint64_t>(n);
      if (hooks.pump) hooks.pump();
    }
    if (total != want.size) {
      detail = QStringLiteral("the new archive's entry %1 has a different length")
                   .arg(Quoted(want.name));
      return false;
    }
  }
  return true;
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
  result.old_size = before.st_size;

  const QString backup = ZipBackupName(archive);
  struct stat backup_stat {};
  if (::lstat(NativePath(backup).constData(), &backup_stat) == 0)
    return Fail(result, RepackOutcome::kBackupExists,
                backup + QStringLiteral(" is left from an interrupted run"));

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
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    Entry entry;
    zip_stat_t st;
    const char* name = zip_get_name(source.get(), i, ZIP_FL_ENC_RAW);
    if (name == nullptr || zip_stat_index(source.get(), i, 0, &st) != 0 ||
        zip_file_get_external_attributes(source.get(), i, 0, &entry.opsys, &entry.attributes) != 0)
      return ZipFailure(result, zip_get_error(source.get()), QString());
    entry.name = name;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
      return Fail(result, RepackOutcome::kEncrypted,
                  QStringLiteral("entry %1 is encrypted").arg(Quoted(entry.name)));
    if (IsUnsafeName(entry.name))
      return Fail(result, RepackOutcome::kUnsafeEntries,
                  QStringLiteral("entry %1 points outside its folder").arg(Quoted(entry.name)));
    if (IsLink(entry.opsys, entry.attributes))
      return Fail(result, RepackOutcome::kUnsafeEntries,
                  QStringLiteral("entry %1 is a symbolic link").arg(Quoted(entry.name)));
    const zip_uint64_t wanted =
        ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
    if ((st.valid & wanted) != wanted)
      return Fail(result, RepackOutcome::kDamaged,
                  QStringLiteral("entry %1 is not fully described").arg(Quoted(entry.name)));
    if (!zip_compression_method_supported(st.comp_method, 0))
      return Fail(result, RepackOutcome::kFailed,
                  QStringLiteral("entry %1 uses a compression method that cannot be read here")
                      .arg(Quoted(entry.name)));
    entry.size = st.size;
    entry.crc = st.crc;
    entry.mtime = st.mtime;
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

  // The copy's name is reserved in the archive's own folder, so the final
  // rename stays on one file system and never meets another file.
  const QFileInfo info(archive);
  QTemporaryFile reserve(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                         QStringLiteral(".XXXXXX"));
  reserve.setAutoRemove(false);
  if (!reserve.open())
    return Fail(
        result, RepackOutcome::kFailed,
        QStringLiteral("no new archive can be written beside it: ") + reserve.errorString());
  TemporaryName temp(NativePath(reserve.fileName()));
  reserve.close();

  ZipHandle copy(zip_open(temp.path().constData(), ZIP_TRUNCATE, &code));
  if (!copy) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    result =
        Fail(result, RepackOutcome::kFailed,
             QStringLiteral("no new archive can be written beside it: ") + ZipErrorText(&error));
    zip_error_fini(&error);
    return result;
  }
  for (zip_uint64_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    // Flags 0 hands over the entry's uncompressed bytes with its CRC-32
    // checked, so every entry is compressed afresh.
    zip_source_t* data = zip_source_zip(copy.get(), source.get(), i, 0, 0, -1);
    if (data == nullptr) return ZipFailure(result, zip_get_error(copy.get()), QString());
    const zip_int64_t index =
        zip_file_add(copy.get(), entry.name.constData(), data, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(data);
      return ZipFailure(result, zip_get_error(copy.get()),
                        Quoted(entry.name) + QStringLiteral(": "));
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // Deflate cannot make nothing smaller; empty entries and folders stay stored.
    const bool ok =
        zip_set_file_compression(copy.get(), at, entry.size == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 entry.size == 0 ? 0 : 9) == 0 &&
        zip_file_set_mtime(copy.get(), at, entry.mtime, 0) == 0 &&
        zip_file_set_external_attributes(copy.get(), at, 0, entry.opsys, entry.attributes) == 0 &&
        (entry.comment.isEmpty() ||
         zip_file_set_comment(copy.get(), at, entry.comment.constData(),
                              static_cast<zip_uint16_t>(entry.comment.size()), 0) == 0) &&
        CopyExtraFields(source.get(), i, copy.get(), at, ZIP_FL_LOCAL) &&
        CopyExtraFields(source.get(), i, copy.get(), at, ZIP_FL_CENTRAL);
    if (!ok)
      return ZipFailure(result, zip_get_error(copy.get()),
                        Quoted(entry.name) + QStringLiteral(": "));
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
  if (hooks.step) hooks.step();

  QString detail;
  const bool verified = VerifyCopy(temp.path(), entries, archive_comment, hooks, detail);
  if (hooks.step) hooks.step();
  if (!verified) return Fail(result, RepackOutcome::kFailed, detail);

  struct stat made {};
  if (::lstat(temp.path().constData(), &made) != 0 || !S_ISREG(made.st_mode))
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
      ::lchown(temp.path().constData(), before.st_uid, before.st_gid) != 0)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("its owner cannot be kept: ") + SystemError(errno));
  if (::chmod(temp.path().constData(), before.st_mode & 07777) != 0)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("its permissions cannot be kept: ") + SystemError(errno));
  if (!SyncPath(temp.path(), O_RDONLY))
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("the new archive cannot be flushed: ") + SystemError(errno));
  if (::rename(temp.path().constData(), path.constData()) != 0)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("the new archive cannot take its place: ") + SystemError(errno));
  temp.Release();
  SyncPath(NativePath(info.absolutePath()), O_RDONLY | O_DIRECTORY);
  result.outcome = RepackOutcome::kReplaced;
  return result;
}

}  // namespace app
