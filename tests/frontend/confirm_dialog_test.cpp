// The confirmation before a compression: it shows this run's settings,
// changes them for this run only (the settings file stays as it was), and
// only Continue lets the main window start the job.

#include "confirm_dialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

#include "app_settings.h"
#include "fake_services.h"
#include "main_window.h"
#include "services.h"
#include "user_options.h"

using app::AppSettings;
using fakes::ProgramFixture;

namespace {

// The settings file each test starts from, with CR LF line ends. Tests compare the file's bytes
// with this constant afterwards to show that the dialog wrote nothing back.
const QByteArray kIni =
    "[General Options]\r\nUsedOnce=1\r\n[Backup Options]\r\nCompressSource=1\r\n"
    "CreateBackup=1\r\nOverwritePrompt=1\r\n[Report Options]\r\nOutputReport=1\r\n"
    "WriteDetailedStats=1\r\nAppendReports=0\r\n";

using Field = bool app::AppSettingsRecord::*;

}  // namespace

// Qt Test runs init before and cleanup after every test function, once per data row for
// data-driven ones. So each row gets a fresh fixture, a fresh settings file and freshly loaded
// settings.
class ConfirmDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ProgramFixture> fx_;
  // Set only by Open. Tests that reach the dialog through the main window leave it empty.
  std::unique_ptr<app::Optconfirm> dlg_;

  // The dialog is built after the test has set AppSettings, so it shows those values. Waiting
  // until the window is exposed lets clicks and key presses reach a visible window.
  void Open() {
    dlg_ = std::make_unique<app::Optconfirm>();
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
  }
  // qFatal ends the whole run instead of returning null, so a renamed control stops the tests at
  // once rather than crashing on a null pointer later.
  QAbstractButton* B(const char* name) const {
    auto* button = dlg_->findChild<QAbstractButton*>(QLatin1String(name));
    if (button == nullptr) qFatal("no button %s", name);
    return button;
  }
  QByteArray File() const { return ProgramFixture::ReadFile(fx_->IniPath()); }

 private slots:
  // LoadSettings fills AppSettings from kIni, so every test and row starts with the same in-memory
  // values as the file.
  void init() {
    fx_ = std::make_unique<ProgramFixture>();
    ProgramFixture::WriteFile(fx_->IniPath(), kIni);
    QVERIFY(app::LoadSettings());
  }
  // The dialog goes first, then the fixture, the reverse of the order in which they were made.
  void cleanup() {
    dlg_.reset();
    fx_.reset();
  }

  // One row with every flag on and one with every flag off, so each control is seen both checked
  // and unchecked.
  void showsTheSettings_data() {
    QTest::addColumn<bool>("on");
    QTest::newRow("all on") << true;
    QTest::newRow("all off") << false;
  }
  void showsTheSettings() {
    QFETCH(bool, on);
    AppSettings.OutputReport = on;
    // DetReport shows the opposite of BriefReport: with on true, BriefReport is false and
    // DetReport is checked.
    AppSettings.BriefReport = !on;
    AppSettings.AppendReports = on;
    AppSettings.CompressSource = on;
    AppSettings.CreateBackup = on;
    AppSettings.OverwritePrompt = on;
    Open();
    for (const char* name :
         {"MakeReport", "DetReport", "cAppend", "rOverwrite", "cBackup", "cOverwritePrompt"})
      QVERIFY2(B(name)->isChecked() == on, name);
    // rCopy is the other choice beside rOverwrite, so it shows the opposite of CompressSource.
    QCOMPARE(B("rCopy")->isChecked(), !on);
    // DetReport and cAppend are enabled only while a report is made, and cBackup only while
    // compressing in place. In the all-off row all three are disabled.
    QCOMPARE(B("DetReport")->isEnabled(), on);
    QCOMPARE(B("cAppend")->isEnabled(), on);
    QCOMPARE(B("cBackup")->isEnabled(), on);
  }

  // Each row names the control clicked once, the field it changes, and the value the field then
  // holds, starting from kIni. MakeReport starts checked from OutputReport=1, so one click gives
  // false. rOverwrite is already the chosen radio, so clicking it leaves CompressSource true.
  void clicksChangeThisRunOnly_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("value");
    QTest::newRow("MakeReport") << "MakeReport"
                                << "OutputReport" << false;
    QTest::newRow("DetReport") << "DetReport"
                               << "BriefReport" << true;
    QTest::newRow("cAppend") << "cAppend"
                             << "AppendReports" << true;
    QTest::newRow("rCopy") << "rCopy"
                           << "CompressSource" << false;
    QTest::newRow("rOverwrite") << "rOverwrite"
                                << "CompressSource" << true;
    QTest::newRow("cBackup") << "cBackup"
                             << "CreateBackup" << false;
    QTest::newRow("cOverwritePrompt") << "cOverwritePrompt"
                                      << "OverwritePrompt" << false;
  }
  void clicksChangeThisRunOnly() {
    QFETCH(QString, control);
    QFETCH(QString, field);
    QFETCH(bool, value);
    // at() throws for a field name not listed here, so a bad row cannot read some other field.
    const std::map<QString, Field> fields = {
        {QStringLiteral("OutputReport"), &app::AppSettingsRecord::OutputReport},
        {QStringLiteral("BriefReport"), &app::AppSettingsRecord::BriefReport},
        {QStringLiteral("AppendReports"), &app::AppSettingsRecord::AppendReports},
        {QStringLiteral("CompressSource"), &app::AppSettingsRecord::CompressSource},
        {QStringLiteral("CreateBackup"), &app::AppSettingsRecord::CreateBackup},
        {QStringLiteral("OverwritePrompt"), &app::AppSettingsRecord::OverwritePrompt},
    };
    Open();
    B(control.toLatin1().constData())->click();
    QCOMPARE(AppSettings.*fields.at(field), value);
    // The change lives in memory only; the file keeps kIni's bytes.
    QCOMPARE(File(), kIni);
    // The next run starts from the file again.
    app::ResetAppSettings();
    QVERIFY(app::LoadSettings());
    // After the reload the field holds the file's value again. That is the opposite of the clicked
    // value for every row except rOverwrite, whose click changed nothing: its value is true and
    // the file has CompressSource=1, so the field is true again.
    QCOMPARE(AppSettings.*fields.at(field), !value || control == QLatin1String("rOverwrite"));
  }

  // A screen reader sets a box or a radio through the accessibility action,
  // without a click; the choice applies all the same.
  void accessibilityActionChangesThisRun_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("rCopy") << "rCopy";
    QTest::newRow("cAppend") << "cAppend";
  }
  void accessibilityActionChangesThisRun() {
    QFETCH(QString, control);
    Open();
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(B(control.toLatin1().constData()));
    // Without an action interface the toggle could not be sent, so the row fails here instead of
    // crashing on the next line.
    QVERIFY(accessible != nullptr && accessible->actionInterface() != nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(B(control.toLatin1().constData())->isChecked());
    // Choosing rCopy through the action has the same effects as a click: CompressSource is
    // cleared, rOverwrite is unchecked as its exclusive partner, and cBackup is disabled.
    if (control == QLatin1String("rCopy")) {
      QVERIFY(!AppSettings.CompressSource);
      QVERIFY(!B("rOverwrite")->isChecked());
      QVERIFY(!B("cBackup")->isEnabled());
    } else {
      QVERIFY(AppSettings.AppendReports);
    }
    QCOMPARE(File(), kIni);
  }

  // Through the main window: the output folder chosen with the
  // accessibility action is what the job that follows Continue gets.
  void accessibleChoiceReachesTheJob() {
    // In copy mode the job checks refuse a missing output folder, so both the document and the
    // folder are made before the main window starts.
    const QString doc = fx_->Path(QStringLiteral("site/index.htm"));
    ProgramFixture::WriteFile(doc, "<HTML><BODY>x</BODY></HTML>");
    const QString out = fx_->Path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // The keys go right after UsedOnce, so the main window starts with a current file and an
    // output folder. encodeName keeps the names' bytes.
    QByteArray ini = kIni;
    ini.replace("UsedOnce=1\r\n", "UsedOnce=1\r\nLastCompressedFile=" + QFile::encodeName(doc) +
                                      "\r\nOutputDirectory=" + QFile::encodeName(out) + "\r\n");
    ProgramFixture::WriteFile(fx_->IniPath(), ini);
    app::MainMnu main;
    // Starts true, so the final check also fails if the progress window is never opened.
    bool in_place_at_job = true;
    // Answers every dialog the main window opens, and the fake records each name in asked. For
    // Filegauge it only notes CompressSource at that moment and accepts. Any other dialog is a
    // real Optconfirm: it is toggled through accessibility, closed with Continue, and its result
    // is returned to the main window.
    fx_->dialogs.handler = [&](const QString& name, QWidget* parent) {
      if (name == QLatin1String("Filegauge")) {
        in_place_at_job = AppSettings.CompressSource;
        return int(QDialog::Accepted);
      }
      app::Optconfirm confirm(parent);
      confirm.show();
      QAccessible::queryAccessibleInterface(
          confirm.findChild<QAbstractButton*>(QStringLiteral("rCopy")))
          ->actionInterface()
          ->doAction(QAccessibleActionInterface::toggleAction());
      confirm.findChild<QAbstractButton*>(QStringLiteral("bOK"))->click();
      return confirm.result();
    };
    main.findChild<QAbstractButton*>(QStringLiteral("bbOptimize"))->click();
    // Confirmation first, then the job window: the job started only after Continue.
    QCOMPARE(fx_->dialogs.asked,
             QStringList({QStringLiteral("Optconfirm"), QStringLiteral("Filegauge")}));
    QVERIFY(!in_place_at_job);
  }

  // Turning the report off disables its two sub-options. Choosing rCopy disables cBackup but
  // leaves cOverwritePrompt enabled. Undoing both choices enables all three again.
  void enablingFollowsClicks() {
    Open();
    B("MakeReport")->click();
    QVERIFY(!B("DetReport")->isEnabled());
    QVERIFY(!B("cAppend")->isEnabled());
    B("rCopy")->click();
    QVERIFY(!B("cBackup")->isEnabled());
    QVERIFY(B("cOverwritePrompt")->isEnabled());
    B("MakeReport")->click();
    B("rOverwrite")->click();
    QVERIFY(B("DetReport")->isEnabled());
    QVERIFY(B("cAppend")->isEnabled());
    QVERIFY(B("cBackup")->isEnabled());
  }

  // The options window exists only inside this block, and the file is read after it is gone.
  void briefReportChosenInTheUserOptions() {
    {
      app::UserOptions options;
      options.findChild<QAbstractButton*>(QStringLiteral("StdReport"))->click();
    }
    // ini::ReadString reads the settings file itself, so this choice was saved there, unlike the
    // confirmation's choices.
    QCOMPARE(app::ini::ReadString("Report Options", "WriteDetailedStats"), QStringLiteral("0"));
    Open();
    QVERIFY(!B("DetReport")->isChecked());
  }

  // Return acts as Continue, the default button; Esc and the close box act as Cancel.
  void closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Continue") << "Continue" << int(QDialog::Accepted);
    QTest::newRow("Return") << "Return" << int(QDialog::Accepted);
    QTest::newRow("Cancel") << "Cancel" << int(QDialog::Rejected);
    QTest::newRow("Esc") << "Esc" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close box" << int(QDialog::Rejected);
  }
  void closing() {
    QFETCH(QString, how);
    QFETCH(int, result);
    Open();
    // A change made before closing, checked after every way of closing.
    B("cAppend")->click();
    if (how == QLatin1String("Continue"))
      B("bOK")->click();
    else if (how == QLatin1String("Return"))
      QTest::keyClick(dlg_.get(), Qt::Key_Return);
    else if (how == QLatin1String("Cancel"))
      B("bCancel")->click();
    else if (how == QLatin1String("Esc"))
      QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    else
      dlg_->close();
    QVERIFY(!dlg_->isVisible());
    // result() is what tells the main window whether to go on.
    QCOMPARE(dlg_->result(), result);
    // Changes made before closing hold for this run, however it closed.
    QVERIFY(AppSettings.AppendReports);
    QCOMPARE(File(), kIni);
  }

  // Through the main window's Compress button: the job's progress window
  // opens only after Continue.
  void compressStartsOnlyAfterContinue_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("started");
    QTest::newRow("Continue") << "Continue" << true;
    QTest::newRow("Cancel") << "Cancel" << false;
    QTest::newRow("close box") << "close box" << false;
  }
  void compressStartsOnlyAfterContinue() {
    QFETCH(QString, how);
    QFETCH(bool, started);
    // Only a current file is added. kIni's CompressSource=1 means compressing in place, which
    // needs no output folder.
    const QString doc = fx_->Path(QStringLiteral("site/index.htm"));
    ProgramFixture::WriteFile(doc, "<HTML><BODY>x</BODY></HTML>");
    QByteArray ini = kIni;
    ini.replace("UsedOnce=1\r\n",
                "UsedOnce=1\r\nLastCompressedFile=" + QFile::encodeName(doc) + "\r\n");
    ProgramFixture::WriteFile(fx_->IniPath(), ini);
    app::MainMnu main;
    fx_->dialogs.handler = [&](const QString& name, QWidget* parent) {
      // A job window, if asked for, is recorded and then rejected, so no job runs.
      if (name != QLatin1String("Optconfirm")) return int(QDialog::Rejected);
      app::Optconfirm confirm(parent);
      confirm.show();
      if (how == QLatin1String("Continue"))
        confirm.findChild<QAbstractButton*>(QStringLiteral("bOK"))->click();
      else if (how == QLatin1String("Cancel"))
        confirm.findChild<QAbstractButton*>(QStringLiteral("bCancel"))->click();
      else
        confirm.close();
      return confirm.result();
    };
    main.findChild<QAbstractButton*>(QStringLiteral("bbOptimize"))->click();
    QStringList expected{QStringLiteral("Optconfirm")};
    if (started) expected << QStringLiteral("Filegauge");
    // Filegauge is listed only when the job was allowed to start.
    QCOMPARE(fx_->dialogs.asked, expected);
  }
};

// QTEST_MAIN supplies main() with the application object the widgets need. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(ConfirmDialogTest)
#include "confirm_dialog_test.moc"
