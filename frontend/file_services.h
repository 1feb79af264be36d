#pragma once

// File-level rules of the program: backups and Undo, the checks before a
// job, recent files, and copying and deleting files and folders.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace app {

// Undo: a document's backup (its name + ".wbbak") takes its place in one
// rename (at the target of a document that is a symbolic link; a document
// the user may not write is kept); a files list (".lst", any case) does so
// for every line and logs the failures to Restore.log in the program folder.
// The lines of a files list, empty ones included: CR LF, LF or CR end a
// line and the last one needs none. False (with the reason) when the list
// cannot be read.
bool ReadFilesListLines(const QString& path, QStringList& lines, QString* reason = nullptr);

void RestoreBackups(const QString& file);
// The checks before a job; each failure shows its error box. False when the
// job may not start.
bool ValidateJob();
void LoadRecentFiles(QStringList& list);
void SaveRecentFiles(const QStringList& list);
void AddRecentFile(const QString& name, QStringList& list);
bool ListContains(const QStringList& list, const QString& text);
bool AllListedFilesExist(const QString& list_file);
// 0 when Dest holds a verified copy of Source afterwards, one of the codes
// below otherwise (Dest then as it was). An existing Dest keeps its owner
// and group; one the user may not write, or without a write bit, is never
// replaced.
inline constexpr uint8_t kCopyFailed = 255;
inline constexpr uint8_t kCopyNameTooLong = 2;   // Dest's name is too long for its folder
inline constexpr uint8_t kCopyReadOnly = 3;      // Dest is read-only
inline constexpr uint8_t kCopyOwnerNotKept = 4;  // Dest's owner cannot be kept
uint8_t CopyFileWithOptions(const QString& source, const QString& dest);
// Removes `backup` when it holds exactly the bytes of `document`: a job
// whose document the engine left as it was must not offer Undo for it.
// True when the backup was removed.
bool DropBackupOfUnchangedDocument(const QString& document, const QString& backup);
bool DirExists(const QString& path);
// The size of the file `path` in bytes, in 64 bits; -1 when it is no file
// (missing, or a folder) and, with `readable_only`, when it cannot be read
// either.
int64_t FileSize64(const QString& path, bool readable_only);
void ForceDirs(const QString& dir);
// Removes `dir` and everything in it without following links (a link to a
// folder is removed, not entered; a name that is no folder, a link to a file
// included, is left alone). Refuses "/" and the home folder (and folders
// that hold it) with a box. True when the folder is gone or never existed.
bool DeleteDirectoryTree(const QString& dir);
// Moves a file to the user's trash; false when it is no file or the trash
// cannot take it.
bool RecycleFile(const QString& file);
bool ResetWorkDirectory(const QString& dir);

}  // namespace app
