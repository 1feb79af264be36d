// Draws every window of the program offscreen and writes it as a PNG into
// the build folder's "screenshots", so the look can be reviewed. It fails
// only when a window cannot be drawn.

#include <QAbstractButton>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "fake_services.h"
#include "files_list_builder.h"
#include "main_window.h"
#include "options_assistant.h"
#include "zip_archives.h"
#include "zip_repacker.h"

class ScreenshotsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<fakes::ProgramFixture> fx_;
  QString folder_ = QStringLiteral(WEBBREVIX_BUILD_DIR "/screenshots");

  void Save(QWidget& window, const QString& name) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPixmap picture = window.grab();
    QVERIFY2(!picture.isNull() && picture.width() > 0, qPrintable(name));
    QVERIFY(QDir().mkpath(folder_));
    QVERIFY2(picture.save(folder_ + QLatin1Char('/') + name + QStringLiteral(".png")),
             qPrintable(name));
  }

 private slots:
  void init() {
    fx_ = std::make_unique<fakes::ProgramFixture>();
    fakes::ProgramFixture::WriteFile(fx_->IniPath(), "[General Options]\nUsedOnce=1\n");
  }
  void cleanup() { fx_.reset(); }

  void mainWindow() {
    app::MainMnu window;
    Save(window, QStringLiteral("main-window"));
  }

  void filesListBuilder() {
    const QString docs = fx_->Path(QStringLiteral("site"));
    QByteArray list;
    for (const char* name : {"index.htm", "about.html", "news/2024.shtml", "contact.asp"}) {
      const QString path = docs + QLatin1Char('/') + QLatin1String(name);
      fakes::ProgramFixture::WriteFile(path, QByteArray(3000, 'x'));
      list += QFile::encodeName(path) + "\r\n";
    }
    app::ini::WriteString("General Options", "LastDirectory", docs);
    app::CurrentFile = fx_->Path(QStringLiteral("site.lst"));
    fakes::ProgramFixture::WriteFile(app::CurrentFile, list);
    app::ProjFilePick builder(nullptr, [](const QString&) {});
    Save(builder, QStringLiteral("files-list-builder"));
  }

  void zipRepacker() {
    const QString zips = fx_->Path(QStringLiteral("zips"));
    QVERIFY(QDir().mkpath(zips));
    for (const char* name : {"site.zip", "images.zip", "backup-2024.zip"})
      QVERIFY(zipfx::MakeArchive(zips + QLatin1Char('/') + QLatin1String(name),
                                 zipfx::SampleEntries(), ZIP_CM_STORE, 0));
    app::ini::WriteString("General Options", "LastZIPDirectory", zips);
    app::ZipRepacker repacker;
    repacker.findChild<QListWidget*>(QStringLiteral("FLB1"))->selectAll();
    repacker.findChild<QPushButton*>(QStringLiteral("bAdd"))->click();
    Save(repacker, QStringLiteral("zip-repacker-before"));
    repacker.findChild<QPushButton*>(QStringLiteral("bOptimize"))->click();
    Save(repacker, QStringLiteral("zip-repacker-after"));
  }

  void compressionOptions() {
    fakes::ProgramFixture::WriteFile(
        fx_->IniPath(),
        "[Tag Options]\nSTRONGtoB=1\nStripEmpties=1\nShortSpecials=1\nStandardColors=1\n"
        "ShrinkFontTags=1\n[Fine Tuning]\nStandardizeChars=4\nUseISOTag=1\nOptimizeLines=1\n"
        "StripSpaces=1\n[Script block options]\nScriptLines=1\nASPBlocks=1\n");
    app::WizTagOpts assistant;
    auto* next = assistant.findChild<QAbstractButton*>(QStringLiteral("bNext"));
    for (const char* page : {"1", "1a", "1b", "2", "3"}) {
      Save(assistant, QStringLiteral("compression-options-%1").arg(QLatin1String(page)));
      if (assistant.CurrentPage() != QLatin1String("pWiz3")) next->click();
    }
  }
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
