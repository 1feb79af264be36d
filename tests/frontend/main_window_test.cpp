// The main window driven on the real widgets with a private program folder:
// current and recent files, the output folder, the job checks, the Browse
// menu, Undo, positions and the first-run notice.

#include "main_window.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "app_settings.h"
#include "fake_services.h"
#include "platform/profile.h"

using app::AppSettings;
using fakes::ProgramFixture;

namespace {

// Presses Exit through the accessibility action, as a screen reader does,
// while a box is up; records whether the box came inside a drop.
class ExitUnderTheBox : public fakes::Messages {
 public:
  // Widget whose accessibility press action fires each time a box is shown; the test sets it
  // before any box can appear, and a null value makes Show skip the press.
  QWidget* exit = nullptr;
  // True only while the test is dispatching the drop event itself, so a box shown then can be told
  // apart from one shown after the drop has returned.
  bool in_drop = false;
  // Latches to true the first time a box is shown while in_drop is set; later boxes outside the
  // drop never clear it.
  bool shown_in_drop = false;

  // Presses Exit first and then hands the box to the base fake, so the box is still recorded in
  // boxes and the base fake's answer is what the window receives.
  int Show(QWidget* owner, const QString& caption, const QString& text, app::BoxIcon icon,
           app::BoxButtons buttons) override {
    shown_in_drop = shown_in_drop || in_drop;
    // The interface or its action part can be null, for example when exit was never set; then no
    // press happens and the box is only recorded.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(exit);
    if (button != nullptr && button->actionInterface() != nullptr)
      button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return fakes::Messages::Show(owner, caption, text, icon, buttons);
  }
};

// The settings file path in native form as a std::string, the form the platform profile reader and
// writer take.
std::string Ini() { return app::NativePath(AppSettings.IniPath).toStdString(); }

// Returns nullopt when the key is absent, which is how tests check that a key was removed; a key
// present with an empty value gives an empty string instead.
std::optional<std::string> IniValue(const char* section, const char* key) {
  return platform::ReadProfileValue(Ini(), section, key);
}

// Delivers a drag enter and then a drop straight to the target, synchronously and without the
// mouse, as a real drag would deliver them; (5,5) lies inside any of the target widgets.
void DropUrls(QWidget* target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint pos(5, 5);
  QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // What a drop brings about comes once the drop event has returned.
  QCoreApplication::processEvents();
}

// Turns local paths into file URLs; each path becomes one URL, in the same order.
void Drop(QWidget* target, const QStringList& files) {
  QList<QUrl> urls;
  for (const QString& file : files) urls << QUrl::fromLocalFile(file);
  DropUrls(target, urls);
}

// The visible recent entries of a popup, in order, as their paths.
QStringList VisibleRecent(QMenu* menu, const QString& prefix) {
  emit menu->aboutToShow();
  QStringList paths;
  for (int n = 1; n <= 9; ++n) {
    QAction* item = menu->findChild<QAction*>(prefix + QString::number(n));
    if (item != nullptr && item->isVisible()) paths << item->data().toString();
  }
  return paths;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Gives the private program folder, the settings path and the fake services (messages, dialogs,
  // file dialogs, desktop, help, display); a fresh one is made before each test and each data row.
  std::unique_ptr<ProgramFixture> fx_;
  // Null until Open; Open builds the new window before the assignment destroys any old one, so a
  // test that needs the old window gone first resets window_ itself.
  std::unique_ptr<app::MainMnu> window_;

  // A settings file that already exists (no start-up notice) with `extra`
  // lines appended to "General Options".
  void Settings(const QByteArray& extra = QByteArray(), const QByteArray& more = QByteArray()) {
    // Overwrites the whole file. UsedOnce=1 keeps the first-run notice away, extra lands inside
    // General Options, and more follows it, so more can open new sections such as "[Backup
    // Options]".
    ProgramFixture::WriteFile(fx_->IniPath(), "[General Options]\nUsedOnce=1\n" + extra + more);
  }
  // Returns the new window. Failing to become active aborts the whole run rather than one test,
  // because later focus checks would be meaningless.
  app::MainMnu& Open() {
    window_ = std::make_unique<app::MainMnu>();
    window_->show();
    // Focus moves (and so leaving an edit) need an active window.
    QApplication::setActiveWindow(window_.get());
    if (!QTest::qWaitForWindowActive(window_.get())) qFatal("main window not active");
    return *window_;
  }
  template <typename T>
  T* Child(const char* name) {
    T* child = window_->findChild<T*>(QLatin1String(name));
    if (child == nullptr) qFatal("no widget %s", name);
    return child;
  }
  // Writes the bytes under the fixture's folder and returns the full path; nested names such as
  // "site/a.htm" are used without creating the folder first.
  QString Doc(const QString& name, const QByteArray& bytes = "<p>text</p>") {
    const QString path = fx_->Path(name);
    ProgramFixture::WriteFile(path, bytes);
    return path;
  }

 private slots:
  void init() { fx_ = std::make_unique<ProgramFixture>(); }
  // The window goes first, so any unexpected question raised while it closes is still caught by
  // the check before the fixture is released.
  void cleanup() {
    window_.reset();
    QVERIFY2(!fx_->messages.unexpected, "a question nobody expected");
    fx_.reset();
  }

  void dropMakesTheFirstFileCurrentAndRecent() {
    const QString old = Doc(QStringLiteral("old.htm"));
    // A single older recent entry, so the test can see it pushed down to the second slot.
    Settings("", "[Recent Files]\nMRUFile1=" + QFile::encodeName(old) + "\n");
    Open();
    const QString a = Doc(QStringLiteral("site/a.htm"));
    const QString b = Doc(QStringLiteral("site/b.htm"));
    const QString c = Doc(QStringLiteral("site/c.htm"));
    // Three files dropped at once: only the first may become current and recent.
    Drop(Child<QLineEdit>("eCurFile"), {a, b, c});

    QCOMPARE(app::CurrentFile, a);
    QCOMPARE(Child<QLineEdit>("eCurFile")->text(), a);
    // Only the first two slots are compared: the new file at the front and the old entry behind
    // it.
    QCOMPARE(app::RecentFiles.mid(0, 2), (QStringList{a, old}));
    // The settings file stores the native form of the path, not the QString.
    QCOMPARE(IniValue("General Options", "LastCompressedFile"), app::NativePath(a).toStdString());
    QVERIFY(Child<QPushButton>("bbOptimize")->isEnabled());
    QVERIFY(Child<QPushButton>("bbAnalyze")->isEnabled());
  }

  void noCurrentFileShowsPlaceholderAndDisablesJobs() {
    // The stored file was never created, so the window must refuse it at start.
    Settings("LastCompressedFile=" + QFile::encodeName(fx_->Path("gone.htm")) + "\n");
    Open();
    QCOMPARE(Child<QLineEdit>("eCurFile")->text(), QStringLiteral("(none selected)"));
    QVERIFY(app::CurrentFile.isEmpty());
    QVERIFY(!Child<QPushButton>("bbOptimize")->isEnabled());
    QVERIFY(!Child<QPushButton>("bbAnalyze")->isEnabled());
  }

  void popupsShowExactlyTheFilledSlots() {
    const QString a = Doc(QStringLiteral("a.htm"));
    // A folder name with "&" tests both the shown text and the path returned from the entry.
    const QString amp = Doc(QStringLiteral("R&D/b.htm"));
    const QString c = Doc(QStringLiteral("c.htm"));
    Settings("", "[Recent Files]\nMRUFile1=" + QFile::encodeName(a) + "\nMRUFile2=" +
                     QFile::encodeName(amp) + "\nMRUFile3=" + QFile::encodeName(c) + "\n");
    Open();
    QMenu* mru = Child<QMenu>("MRU1");
    QMenu* browse = Child<QMenu>("BPM1");
    // The Select popup uses the slot prefix "pitem" and the Browse popup uses "bf"; both show the
    // same three entries in stored order.
    QCOMPARE(VisibleRecent(mru, QStringLiteral("pitem")), (QStringList{a, amp, c}));
    QCOMPARE(VisibleRecent(browse, QStringLiteral("bf")), (QStringList{a, amp, c}));

    // "&" is shown, not taken for a mnemonic, and the chosen path comes back whole.
    QAction* second = mru->findChild<QAction*>(QStringLiteral("pitem2"));
    // Qt shows a literal "&" in action text only when it is doubled, so the doubled form is what
    // keeps it from becoming a mnemonic.
    QVERIFY(second->text().contains(QStringLiteral("R&&D")));
    // Choosing the entry uses its data path, so the current file is the path with a single "&".
    second->trigger();
    QCOMPARE(app::CurrentFile, amp);
    QCOMPARE(Child<QLineEdit>("eCurFile")->text(), amp);
    QCOMPARE(IniValue("General Options", "LastCompressedFile"),
             app::NativePath(amp).toStdString());
    // A recent entry chosen keeps the list's order.
    QCOMPARE(app::RecentFiles.mid(0, 3), (QStringList{a, amp, c}));
  }

  void rightPressOnSelectOpensRecentFiles() {
    Settings();
    Open();
    // A right press, not a click, must open the recent popup and must not open a file dialog.
    QTest::mousePress(Child<QPushButton>("bSelect"), Qt::RightButton);
    QVERIFY(Child<QMenu>("MRU1")->isVisible());
    // Hidden here so the popup does not outlive the test into cleanup.
    Child<QMenu>("MRU1")->hide();
    QVERIFY(fx_->file_dialogs.calls.empty());
  }

  void outputEditOnLeaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Leaving the edit strips one trailing slash, so "/out//" keeps one; a lone "/" stays as the
    // root.
    QTest::newRow("one slash") << "/out/" << "/out";
    QTest::newRow("two slashes") << "/out//" << "/out/";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("plain") << "/out" << "/out";
    QTest::newRow("empty") << "" << "";
  }
  void outputEditOnLeaving() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    // With CompressSource=0 the test expects the output edit to be enabled, as checked below.
    Settings("", "[Backup Options]\nCompressSource=0\n");
    Open();
    QLineEdit* edit = Child<QLineEdit>("eOutDir");
    QVERIFY(edit->isEnabled());
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, typed);
    // While typing, OutputDir follows each keystroke unchanged; trimming happens only on leaving.
    QCOMPARE(app::OutputDir, typed);
    // Moving focus away is what runs the leave handling; this needs the active window that Open
    // waits for.
    Child<QPushButton>("bQuit")->setFocus();
    QCOMPARE(edit->text(), kept);
    QCOMPARE(app::OutputDir, kept);
    // The key stays, also with an empty value.
    QCOMPARE(IniValue("General Options", "OutputDirectory"), kept.toStdString());
  }

  void folderButton() {
    const QString out = fx_->Path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    Settings("OutputDirectory=" + QFile::encodeName(out) + "\n", "[Backup Options]\nCompressSource=0\n");
    Open();
    const QString chosen = fx_->Path(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(chosen));
    // Queues the folder the next folder dialog will return.
    fx_->file_dialogs.Next(chosen);
    QTest::mouseClick(Child<QPushButton>("bFolder"), Qt::LeftButton);
    QCOMPARE(app::OutputDir, chosen);
    QCOMPARE(Child<QLineEdit>("eOutDir")->text(), chosen);
    QCOMPARE(IniValue("General Options", "OutputDirectory"), app::NativePath(chosen).toStdString());

    // An invalid choice: error 18, the key goes, the edit and OutputDir stay.
    const QString invalid = fx_->Path(QStringLiteral("nowhere"));
    fx_->file_dialogs.Next(invalid);
    QTest::mouseClick(Child<QPushButton>("bFolder"), Qt::LeftButton);
    QCOMPARE(fx_->messages.boxes.back().caption, QStringLiteral("Directory selection invalid"));
    QVERIFY(fx_->messages.boxes.back().text.contains(invalid));
    QVERIFY(!IniValue("General Options", "OutputDirectory").has_value());
    // The edit and OutputDir keep the earlier valid choice even though the key was removed.
    QCOMPARE(Child<QLineEdit>("eOutDir")->text(), chosen);
    QCOMPARE(app::OutputDir, chosen);
  }

  // Each failed job check names its error; what it reset is forgotten in the
  // window and in the settings file, and no job dialog opens.
  void failedChecksForgetWhatTheyReset() {
    const QString doc = Doc(QStringLiteral("a.htm"));
    const QString out = fx_->Path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // ExpertMode=1 keeps the confirmation dialog out of the way (see
    // compressAsksForConfirmationUnlessExpert), so asked stays empty if no job dialog opens.
    Settings("ExpertMode=1\nLastCompressedFile=" + QFile::encodeName(doc) +
                 "\nOutputDirectory=" + QFile::encodeName(out) + "\n",
             "[Backup Options]\nCompressSource=0\n");
    Open();

    // The output folder went away.
    QVERIFY(QDir(out).removeRecursively());
    QTest::mouseClick(Child<QPushButton>("bbAnalyze"), Qt::LeftButton);
    QCOMPARE(fx_->messages.boxes.back().caption, QStringLiteral("Target directory invalid...aborting"));
    QVERIFY(Child<QLineEdit>("eOutDir")->text().isEmpty());
    QVERIFY(!IniValue("General Options", "OutputDirectory").has_value());
    // The output-folder failure leaves the current file recorded.
    QCOMPARE(IniValue("General Options", "LastCompressedFile"), app::NativePath(doc).toStdString());

    // The current file went away.
    QVERIFY(QDir().mkpath(out));
    Child<QLineEdit>("eOutDir")->setText(out);
    QVERIFY(QFile::remove(doc));
    QTest::mouseClick(Child<QPushButton>("bbOptimize"), Qt::LeftButton);
    QCOMPARE(fx_->messages.boxes.back().caption, QStringLiteral("File not found...aborting"));
    QCOMPARE(Child<QLineEdit>("eCurFile")->text(), QStringLiteral("(none selected)"));
    QVERIFY(!IniValue("General Options", "LastCompressedFile").has_value());
    QCOMPARE(Child<QLineEdit>("eOutDir")->text(), out);

    // No output folder named while documents go to one: the empty edit is
    // forgotten in the settings file too.
    Child<QLineEdit>("eOutDir")->setText(QString());
    const QString doc3 = Doc(QStringLiteral("c.htm"));
    window_->SetCurrentFile(doc3);
    // An empty key is written first so its removal by the check can be seen.
    QVERIFY(platform::WriteProfileString(Ini(), "General Options", "OutputDirectory", ""));
    QTest::mouseClick(Child<QPushButton>("bbAnalyze"), Qt::LeftButton);
    QCOMPARE(fx_->messages.boxes.back().caption, QStringLiteral("Invalid option combination"));
    QVERIFY(!IniValue("General Options", "OutputDirectory").has_value());
    QCOMPARE(Child<QLineEdit>("eCurFile")->text(), doc3);

    // A files list whose first document is missing: nothing is forgotten.
    Child<QLineEdit>("eOutDir")->setText(out);
    // The list starts with an empty line before doc3, which makes its first document entry empty.
    const QString list = Doc(QStringLiteral("site.lst"), "\r\n" + QFile::encodeName(doc3) + "\r\n");
    window_->SetCurrentFile(list);
    QTest::mouseClick(Child<QPushButton>("bbAnalyze"), Qt::LeftButton);
    QCOMPARE(fx_->messages.boxes.back().caption, QStringLiteral("Files list invalid...aborting"));
    QCOMPARE(Child<QLineEdit>("eCurFile")->text(), list);
    QCOMPARE(IniValue("General Options", "LastCompressedFile"), app::NativePath(list).toStdString());
    QCOMPARE(Child<QLineEdit>("eOutDir")->text(), out);

    // The settings file went away: nothing is forgotten.
    const QString doc2 = Doc(QStringLiteral("b.htm"));
    window_->SetCurrentFile(doc2);
    // With the settings file gone, the check fails before anything could be forgotten in it.
    QVERIFY(QFile::remove(AppSettings.IniPath));
    QTest::mouseClick(Child<QPushButton>("bbAnalyze"), Qt::LeftButton);
    QCOMPARE(fx_->messages.boxes.back().caption, QStringLiteral("INI file not found...aborting"));
    QCOMPARE(Child<QLineEdit>("eCurFile")->text(), doc2);
    // None of the failed checks above opened a job dialog.
    QVERIFY(fx_->dialogs.asked.isEmpty());
  }

  void compressAsksForConfirmationUnlessExpert() {
    const QString doc = Doc(QStringLiteral("a.htm"));
    Settings("LastCompressedFile=" + QFile::encodeName(doc) + "\n");
    Open();
    // Rejecting the confirmation must stop before the progress dialog and leave AnalyzeOnly false.
    fx_->dialogs.result = QDialog::Rejected;
    QTest::mouseClick(Child<QPushButton>("bbOptimize"), Qt::LeftButton);
    QCOMPARE(fx_->dialogs.asked, QStringList{QStringLiteral("Optconfirm")});
    QVERIFY(!AppSettings.AnalyzeOnly);

    fx_->dialogs.asked.clear();
    fx_->dialogs.result = QDialog::Accepted;
    QTest::mouseClick(Child<QPushButton>("bbOptimize"), Qt::LeftButton);
    // Accepting leads straight on to Filegauge after Optconfirm.
    QCOMPARE(fx_->dialogs.asked, (QStringList{QStringLiteral("Optconfirm"), QStringLiteral("Filegauge")}));

    fx_->dialogs.asked.clear();
    QTest::mouseClick(Child<QPushButton>("bbAnalyze"), Qt::LeftButton);
    // Analyze never asks for confirmation and sets AnalyzeOnly.
    QCOMPARE(fx_->dialogs.asked, QStringList{QStringLiteral("Filegauge")});
    QVERIFY(AppSettings.AnalyzeOnly);

    fx_->dialogs.asked.clear();
    AppSettings.ExpertMode = true;
    QTest::mouseClick(Child<QPushButton>("bbOptimize"), Qt::LeftButton);
    // Expert mode drops Optconfirm for Optimize too.
    QCOMPARE(fx_->dialogs.asked, QStringList{QStringLiteral("Filegauge")});
  }

  void filesListAsCurrentFile() {
    const QString doc = Doc(QStringLiteral("a.htm"));
    // The upper-case ".LST" extension still makes the file count as a files list.
    const QString list = Doc(QStringLiteral("site.LST"), QFile::encodeName(doc) + "\r\n");
    // A backup named after the document with ".wbbak" appended; Undo restores its bytes.
    ProgramFixture::WriteFile(doc + QStringLiteral(".wbbak"), "original");
    Settings("ExpertMode=1\nLastCompressedFile=" + QFile::encodeName(list) + "\n");
    Open();
    QTest::mouseClick(Child<QPushButton>("bbAnalyze"), Qt::LeftButton);
    // For a list the job asks for HTMLgauge instead of Filegauge, and IsFilesList is set.
    QCOMPARE(fx_->dialogs.asked, QStringList{QStringLiteral("HTMLgauge")});
    QVERIFY(AppSettings.IsFilesList);

    QTest::mouseClick(Child<QPushButton>("bbBrowse"), Qt::LeftButton);
    // The Browse menu's first entry is disabled while a list is current.
    QVERIFY(!window_->findChild<QAction*>(QStringLiteral("mB1"))->isEnabled());
    Child<QMenu>("BPM1")->hide();

    // Undo asks first; No restores nothing.
    fx_->messages.Answer(app::kAnswerNo);
    QTest::mouseClick(Child<QPushButton>("bbUndo"), Qt::LeftButton);
    QVERIFY(!fx_->messages.boxes.empty());
    QCOMPARE(fx_->messages.boxes.back().caption, QStringLiteral("Confirming restoration"));
    // After No the document keeps its own bytes.
    QCOMPARE(ProgramFixture::ReadFile(doc), QByteArray("<p>text</p>"));
    fx_->messages.Answer(app::kAnswerYes);
    QTest::mouseClick(Child<QPushButton>("bbUndo"), Qt::LeftButton);
    QCOMPARE(ProgramFixture::ReadFile(doc), QByteArray("original"));

    // A document enables the preview entry again.
    window_->SetCurrentFile(doc);
    QTest::mouseClick(Child<QPushButton>("bbBrowse"), Qt::LeftButton);
    QVERIFY(window_->findChild<QAction*>(QStringLiteral("mB1"))->isEnabled());
    Child<QMenu>("BPM1")->hide();
  }

  void undoIsOfferedOnlyWithABackup() {
    const QString doc = Doc(QStringLiteral("a.htm"));
    Settings("LastCompressedFile=" + QFile::encodeName(doc) + "\n");
    Open();
    QVERIFY(!Child<QPushButton>("bbUndo")->isEnabled());
    // The old window is destroyed so the next Open sees the backup at start-up.
    window_.reset();
    ProgramFixture::WriteFile(doc + QStringLiteral(".wbbak"), "original");
    Open();
    QVERIFY(Child<QPushButton>("bbUndo")->isEnabled());

    // A list counts when at least one listed document has its backup.
    const QString other = Doc(QStringLiteral("b.htm"));
    const QString list = Doc(QStringLiteral("site.lst"),
                             QFile::encodeName(other) + "\r\n\r\n" + QFile::encodeName(doc) + "\r\n");
    window_->SetCurrentFile(list);
    // UndoAvailable is worked out on each call: removing the backup flips it without changing the
    // current file.
    QVERIFY(window_->UndoAvailable());
    QVERIFY(QFile::remove(doc + QStringLiteral(".wbbak")));
    QVERIFY(!window_->UndoAvailable());
  }

  // Undo follows the current file however it changes, before any job.
  void undoFollowsTheCurrentFile() {
    const QString backed = Doc(QStringLiteral("backed.htm"));
    ProgramFixture::WriteFile(backed + QStringLiteral(".wbbak"), "original");
    const QString plain = Doc(QStringLiteral("plain.htm"));
    // The current file has no backup, while the first recent entry has one.
    Settings("LastCompressedFile=" + QFile::encodeName(plain) + "\n",
             "[Recent Files]\nMRUFile1=" + QFile::encodeName(backed) +
                 "\nMRUFile2=" + QFile::encodeName(plain) + "\n");
    Open();
    auto* undo = Child<QPushButton>("bbUndo");
    QVERIFY(!undo->isEnabled());

    window_->SetCurrentFile(backed);
    QVERIFY(undo->isEnabled());
    window_->SetCurrentFile(plain);
    QVERIFY(!undo->isEnabled());
    Drop(Child<QLineEdit>("eCurFile"), {backed});
    QVERIFY(undo->isEnabled());

    // A recent entry chosen from the Select button's popup.
    auto* recent = Child<QMenu>("MRU1");
    // Fills the popup before its items are looked up.
    emit recent->aboutToShow();
    // Slot 1 holds the backed file and slot 2 the plain one; only the plain one is triggered.
    for (int n = 1; n <= 2; ++n) {
      QAction* item = recent->findChild<QAction*>(QStringLiteral("pitem%1").arg(n));
      if (item->data().toString() == plain) item->trigger();
    }
    QCOMPARE(app::CurrentFile, plain);
    QVERIFY(!undo->isEnabled());

    // The files list builder makes another file current.
    fx_->dialogs.handler = [&](const QString&, QWidget*) {
      app::CurrentFile = backed;
      return int(QDialog::Accepted);
    };
    QTest::mouseClick(Child<QPushButton>("bBuildList"), Qt::LeftButton);
    QCOMPARE(Child<QLineEdit>("eCurFile")->text(), backed);
    QVERIFY(undo->isEnabled());

    // A job check that finds the current file gone forgets it.
    AppSettings.ExpertMode = true;
    QVERIFY(QFile::remove(backed));
    QTest::mouseClick(Child<QPushButton>("bbAnalyze"), Qt::LeftButton);
    QCOMPARE(Child<QLineEdit>("eCurFile")->text(), QStringLiteral("(none selected)"));
    QVERIFY(!undo->isEnabled());
  }

  // With no current file left, the job check's error names the placeholder.
  void missingCurrentFileErrorNamesThePlaceholder() {
    const QString doc = Doc(QStringLiteral("a.htm"));
    Settings("ExpertMode=1\nLastCompressedFile=" + QFile::encodeName(doc) + "\n");
    Open();
    QVERIFY(QFile::remove(doc));
    // The fixed tail of the "file not found" text; only the name in front of it changes.
    const QString expected_end = QStringLiteral(
        " could not be found. Either reselect this file or rebuild the files list prior to "
        "proceeding.");
    QTest::mouseClick(Child<QPushButton>("bbAnalyze"), Qt::LeftButton);
    // The first failure names the removed file's full path.
    QCOMPARE(fx_->messages.boxes.back().text, doc + expected_end);
    // The buttons stay enabled; the next try has no current file at all.
    QTest::mouseClick(Child<QPushButton>("bbAnalyze"), Qt::LeftButton);
    QCOMPARE(fx_->messages.boxes.size(), size_t{2});
    QCOMPARE(fx_->messages.boxes.back().caption, QStringLiteral("File not found...aborting"));
    // The first failure cleared the current file, so the second text starts with the placeholder.
    QCOMPARE(fx_->messages.boxes.back().text, QStringLiteral("(none selected)") + expected_end);
    QVERIFY(fx_->dialogs.asked.isEmpty());
  }

  // A single border with a minimise box only; the size the layout gives
  // stays, whatever the window shows or however it is hidden and shown.
  void fixedSizeWindow() {
    Settings();
    app::MainMnu& window = Open();
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    const QSize size = window.size();
    QCOMPARE(window.minimumSize(), size);
    QCOMPARE(window.maximumSize(), size);
    QCOMPARE(window.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(window.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    // A resize request larger by 200 by 150 must leave the size unchanged.
    window.resize(size + QSize(200, 150));
    QCOMPARE(window.size(), size);
    // A 200-character name in the current-file edit must not widen the window.
    window.SetCurrentFile(
        Doc(QStringLiteral("folder/") + QString(200, QLatin1Char('n')) + QStringLiteral(".htm")));
    AppSettings.ExpertMode = true;  // hides the note under the output folder
    // The options dialog is rejected at once, so the click returns straight away.
    fx_->dialogs.handler = [](const QString&, QWidget*) { return int(QDialog::Rejected); };
    QTest::mouseClick(Child<QPushButton>("bUserOptions"), Qt::LeftButton);
    QVERIFY(window.isVisible());
    QVERIFY(!Child<QLabel>("lOutDirSub")->isVisible());
    // Lets any deferred layout run before the sizes are compared.
    QCoreApplication::processEvents();
    QCOMPARE(window.size(), size);
    QCOMPARE(window.minimumSize(), size);
  }

  void browseMenuRecentEntries() {
    const QString doc = Doc(QStringLiteral("page one.htm"));
    const QString list = Doc(QStringLiteral("site.lst"), QFile::encodeName(doc) + "\r\n");
    const QString gone = fx_->Path(QStringLiteral("gone.htm"));
    Settings("", "[Recent Files]\nMRUFile1=" + QFile::encodeName(list) + "\nMRUFile2=" +
                     QFile::encodeName(doc) + "\nMRUFile3=" + QFile::encodeName(gone) + "\n");
    Open();
    QMenu* browse = Child<QMenu>("BPM1");
    emit browse->aboutToShow();

    // A list opens in the editor (the desktop's handler without one set).
    browse->findChild<QAction*>(QStringLiteral("bf1"))->trigger();
    QCOMPARE(fx_->desktop.launches.size(), size_t{1});
    QCOMPARE(fx_->desktop.launches[0].url, QUrl::fromLocalFile(list));
    // An existing document opens in the browser.
    browse->findChild<QAction*>(QStringLiteral("bf2"))->trigger();
    QCOMPARE(fx_->desktop.launches.size(), size_t{2});
    QCOMPARE(fx_->desktop.launches[1].url, QUrl::fromLocalFile(doc));
    // A missing one: warning 15.
    browse->findChild<QAction*>(QStringLiteral("bf3"))->trigger();
    QCOMPARE(fx_->desktop.launches.size(), size_t{2});
    QCOMPARE(fx_->messages.boxes.back().caption, QStringLiteral("Unable to browse file"));
  }

  void newDefaultBrowser() {
    const QString browser = fx_->Path(QStringLiteral("bin/browser"));
    ProgramFixture::WriteFile(browser, "#!/bin/sh\n");
    // The script gets the owner execute bit so it qualifies as a program.
    QFile::setPermissions(browser, QFile::permissions(browser) | QFile::ExeOwner);
    Settings();
    Open();
    fx_->file_dialogs.Next(browser);
    // mB4 asks for a program through the file dialog and records the answer.
    window_->findChild<QAction*>(QStringLiteral("mB4"))->trigger();
    QCOMPARE(AppSettings.DefaultBrowser, browser);
    QCOMPARE(IniValue("General Options", "DefaultBrowser"), app::NativePath(browser).toStdString());
    // Outside expert mode exactly one box confirms the recording.
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Default browser recorded"));

    // Expert mode records it without a word.
    AppSettings.ExpertMode = true;
    fx_->file_dialogs.Next(browser);
    window_->findChild<QAction*>(QStringLiteral("mB4"))->trigger();
    // The box count is still one, so no new box appeared.
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
  }

  // Exit ends the program whatever box is up, a box about a drop too: that
  // box comes once the drop is over, so the drop never outlives its window.
  void exitUnderABox_data() {
    QTest::addColumn<bool>("drop");
    QTest::newRow("box about a dropped name") << true;
    QTest::newRow("box about a chosen browser") << false;
  }
  void exitUnderABox() {
    QFETCH(bool, drop);
    Settings();
    Open();
    ExitUnderTheBox messages;
    messages.exit = Child<QPushButton>("bQuit");
    // The fake that presses Exit replaces the fixture's messages; the scope guard puts the old one
    // back on every way out, a failed check included.
    app::Services().messages = &messages;
    const auto restore = qScopeGuard([this] { app::Services().messages = &fx_->messages; });
    int closed = 0;
    // Counts Closed signals so the test can wait for exactly one.
    connect(window_.get(), &app::MainMnu::Closed, this, [&closed] { ++closed; });
    if (drop) {
      QMimeData data;
      // A newline in the dropped name is what brings up the box in this row.
      data.setUrls({QUrl::fromLocalFile(Doc(QStringLiteral("two\nlines.htm")))});
      QLineEdit* target = Child<QLineEdit>("eCurFile");
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &enter);
      QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      // in_drop covers only the synchronous dispatch; a box shown during it would set
      // shown_in_drop.
      messages.in_drop = true;
      QApplication::sendEvent(target, &event);
      messages.in_drop = false;
      // The drop must be refused, and the box must come later.
      QVERIFY(!event.isAccepted());
      // Runs the deferred work, which shows the box and so presses Exit.
      QCoreApplication::processEvents();
    } else {
      // A plain file without the execute bit, so choosing it as the browser brings up a box.
      fx_->file_dialogs.Next(Doc(QStringLiteral("not-a-program")));
      window_->findChild<QAction*>(QStringLiteral("mB4"))->trigger();
    }
    QCOMPARE(messages.boxes.size(), size_t{1});
    QVERIFY(!messages.shown_in_drop);
    // The action clicks the button the way a click looks on screen, a moment
    // later.
    QTRY_COMPARE(closed, 1);
    QVERIFY(!window_->isVisible());
  }

  // A name that is no UTF-8 keeps its bytes from the drop to the settings
  // file, and is the current file again at the next start.
  void latin1CurrentFileKeepsItsBytes() {
    Settings();
    Open();
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("site"))));
    const QByteArray latin1 = QFile::encodeName(fx_->Path(QStringLiteral("site"))) + "/caf\xE9.htm";
    // Written with std::ofstream from the raw bytes so the name never passes through QString.
    std::ofstream(latin1.toStdString()) << "<p>text</p>";
    DropUrls(Child<QLineEdit>("eCurFile"),
             {QUrl::fromEncoded("file://" + latin1.toPercentEncoding("/"))});
    // Converting back to native form must give exactly the dropped bytes.
    QCOMPARE(app::NativePath(app::CurrentFile), latin1);
    QCOMPARE(IniValue("General Options", "LastCompressedFile"), latin1.toStdString());
    QVERIFY(Child<QPushButton>("bbOptimize")->isEnabled());
    QVERIFY(fx_->messages.boxes.empty());

    window_.reset();
    // The in-memory settings are cleared, so the next window can learn the file only from the
    // settings file.
    app::ResetAppSettings();
    Open();
    QCOMPARE(app::NativePath(app::CurrentFile), latin1);
    QCOMPARE(Child<QLineEdit>("eCurFile")->text(), app::CurrentFile);
    QVERIFY(Child<QPushButton>("bbOptimize")->isEnabled());
  }

  void position_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("screen_width");
    QTest::addColumn<bool>("centred");
    QTest::newRow("missing keys") << QByteArray() << 1024 << true;
    // Negative stored values count as unset and centre the window.
    QTest::newRow("negative") << QByteArray("MenuLeft=-5\nMenuTop=-1\n") << 1024 << true;
    // A 101-pixel screen is narrower than the window, and the window is still centred.
    QTest::newRow("narrow screen") << QByteArray() << 101 << true;
    QTest::newRow("stored") << QByteArray("MenuLeft=37\nMenuTop=41\n") << 1024 << false;
  }
  void position() {
    QFETCH(QByteArray, stored);
    QFETCH(int, screen_width);
    QFETCH(bool, centred);
    // The fake display decides the screen size that centring uses.
    fx_->display.screen = QRect(0, 0, screen_width, 768);
    Settings("", "[Window positions]\n" + stored);
    app::MainMnu& window = Open();
    if (centred) {
      // Halving rounds toward zero, also when the window is wider than the screen.
      QCOMPARE(window.x(), (screen_width - window.width()) / 2);
      QCOMPARE(window.y(), (768 - window.height()) / 2);
    } else {
      QCOMPARE(window.pos(), QPoint(37, 41));
    }
    // Closing writes the position back, a negative left edge included.
    window.move(-12, 345);
    window.close();
    QCOMPARE(IniValue("Window positions", "MenuLeft"), std::string("-12"));
    QCOMPARE(IniValue("Window positions", "MenuTop"), std::string("345"));
  }

  void firstRunNoticeOnce() {
    // UsedOnce=0 is what brings up the first-run notice.
    ProgramFixture::WriteFile(fx_->IniPath(), "[General Options]\nUsedOnce=0\n");
    Open();
    // The notice comes after the window is shown, so the test polls for it.
    QTRY_COMPARE(fx_->dialogs.asked, QStringList{QStringLiteral("FirstTime")});
    QCOMPARE(fx_->help.calls.size(), size_t{1});
    QCOMPARE(fx_->help.calls[0].context, 66000);
    // Showing the notice sets UsedOnce.
    QVERIFY(app::UsedOnce);
    window_->hide();
    window_->show();
    // Hiding and showing again, with time to react, must not bring up a second notice.
    QTest::qWait(200);
    QCOMPARE(fx_->dialogs.asked.size(), 1);
  }

  // The program keeps running while its main window is hidden under an
  // assistant and that assistant closes.
  void closingAnAssistantDoesNotQuit() {
    Settings();
    // With Qt's quit-on-last-window rule off, any earlier end of the event loop would have to come
    // from the program's own code.
    QApplication::setQuitOnLastWindowClosed(false);
    Open();
    fx_->dialogs.handler = [](const QString&, QWidget* parent) {
      // A real nested dialog that rejects itself after 50 ms, run in its own event loop.
      QDialog assistant(parent);
      QTimer::singleShot(50, &assistant, &QDialog::reject);
      return assistant.exec();
    };
    // Posted so the click runs inside the exec started below; 200 ms later the loop ends with 42.
    QTimer::singleShot(0, this, [this] {
      QTest::mouseClick(Child<QPushButton>("bUserOptions"), Qt::LeftButton);
      QTimer::singleShot(200, [] { QCoreApplication::exit(42); });
    });
    // 42 shows that only the test's timer ended the loop.
    QCOMPARE(QCoreApplication::exec(), 42);
    QCOMPARE(fx_->dialogs.asked, QStringList{QStringLiteral("UserOptions")});
    QVERIFY(window_->isVisible());
  }

  void helpAndHints() {
    Settings();
    Open();
    QTest::mouseClick(Child<QPushButton>("bHelp"), Qt::LeftButton);
    // bHelp opens help with this context.
    QCOMPARE(fx_->help.calls.back().context, 100000);
    Child<QCheckBox>("HintsOn")->click();
    QVERIFY(Child<QCheckBox>("HintsOn")->isChecked());
    // Opening a dialog switches hints off.
    QTest::mouseClick(Child<QPushButton>("bBuildList"), Qt::LeftButton);
    QVERIFY(!Child<QCheckBox>("HintsOn")->isChecked());
    QCOMPARE(fx_->dialogs.asked, QStringList{QStringLiteral("ProjFilePick")});
  }
};

// Creates the application, then runs each private slot in order with init and cleanup around it,
// once per data row.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
