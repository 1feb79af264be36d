#pragma once

// The program's doors to the desktop: message boxes, file dialogs, the
// browser and other programs, help, modal dialogs and the display. Every
// window reaches them through Services(), so tests put recording doubles in
// their place and drive the real widgets without a person at the screen.

#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>

class QDialog;
class QWidget;

namespace app {

// Message box answers, with the values callers compare against.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

enum class BoxIcon { kInformation, kWarning, kError, kQuestion };
// kYesNoDefaultNo: a question whose Yes throws work away; Return answers No.
enum class BoxButtons { kOk, kYesNo, kYesNoDefaultNo };

class MessageService {
 public:
  virtual ~MessageService() = default;
  // Shows a modal box and returns kAnswerOk, kAnswerYes or kAnswerNo. The
  // text is shown as plain text, never as markup. A null owner means the
  // program's main window.
  virtual int Show(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon,
                   BoxButtons buttons) = 0;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Each returns the chosen absolute path, or an empty text when cancelled.
  virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter) = 0;
  virtual QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) = 0;
  // `default_suffix` (without the dot) is added before the overwrite
  // question, so the question is about the name that is really written.
  // A name in a folder that does not exist is refused while the dialog is
  // still open.
  virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter, const QString& default_suffix) = 0;
  virtual QString ExistingDirectory(QWidget* parent, const QString& caption,
                                    const QString& dir) = 0;
};

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  // Opens a local file or web address with the desktop's own handler.
  virtual bool OpenUrl(const QUrl& url) = 0;
  // Starts `program` with an argument vector, detached, without a shell.
  virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
};

class HelpService {
 public:
  virtual ~HelpService() = default;
  virtual void ShowContext(QWidget* owner, int context) = 0;
};

class DialogRunner {
 public:
  virtual ~DialogRunner() = default;
  // Opens the program's modal dialog called `name` (its objectName) and
  // returns its result (QDialog::Accepted or Rejected).
  virtual int Run(const QString& name, QWidget* parent) = 0;
};

class DisplayMetrics {
 public:
  virtual ~DisplayMetrics() = default;
  // Pixels per logical inch, horizontally (96 is the normal setting).
  virtual int LogicalDpiX() const = 0;
  // The screen's available area.
  virtual QRect ScreenGeometry() const = 0;
};

struct ServiceSet {
  MessageService* messages = nullptr;
  FileDialogs* file_dialogs = nullptr;
  DesktopServices* desktop = nullptr;
  HelpService* help = nullptr;
  DialogRunner* dialogs = nullptr;
  DisplayMetrics* display = nullptr;
};

// The services in force: the real ones unless a test installed others.
ServiceSet& Services();

// The real implementations.
MessageService& RealMessageService();
FileDialogs& RealFileDialogs();
DesktopServices& RealDesktopServices();
HelpService& RealHelpService();
DialogRunner& RealDialogRunner();
DisplayMetrics& RealDisplayMetrics();

// Dialogs the real runner knows; a name without a factory shows an
// information box that the dialog is not available yet.
using DialogFactory = std::function<std::unique_ptr<QDialog>(QWidget* parent)>;
void RegisterDialog(const QString& name, DialogFactory factory);

// The program's main window, the owner of catalogue boxes (null before it exists).
QWidget* MainWindowWidget();
void SetMainWindowWidget(QWidget* window);

}  // namespace app
