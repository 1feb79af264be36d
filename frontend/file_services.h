#pragma once

// File-level rules of the program: backups and Undo, the checks before a
// job, recent files, and copying and deleting files and folders.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace app {

void RestoreBackups(const QString& file);
bool ValidateJob();
void LoadRecentFiles(QStringList& list);
void SaveRecentFiles(const QStringList& list);
void AddRecentFile(const QString& name, QStringList& list);
bool ListContains(const QStringList& list, const QString& text);
bool AllListedFilesExist(const QString& list_file);
// 0 when Dest holds a verified copy of Source afterwards, 255 otherwise
// (Dest then as it was).
uint8_t CopyFileWithOptions(const QString& source, const QString& dest);
bool DirExists(const QString& path);
void ForceDirs(const QString& dir);
bool DeleteDirectoryTree(const QString& dir);
bool RecycleFile(const QString& file);
bool ResetWorkDirectory(const QString& dir);

}  // namespace app
