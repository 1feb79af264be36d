// The first-run notice records that the program has been used the moment it
// is made, keeping the rest of the settings file, so the next start does not
// show it again however it was closed.

#include "first_run.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <memory>

#include "app_settings.h"
#include "fake_services.h"

using fakes::ProgramFixture;

class FirstRunTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ProgramFixture> fx_;

 private slots:
  void init() { fx_ = std::make_unique<ProgramFixture>(); }
  void cleanup() { fx_.reset(); }

  void marksTheProgramUsedWhenMade_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("how");
    const QByteArray others = "[Tag Options]\r\nStrongToB=1\r\n";
    for (const char* how : {"OK", "Esc", "close box"}) {
      QTest::addRow("key missing, %s", how)
          << others + "[General Options]\r\nExpertMode=1\r\n"
          << others + "[General Options]\r\nExpertMode=1\r\nUsedOnce=1\r\n"
          << QString::fromLatin1(how);
      QTest::addRow("key 0, %s", how)
          << "[General Options]\r\nUsedOnce=0\r\nExpertMode=1\r\n" + others
          << "[General Options]\r\nUsedOnce=1\r\nExpertMode=1\r\n" + others
          << QString::fromLatin1(how);
    }
  }
  void marksTheProgramUsedWhenMade() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, how);
    ProgramFixture::WriteFile(fx_->IniPath(), before);
    QVERIFY(app::LoadSettings());
    QVERIFY(!app::UsedOnce);
    app::FirstTime notice;
    // Written before the notice is even shown.
    QCOMPARE(ProgramFixture::ReadFile(fx_->IniPath()), after);
    notice.show();
    QVERIFY(QTest::qWaitForWindowExposed(&notice));
    if (how == QLatin1String("OK"))
      notice.findChild<QAbstractButton*>(QStringLiteral("bOK"))->click();
    else if (how == QLatin1String("Esc"))
      QTest::keyClick(&notice, Qt::Key_Escape);
    else
      notice.close();
    QVERIFY(!notice.isVisible());
    QCOMPARE(ProgramFixture::ReadFile(fx_->IniPath()), after);
    // The next start reads the notice as shown.
    app::ResetAppSettings();
    QVERIFY(app::LoadSettings());
    QVERIFY(app::UsedOnce);
  }

  void paragraphsArePlainText() {
    ProgramFixture::WriteFile(fx_->IniPath(), "[General Options]\r\n");
    app::FirstTime notice;
    const QList<QLabel*> labels = notice.findChildren<QLabel*>();
    QCOMPARE(labels.size(), 6);
    for (const QLabel* label : labels) QCOMPARE(label->textFormat(), Qt::PlainText);
  }
};

QTEST_MAIN(FirstRunTest)
#include "first_run_test.moc"
