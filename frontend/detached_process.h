#pragma once

// Starting another program (a browser, an editor) that outlives this one.

#include <QString>
#include <QStringList>

namespace app {

// Starts `program` with `arguments`, without a shell, in a session of its own
// that this process never waits for. The program and every argument reach
// it as the bytes of the name (file_names.h): QProcess would spell a name
// that is no UTF-8 its own way and so hand over another file's name. A
// program named without a "/" is looked for on PATH. False when it could
// not be started.
bool StartDetachedProcess(const QString& program, const QStringList& arguments);

}  // namespace app
