#include "file_services.h"

#include <dirent.h>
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
#include <cstring>
#include <string>
#include <string_view>

#include "app_settings.h"
#include "file_names.h"
#include "messages.h"
#include "platform/atomic_file.h"
#include "platform/program_dir.h"
#include "services.h"
#include "trash.h"
#include "undo_record.h"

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

// False (errno telling why) when the file cannot be read to its end.
bool ReadWholeFile(const QByteArray& path, QByteArray& data) {
  data.clear();
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    data.append(buffer, n);
  }
  ::close(fd);
  return true;
}

// Copies the open source into a fresh temporary file beside `dest` and
// renames it into place with the source's permission bits; an existing
// `dest` keeps its owner and group. On any failure the temporary file goes
// and `dest` stays as it was.
platform::ReplaceStatus CopyThroughTemporary(int in, const struct stat& source_stat,
                                             const QByteArray& dest) {
  struct stat dest_stat {};
  const bool fresh = ::stat(dest.constData(), &dest_stat) != 0 && errno == ENOENT;
  platform::FileReplacement replacement;
  const platform::ReplaceStatus begun = replacement.Begin(dest.toStdString(), 0666);
  if (begun != platform::ReplaceStatus::kDone) return begun;
  const int out = replacement.fd();
  // A new copy, a backup above all, belongs to its source's owner where the
  // program may give it away (run by the superuser on a site's pages):
  // otherwise the site's user could neither undo the job nor remove the
  // backup. Elsewhere the copy is the user's own, as any new file is.
  if (fresh && (source_stat.st_uid != ::geteuid() || source_stat.st_gid != ::getegid()) &&
      ::fchown(out, source_stat.st_uid, source_stat.st_gid) != 0)
    (void)::fchown(out, static_cast<uid_t>(-1), source_stat.st_gid);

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

// kBackupLeft: the document holds the backup's bytes, but the backup could
// not be removed afterwards.
enum class Restored { kYes, kDocumentKept, kBackupKept, kBackupLeft, kOwnerNotKept };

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
  if (restored != Restored::kYes) return restored;
  return ::unlink(from.constData()) == 0 ? Restored::kYes : Restored::kBackupLeft;
}

// Whether `path` is `top` or lies inside it (both canonical).
bool Inside(const QString& path, const QString& top) {
  return path == top || path.startsWith(top + QLatin1Char('/'));
}

bool Inside(const QByteArray& path, const QByteArray& top) {
  return path == top || path.startsWith(top + '/');
}

QByteArray ResolvedPath(const QByteArray& path) {
  char* resolved = ::realpath(path.constData(), nullptr);
  if (resolved == nullptr) return {};
  QByteArray result(resolved);
  ::free(resolved);
  return result;
}

// The names in a folder, "." and ".." left out; false when it cannot be
// read.
bool FolderEntries(const QByteArray& dir, QList<QByteArray>& names) {
  DIR* folder = ::opendir(dir.constData());
  if (folder == nullptr) return false;
  while (const dirent* entry = ::readdir(folder)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names << name;
  }
  ::closedir(folder);
  return true;
}

// Empties and removes one directory that is known to be no link and to lie
// inside `top`. Failures on single entries show only in the result.
bool RemoveTree(const QByteArray& dir, const QByteArray& top) {
  const QByteArray canonical = ResolvedPath(dir);
  struct stat st {};
  if (canonical.isEmpty() || !Inside(canonical, top) || ::lstat(dir.constData(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return false;

  // An archive may carry folders without write permission; they would keep
  // their entries, which on the original platform a read-only flag did not.
  if ((st.st_mode & S_IWUSR) == 0 || (st.st_mode & S_IXUSR) == 0)
    ::chmod(dir.constData(), (st.st_mode & 07777) | S_IRWXU);

  QList<QByteArray> names;
  FolderEntries(dir, names);
  for (const QByteArray& name : names) {
    const QByteArray path = dir + '/' + name;
    struct stat entry {};
    if (::lstat(path.constData(), &entry) != 0) continue;
    if (S_ISDIR(entry.st_mode))
      RemoveTree(path, top);
    else if (S_ISREG(entry.st_mode) && AppSettings.RecycleFiles)
      MoveToTrash(path);
    else
      ::unlink(path.constData());  // a link goes; what it points to stays
  }
  QCoreApplication::processEvents();
  return ::rmdir(dir.constData()) == 0;
}

void RefuseDeletion(const QString& text) {
  Services().messages->Show(ActiveOwner(), QStringLiteral("Write access error"), text,
                            BoxIcon::kError, BoxButtons::kOk);
}

}  // namespace

bool ReadFilesListLines(const QString& path, QStringList& lines, QString* reason) {
  lines.clear();
  QByteArray data;
  if (!ReadWholeFile(NativePath(path), data)) {
    if (reason != nullptr) *reason = QString::fromLocal8Bit(std::strerror(errno));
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

namespace {

// Undo replaces a document that changed since its job only when the user
// says so; No (the default) leaves the document and its backup.
bool ConfirmLosingChanges(const QString& document) {
  return Services().messages->Show(
             nullptr, QStringLiteral("Document changed since compression"),
             DisplayFileName(document) +
                 QStringLiteral(" has changed since it was compressed. Undo replaces it with the "
                                "backup and the changes are lost. Restore it anyway?"),
             BoxIcon::kQuestion, BoxButtons::kYesNoDefaultNo) == kAnswerYes;
}

// One question for all changed documents of a files list: Yes restores
// them too, No only the unchanged ones.
bool ConfirmLosingChanges(const QStringList& documents) {
  constexpr int kNamesShown = 20;
  QString names;
  for (int i = 0; i < documents.size() && i < kNamesShown; ++i)
    names += DisplayFileName(documents.at(i)) + QLatin1Char('\n');
  if (documents.size() > kNamesShown)
    names += QStringLiteral("...and %1 more\n").arg(documents.size() - kNamesShown);
  return Services().messages->Show(
             nullptr, QStringLiteral("Documents changed since compression"),
             QStringLiteral("These documents have changed since they were compressed:\n\n") +
                 names +
                 QStringLiteral("\nUndo replaces them with their backups and the changes are "
                                "lost. Restore them anyway?\n\nPress Yes to restore all "
                                "documents. Press No to restore only the unchanged ones; the "
                                "changed ones keep their changes and their backups."),
             BoxIcon::kQuestion, BoxButtons::kYesNoDefaultNo) == kAnswerYes;
}

QString KeptText(qint64 kept) {
  return kept == 1 ? QStringLiteral(
                         "1 file that changed since it was compressed was left as it "
                         "is, with its backup.")
                   : QStringLiteral(
                         "%1 files that changed since they were compressed were left "
                         "as they are, each with its backup.")
                         .arg(kept);
}

void RestoreDocument(const QString& file) {
  const QString backup = BackupName(file);
  UndoRecord record = UndoRecord::Load();
  if (!IsFile(backup)) {
    // The job left the document as it was and dropped its backup: it
    // already holds its original bytes.
    if (record.LeftUnchanged(file)) {
      record.Forget(file);
      record.Save();
      ShowInformation(file, 21);
      return;
    }
    ShowError(backup, 16);
    return;
  }
  if (!IsFile(file)) return;
  if (record.Compare(file) == SinceJob::kChanged && !ConfirmLosingChanges(file)) return;
  const Restored restored = PutBackBackup(backup, file);
  if (restored == Restored::kYes || restored == Restored::kBackupLeft) {
    record.Forget(file);
    record.Save();
  }
  switch (restored) {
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
              .arg(DisplayFileName(file)),
          BoxIcon::kWarning, BoxButtons::kOk);
      break;
    case Restored::kBackupLeft:
      Services().messages->Show(
          nullptr, QStringLiteral("Backup not erased"),
          DisplayFileName(file) +
              QStringLiteral(" restored to uncompressed state, but its backup ") +
              DisplayFileName(backup) +
              QStringLiteral(" could not be deleted.\n\nDelete the backup manually."),
          BoxIcon::kWarning, BoxButtons::kOk);
      break;
  }
}

void RestoreFilesList(const QString& file) {
  QStringList lines;
  if (!ReadFilesListLines(file, lines)) {
    ShowError(file, 23);
    return;
  }
  UndoRecord record = UndoRecord::Load();
  QStringList changed;
  for (const QString& document : lines) {
    if (!document.isEmpty() && IsFile(BackupName(document)) && IsFile(document) &&
        record.Compare(document) == SinceJob::kChanged)
      changed << document;
  }
  const bool restore_changed = changed.isEmpty() || ConfirmLosingChanges(changed);
  // The documents left with their backups can be restored by a later Undo
  // of the same list, which then finds the others already as they were.
  const bool undo_again = !restore_changed;

  qint64 failures = 0;
  qint64 kept = 0;
  QByteArray log;
  for (const QString& document : lines) {
    if (document.isEmpty()) continue;
    const QString backup = BackupName(document);
    QString line;
    if (!IsFile(backup)) {
      // The job left this document as it was and dropped its backup, or an
      // earlier Undo restored it: it already holds its original bytes.
      if (record.LeftUnchanged(document)) {
        if (!undo_again) record.Forget(document);
        continue;
      }
      line = document + QStringLiteral(" not found...restoration not possible.");
    } else if (!restore_changed && changed.contains(document)) {
      ++kept;
      continue;
    } else {
      // A document that is gone has nothing to replace: as with a single
      // document, its backup stays where it is.
      const Restored restored =
          IsFile(document) ? PutBackBackup(backup, document) : Restored::kDocumentKept;
      if (restored == Restored::kYes && undo_again)
        record.NoteJobResult(document, true);
      else if (restored == Restored::kYes || restored == Restored::kBackupLeft)
        record.Forget(document);
      if (restored == Restored::kDocumentKept) {
        line = document + QStringLiteral(" could not be deleted to allow backup to be restored.");
      } else if (restored == Restored::kOwnerNotKept) {
        line = document + QStringLiteral(" could not be restored: its owner cannot be kept.");
      } else if (restored == Restored::kBackupKept) {
        line = backup + QStringLiteral(" could not be renamed to ") +
               QFileInfo(document).fileName() + QStringLiteral(". Perform restoration manually.");
      } else if (restored == Restored::kBackupLeft) {
        line = backup + QStringLiteral(" could not be deleted after ") +
               QFileInfo(document).fileName() +
               QStringLiteral(" was restored. Delete it manually.");
      }
    }
    if (line.isEmpty()) continue;
    ++failures;
    log += NativePath(line) + "\r\n";
  }
  record.Save();

  if (failures > 0) {
    platform::ReplaceFileAtomically(
        platform::ProgramDirectory() + "Restore.log",
        std::string_view(log.constData(), static_cast<size_t>(log.size())), 0666);
    QString text = QStringLiteral(
                       "%1 out of %2 files in the current files list could not be properly "
                       "restored. You will need to manuallyrestore these files. See RESTORE.LOG "
                       "for details.")
                       .arg(failures)
                       .arg(lines.size());
    if (kept > 0) text += QStringLiteral("\n\n") + KeptText(kept);
    Services().messages->Show(nullptr, QStringLiteral("Restoration not complete"), text,
                              BoxIcon::kWarning, BoxButtons::kOk);
  } else if (kept > 0) {
    Services().messages->Show(ActiveOwner(), QStringLiteral("Changed files left as they are"),
                              QStringLiteral("All other files in ") + DisplayFileName(file) +
                                  QStringLiteral(" restored...backups erased. ") + KeptText(kept),
                              BoxIcon::kInformation, BoxButtons::kOk);
  } else {
    Services().messages->Show(
        ActiveOwner(), QStringLiteral("Restoration complete"),
        QStringLiteral("All files in ") + file + QStringLiteral(" restored...backups erased."),
        BoxIcon::kInformation, BoxButtons::kOk);
  }
}

}  // namespace

void RestoreBackups(const QString& file) {
  if (QFileInfo(file).suffix().compare(QLatin1String("lst"), Qt::CaseInsensitive) != 0)
    RestoreDocument(file);
  else
    RestoreFilesList(file);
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
  const QString dest_dir = NameFolder(dest);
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
  const QByteArray native_backup = NativePath(backup);
  struct stat doc_stat {};
  struct stat backup_stat {};
  // One file under two names is no backup of itself, nor is a link.
  if (::lstat(native_backup.constData(), &backup_stat) != 0 || !S_ISREG(backup_stat.st_mode) ||
      ::stat(NativePath(document).constData(), &doc_stat) != 0 || SameFile(doc_stat, backup_stat) ||
      doc_stat.st_size != backup_stat.st_size)
    return false;
  QByteArray doc_bytes;
  QByteArray backup_bytes;
  if (!ReadWholeFile(NativePath(document), doc_bytes) ||
      !ReadWholeFile(native_backup, backup_bytes) || doc_bytes != backup_bytes)
    return false;
  return ::unlink(native_backup.constData()) == 0;
}

bool DirExists(const QString& path) {
  return NameIsDir(path);
}

int64_t FileSize64(const QString& path, bool readable_only) {
  return NameFileSize(path, readable_only);
}

void ForceDirs(const QString& dir) {
  if (dir.isEmpty()) return;
  const QByteArray native = NativePath(dir);
  for (qsizetype slash = native.indexOf('/', 1); slash >= 0; slash = native.indexOf('/', slash + 1))
    ::mkdir(native.left(slash).constData(), 0777);
  ::mkdir(native.constData(), 0777);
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
  const QByteArray native = NativePath(name);
  struct stat st {};
  // No folder there (a link to a file or to nothing included): nothing to
  // do. A name that cannot be looked at may well be a folder, though.
  if (::stat(native.constData(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    return ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  if (!S_ISDIR(st.st_mode)) return true;
  // A link to a folder is removed itself; what it points to stays.
  if (::lstat(native.constData(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return ::unlink(native.constData()) == 0;

  const QByteArray canonical = ResolvedPath(native);
  if (canonical.isEmpty()) return false;
  if (canonical == "/") {
    RefuseDeletion(QStringLiteral("Attempt to remove root directory...aborting."));
    return false;
  }
  const QString home = NameCanonicalPath(HomeFolder());
  if (!home.isEmpty() && Inside(home, DecodeFileName(canonical))) {
    RefuseDeletion(QStringLiteral("Attempt to remove the home directory...aborting."));
    return false;
  }

  RemoveTree(canonical, canonical);
  return ::lstat(canonical.constData(), &st) != 0 && errno == ENOENT;
}

bool RecycleFile(const QString& file) {
  return IsFile(file) && MoveToTrash(NativePath(file));
}

bool ResetWorkDirectory(const QString& dir) {
  QString name = dir;
  if (name.size() > 1 && name.endsWith(QLatin1Char('/'))) name.chop(1);
  if (!DirExists(name)) {
    ::mkdir(NativePath(name).constData(), 0777);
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
