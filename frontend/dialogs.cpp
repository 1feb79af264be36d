/*
 * Registers each modal window of the program under the name the main window uses to ask for it.
 * Each registration is a factory that builds a new instance for the given parent. Only
 * ProjFilePick receives more than its parent: a callback through which its chosen file reaches the
 * main window.
 */
#include "dialogs.h"

#include <QDialog>
#include <memory>

#include "asp_assistant.h"
#include "batch_job.h"
#include "confirm_dialog.h"
#include "files_list_builder.h"
#include "first_run.h"
#include "main_window.h"
#include "options_assistant.h"
#include "services.h"
#include "single_file_job.h"
#include "user_options.h"
#include "zip_repacker.h"

namespace app {

namespace {

// Windows that hand a file back to the main window reach it here.
void SetMainWindowCurrentFile(const QString& name) {
  // qobject_cast gives null when there is no main window or it is of another type; the name is
  // then dropped.
  if (auto* main = qobject_cast<MainMnu*>(MainWindowWidget())) main->SetCurrentFile(name);
}

}  // namespace

void RegisterProgramDialogs() {
  RegisterDialog(QStringLiteral("ASPWiz2"),
                 [](QWidget* parent) { return std::make_unique<ASPWiz2>(parent); });
  RegisterDialog(QStringLiteral("Filegauge"),
                 [](QWidget* parent) { return std::make_unique<Filegauge>(parent); });
  RegisterDialog(QStringLiteral("FirstTime"),
                 [](QWidget* parent) { return std::make_unique<FirstTime>(parent); });
  RegisterDialog(QStringLiteral("HTMLgauge"),
                 [](QWidget* parent) { return std::make_unique<HTMLgauge>(parent); });
  RegisterDialog(QStringLiteral("Optconfirm"),
                 [](QWidget* parent) { return std::make_unique<Optconfirm>(parent); });
  RegisterDialog(QStringLiteral("UserOptions"),
                 [](QWidget* parent) { return std::make_unique<UserOptions>(parent); });
  RegisterDialog(QStringLiteral("WizTagOpts"),
                 [](QWidget* parent) { return std::make_unique<WizTagOpts>(parent); });
  RegisterDialog(QStringLiteral("ZipRepacker"),
                 [](QWidget* parent) { return std::make_unique<ZipRepacker>(parent); });
  // The picker reports its choice through SetMainWindowCurrentFile, so it never handles the main
  // window itself.
  RegisterDialog(QStringLiteral("ProjFilePick"), [](QWidget* parent) {
    return std::make_unique<ProjFilePick>(parent, SetMainWindowCurrentFile);
  });
}

}  // namespace app
