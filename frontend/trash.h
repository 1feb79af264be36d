#pragma once

// The user's trash as the desktop keeps it (the freedesktop.org layout:
// "files" and "info" folders), reached by a file's name bytes, so that a
// name that is no UTF-8 goes there under its own bytes and comes back to
// the same name.

#include <QByteArray>

namespace app {

// Moves the file or link `path` into the trash: the trash under the user's
// data folder, or, for a file on another file system, the ".Trash-UID"
// folder at the top of that file system. False (and the file where it
// was) when no trash can take it.
bool MoveToTrash(const QByteArray& path);

}  // namespace app
