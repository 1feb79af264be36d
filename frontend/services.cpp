#include "services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "detached_process.h"
#include "platform/program_dir.h"

namespace app {

namespace {

QPointer<QWidget> g_main_window;

// The widget a box belongs to when its caller names none: the modal dialog
// in front, else the active window, else the main window.
QWidget* DefaultOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return g_main_window.data();
}

// WEBBREVIX_MESSAGE_LOG names a file that receives every box instead of the
// screen (one line each: icon, caption, text with line feeds as "\n"); a
// question gets No, the answer that changes nothing. Lets a test start the
// real program where nobody can press a button.
bool LogInsteadOfShowing(const QString& caption, const QString& text, BoxIcon icon) {
  const QByteArray log = qgetenv("WEBBREVIX_MESSAGE_LOG");
  if (log.isEmpty()) return false;
  static const char* const kIconNames[] = {"information", "warning", "error", "question"};
  QFile file(QFile::decodeName(log));
  if (file.open(QIODevice::Append)) {
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    const QString line = QString::fromLatin1(kIconNames[static_cast<int>(icon)]) +
                         QLatin1Char('|') + caption + QLatin1Char('|') + flat +
                         QLatin1Char('\n');
    file.write(line.toUtf8());
  }
  return true;
}

class QtMessageService : public MessageService {
 public:
  int Show(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon,
           BoxButtons buttons) override {
    if (LogInsteadOfShowing(caption, text, icon))
      return buttons == BoxButtons::kOk ? kAnswerOk : kAnswerNo;
    // A box is never answered under the hourglass: the busy cursor of the
    // work that raised it steps aside while the box is up.
    int busy = 0;
    while (QApplication::overrideCursor() != nullptr) {
      QApplication::restoreOverrideCursor();
      ++busy;
    }
    const int answer = ShowBox(owner, caption, text, icon, buttons);
    for (int i = 0; i < busy; ++i) QApplication::setOverrideCursor(Qt::WaitCursor);
    return answer;
  }

 private:
  static int ShowBox(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon,
                     BoxButtons buttons) {
    QMessageBox box(owner != nullptr ? owner : DefaultOwner());
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
      case BoxIcon::kInformation: box.setIcon(QMessageBox::Information); break;
      case BoxIcon::kWarning: box.setIcon(QMessageBox::Warning); break;
      case BoxIcon::kError: box.setIcon(QMessageBox::Critical); break;
      case BoxIcon::kQuestion: box.setIcon(QMessageBox::Question); break;
    }
    if (buttons != BoxButtons::kOk) {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(buttons == BoxButtons::kYesNo ? QMessageBox::Yes : QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
      return box.exec() == QMessageBox::Yes ? kAnswerYes : kAnswerNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return kAnswerOk;
  }
};

// A save dialog that takes only a name in an existing folder: a name in a
// folder that does not exist is refused while the dialog is still open, and
// the user can correct it. The default suffix goes onto a name without an
// extension before the overwrite question.
class SaveDialog : public QFileDialog {
 public:
  SaveDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
      : QFileDialog(parent, caption, dir, filter) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
  }

  void accept() override {
    const QStringList chosen = selectedFiles();
    if (chosen.size() == 1) {
      const QFileInfo name(chosen.first());
      // A folder typed as the name is opened by the dialog itself.
      if (!name.isDir() && !QFileInfo(name.absolutePath()).isDir()) {
        Services().messages->Show(
            this, windowTitle(),
            name.filePath() +
                QStringLiteral("\nThe folder does not exist. Check the path and try again."),
            BoxIcon::kWarning, BoxButtons::kOk);
        return;
      }
    }
    QFileDialog::accept();
  }
};

class QtFileDialogs : public FileDialogs {
 public:
  QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter) override {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
  }
  QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override {
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, nullptr,
                                         QFileDialog::DontUseNativeDialog);
  }
  QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter, const QString& default_suffix) override {
    SaveDialog dialog(parent, caption, dir, filter);
    dialog.setDefaultSuffix(default_suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
  }
  QString ExistingDirectory(QWidget* parent, const QString& caption,
                            const QString& dir) override {
    return QFileDialog::getExistingDirectory(
        parent, caption, dir, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  }
};

class QtDesktopServices : public DesktopServices {
 public:
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
  bool StartDetached(const QString& program, const QStringList& arguments) override {
    return StartDetachedProcess(program, arguments);
  }
};

// No help content exists for this program, so help says where the help file
// would be instead of opening a viewer.
class NoHelpFileService : public HelpService {
 public:
  void ShowContext(QWidget* owner, int context) override {
    const QString help_file =
        QFile::decodeName(QByteArray::fromStdString(platform::ProgramDirectory())) +
        QStringLiteral("WebBrevix.hlp");
    Services().messages->Show(owner, QStringLiteral("WebBrevix help"),
                              QStringLiteral("No help file is installed (topic %1).\n"
                                             "The help file would be %2.")
                                  .arg(context)
                                  .arg(help_file),
                              BoxIcon::kInformation, BoxButtons::kOk);
  }
};

std::map<QString, DialogFactory>& Factories() {
  static std::map<QString, DialogFactory> factories;
  return factories;
}

class ModalDialogRunner : public DialogRunner {
 public:
  int Run(const QString& name, QWidget* parent) override {
    auto found = Factories().find(name);
    if (found == Factories().end()) {
      Services().messages->Show(parent, QStringLiteral("WebBrevix"),
                                QStringLiteral("This dialog is not available yet: %1").arg(name),
                                BoxIcon::kInformation, BoxButtons::kOk);
      return QDialog::Rejected;
    }
    std::unique_ptr<QDialog> dialog = found->second(parent);
    return dialog->exec();
  }
};

class ScreenMetrics : public DisplayMetrics {
 public:
  int LogicalDpiX() const override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchX()) : 96;
  }
  QRect ScreenGeometry() const override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  }
};

}  // namespace

MessageService& RealMessageService() {
  static QtMessageService service;
  return service;
}
FileDialogs& RealFileDialogs() {
  static QtFileDialogs service;
  return service;
}
DesktopServices& RealDesktopServices() {
  static QtDesktopServices service;
  return service;
}
HelpService& RealHelpService() {
  static NoHelpFileService service;
  return service;
}
DialogRunner& RealDialogRunner() {
  static ModalDialogRunner service;
  return service;
}
DisplayMetrics& RealDisplayMetrics() {
  static ScreenMetrics service;
  return service;
}

ServiceSet& Services() {
  static ServiceSet set{&RealMessageService(), &RealFileDialogs(),   &RealDesktopServices(),
                        &RealHelpService(),    &RealDialogRunner(), &RealDisplayMetrics()};
  return set;
}

void RegisterDialog(const QString& name, DialogFactory factory) {
  Factories()[name] = std::move(factory);
}

QWidget* MainWindowWidget() { return g_main_window.data(); }
void SetMainWindowWidget(QWidget* window) { g_main_window = window; }

}  // namespace app
