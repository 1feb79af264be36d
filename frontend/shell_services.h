#pragma once

// Handing work to other programs: documents to a browser, reports and files
// lists to a text editor, help topics to the help service. Programs start
// with an argument vector and an absolute target, never through a shell.

#include <QString>
#include <QStringList>

class QWidget;

namespace app {

void BrowseFile(const QString& target);
bool LaunchBrowser(QWidget* owner, const QString& target);
void OpenInEditor(QWidget* owner, const QString& file_name);
// The editor program for reports and lists; empty means the desktop's own
// handler for the file.
QString GetReportEditor();
QString GetReportFileName();
// Starts `program` with `arguments`, detached: 33 when it started, -1 when not.
int StartProcess(const QString& program, const QStringList& arguments);
// The default value of a key of the platform registry; empty when missing.
QString ReadRegDefault(const QString& root, const QString& subkey);
void ShowHelpContext(QWidget* owner, int context);

}  // namespace app
