#include "file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app_settings.h"
#include "file_names.h"
#include "messages.h"
#include "platform/atomic_file.h"
#include "platform/program_dir.h"
#include "services.h"

namespace app {

namespace {

constexpr const char* kRecentSection = "Recent Files";
constexpr int kRecentCount = 9;

// Names here mostly come from files lists and the settings file, as bytes.
bool IsFile(const QString& path) {
  return NameIsFile(path);
}

// Boxes "owned by the active window": the modal dialog in front, else the
// active window; null falls back to the main window.
QWidget* ActiveOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

QString BackupName(const QString& file) {
  return file + QStringLiteral(".wbbak");
}

bool WriteAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies the open source into a fresh temporary file beside `dest` and
// renames it into place with the source's permission bits; an existing
// `dest` keeps its owner and group. On any failure the temporary file goes
// and `dest` stays as it was.
platform::ReplaceStatus CopyThroughTemporary(int in, const struct stat& source_stat,
                                             const QByteArray& dest) {
  platform::FileReplacement replacement;
  const platform::ReplaceStatus begun = replacement.Begin(dest.toStdString(), 0666);
  if (begun != platform::ReplaceStatus::kDone) return begun;
  const int out = replacement.fd();

  bool ok = true;
  off_t copied = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buffer, n)) {
      ok = false;
      break;
    }
    copied += n;
  }
  struct stat written {};
  ok = ok && copied == source_stat.st_size && ::fstat(out, &written) == 0 &&
       written.st_size == source_stat.st_size;
  if (!ok) return platform::ReplaceStatus::kFailed;
  replacement.SetMode(source_stat.st_mode & 0777);
  return replacement.Finish();
}

enum class Restored { kYes, kDocumentKept, kBackupKept, kOwnerNotKept };

// Gives the open backup the document's owner and group, which it keeps once
// it takes the document's place; the permission bits that a change of owner
// clears come back.
bool TakeOwnerOf(int backup, const struct stat& backup_stat, const struct stat& document_stat) {
  if (backup_stat.st_uid == document_stat.st_uid && backup_stat.st_gid == document_stat.st_gid)
    return true;
  return ::fchown(backup, document_stat.st_uid, document_stat.st_gid) == 0 &&
         ::fchmod(backup, backup_stat.st_mode & 07777) == 0;
}

// Puts `backup` in the place of `document`. A document reached through a
// symbolic link was compressed at the link's target, so that is where its
// backup goes back; the link stays a link. A document the user may not
// write, or without a write bit, is never replaced, nor one whose owner and
// group the backup cannot take.
Restored PutBackBackup(const QString& backup, const QString& document) {
  const QByteArray from = NativePath(backup);
  QByteArray to = NativePath(document);
  struct stat st {};
  if (::lstat(to.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(to.constData(), nullptr);
    if (real == nullptr) return Restored::kDocumentKept;
    to = QByteArray(real);
    ::free(real);
  }
  struct stat document_stat {};
  if (::stat(to.constData(), &document_stat) != 0 || platform::HasNoWriteBit(document_stat) ||
      ::faccessat(AT_FDCWD, to.constData(), W_OK, AT_EACCESS) != 0)
    return Restored::kDocumentKept;
  const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return Restored::kBackupKept;
  struct stat backup_stat {};
  if (::fstat(in, &backup_stat) != 0 || !S_ISREG(backup_stat.st_mode)) {
    ::close(in);
    return Restored::kBackupKept;
  }
  if (!TakeOwnerOf(in, backup_stat, document_stat)) {
    ::close(in);
    return Restored::kOwnerNotKept;
  }
  // rename(2) puts the backup in the document's place in one step: when it
  // fails, both files are still there for the user to sort out by hand.
  if (::rename(from.constData(), to.constData()) == 0) {
    ::close(in);
    return Restored::kYes;
  }
  Restored restored = Restored::kBackupKept;
  if (errno == EXDEV) {
    // A target on another file system takes a copy, written beside it and
    // renamed into place; the backup goes only once that has succeeded.
    switch (CopyThroughTemporary(in, backup_stat, to)) {
      case platform::ReplaceStatus::kDone:
        restored = Restored::kYes;
        break;
      case platform::ReplaceStatus::kOwnerNotKept:
        restored = Restored::kOwnerNotKept;
        break;
      case platform::ReplaceStatus::kReadOnly:
        restored = Restored::kDocumentKept;
        break;
      default:
        break;
    }
  }
  // A backup that stays keeps its own owner.
  if (restored != Restored::kYes &&
      (backup_stat.st_uid != document_stat.st_uid || backup_stat.st_gid != document_stat.st_gid) &&
      ::fchown(in, backup_stat.st_uid, backup_stat.st_gid) == 0)
    ::fchmod(in, backup_stat.st_mode & 07777);
  ::close(in);
  if (restored == Restored::kYes) ::unlink(from.constData());
  return restored;
}

// Whether `path` is `top` or lies inside it (both canonical).
bool Inside(const QString& path, const QString& top) {
  return path == top || path.startsWith(top + QLatin1Char('/'));
}

// Empties and removes one directory that is known to be no link and to lie
// inside `top`. Failures on single entries show only in the result.
bool RemoveTree(const QString& dir, const QString& top) {
  const QString canonical = QFileInfo(dir).canonicalFilePath();
  if (canonical.isEmpty() || !Inside(canonical, top)) return false;

  // An archive may carry folders without write permission; they would keep
  // their entries, which on the original platform a read-only flag did not.
  QFile::Permissions perms = QFile::permissions(dir);
  if (!(perms & QFile::WriteOwner) || !(perms & QFile::ExeOwner))
    QFile::setPermissions(dir, perms | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOwner);

  const QFileInfoList entries = QDir(dir).entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  for (const QFileInfo& entry : entries) {
    const QString path = entry.filePath();
    if (entry.isSymLink()) {
      QFile::remove(path);  // the link goes; what it points to stays
    } else if (entry.isDir()) {
      RemoveTree(path, top);
    } else if (entry.isFile() && AppSettings.RecycleFiles) {
      RecycleFile(path);
    } else {
      QFile::remove(path);
    }
  }
  QCoreApplication::processEvents();
  return QDir().rmdir(dir);
}

void RefuseDeletion(const QString& text) {
  Services().messages->Show(ActiveOwner(), QStringLiteral("Write access error"), text,
                            BoxIcon::kError, BoxButtons::kOk);
}

}  // namespace

bool ReadFilesListLines(const QString& path, QStringList& lines, QString* reason) {
  lines.clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (reason != nullptr) *reason = file.errorString();
    return false;
  }
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (reason != nullptr) *reason = file.errorString();
    return false;
  }
  qsizetype start = 0;
  qsizetype i = 0;
  while (i < data.size()) {
    const char c = data.at(i);
    if (c == '\r' || c == '\n') {
      lines << DecodeFileName(data.mid(start, i - start));
      if (c == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  if (start < data.size()) lines << DecodeFileName(data.mid(start));
  return true;
}

void RestoreBackups(const QString& file) {
  if (QFileInfo(file).suffix().compare(QLatin1String("lst"), Qt::CaseInsensitive) != 0) {
    const QString backup = BackupName(file);
    if (!IsFile(backup)) {
      ShowError(backup, 16);
      return;
    }
    if (!IsFile(file)) return;
    switch (PutBackBackup(backup, file)) {
      case Restored::kYes:
        ShowInformation(file, 21);
        break;
      case Restored::kDocumentKept:
        ShowWarning(file, 14);
        break;
      case Restored::kBackupKept:
        ShowWarning(file, 13);
        break;
      case Restored::kOwnerNotKept:
        Services().messages->Show(
            ActiveOwner(), QStringLiteral("Backup restoration failed"),
            QStringLiteral("Unable to restore %1: its owner cannot be kept. The file and its "
                           "backup were left as they were.\n\nYou will need to restore this "
                           "file manually.")
                .arg(file),
            BoxIcon::kWarning, BoxButtons::kOk);
        break;
    }
    return;
  }

  QStringList lines;
  if (!ReadFilesListLines(file, lines)) {
    ShowError(file, 23);
    return;
  }
  qint64 failures = 0;
  QByteArray log;
  for (const QString& document : lines) {
    if (document.isEmpty()) continue;
    const QString backup = BackupName(document);
    QString line;
    if (!IsFile(backup)) {
      line = document + QStringLiteral(" not found...restoration not possible.");
    } else {
      // A document that is gone has nothing to replace: as with a single
      // document, its backup stays where it is.
      const Restored restored =
          IsFile(document) ? PutBackBackup(backup, document) : Restored::kDocumentKept;
      if (restored == Restored::kDocumentKept) {
        line = document + QStringLiteral(" could not be deleted to allow backup to be restored.");
      } else if (restored == Restored::kOwnerNotKept) {
        line = document + QStringLiteral(" could not be restored: its owner cannot be kept.");
      } else if (restored == Restored::kBackupKept) {
        line = backup + QStringLiteral(" could not be renamed to ") +
               QFileInfo(document).fileName() + QStringLiteral(". Perform restoration manually.");
      }
    }
    if (line.isEmpty()) continue;
    ++failures;
    log += NativePath(line) + "\r\n";
  }

  if (failures > 0) {
    platform::ReplaceFileAtomically(
        platform::ProgramDirectory() + "Restore.log",
        std::string_view(log.constData(), static_cast<size_t>(log.size())), 0666);
    Services().messages->Show(
        nullptr, QStringLiteral("Restoration not complete"),
        QStringLiteral("%1 out of %2 files in the current files list could not be properly "
                       "restored. You will need to manuallyrestore these files. See RESTORE.LOG "
                       "for details.")
            .arg(failures)
            .arg(lines.size()),
        BoxIcon::kWarning, BoxButtons::kOk);
  } else {
    Services().messages->Show(
        ActiveOwner(), QStringLiteral("Restoration complete"),
        QStringLiteral("All files in ") + file + QStringLiteral(" restored...backups erased."),
        BoxIcon::kInformation, BoxButtons::kOk);
  }
}

bool ValidateJob() {
  if (!IsFile(AppSettings.OptionSource)) {
    ShowError(QFileInfo(AppSettings.OptionSource).fileName(), 25);
    return false;
  }
  if (!IsFile(CurrentFile)) {
    ShowError(CurrentFile.isEmpty() ? QString::fromLatin1(kNoCurrentFile) : CurrentFile, 22);
    CurrentFile.clear();
    return false;
  }
  if (!AppSettings.CompressSource) {
    if (OutputDir.isEmpty()) {
      ShowError(OutputDir, 32);
      return false;
    }
    if (!DirExists(OutputDir)) {
      ShowError(OutputDir, 24);
      OutputDir.clear();
      return false;
    }
  }
  if (AppSettings.IsFilesList) {
    QStringList lines;
    const bool readable = ReadFilesListLines(CurrentFile, lines);
    if (!readable || lines.isEmpty() || !IsFile(lines.first())) {
      ShowError(CurrentFile, 23);
      return false;
    }
  }
  return true;
}

void LoadRecentFiles(QStringList& list) {
  list.clear();
  for (int n = 1; n <= kRecentCount; ++n) {
    const QByteArray key = "MRUFile" + QByteArray::number(n);
    const QString value = ini::ReadString(kRecentSection, key.constData());
    if (!value.isEmpty() && !ListContains(list, value))
      list << value;
    else
      list << QStringLiteral("+");
  }
}

void SaveRecentFiles(const QStringList& list) {
  ini::EraseSection(kRecentSection);
  for (int i = 0; i < kRecentCount && i < list.size(); ++i) {
    const QString& entry = list.at(i);
    if (entry.isEmpty() || entry == QLatin1String("+")) break;
    const QByteArray key = "MRUFile" + QByteArray::number(i + 1);
    ini::WriteString(kRecentSection, key.constData(), entry);
  }
}

void AddRecentFile(const QString& name, QStringList& list) {
  // Recent files are kept in the settings file, one line each.
  if (HasLineBreak(name) || ListContains(list, name)) return;
  list.prepend(name);
  while (list.size() > kRecentCount) list.removeLast();
}

bool ListContains(const QStringList& list, const QString& text) {
  const QString wanted = QDir::cleanPath(text);
  for (const QString& entry : list)
    if (QDir::cleanPath(entry) == wanted) return true;
  return false;
}

bool AllListedFilesExist(const QString& list_file) {
  QStringList lines;
  if (!ReadFilesListLines(list_file, lines)) return false;
  for (const QString& line : lines)
    if (!IsFile(line)) return false;
  return true;
}

uint8_t CopyFileWithOptions(const QString& source, const QString& dest) {
  if (source.isEmpty() || dest.isEmpty()) return kCopyFailed;
  const QString dest_dir = QFileInfo(dest).absolutePath();
  if (!DirExists(dest_dir)) ForceDirs(dest_dir);
  // Said as such: the copy beside its source is otherwise an unexplained
  // failure.
  const long name_max = ::pathconf(NativePath(dest_dir).constData(), _PC_NAME_MAX);
  if (NativePath(QFileInfo(dest).fileName()).size() > (name_max > 0 ? name_max : NAME_MAX))
    return kCopyNameTooLong;

  const int in = ::open(NativePath(source).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return kCopyFailed;
  struct stat source_stat {};
  struct stat dest_stat {};
  const QByteArray native_dest = NativePath(dest);
  platform::ReplaceStatus copied = platform::ReplaceStatus::kFailed;
  if (::fstat(in, &source_stat) == 0 && S_ISREG(source_stat.st_mode) &&
      (::stat(native_dest.constData(), &dest_stat) != 0 || !SameFile(source_stat, dest_stat)))
    copied = CopyThroughTemporary(in, source_stat, native_dest);
  ::close(in);
  switch (copied) {
    case platform::ReplaceStatus::kDone:
      return 0;
    case platform::ReplaceStatus::kReadOnly:
      return kCopyReadOnly;
    case platform::ReplaceStatus::kOwnerNotKept:
      return kCopyOwnerNotKept;
    default:
      return kCopyFailed;
  }
}

bool DropBackupOfUnchangedDocument(const QString& document, const QString& backup) {
  QFile doc(document);
  QFile copy(backup);
  if (!QFileInfo(backup).isFile() || QFileInfo(backup).isSymLink()) return false;
  struct stat doc_stat {};
  struct stat backup_stat {};
  // One file under two names is no backup of itself.
  if (::stat(NativePath(document).constData(), &doc_stat) != 0 ||
      ::stat(NativePath(backup).constData(), &backup_stat) != 0 || SameFile(doc_stat, backup_stat))
    return false;
  if (!doc.open(QIODevice::ReadOnly) || !copy.open(QIODevice::ReadOnly)) return false;
  if (doc.size() != copy.size()) return false;
  while (!doc.atEnd() || !copy.atEnd()) {
    const QByteArray a = doc.read(65536);
    const QByteArray b = copy.read(65536);
    if (a != b || a.isEmpty()) return false;
  }
  copy.close();
  return QFile::remove(backup);
}

bool DirExists(const QString& path) {
  return NameIsDir(path);
}

int64_t FileSize64(const QString& path, bool readable_only) {
  return NameFileSize(path, readable_only);
}

void ForceDirs(const QString& dir) {
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
}

bool DeleteDirectoryTree(const QString& dir) {
  if (dir.isEmpty()) return true;
  // "link/" and "link/." would name the folder the link leads to: the link
  // test must see the name without its trailing slashes and "." steps.
  QString name = dir;
  for (;;) {
    if (name.size() > 1 && name.endsWith(QLatin1Char('/')))
      name.chop(1);
    else if (name.size() > 2 && name.endsWith(QLatin1String("/.")))
      name.chop(2);
    else
      break;
  }
  const QFileInfo info(name);
  // No folder there (a link to a file or to nothing included): nothing to do.
  if (!info.isDir()) return true;
  // A link to a folder is removed itself; what it points to stays.
  if (info.isSymLink()) return QFile::remove(name);

  const QString canonical = info.canonicalFilePath();
  if (canonical == QLatin1String("/")) {
    RefuseDeletion(QStringLiteral("Attempt to remove root directory...aborting."));
    return false;
  }
  const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
  if (!home.isEmpty() && Inside(home, canonical)) {
    RefuseDeletion(QStringLiteral("Attempt to remove the home directory...aborting."));
    return false;
  }

  RemoveTree(canonical, canonical);
  return !QFileInfo::exists(canonical) && !QFileInfo(canonical).isSymLink();
}

bool RecycleFile(const QString& file) {
  if (!IsFile(file)) return false;
  // When Qt cannot set up the user's trash folder it moves the file into a
  // "files" folder under the working directory instead; make sure the trash
  // folder is there first, and leave the file alone when it cannot be.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return false;
  const QString trash = data + QStringLiteral("/Trash");
  if (!QFileInfo(trash).isDir() && QDir().mkpath(trash))
    QFile::setPermissions(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (!QFileInfo(trash).isDir()) return false;
  return QFile::moveToTrash(QFileInfo(file).absoluteFilePath());
}

bool ResetWorkDirectory(const QString& dir) {
  QString name = dir;
  if (name.size() > 1 && name.endsWith(QLatin1Char('/'))) name.chop(1);
  if (!DirExists(name)) {
    QDir().mkdir(name);
    return DirExists(name);
  }
  if (DeleteDirectoryTree(name)) return true;
  Services().messages->Show(ActiveOwner(), QStringLiteral("Directory deletion failed"),
                            QStringLiteral("Unable to erase the ") + name +
                                QStringLiteral(" directory. Please delete this directory and its "
                                               "contents manually and retry this operation."),
                            BoxIcon::kError, BoxButtons::kOk);
  return false;
}

}  // namespace app
