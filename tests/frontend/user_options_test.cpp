// The user options assistant on a settings file written by each test: opening
// and closing writes nothing, each control writes its own key and the
// settings record, the backup warning, the report page's enabling, the pages
// and every way of closing.

#include "user_options.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <map>
#include <memory>

#include "app_settings.h"
#include "ellipsis_edit.h"
#include "fake_services.h"
#include "hints.h"
#include "save_dialog_driver.h"
#include "services.h"

using app::AppSettings;
using fakes::ProgramFixture;

namespace {

// Every key the assistant shows, each away from its default, plus lines of
// other owners that must survive untouched.
const QByteArray kAllChanged =
    "[General Options]\r\nUsedOnce=1\r\nExpertMode=1\r\nBoldFonts=0\r\nUseExternalEditor=0\r\n"
    "[Backup Options]\r\nCompressSource=0\r\nCreateBackup=0\r\nOverwritePrompt=0\r\n"
    "[Report Options]\r\nWriteDetailedStats=1\r\nOutputReport=0\r\nStatisticsByFile=0\r\n"
    "AppendReports=1\r\n[Tag Options]\r\nStrongToB=1\r\n";
// Only the first-run mark: every other key reads as its default.
const QByteArray kDefaults = "[General Options]\r\nUsedOnce=1\r\n";

using Field = bool app::AppSettingsRecord::*;
// Maps the field names used in data rows to AppSettingsRecord members, so a row can name a field
// and the test compares it through .*. at() throws on an unknown name. BriefReport has no key of
// its own; it is written as WriteDetailedStats.
const std::map<QString, Field> kFields = {
    {QStringLiteral("ExpertMode"), &app::AppSettingsRecord::ExpertMode},
    {QStringLiteral("BoldFonts"), &app::AppSettingsRecord::BoldFonts},
    {QStringLiteral("UseExternalEditor"), &app::AppSettingsRecord::UseExternalEditor},
    {QStringLiteral("CompressSource"), &app::AppSettingsRecord::CompressSource},
    {QStringLiteral("CreateBackup"), &app::AppSettingsRecord::CreateBackup},
    {QStringLiteral("OverwritePrompt"), &app::AppSettingsRecord::OverwritePrompt},
    {QStringLiteral("OutputReport"), &app::AppSettingsRecord::OutputReport},
    {QStringLiteral("BriefReport"), &app::AppSettingsRecord::BriefReport},
    {QStringLiteral("StatisticsByFile"), &app::AppSettingsRecord::StatisticsByFile},
    {QStringLiteral("AppendReports"), &app::AppSettingsRecord::AppendReports},
};

// Records what the settings file held when each box came up.
class FileAtBox : public fakes::Messages {
 public:
  QList<QByteArray> file_at_box;
  int Show(QWidget* owner, const QString& caption, const QString& text, app::BoxIcon icon,
           app::BoxButtons buttons) override {
    // The file is read before delegating to the base, so each snapshot shows the settings as they
    // stood when the box appeared.
    file_at_box << ProgramFixture::ReadFile(AppSettings.IniPath);
    return Messages::Show(owner, caption, text, icon, buttons);
  }
};

}  // namespace

// init gives each test a fresh ProgramFixture. cleanup destroys the dialog first, then switches
// hints off, then drops the fixture the dialog was opened over.
class UserOptionsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ProgramFixture> fx_;
  std::unique_ptr<app::UserOptions> dlg_;

  // Writes the settings file, loads it as the program does at start, and
  // opens the assistant on it.
  void Open(const QByteArray& ini) {
    // Settings are loaded before the dialog is built, so its controls start from this file's
    // values.
    ProgramFixture::WriteFile(fx_->IniPath(), ini);
    QVERIFY(app::LoadSettings());
    dlg_ = std::make_unique<app::UserOptions>();
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
  }

  template <class T>
  T* W(const QString& name) const {
    T* widget = dlg_->findChild<T*>(name);
    // A missing name aborts the whole run here instead of failing later on a null pointer.
    if (widget == nullptr) qFatal("no widget %s", qPrintable(name));
    return widget;
  }
  // QAbstractButton covers check boxes, radio buttons and push buttons alike.
  QAbstractButton* B(const QString& name) const { return W<QAbstractButton>(name); }
  bool Enabled(const char* name) const { return W<QWidget>(QLatin1String(name))->isEnabled(); }
  QByteArray File() const { return ProgramFixture::ReadFile(fx_->IniPath()); }

  // Closes the assistant the way the row names.
  void CloseBy(const QString& how) {
    // Assumes page 1. The third click lands on page 3, where the Next button reads Close and
    // closes the dialog.
    if (how == QLatin1String("Close")) {
      B(QStringLiteral("bNext"))->click();
      B(QStringLiteral("bNext"))->click();
      B(QStringLiteral("bNext"))->click();
    } else if (how == QLatin1String("Esc")) {
      QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    } else {
      // Any other row text stands for the close box.
      dlg_->close();
    }
  }

 private slots:
  void init() { fx_ = std::make_unique<ProgramFixture>(); }
  void cleanup() {
    dlg_.reset();
    app::SetHintsEnabled(false);
    fx_.reset();
  }

  void openingAndClosingWritesNothing_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("how");
    // Each closing way is run on both files, which makes six rows.
    for (const char* how : {"Close", "Esc", "close box"}) {
      QTest::addRow("defaults, %s", how) << kDefaults << QString::fromLatin1(how);
      QTest::addRow("all changed, %s", how) << kAllChanged << QString::fromLatin1(how);
    }
  }
  void openingAndClosingWritesNothing() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, how);
    Open(ini);
    const app::AppSettingsRecord before = AppSettings;
    // Walk the pages both ways too: moving writes nothing either.
    B(QStringLiteral("bNext"))->click();
    B(QStringLiteral("bNext"))->click();
    B(QStringLiteral("bBack"))->click();
    B(QStringLiteral("bBack"))->click();
    CloseBy(how);
    QVERIFY(!dlg_->isVisible());
    // Byte for byte: even rewriting the same values would fail this check.
    QCOMPARE(File(), ini);
    QVERIFY(fx_->messages.boxes.empty());
    // The values in memory must also be unchanged, not only the file.
    for (const auto& [name, field] : kFields) QCOMPARE(AppSettings.*field, before.*field);
  }

  void controlsShowTheSettings_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("changed");
    QTest::newRow("defaults") << kDefaults << false;
    QTest::newRow("all changed") << kAllChanged << true;
  }
  // kAllChanged moves every key off its default, so each control is either in the changed state or
  // its opposite. rCopy follows CompressSource=0, DetReport follows WriteDetailedStats=1, and
  // cODrag is unchecked whatever the file holds.
  void controlsShowTheSettings() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, changed);
    Open(ini);
    QCOMPARE(B("cExpertMode")->isChecked(), changed);
    QCOMPARE(B("cBold")->isChecked(), changed);
    QCOMPARE(B("cEditor")->isChecked(), !changed);
    QCOMPARE(Enabled("eEditor"), !changed);
    QCOMPARE(Enabled("lEditor"), !changed);
    QCOMPARE(B("rSource")->isChecked(), !changed);
    QCOMPARE(B("rCopy")->isChecked(), changed);
    QCOMPARE(B("cBack")->isChecked(), !changed);
    // cBack is both unchecked and disabled on the changed file, where rCopy is chosen.
    QCOMPARE(Enabled("cBack"), !changed);
    QCOMPARE(B("cOverwritePrompt")->isChecked(), !changed);
    QCOMPARE(B("MakeReport")->isChecked(), !changed);
    QCOMPARE(B("StdReport")->isChecked(), !changed);
    QCOMPARE(B("DetReport")->isChecked(), changed);
    QCOMPARE(B("rStatByFile")->isChecked(), !changed);
    QCOMPARE(B("rStatByJob")->isChecked(), changed);
    QCOMPARE(B("cAppend")->isChecked(), changed);
    QVERIFY(!B("cODrag")->isChecked());
  }

  void eachControlWritesItsKey_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("value");
    const QString general = QStringLiteral("General Options");
    const QString backup = QStringLiteral("Backup Options");
    const QString report = QStringLiteral("Report Options");
    // One control; after is its field's value after one click on the defaults file.
    struct Row {
      const char* control;
      QString section;
      const char* key;
      const char* field;
      bool radio;
      bool after;  // the field after a click on the file of defaults
    };
    const Row rows[] = {
        {"cExpertMode", general, "ExpertMode", "ExpertMode", false, true},
        {"cBold", general, "BoldFonts", "BoldFonts", false, false},
        {"cEditor", general, "UseExternalEditor", "UseExternalEditor", false, false},
        {"rCopy", backup, "CompressSource", "CompressSource", true, false},
        {"rSource", backup, "CompressSource", "CompressSource", true, true},
        {"cOverwritePrompt", backup, "OverwritePrompt", "OverwritePrompt", false, false},
        {"MakeReport", report, "OutputReport", "OutputReport", false, false},
        {"DetReport", report, "WriteDetailedStats", "BriefReport", true, false},
        {"StdReport", report, "WriteDetailedStats", "BriefReport", true, true},
        {"rStatByJob", report, "StatisticsByFile", "StatisticsByFile", true, false},
        {"rStatByFile", report, "StatisticsByFile", "StatisticsByFile", true, true},
        {"cAppend", report, "AppendReports", "AppendReports", false, true},
    };
    for (const Row& row : rows) {
      // Brief reports are stored as their inverse, "detailed".
      const bool inverted = QLatin1String(row.key) == QLatin1String("WriteDetailedStats");
      for (const bool defaults : {true, false}) {
        // A check box toggles; a radio button is on after a click, whether it
        // was on before or not (a click on the one already on changes
        // nothing and writes nothing).
        const bool value = row.radio || defaults ? row.after : !row.after;
        QTest::addRow("%s, %s", row.control, defaults ? "defaults" : "all changed")
            << (defaults ? kDefaults : kAllChanged) << QString::fromLatin1(row.control)
            << row.section << QString::fromLatin1(row.key)
            << QString::number(value != inverted ? 1 : 0) << QString::fromLatin1(row.field)
            << value;
      }
    }
  }
  void eachControlWritesItsKey() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, control);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, written);
    QFETCH(QString, field);
    QFETCH(bool, value);
    Open(ini);
    // Report page controls are disabled while reports are off; turn them on
    // first where needed, then look only at what the control itself wrote.
    if (!B(control)->isEnabled()) B("MakeReport")->click();
    QVERIFY(B(control)->isEnabled());
    // A radio that is already on changes nothing, so the whole file must stay as it was. An
    // example is rSource on defaults.
    const bool already_on = qobject_cast<QRadioButton*>(B(control)) && B(control)->isChecked();
    const QByteArray before = File();
    B(control)->click();
    if (already_on)
      QCOMPARE(File(), before);
    else
      QCOMPARE(app::ini::ReadString(section.toLatin1().constData(), key.toLatin1().constData()),
               written);
    // The field in memory must follow the write as well.
    QCOMPARE(AppSettings.*kFields.at(field), value);
    QVERIFY(fx_->messages.boxes.empty());
  }

  // A screen reader chooses through the accessibility action, which sets
  // the state without a click: the choice applies all the same.
  void choiceThroughTheAccessibilityAction_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("value");
    QTest::newRow("rCopy") << 2 << "rCopy" << QByteArray("CompressSource=0") << "CompressSource"
                           << false;
    QTest::newRow("DetReport") << 3 << "DetReport" << QByteArray("WriteDetailedStats=1")
                               << "BriefReport" << false;
    QTest::newRow("rStatByJob") << 3 << "rStatByJob" << QByteArray("StatisticsByFile=0")
                                << "StatisticsByFile" << false;
    QTest::newRow("cExpertMode") << 1 << "cExpertMode" << QByteArray("ExpertMode=1") << "ExpertMode"
                                 << true;
    QTest::newRow("cAppend") << 3 << "cAppend" << QByteArray("AppendReports=1") << "AppendReports"
                             << true;
  }
  void choiceThroughTheAccessibilityAction() {
    QFETCH(int, page);
    QFETCH(QString, control);
    QFETCH(QByteArray, written);
    QFETCH(QString, field);
    QFETCH(bool, value);
    Open(kDefaults);
    // Page n is reached with n - 1 Next clicks.
    for (int n = 1; n < page; ++n) B(QStringLiteral("bNext"))->click();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(B(control));
    QVERIFY(accessible != nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    QVERIFY(actions != nullptr);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // The toggle action sets the checked state without a click.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(B(control)->isChecked());
    QVERIFY2(File().contains(written), File().constData());
    QCOMPARE(AppSettings.*kFields.at(field), value);
    // Choosing rCopy this way must also disable cBack, as a click does.
    if (control == QLatin1String("rCopy")) QVERIFY(!Enabled("cBack"));
  }

  void backupSwitch_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("warned");
    // On defaults the source is compressed in place and backups are on, so unchecking them warns.
    // The second row starts with backups off, so checking them again warns nothing.
    QTest::newRow("unchecked while compressing in place")
        << kDefaults << QByteArray("CreateBackup=0") << true;
    QTest::newRow("checked again") << QByteArray("[Backup Options]\r\nCreateBackup=0\r\n")
                                   << QByteArray("CreateBackup=1") << false;
  }
  void backupSwitch() {
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, written);
    QFETCH(bool, warned);
    FileAtBox messages;
    // Replaces the fixture's message box service before the dialog opens, so every box goes
    // through the snapshotting subclass.
    app::Services().messages = &messages;
    Open(ini);
    B("cBack")->click();
    QVERIFY(File().contains(written));
    // The field follows the written digit: "CreateBackup=1" means true.
    QCOMPARE(AppSettings.CreateBackup, written.endsWith('1'));
    QCOMPARE(messages.boxes.size(), warned ? size_t{1} : size_t{0});
    if (!warned) return;
    const fakes::Box& box = messages.boxes.front();
    QCOMPARE(box.owner, dlg_.get());
    QCOMPARE(box.caption, QStringLiteral("Backups disabled"));
    QCOMPARE(box.icon, app::BoxIcon::kWarning);
    QVERIFY(box.text.startsWith(QStringLiteral("WARNING: Backup mode is now disabled")));
    QVERIFY(box.text.contains(QStringLiteral("documents.\n\nIt is strongly recommended")));
    // The warning reports a change already made.
    QVERIFY(messages.file_at_box.front().contains(written));
  }

  void backupFollowsTheTarget() {
    Open(kDefaults);
    B("rCopy")->click();
    QVERIFY(!Enabled("cBack"));
    B("cBack")->click();  // a disabled box takes no click
    // Still empty, since kDefaults has no backup key and the disabled box wrote none.
    QCOMPARE(app::ini::ReadString("Backup Options", "CreateBackup"), QString());
    B("rSource")->click();
    QVERIFY(Enabled("cBack"));
  }

  void reportPageEnabling_data() {
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("click");
    QTest::addColumn<bool>("choices");  // the four report radios and cAppend
    QTest::addColumn<bool>("name");     // lReportName and eReportName
    // The choices follow OutputReport alone. The name controls need both reports and appending on.
    // Rows with a click apply it after opening.
    QTest::newRow("reports, no append") << true << false << "" << true << false;
    QTest::newRow("reports, append") << true << true << "" << true << true;
    QTest::newRow("no reports, append") << false << true << "" << false << false;
    QTest::newRow("no reports, no append") << false << false << "" << false << false;
    QTest::newRow("reports switched off") << true << true << "MakeReport" << false << false;
    QTest::newRow("reports switched on") << false << true << "MakeReport" << true << true;
    QTest::newRow("append switched on") << true << false << "cAppend" << true << true;
    QTest::newRow("append switched off") << true << true << "cAppend" << true << false;
  }
  void reportPageEnabling() {
    QFETCH(bool, report);
    QFETCH(bool, append);
    QFETCH(QString, click);
    QFETCH(bool, choices);
    QFETCH(bool, name);
    // The bools go into the file as 1 or 0.
    Open("[Report Options]\r\nOutputReport=" + QByteArray::number(report) +
         "\r\nAppendReports=" + QByteArray::number(append) + "\r\n");
    if (!click.isEmpty()) B(click)->click();
    for (const char* control : {"StdReport", "DetReport", "rStatByJob", "rStatByFile", "cAppend"})
      QVERIFY2(Enabled(control) == choices, control);
    QCOMPARE(Enabled("lReportName"), name);
    QCOMPARE(Enabled("eReportName"), name);
  }

  void reportNameIsReadAfresh() {
    Open(kDefaults);
    auto* edit = W<controls::ElipsisEdit>(QStringLiteral("eReportName"));
    // With no LastReport in the file, the edit shows optrpt.txt in the program folder.
    QCOMPARE(edit->text(), fx_->ProgramDir() + QStringLiteral("optrpt.txt"));
    // Another window names a new report while the assistant is open.
    const QString other = fx_->Path(QStringLiteral("site-report.txt"));
    app::ini::WriteString("Report Options", "LastReport", other);
    // Toggling MakeReport (off here, since reports default to on) makes the edit re-read
    // LastReport.
    B("MakeReport")->click();
    QCOMPARE(edit->text(), other);
  }

  void reportRadioPairsAreIndependent() {
    Open(kDefaults);
    QVERIFY(B("StdReport")->isChecked());
    QVERIFY(B("rStatByFile")->isChecked());
    // The two radio pairs form separate groups, so a click in one pair never unchecks the other
    // pair.
    B("DetReport")->click();
    QVERIFY(!B("StdReport")->isChecked());
    QVERIFY(B("rStatByFile")->isChecked());
    B("rStatByJob")->click();
    QVERIFY(!B("rStatByFile")->isChecked());
    QVERIFY(B("DetReport")->isChecked());
    B("StdReport")->click();
    QVERIFY(B("rStatByJob")->isChecked());
    // The keyboard moves within a pair only.
    B("bNext")->click();
    B("bNext")->click();
    dlg_->activateWindow();
    B("rStatByJob")->setFocus();
    // Down from rStatByJob moves within its pair to rStatByFile and leaves StdReport alone.
    QTest::keyClick(W<QWidget>(QStringLiteral("rStatByJob")), Qt::Key_Down);
    QVERIFY(B("rStatByFile")->isChecked());
    QVERIFY(B("StdReport")->isChecked());
    // A keyboard move writes its key just as a click does.
    QCOMPARE(app::ini::ReadString("Report Options", "StatisticsByFile"), QStringLiteral("1"));
    QCOMPARE(app::ini::ReadString("Report Options", "WriteDetailedStats"), QStringLiteral("0"));
  }

  void editorChoice_data() {
    QTest::addColumn<QString>("chosen");  // relative to the fixture; empty is Cancel
    QTest::addColumn<bool>("program");    // made executable
    QTest::addColumn<bool>("taken");
    QTest::newRow("a program") << "bin/editor" << true << true;
    QTest::newRow("cancelled") << "" << false << false;
    QTest::newRow("not a program") << "notes.txt" << false << false;
  }
  void editorChoice() {
    QFETCH(QString, chosen);
    QFETCH(bool, program);
    QFETCH(bool, taken);
    Open(kDefaults);
    QString path;
    if (!chosen.isEmpty()) {
      path = fx_->Path(chosen);
      // Both files get a script line, but only the "a program" row is made executable.
      ProgramFixture::WriteFile(path, "#!/bin/sh\n");
      if (program) QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    // The fake dialog answers with this path; an empty path stands for Cancel.
    fx_->file_dialogs.Next(path);
    auto* edit = W<controls::ElipsisEdit>(QStringLiteral("eEditor"));
    const QString shown = edit->text();
    edit->ElipsisButton()->click();
    QCOMPARE(fx_->file_dialogs.calls.size(), size_t{1});
    QCOMPARE(fx_->file_dialogs.calls.front().kind, QStringLiteral("open"));
    QCOMPARE(fx_->file_dialogs.calls.front().caption,
             QStringLiteral("Select editor or report browser application:"));
    if (taken) {
      QCOMPARE(app::ini::ReadString("General Options", "ExternalEditor"), path);
      QCOMPARE(AppSettings.ExternalEditor, path);
      QCOMPARE(edit->text(), path);
      QVERIFY(fx_->messages.boxes.empty());
    } else {
      QCOMPARE(File(), kDefaults);
      QCOMPARE(edit->text(), shown);
      // Cancel shows no box; a chosen file that is not executable shows exactly one.
      QCOMPARE(fx_->messages.boxes.size(), chosen.isEmpty() ? size_t{0} : size_t{1});
    }
  }

  void reportNameChoice_data() {
    QTest::addColumn<QString>("chosen");
    QTest::newRow("a new file") << "reports/site.txt";
    QTest::newRow("cancelled") << "";
  }
  void reportNameChoice() {
    QFETCH(QString, chosen);
    // With reports on by default and AppendReports=1, the report name controls are enabled.
    Open("[Report Options]\r\nAppendReports=1\r\n");
    // The folder exists, so the chosen name lies in a real folder.
    QDir().mkpath(fx_->Path(QStringLiteral("reports")));
    const QString path = chosen.isEmpty() ? QString() : fx_->Path(chosen);
    fx_->file_dialogs.Next(path);
    auto* edit = W<controls::ElipsisEdit>(QStringLiteral("eReportName"));
    const QString shown = edit->text();
    edit->ElipsisButton()->click();
    QCOMPARE(fx_->file_dialogs.calls.size(), size_t{1});
    const fakes::FileDialogs::Call& call = fx_->file_dialogs.calls.front();
    // A name for reports still to come: a save dialog, no existing file needed.
    QCOMPARE(call.kind, QStringLiteral("save"));
    QCOMPARE(call.filter, QStringLiteral("Text files (*.txt)"));
    // No default suffix is set, so a name is taken without one being added.
    QCOMPARE(call.default_suffix, QString());
    if (path.isEmpty()) {
      QCOMPARE(File(), QByteArray("[Report Options]\r\nAppendReports=1\r\n"));
      QCOMPARE(edit->text(), shown);
    } else {
      QCOMPARE(app::ini::ReadString("Report Options", "LastReport"), path);
      QCOMPARE(edit->text(), path);
    }
  }

  // Through the program's real save dialog: the report name is taken as
  // typed, and a folder that does not exist is refused while choosing.
  void reportNameThroughTheSaveDialog_data() {
    QTest::addColumn<QString>("typed");  // relative to the fixture root
    QTest::addColumn<bool>("refused");
    // A dot in a folder name must not be treated as the file's extension; the name is taken as
    // typed.
    QTest::newRow("dot in a folder") << "Rep.2024/week1" << false;
    QTest::newRow("no dot") << "reports/week1" << false;
    QTest::newRow("missing folder") << "missing/week1" << true;
  }
  void reportNameThroughTheSaveDialog() {
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    const QByteArray ini = "[Report Options]\r\nAppendReports=1\r\n";
    Open(ini);
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("reports"))));
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("Rep.2024"))));
    // Swaps in the real file dialogs, so the driver below can find an actual QFileDialog.
    app::Services().file_dialogs = &app::RealFileDialogs();
    const QString path = fx_->Path(typed);
    auto* edit = W<controls::ElipsisEdit>(QStringLiteral("eReportName"));
    const QString shown = edit->text();
    // The poll must start before the click, because the click blocks inside the modal dialog's
    // event loop, where the timer then fires.
    const auto answer = fakes::TypeIntoNextSaveDialog(path);
    edit->ElipsisButton()->click();
    QVERIFY(answer->shown);
    QCOMPARE(answer->refused, refused);
    if (refused) {
      // The refusal shows one box, with the dialog's own caption, while the choice is still being
      // made.
      QCOMPARE(fx_->messages.boxes.size(), size_t{1});
      QCOMPARE(fx_->messages.boxes.front().caption,
               QStringLiteral("Select compression report file:"));
      QCOMPARE(File(), ini);
      QCOMPARE(edit->text(), shown);
    } else {
      QVERIFY(fx_->messages.boxes.empty());
      QCOMPARE(app::ini::ReadString("Report Options", "LastReport"), path);
      QCOMPARE(edit->text(), path);
    }
  }

  void pages() {
    Open(kDefaults);
    QPushButton* next = W<QPushButton>(QStringLiteral("bNext"));
    QPushButton* back = W<QPushButton>(QStringLiteral("bBack"));
    // Checks the page index, that only that page's pWizN is visible, the Next text and whether
    // Back is enabled. The help log is cleared first, so each check expects exactly one help call
    // with that page's context.
    const auto expect = [&](int page, const char* next_text, bool back_on, int help) {
      QCOMPARE(dlg_->Page(), page);
      for (int n = 1; n <= 3; ++n)
        QCOMPARE(W<QWidget>(QStringLiteral("pWiz%1").arg(n))->isVisible(), n == page);
      QCOMPARE(next->text(), QString::fromLatin1(next_text));
      QCOMPARE(back->isEnabled(), back_on);
      fx_->help.calls.clear();
      B("bHelp")->click();
      QCOMPARE(fx_->help.calls.size(), size_t{1});
      QCOMPARE(fx_->help.calls.front().context, help);
    };
    expect(1, "&Next >", false, 20000);
    next->click();
    expect(2, "&Next >", true, 20200);
    next->click();
    expect(3, "&Close", true, 20100);
    back->click();
    expect(2, "&Next >", true, 20200);
    back->click();
    expect(1, "&Next >", false, 20000);
    // From page 1, three Next clicks end on Close, which accepts the dialog.
    next->click();
    next->click();
    next->click();
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(dlg_->result(), int(QDialog::Accepted));
  }

  void escape_data() {
    QTest::addColumn<bool>("close_on_escape");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("closes");
    QTest::newRow("off, page 1") << false << 1 << true;
    QTest::newRow("off, page 3") << false << 3 << true;
    // With CloseOnEscape on, Esc acts as Next on page 1. On page 3 it closes, like the Close
    // button there. With it off, Esc closes on any page.
    QTest::newRow("on, page 1: Next") << true << 1 << false;
    QTest::newRow("on, page 3: Close") << true << 3 << true;
  }
  void escape() {
    QFETCH(bool, close_on_escape);
    QFETCH(int, page);
    QFETCH(bool, closes);
    Open(QByteArray("[General Options]\r\nUsedOnce=1\r\nCloseOnEscape=") +
         (close_on_escape ? "1" : "0") + "\r\n");
    for (int n = 1; n < page; ++n) B("bNext")->click();
    // Hints are switched on, so the test can see that closing switches them off again.
    B("HintsOn")->click();
    QVERIFY(app::HintsEnabled());
    QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    QCOMPARE(!dlg_->isVisible(), closes);
    if (closes) {
      QVERIFY(!app::HintsEnabled());
    } else {
      // Esc moved one page on and left the hints on.
      QCOMPARE(dlg_->Page(), page + 1);
      QVERIFY(app::HintsEnabled());
    }
  }

  void closeBoxSwitchesHintsOff() {
    // CloseOnEscape=1 turns Esc into Next, which is what this test checks the close box against.
    Open(QByteArray("[General Options]\r\nCloseOnEscape=1\r\n"));
    B("HintsOn")->click();
    dlg_->close();
    // The close box closes even where Esc means Next.
    QVERIFY(!dlg_->isVisible());
    QVERIFY(!app::HintsEnabled());
  }

  void boldSwitchOnLargeFonts_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("96 dpi") << 96 << true;
    QTest::newRow("120 dpi") << 120 << false;
  }
  void boldSwitchOnLargeFonts() {
    QFETCH(int, dpi);
    QFETCH(bool, enabled);
    // Set before Open, so the dialog sees the display's dpi when it is built.
    fx_->display.dpi = dpi;
    Open(kDefaults);
    QCOMPARE(Enabled("cBold"), enabled);
    // At 96 dpi the bold switch is enabled and the dialog font is bold; at 120 dpi neither is the
    // case.
    QCOMPARE(dlg_->font().bold(), enabled);
  }

  void driftMessageSwitchIsNotKept() {
    Open(kDefaults);
    // Checking cODrag writes nothing: the file is unchanged after closing, and a reopened dialog
    // shows the box unchecked.
    B("cODrag")->click();
    QVERIFY(B("cODrag")->isChecked());
    CloseBy(QStringLiteral("Close"));
    QCOMPARE(File(), kDefaults);
    // Open replaces dlg_, so the old dialog is destroyed before the new one is built.
    Open(kDefaults);
    QVERIFY(!B("cODrag")->isChecked());
  }
};

QTEST_MAIN(UserOptionsTest)
#include "user_options_test.moc"
