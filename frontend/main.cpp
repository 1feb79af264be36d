// WebBrevix: start-up of the desktop program.

#include <QApplication>
#include <QFile>

#include "app_settings.h"
#include "dialogs.h"
#include "hints.h"
#include "main_window.h"
#include "platform/host.h"
#include "platform/program_dir.h"
#include "services.h"
#include "single_instance.h"

namespace {

app::BoxIcon IconFor(platform::MessageBoxIcon icon) {
  switch (icon) {
    case platform::MessageBoxIcon::kError: return app::BoxIcon::kError;
    case platform::MessageBoxIcon::kWarning: return app::BoxIcon::kWarning;
    case platform::MessageBoxIcon::kQuestion: return app::BoxIcon::kQuestion;
    case platform::MessageBoxIcon::kInformation: break;
  }
  return app::BoxIcon::kInformation;
}

// The engine's message pump and its few boxes run through the program's own.
void InstallEngineHost() {
  platform::SetMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
  platform::SetMessageBoxHook([](std::string_view caption, std::string_view text,
                                 platform::MessageBoxIcon icon,
                                 platform::MessageBoxButtons buttons) {
    const bool yes_no = buttons == platform::MessageBoxButtons::kYesNo;
    const int answer = app::Services().messages->Show(
        nullptr, QString::fromLocal8Bit(caption.data(), static_cast<qsizetype>(caption.size())),
        QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())), IconFor(icon),
        yes_no ? app::BoxButtons::kYesNo : app::BoxButtons::kOk);
    if (!yes_no) return platform::MessageBoxResult::kOk;
    return answer == app::kAnswerYes ? platform::MessageBoxResult::kYes
                                     : platform::MessageBoxResult::kNo;
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("WebBrevix"));
  QApplication::setQuitOnLastWindowClosed(false);

  const QString folder = app::FromNativePath(platform::ProgramDirectory());
  app::SingleInstance instance;
  if (instance.Acquire(folder) == app::SingleInstance::Result::kHeldElsewhere) return 0;

  InstallEngineHost();

  // The engine reads its options from the registry instead of a file when
  // the path it is given contains "HKEY_": a settings file in such a folder
  // would be misread, so the program does not run there.
  if (folder.contains(QStringLiteral("HKEY_"))) {
    app::Services().messages->Show(
        nullptr, QStringLiteral("Program folder not usable"),
        QStringLiteral("WebBrevix cannot keep its settings in this folder, because its path "
                       "contains \"HKEY_\":\n%1\n\nMove the program to another folder.")
            .arg(folder),
        app::BoxIcon::kError, app::BoxButtons::kOk);
    return 1;
  }

  app::InstallHintFilter();
  app::RegisterProgramDialogs();
  app::MainMnu window;
  QObject::connect(&window, &app::MainMnu::Closed, &application, &QCoreApplication::quit);
  window.show();
  return application.exec();
}
