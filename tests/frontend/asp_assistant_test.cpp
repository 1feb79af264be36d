// The ASP assistant on pages written at test time: which blocks it offers,
// the include files and tags it writes, saving in place with a backup or
// into an output folder, refusals and failures that must leave the user's
// files as they were, and the window's keys.

#include "asp_assistant.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <csignal>
#include <memory>

#include "app_settings.h"
#include "ellipsis_edit.h"
#include "fake_services.h"
#include "file_names.h"
#include "file_size_limit.h"
#include "named_files.h"
#include "platform/host.h"
#include "services.h"

using app::kAnswerNo;
using app::kAnswerYes;
using fakes::ProgramFixture;

namespace {

using fakes::FileSizeLimit;

// A missing child stops the whole run with qFatal rather than returning null, so callers never
// check the pointer; the name is matched against objectName.
template <class T>
T* Child(QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(QLatin1String(name));
  if (child == nullptr) qFatal("no child %s", name);
  return child;
}

// Two script blocks worth exporting between smaller ones. The first has
// every kind of line end and an 8-bit byte.
const QByteArray kBlock1 = "\r\n  Response.Write \"caf\xE9\"\n  x = 1\r  y = 2\r\n";
// kBlock2 and kBlock3 use CR LF only, unlike kBlock1.
const QByteArray kBlock2 = "\r\n  For i = 1 To 10\r\n    Total = Total + i\r\n  Next\r\n";
const QByteArray kBlock3 = "\r\n  Set rs = Nothing\r\n  Set conn = Nothing\r\n";
// The "<%= title %>" block in the head has 8 bytes of content, below the 16-byte minimum set in
// init, so it is never offered.
const QByteArray kHead = "<html>\r\n<%= title %>\r\n";
const QByteArray kMiddle = "\r\n<p>middle</p>\r\n";
const QByteArray kTail = "\r\n</html>\r\n";

QByteArray Block(const QByteArray& content) {
  return "<%" + content + "%>";
}
// The tag the assistant proposes for an include file: a virtual include of the bare name, itself
// wrapped in script delimiters.
QByteArray Tag(const char* name) {
  return QByteArray("<%<!--#include virtual=\"") + name + "\"-->%>";
}

QByteArray TwoBlockPage() {
  return kHead + Block(kBlock1) + kMiddle + Block(kBlock2) + kTail;
}
QByteArray ThreeBlockPage() {
  return kHead + Block(kBlock1) + kMiddle + Block(kBlock2) + kMiddle + Block(kBlock3) + kTail;
}

}  // namespace

// Each slot builds a new fixture and a site with an inc folder and an output folder; Open creates
// the assistant window on a page. Modal dialogs are answered by timers from AnswerTagEditor, file
// dialogs and questions by answers queued on the fixture before the click that opens them.
class AspAssistantTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ProgramFixture> fx_;
  std::unique_ptr<app::ASPWiz2> wiz_;
  // QPointer turns null once a timer deletes itself, so cleanup deletes only the timers still
  // waiting.
  QList<QPointer<QTimer>> timers_;
  QString site_;
  QString page_;
  QString out_;

  // Opens the assistant on `page`, the last page used.
  app::ASPWiz2& Open(const QString& page) {
    // Written before the window is built, so the new window starts on this page.
    app::ini::WriteString("ASP Options", "LastASPFile", page);
    wiz_ = std::make_unique<app::ASPWiz2>();
    wiz_->show();
    return *wiz_;
  }

  // Child names are the assistant's object names; pOptDlg is visible only while a block is
  // offered.
  QString Shown() const { return Child<QPlainTextEdit>(wiz_.get(), "Memo1")->toPlainText(); }
  bool OnBlockPage() const { return Child<QWidget>(wiz_.get(), "pOptDlg")->isVisible(); }
  QString Status() const { return Child<QLabel>(wiz_.get(), "lNoBlocks")->text(); }
  void Click(const char* name) { Child<QPushButton>(wiz_.get(), name)->click(); }

  // Answers the next include tag editor: `text` typed over the proposed tag
  // (a null text leaves it), then OK or Cancel. `seen` receives what the
  // editor proposed.
  void AnswerTagEditor(bool ok, const QString& text = QString(), QString* seen = nullptr) {
    // The dialog is modal and the click that opens it does not return until it closes, so a timer
    // polls every 5 ms from inside that dialog's loop and answers it.
    auto* timer = new QTimer;
    timers_ << timer;
    timer->setInterval(5);
    connect(timer, &QTimer::timeout, timer, [timer, ok, text, seen] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // Any other modal widget is ignored, and the timer keeps polling until the tag editor
      // appears.
      if (dialog == nullptr || dialog->objectName() != QLatin1String("InputQueryDialog")) return;
      timer->stop();
      timer->deleteLater();
      auto* edit = Child<QLineEdit>(dialog, "ValueEdit");
      // Read before the text is replaced, so `seen` holds the proposal, not the typed text.
      if (seen != nullptr) *seen = edit->text();
      if (!text.isNull()) edit->setText(text);
      Child<QPushButton>(dialog, ok ? "OkButton" : "CancelButton")->click();
    });
    timer->start();
  }

  // Exports the block on show to `include` with the proposed tag.
  void Export(const QString& include) {
    // Both answers are queued before the click, because the click runs the whole export, dialogs
    // included, before it returns.
    fx_->file_dialogs.Next(include);
    AnswerTagEditor(true);
    Click("bExport");
  }

  QString Include(const char* name) const { return site_ + QStringLiteral("/inc/") + name; }
  static QByteArray Read(const QString& path) { return ProgramFixture::ReadFile(path); }
  // Counts every box shown so far in the test whose caption matches exactly.
  int Boxes(const QString& caption) const {
    int n = 0;
    for (const fakes::Box& box : fx_->messages.boxes)
      if (box.caption == caption) ++n;
    return n;
  }
  // Stored in the settings file; the window reads it when it is built, so it must be set before
  // Open.
  void SetMinBlockSize(int size) { app::ini::WriteInt("ASP Options", "MinBlockSize", size); }

 private slots:
  void init() {
    fx_ = std::make_unique<ProgramFixture>();
    site_ = fx_->Path(QStringLiteral("site"));
    page_ = site_ + QStringLiteral("/default.asp");
    out_ = fx_->Path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(site_ + QStringLiteral("/inc")));
    QVERIFY(QDir().mkpath(out_));
    // An existing folder apart from the site, so copy-mode saves have somewhere to go.
    app::OutputDir = out_;
    // Expert mode keeps the notices away except where a test wants them.
    app::AppSettings.ExpertMode = true;
    // 16 bytes keeps the head's small block out and lets the large blocks through.
    SetMinBlockSize(16);
  }
  void cleanup() {
    // The timers go first, then the window, then the message pump hook, and the fixture last,
    // after its record of unexpected questions has been checked.
    for (const QPointer<QTimer>& timer : std::as_const(timers_)) delete timer.data();
    timers_.clear();
    wiz_.reset();
    platform::SetMessagePump({});
    QVERIFY2(!fx_->messages.unexpected, "a question nobody expected");
    fx_.reset();
  }

  void offersBlocksFromTheMinimumSize_data() {
    QTest::addColumn<int>("minSize");
    QTest::addColumn<QString>("offered");
    // The page has a 9-byte block and a 10-byte block: a minimum of 10 offers only the second, 11
    // offers neither.
    QTest::newRow("one byte short, then exactly the size") << 10 << QStringLiteral("0123456789");
    QTest::newRow("all shorter") << 11 << QString();
  }
  void offersBlocksFromTheMinimumSize() {
    QFETCH(int, minSize);
    QFETCH(QString, offered);
    SetMinBlockSize(minSize);
    ProgramFixture::WriteFile(page_, "<p><%012345678%></p><%0123456789%>");
    Open(page_);
    Click("bOptimize");
    if (!offered.isEmpty()) {
      QVERIFY(OnBlockPage());
      QCOMPARE(Shown(), offered);
      // The label counts bytes of the block's content, without the delimiters.
      QCOMPARE(Child<QLabel>(wiz_.get(), "lMemo")->text(),
               QStringLiteral("Script block content (10 bytes):"));
      Click("bSkip");
    }
    QVERIFY(!OnBlockPage());
    QCOMPARE(Status(), QStringLiteral("No more optimizeable\nASP script blocks in this file"));
    // Skipping blocks writes nothing: the page keeps its bytes.
    QCOMPARE(Read(page_), QByteArray("<p><%012345678%></p><%0123456789%>"));
  }

  void exportWritesIncludeAndTag_data() {
    QTest::addColumn<int>("editor");  // 0 OK as proposed, 1 Cancel, 2 edited
    QTest::addColumn<QByteArray>("tag");
    QTest::newRow("proposed tag") << 0 << Tag("part1.inc");
    // Cancelling the editor does not cancel the export: the proposed tag is still written.
    QTest::newRow("editor cancelled") << 1 << Tag("part1.inc");
    // An edited tag is written exactly as typed, without the script delimiters of the proposed
    // one.
    QTest::newRow("tag edited") << 2 << QByteArray("<!--#include file=\"inc/part1.inc\"-->");
  }
  void exportWritesIncludeAndTag() {
    QFETCH(int, editor);
    QFETCH(QByteArray, tag);
    app::AppSettings.ExpertMode = false;
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    Open(page_);
    Click("bOptimize");
    QVERIFY(OnBlockPage());
    // The memo shows the block with every kind of line end turned into LF.
    QCOMPARE(Shown().toLatin1(), QByteArray(kBlock1).replace("\r\n", "\n").replace('\r', '\n'));

    QString proposed;
    fx_->file_dialogs.Next(Include("part1.inc"));
    AnswerTagEditor(editor != 1, editor == 2 ? QString::fromLatin1(tag) : QString(), &proposed);
    Click("bExport");
    QCOMPARE(proposed, QString::fromLatin1(Tag("part1.inc")));

    // The include file holds the block's own bytes, in CR LF lines, with
    // an empty line at the end.
    QCOMPARE(Read(Include("part1.inc")),
             QByteArray("\r\n  Response.Write \"caf\xE9\"\r\n  x = 1\r\n  y = 2\r\n\r\n"));
    QCOMPARE(Boxes(QStringLiteral("Script block exported")), 1);

    // The scan went on behind the tag and saved the page into the output
    // folder before showing the next block; the page itself is untouched.
    QVERIFY(OnBlockPage());
    QCOMPARE(Shown().toLatin1(), QByteArray(kBlock2).replace("\r\n", "\n"));
    const QByteArray expected = kHead + tag + kMiddle + Block(kBlock2) + kTail;
    QCOMPARE(Read(out_ + QStringLiteral("/default.asp")), expected);
    QCOMPARE(Read(page_), TwoBlockPage());
    QCOMPARE(Boxes(QStringLiteral("Optimized file saved to disk")), 1);
    QVERIFY(!wiz_->AspChanged());
    // Worked as the original page size minus the size of the copy that holds the tag.
    QCOMPARE(wiz_->BytesSaved(), TwoBlockPage().size() - expected.size());
    QVERIFY(Status().startsWith(
        QStringLiteral("%1 bytes saved in 1 script block\nin ").arg(wiz_->BytesSaved())));

    Click("bSkip");
    QCOMPARE(Status(), QStringLiteral("No more optimizeable\nASP script blocks in this file"));
    // The skip made no further edit, so the copy keeps the bytes of the save before it.
    QCOMPARE(Read(out_ + QStringLiteral("/default.asp")), expected);
  }

  void includeFileMayNotBeThePageOrItsBackup_data() {
    QTest::addColumn<QString>("suffix");
    QTest::newRow("the page") << QString();
    QTest::newRow("its backup") << QStringLiteral(".wbbak");
  }
  void includeFileMayNotBeThePageOrItsBackup() {
    QFETCH(QString, suffix);
    // In-place mode with a backup, so a refused include file must also leave no backup behind.
    app::AppSettings.CompressSource = true;
    app::AppSettings.CreateBackup = true;
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    Open(page_);
    Click("bOptimize");
    fx_->file_dialogs.Next(page_ + suffix);
    Click("bExport");
    QCOMPARE(Boxes(QStringLiteral("SSI file not saved")), 1);
    QCOMPARE(Read(page_), TwoBlockPage());
    QVERIFY(!QFileInfo::exists(page_ + QStringLiteral(".wbbak")));
    QVERIFY(OnBlockPage());
    // The same first block is still offered, so the export can be tried again.
    QCOMPARE(Shown().toLatin1(), QByteArray(kBlock1).replace("\r\n", "\n").replace('\r', '\n'));
    QVERIFY(!wiz_->AspChanged());
  }

  void inPlaceBackupMadeOncePerScan() {
    app::AppSettings.CompressSource = true;
    app::AppSettings.CreateBackup = true;
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    Open(page_);
    Click("bOptimize");
    // Asked before the save that comes with the next block.
    fx_->messages.Answer(kAnswerYes);
    Export(Include("part1.inc"));
    // The backup sits beside the page, named with the ".wbbak" suffix.
    const QString backup = page_ + QStringLiteral(".wbbak");
    QCOMPARE(Read(backup), TwoBlockPage());
    QCOMPARE(Read(page_), kHead + Tag("part1.inc") + kMiddle + Block(kBlock2) + kTail);
    QCOMPARE(Boxes(QStringLiteral("Overwrite warning")), 1);

    fx_->messages.Answer(kAnswerYes);
    Export(Include("part2.inc"));
    QCOMPARE(Read(page_), kHead + Tag("part1.inc") + kMiddle + Tag("part2.inc") + kTail);
    // The second save leaves the backup as the page was before the scan, not as it was after the
    // first save.
    QCOMPARE(Read(backup), TwoBlockPage());
    QCOMPARE(Boxes(QStringLiteral("Unable to save backup file")), 0);
    QVERIFY(!wiz_->AspChanged());
    QCOMPARE(wiz_->ExportCount(), 2);
    // No temporary file is left beside the page.
    QCOMPARE(QDir(site_).entryList(QDir::Files),
             QStringList({QStringLiteral("default.asp"), QStringLiteral("default.asp.wbbak")}));
  }

  void backupFromAnEarlierScanIsKept() {
    app::AppSettings.CompressSource = true;
    app::AppSettings.CreateBackup = true;
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    const QString backup = page_ + QStringLiteral(".wbbak");
    // A backup already there is not overwritten, so the save stops, the page stays untouched and
    // the edit is kept (AspChanged).
    ProgramFixture::WriteFile(backup, "the page as it was before an earlier scan");
    Open(page_);
    Click("bOptimize");
    fx_->messages.Answer(kAnswerYes);
    Export(Include("part1.inc"));
    QCOMPARE(Boxes(QStringLiteral("Unable to save backup file")), 1);
    QCOMPARE(Read(backup), QByteArray("the page as it was before an earlier scan"));
    QCOMPARE(Read(page_), TwoBlockPage());
    QVERIFY(wiz_->AspChanged());
  }

  void copyModeRefusesUnusableOutputFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty") << QString();
    QTest::newRow("the page's folder") << QStringLiteral("site");
    // "site/inc/.." names the page's folder, and it is refused like the plain spelling.
    QTest::newRow("the page's folder spelled otherwise") << QStringLiteral("site/inc/..");
    QTest::newRow("missing") << QStringLiteral("gone/out");
    QTest::newRow("a file, not a folder") << QStringLiteral("notes.txt");
  }
  void copyModeRefusesUnusableOutputFolder() {
    QFETCH(QString, folder);
    app::OutputDir = folder.isEmpty() ? QString() : fx_->Path(folder);
    // This row puts a file where the output folder should be.
    if (folder.endsWith(QStringLiteral(".txt"))) ProgramFixture::WriteFile(app::OutputDir, "text");
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    Open(page_);
    Click("bOptimize");
    QCOMPARE(Boxes(QStringLiteral("Scan aborted")), 1);
    QVERIFY(!OnBlockPage());
    // The scan stops before any block is offered, so no file dialog is ever opened.
    QVERIFY(fx_->file_dialogs.calls.empty());
    QCOMPARE(Read(page_), TwoBlockPage());
    QCOMPARE(QDir(site_).entryList(QDir::Files), QStringList(QStringLiteral("default.asp")));
  }

  // The block is shown from the page's bytes: as UTF-8 when the whole page
  // is valid UTF-8, byte for byte as Latin-1 otherwise.
  void blockShownInThePagesEncoding_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("shown");
    // The block's bytes are valid UTF-8; as_latin1 is the same bytes taken one character each.
    const QByteArray utf8 = "Gr\xC3\xBC\xC3\x9F 5 \xE2\x82\xAC";
    const QString as_utf8 = QStringLiteral("Gr\u00FC\u00DF 5 \u20AC");
    const QString as_latin1 = QStringLiteral("Gr\u00C3\u00BC\u00C3\u009F 5 \u00E2\u0082\u00AC");
    QTest::newRow("UTF-8") << "<p>\xC3\xA4</p><%" + utf8 + "%>" << as_utf8;
    QTest::newRow("Latin-1") << QByteArray("<p>\xE4</p><%Gr\xFC\xDF 5 \x80%>")
                             << QStringLiteral("Gr\u00FC\u00DF 5 \u0080");
    // One invalid byte outside the block is enough to show the whole block as Latin-1.
    QTest::newRow("UTF-8 but for one byte elsewhere") << "<p>\xE4</p><%" + utf8 + "%>" << as_latin1;
    QTest::newRow("a sequence cut at the end") << "<%" + utf8 + "%>\xC3" << as_latin1;
  }
  void blockShownInThePagesEncoding() {
    QFETCH(QByteArray, page);
    QFETCH(QString, shown);
    // A small minimum so the short blocks of these pages are offered.
    SetMinBlockSize(4);
    ProgramFixture::WriteFile(page_, page);
    Open(page_);
    Click("bOptimize");
    QVERIFY(OnBlockPage());
    QCOMPARE(Shown(), shown);
    Click("bSkip");
    QCOMPARE(Read(page_), page);
  }

  void failedSaveKeepsPageBackupAndEdits_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("in place, write cut short") << true;
    QTest::newRow("copy, output folder replaced by a file") << false;
  }
  void failedSaveKeepsPageBackupAndEdits() {
    QFETCH(bool, inPlace);
    app::AppSettings.CompressSource = inPlace;
    app::AppSettings.CreateBackup = true;
    ProgramFixture::WriteFile(page_, ThreeBlockPage());
    const QString backup = page_ + QStringLiteral(".wbbak");
    const QString saved = inPlace ? page_ : out_ + QStringLiteral("/default.asp");
    Open(page_);
    Click("bOptimize");
    if (inPlace) fx_->messages.Answer(kAnswerYes);
    Export(Include("part1.inc"));
    // The page after the first export: first block replaced by its tag, the other two left.
    const QByteArray after_first =
        kHead + Tag("part1.inc") + kMiddle + Block(kBlock2) + kMiddle + Block(kBlock3) + kTail;
    QCOMPARE(Read(saved), after_first);

    {
      // The size limit lasts only to the end of this scope, so the later save at the end of the
      // scan is not cut short.
      std::unique_ptr<FileSizeLimit> limit;
      if (inPlace) {
        // Room for the include file, not for the page.
        limit = std::make_unique<FileSizeLimit>(120);
        fx_->messages.Answer(kAnswerYes);
      } else {
        // A file now stands where the output folder was, so the copy cannot be written.
        QVERIFY(QDir(out_).removeRecursively());
        ProgramFixture::WriteFile(out_, "a file where the output folder was");
      }
      Export(Include("part2.inc"));
      // The include file is still written; only the save of the page fails.
      QVERIFY(QFileInfo::exists(Include("part2.inc")));
      QCOMPARE(Boxes(QStringLiteral("Unable to write output file...aborting")), 1);
      QVERIFY(wiz_->AspChanged());
      QVERIFY(OnBlockPage());
    }
    if (inPlace) {
      QCOMPARE(Read(page_), after_first);
      QCOMPARE(Read(backup), ThreeBlockPage());
    } else {
      // In copy mode, the page and the file in the folder's place keep their bytes.
      QCOMPARE(Read(page_), ThreeBlockPage());
      QCOMPARE(Read(out_), QByteArray("a file where the output folder was"));
      // The folder is put back so the save at the end of the scan can succeed.
      QVERIFY(QFile::remove(out_));
      QVERIFY(QDir().mkpath(out_));
    }

    // The kept edits reach the page with the save at the end of the scan.
    if (inPlace) fx_->messages.Answer(kAnswerYes);
    Click("bSkip");
    QCOMPARE(Read(saved), kHead + Tag("part1.inc") + kMiddle + Tag("part2.inc") + kMiddle +
                              Block(kBlock3) + kTail);
    QVERIFY(!wiz_->AspChanged());
    // The backup still holds the page from before the scan, not from after the first save.
    if (inPlace) QCOMPARE(Read(backup), ThreeBlockPage());
  }

  void readOnlyPageIsNeverReplaced_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("backup");
    QTest::newRow("in place with backup") << true << true;
    QTest::newRow("in place without backup") << true << false;
    QTest::newRow("copy over a read-only earlier copy") << false << false;
  }
  void readOnlyPageIsNeverReplaced() {
    QFETCH(bool, inPlace);
    QFETCH(bool, backup);
    // Without a write bit the page is read-only for the superuser too.
    app::AppSettings.CompressSource = inPlace;
    app::AppSettings.CreateBackup = backup;
    app::AppSettings.OverwritePrompt = true;
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    const QString target = inPlace ? page_ : out_ + QStringLiteral("/default.asp");
    const QByteArray before = inPlace ? TwoBlockPage() : QByteArray("an earlier copy");
    if (!inPlace) ProgramFixture::WriteFile(target, before);
    // Mode 0444 leaves the target with no write bit for anyone.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0444) == 0);
    Open(page_);
    Click("bOptimize");
    // The overwrite warning in place, question 20 over the earlier copy.
    fx_->messages.Answer(kAnswerYes);
    Export(Include("part1.inc"));

    QCOMPARE(Boxes(QStringLiteral("Unable to write output file...aborting")), 1);
    QCOMPARE(Read(target), before);
    // The save attempt must not have changed the permissions either.
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(target).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 0777), 0444);
    QCOMPARE(Read(page_), TwoBlockPage());
    // A backup made for the failed save alone is gone again.
    QCOMPARE(QDir(site_).entryList(QDir::Files), QStringList(QStringLiteral("default.asp")));
    // Only the earlier copy is left in the output folder, and no half-written file is beside it.
    QCOMPARE(QDir(out_).entryList(QDir::Files),
             inPlace ? QStringList() : QStringList(QStringLiteral("default.asp")));
  }

  // A page named in Latin-1, in a folder so named, copied to an output
  // folder so named: the page's own folder spelled otherwise is refused, an
  // earlier copy is asked about before it is replaced, and the copy is
  // written under the page's own bytes.
  void latin1PageAndFolders_data() {
    QTest::addColumn<QString>("output");  // "own folder", "earlier copy" or "new copy"
    QTest::newRow("own folder spelled otherwise") << "own folder";
    QTest::newRow("earlier copy, No") << "earlier copy";
    QTest::newRow("new copy") << "new copy";
  }
  void latin1PageAndFolders() {
    QFETCH(QString, output);
    // Names are built as raw bytes and turned into QStrings only through DecodeFileName, so the
    // files on disk carry exactly these bytes.
    const QByteArray site = app::NativePath(site_) + "/d\xE9j\xE0";
    const QByteArray out = app::NativePath(out_) + "/s\xF6rtie";
    const QByteArray page = site + "/caf\xE9.asp";
    const QByteArray copy = out + "/caf\xE9.asp";
    QVERIFY(::mkdir(site.constData(), 0755) == 0);
    QVERIFY(::mkdir((site + "/inc").constData(), 0755) == 0);
    QVERIFY(::mkdir(out.constData(), 0755) == 0);
    fakes::WriteNamed(page, TwoBlockPage());
    app::AppSettings.CompressSource = false;
    app::AppSettings.OverwritePrompt = true;
    const bool own_folder = output == QLatin1String("own folder");
    // The own-folder row reaches the page's folder through "inc/..", which must still be refused.
    app::OutputDir = app::DecodeFileName(own_folder ? site + "/inc/.." : out);
    if (output == QLatin1String("earlier copy")) fakes::WriteNamed(copy, "an earlier copy");
    Open(app::DecodeFileName(page));
    Click("bOptimize");

    if (own_folder) {
      QCOMPARE(Boxes(QStringLiteral("Scan aborted")), 1);
      QVERIFY(!OnBlockPage());
    } else {
      QVERIFY(OnBlockPage());
      // No to replacing the earlier copy; the copy must stay as it was.
      if (output == QLatin1String("earlier copy")) fx_->messages.Answer(kAnswerNo);
      Export(Include("part1.inc"));
      // Every queued answer was used, so each expected question was asked.
      QVERIFY(fx_->messages.answers.empty());
      if (output == QLatin1String("earlier copy")) {
        QCOMPARE(fakes::ReadNamed(copy), QByteArray("an earlier copy"));
      } else {
        QVERIFY(fakes::ReadNamed(copy).contains(Tag("part1.inc")));
      }
      // Only the one copy is in the output folder, with no temporary or renamed file.
      QCOMPARE(fakes::NamesIn(out), QList<QByteArray>{"caf\xE9.asp"});
    }
    QCOMPARE(fakes::ReadNamed(page), TwoBlockPage());
    // The include file goes to site_/inc through Include(), so the page's own folder holds only
    // the page and its empty inc folder.
    QCOMPARE(fakes::NamesIn(site), (QList<QByteArray>{"caf\xE9.asp", "inc"}));
  }

  // As root, a site's page stays its user's: the saved page and an include
  // file written over an earlier one keep their owner and group.
  void savedFilesKeepTheirOwner() {
    if (::geteuid() != 0) QSKIP("only the superuser can give a file to another user");
    app::AppSettings.CompressSource = true;
    app::AppSettings.CreateBackup = true;
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    ProgramFixture::WriteFile(Include("part1.inc"), "an earlier include file");
    // Both files are given to another user and group before the save.
    for (const QString& file : {page_, Include("part1.inc")})
      QVERIFY(::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0);
    Open(page_);
    Click("bOptimize");
    fx_->messages.Answer(kAnswerYes);  // over the earlier include file
    fx_->messages.Answer(kAnswerYes);  // the overwrite warning of the page
    Export(Include("part1.inc"));

    // Both files really were rewritten, so the owner check below is on replaced files.
    QVERIFY(Read(page_) != TwoBlockPage());
    QCOMPARE(Read(page_ + QStringLiteral(".wbbak")), TwoBlockPage());
    QVERIFY(Read(Include("part1.inc")) != QByteArray("an earlier include file"));
    for (const QString& file : {page_, Include("part1.inc")}) {
      struct stat st {};
      QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
      QCOMPARE(st.st_uid, uid_t{65534});
      QCOMPARE(st.st_gid, gid_t{65534});
    }
  }

  void saveBlocksButtonsAndClosing() {
    app::AppSettings.CloseOnEscape = true;
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    Open(page_);
    Click("bOptimize");
    QStringList seen;
    // Every time the message pump runs during the export, the enabled buttons are recorded, and
    // the window is asked to close both by close() and by Esc.
    platform::SetMessagePump([this, &seen] {
      for (const char* name : {"bExport", "bSkip", "bClose"})
        if (Child<QPushButton>(wiz_.get(), name)->isEnabled()) seen << QLatin1String(name);
      wiz_->close();
      QTest::keyClick(wiz_.get(), Qt::Key_Escape);
    });
    Export(Include("part1.inc"));
    // The pump hook is removed before the checks, so later event processing cannot close the
    // window.
    platform::SetMessagePump({});
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char(' '))));
    // Neither close request took effect, and the buttons are enabled again once the export is
    // done.
    QVERIFY(wiz_->isVisible());
    QVERIFY(Child<QPushButton>(wiz_.get(), "bExport")->isEnabled());
    QVERIFY(Child<QPushButton>(wiz_.get(), "bClose")->isEnabled());
  }

  void unreadablePageGivesError29AndNoScan_data() {
    QTest::addColumn<bool>("folder");
    QTest::newRow("gone") << false;
    QTest::newRow("a folder now") << true;
  }
  void unreadablePageGivesError29AndNoScan() {
    QFETCH(bool, folder);
    // A scan of another page first, whose text must not come back.
    const QString other = site_ + QStringLiteral("/other.asp");
    ProgramFixture::WriteFile(other, TwoBlockPage());
    ProgramFixture::WriteFile(page_, "<%0123456789abcdef%>");
    Open(other);
    Click("bOptimize");
    // Two skips run the scan of the other page to its end.
    Click("bSkip");
    Click("bSkip");
    // Picks the page through the ellipsis button's file dialog, which answers with the queued
    // path.
    fx_->file_dialogs.Next(page_);
    Child<controls::ElipsisEdit>(wiz_.get(), "eASPName")->ElipsisButton()->click();
    QCOMPARE(Child<QLineEdit>(wiz_.get(), "eASPName")->text(), page_);

    // The page vanishes, or becomes a folder, after it was selected and before the scan.
    QVERIFY(QFile::remove(page_));
    if (folder) QVERIFY(QDir().mkpath(page_));
    Click("bOptimize");
    QCOMPARE(Boxes(QStringLiteral("ASP processing aborted")), 1);
    QVERIFY(!OnBlockPage());
    QVERIFY(!wiz_->AspChanged());
    // Nothing was saved to the output folder.
    QVERIFY(QDir(out_).isEmpty());
  }

  void selectingAnUnreadablePageKeepsTheSelection() {
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    Open(page_);
    // The chosen file does not exist, so the field and the stored LastASPFile must keep the
    // earlier page.
    fx_->file_dialogs.Next(site_ + QStringLiteral("/missing.asp"));
    Child<controls::ElipsisEdit>(wiz_.get(), "eASPName")->ElipsisButton()->click();
    QCOMPARE(Boxes(QStringLiteral("ASP processing aborted")), 1);
    QCOMPARE(Child<QLineEdit>(wiz_.get(), "eASPName")->text(), page_);
    QCOMPARE(app::ini::ReadString("ASP Options", "LastASPFile"), page_);
  }

  void missingCloseGivesError30() {
    // The first block is closed; the second opens with "<%" and never closes.
    ProgramFixture::WriteFile(page_, "<%= a %>\r\n<% Response.Write 1\r\n</html>\r\n");
    Open(page_);
    Click("bOptimize");
    QCOMPARE(Boxes(QStringLiteral("ASP script error...processing aborted")), 1);
    QVERIFY(!OnBlockPage());
    // After the error the status reads as it does at the end of a scan.
    QCOMPARE(Status(), QStringLiteral("No more optimizeable\nASP script blocks in this file"));
  }

  void storedMinBlockSize_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("used");
    // 0 and 70000 fall back to 1024; 65534 is used as stored.
    QTest::newRow("0") << 0 << 1024;
    QTest::newRow("70000") << 70000 << 1024;
    QTest::newRow("65534") << 65534 << 65534;
  }
  void storedMinBlockSize() {
    QFETCH(int, stored);
    QFETCH(int, used);
    SetMinBlockSize(stored);
    // Blocks of 1023 and 1024 bytes: a minimum of 1024 offers only the second, 65534 offers
    // neither.
    ProgramFixture::WriteFile(page_,
                              "<%" + QByteArray(1023, 'x') + "%><%" + QByteArray(1024, 'y') + "%>");
    Open(page_);
    QCOMPARE(wiz_->MinBlockSize(), used);
    QCOMPARE(Child<QLineEdit>(wiz_.get(), "eBlocksize")->text(), QString::number(used));
    Click("bOptimize");
    QCOMPARE(OnBlockPage(), used == 1024);
    if (used == 1024) QCOMPARE(Shown(), QString(1024, QLatin1Char('y')));
  }

  void blockSizeField() {
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    Open(page_);
    QVERIFY(QTest::qWaitForWindowActive(wiz_.get()));
    auto* edit = Child<QLineEdit>(wiz_.get(), "eBlocksize");
    edit->setFocus();
    // Moves the cursor to the end without selecting, so the keys below edit "16" from its last
    // digit.
    edit->end(false);
    QCOMPARE(edit->text(), QStringLiteral("16"));
    // Backspace leaves "1"; of "x-9 " only the digit is taken, giving "19".
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("x-9 "));
    QCOMPARE(edit->text(), QStringLiteral("19"));
    // Two Lefts put the cursor before "1", Delete leaves "9", and typing "7" there gives "79".
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QStringLiteral("7"));
    QCOMPARE(edit->text(), QStringLiteral("79"));
    QCOMPARE(wiz_->MinBlockSize(), 79);

    // Leaving the field stores it and warns about so small a size.
    app::AppSettings.ExpertMode = false;
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(!edit->hasFocus());
    // 79 counts as unusually small, and the value is stored when the field loses focus.
    QCOMPARE(Boxes(QStringLiteral("Unusually small minimum block size detected")), 1);
    QCOMPARE(app::ini::ReadInt("ASP Options", "MinBlockSize", 0), 79);

    edit->setFocus();
    // An empty field reads as 0, and a scan with that minimum is refused.
    edit->clear();
    QCOMPARE(wiz_->MinBlockSize(), 0);
    Click("bOptimize");
    QCOMPARE(Boxes(QStringLiteral("Scan aborted")), 1);
    QVERIFY(!OnBlockPage());
  }

  void escape_data() {
    QTest::addColumn<bool>("closeOnEscape");
    QTest::newRow("close on Esc") << true;
    QTest::newRow("Esc does nothing") << false;
  }
  void escape() {
    QFETCH(bool, closeOnEscape);
    app::AppSettings.CloseOnEscape = closeOnEscape;
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    Open(page_);
    QVERIFY(QTest::qWaitForWindowActive(wiz_.get()));
    // Whether Esc closes the window follows CloseOnEscape alone.
    QTest::keyClick(wiz_.get(), Qt::Key_Escape);
    QCOMPARE(wiz_->isVisible(), !closeOnEscape);
  }

  void dropOpensThePageSelection() {
    ProgramFixture::WriteFile(page_, TwoBlockPage());
    Open(page_);
    auto* edit = Child<QLineEdit>(wiz_.get(), "eASPName");
    QMimeData data;
    // The dropped file is never created; the drop opens the selection dialog instead of taking the
    // name.
    data.setUrls({QUrl::fromLocalFile(site_ + QStringLiteral("/dropped.asp"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
    // QTRY_COMPARE waits, as the dialog may be opened after sendEvent has returned.
    QTRY_COMPARE(fx_->file_dialogs.calls.size(), size_t{1});
    QCOMPARE(fx_->file_dialogs.calls[0].caption,
             QStringLiteral("Select ASP file to scan and process:"));
    QCOMPARE(fx_->file_dialogs.calls[0].dir, site_);
    // The field still shows the page it held before the drop.
    QCOMPARE(edit->text(), page_);
  }
};

QTEST_MAIN(AspAssistantTest)
#include "asp_assistant_test.moc"
