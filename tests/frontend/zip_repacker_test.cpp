// The ZIP repacker window on archives built at test time: collecting
// archives, the readouts, a run with its questions, Abort and the closing
// report, and the list staying as it is while a run goes on.

#include "zip_repacker.h"

#include <stdio.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "app_settings.h"
#include "fake_services.h"
#include "file_names.h"
#include "named_files.h"
#include "services.h"
#include "utilities.h"
#include "zip_archives.h"
#include "zip_repack.h"

using app::kAnswerNo;
using app::kAnswerYes;
using fakes::ProgramFixture;

namespace {

// Expected text of the closing report of a run that ends normally. Reports that list archives
// start with it, followed by a blank line, so tests compare it either exactly or as a prefix.
const QString kComplete = QStringLiteral("ZIP archive optimization complete");
// Expected report text after Abort; abortFinishesTheCurrentArchive compares it exactly.
const QString kAborted =
    QStringLiteral("ZIP archive optimization aborted...optimization incomplete");

}  // namespace

// Each private slot is one Qt Test case, run between init and cleanup, and each case gets a fresh
// fixture and settings file. Helpers reach the dialog's widgets only by objectName, so renaming a
// widget in the dialog stops the whole run with qFatal rather than failing one check.
class ZipRepackerTest : public QObject {
  Q_OBJECT

 private:
  // Owns the fake services, including the record of message boxes and their prepared answers. It
  // is rebuilt in init and dropped in cleanup only after the dialog is gone.
  std::unique_ptr<ProgramFixture> fx_;
  // Created only by MakeDialog; a test that never calls it leaves this null, which reset in
  // cleanup accepts.
  std::unique_ptr<app::ZipRepacker> dlg_;
  QString zips_;  // the folder the repacker opens in

  // Zip("a.zip") gives zips_ + "/a.zip". Checks on the archive list compare against exactly this
  // spelling, so the dialog must list full paths written this way.
  QString Zip(const QString& name) const { return zips_ + QLatin1Char('/') + name; }

  // Needs dlg_ to exist. Aborting with qFatal instead of returning null lets callers chain calls
  // on the result without checking.
  template <typename T>
  T* Find(const char* name) const {
    T* widget = dlg_->findChild<T*>(QLatin1String(name));
    if (widget == nullptr) qFatal("no widget %s", name);
    return widget;
  }
  QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
  QString Text(const char* name) const { return Find<QLabel>(name)->text(); }
  // LB1 is the batch of archives to run, the list that drops, Add, Delete and Clear change.
  QListWidget* List() const { return Find<QListWidget>("LB1"); }
  // Row texts from top to bottom, in the order the dialog shows them.
  QStringList Entries() const {
    QStringList entries;
    for (int row = 0; row < List()->count(); ++row) entries << List()->item(row)->text();
    return entries;
  }

  // Waiting for exposure lets geometry checks and key clicks reach a mapped window. A failed
  // QVERIFY here only returns from this helper; the failure is still recorded for the test.
  void MakeDialog() {
    dlg_ = std::make_unique<app::ZipRepacker>();
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
  }

  // An archive that shrinks (stored) or one already as small as it gets.
  void Shrinkable(const QString& path) {
    // Stored at level 0, so a repack with compression has room to shrink it.
    QVERIFY(zipfx::MakeArchive(path, zipfx::SampleEntries(), ZIP_CM_STORE, 0));
  }
  // Empty entries are dropped and the rest deflated at level 9, so a repack cannot save bytes.
  // These archives are the "failures" counted in the five-in-a-row question.
  void Tight(const QString& path) {
    std::vector<zipfx::TestEntry> entries;
    for (const zipfx::TestEntry& entry : zipfx::SampleEntries())
      if (!entry.data.isEmpty()) entries.push_back(entry);
    QVERIFY(zipfx::MakeArchive(path, entries, ZIP_CM_DEFLATE, 9));
  }

  // Sends a drop of file URLs straight to the dialog, skipping drag-enter, so the dialog's drop
  // handling runs without a real drag.
  void Drop(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    QMimeData data;
    data.setUrls(urls);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // QWidget::event is protected, but QObject::event is public and virtual; calling through the
    // base pointer still dispatches to the dialog's override.
    static_cast<QObject*>(dlg_.get())->event(&drop);
  }

  // Tests read results right after this returns, so the whole run happens inside the click. Timers
  // set before it, as in the Abort and inert-list tests, fire while the run lets events through.
  void Optimize() { Button("bOptimize")->click(); }

  // The closing report of a run that left archives alone: a box of its own
  // whose list scrolls. Read when it comes, then closed with OK.
  struct Report {
    bool seen = false;
    QString caption;
    QString text;
    // Rows of the LeftAlone list. An empty list means the box had no such list or it had no rows.
    QStringList left_alone;
    QString not_on_disk_heading;
    QStringList not_on_disk;
    // Outer frame of the box, compared with the fake screen in longReportScrolls.
    QRect frame;
    // Maximum of the LeftAlone list's vertical scroll bar; above zero means the list scrolls.
    int scroll_range = 0;
  };
  // Reset to defaults in init so a report from one case never leaks into the next.
  Report report_;
  // Must be called before Optimize. The report box is modal and blocks inside the run, so a timer
  // polls the active modal widget every 5 ms, skips any other modal box, reads the report once and
  // stops. It is parented to dlg_ and dies with it. If no report appears, report_.seen stays
  // false.
  void ExpectReport() {
    auto* timer = new QTimer(dlg_.get());
    timer->setInterval(5);
    connect(timer, &QTimer::timeout, timer, [this, timer] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // Checking objectName keeps the timer from reading or closing some other modal box.
      if (box == nullptr || box->objectName() != QLatin1String("OptimizationStatus")) return;
      timer->stop();
      report_.seen = true;
      report_.caption = box->windowTitle();
      report_.text = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
      const auto rows = [box](const QString& name) {
        QStringList texts;
        // A missing list gives an empty result, as for a report that names no archives left alone.
        if (const auto* list = box->findChild<QListWidget*>(name))
          for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
        return texts;
      };
      report_.left_alone = rows(QStringLiteral("LeftAlone"));
      report_.not_on_disk = rows(QStringLiteral("NotOnDisk"));
      if (const auto* heading = box->findChild<QLabel*>(QStringLiteral("NotOnDiskHeading")))
        report_.not_on_disk_heading = heading->text();
      report_.frame = box->frameGeometry();
      if (const auto* list = box->findChild<QListWidget*>(QStringLiteral("LeftAlone")))
        report_.scroll_range = list->verticalScrollBar()->maximum();
      // Clicking OK closes the box so Optimize can return; without it the test would wait forever.
      box->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    });
    timer->start();
  }

  // The run's closing report, which must be the last box.
  QString StatusText() const {
    if (report_.seen) return report_.text + QLatin1Char('\n') + report_.left_alone.join('\n');
    if (fx_->messages.boxes.empty()) return {};
    const fakes::Box& box = fx_->messages.boxes.back();
    return box.caption == QLatin1String("Optimization status") ? box.text : QString();
  }
  // Counts only boxes in the fake service's record. The report box read by ExpectReport is a real
  // dialog and is not counted, which is why untouchedArchivesAreReported expects 0 for
  // "Optimization status" although it saw the report.
  int CountBoxes(const QString& caption) const {
    int n = 0;
    for (const fakes::Box& box : fx_->messages.boxes)
      if (box.caption == caption) ++n;
    return n;
  }

 private slots:
  // The settings file is written first and LastZIPDirectory is then set in it to zips_, so every
  // dialog opens on that folder, as opensCentredOnItsFolder checks.
  void init() {
    report_ = {};
    fx_ = std::make_unique<ProgramFixture>();
    fakes::ProgramFixture::WriteFile(fx_->IniPath(), "[General Options]\nUsedOnce=1\n");
    zips_ = fx_->Path(QStringLiteral("zips"));
    QVERIFY(QDir().mkpath(zips_));
    app::ini::WriteString("General Options", "LastZIPDirectory", zips_);
  }
  // The dialog goes before the fixture because it may still use services while closing. The
  // unexpected flag marks a question that came with no answer prepared.
  void cleanup() {
    dlg_.reset();
    QVERIFY2(!fx_->messages.unexpected, "a question came that the test did not expect");
    fx_.reset();
  }

  // Both .zip spellings are listed and notes.txt is not until ShowAll is checked, so the filter
  // ignores case. A.ZIP comes before b.zip. Centring uses integer halves: a 1024-wide screen and a
  // 600-wide dialog give x = 212.
  void opensCentredOnItsFolder() {
    Shrinkable(Zip(QStringLiteral("b.zip")));
    Shrinkable(Zip(QStringLiteral("A.ZIP")));
    ProgramFixture::WriteFile(Zip(QStringLiteral("notes.txt")), "text");
    MakeDialog();

    QCOMPARE(dlg_->objectName(), QStringLiteral("ZipRepacker"));
    QCOMPARE(dlg_->windowTitle(), QStringLiteral("WebBrevix Archive Brevix ZIP optimizer"));
    QCOMPARE(Text("Label1"), QStringLiteral("ZIP archive batch optimizer"));
    for (const char* name : {"ArcCount", "TotCount", "ByteCount", "PercentCount"})
      QCOMPARE(Text(name), QStringLiteral("(n/a)"));
    QVERIFY(!Button("bOptimize")->isEnabled());
    QVERIFY(!Button("bAbort")->isEnabled());
    QVERIFY(!Button("bDrop")->isEnabled());
    QVERIFY(!Button("Listclear")->isEnabled());
    // A button with autoDefault could take Enter; none may.
    for (QPushButton* button : dlg_->findChildren<QPushButton*>())
      QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
    // Two check boxes kept from earlier versions of the window, never shown
    // and without effect.
    QCOMPARE(Find<QCheckBox>("cPreserveDate")->text(),
             QStringLiteral("&Preserve archive's date stamp"));
    QCOMPARE(Find<QCheckBox>("cAbortanyError")->text(), QStringLiteral("Abort on any &error"));
    QVERIFY(Find<QCheckBox>("cPreserveDate")->isHidden());
    QVERIFY(Find<QCheckBox>("cAbortanyError")->isHidden());
    // The fake screen's geometry, not the real display's.
    const QRect screen = fx_->display.screen;
    QCOMPARE(dlg_->x(), (screen.width() - dlg_->width()) / 2);
    QCOMPARE(dlg_->y(), (screen.height() - dlg_->height()) / 2);

    auto* files = Find<QListWidget>("FLB1");
    QStringList shown;
    for (int row = 0; row < files->count(); ++row) shown << files->item(row)->text();
    QCOMPARE(shown, (QStringList{QStringLiteral("A.ZIP"), QStringLiteral("b.zip")}));
    Find<QCheckBox>("ShowAll")->click();
    QCOMPARE(files->count(), 3);
  }

  void addingRemovingAndClearingKeepTheReadoutsCurrent() {
    // Plain bytes rather than archives: adding needs only names and sizes, and no run happens in
    // this test.
    ProgramFixture::WriteFile(Zip(QStringLiteral("a.zip")), QByteArray(3000, 'a'));
    ProgramFixture::WriteFile(Zip(QStringLiteral("b.zip")), QByteArray(2000, 'b'));
    MakeDialog();
    auto* files = Find<QListWidget>("FLB1");
    files->selectAll();
    QVERIFY(Button("bAdd")->isEnabled());
    // Both files are selected, so both are added.
    Button("bAdd")->click();
    // From the last selected to the first, full paths.
    QCOMPARE(Entries(), (QStringList{Zip(QStringLiteral("b.zip")), Zip(QStringLiteral("a.zip"))}));
    QCOMPARE(Text("ArcCount"), QStringLiteral("2"));
    // 5000 bytes shown in whole KB, truncated: 5000 / 1024 = 4, so "4KB".
    QCOMPARE(Text("TotCount"), QStringLiteral("4KB"));
    QVERIFY(Button("bOptimize")->isEnabled());
    QVERIFY(Button("Listclear")->isEnabled());

    // The same archive again, by another spelling, is listed once.
    Drop({zips_ + QStringLiteral("/./a.zip")});
    QCOMPARE(List()->count(), 2);

    // Row 0 is b.zip. Delete removes the selected rows only while the list has focus.
    List()->setFocus();
    List()->item(0)->setSelected(true);
    QTest::keyClick(List(), Qt::Key_Delete);
    QCOMPARE(Entries(), QStringList{Zip(QStringLiteral("a.zip"))});
    QCOMPARE(Text("ArcCount"), QStringLiteral("1"));
    // Only a.zip is left: 3000 / 1024 = 2, so "2KB".
    QCOMPARE(Text("TotCount"), QStringLiteral("2KB"));

    // Answer prepares the reply to the next question. No leaves the list as it is; the Yes below
    // clears it.
    fx_->messages.Answer(kAnswerNo);
    Button("Listclear")->click();
    QCOMPARE(List()->count(), 1);
    fx_->messages.Answer(kAnswerYes);
    Button("Listclear")->click();
    QCOMPARE(fx_->messages.boxes.back().caption, QStringLiteral("About to clear archive list"));
    QCOMPARE(List()->count(), 0);
    QCOMPARE(Text("ArcCount"), QStringLiteral("(n/a)"));
    QCOMPARE(Text("TotCount"), QStringLiteral("(n/a)"));
    QVERIFY(!Button("Listclear")->isEnabled());
  }

  // Only the stored archive can shrink; the tight one must stay byte-equal. ReadArchive checks
  // that the replacement still opens with every sample entry.
  void runReplacesOnlyWhatShrinks() {
    const QString loose = Zip(QStringLiteral("loose.zip"));
    const QString tight = Zip(QStringLiteral("tight.zip"));
    Shrinkable(loose);
    Tight(tight);
    const QByteArray tight_before = ProgramFixture::ReadFile(tight);
    const qint64 loose_before = QFileInfo(loose).size();
    const qint64 total_before = loose_before + tight_before.size();
    MakeDialog();
    Drop({loose, tight});

    Optimize();

    const qint64 loose_after = QFileInfo(loose).size();
    QVERIFY(loose_after < loose_before);
    QCOMPARE(ProgramFixture::ReadFile(tight), tight_before);
    std::vector<zipfx::ReadBack> back;
    QByteArray comment;
    QVERIFY(zipfx::ReadArchive(loose, back, comment));
    QCOMPARE(back.size(), zipfx::SampleEntries().size());
    QCOMPARE(StatusText(), kComplete);
    QCOMPARE(fx_->messages.boxes.size(), size_t(1));
    QCOMPARE(Text("Label1"), QStringLiteral("Optimization complete"));
    QCOMPARE(Text("ByteCount"), app::FormatThousands(int32_t(loose_before - loose_after)));
    // Saved bytes over the size of the whole batch before the run. For example, loose 1000→600 and
    // tight 400 give 400 * 100 / 1400 = 28.57%.
    const double percent = double(loose_before - loose_after) * 100.0 / double(total_before);
    QCOMPARE(Text("PercentCount"), QLocale().toString(percent, 'f', 2) + QLatin1Char('%'));
    auto* meter = Find<QProgressBar>("Meter");
    // Two archives put the meter's maximum at 4, and a finished run leaves it full.
    QCOMPARE(meter->maximum(), 4);
    QCOMPARE(meter->value(), 4);
    QVERIFY(!Button("bAbort")->isEnabled());
    QVERIFY(Button("bOptimize")->isEnabled());
    QVERIFY(Button("bOK")->isEnabled());
    QVERIFY(List()->isEnabled());
    // Nothing was added since the run: Close asks nothing.
    Button("bOK")->click();
    QVERIFY(!dlg_->isVisible());
  }

  // An archive named in Latin-1, in a folder so named, is the same file
  // from the folder views or a drop to the rename: listed by its bytes,
  // replaced under its own name, and nothing else appears beside it.
  void latin1ArchiveIsRepackedUnderItsOwnName_data() {
    QTest::addColumn<bool>("dropped");
    QTest::newRow("picked in the folder views") << false;
    QTest::newRow("dropped") << true;
  }
  // The names are raw bytes and are made with POSIX mkdir and rename, so the file system holds
  // exactly those bytes rather than a re-encoded name.
  void latin1ArchiveIsRepackedUnderItsOwnName() {
    QFETCH(bool, dropped);
    const QByteArray folder = app::NativePath(zips_) + "/\xE9t\xE9";
    const QByteArray archive = folder + "/caf\xE9.zip";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    Shrinkable(Zip(QStringLiteral("made.zip")));
    QVERIFY(::rename(app::NativePath(Zip(QStringLiteral("made.zip"))).constData(),
                     archive.constData()) == 0);
    const qint64 before = fakes::ReadNamed(archive).size();
    MakeDialog();

    if (dropped) {
      // Percent-encoding the bytes while leaving "/" as is puts the raw name bytes into the URL,
      // not a UTF-8 form of them.
      QList<QUrl> urls{QUrl::fromEncoded("file://" + archive.toPercentEncoding("/"))};
      QMimeData data;
      data.setUrls(urls);
      QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      static_cast<QObject*>(dlg_.get())->event(&drop);
    } else {
      auto* folders = Find<QListWidget>("DLB1");
      // The new folder is row 1 of the folder view.
      QCOMPARE(folders->count(), 2);
      QCOMPARE(folders->item(1)->text(), app::DecodeFileName("\xE9t\xE9"));
      // Emitting itemActivated stands in for opening the folder by double-click or Enter.
      emit folders->itemActivated(folders->item(1));
      QCOMPARE(Text("lDirectory"), app::DecodeFileName(folder));
      auto* files = Find<QListWidget>("FLB1");
      QCOMPARE(files->count(), 1);
      QCOMPARE(files->item(0)->text(), app::DecodeFileName("caf\xE9.zip"));
      files->item(0)->setSelected(true);
      Button("bAdd")->click();
    }
    // Whichever way it came, the list shows the decoded form of the same byte path.
    QCOMPARE(Entries(), QStringList{app::DecodeFileName(archive)});
    // TotCount is the size in whole KB, before / 1024 truncated, then "KB".
    QCOMPARE(Text("TotCount"), app::FormatThousands(int32_t(before / 1024)) + QStringLiteral("KB"));

    Optimize();

    QCOMPARE(StatusText(), kComplete);
    // Only the archive remains in the folder: no temporary or backup name is left beside it, and
    // the name bytes are unchanged.
    QCOMPARE(fakes::NamesIn(folder), QList<QByteArray>{"caf\xE9.zip"});
    QVERIFY(fakes::ReadNamed(archive).size() < before);
    QCOMPARE(fakes::NamesIn(app::NativePath(zips_)), QList<QByteArray>{"\xE9t\xE9"});
  }

  // Encrypted, damaged, unsafe and interrupted archives are named in the
  // report, stay byte-equal, and are no failures.
  void untouchedArchivesAreReported() {
    QStringList archives;
    QList<QByteArray> before;
    const QString encrypted = Zip(QStringLiteral("locked.zip"));
    QVERIFY(
        zipfx::MakeArchive(encrypted, zipfx::SampleEntries(), ZIP_CM_STORE, 0, {}, ZIP_EM_AES_256));
    const QString damaged = Zip(QStringLiteral("broken.zip"));
    Shrinkable(damaged);
    QByteArray bytes = ProgramFixture::ReadFile(damaged);
    bytes.chop(40);
    ProgramFixture::WriteFile(damaged, bytes);
    const QString escaping = Zip(QStringLiteral("escape.zip"));
    std::vector<zipfx::TestEntry> entries = zipfx::SampleEntries();
    entries.push_back(zipfx::Plain("../outside.htm"));
    QVERIFY(zipfx::MakeArchive(escaping, entries, ZIP_CM_STORE, 0));
    const QString interrupted = Zip(QStringLiteral("half.zip"));
    Shrinkable(interrupted);
    ProgramFixture::WriteFile(Zip(QStringLiteral("half.zbk")), "earlier");
    archives << encrypted << damaged << escaping << interrupted;
    // Four tight archives with the four above among them: no fifth failure.
    for (int i = 0; i < 4; ++i) {
      archives.insert(2 * i, Zip(QStringLiteral("tight%1.zip").arg(i)));
      Tight(archives.at(2 * i));
    }
    for (const QString& archive : std::as_const(archives))
      before << ProgramFixture::ReadFile(archive);
    MakeDialog();
    Drop(archives);
    ExpectReport();

    Optimize();

    // before was read in the same order as archives, so index i pairs each file with its own
    // bytes.
    for (qsizetype i = 0; i < archives.size(); ++i)
      QCOMPARE(ProgramFixture::ReadFile(archives.at(i)), before.at(i));
    // The .zbk file found beside half.zip is left as it was.
    QCOMPARE(ProgramFixture::ReadFile(Zip(QStringLiteral("half.zbk"))), QByteArray("earlier"));
    QCOMPARE(CountBoxes(QStringLiteral("Optimization unsuccessful")), 0);
    QVERIFY(report_.seen);
    QCOMPARE(report_.caption, QStringLiteral("Optimization status"));
    QCOMPARE(CountBoxes(QStringLiteral("Optimization status")), 0);
    const QString report = StatusText();
    QVERIFY2(report.startsWith(kComplete + QStringLiteral("\n\n")), qPrintable(report));
    QVERIFY2(report.contains(encrypted + QStringLiteral(": ") + QStringLiteral("entry")) &&
                 report.contains(QStringLiteral("encrypted")),
             qPrintable(report));
    QVERIFY(report.contains(damaged + QStringLiteral(": ")));
    QVERIFY(report.contains(escaping + QStringLiteral(": entry \"../outside.htm\"")));
    QVERIFY(report.contains(interrupted + QStringLiteral(": ") + Zip(QStringLiteral("half.zbk"))));
    // Archives that only failed to shrink are not named in the report.
    for (int i = 0; i < 4; ++i) QVERIFY(!report.contains(QStringLiteral("tight%1.zip").arg(i)));
    QCOMPARE(Text("ByteCount"), QStringLiteral("0"));
    QCOMPARE(Text("PercentCount"), QLocale().toString(0.0, 'f', 2) + QLatin1Char('%'));
  }

  // Five archives in a row that do not shrink bring the question once; Yes
  // ends the run there, No lets it go on without asking again.
  void fiveFailuresAskOnce_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("stop") << kAnswerYes;
    QTest::newRow("go on") << kAnswerNo;
  }
  // Eleven tight archives with zero-padded numbers. After prepend and insert, the order is first,
  // tight00–tight04, later, tight05–tight10, so later comes right after the fifth failure in a
  // row. With No, six more failures follow later, yet only one question is expected: it is asked
  // at most once per run.
  void fiveFailuresAskOnce() {
    QFETCH(int, answer);
    QStringList archives;
    for (int i = 0; i < 11; ++i) {
      archives << Zip(QStringLiteral("tight%1.zip").arg(i, 2, 10, QLatin1Char('0')));
      Tight(archives.last());
    }
    // A shrinking archive first does not start the row; one after the
    // fifth failure shows whether the run went on.
    const QString first = Zip(QStringLiteral("first.zip"));
    const QString later = Zip(QStringLiteral("later.zip"));
    Shrinkable(first);
    Shrinkable(later);
    archives.prepend(first);
    archives.insert(6, later);
    const QByteArray later_before = ProgramFixture::ReadFile(later);
    MakeDialog();
    Drop(archives);
    // Prepared before the run; a second question would find no answer and be flagged in cleanup.
    fx_->messages.Answer(answer);

    Optimize();

    QCOMPARE(CountBoxes(QStringLiteral("Optimization unsuccessful")), 1);
    // The question is the first box of the run.
    const fakes::Box& question = fx_->messages.boxes.at(0);
    QCOMPARE(question.caption, QStringLiteral("Optimization unsuccessful"));
    QCOMPARE(question.text, QStringLiteral("The optimizer has not been able to reduce the size of "
                                           "any of the last five archives. Do you wish to cancel "
                                           "optimization?"));
    QCOMPARE(question.icon, app::BoxIcon::kWarning);
    QCOMPARE(question.buttons, app::BoxButtons::kYesNo);
    // Stopping at the question still ends with the normal report, not kAborted.
    QCOMPARE(StatusText(), kComplete);
    if (answer == kAnswerYes)
      QCOMPARE(ProgramFixture::ReadFile(later), later_before);
    else
      QVERIFY(ProgramFixture::ReadFile(later).size() < later_before.size());
  }

  // The singleShot fires once the run first processes events, while it is on the first archive.
  // Abort lets that archive finish and shrink; the other two stay byte-equal. The second run shows
  // that the abort does not carry over.
  void abortFinishesTheCurrentArchive() {
    QStringList archives;
    QList<QByteArray> before;
    for (int i = 0; i < 3; ++i) {
      archives << Zip(QStringLiteral("site%1.zip").arg(i));
      Shrinkable(archives.last());
      before << ProgramFixture::ReadFile(archives.last());
    }
    MakeDialog();
    Drop(archives);
    // Clicked as soon as the run lets events through, in the first archive.
    QTimer::singleShot(0, dlg_.get(), [this] {
      QVERIFY(Button("bAbort")->isEnabled());
      Button("bAbort")->click();
    });

    Optimize();

    QVERIFY(ProgramFixture::ReadFile(archives.at(0)).size() < before.at(0).size());
    QCOMPARE(ProgramFixture::ReadFile(archives.at(1)), before.at(1));
    QCOMPARE(ProgramFixture::ReadFile(archives.at(2)), before.at(2));
    QCOMPARE(StatusText(), kAborted);
    QCOMPARE(fx_->messages.boxes.back().icon, app::BoxIcon::kInformation);
    QCOMPARE(Text("Label1"), QStringLiteral("Optimization complete"));
    QVERIFY(!Button("bAbort")->isEnabled());

    // The next run starts afresh.
    Optimize();
    QCOMPARE(StatusText(), kComplete);
    QVERIFY(ProgramFixture::ReadFile(archives.at(2)).size() < before.at(2).size());
  }

  // The two sizes straddle the point at which a batch is announced: 200001 bytes is announced,
  // 200000 is not.
  void largeBatchIsAnnounced_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("announced");
    QTest::newRow("200001 bytes") << 200001 << true;
    QTest::newRow("200000 bytes") << 200000 << false;
  }
  void largeBatchIsAnnounced() {
    QFETCH(int, size);
    QFETCH(bool, announced);
    // Two files that are no archives: they are reported and left alone.
    ProgramFixture::WriteFile(Zip(QStringLiteral("one.zip")), QByteArray(100000, 'x'));
    ProgramFixture::WriteFile(Zip(QStringLiteral("two.zip")), QByteArray(size - 100000, 'y'));
    MakeDialog();
    Drop({Zip(QStringLiteral("one.zip")), Zip(QStringLiteral("two.zip"))});
    ExpectReport();

    Optimize();

    QCOMPARE(CountBoxes(QStringLiteral("Large batch detected")), announced ? 1 : 0);
    if (announced)
      QCOMPARE(fx_->messages.boxes.front().caption, QStringLiteral("Large batch detected"));
    QVERIFY(StatusText().startsWith(kComplete));
  }

  // An archive saved again while the run repacks it is newer than the
  // copy: it stays as it was saved and is named among those left alone,
  // and the run goes on with the next archive.
  void archiveSavedDuringTheRunIsKept() {
    const QString saved = Zip(QStringLiteral("saved.zip"));
    const QString loose = Zip(QStringLiteral("loose.zip"));
    Shrinkable(saved);
    Shrinkable(loose);
    const qint64 loose_before = QFileInfo(loose).size();
    // The saved archive's original size stays in the total, so the percentage divides by both
    // archives although only one shrank.
    const qint64 total_before = loose_before + QFileInfo(saved).size();
    const QByteArray newer =
        ProgramFixture::ReadFile(saved) + QByteArray("saved again").repeated(100);
    MakeDialog();
    Drop({saved, loose});
    // The meter's first step: the first archive's copy is written.
    connect(Find<QProgressBar>("Meter"), &QProgressBar::valueChanged, dlg_.get(), [&](int value) {
      if (value == 1) ProgramFixture::WriteFile(saved, newer);
    });
    ExpectReport();

    Optimize();

    QCOMPARE(ProgramFixture::ReadFile(saved), newer);
    const qint64 loose_after = QFileInfo(loose).size();
    QVERIFY(loose_after < loose_before);
    // The readouts count only what the run saved.
    QCOMPARE(Text("ByteCount"), app::FormatThousands(int32_t(loose_before - loose_after)));
    const double percent = double(loose_before - loose_after) * 100.0 / double(total_before);
    QCOMPARE(Text("PercentCount"), QLocale().toString(percent, 'f', 2) + QLatin1Char('%'));
    QVERIFY(report_.seen);
    QCOMPARE(report_.left_alone.size(), 1);
    QVERIFY2(report_.left_alone.front().startsWith(saved + QStringLiteral(": it changed")),
             qPrintable(report_.left_alone.front()));
    QVERIFY(report_.not_on_disk.isEmpty());
    // Listing hidden files too shows that no temporary or dot-file is left in the folder.
    QCOMPARE(QDir(zips_).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("loose.zip"), QStringLiteral("saved.zip")}));
  }

  // A folder that cannot be flushed after the rename leaves the smaller
  // archive in place; the report names it in a list of its own, below the
  // archives left alone where there are any.
  void unflushedFolderIsNamedInTheReport_data() {
    QTest::addColumn<bool>("with_left_alone");
    QTest::newRow("alone") << false;
    QTest::newRow("below the archives left alone") << true;
  }
  // SetFolderSync swaps in a flush that fails with EIO and hands back the one it replaced. That
  // one is put back after the run so later tests flush normally.
  void unflushedFolderIsNamedInTheReport() {
    QFETCH(bool, with_left_alone);
    const QString loose = Zip(QStringLiteral("loose.zip"));
    const QString broken = Zip(QStringLiteral("broken.zip"));
    Shrinkable(loose);
    const qint64 loose_before = QFileInfo(loose).size();
    QStringList archives{loose};
    if (with_left_alone) {
      // Not a ZIP archive, so it is left alone and gives the report its LeftAlone list.
      ProgramFixture::WriteFile(broken, "no archive");
      archives << broken;
    }
    MakeDialog();
    Drop(archives);
    ExpectReport();
    const app::FolderSync previous = app::SetFolderSync([](int) {
      errno = EIO;
      return -1;
    });

    Optimize();

    app::SetFolderSync(previous);
    const qint64 loose_after = QFileInfo(loose).size();
    QVERIFY(loose_after < loose_before);
    QCOMPARE(Text("ByteCount"), app::FormatThousands(int32_t(loose_before - loose_after)));
    QVERIFY(report_.seen);
    const QString heading =
        QStringLiteral("These archives were replaced, but the change may not be on disk yet:");
    // With archives left alone, the message ends with their heading and the unflushed list gets a
    // heading label of its own. Without them, that heading ends the message text itself.
    if (with_left_alone) {
      QCOMPARE(report_.text,
               kComplete + QStringLiteral("\n\nThese archives were left as they were:"));
      QCOMPARE(report_.left_alone.size(), 1);
      QVERIFY(report_.left_alone.front().startsWith(broken + QStringLiteral(": ")));
      QCOMPARE(report_.not_on_disk_heading, heading);
    } else {
      QCOMPARE(report_.text, kComplete + QStringLiteral("\n\n") + heading);
      QVERIFY(report_.left_alone.isEmpty());
    }
    QCOMPARE(report_.not_on_disk.size(), 1);
    const QString note = report_.not_on_disk.front();
    // The note carries the C library's text for EIO, decoded from the local 8-bit encoding.
    QVERIFY2(note.startsWith(loose + QStringLiteral(": ")) &&
                 note.contains(QString::fromLocal8Bit(std::strerror(EIO))),
             qPrintable(note));
  }

  // However many archives are left alone, the report fits on the screen and
  // its list scrolls.
  void longReportScrolls() {
    // Numbers are padded to three digits, like 007, so names sort in the order they were made; the
    // report keeps the order of the batch.
    QStringList names;
    for (int i = 0; i < 120; ++i) {
      names << Zip(
          QStringLiteral("not-an-archive-with-a-long-name-%1.zip").arg(i, 3, 10, QLatin1Char('0')));
      ProgramFixture::WriteFile(names.last(), "text");
    }
    MakeDialog();
    Drop(names);
    ExpectReport();

    Optimize();

    QVERIFY(report_.seen);
    QCOMPARE(report_.text,
             kComplete + QStringLiteral("\n\nThese archives were left as they were:"));
    QCOMPARE(report_.left_alone.size(), 120);
    for (int i = 0; i < 120; ++i)
      QVERIFY(report_.left_alone.at(i).startsWith(names.at(i) + QStringLiteral(": ")));
    // Even with 120 rows, the box's frame stays within the fake screen's height and width.
    QVERIFY2(report_.frame.height() <= fx_->display.screen.height(),
             qPrintable(QString::number(report_.frame.height())));
    QVERIFY(report_.frame.width() <= fx_->display.screen.width());
    QVERIFY(report_.scroll_range > 0);
  }

  // Question 44 guards archives added and not yet run.
  void closeAsksAfterAChange_data() {
    // how picks the change made before Close: none, drop, add, run or clear. answer 0 means no
    // question is expected.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("no change") << "none" << 0 << true;
    QTest::newRow("dropped, Yes") << "drop" << kAnswerYes << true;
    QTest::newRow("dropped, No") << "drop" << kAnswerNo << false;
    QTest::newRow("added, No") << "add" << kAnswerNo << false;
    QTest::newRow("dropped, then run") << "run" << 0 << true;
    QTest::newRow("dropped, list cleared") << "clear" << 0 << true;
  }
  void closeAsksAfterAChange() {
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    const QString archive = Zip(QStringLiteral("a.zip"));
    Tight(archive);
    MakeDialog();
    // The drop is shared by the drop, run and clear rows.
    if (how != QLatin1String("none") && how != QLatin1String("add")) Drop({archive});
    if (how == QLatin1String("add")) {
      Find<QListWidget>("FLB1")->selectAll();
      Button("bAdd")->click();
    }
    if (how == QLatin1String("run")) Optimize();
    if (how == QLatin1String("clear")) {
      fx_->messages.Answer(kAnswerYes);
      Button("Listclear")->click();
    }
    // Count before Close, so the check below sees only what Close adds: one box when a question is
    // expected, none otherwise.
    const size_t boxes = fx_->messages.boxes.size();
    if (answer != 0) fx_->messages.Answer(answer);

    Button("bOK")->click();

    QCOMPARE(fx_->messages.boxes.size(), boxes + (answer != 0 ? 1 : 0));
    if (answer != 0)
      QCOMPARE(fx_->messages.boxes.back().caption, QStringLiteral("Unfinished optimization job"));
    QCOMPARE(dlg_->isVisible(), !closes);
    if (closes) {
      // Closing stores the window position. The default of -10 makes a missing key fail the check
      // unless the dialog really sits there.
      QCOMPARE(app::ini::ReadInt("Window positions", "ListBuilderLeft", -10), dlg_->x());
      QCOMPARE(app::ini::ReadInt("Window positions", "ListBuilderTop", -10), dlg_->y());
    }
  }

  void escapeFollowsTheSetting_data() {
    QTest::addColumn<bool>("close_on_escape");
    QTest::newRow("close on Esc") << true;
    QTest::newRow("Esc does nothing") << false;
  }
  void escapeFollowsTheSetting() {
    QFETCH(bool, close_on_escape);
    // A global setting, set before the dialog is built.
    app::AppSettings.CloseOnEscape = close_on_escape;
    MakeDialog();
    QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    QCOMPARE(dlg_->isVisible(), !close_on_escape);
  }

  // While a run goes on, only Abort, Help and Hints act.
  void listIsInertDuringARun() {
    const QString first = Zip(QStringLiteral("first.zip"));
    const QString second = Zip(QStringLiteral("second.zip"));
    const QString extra = Zip(QStringLiteral("extra.zip"));
    Shrinkable(first);
    Shrinkable(second);
    Tight(extra);
    // Esc would close the dialog if it were not blocked during the run.
    app::AppSettings.CloseOnEscape = true;
    MakeDialog();
    Drop({first, second});
    // A current row gives Delete something to remove if it were let through.
    List()->setCurrentRow(0);
    bool checked = false;
    QTimer::singleShot(0, dlg_.get(), [&] {
      checked = true;
      QVERIFY(dlg_->Running());
      for (const char* name : {"bOptimize", "bAdd", "bDrop", "Listclear", "bOK"})
        QVERIFY2(!Button(name)->isEnabled(), name);
      for (const char* name : {"bAbort", "bHelp"}) QVERIFY2(Button(name)->isEnabled(), name);
      QVERIFY(Find<QCheckBox>("HintsOn")->isEnabled());
      for (const char* name : {"LB1", "FLB1", "DLB1"})
        QVERIFY2(!Find<QListWidget>(name)->isEnabled(), name);
      QVERIFY(!Find<QComboBox>("DCB1")->isEnabled());
      QVERIFY(!Find<QCheckBox>("ShowAll")->isEnabled());

      Drop({extra});
      QTest::keyClick(List(), Qt::Key_Delete);
      Button("bOptimize")->click();  // disabled: no second run inside this one
      QTest::keyClick(dlg_.get(), Qt::Key_Escape);
      dlg_->close();
      QCOMPARE(Entries(), (QStringList{first, second}));
      QVERIFY(dlg_->isVisible());
    });

    Optimize();

    QVERIFY(checked);
    QCOMPARE(Entries(), (QStringList{first, second}));
    // With no ExpectReport, the report goes through the fake service and is counted here.
    QCOMPARE(CountBoxes(QStringLiteral("Optimization status")), 1);
    QVERIFY(dlg_->isVisible());
    QVERIFY(!dlg_->Running());
  }

  void helpAndHints() {
    MakeDialog();
    Button("bHelp")->click();
    QCOMPARE(fx_->help.calls.size(), size_t(1));
    // Help opens with the context number the dialog passes for this window.
    QCOMPARE(fx_->help.calls.front().context, 84000);
  }

  void folderChoiceIsRemembered() {
    QVERIFY(QDir().mkpath(zips_ + QStringLiteral("/inner")));
    Shrinkable(zips_ + QStringLiteral("/inner/deep.zip"));
    MakeDialog();
    auto* folders = Find<QListWidget>("DLB1");
    const QList<QListWidgetItem*> found =
        folders->findItems(QStringLiteral("inner"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    // Opening the folder stores it as LastZIPDirectory at once, before the dialog closes, and
    // shows its archives.
    emit folders->itemActivated(found.front());
    QCOMPARE(app::ini::ReadString("General Options", "LastZIPDirectory"),
             zips_ + QStringLiteral("/inner"));
    auto* files = Find<QListWidget>("FLB1");
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), QStringLiteral("deep.zip"));
  }
};

QTEST_MAIN(ZipRepackerTest)
#include "zip_repacker_test.moc"
