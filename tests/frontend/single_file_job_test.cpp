// The single-file job on fixture documents with the real engine: in place
// with and without backups, into an output folder, analyses, refusals, a
// backup that cannot be made, engine failures, and the result boxes.

#include "single_file_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "app_settings.h"
#include "brevix.h"
#include "engine_reference.h"
#include "fake_services.h"
#include "file_names.h"
#include "file_services.h"
#include "file_size_limit.h"
#include "locked_folder.h"
#include "named_files.h"
#include "platform/host.h"
#include "result_messages.h"

using app::kAnswerNo;
using app::kAnswerYes;
using fakes::LockedFolder;
using fakes::ProgramFixture;

namespace {

// Lists every entry of a folder, hidden ones included and `.` and `..` left out, sorted by name.
// Tests compare these lists to show that a job left no backup, copy or other stray file behind.
QStringList Listing(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

using fakes::ReadNamed;

// Matches an elapsed-time readout whose digits are grouped in threes by commas, such as "87ms" or
// "1,234ms". "1234ms" fails: the first group takes at most three digits, so "4ms" is left and
// matches neither another group (which needs a comma) nor the "ms" end.
const QRegularExpression kElapsed(QStringLiteral("^[0-9]{1,3}(,[0-9]{3})*ms$"));

}  // namespace

// Each test slot gets a fresh ProgramFixture from init() and usually a fresh dialog from RunJob().
// cleanup() destroys both, so no file, setting or dialog carries over from one test to the next.
class SingleFileJobTest : public QObject {
  Q_OBJECT

 private:
  // Recreated by init() for every test. Tests read the boxes shown from its `messages` and the
  // desktop launches from its `desktop`.
  std::unique_ptr<ProgramFixture> fx_;
  // Null until a test creates the dialog. The replacement message pumps check it before touching
  // it, because the pump may run before the dialog exists.
  std::unique_ptr<app::Filegauge> dlg_;
  // The bytes most recently written by UseDocument(). Refusals, failures and restores are checked
  // against them.
  QByteArray original_;
  QString doc_;
  // The folder that TMPDIR points to during each test, so that an analysis's temporary copy can be
  // watched and counted.
  QString temp_;

  template <typename T>
  T* Find(const char* name) const {
    // Looked up by object name. A missing widget stops the whole run with qFatal instead of
    // returning null, so callers such as Text() never dereference null.
    T* widget = dlg_->findChild<T*>(QLatin1String(name));
    if (widget == nullptr) qFatal("no widget %s", name);
    return widget;
  }
  QString Text(const char* label) const { return Find<QLabel>(label)->text(); }
  // The file name is appended to ProgramDir() with no separator in between.
  QString Report() const { return fx_->ProgramDir() + QStringLiteral("optrpt.txt"); }

  // Opens the dialog and waits until its job has ended or it has closed.
  void RunJob() {
    // Showing the dialog is enough to start its job; nothing here presses a start button.
    dlg_ = std::make_unique<app::Filegauge>();
    dlg_->show();
    // Either ending counts: refusals and aborts close the dialog, while a finished or failed job
    // enables OK. The wait gives up after 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg_->isVisible() || Find<QPushButton>("bOK")->isEnabled(), 20000);
    // Whichever way the job ended, it must no longer be running, and any busy cursor it set must
    // be gone.
    QVERIFY(!dlg_->JobRunning());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // Writes the bytes to the path and makes that path the file the dialog will process. Calling it
  // with `doc_` again replaces the default document's contents.
  void UseDocument(const QString& path, const QByteArray& bytes) {
    doc_ = path;
    original_ = bytes;
    ProgramFixture::WriteFile(doc_, bytes);
    app::CurrentFile = doc_;
  }

 private slots:
  // Installs the default message pump. Tests that install their own pump put this one back
  // afterwards.
  void initTestCase() { fakes::InstallProgramPump(); }

  void init() {
    fx_ = std::make_unique<ProgramFixture>();
    temp_ = fx_->Path(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp_));
    // Points TMPDIR at the per-test folder so that temporary copies land where the tests can list
    // them.
    qputenv("TMPDIR", QFile::encodeName(temp_));
    // The check expects a nonzero return from WriteSwitchTemplate for the fixture's settings file.
    QVERIFY(WriteSwitchTemplate(app::NativePath(fx_->IniPath()).constData(), 2) != 0);
    // The baseline for every test is in-place compression with a backup, the overwrite prompt, a
    // report and the preview. Each test changes only the settings it varies.
    app::AppSettings.CompressSource = true;
    app::AppSettings.CreateBackup = true;
    app::AppSettings.OverwritePrompt = true;
    app::AppSettings.OutputReport = true;
    app::AppSettings.ShowPreviewDlg = true;
    UseDocument(fx_->Path(QStringLiteral("site/page.html")), fakes::SampleDocument());
  }

  void cleanup() {
    // The flag is read before fx_ is reset, because resetting destroys it. The check comes last,
    // so a failing check still lets the dialog, TMPDIR and fixture be torn down first.
    const bool unexpected = fx_->messages.unexpected;
    dlg_.reset();
    // Cleared so that no later test inherits a path inside a fixture that is about to be removed.
    qunsetenv("TMPDIR");
    fx_.reset();
    QVERIFY2(!unexpected, "a question nobody expected");
  }

  void inPlaceWithBackupStartsByItselfAndCanBeUndone() {
    // The reference engine runs on the same bytes. The test asserts that it succeeds and shrinks
    // the document, so the later comparisons with its output mean something.
    const fakes::EngineResult expected = fakes::EngineCompress(original_);
    QCOMPARE(expected.code, 0);
    QVERIFY(expected.output.size() < original_.size());

    // Esc and a close request while the engine runs the document.
    bool probed = false;
    // On the first pump call while the job runs, this pump sends Esc and a close request, then
    // records whether the dialog stayed visible.
    bool stayed = false;
    platform::SetMessagePump([&] {
      if (!probed && dlg_ && dlg_->JobRunning()) {
        probed = true;
        QTest::keyClick(dlg_.get(), Qt::Key_Escape);
        dlg_->close();
        stayed = dlg_->isVisible();
      }
      QCoreApplication::processEvents();
    });
    // The dialog is built here instead of through RunJob() so that the OK button can be checked
    // while the job is still running.
    dlg_ = std::make_unique<app::Filegauge>();
    dlg_->show();
    QVERIFY(!Find<QPushButton>("bOK")->isVisible());
    QVERIFY(!Find<QPushButton>("bOK")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(Find<QPushButton>("bOK")->isEnabled(), 20000);
    // The lambda holds `probed` and `stayed` by reference, so the default pump goes back before
    // anything else pumps messages.
    fakes::InstallProgramPump();
    QVERIFY(probed);
    QVERIFY(stayed);
    QVERIFY(dlg_->isVisible());
    QVERIFY(Find<QPushButton>("bOK")->isVisible());

    // The backup sits beside the document, under the document's name plus ".wbbak", and holds the
    // untouched original.
    QCOMPARE(ProgramFixture::ReadFile(doc_ + QStringLiteral(".wbbak")), original_);
    QCOMPARE(ProgramFixture::ReadFile(doc_), expected.output);
    QVERIFY(QFileInfo(Report()).isFile());
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(Text("lPg"), QStringLiteral("HTML compression complete"));
    QCOMPARE(Text("NumSaved"), QString::fromLatin1(expected.saved));
    QVERIFY(Text("NumPercent").endsWith(QLatin1Char('%')));
    QCOMPARE(Text("Errcnt"), QStringLiteral("0"));
    QVERIFY2(kElapsed.match(Text("lPtime")).hasMatch(), qPrintable(Text("lPtime")));
    QCOMPARE(Find<QProgressBar>("Gauge1")->value(), 3);

    // The report and the preview go to the desktop.
    QTest::mouseClick(Find<QPushButton>("bShowInfo"), Qt::LeftButton);
    // Launches are recorded in the order of the clicks: the report comes first, then the document
    // for the preview.
    QTest::mouseClick(Find<QPushButton>("bPreview"), Qt::LeftButton);
    QCOMPARE(fx_->desktop.launches.size(), size_t{2});
    QCOMPARE(fx_->desktop.launches[0].url, QUrl::fromLocalFile(Report()));
    QCOMPARE(fx_->desktop.launches[1].url, QUrl::fromLocalFile(doc_));

    // Esc after the job still does nothing; OK closes.
    QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    // Esc leaves the dialog open even after the job has finished.
    QVERIFY(dlg_->isVisible());
    QTest::mouseClick(Find<QPushButton>("bOK"), Qt::LeftButton);
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(dlg_->result(), int(QDialog::Accepted));

    // Undo puts the original bytes back and deletes the backup, so no second Undo is possible.
    app::RestoreBackups(doc_);
    QCOMPARE(ProgramFixture::ReadFile(doc_), original_);
    QVERIFY(!QFileInfo::exists(doc_ + QStringLiteral(".wbbak")));
  }

  // Saved again after the job: Undo asks, No keeps the edit and the backup,
  // Yes restores.
  void undoAsksBeforeReplacingAnEditedDocument() {
    // The job runs with the default settings first, so a backup exists and the document holds
    // compressed output before it is edited.
    RunJob();
    QVERIFY(fx_->messages.boxes.empty());
    const QByteArray edited = "<p>saved again in an editor after the job";
    ProgramFixture::WriteFile(doc_, edited);

    // Queues the reply to the next question. After No, the edited document and the backup must
    // both stay as they are.
    fx_->messages.Answer(kAnswerNo);
    app::RestoreBackups(doc_);
    // The only box is the question itself; declining it shows nothing more.
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Document changed since compression"));
    // No is the default button, so a stray Enter keeps the edit.
    QCOMPARE(fx_->messages.boxes[0].buttons, app::BoxButtons::kYesNoDefaultNo);
    QCOMPARE(ProgramFixture::ReadFile(doc_), edited);
    QCOMPARE(ProgramFixture::ReadFile(doc_ + QStringLiteral(".wbbak")), original_);

    fx_->messages.Answer(kAnswerYes);
    app::RestoreBackups(doc_);
    // Three boxes in all: the first question, the second question, and the "restored" notice after
    // Yes.
    QCOMPARE(fx_->messages.boxes.size(), size_t{3});
    QCOMPARE(fx_->messages.boxes[2].caption, QStringLiteral("Backup file restored"));
    QCOMPARE(ProgramFixture::ReadFile(doc_), original_);
    QVERIFY(!QFileInfo::exists(doc_ + QStringLiteral(".wbbak")));
  }

  // Saved again while the engine worked on it: the job leaves the edit, and
  // Undo asks before the older backup takes its place.
  void undoAsksAboutADocumentSavedAgainDuringTheJob() {
    const QByteArray edited = "<p>saved again in an editor during the job";
    bool saved = false;
    // On the first pump call while the job runs, this pump overwrites the document, as an editor
    // saving mid-job would.
    platform::SetMessagePump([&] {
      if (!saved && dlg_ && dlg_->JobRunning()) {
        saved = true;
        ProgramFixture::WriteFile(doc_, edited);
      }
      QCoreApplication::processEvents();
    });
    RunJob();
    fakes::InstallProgramPump();
    QVERIFY(saved);
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    // The job reports error -9 and does not write its output over the newer save.
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Compression error -9"));
    QCOMPARE(ProgramFixture::ReadFile(doc_), edited);
    QCOMPARE(ProgramFixture::ReadFile(doc_ + QStringLiteral(".wbbak")), original_);

    fx_->messages.Answer(kAnswerNo);
    app::RestoreBackups(doc_);
    // Restoring still asks, because the document no longer matches what the job wrote.
    QCOMPARE(fx_->messages.boxes.size(), size_t{2});
    QCOMPARE(fx_->messages.boxes[1].caption, QStringLiteral("Document changed since compression"));
    QCOMPARE(ProgramFixture::ReadFile(doc_), edited);
    QCOMPARE(ProgramFixture::ReadFile(doc_ + QStringLiteral(".wbbak")), original_);
  }

  // A record of what the job wrote that cannot be saved (a folder holds its
  // name) is said once, after the job: Undo could not tell later edits
  // apart. The job itself stands.
  void unsavedUndoRecordIsReported() {
    // A folder placed at the undo record's path makes saving the record fail. The job's own result
    // is still checked afterwards.
    const QString record = fx_->ProgramDir() + QStringLiteral("UndoRecord.dat");
    QVERIFY(QDir().mkpath(record));
    const fakes::EngineResult expected = fakes::EngineCompress(original_);
    RunJob();
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    const fakes::Box& box = fx_->messages.boxes[0];
    QCOMPARE(box.caption, QStringLiteral("Undo record not saved"));
    QCOMPARE(box.icon, app::BoxIcon::kWarning);
    // The message names the record's path, followed directly by the sentence about later edits.
    QVERIFY2(box.text.contains(record + QStringLiteral(".\n\nUndo will not be able to tell later "
                                                       "edits of these documents apart")),
             qPrintable(box.text));
    QCOMPARE(ProgramFixture::ReadFile(doc_), expected.output);
    QCOMPARE(ProgramFixture::ReadFile(doc_ + QStringLiteral(".wbbak")), original_);
  }

  // A document whose name is no UTF-8 is backed up, compressed and restored
  // under its own bytes.
  void latin1NameInPlaceAndUndo() {
    // The byte 0xE9 on its own is not valid UTF-8, so the name is built and used as raw bytes.
    const QByteArray latin1 =
        QFile::encodeName(fx_->Path(QStringLiteral("site"))) + "/caf\xE9.html";
    // Written with std::ofstream so that Qt's file-name decoding plays no part in creating the
    // file.
    std::ofstream(latin1.toStdString(), std::ios::binary) << original_.toStdString();
    // DecodeFileName gives the QString form the dialog works on. The test checks that the job
    // still reaches the file under its original bytes.
    app::CurrentFile = app::DecodeFileName(latin1);
    const fakes::EngineResult expected = fakes::EngineCompress(original_);
    RunJob();
    QVERIFY(fx_->messages.boxes.empty());
    // ReadNamed opens by raw bytes, which shows that output and backup went to the byte-exact
    // names.
    QCOMPARE(ReadNamed(latin1), expected.output);
    QCOMPARE(ReadNamed(latin1 + ".wbbak"), original_);

    app::RestoreBackups(app::CurrentFile);
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Backup file restored"));
    // The message shows U+FFFD where the undecodable byte sits, while the files on disk keep the
    // real byte.
    QVERIFY(fx_->messages.boxes[0].text.contains(QStringLiteral("/caf\uFFFD.html restored")));
    QCOMPARE(ReadNamed(latin1), original_);
    QVERIFY(!std::filesystem::exists((latin1 + ".wbbak").toStdString()));
  }

  // Three rows: the prompt answered Yes, the prompt answered No, and no prompt at all.
  void existingBackup_data() {
    QTest::addColumn<bool>("prompt");
    // A zero answer queues no reply and expects no question to be asked.
    QTest::addColumn<int>("answer");  // 0: no question expected
    QTest::addRow("prompt, Yes") << true << kAnswerYes;
    QTest::addRow("prompt, No") << true << kAnswerNo;
    QTest::addRow("no prompt") << false << 0;
  }
  void existingBackup() {
    QFETCH(bool, prompt);
    QFETCH(int, answer);
    const fakes::EngineResult expected = fakes::EngineCompress(original_);
    const QByteArray old_backup = "<HTML>an older original</HTML>";
    // A stale backup with different content is already beside the document when the job starts.
    ProgramFixture::WriteFile(doc_ + QStringLiteral(".wbbak"), old_backup);
    app::AppSettings.OverwritePrompt = prompt;
    if (answer != 0) fx_->messages.Answer(answer);

    RunJob();

    // Declining ends the job before any change: the dialog closes, the document and the old backup
    // stay, and no report is written.
    if (answer == kAnswerNo) {
      QCOMPARE(fx_->messages.boxes.size(), size_t{2});
      QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Previous backup detected"));
      QCOMPARE(fx_->messages.boxes[1].caption, QStringLiteral("Aborting compression"));
      QCOMPARE(fx_->messages.boxes[1].text,
               QStringLiteral("Backup will be preserved...compression halted."));
      QVERIFY(!dlg_->isVisible());
      QCOMPARE(ProgramFixture::ReadFile(doc_), original_);
      QCOMPARE(ProgramFixture::ReadFile(doc_ + QStringLiteral(".wbbak")), old_backup);
      QVERIFY(!QFileInfo::exists(Report()));
      return;
    }
    // Yes produces one box (the question) and the unprompted row produces none. In both rows the
    // stale backup is replaced by the current original.
    QCOMPARE(fx_->messages.boxes.size(), size_t(answer != 0 ? 1 : 0));
    QVERIFY(dlg_->isVisible());
    QCOMPARE(ProgramFixture::ReadFile(doc_ + QStringLiteral(".wbbak")), original_);
    QCOMPARE(ProgramFixture::ReadFile(doc_), expected.output);
  }

  void inPlaceWithoutBackup() {
    const fakes::EngineResult expected = fakes::EngineCompress(original_);
    // With backups off, the document is overwritten and no ".wbbak" file appears.
    app::AppSettings.CreateBackup = false;
    RunJob();
    QCOMPARE(ProgramFixture::ReadFile(doc_), expected.output);
    QVERIFY(!QFileInfo::exists(doc_ + QStringLiteral(".wbbak")));
  }

  // Savings of thousands of bytes read as the engine writes them, without
  // thousands separators.
  void byteSavingsAsTheEngineGivesThem() {
    // A sample document built with 5000 spaces, so that the savings run into the thousands.
    UseDocument(doc_, fakes::SampleDocument(QByteArray(5000, ' ')));
    const fakes::EngineResult expected = fakes::EngineCompress(original_);
    // Requires at least four digits, so that a thousands separator would have somewhere to appear.
    QVERIFY2(expected.saved.toInt() >= 1000, expected.saved.constData());
    app::AppSettings.CreateBackup = false;
    RunJob();
    QCOMPARE(Text("NumSaved"), QString::fromLatin1(expected.saved));
    // Unlike the elapsed-time readout, the savings readout has no commas.
    QVERIFY(!Text("NumSaved").contains(QLatin1Char(',')));
  }

  void outputDirectoryLeavesTheSourceAlone() {
    const fakes::EngineResult expected = fakes::EngineCompress(original_);
    const QString out = fx_->Path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    app::AppSettings.CompressSource = false;  // backups on: no backup is made here
    app::OutputDir = out;
    RunJob();
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(ProgramFixture::ReadFile(doc_), original_);
    QCOMPARE(ProgramFixture::ReadFile(out + QStringLiteral("/page.html")), expected.output);
    // The source folder holds only the document, so no backup was made there even with backups on.
    QCOMPARE(Listing(QFileInfo(doc_).absolutePath()), QStringList{QStringLiteral("page.html")});
    // The preview shows the source, which is still the current file.
    QTest::mouseClick(Find<QPushButton>("bPreview"), Qt::LeftButton);
    // The preview opens the source document, not the copy in the output folder.
    QCOMPARE(fx_->desktop.launches.back().url, QUrl::fromLocalFile(doc_));
  }

  // Five spellings of an output folder that all lead to the document or its folder. Each one must
  // be refused.
  void outputDirectoryOfTheDocumentIsRefused_data() {
    QTest::addColumn<QString>("spelling");  // of the document's own folder
    QTest::addRow("same path") << QStringLiteral("site");
    QTest::addRow("trailing slash") << QStringLiteral("site/");
    QTest::addRow("dot-dot") << QStringLiteral("other/../site");
    QTest::addRow("link to the folder") << QStringLiteral("link");
    // "traps" is a real folder, but it holds a link to the document itself.
    QTest::addRow("link to the document inside") << QStringLiteral("traps");
  }
  void outputDirectoryOfTheDocumentIsRefused() {
    QFETCH(QString, spelling);
    // "other" exists so that "other/../site" resolves; "link" is a symlink to the document's
    // folder.
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("other"))));
    QVERIFY(QFile::link(fx_->Path(QStringLiteral("site")), fx_->Path(QStringLiteral("link"))));
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("traps"))));
    // The link inside "traps" has the same file name as the document, so writing output there
    // would overwrite the document through the link.
    QVERIFY(QFile::link(doc_, fx_->Path(QStringLiteral("traps/page.html"))));
    app::AppSettings.CompressSource = false;
    // fx_->Path joins the spelling as given, keeping any trailing slash or "..".
    app::OutputDir = fx_->Path(spelling);
    RunJob();
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    const fakes::Box& box = fx_->messages.boxes[0];
    QCOMPARE(box.caption, QStringLiteral("Output directory"));
    // A link inside another folder: that folder is the one to change.
    const QString first_line =
        spelling == QLatin1String("traps")
            ? QStringLiteral("The output directory holds a link to the document itself:\n") +
                  fx_->Path(QStringLiteral("traps"))
            : QStringLiteral("The output directory is the folder of the document itself:\n") +
                  fx_->Path(QStringLiteral("site"));
    // Every row gets the same advice line after the first line that names the folder.
    QCOMPARE(box.text, first_line + QStringLiteral("\n\nChoose another output directory, or "
                                                   "compress in place with a backup."));
    QCOMPARE(box.icon, app::BoxIcon::kError);
    // The refusal comes before any work: the dialog closes, the document is unchanged and no
    // report exists.
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(ProgramFixture::ReadFile(doc_), original_);
    QVERIFY(!QFileInfo::exists(Report()));
  }

  void analysisTouchesNeitherDocumentNorTemporaryFolder_data() {
    QTest::addColumn<bool>("in_temp");
    QTest::addRow("document in its folder") << false;
    QTest::addRow("document in the temporary folder") << true;
  }
  void analysisTouchesNeitherDocumentNorTemporaryFolder() {
    QFETCH(bool, in_temp);
    // In this row the document lives inside the temporary folder, so a careless cleanup of that
    // folder would remove the document itself.
    if (in_temp) UseDocument(temp_ + QStringLiteral("/page.html"), original_);
    // A file that belongs to someone else in the temporary folder must survive the analysis
    // unchanged.
    ProgramFixture::WriteFile(temp_ + QStringLiteral("/someone-else.txt"), "theirs");
    const QStringList before = Listing(temp_);
    const fakes::EngineResult expected = fakes::EngineCompress(original_);
    app::AppSettings.AnalyzeOnly = true;
    RunJob();
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(ProgramFixture::ReadFile(doc_), original_);
    // The analysis's temporary copy is gone afterwards and nothing else was added or removed.
    QCOMPARE(Listing(temp_), before);
    QCOMPARE(ProgramFixture::ReadFile(temp_ + QStringLiteral("/someone-else.txt")),
             QByteArray("theirs"));
    QVERIFY(!QFileInfo::exists(doc_ + QStringLiteral(".wbbak")));
    QCOMPARE(Text("lPg"), QStringLiteral(" HTML compression analysis complete"));
    QCOMPARE(Text("NumSaved"), QString::fromLatin1(expected.saved));
    QVERIFY(QFileInfo(Report()).isFile());
  }

  // Two ways the backup can fail: the folder cannot be written, or a directory already takes the
  // backup's name.
  void backupThatCannotBeMadeChangesNothing_data() {
    QTest::addColumn<bool>("locked_folder");
    QTest::addRow("read-only document folder") << true;
    QTest::addRow("backup name taken by a folder") << false;
  }
  void backupThatCannotBeMadeChangesNothing() {
    QFETCH(bool, locked_folder);
    std::unique_ptr<LockedFolder> lock;
    if (locked_folder) {
      // LockedFolder makes the document's folder unwritable. When it reports inactive, the row is
      // skipped instead of passing falsely.
      lock = std::make_unique<LockedFolder>(QFileInfo(doc_).absolutePath());
      if (!lock->active()) QSKIP("the folder cannot be locked on this machine");
    } else {
      // A directory named like the backup leaves the job no place to write the backup file.
      QVERIFY(QDir().mkpath(doc_ + QStringLiteral(".wbbak")));
    }
    RunJob();
    lock.reset();
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Compression error 3"));
    QCOMPARE(fx_->messages.boxes[0].text,
             QStringLiteral("Unable to backup ") + doc_ +
                 QStringLiteral(". Aborting compression...continuing with the procedure could "
                                "destroy the original document."));
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(ProgramFixture::ReadFile(doc_), original_);
    QVERIFY(!QFileInfo(doc_ + QStringLiteral(".wbbak")).isFile());
    // The locked row lists only the document. The other row lists the document plus the blocking
    // directory, so the job added nothing.
    QCOMPARE(Listing(QFileInfo(doc_).absolutePath()).size(), locked_folder ? 1 : 2);
  }

  void engineFailureIsShownAndTheReadoutsStillFilled() {
    // A document with an unclosed "<%" tag.
    UseDocument(doc_, "<HTML><BODY>\r\n<P>Price:   <% = price   </P>\r\n</BODY></HTML>\r\n");
    const fakes::EngineResult expected = fakes::EngineCompress(original_);
    // The test asserts the code the reference engine gives for it, rather than assuming it.
    QCOMPARE(expected.code, -12);
    RunJob();
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Compression error -12"));
    QCOMPARE(fx_->messages.boxes[0].icon, app::BoxIcon::kError);
    QVERIFY(fx_->messages.boxes[0].text.startsWith(
        QStringLiteral("The document selected for processing (") + doc_ + QStringLiteral(")")));
    QCOMPARE(ProgramFixture::ReadFile(doc_), original_);
    // The backup this job made would only offer Undo for nothing.
    QCOMPARE(Listing(QFileInfo(doc_).absolutePath()), QStringList{QStringLiteral("page.html")});
    // The readouts are filled from the engine's counts even though the job failed.
    QCOMPARE(Text("Errcnt"), QString::number(expected.errors));
    QCOMPARE(Text("NumSaved"), QString::fromLatin1(expected.saved));
    QVERIFY(kElapsed.match(Text("lPtime")).hasMatch());
    QVERIFY(Find<QPushButton>("bOK")->isEnabled());
  }

  void readOnlyDocumentIsLeftAsItWas_data() {
    QTest::addColumn<bool>("backup");
    QTest::addRow("with backup") << true;
    QTest::addRow("without backup") << false;
  }
  void readOnlyDocumentIsLeftAsItWas() {
    QFETCH(bool, backup);
    // Without a write bit the document is read-only for the superuser too.
    app::AppSettings.CreateBackup = backup;
    // Mode 0444 leaves no write bit for the owner, the group or others.
    QVERIFY(::chmod(QFile::encodeName(doc_).constData(), 0444) == 0);
    RunJob();
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Compression error -9"));
    // The expected text comes from CompressionResultText for the same code, so this checks that
    // the job shows that text, not its wording.
    QCOMPARE(fx_->messages.boxes[0].text, app::CompressionResultText(doc_, -9));
    QCOMPARE(ProgramFixture::ReadFile(doc_), original_);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(doc_).constData(), &st) == 0);
    // The job neither added a write bit nor changed any other permission bit.
    QCOMPARE(int(st.st_mode & 0777), 0444);
    // Even in the backup row no backup remains, because nothing was compressed.
    QCOMPARE(Listing(QFileInfo(doc_).absolutePath()), QStringList{QStringLiteral("page.html")});
    QVERIFY(Find<QPushButton>("bOK")->isEnabled());
  }

  // As root, a site's page stays its user's, compressed and restored.
  void compressedAndRestoredDocumentKeepsItsOwner_data() {
    QTest::addColumn<bool>("backup");
    QTest::addRow("with backup, then Undo") << true;
    QTest::addRow("without backup") << false;
  }
  void compressedAndRestoredDocumentKeepsItsOwner() {
    QFETCH(bool, backup);
    // Only an effective user id of 0 can hand a file to another owner.
    if (::geteuid() != 0) QSKIP("only the superuser can give a file to another user");
    app::AppSettings.CreateBackup = backup;
    const QByteArray native = QFile::encodeName(doc_);
    // The document is given to another user and group with mode 0640, which the job must keep.
    QVERIFY(::chown(native.constData(), 65534, 65534) == 0);
    QVERIFY(::chmod(native.constData(), 0640) == 0);
    // A failing check inside this lambda returns only from the lambda; the failure is still
    // recorded, and the test then goes on.
    const auto expect_owner = [&] {
      struct stat st {};
      QVERIFY(::stat(native.constData(), &st) == 0);
      QCOMPARE(st.st_uid, uid_t{65534});
      QCOMPARE(st.st_gid, gid_t{65534});
      // Masking with 07777 also compares the setuid, setgid and sticky bits, so none of them may
      // appear.
      QCOMPARE(int(st.st_mode & 07777), 0640);
    };
    RunJob();
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(ProgramFixture::ReadFile(doc_), fakes::EngineCompress(original_).output);
    expect_owner();
    // Without a backup there is nothing to restore, and the owner check above is the last one.
    if (!backup) return;
    // The backup is the site user's too, who may then undo the job alone.
    struct stat backup_st {};
    // The backup gets the document's owner, not root's, so that user can run Undo without root.
    QVERIFY(::stat(QFile::encodeName(doc_ + QStringLiteral(".wbbak")).constData(), &backup_st) == 0);
    QCOMPARE(backup_st.st_uid, uid_t{65534});
    QCOMPARE(backup_st.st_gid, gid_t{65534});
    app::RestoreBackups(doc_);
    QCOMPARE(ProgramFixture::ReadFile(doc_), original_);
    expect_owner();
  }

  void linkedDocumentIsCompressedAndRestoredAtItsTarget() {
    const fakes::EngineResult expected = fakes::EngineCompress(original_);
    const QString real = fx_->Path(QStringLiteral("elsewhere/real.html"));
    ProgramFixture::WriteFile(real, original_);
    const QString link = fx_->Path(QStringLiteral("docs/link.html"));
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("docs"))));
    // The link target is relative, so it resolves from the "docs" folder to the real file in
    // "elsewhere".
    QVERIFY(::symlink("../elsewhere/real.html", QFile::encodeName(link).constData()) == 0);
    app::CurrentFile = link;

    RunJob();
    QVERIFY(fx_->messages.boxes.empty());
    // The link is still a link: the output went to its target instead of replacing the link with a
    // plain file.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ProgramFixture::ReadFile(real), expected.output);
    // The backup is named after the link and sits beside it, yet it holds the target's original
    // bytes.
    QCOMPARE(ProgramFixture::ReadFile(link + QStringLiteral(".wbbak")), original_);

    app::RestoreBackups(link);
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Backup file restored"));
    QVERIFY(QFileInfo(link).isSymLink());
    // symLinkTarget returns the absolute resolved path, which must still be the real file.
    QCOMPARE(QFileInfo(link).symLinkTarget(), real);
    QCOMPARE(ProgramFixture::ReadFile(real), original_);
    // Neither folder keeps a leftover backup or temporary file after the restore.
    QCOMPARE(Listing(fx_->Path(QStringLiteral("docs"))), QStringList{QStringLiteral("link.html")});
    QCOMPARE(Listing(fx_->Path(QStringLiteral("elsewhere"))),
             QStringList{QStringLiteral("real.html")});
  }

  void analysisWithoutItsCopyNamesTheTemporaryFolder_data() {
    QTest::addColumn<bool>("full");  // else the temporary folder is missing
    QTest::addRow("temporary folder missing") << false;
    QTest::addRow("temporary folder full") << true;
  }
  void analysisWithoutItsCopyNamesTheTemporaryFolder() {
    QFETCH(bool, full);
    app::AppSettings.AnalyzeOnly = true;
    // An existing report that an aborted analysis must leave untouched.
    ProgramFixture::WriteFile(Report(), "previous report");
    QString folder = temp_;
    if (!full) {
      // "gone" is never created, so the temporary copy cannot be written there.
      folder = fx_->Path(QStringLiteral("gone"));
      qputenv("TMPDIR", QFile::encodeName(folder));
    }
    {
      // A file size limit below the document's size stands in for a full disk.
      std::optional<fakes::FileSizeLimit> limit;
      // The braces end the size limit before the checks and the teardown write or read any files.
      if (full) limit.emplace(16);
      RunJob();
    }
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Analysis aborted"));
    QCOMPARE(fx_->messages.boxes[0].text,
             QStringLiteral("Unable to copy ") + doc_ +
                 QStringLiteral(" to the temporary directory ") + folder +
                 QStringLiteral(". The directory may be full or may not be writable."));
    QCOMPARE(fx_->messages.boxes[0].icon, app::BoxIcon::kError);
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(ProgramFixture::ReadFile(doc_), original_);
    QCOMPARE(ProgramFixture::ReadFile(Report()), QByteArray("previous report"));
    // The folder is either still missing or empty: no partial copy stays behind.
    QVERIFY(!QFileInfo::exists(folder) || Listing(folder).isEmpty());
  }

  void compressionResultTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The file name carries "&", "<" and ">", so the expected texts show the name reaching the
    // message unchanged.
    const QString n = QStringLiteral("/w/a&b <x>.html");
    // Code 2's text does not include the file name.
    QTest::addRow("2") << 2
                       << QStringLiteral(" File name to be processed points to non-existent file.");
    QTest::addRow("-8") << -8
                        << QStringLiteral(
                               "No opening <HTML> or closing </HTML> tag was found in ") +
                               n +
                               QStringLiteral(
                                   ". This file fails the most basic validity check "
                                   "for an HTML document and cannot be safely "
                                   "compressed.");
    QTest::addRow("-15") << -15
                         << QStringLiteral(
                                "I/O errors were reported by the system when attempting to add "
                                "report data to the current report ") +
                                n +
                                QStringLiteral(
                                    ". Report file may be locked or may have been "
                                    "erased.");
    QTest::addRow("-18") << -18
                         << QStringLiteral(
                                "A word wrap value of more than 0 but less than 30 characters "
                                "was encountered in compression options. This value is likely to "
                                "corrupt the document. Wordwrap value was reset to the 30 "
                                "character \"safe minimum.\"");
    // Codes without a text of their own still name the document and code.
    for (int code : {-4, -7, -17, 4, -20}) {
      // The row name is the code itself, formatted with "%d".
      QTest::addRow("%d", code) << code
                                << QStringLiteral(
                                       "The compressor reported error %1 while "
                                       "processing ")
                                           .arg(code) +
                                       n + QStringLiteral(".");
    }
  }
  void compressionResultTexts() {
    QFETCH(int, code);
    QFETCH(QString, text);
    // Called directly with a null parent, with no dialog or job running.
    app::ShowCompressionResult(nullptr, QStringLiteral("/w/a&b <x>.html"), code);
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Compression error %1").arg(code));
    QCOMPARE(fx_->messages.boxes[0].text, text);
    QCOMPARE(fx_->messages.boxes[0].icon, app::BoxIcon::kError);
    QCOMPARE(fx_->messages.boxes[0].buttons, app::BoxButtons::kOk);
  }

  void reportFailureIsShown() {
    const QString report = fx_->Path(QStringLiteral("gone/folder/report.txt"));
    // The last report's path is set to a file inside a folder that is then deleted while the job
    // runs.
    app::ini::WriteString("Report Options", "LastReport", report);
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("gone/folder"))));
    // The folder goes after the name was chosen, before the report is written.
    RunJobWithReportFolderRemoved();
    // Earlier boxes are not checked; the report error must be the last box shown.
    QVERIFY(!fx_->messages.boxes.empty());
    const fakes::Box& box = fx_->messages.boxes.back();
    QVERIFY2(box.caption.startsWith(QStringLiteral("Report generation error ")),
             qPrintable(box.caption));
    QVERIFY(box.text.contains(report));
    QCOMPARE(box.icon, app::BoxIcon::kError);
  }

 private:
  // Deletes the "gone" folder on the first pump call during the job. The result of
  // removeRecursively is kept so the test can prove the deletion happened while the job ran.
  void RunJobWithReportFolderRemoved() {
    bool removed = false;
    platform::SetMessagePump([&] {
      if (!removed && dlg_ && dlg_->JobRunning()) {
        // After a successful removal the flag stays true and later pump calls skip the deletion. A
        // failed removal is tried again on the next call.
        removed = QDir(fx_->Path(QStringLiteral("gone"))).removeRecursively();
      }
      QCoreApplication::processEvents();
    });
    RunJob();
    fakes::InstallProgramPump();
    QVERIFY(removed);
  }
};

QTEST_MAIN(SingleFileJobTest)
#include "single_file_job_test.moc"
