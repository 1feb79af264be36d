// Draws every window of the program offscreen and writes it as a PNG into
// the build folder's "screenshots", so the look can be reviewed. It fails
// only when a window cannot be drawn.

#include <QDir>
#include <QTest>
#include <QWidget>

#include "fake_services.h"
#include "main_window.h"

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
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
