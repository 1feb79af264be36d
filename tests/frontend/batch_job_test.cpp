// The batch job on fixture documents and files lists with the real engine:
// the per-document loop, abort between documents, the backup question,
// duplicates, analyses, refusals, readouts, previews, the report name, and
// every way of leaving the dialog.

#include "batch_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app_settings.h"
#include "brevix.h"
#include "engine_reference.h"
#include "fake_services.h"
#include "file_services.h"
#include "named_files.h"
#include "platform/host.h"
#include "result_messages.h"
#include "save_dialog_driver.h"
#include "services.h"
#include "utilities.h"

using app::kAnswerNo;
using app::kAnswerYes;
using fakes::ProgramFixture;

namespace {

// Lists files and folders, hidden ones included, sorted by name and without "." and "..", so
// backups and any leftover files show up in comparisons.
QStringList Listing(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Returns the list's entries as text, in display order.
QStringList Items(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

// The names in a folder as bytes: QDir leaves out names that are no UTF-8.
QList<QByteArray> NativeListing(const QString& dir) {
  return fakes::NamesIn(QFile::encodeName(dir));
}

using fakes::ReadNamed;
using fakes::WriteNamed;

// Matches comma-grouped numbers such as "4,812" or "812", but not "4812" or "48,12". kElapsed is
// the same pattern followed by "ms".
const QRegularExpression kThousands(QStringLiteral("^[0-9]{1,3}(,[0-9]{3})*$"));
const QRegularExpression kElapsed(QStringLiteral("^[0-9]{1,3}(,[0-9]{3})*ms$"));

}  // namespace

class BatchJobTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ProgramFixture> fx_;
  // The dialog under test, created by Open and destroyed in cleanup before the fixture.
  std::unique_ptr<app::HTMLgauge> dlg_;
  QString site_;
  QString temp_;
  QStringList docs_;  // a.html, b.html, c.html in the site folder
  // The bytes each document held before any job, index-aligned with docs_.
  QList<QByteArray> originals_;

  template <typename T>
  T* Find(const char* name) const {
    // A missing widget name stops the whole run through qFatal instead of returning null.
    T* widget = dlg_->findChild<T*>(QLatin1String(name));
    if (widget == nullptr) qFatal("no widget %s", name);
    return widget;
  }
  QString Text(const char* label) const { return Find<QLabel>(label)->text(); }
  QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
  // The report path the dialog offers by default, in the program folder.
  QString Report() const { return fx_->ProgramDir() + QStringLiteral("optrpt.txt"); }
  QByteArray Read(const QString& path) const { return ProgramFixture::ReadFile(path); }

  // Each document has about 1,600 removable blanks, so three of them save
  // more than a thousand bytes.
  static QByteArray Document(int n) {
    // The number makes each document's bytes distinct, so outputs and backups can be told apart.
    return fakes::SampleDocument("Document " + QByteArray::number(n) + QByteArray(1600, ' ') +
                                 "end");
  }

  void WriteList(const QByteArray& bytes) {
    // The list's path goes into app::CurrentFile, which the dialog takes as its job, and which the
    // RestoreBackups calls below take as the list to undo.
    app::CurrentFile = fx_->Path(QStringLiteral("job.lst"));
    ProgramFixture::WriteFile(app::CurrentFile, bytes);
  }
  // List lines hold paths in the local 8-bit encoding, the same bytes the file system uses.
  static QByteArray Line(const QString& path) { return QFile::encodeName(path); }

  void Open() {
    dlg_ = std::make_unique<app::HTMLgauge>();
    // Open only shows the dialog; no job starts until Begin.
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
  }
  // The job runs inside Begin's click.
  void Begin() {
    QVERIFY(Button("bOptimize")->isEnabled());
    QTest::mouseClick(Button("bOptimize"), Qt::LeftButton);
    // The click returns only after the job has ended, so the job is no longer running and no
    // override cursor is left.
    QVERIFY(!dlg_->JobRunning());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }
  void Run() {
    Open();
    Begin();
  }

  // Counts the recorded message boxes whose caption matches, answered or not.
  int Questions(const QString& caption) const {
    int count = 0;
    for (const fakes::Box& box : fx_->messages.boxes) count += box.caption == caption;
    return count;
  }

  // Presses Abort once, from the engine's pump, while the first document runs.
  void AbortDuringFirstDocument(QString* seen_at) {
    platform::SetMessagePump([this, seen_at] {
      // The empty-string guard makes the press happen once. Checking that Abort is enabled ensures
      // the job's loop has started, and the label and count are recorded at the moment of the
      // press.
      if (seen_at->isEmpty() && dlg_ && dlg_->JobRunning() && Button("bAbort")->isEnabled()) {
        *seen_at = Text("lCurfile") + QLatin1Char('/') + Text("NumDone");
        QTest::mouseClick(Button("bAbort"), Qt::LeftButton);
      }
      // The pump still processes events, so the dialog handles the click and keeps repainting
      // while the engine works.
      QCoreApplication::processEvents();
    });
  }

 private slots:
  // The program's message pump is installed once; cleanup reinstalls it, undoing any pump a test
  // set for itself.
  void initTestCase() { fakes::InstallProgramPump(); }

  void init() {
    fx_ = std::make_unique<ProgramFixture>();
    temp_ = fx_->Path(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp_));
    // Temporary files go into the fixture's tmp folder, so analysis copies can be found and
    // counted.
    qputenv("TMPDIR", QFile::encodeName(temp_));
    // The engine's switch template is written into the settings file; a zero return fails the
    // setup.
    QVERIFY(WriteSwitchTemplate(app::NativePath(fx_->IniPath()).constData(), 2) != 0);
    // Every option is switched on, so each test starts from an in-place job with backups, report,
    // statistics, preview and both prompts, and turns off what it must.
    app::AppSettings.IsFilesList = true;
    app::AppSettings.CompressSource = true;
    app::AppSettings.CreateBackup = true;
    app::AppSettings.OverwritePrompt = true;
    app::AppSettings.OutputReport = true;
    app::AppSettings.StatisticsByFile = true;
    app::AppSettings.ShowPreviewDlg = true;
    app::AppSettings.BrowseReportPrompt = true;
    site_ = fx_->Path(QStringLiteral("site"));
    docs_.clear();
    originals_.clear();
    for (int n = 0; n < 3; ++n) {
      // The documents are site/a.html, site/b.html and site/c.html.
      docs_ << site_ + QLatin1Char('/') + QLatin1Char(char('a' + n)) + QStringLiteral(".html");
      originals_ << Document(n);
      ProgramFixture::WriteFile(docs_.back(), originals_.back());
    }
    // Blank lines and all three line ends between the documents.
    WriteList(Line(docs_[0]) + "\r\n\r\n" + Line(docs_[1]) + "\n\n\r" + Line(docs_[2]) + "\r\n");
  }

  void cleanup() {
    fakes::InstallProgramPump();
    // The flag is read before the fixture is destroyed. The dialog goes first, since it uses the
    // fixture's services.
    const bool unexpected = fx_->messages.unexpected;
    dlg_.reset();
    qunsetenv("TMPDIR");
    fx_.reset();
    QVERIFY2(!unexpected, "a question nobody expected");
  }

  void listedDocumentsInOrderWithReadouts() {
    // The expected outputs come from the engine itself, run on the same bytes before the job.
    QList<fakes::EngineResult> expected;
    qint64 saved = 0;
    for (const QByteArray& doc : originals_) {
      expected << fakes::EngineCompress(doc);
      saved += expected.back().saved.toLongLong();
    }
    Open();
    QCOMPARE(Text("Label1"), QStringLiteral("Ready to compress document queue..."));
    // Before any job Abort, OK and the list are disabled.
    QVERIFY(!Button("bAbort")->isEnabled());
    QVERIFY(!Button("bOK")->isEnabled());
    QVERIFY(!Find<QListWidget>("LB1")->isEnabled());
    Begin();

    // No box at all: no backups exist yet, so the overwrite question is not asked.
    QVERIFY(fx_->messages.boxes.empty());
    // The list shows the documents in list order, with the blank lines skipped.
    QCOMPARE(Items(Find<QListWidget>("LB1")), docs_);
    for (int n = 0; n < 3; ++n) {
      QCOMPARE(Read(docs_[n]), expected[n].output);
      QCOMPARE(Read(docs_[n] + QStringLiteral(".wbbak")), originals_[n]);
    }
    QCOMPARE(Text("NumFiles"), QStringLiteral("3"));
    QCOMPARE(Text("NumDone"), QStringLiteral("3"));
    // The saved bytes of the three documents are summed and formatted with thousands separators;
    // being at least 1000 they must show a comma, as in "4,812".
    QCOMPARE(Text("NumSaved"), app::FormatThousands(static_cast<int32_t>(saved)));
    QVERIFY2(saved >= 1000 && kThousands.match(Text("NumSaved")).hasMatch(),
             qPrintable(Text("NumSaved")));
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+%$")).match(Text("NumPercent")).hasMatch(),
             qPrintable(Text("NumPercent")));
    QCOMPARE(Text("Errcnt"), QStringLiteral("0"));
    QVERIFY2(kElapsed.match(Text("lPTime")).hasMatch(), qPrintable(Text("lPTime")));
    QCOMPARE(Text("Label1"), QStringLiteral("HTML compression complete"));
    QCOMPARE(Text("Pg"), QStringLiteral("Finished"));
    // The gauge counts finished documents, three here.
    QCOMPARE(Find<QProgressBar>("Gauge1")->value(), 3);
    QVERIFY(Button("bOK")->isEnabled());
    QVERIFY(Button("bCancel")->isEnabled());
    QVERIFY(Find<QListWidget>("LB1")->isEnabled());

    // One block per document in the report.
    const QByteArray report = Read(Report());
    // Each document's path appears exactly once in the report.
    for (const QString& doc : docs_) QCOMPARE(report.count(Line(doc)), 1);

    // A double-click previews the document under the pointer.
    auto* list = Find<QListWidget>("LB1");
    // The first click selects the second entry; the double-click then opens b.html through the
    // desktop service.
    const QPoint at = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(fx_->desktop.launches.size(), size_t{1});
    QCOMPARE(fx_->desktop.launches[0].url, QUrl::fromLocalFile(docs_[1]));

    // Begin again: a new job on the documents as they are now.
    const fakes::EngineResult again = fakes::EngineCompress(expected[0].output);
    // The answer is queued before Begin because the question comes up during the job, inside the
    // click.
    fx_->messages.Answer(kAnswerYes);
    Begin();
    QCOMPARE(Read(docs_[0]), again.output);
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});  // question 50: backups exist now
    QCOMPARE(fx_->messages.boxes[0].caption,
             QStringLiteral("Overwrite warning...existing backups detected"));
  }

  void missingListedFileStopsBeforeAnyWork() {
    const QString gone = site_ + QStringLiteral("/gone.html");
    // The missing second entry stops the job before a.html is touched: no backup, no report, and
    // an empty list.
    WriteList(Line(docs_[0]) + "\r\n" + Line(gone) + "\r\n" + Line(docs_[2]) + "\r\n");
    Run();
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Processing aborted"));
    QVERIFY(fx_->messages.boxes[0].text.contains(gone));
    QCOMPARE(Read(docs_[0]), originals_[0]);
    QCOMPARE(Listing(site_), (QStringList{"a.html", "b.html", "c.html"}));
    QVERIFY(!QFileInfo::exists(Report()));
    QCOMPARE(Text("Pg"), QStringLiteral("Finished"));
    QVERIFY(Button("bOptimize")->isEnabled());
    QVERIFY(Button("bCancel")->isEnabled());
    QVERIFY(!Button("bAbort")->isEnabled());
    QCOMPARE(Find<QListWidget>("LB1")->count(), 0);
    // The job did not end normally, so leaving still asks.
    fx_->messages.Answer(kAnswerNo);
    QTest::mouseClick(Button("bCancel"), Qt::LeftButton);
    // No keeps the dialog open.
    QVERIFY(dlg_->isVisible());
  }

  // The Abort pressed during a.html is confirmed between documents. Yes before b.html leaves one
  // processed; No lets b.html run and the question comes again before c.html; two Nos let all
  // three finish. Each answer is one question.
  void abortDuringFirstDocument_data() {
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("processed");
    QTest::addRow("Yes before the second") << QList<int>{kAnswerYes} << 1;
    QTest::addRow("No, then Yes before the third") << QList<int>{kAnswerNo, kAnswerYes} << 2;
    QTest::addRow("No twice") << QList<int>{kAnswerNo, kAnswerNo} << 3;
  }
  void abortDuringFirstDocument() {
    QFETCH(QList<int>, answers);
    QFETCH(int, processed);
    for (int answer : answers) fx_->messages.Answer(answer);
    QString seen_at;
    AbortDuringFirstDocument(&seen_at);
    Run();
    // The press came while a.html was running, with none done yet.
    QCOMPARE(seen_at, QStringLiteral("a.html/0"));
    QCOMPARE(Questions(QStringLiteral("Confirming abort")), int(answers.size()));
    QCOMPARE(fx_->messages.boxes[0].text, QStringLiteral("Abort the compression process?"));
    QCOMPARE(fx_->messages.boxes[0].buttons, app::BoxButtons::kYesNo);
    for (int n = 0; n < 3; ++n) {
      const bool done = n < processed;
      // Each processed document differs from its original and has a backup; the rest keep their
      // bytes and have no backup.
      QCOMPARE(Read(docs_[n]) != originals_[n], done);
      QCOMPARE(QFileInfo::exists(docs_[n] + QStringLiteral(".wbbak")), done);
    }
    QCOMPARE(Text("NumDone"), QString::number(processed));
    QCOMPARE(Find<QListWidget>("LB1")->count(), processed);
    // After the job the Abort button gets its usual label back and is disabled.
    QCOMPARE(Button("bAbort")->text(), QStringLiteral("&Abort compression"));
    QVERIFY(!Button("bAbort")->isEnabled());
    QVERIFY(Button("bOptimize")->isEnabled());
    // A job ended by abort still writes its report.
    QVERIFY(QFileInfo(Report()).isFile());
  }

  // The listed documents have an old backup. The question is asked once per job: Yes lets every
  // old backup be overwritten, while No ends the job at the first document that has one.
  void existingBackups_data() {
    QTest::addColumn<QList<int>>("with_backup");  // documents with an old backup
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("processed");
    QTest::addRow("all, Yes at the first") << QList<int>{0, 1, 2} << kAnswerYes << 3;
    QTest::addRow("second, Yes") << QList<int>{1, 2} << kAnswerYes << 3;
    QTest::addRow("second, No") << QList<int>{1} << kAnswerNo << 1;
  }
  void existingBackups() {
    QFETCH(QList<int>, with_backup);
    QFETCH(int, answer);
    QFETCH(int, processed);
    const QByteArray old_backup = "<HTML>an older original</HTML>";
    for (int n : with_backup) ProgramFixture::WriteFile(docs_[n] + ".wbbak", old_backup);
    fx_->messages.Answer(answer);
    Run();
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption,
             QStringLiteral("Overwrite warning...existing backups detected"));
    for (int n = 0; n < 3; ++n) {
      if (n < processed) {
        // Each processed document's old backup is replaced by its original.
        QCOMPARE(Read(docs_[n] + QStringLiteral(".wbbak")), originals_[n]);
        QCOMPARE(Read(docs_[n]), fakes::EngineCompress(originals_[n]).output);
      } else {
        QCOMPARE(Read(docs_[n]), originals_[n]);
        QCOMPARE(QFileInfo::exists(docs_[n] + QStringLiteral(".wbbak")), with_backup.contains(n));
        // An unprocessed document's old backup is left as it was.
        if (with_backup.contains(n)) QCOMPARE(Read(docs_[n] + ".wbbak"), old_backup);
      }
    }
    // The report is written for the documents done before the No.
    const QByteArray report = Read(Report());
    for (int n = 0; n < 3; ++n) QCOMPARE(report.contains(Line(docs_[n])), n < processed);
  }

  void documentListedTwiceIsCompressedOnce() {
    const fakes::EngineResult expected = fakes::EngineCompress(originals_[0]);
    // Three spellings of a.html: the direct path, one through "tmp/.." and ".", and one through a
    // linked folder. Only the first is compressed, so two files are counted.
    const QString other_spelling = fx_->Path(QStringLiteral("tmp/../site/./a.html"));
    QVERIFY(QFile::link(site_, fx_->Path(QStringLiteral("mirror"))));
    const QString through_link = fx_->Path(QStringLiteral("mirror/a.html"));
    WriteList(Line(docs_[0]) + "\r\n" + Line(other_spelling) + "\r\n" + Line(docs_[1]) + "\r\n" +
              Line(through_link) + "\r\n");
    Run();
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(Read(docs_[0]), expected.output);
    QCOMPARE(Read(docs_[0] + QStringLiteral(".wbbak")), originals_[0]);
    QCOMPARE(Text("NumFiles"), QStringLiteral("2"));
    QCOMPARE(Items(Find<QListWidget>("LB1")), (QStringList{docs_[0], docs_[1]}));
  }

  // The list names a.html's backup as a document. Yes answers the existing-backup question. The
  // backup is overwritten with a.html's original rather than compressed, and no backup of the
  // backup appears.
  void backupOfThisJobListedAsADocumentIsLeftAlone() {
    const fakes::EngineResult expected = fakes::EngineCompress(originals_[0]);
    const QString backup = docs_[0] + QStringLiteral(".wbbak");
    ProgramFixture::WriteFile(backup, "<HTML>an older original</HTML>");
    WriteList(Line(docs_[0]) + "\r\n" + Line(backup) + "\r\n" + Line(docs_[1]) + "\r\n");
    fx_->messages.Answer(kAnswerYes);
    Run();
    QCOMPARE(Read(docs_[0]), expected.output);
    QCOMPARE(Read(backup), originals_[0]);
    QVERIFY(!QFileInfo::exists(backup + QStringLiteral(".wbbak")));
    QCOMPARE(Read(docs_[1]), fakes::EngineCompress(originals_[1]).output);
    // RestoreBackups given a single document path restores just that document.
    app::RestoreBackups(docs_[0]);
    QCOMPARE(Read(docs_[0]), originals_[0]);
  }

  void analysisLeavesEverythingAsItWas() {
    // A file of someone else's and a document in the temporary folder itself must both be left as
    // they were.
    ProgramFixture::WriteFile(temp_ + QStringLiteral("/someone-else.html"), "theirs");
    // One document lies in the temporary folder itself.
    const QString in_temp = temp_ + QStringLiteral("/a.html");
    ProgramFixture::WriteFile(in_temp, originals_[0]);
    WriteList(Line(docs_[0]) + "\r\n" + Line(in_temp) + "\r\n" + Line(docs_[2]) + "\r\n");
    const QStringList temp_before = Listing(temp_);
    app::AppSettings.AnalyzeOnly = true;
    Open();
    // In analysis mode the buttons and labels speak of analysis.
    QCOMPARE(Button("bOptimize")->text(), QStringLiteral("&Begin analysis"));
    QCOMPARE(Button("bAbort")->text(), QStringLiteral("&Abort analysis"));
    QCOMPARE(Text("Label1"), QStringLiteral("Ready to analyze document queue..."));
    QCOMPARE(Text("Label4"), QStringLiteral("Files analyzed in this job:"));
    Begin();
    QVERIFY(fx_->messages.boxes.empty());
    // The temporary folder holds exactly the files it held before.
    QCOMPARE(Listing(temp_), temp_before);
    QCOMPARE(Read(temp_ + QStringLiteral("/someone-else.html")), QByteArray("theirs"));
    QCOMPARE(Read(in_temp), originals_[0]);
    QCOMPARE(Listing(site_), (QStringList{"a.html", "b.html", "c.html"}));
    for (int n = 0; n < 3; ++n) QCOMPARE(Read(docs_[n]), originals_[n]);
    QCOMPARE(Text("Label1"), QStringLiteral("Analysis of HTML compression complete"));
    QCOMPARE(Text("NumDone"), QStringLiteral("3"));
    QVERIFY(Text("NumSaved") != QStringLiteral("0"));
    QVERIFY(QFileInfo(Report()).isFile());
    // The analysed documents are what the list previews.
    QCOMPARE(Items(Find<QListWidget>("LB1")), (QStringList{docs_[0], in_temp, docs_[2]}));
    // An analysis does not change the backup setting.
    QVERIFY(app::AppSettings.CreateBackup);
  }

  // Undo of all after the job: a document the engine refused (its backup
  // dropped again) already holds its original and counts as restored; one
  // saved again since is restored only when the user says so.
  void undoOfAllAfterTheJob_data() {
    QTest::addColumn<bool>("refused");  // b.html is no document the engine takes
    QTest::addColumn<int>("answer");    // 0: a.html is not edited after the job
    QTest::addRow("refused document") << true << 0;
    QTest::addRow("edited since, No") << false << int(kAnswerNo);
    QTest::addRow("edited since, Yes") << false << int(kAnswerYes);
    QTest::addRow("refused document, another edited, No") << true << int(kAnswerNo);
  }
  void undoOfAllAfterTheJob() {
    QFETCH(bool, refused);
    QFETCH(int, answer);
    if (refused) {
      // An unclosed document is refused by the engine. originals_ is updated, so the final checks
      // compare b.html with these bytes.
      originals_[1] = "<html lang=en><body>no closing tag";
      ProgramFixture::WriteFile(docs_[1], originals_[1]);
    }
    Run();
    QVERIFY(fx_->messages.boxes.empty());
    // A refused document keeps no backup.
    QCOMPARE(QFileInfo::exists(docs_[1] + QStringLiteral(".wbbak")), !refused);
    const QByteArray edited = "<p>saved again after the job";
    // With answer 0, a.html is not edited after the job, so no question about changed documents is
    // expected.
    if (answer != 0) {
      ProgramFixture::WriteFile(docs_[0], edited);
      fx_->messages.Answer(answer);
    }

    // RestoreBackups given the list path undoes every listed document.
    app::RestoreBackups(app::CurrentFile);

    const bool kept = answer == kAnswerNo;
    // An edit gives two boxes, the question and the closing one; without an edit only the closing
    // box appears.
    QCOMPARE(fx_->messages.boxes.size(), size_t{answer != 0 ? 2u : 1u});
    if (answer != 0) {
      const fakes::Box& question = fx_->messages.boxes.front();
      QCOMPARE(question.caption, QStringLiteral("Documents changed since compression"));
      // The question lists each changed document followed by a newline, and here names only
      // a.html.
      QVERIFY(question.text.contains(docs_[0] + QLatin1Char('\n')));
      QVERIFY(!question.text.contains(docs_[1]));
      QVERIFY(!question.text.contains(docs_[2]));
    }
    const fakes::Box& closing = fx_->messages.boxes.back();
    QCOMPARE(closing.caption, kept ? QStringLiteral("Changed files left as they are")
                                   : QStringLiteral("Restoration complete"));
    QCOMPARE(closing.icon, app::BoxIcon::kInformation);
    // No Restore.log is written when every document is accounted for.
    QVERIFY(!QFileInfo::exists(fx_->ProgramDir() + QStringLiteral("Restore.log")));
    QCOMPARE(Read(docs_[0]), kept ? edited : originals_[0]);
    // A kept document keeps its backup, so a later undo can still restore it.
    QCOMPARE(QFileInfo::exists(docs_[0] + QStringLiteral(".wbbak")), kept);
    for (int n = 1; n < 3; ++n) QCOMPARE(Read(docs_[n]), originals_[n]);
  }

  // No keeps the edited document; the next Undo of all asks again, and the
  // documents the first one restored, or the job left, count as restored.
  void undoOfAllAgainAfterNo_data() {
    QTest::addColumn<bool>("refused");  // b.html is no document the engine takes
    QTest::addRow("all compressed") << false;
    QTest::addRow("refused document") << true;
  }
  void undoOfAllAgainAfterNo() {
    QFETCH(bool, refused);
    if (refused) {
      originals_[1] = "<html lang=en><body>no closing tag";
      ProgramFixture::WriteFile(docs_[1], originals_[1]);
    }
    Run();
    QVERIFY(fx_->messages.boxes.empty());
    const QByteArray edited = "<p>saved again after the job";
    ProgramFixture::WriteFile(docs_[0], edited);

    // The first undo restores b.html and c.html and keeps the edited a.html.
    fx_->messages.Answer(kAnswerNo);
    app::RestoreBackups(app::CurrentFile);
    QCOMPARE(fx_->messages.boxes.size(), size_t{2});
    QCOMPARE(fx_->messages.boxes[1].caption, QStringLiteral("Changed files left as they are"));
    QCOMPARE(Read(docs_[0]), edited);

    // The second undo asks only about a.html, and b.html and c.html need no backup, so Yes ends
    // with a complete restoration.
    fx_->messages.Answer(kAnswerYes);
    app::RestoreBackups(app::CurrentFile);
    QCOMPARE(fx_->messages.boxes.size(), size_t{4});
    QCOMPARE(fx_->messages.boxes[2].caption, QStringLiteral("Documents changed since compression"));
    QCOMPARE(fx_->messages.boxes[3].caption, QStringLiteral("Restoration complete"));
    QVERIFY(!QFileInfo::exists(fx_->ProgramDir() + QStringLiteral("Restore.log")));
    for (int n = 0; n < 3; ++n) {
      QCOMPARE(Read(docs_[n]), originals_[n]);
      QVERIFY(!QFileInfo::exists(docs_[n] + QStringLiteral(".wbbak")));
    }
  }

  // Saved again while the engine worked on it: the job leaves the edit with
  // its backup, and Undo of all asks before the backup takes its place.
  void undoOfAllAsksAboutADocumentSavedAgainDuringTheJob() {
    const QByteArray edited = "<p>saved again in an editor during the job";
    bool saved = false;
    // The pump rewrites a.html once, while the job is running and before the engine writes its
    // output.
    platform::SetMessagePump([&] {
      if (!saved && dlg_ && dlg_->JobRunning()) {
        saved = true;
        ProgramFixture::WriteFile(docs_[0], edited);
      }
      QCoreApplication::processEvents();
    });
    Run();
    // The program's pump is reinstalled, so the undo below runs without the rewrite.
    fakes::InstallProgramPump();
    QVERIFY(saved);
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    // The edited document gets an error box and keeps the edit, while its backup still holds the
    // original.
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Compression error -9"));
    QCOMPARE(Read(docs_[0]), edited);
    QCOMPARE(Read(docs_[0] + QStringLiteral(".wbbak")), originals_[0]);

    fx_->messages.Answer(kAnswerNo);
    app::RestoreBackups(app::CurrentFile);
    QCOMPARE(fx_->messages.boxes.size(), size_t{3});
    QCOMPARE(fx_->messages.boxes[1].caption, QStringLiteral("Documents changed since compression"));
    QVERIFY(fx_->messages.boxes[1].text.contains(docs_[0] + QLatin1Char('\n')));
    QCOMPARE(fx_->messages.boxes[2].caption, QStringLiteral("Changed files left as they are"));
    QCOMPARE(Read(docs_[0]), edited);
    QCOMPARE(Read(docs_[0] + QStringLiteral(".wbbak")), originals_[0]);
    for (int n = 1; n < 3; ++n) QCOMPARE(Read(docs_[n]), originals_[n]);
  }

  // A record of what the job wrote that cannot be saved (a folder holds its
  // name) is said once, after the whole list: Undo could not tell later
  // edits apart. Every document is compressed as usual.
  void unsavedUndoRecordIsReportedOnce() {
    const QString record = fx_->ProgramDir() + QStringLiteral("UndoRecord.dat");
    // A folder at the record's path keeps the file from being written.
    QVERIFY(QDir().mkpath(record));
    Run();
    QCOMPARE(Text("NumDone"), QStringLiteral("3"));
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    const fakes::Box& box = fx_->messages.boxes[0];
    QCOMPARE(box.caption, QStringLiteral("Undo record not saved"));
    QCOMPARE(box.icon, app::BoxIcon::kWarning);
    // The warning names the record's full path.
    QVERIFY2(box.text.contains(record), qPrintable(box.text));
    for (int n = 0; n < 3; ++n) {
      QCOMPARE(Read(docs_[n]), fakes::EngineCompress(originals_[n]).output);
      QCOMPARE(Read(docs_[n] + QStringLiteral(".wbbak")), originals_[n]);
    }
  }

  // A document whose name is no UTF-8 is compressed, backed up and restored
  // under its own bytes, and Restore.log names it by them.
  void latin1NameThroughJobAndUndo() {
    // The byte 0xE9 makes the name invalid UTF-8, so it is handled as raw bytes throughout.
    const QByteArray latin1 = QFile::encodeName(site_) + "/caf\xE9.html";
    const QByteArray original = Document(7);
    // WriteNamed creates the file under its raw bytes.
    WriteNamed(latin1, original);
    WriteList(latin1 + "\r\n" + Line(docs_[0]) + "\r\n");
    const fakes::EngineResult expected = fakes::EngineCompress(original);
    Run();
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(Text("NumDone"), QStringLiteral("2"));
    QCOMPARE(ReadNamed(latin1), expected.output);
    QCOMPARE(ReadNamed(latin1 + ".wbbak"), original);
    QCOMPARE(NativeListing(site_), (QList<QByteArray>{"a.html", "a.html.wbbak", "b.html", "c.html",
                                                      "caf\xE9.html", "caf\xE9.html.wbbak"}));
    // The report names the document once, by its bytes.
    QCOMPARE(Read(Report()).count(latin1), 1);

    // Its preview opens the file of that name.
    auto* list = Find<QListWidget>("LB1");
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(fx_->desktop.launches.size(), size_t{1});
    // The preview's URL percent-encodes the raw bytes of the path, leaving "/" as it is.
    QCOMPARE(fx_->desktop.launches[0].url.toEncoded(), "file://" + latin1.toPercentEncoding("/"));

    // Undo of the list puts the original back under the same name.
    app::RestoreBackups(app::CurrentFile);
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Restoration complete"));
    QCOMPARE(ReadNamed(latin1), original);
    QCOMPARE(Read(docs_[0]), originals_[0]);
    QCOMPARE(NativeListing(site_),
             (QList<QByteArray>{"a.html", "b.html", "c.html", "caf\xE9.html"}));

    // Undone again, nothing is found, and the log says which files by their
    // bytes.
    app::RestoreBackups(app::CurrentFile);
    QCOMPARE(fx_->messages.boxes.size(), size_t{2});
    QCOMPARE(fx_->messages.boxes[1].caption, QStringLiteral("Restoration not complete"));
    QCOMPARE(Read(fx_->ProgramDir() + QStringLiteral("Restore.log")),
             latin1 + " not found...restoration not possible.\r\n" + Line(docs_[0]) +
                 " not found...restoration not possible.\r\n");
  }

  // An analysis of such a document takes its private copy away again.
  void latin1NameAnalysedLeavesNoCopy() {
    const QByteArray latin1 = QFile::encodeName(site_) + "/caf\xE9.html";
    const QByteArray original = Document(7);
    WriteNamed(latin1, original);
    WriteList(latin1 + "\r\n");
    const QList<QByteArray> temp_before = NativeListing(temp_);
    app::AppSettings.AnalyzeOnly = true;
    Run();
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(Text("NumDone"), QStringLiteral("1"));
    QVERIFY(Text("NumSaved") != QStringLiteral("0"));
    QCOMPARE(ReadNamed(latin1), original);
    // The copy made for analysis is removed, so the temporary folder holds what it held before.
    QCOMPARE(NativeListing(temp_), temp_before);
    QCOMPARE(NativeListing(site_),
             (QList<QByteArray>{"a.html", "b.html", "c.html", "caf\xE9.html"}));
  }

  void backupThatCannotBeMadeEndsTheJob() {
    // A folder at b.html's backup path keeps the backup from being made.
    QVERIFY(QDir().mkpath(docs_[1] + QStringLiteral(".wbbak")));
    Run();
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Compression error 3"));
    QVERIFY(fx_->messages.boxes[0].text.startsWith(QStringLiteral("Unable to backup ") + docs_[1] +
                                                   QStringLiteral(".")));
    // a.html was finished before the failure, while b.html and c.html are untouched and c.html
    // gets no backup.
    QCOMPARE(Read(docs_[0] + QStringLiteral(".wbbak")), originals_[0]);
    QCOMPARE(Read(docs_[1]), originals_[1]);
    QCOMPARE(Read(docs_[2]), originals_[2]);
    QVERIFY(!QFileInfo::exists(docs_[2] + QStringLiteral(".wbbak")));
    QCOMPARE(Text("NumDone"), QStringLiteral("1"));
    const QByteArray report = Read(Report());
    // The report covers only the document finished before the failure.
    QVERIFY(report.contains(Line(docs_[0])));
    QVERIFY(!report.contains(Line(docs_[1])));
  }

  void outputDirectory_data() {
    QTest::addColumn<QString>("out");  // relative to the fixture root
    QTest::addColumn<bool>("refused");
    // The refused rows are the second document's own folder, that folder spelled with ".." and a
    // trailing slash, and a folder holding a link to the second document.
    QTest::addRow("another folder") << QStringLiteral("out") << false;
    QTest::addRow("folder of the second document") << QStringLiteral("site2") << true;
    QTest::addRow("that folder spelled otherwise") << QStringLiteral("site/../site2/") << true;
    QTest::addRow("a link in it to the second document") << QStringLiteral("traps") << true;
  }
  void outputDirectory() {
    QFETCH(QString, out);
    QFETCH(bool, refused);
    // Same file name in two folders: the second output wins.
    const QString second = fx_->Path(QStringLiteral("site2/a.html"));
    const QByteArray second_bytes = Document(7);
    ProgramFixture::WriteFile(second, second_bytes);
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("out"))));
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("traps"))));
    // traps/a.html links to the second document, so writing output there would overwrite it.
    QVERIFY(QFile::link(second, fx_->Path(QStringLiteral("traps/a.html"))));
    WriteList(Line(docs_[0]) + "\r\n" + Line(second) + "\r\n" + Line(docs_[1]) + "\r\n");
    // Sources are not compressed in place; outputs go to OutputDir under their file names.
    app::AppSettings.CompressSource = false;
    app::OutputDir = fx_->Path(out);
    // Both a.html files write the same output name, so the expected a.html comes from the second
    // one.
    const fakes::EngineResult expected_a = fakes::EngineCompress(second_bytes);
    const fakes::EngineResult expected_b = fakes::EngineCompress(originals_[1]);
    Run();
    QCOMPARE(Read(docs_[0]), originals_[0]);
    QCOMPARE(Read(second), second_bytes);
    QCOMPARE(Read(docs_[1]), originals_[1]);
    QCOMPARE(Listing(site_), (QStringList{"a.html", "b.html", "c.html"}));
    // A refused output folder stops the job before any document: one box, nothing written into
    // site2, no report and an empty list.
    if (refused) {
      QCOMPARE(fx_->messages.boxes.size(), size_t{1});
      QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Output directory"));
      // The first line of the message depends on which of the two checks refused the folder.
      const QString first_line =
          out == QLatin1String("traps")
              ? QStringLiteral("The output directory holds a link to the document itself:\n") +
                    fx_->Path(QStringLiteral("traps"))
              : QStringLiteral("The output directory is the folder of the document itself:\n") +
                    fx_->Path(QStringLiteral("site2"));
      QCOMPARE(fx_->messages.boxes[0].text,
               first_line + QStringLiteral("\n\nChoose another output directory, or compress in "
                                           "place with a backup."));
      QCOMPARE(Listing(fx_->Path(QStringLiteral("site2"))), QStringList{"a.html"});
      QVERIFY(!QFileInfo::exists(Report()));
      QCOMPARE(Find<QListWidget>("LB1")->count(), 0);
      return;
    }
    QVERIFY(fx_->messages.boxes.empty());
    const QString out_dir = fx_->Path(out);
    QCOMPARE(Listing(out_dir), (QStringList{"a.html", "b.html"}));
    QCOMPARE(Read(out_dir + QStringLiteral("/a.html")), expected_a.output);
    QCOMPARE(Read(out_dir + QStringLiteral("/b.html")), expected_b.output);
  }

  // A document without a write bit is read-only for the superuser too.
  void documentTheEngineCouldNotWriteCountsAsAnError() {
    // b.html gets mode 0444, so the engine's write of its output fails.
    QVERIFY(::chmod(QFile::encodeName(docs_[1]).constData(), 0444) == 0);
    Run();
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Compression error -9"));
    // The failure counts as done and as one error, and the box text is the usual text for that
    // result.
    QCOMPARE(fx_->messages.boxes[0].text, app::CompressionResultText(docs_[1], -9));
    QCOMPARE(Text("NumDone"), QStringLiteral("3"));
    QCOMPARE(Text("Errcnt"), QStringLiteral("1"));
    QCOMPARE(Read(docs_[1]), originals_[1]);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(docs_[1]).constData(), &st) == 0);
    // The document's mode is left at 0444.
    QCOMPARE(int(st.st_mode & 0777), 0444);
    // Its backup went again; the others were compressed as usual.
    QCOMPARE(Listing(site_),
             (QStringList{"a.html", "a.html.wbbak", "b.html", "c.html", "c.html.wbbak"}));
    QCOMPARE(Read(docs_[2]), fakes::EngineCompress(originals_[2]).output);
  }

  // The temporary files beside a document have short names of their own:
  // only a backup name longer than the folder allows stops the job, and the
  // box says so.
  void documentNamesThatFitKeepTheirBackups_data() {
    QTest::addColumn<int>("length");  // of the second document's name, in bytes
    QTest::addColumn<bool>("backup_fits");
    QTest::newRow("245 bytes") << 245 << true;
    // The backup's name adds ".wbbak", six bytes: 249 + 6 = 255 fits, while 250 + 6 = 256 is too
    // long.
    QTest::newRow("249 bytes, the backup's name 255") << 249 << true;
    QTest::newRow("250 bytes, the backup's name too long") << 250 << false;
  }

  void documentNamesThatFitKeepTheirBackups() {
    QFETCH(int, length);
    QFETCH(bool, backup_fits);
    // The name is length minus five "b" bytes followed by ".html", which is five bytes, so it is
    // exactly length bytes.
    const QString long_name = QString(length - 5, QLatin1Char('b')) + QStringLiteral(".html");
    const QString long_doc = site_ + QLatin1Char('/') + long_name;
    QVERIFY(QFile::rename(docs_[1], long_doc));
    docs_[1] = long_doc;
    WriteList(Line(docs_[0]) + "\r\n" + Line(docs_[1]) + "\r\n" + Line(docs_[2]) + "\r\n");
    Run();
    QCOMPARE(Read(docs_[0]), fakes::EngineCompress(originals_[0]).output);
    QCOMPARE(Read(docs_[0] + QStringLiteral(".wbbak")), originals_[0]);
    if (backup_fits) {
      QVERIFY(fx_->messages.boxes.empty());
      for (int n = 1; n < 3; ++n) {
        QCOMPARE(Read(docs_[n]), fakes::EngineCompress(originals_[n]).output);
        QCOMPARE(Read(docs_[n] + QStringLiteral(".wbbak")), originals_[n]);
      }
      QCOMPARE(Text("NumDone"), QStringLiteral("3"));
      return;
    }
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Compression error 3"));
    // The box gives the usual error text followed by a sentence naming the backup that could not
    // be made.
    QCOMPARE(fx_->messages.boxes[0].text,
             app::CompressionResultText(docs_[1], 3) +
                 QStringLiteral("\n\nThe backup's name, %1.wbbak, is longer than a file name "
                                "may be in its folder.")
                     .arg(long_name));
    // Without its backup the document is not touched, and the job ends.
    QCOMPARE(Read(docs_[1]), originals_[1]);
    QCOMPARE(Read(docs_[2]), originals_[2]);
    // c.html gets no backup, because the job ended at the long name.
    QCOMPARE(Listing(site_), (QStringList{"a.html", "a.html.wbbak", long_name, "c.html"}));
  }

  // Its fresh backup goes again, also under a name that is no UTF-8.
  void refusedDocumentKeepsNoBackup_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("UTF-8 name") << QByteArray("b.html");
    QTest::newRow("Latin-1 name") << QByteArray("caf\xE9.html");
  }
  void refusedDocumentKeepsNoBackup() {
    QFETCH(QByteArray, name);
    // An unclosed document is refused by the engine.
    const QByteArray not_html = "<html lang=en><body>no closing tag";
    const QByteArray refused = QFile::encodeName(site_) + '/' + name;
    // b.html is removed so the refused document takes its place, under "b.html" again or under the
    // Latin-1 name.
    QVERIFY(::unlink(QFile::encodeName(docs_[1]).constData()) == 0);
    WriteNamed(refused, not_html);
    WriteList(Line(docs_[0]) + "\r\n" + refused + "\r\n" + Line(docs_[2]) + "\r\n");
    Run();
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(ReadNamed(refused), not_html);
    // Sorted so it compares with the listing in byte order.
    QList<QByteArray> expected{"a.html", "a.html.wbbak", name, "c.html", "c.html.wbbak"};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(NativeListing(site_), expected);
  }

  void linkedDocumentIsCompressedAndRestoredAtItsTarget() {
    const QString real = fx_->Path(QStringLiteral("elsewhere/real.html"));
    ProgramFixture::WriteFile(real, originals_[1]);
    const QString link = fx_->Path(QStringLiteral("docs/link.html"));
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("docs"))));
    // A relative link from docs/link.html to elsewhere/real.html.
    QVERIFY(::symlink("../elsewhere/real.html", QFile::encodeName(link).constData()) == 0);
    WriteList(Line(docs_[0]) + "\r\n" + Line(link) + "\r\n");
    Run();
    QVERIFY(fx_->messages.boxes.empty());
    // The link stays a link; the output goes to its target, and the backup is named after the
    // link.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(Read(real), fakes::EngineCompress(originals_[1]).output);
    QCOMPARE(Read(link + QStringLiteral(".wbbak")), originals_[1]);

    app::RestoreBackups(app::CurrentFile);
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Restoration complete"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), real);
    QCOMPARE(Read(real), originals_[1]);
    QCOMPARE(Read(docs_[0]), originals_[0]);
    // Restoring leaves no backup or temporary file in either folder.
    QCOMPARE(Listing(fx_->Path(QStringLiteral("docs"))), QStringList{"link.html"});
    QCOMPARE(Listing(fx_->Path(QStringLiteral("elsewhere"))), QStringList{"real.html"});
  }

  void stoppedBeforeTheFirstDocumentKeepsThePreviousReport_data() {
    QTest::addColumn<QString>("how");
    // Three ways a job stops before its first document: No to the backup question, a backup that
    // cannot be made, or analysis with no temporary folder.
    QTest::addRow("backup question answered No") << QStringLiteral("no");
    QTest::addRow("first backup cannot be made") << QStringLiteral("backup");
    QTest::addRow("analysis without a temporary folder") << QStringLiteral("temp");
  }
  void stoppedBeforeTheFirstDocumentKeepsThePreviousReport() {
    QFETCH(QString, how);
    // The report from an earlier job must survive a job that did no document.
    ProgramFixture::WriteFile(Report(), "previous report");
    QString caption;
    if (how == QLatin1String("no")) {
      ProgramFixture::WriteFile(docs_[0] + ".wbbak", "<HTML>an older original</HTML>");
      fx_->messages.Answer(kAnswerNo);
      caption = QStringLiteral("Overwrite warning...existing backups detected");
    } else if (how == QLatin1String("backup")) {
      QVERIFY(QDir().mkpath(docs_[0] + QStringLiteral(".wbbak")));
      caption = QStringLiteral("Compression error 3");
    } else {
      app::AppSettings.AnalyzeOnly = true;
      // TMPDIR names a folder that does not exist, so the analysis copy cannot be made.
      qputenv("TMPDIR", QFile::encodeName(fx_->Path(QStringLiteral("gone"))));
      caption = QStringLiteral("Analysis aborted");
    }
    Run();
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, caption);
    if (how == QLatin1String("temp")) {
      QCOMPARE(fx_->messages.boxes[0].text,
               QStringLiteral("Unable to copy ") + docs_[0] +
                   QStringLiteral(" to the temporary directory ") +
                   fx_->Path(QStringLiteral("gone")) +
                   QStringLiteral(". The directory may be full or may not be writable."));
    }
    QCOMPARE(Text("NumDone"), QStringLiteral("0"));
    QCOMPARE(Read(Report()), QByteArray("previous report"));
    for (int n = 0; n < 3; ++n) QCOMPARE(Read(docs_[n]), originals_[n]);
    QVERIFY(Button("bOptimize")->isEnabled());
  }

  void blankListIsAnEmptyJob() {
    // Only line ends: no documents and no boxes, but a report is still written.
    WriteList("\r\n\r\n\n");
    Run();
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(Text("NumFiles"), QStringLiteral("0"));
    QCOMPARE(Text("NumDone"), QStringLiteral("0"));
    QVERIFY(QFileInfo(Report()).isFile());
  }

  void cancel_data() {
    QTest::addColumn<bool>("after_job");
    QTest::addColumn<bool>("report_prompt");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("answer");  // 0: no question
    QTest::addColumn<bool>("closes");
    // Before a job with no prompts Cancel closes at once. With the report prompt, "Confirming
    // exit..." is asked and No keeps the dialog open; with the preview option, Yes closes it.
    // After a job Cancel closes without asking.
    QTest::addRow("before, no prompts") << false << false << false << 0 << true;
    QTest::addRow("before, report prompt, No") << false << true << false << kAnswerNo << false;
    QTest::addRow("before, preview, Yes") << false << false << true << kAnswerYes << true;
    QTest::addRow("after the job") << true << true << true << 0 << true;
  }
  void cancel() {
    QFETCH(bool, after_job);
    QFETCH(bool, report_prompt);
    QFETCH(bool, preview);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    app::AppSettings.BrowseReportPrompt = report_prompt;
    app::AppSettings.ShowPreviewDlg = preview;
    Open();
    if (after_job) Begin();
    if (answer != 0) fx_->messages.Answer(answer);
    QTest::mouseClick(Button("bCancel"), Qt::LeftButton);
    QCOMPARE(dlg_->isVisible(), !closes);
    QCOMPARE(fx_->messages.boxes.size(), size_t(answer != 0 ? 1 : 0));
    if (answer != 0) {
      QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Confirming exit..."));
      // The question is owned by the dialog.
      QCOMPARE(fx_->messages.boxes[0].owner, dlg_.get());
    }
  }

  void escapeAndCloseBox() {
    Open();
    // Abort is disabled before a job: Esc does nothing.
    QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    QVERIFY(dlg_->isVisible());

    // While the first document runs the close box is ignored and Esc
    // presses Abort; a second Esc, with Abort disabled, does nothing.
    bool probed = false;
    bool stayed = false;
    platform::SetMessagePump([&] {
      if (!probed && dlg_->JobRunning()) {
        probed = true;
        dlg_->close();
        QTest::keyClick(dlg_.get(), Qt::Key_Escape);
        QTest::keyClick(dlg_.get(), Qt::Key_Escape);
        stayed = dlg_->isVisible();
      }
      QCoreApplication::processEvents();
    });
    // Yes answers the abort question raised by the first Esc, so the job stops after a.html.
    fx_->messages.Answer(kAnswerYes);
    Begin();
    QVERIFY(probed);
    QVERIFY(stayed);
    QVERIFY(dlg_->isVisible());
    // Only one abort question is asked: the second Esc finds Abort disabled.
    QCOMPARE(Questions(QStringLiteral("Confirming abort")), 1);
    QCOMPARE(Text("NumDone"), QStringLiteral("1"));

    // Idle again: the close box closes.
    dlg_->close();
    QVERIFY(!dlg_->isVisible());
  }

  void inputsAreDisabledWhileRunning() {
    QStringList enabled;
    platform::SetMessagePump([&] {
      if (enabled.isEmpty() && dlg_->JobRunning()) {
        // Collects the named widgets that are enabled and take focus, as seen during the job.
        for (QWidget* w : dlg_->findChildren<QWidget*>()) {
          if (!w->objectName().isEmpty() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
            enabled << w->objectName();
        }
        enabled.sort();
      }
      QCoreApplication::processEvents();
    });
    Run();
    // Only HintsOn, Abort and Help stay usable while the job runs.
    QCOMPARE(enabled, (QStringList{"HintsOn", "bAbort", "bHelp"}));
  }

  void reportName_data() {
    QTest::addColumn<QString>("chosen");  // relative to the fixture root; empty: Cancel
    QTest::addColumn<QString>("kept");
    // ".txt" is added only when the chosen path has no "." at all; "Rep.2024/week1" has one in its
    // folder name, so it is kept unchanged.
    QTest::addRow("no dot") << QStringLiteral("Reports/week1")
                            << QStringLiteral("Reports/week1.txt");
    QTest::addRow("dot in a folder")
        << QStringLiteral("Rep.2024/week1") << QStringLiteral("Rep.2024/week1");
    QTest::addRow("own extension")
        << QStringLiteral("Reports/week1.log") << QStringLiteral("Reports/week1.log");
    QTest::addRow("cancelled") << QString() << QString();
  }
  void reportName() {
    QFETCH(QString, chosen);
    QFETCH(QString, kept);
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("Reports"))));
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("Rep.2024"))));
    // The file dialog is given its answer in advance, and a null string stands for Cancel.
    fx_->file_dialogs.Next(chosen.isEmpty() ? QString() : fx_->Path(chosen));
    Open();
    QCOMPARE(Find<QLineEdit>("eReport")->text(), Report());
    QVERIFY(Find<QLineEdit>("eReport")->isReadOnly());
    QTest::mouseClick(Find<QToolButton>("ElipsisButton"), Qt::LeftButton);
    QCOMPARE(fx_->file_dialogs.calls.size(), size_t{1});
    const auto& call = fx_->file_dialogs.calls[0];
    QCOMPARE(call.kind, QStringLiteral("save"));
    QCOMPARE(call.caption, QStringLiteral("Select output report filename:"));
    // The dialog opens in the program folder, given without its trailing separator.
    QCOMPARE(call.dir, fx_->ProgramDir().chopped(1));
    QCOMPARE(call.default_suffix, QString());
    QVERIFY(call.filter.startsWith(QStringLiteral("Text files (*.txt)")));

    const QString expected = kept.isEmpty() ? Report() : fx_->Path(kept);
    QCOMPARE(Find<QLineEdit>("eReport")->text(), expected);
    // The chosen name is stored under LastReport only when one is accepted; after Cancel nothing
    // is stored.
    QCOMPARE(app::ini::ReadString("Report Options", "LastReport"),
             kept.isEmpty() ? QString() : expected);
    Begin();
    // The job writes its report under the name kept in the field.
    QVERIFY(QFileInfo(expected).isFile());
  }

  // Through the program's real save dialog: a name is kept as typed unless
  // it holds no "." at all, and a folder that does not exist is refused
  // while the dialog is open, before any job.
  void reportNameThroughTheSaveDialog_data() {
    QTest::addColumn<QString>("typed");  // relative to the fixture root
    QTest::addColumn<QString>("kept");   // empty: refused
    QTest::addRow("dot in a folder")
        << QStringLiteral("Rep.2024/week1") << QStringLiteral("Rep.2024/week1");
    QTest::addRow("no dot") << QStringLiteral("Reports/week1")
                            << QStringLiteral("Reports/week1.txt");
    QTest::addRow("missing folder") << QStringLiteral("Missing/week1") << QString();
  }
  void reportNameThroughTheSaveDialog() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("Reports"))));
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("Rep.2024"))));
    // The program's real file dialogs replace the recorded ones for this test.
    app::Services().file_dialogs = &app::RealFileDialogs();
    Open();
    // The typed path is entered into the next save dialog that opens.
    const auto answer = fakes::TypeIntoNextSaveDialog(fx_->Path(typed));
    QTest::mouseClick(Find<QToolButton>("ElipsisButton"), Qt::LeftButton);
    QVERIFY(answer->shown);
    QCOMPARE(answer->refused, kept.isEmpty());
    if (kept.isEmpty()) {
      QCOMPARE(fx_->messages.boxes.size(), size_t{1});
      const fakes::Box& box = fx_->messages.boxes.front();
      QCOMPARE(box.caption, QStringLiteral("Select output report filename:"));
      // The refusal box starts with the typed path and a newline.
      QVERIFY2(box.text.startsWith(fx_->Path(typed) + QLatin1Char('\n')), qPrintable(box.text));
      QCOMPARE(Find<QLineEdit>("eReport")->text(), Report());
      QCOMPARE(app::ini::ReadString("Report Options", "LastReport"), QString());
      // The missing folder is not created.
      QVERIFY(!QFileInfo::exists(fx_->Path(QStringLiteral("Missing"))));
    } else {
      QVERIFY(fx_->messages.boxes.empty());
      QCOMPARE(Find<QLineEdit>("eReport")->text(), fx_->Path(kept));
      QCOMPARE(app::ini::ReadString("Report Options", "LastReport"), fx_->Path(kept));
    }
  }

  void expertModeLayout() {
    app::AppSettings.ExpertMode = true;
    Open();
    QCOMPARE(Text("Label10"), QStringLiteral("Report filename:"));
    QVERIFY(!Find<QLabel>("Label2")->isVisible());
    // In expert mode the report label changes, Label2 is hidden and the list is 172 pixels high.
    QCOMPARE(Find<QListWidget>("LB1")->height(), 172);
  }
};

QTEST_MAIN(BatchJobTest)
#include "batch_job_test.moc"
