#pragma once

// File names as this system stores them: byte strings, usually UTF-8 but not
// always (a Latin-1 "caf\xE9.htm" from an old archive is a valid name). Qt's
// own conversion turns every byte that is no UTF-8 into U+FFFD, so such a
// name read from a files list or the settings file would name a different
// file when written back or opened. Here each such byte becomes one unpaired
// surrogate (U+DC80..U+DCFF) instead, and back: the QString carries the
// bytes unchanged, and names that are UTF-8 convert exactly as Qt's do.
//
// Qt's file classes encode such a QString their own way, so the file tests
// below go through the bytes; use them for names that come from a list or
// the settings file.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class QUrl;
class QWidget;

namespace app {

QByteArray EncodeFileName(const QString& name);
QString DecodeFileName(const QByteArray& bytes);

// The local file a "file:" URL names, its percent-encoded bytes kept (Qt's
// own conversion turns those that are no UTF-8 into U+FFFD).
QString LocalFileName(const QUrl& url);

// A "file:" URL for the name that names the same bytes; the URL Qt makes
// itself when the name is UTF-8.
QUrl LocalFileUrl(const QString& name);

// The name as it can be shown: each byte that is no UTF-8 as U+FFFD.
QString DisplayFileName(const QString& name);

// stat(2) on the name's bytes, following links, as QFileInfo does.
bool NameIsFile(const QString& name);
bool NameIsDir(const QString& name);
// The size of a regular file, -1 when it is none (or, with `readable_only`,
// when it cannot be read).
int64_t NameFileSize(const QString& name, bool readable_only);
// The absolute path with links and "."/".." resolved; empty when the name
// does not exist.
QString NameCanonicalPath(const QString& name);
bool RemoveNamedFile(const QString& name);
// stat(2) succeeds: a file, folder or anything else, as QFileInfo::exists.
bool NameExists(const QString& name);

// Qt's absolutePath and absoluteFilePath go through its own encoding; these
// keep the bytes. The name made absolute (against the current folder) with
// "." and ".." taken out, links left as they are; empty for an empty name.
QString AbsoluteName(const QString& name);
// The folder of AbsoluteName(name).
QString NameFolder(const QString& name);
// The home folder as QDir::homePath names it ($HOME, else "/"), cleaned.
QString HomeFolder();
// The names in `folder` that are folders (`folders`) or files (otherwise),
// following links, hidden ones and "." and ".." left out, unsorted.
QStringList FolderEntries(const QString& folder, bool folders);

// A CR or LF in a name would break the settings file and files lists, both
// one name per line.
bool HasLineBreak(const QString& name);
// When `name` holds a line break, shows the error box naming it (owned by
// `owner`, or the active window) and returns true: the caller takes nothing.
bool RefuseLineBreakName(const QString& name, QWidget* owner = nullptr);

}  // namespace app
