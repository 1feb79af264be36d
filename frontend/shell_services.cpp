/*
 * Hands documents to a browser and reports or files lists to an editor, and reads the settings
 * that choose those programs. A configured program that exists as a file is started through
 * StartProcess; without one, the desktop's opener gets a URL. Targets reach either path absolute,
 * except web addresses, and failures are shown to the user in error boxes. Everything goes through
 * Services(), so tests can record launches and boxes without starting anything.
 */
#include "shell_services.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <string>

#include "app_settings.h"
#include "file_names.h"
#include "messages.h"
#include "platform/program_dir.h"
#include "platform/registry.h"
#include "services.h"

namespace app {

namespace {

bool IsWebAddress(const QString& target) {
  return target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// What a started program receives: a web address as it is, a local name
// made absolute. An absolute path starts with "/", so no program reads it
// as one of its options, and the started program's own working folder does
// not matter.
QString LaunchTarget(const QString& target) {
  return IsWebAddress(target) ? target : AbsoluteName(target);
}

// The desktop opener needs a URL: a web address is parsed as it stands, and any other target is
// made absolute and turned into a file URL.
QUrl LaunchUrl(const QString& target) {
  return IsWebAddress(target) ? QUrl(target) : LocalFileUrl(LaunchTarget(target));
}

void ShowErrorBox(QWidget* owner, const QString& caption, const QString& text) {
  Services().messages->Show(owner, caption, text, BoxIcon::kError, BoxButtons::kOk);
}

// Callers compare against 32: LaunchBrowser treats below 32 as failure and OpenInEditor treats
// above 32 as started, so 33 and -1 fall on the right side of both tests.
constexpr int kStarted = 33;
constexpr int kNotStarted = -1;

}  // namespace

// The main window owns any box, and LaunchBrowser's result is dropped because it reports its own
// failures.
void BrowseFile(const QString& target) {
  const QString& browser = AppSettings.DefaultBrowser;
  if (NameIsFile(browser)) {
    LaunchBrowser(MainWindowWidget(), target);
    return;
  }
  // The command registered for web addresses is deliberately not used: it
  // is a command line for a shell, and the desktop's opener finds the
  // browser by itself.
  if (!Services().desktop->OpenUrl(LaunchUrl(target))) ShowError(target, 15);
}

// Returns true whenever a browser file is configured, even if the start failed; that failure only
// shows the box. False means no browser file is configured.
bool LaunchBrowser(QWidget* owner, const QString& target) {
  const QString& browser = AppSettings.DefaultBrowser;
  if (NameIsFile(browser)) {
    if (StartProcess(browser, {LaunchTarget(target)}) < 32) {
      ShowErrorBox(owner, QStringLiteral("File load failed"),
                   QStringLiteral(
                       "Application was unable to launch the specified file into your browser. "
                       "If closing the browser or restarting Windows does not solve this problem, "
                       "you may need to reinstall your default browser or install a recent "
                       "version 32 bit Web browser."));
    }
    return true;
  }
  // The shown name is the text after the last slash, e.g. "docs/a.html" gives "a.html"; with no
  // slash, lastIndexOf gives -1 and the whole target is shown.
  const QString name = target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
  ShowErrorBox(owner, QStringLiteral("File load failed"),
               QStringLiteral("Unable to load ") + name +
                   QStringLiteral(". No browser could be found either as a default browser or as "
                                  "a system default browser."));
  return false;
}

void OpenInEditor(QWidget* owner, const QString& file_name) {
  QString target;
  // Only a ".lst" suffix, in any letter case, marks a files list.
  if (QFileInfo(file_name).suffix().compare(QLatin1String("LST"), Qt::CaseInsensitive) == 0) {
    if (!NameIsFile(file_name)) {
      ShowErrorBox(owner, QStringLiteral("Files list not found...aborting"),
                   QStringLiteral("The currently specified list (") + file_name +
                       QStringLiteral(") could not be found...unable to load into default "
                                      "editor."));
      return;
    }
    target = file_name;
  } else {
    // Any other name, none included, means the latest report.
    target = GetReportFileName();
    if (target.isEmpty() || !NameIsFile(target)) {
      ShowErrorBox(owner, QStringLiteral("Report not found...aborting"),
                   QStringLiteral("Either no compression report has been created for the current "
                                  "file or list, or the last-generated report does not exist."));
      return;
    }
  }

  const QString editor = GetReportEditor();
  // QFileInfo would spell a name that is no UTF-8 its own way.
  const QString absolute = QDir::current().absoluteFilePath(target);
  // An empty editor means no usable ExternalEditor setting, so the desktop's handler for the file
  // type opens it.
  const bool started = editor.isEmpty() ? Services().desktop->OpenUrl(LocalFileUrl(absolute))
                                        : StartProcess(editor, {absolute}) > 32;
  if (!started) {
    ShowErrorBox(owner, QStringLiteral("Unable to load file"),
                 QStringLiteral("Unable to load default text editor application. Either reinstall "
                                "Notepad with or verify your current file associations for your "
                                "default text editor."));
  }
}

QString GetReportEditor() {
  const QString editor = ini::ReadString("General Options", "ExternalEditor");
  if (NameIsFile(editor)) return editor;
  return {};
}

QString GetReportFileName() {
  const QString last = ini::ReadString("Report Options", "LastReport");
  if (!last.isEmpty()) {
    const qsizetype slash = last.lastIndexOf(QLatin1Char('/'));
    // The remembered report is kept if its folder still exists, even when the file is gone; e.g.
    // "/home/u/r/rep.txt" checks "/home/u/r/". A name with no slash always falls back.
    if (slash >= 0 && NameIsDir(last.left(slash + 1))) return last;
  }
  return FromNativePath(platform::ProgramDirectory()) + QStringLiteral("optrpt.txt");
}

int StartProcess(const QString& program, const QStringList& arguments) {
  return Services().desktop->StartDetached(program, arguments) ? kStarted : kNotStarted;
}

QString ReadRegDefault(const QString& root, const QString& subkey) {
  namespace reg = platform::registry;
  // An unknown root name, a missing key or a value that is not a string each give an empty result
  // rather than an error.
  const std::optional<reg::Root> root_key = reg::RootFromName(root.toStdString());
  if (!root_key) return {};
  const std::optional<reg::Key> key = reg::OpenKey(*root_key, NativePath(subkey).toStdString());
  if (!key) return {};
  const std::optional<reg::Value> value = reg::QueryValue(*key, "");
  if (!value || value->type != reg::ValueType::kString) return {};
  const std::string& data = value->data;
  // The text ends at the first NUL, so a stored terminator and anything after it are dropped; with
  // no NUL, find gives npos and the whole value is kept.
  return FromNativePath(data.substr(0, data.find('\0')));
}

void ShowHelpContext(QWidget* owner, int context) {
  Services().help->ShowContext(owner, context);
}

}  // namespace app
