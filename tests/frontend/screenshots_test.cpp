// Draws every window of the program offscreen and writes it as a PNG into
// the build folder's "screenshots", so the look can be reviewed. It fails
// only when a window cannot be drawn.

#include <QAbstractButton>
#include <QDir>
#include <QHelpEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "asp_assistant.h"
#include "balloon_hint.h"
#include "batch_job.h"
#include "brevix.h"
#include "confirm_dialog.h"
#include "engine_reference.h"
#include "fake_services.h"
#include "files_list_builder.h"
#include "first_run.h"
#include "hints.h"
#include "main_window.h"
#include "options_assistant.h"
#include "single_file_job.h"
#include "user_options.h"
#include "zip_archives.h"
#include "zip_repacker.h"

class ScreenshotsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<fakes::ProgramFixture> fx_;
  QString folder_ = QStringLiteral(WEBBREVIX_BUILD_DIR "/screenshots");

  // Shows the window, waits until it is exposed, grabs it and saves the picture as <name>.png. A
  // failed QVERIFY records the failure but returns only from Save, so the calling test goes on to
  // its next step.
  void Save(QWidget& window, const QString& name) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPixmap picture = window.grab();
    // A null or zero-width pixmap means the window could not be drawn; the name is given as the
    // failure message so the report says which window failed.
    QVERIFY2(!picture.isNull() && picture.width() > 0, qPrintable(name));
    // mkpath also returns true when the folder already exists, so every Save can call it.
    QVERIFY(QDir().mkpath(folder_));
    QVERIFY2(picture.save(folder_ + QLatin1Char('/') + name + QStringLiteral(".png")),
             qPrintable(name));
  }

 private slots:
  // Runs before each test function. Every test starts from a fresh fixture whose ini holds only
  // UsedOnce=1 under General Options; tests that need more settings add keys or write the whole
  // file again.
  void init() {
    fx_ = std::make_unique<fakes::ProgramFixture>();
    fakes::ProgramFixture::WriteFile(fx_->IniPath(), "[General Options]\nUsedOnce=1\n");
  }
  void cleanup() { fx_.reset(); }

  void mainWindow() {
    app::MainMnu window;
    Save(window, QStringLiteral("main-window"));
  }

  // Four 3000-byte documents go into the fixture's "site" folder, and their encoded paths are
  // joined into a list with CRLF line ends.
  void filesListBuilder() {
    const QString docs = fx_->Path(QStringLiteral("site"));
    QByteArray list;
    for (const char* name : {"index.htm", "about.html", "news/2024.shtml", "contact.asp"}) {
      const QString path = docs + QLatin1Char('/') + QLatin1String(name);
      fakes::ProgramFixture::WriteFile(path, QByteArray(3000, 'x'));
      list += QFile::encodeName(path) + "\r\n";
    }
    // LastDirectory and CurrentFile are both set, and the list is written, before the builder is
    // constructed.
    app::ini::WriteString("General Options", "LastDirectory", docs);
    app::CurrentFile = fx_->Path(QStringLiteral("site.lst"));
    fakes::ProgramFixture::WriteFile(app::CurrentFile, list);
    app::ProjFilePick builder(nullptr, [](const QString&) {});
    Save(builder, QStringLiteral("files-list-builder"));
  }

  // Three stored (uncompressed) archives are made with the sample entries, and LastZIPDirectory
  // points at their folder before the repacker is built.
  void zipRepacker() {
    const QString zips = fx_->Path(QStringLiteral("zips"));
    QVERIFY(QDir().mkpath(zips));
    for (const char* name : {"site.zip", "images.zip", "backup-2024.zip"})
      QVERIFY(zipfx::MakeArchive(zips + QLatin1Char('/') + QLatin1String(name),
                                 zipfx::SampleEntries(), ZIP_CM_STORE, 0));
    app::ini::WriteString("General Options", "LastZIPDirectory", zips);
    app::ZipRepacker repacker;
    // Selecting every row of FLB1 and pressing bAdd comes before the first picture, so "before" is
    // taken with the archives already added and "after" follows the bOptimize click.
    repacker.findChild<QListWidget*>(QStringLiteral("FLB1"))->selectAll();
    repacker.findChild<QPushButton*>(QStringLiteral("bAdd"))->click();
    Save(repacker, QStringLiteral("zip-repacker-before"));
    repacker.findChild<QPushButton*>(QStringLiteral("bOptimize"))->click();
    Save(repacker, QStringLiteral("zip-repacker-after"));
  }

  void singleFileJob() {
    // WriteSwitchTemplate writes into the ini and returns non-zero on success. LoadSettings must
    // follow it so the settings reflect the written template.
    QVERIFY(WriteSwitchTemplate(app::NativePath(fx_->IniPath()).constData(), 2) != 0);
    app::LoadSettings();
    app::CurrentFile = fx_->Path(QStringLiteral("site/products/catalogue-2024.html"));
    fakes::ProgramFixture::WriteFile(app::CurrentFile,
                                     fakes::SampleDocument(QByteArray(4000, ' ')));
    // CurrentFile names a 4000-byte sample document that exists before the gauge is built.
    app::Filegauge gauge;
    Save(gauge, QStringLiteral("single-file-job-before"));
    auto* ok = gauge.findChild<QPushButton*>(QStringLiteral("bOK"));
    // QTRY_VERIFY_WITH_TIMEOUT keeps processing events and polls for up to 20000 ms until bOK is
    // enabled; the "after" picture is taken only once that happens.
    QTRY_VERIFY_WITH_TIMEOUT(ok->isEnabled(), 20000);
    Save(gauge, QStringLiteral("single-file-job-after"));
  }

  void batchJob() {
    QVERIFY(WriteSwitchTemplate(app::NativePath(fx_->IniPath()).constData(), 2) != 0);
    app::LoadSettings();
    // IsFilesList is set after LoadSettings, because loading would replace it.
    app::AppSettings.IsFilesList = true;
    QByteArray list;
    for (const char* name : {"index.htm", "about.html", "news/2024/summer-fair.shtml"}) {
      const QString path = fx_->Path(QStringLiteral("site/")) + QLatin1String(name);
      fakes::ProgramFixture::WriteFile(path, fakes::SampleDocument(QByteArray(900, ' ')));
      list += QFile::encodeName(path) + "\r\n";
    }
    app::CurrentFile = fx_->Path(QStringLiteral("site.lst"));
    fakes::ProgramFixture::WriteFile(app::CurrentFile, list);
    // The gauge gets a list of three sample documents padded with 900 spaces, one of them two
    // folders deep. Its "after" picture is taken straight after the bOptimize click, with no wait.
    app::HTMLgauge gauge;
    Save(gauge, QStringLiteral("batch-job-before"));
    gauge.findChild<QPushButton*>(QStringLiteral("bOptimize"))->click();
    Save(gauge, QStringLiteral("batch-job-after"));
  }

  // The page holds one script block with 40 Response.Write lines, all with CRLF line ends. The inc
  // folder named by SSIOutputDir and the OutputDir folder are both created before the wizard is
  // built.
  void aspAssistant() {
    const QString site = fx_->Path(QStringLiteral("site"));
    const QString page = site + QStringLiteral("/catalogue/products.asp");
    QByteArray script =
        "\r\n  Dim conn, rs\r\n  Set conn = Server.CreateObject(\"ADODB.Connection\")\r\n";
    for (int i = 0; i < 40; ++i)
      script += "  Response.Write \"<tr><td>\" & rs(\"Name\") & \"</td></tr>\"\r\n";
    fakes::ProgramFixture::WriteFile(page, "<html>\r\n<%" + script + "%>\r\n</html>\r\n");
    QVERIFY(QDir().mkpath(site + QStringLiteral("/inc")));
    app::ini::WriteString("ASP Options", "LastASPFile", page);
    app::ini::WriteString("ASP Options", "SSIOutputDir", site + QStringLiteral("/inc"));
    app::OutputDir = fx_->Path(QStringLiteral("optimized"));
    QVERIFY(QDir().mkpath(app::OutputDir));
    app::ASPWiz2 wizard;
    Save(wizard, QStringLiteral("asp-assistant-settings"));
    wizard.findChild<QPushButton*>(QStringLiteral("bOptimize"))->click();
    Save(wizard, QStringLiteral("asp-assistant-block"));
  }

  // The balloon is a window of its own: it is drawn over the main window
  // through its mask, as the screen would show the two.
  void balloonHint() {
    // The hint filter is installed before the main window exists, and hints are switched on only
    // once the window is exposed.
    app::InstallHintFilter();
    app::MainMnu window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    app::SetHintsEnabled(true);
    auto* hints_on = window.findChild<QWidget*>(QStringLiteral("HintsOn"));
    // The point (12, 6) is local to the HintsOn widget; a ToolTip help event at that point is sent
    // to it directly, with the matching global position.
    const QPoint at(12, 6);
    QHelpEvent due(QEvent::ToolTip, at, hints_on->mapToGlobal(at));
    QApplication::sendEvent(hints_on, &due);
    controls::BalloonWindow* balloon = nullptr;
    // The balloon is found among the visible top-level BalloonWindow widgets; if more than one is
    // visible, the last one listed is used.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<controls::BalloonWindow*>(top); b != nullptr && b->isVisible())
        balloon = b;
    QVERIFY(balloon != nullptr);
    // The picture covers the union of the window's frame and the balloon. Areas covered by
    // neither, including the undrawn frame, keep the fill colour.
    const QRect area = window.frameGeometry().united(balloon->geometry());
    QPixmap picture(area.size());
    picture.fill(QColor(0x3a, 0x6e, 0xa5));
    QPainter painter(&picture);
    // geometry() is the client area while grab() draws no frame, so the grab is placed at the
    // client corner relative to the union.
    painter.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
    const QPoint balloon_at = balloon->pos() - area.topLeft();
    // Clipping to the balloon's mask, moved to the balloon's offset, leaves out the parts of its
    // rectangle that the mask excludes.
    painter.setClipRegion(balloon->mask().translated(balloon_at));
    painter.drawPixmap(balloon_at, balloon->grab());
    painter.end();
    // Hints are switched off again before the picture is saved.
    app::SetHintsEnabled(false);
    QVERIFY(QDir().mkpath(folder_));
    QVERIFY(picture.save(folder_ + QStringLiteral("/balloon-hint.png")));
  }

  void compressionOptions() {
    // This write replaces the whole ini, including the UsedOnce key from init.
    fakes::ProgramFixture::WriteFile(
        fx_->IniPath(),
        "[Tag Options]\nSTRONGtoB=1\nStripEmpties=1\nShortSpecials=1\nStandardColors=1\n"
        "ShrinkFontTags=1\n[Fine Tuning]\nStandardizeChars=4\nUseISOTag=1\nOptimizeLines=1\n"
        "StripSpaces=1\n[Script block options]\nScriptLines=1\nASPBlocks=1\n");
    app::WizTagOpts assistant;
    auto* next = assistant.findChild<QAbstractButton*>(QStringLiteral("bNext"));
    // Five pages are saved under the names 1, 1a, 1b, 2 and 3. bNext is clicked after each picture
    // unless the page is already pWiz3, so the last page is never left.
    for (const char* page : {"1", "1a", "1b", "2", "3"}) {
      Save(assistant, QStringLiteral("compression-options-%1").arg(QLatin1String(page)));
      if (assistant.CurrentPage() != QLatin1String("pWiz3")) next->click();
    }
  }

  void userOptions() {
    app::LoadSettings();
    app::UserOptions assistant;
    auto* next = assistant.findChild<QAbstractButton*>(QStringLiteral("bNext"));
    // Three pages are saved; bNext is clicked only after the first two.
    for (int page = 1; page <= 3; ++page) {
      Save(assistant, QStringLiteral("user-options-%1").arg(page));
      if (page < 3) next->click();
    }
  }

  void confirmation() {
    app::LoadSettings();
    app::Optconfirm confirm;
    Save(confirm, QStringLiteral("confirmation"));
  }

  void firstRun() {
    app::FirstTime notice;
    Save(notice, QStringLiteral("first-run"));
  }
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
