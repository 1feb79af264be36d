#include "zip_repack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QByteArray>
#include <cctype>
#include <cerrno>
#include <memory>
#include <vector>

#include "app_settings.h"
#include "zip_adapter.h"
#include "zip_copy_file.h"
#include "zip_layout.h"

namespace app {

namespace {

using zipio::CopyExtraFields;
using zipio::DescriptorSource;
using zipio::FileDescriptor;
using zipio::FileSize;
using zipio::Layout;
using zipio::LayoutCheck;
using zipio::NameCopy;
using zipio::OpenCopy;
using zipio::OpenOnDescriptor;
using zipio::RawEntry;
using zipio::ReadLayout;
using zipio::RemoveLeftoverCopies;
using zipio::RestoreHeaderFields;
using zipio::SameHeaderFields;
using zipio::SystemError;
using zipio::TemporaryName;
using zipio::ZipErrorText;
using zipio::ZipFileHandle;
using zipio::ZipHandle;

// What the copy must hold again, entry by entry.
struct Entry {
  RawEntry raw;
  zip_uint64_t size = 0;
  zip_uint32_t crc = 0;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  QByteArray comment;
};

QString Quoted(const QByteArray& name) {
  return QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"');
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
  int open_code = 0;
  QString open_error;
  ZipHandle copy = OpenOnDescriptor(state, ZIP_RDONLY | ZIP_CHECKCONS, open_code, open_error);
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

// The archive, opened once: everything is read from this descriptor, and
// the file under the archive's name must still be this one, unchanged,
// when the copy takes its place.
struct Original {
  QByteArray path;
  FileDescriptor fd;
  struct stat opened {};
  Layout layout;
  std::vector<Entry> entries;
  QByteArray comment;
  // libzip's reading of it, open until the copy is written.
  std::unique_ptr<DescriptorSource> state;
  ZipHandle zip;
};

// The archive's folder and its name there, as the file system spells them.
struct Folder {
  FileDescriptor fd;
  QByteArray name;
};

bool Failed(RepackResult& result, RepackOutcome outcome, const QString& detail) {
  result = Fail(std::move(result), outcome, detail);
  return false;
}

bool ZipFailed(RepackResult& result, zip_error_t* error, const QString& context) {
  result = ZipFailure(std::move(result), error, context);
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

int SyncFolder(int folder) {
  return ::fsync(folder);
}
FolderSync folder_sync = SyncFolder;

// Finds what leaves the archive alone before anything is read, and opens it.
bool OpenOriginal(const QString& archive, Original& in, RepackResult& result) {
  in.path = NativePath(archive);
  struct stat named {};
  if (::lstat(in.path.constData(), &named) != 0)
    return Failed(result, RepackOutcome::kFailed, SystemError(errno));
  // Renaming over a link would put a file in the link's place.
  if (S_ISLNK(named.st_mode))
    return Failed(result, RepackOutcome::kFailed, QStringLiteral("it is a symbolic link"));
  if (!S_ISREG(named.st_mode))
    return Failed(result, RepackOutcome::kFailed, QStringLiteral("it is not a regular file"));
  // The new archive takes the old one's place by rename, which a write-
  // protected file does not stop: its mode has to be asked. A file without
  // any write bit is read-only to root as well.
  if ((named.st_mode & 0222) == 0)
    return Failed(result, RepackOutcome::kFailed, QStringLiteral("it is read-only"));
  if (::faccessat(AT_FDCWD, in.path.constData(), W_OK, AT_EACCESS) != 0)
    return Failed(result, RepackOutcome::kFailed,
                  QStringLiteral("it cannot be written: ") + SystemError(errno));
  result.old_size = named.st_size;

  const QString backup = ZipBackupName(archive);
  struct stat backup_stat {};
  if (::lstat(NativePath(backup).constData(), &backup_stat) == 0)
    return Failed(result, RepackOutcome::kBackupExists,
                  backup + QStringLiteral(" is left from an interrupted run"));

  // Non-blocking, should a pipe have taken the name since.
  const int fd = ::open(in.path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Failed(result, RepackOutcome::kFailed, SystemError(errno));
  in.fd.Reset(fd);
  if (::fstat(fd, &in.opened) != 0)
    return Failed(result, RepackOutcome::kFailed, SystemError(errno));
  if (in.opened.st_dev != named.st_dev || in.opened.st_ino != named.st_ino)
    return Failed(result, RepackOutcome::kChanged, QStringLiteral("it changed while it was read"));
  return true;
}

// Reads the directory and each entry's description from the opened file.
bool ReadOriginal(Original& in, RepackResult& result) {
  in.layout = ReadLayout(in.fd.get(), FileSize(in.fd.get()));
  if (in.layout.check == LayoutCheck::kOutsideData)
    return Failed(result, RepackOutcome::kOutsideData,
                  QStringLiteral("it holds data outside its entries (a self-extracting program "
                                 "or bytes added to it), which a new archive would lose"));
  in.state = std::make_unique<DescriptorSource>(in.fd.get(), false);
  int code = 0;
  QString detail;
  in.zip = OpenOnDescriptor(*in.state, ZIP_RDONLY | ZIP_CHECKCONS, code, detail);
  if (!in.zip)
    return Failed(result, IsDamage(code) ? RepackOutcome::kDamaged : RepackOutcome::kFailed,
                  detail);
  zip_t* source = in.zip.get();
  const zip_int64_t count = zip_get_num_entries(source, 0);
  if (in.layout.check != LayoutCheck::kWhole ||
      static_cast<zip_int64_t>(in.layout.entries.size()) != count)
    return Failed(result, RepackOutcome::kDamaged,
                  QStringLiteral("its directory cannot be read here"));
  in.entries.reserve(in.layout.entries.size());
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    Entry entry;
    entry.raw = in.layout.entries[i];
    const QByteArray& name = entry.raw.name;
    zip_stat_t st;
    if (zip_stat_index(source, i, 0, &st) != 0 ||
        zip_file_get_external_attributes(source, i, 0, &entry.opsys, &entry.attributes) != 0)
      return ZipFailed(result, zip_get_error(source), QString());
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
      return Failed(result, RepackOutcome::kEncrypted,
                    QStringLiteral("entry %1 is encrypted").arg(Quoted(name)));
    if (IsUnsafeName(name))
      return Failed(result, RepackOutcome::kUnsafeEntries,
                    QStringLiteral("entry %1 points outside its folder").arg(Quoted(name)));
    if (IsLink(entry.raw))
      return Failed(result, RepackOutcome::kUnsafeEntries,
                    QStringLiteral("entry %1 is a symbolic link").arg(Quoted(name)));
    const zip_uint64_t wanted = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    if ((st.valid & wanted) != wanted)
      return Failed(result, RepackOutcome::kDamaged,
                    QStringLiteral("entry %1 is not fully described").arg(Quoted(name)));
    if (!zip_compression_method_supported(st.comp_method, 0))
      return Failed(result, RepackOutcome::kFailed,
                    QStringLiteral("entry %1 uses a compression method that cannot be read here")
                        .arg(Quoted(name)));
    entry.size = st.size;
    entry.crc = st.crc;
    zip_uint32_t comment_length = 0;
    const char* comment = zip_file_get_comment(source, i, &comment_length, ZIP_FL_ENC_RAW);
    entry.comment = QByteArray(comment, comment == nullptr ? 0 : comment_length);
    in.entries.push_back(std::move(entry));
  }
  int comment_length = 0;
  const char* comment = zip_get_archive_comment(source, &comment_length, ZIP_FL_ENC_RAW);
  in.comment = QByteArray(comment, comment == nullptr ? 0 : comment_length);
  // An archive without entries cannot be packed any tighter, and libzip
  // would write no file for it at all.
  if (in.entries.empty())
    return Failed(result, RepackOutcome::kNotSmaller, QStringLiteral("it holds no entries"));
  return true;
}

bool OpenFolder(const QByteArray& path, Folder& folder, RepackResult& result) {
  const qsizetype slash = path.lastIndexOf('/');
  const QByteArray dir = slash < 0    ? QByteArray(".")
                         : slash == 0 ? QByteArray("/")
                                      : path.left(slash);
  folder.name = path.mid(slash + 1);
  folder.fd.Reset(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd.get() < 0)
    return Failed(result, RepackOutcome::kFailed,
                  QStringLiteral("no new archive can be written beside it: ") + SystemError(errno));
  RemoveLeftoverCopies(folder.fd.get(), folder.name);
  return true;
}

// Writes every entry afresh into the copy behind `out`, then puts back the
// header fields libzip writes its own way. The original's reading ends here.
bool WriteCopy(Original& in, int out, const RepackHooks& hooks, RepackResult& result) {
  DescriptorSource target(out, true);
  int code = 0;
  QString detail;
  ZipHandle copy = OpenOnDescriptor(target, ZIP_TRUNCATE, code, detail);
  if (!copy)
    return Failed(result, RepackOutcome::kFailed,
                  QStringLiteral("no new archive can be written beside it: ") + detail);
  zip_t* source = in.zip.get();
  for (zip_uint64_t i = 0; i < in.entries.size(); ++i) {
    const Entry& entry = in.entries[i];
    // Flags 0 hands over the entry's uncompressed bytes with its CRC-32
    // checked, so every entry is compressed afresh.
    zip_source_t* data = zip_source_zip(copy.get(), source, i, 0, 0, -1);
    if (data == nullptr) return ZipFailed(result, zip_get_error(copy.get()), QString());
    // libzip's own reading of the name, which it can find again; the bytes
    // as stored are put back once the copy is written.
    const char* name = zip_get_name(source, i, ZIP_FL_ENC_RAW);
    const zip_int64_t index =
        name == nullptr ? -1 : zip_file_add(copy.get(), name, data, ZIP_FL_ENC_RAW);
    if (index < 0) {
      zip_source_free(data);
      return ZipFailed(result, zip_get_error(copy.get()),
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
        CopyExtraFields(source, i, copy.get(), at, ZIP_FL_LOCAL) &&
        CopyExtraFields(source, i, copy.get(), at, ZIP_FL_CENTRAL);
    if (!ok)
      return ZipFailed(result, zip_get_error(copy.get()),
                       Quoted(entry.raw.name) + QStringLiteral(": "));
  }
  if (!in.comment.isEmpty() &&
      zip_set_archive_comment(copy.get(), in.comment.constData(),
                              static_cast<zip_uint16_t>(in.comment.size())) != 0)
    return ZipFailed(result, zip_get_error(copy.get()), QString());
  zip_register_progress_callback_with_state(copy.get(), 0.01, PumpFromLibzip, nullptr,
                                            const_cast<RepackHooks*>(&hooks));
  if (zip_close(copy.get()) != 0) return ZipFailed(result, zip_get_error(copy.get()), QString());
  copy.release();
  in.zip.reset();
  if (!RestoreHeaderFields(out, ReadLayout(out, FileSize(out)), in.layout.entries))
    return Failed(result, RepackOutcome::kFailed,
                  QStringLiteral("the new archive's names and times cannot be kept"));
  return true;
}

// Puts the verified copy in the archive's place when it is smaller and the
// archive is still the file that was read; false where it stays as it is.
bool PutInPlace(const Original& in, const Folder& folder, int out, TemporaryName& named,
                RepackResult& result) {
  struct stat made {};
  if (::fstat(out, &made) != 0)
    return Failed(result, RepackOutcome::kFailed, QStringLiteral("the new archive is missing"));
  result.new_size = made.st_size;
  if (result.new_size >= result.old_size) {
    result.outcome = RepackOutcome::kNotSmaller;
    return false;
  }
  const struct stat& before = in.opened;
  // The archive keeps its owner and permission bits; a copy that cannot
  // take the owner would lock the owner out of their own file.
  if ((made.st_uid != before.st_uid || made.st_gid != before.st_gid) &&
      ::fchown(out, before.st_uid, before.st_gid) != 0)
    return Failed(result, RepackOutcome::kFailed,
                  QStringLiteral("its owner cannot be kept: ") + SystemError(errno));
  if (::fchmod(out, before.st_mode & 07777) != 0)
    return Failed(result, RepackOutcome::kFailed,
                  QStringLiteral("its permissions cannot be kept: ") + SystemError(errno));
  if (::fsync(out) != 0)
    return Failed(result, RepackOutcome::kFailed,
                  QStringLiteral("the new archive cannot be flushed: ") + SystemError(errno));
  const int dir = folder.fd.get();
  if (!named.Active() && !NameCopy(out, dir, folder.name, named))
    return Failed(result, RepackOutcome::kFailed,
                  QStringLiteral("the new archive cannot take its place: ") + SystemError(errno));
  // The copy describes the archive as it was opened; one saved again since
  // is newer than the copy and stays.
  struct stat now {};
  if (::fstatat(dir, folder.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(now, before))
    return Failed(
        result, RepackOutcome::kChanged,
        QStringLiteral("it changed while it was repacked, and the newer archive was kept"));
  if (::renameat(dir, named.Name().constData(), dir, folder.name.constData()) != 0)
    return Failed(result, RepackOutcome::kFailed,
                  QStringLiteral("the new archive cannot take its place: ") + SystemError(errno));
  named.Release();
  result.outcome = RepackOutcome::kReplaced;
  // The rename stands; only whether it has reached the disk is in doubt.
  if (folder_sync(dir) != 0)
    result.note =
        QStringLiteral("its folder could not be flushed, so the change may not be on disk yet: ") +
        SystemError(errno);
  return true;
}

}  // namespace

QString ZipBackupName(const QString& archive) {
  const qsizetype slash = archive.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = archive.lastIndexOf(QLatin1Char('.'));
  if (dot > slash) return archive.left(dot) + QStringLiteral(".zbk");
  return archive + QStringLiteral(".zbk");
}

FolderSync SetFolderSync(FolderSync sync) {
  const FolderSync previous = folder_sync;
  folder_sync = sync != nullptr ? sync : SyncFolder;
  return previous;
}

RepackResult RepackZipArchive(const QString& archive, const RepackHooks& hooks) {
  RepackResult result;
  Original in;
  if (!OpenOriginal(archive, in, result) || !ReadOriginal(in, result)) return result;
  Folder folder;
  if (!OpenFolder(in.path, folder, result)) return result;
  TemporaryName named;
  QString detail;
  const FileDescriptor out(OpenCopy(folder.fd.get(), folder.name, named, detail));
  if (out.get() < 0)
    return Fail(result, RepackOutcome::kFailed,
                QStringLiteral("no new archive can be written beside it: ") + detail);
  if (!WriteCopy(in, out.get(), hooks, result)) return result;
  if (hooks.step) hooks.step();
  const bool verified = VerifyCopy(out.get(), in.entries, in.comment, hooks, detail);
  if (hooks.step) hooks.step();
  if (!verified) return Fail(result, RepackOutcome::kFailed, detail);
  PutInPlace(in, folder, out.get(), named, result);
  return result;
}

}  // namespace app
