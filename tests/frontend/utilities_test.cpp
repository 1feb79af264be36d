/*
 * Tests the frontend utilities with Qt Test: thousands grouping, large-font detection from the
 * fake display's DPI, placing a form over a main form within the screen, and the input query
 * dialog. Before each test function, init builds a fresh fake program fixture, and cleanup
 * destroys it afterwards, so the DPI one row sets does not carry into the next. The dialog tests
 * queue their driver with WhenModal before calling InputQueryDialog, because that call blocks
 * until the dialog closes.
 */
#include "utilities.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <limits>
#include <memory>

#include "fake_services.h"

namespace {

// Runs `drive` on the modal dialog once it is up.
void WhenModal(std::function<void(QDialog*)> drive) {
  // A zero-delay timer fires only once an event loop runs, which here is the modal dialog's own
  // loop, so the driver sees the dialog already shown.
  QTimer::singleShot(0, [drive] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // QVERIFY returns from this lambda only, but the failure is still recorded against the running
    // test.
    QVERIFY(dialog != nullptr);
    drive(dialog);
  });
}

}  // namespace

class UtilitiesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { fx_ = std::make_unique<fakes::ProgramFixture>(); }
  void cleanup() { fx_.reset(); }

  void formatThousands_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("want");
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("three digits") << 999 << "999";
    QTest::newRow("four digits") << 1000 << "1,000";
    QTest::newRow("six digits") << 100000 << "100,000";
    QTest::newRow("seven digits") << 1234567 << "1,234,567";
    QTest::newRow("largest") << std::numeric_limits<int32_t>::max() << "2,147,483,647";
    QTest::newRow("negative, one group") << -123 << "-123";
    QTest::newRow("negative") << -1234 << "-1,234";
    QTest::newRow("negative, full groups") << -999999 << "-999,999";
    QTest::newRow("negative million") << -1000000 << "-1,000,000";
    // Its magnitude, 2,147,483,648, does not fit in int32_t, so this row catches grouping that
    // negates first.
    QTest::newRow("smallest") << std::numeric_limits<int32_t>::min() << "-2,147,483,648";
  }
  void formatThousands() {
    QFETCH(int, n);
    QFETCH(QString, want);
    QCOMPARE(app::FormatThousands(n), want);
  }

  void isLargeFonts_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("large");
    QTest::newRow("normal") << 96 << false;
    QTest::newRow("just below") << 107 << false;
    // The threshold is inclusive: 108 counts as large, 107 does not.
    QTest::newRow("threshold") << 108 << true;
    QTest::newRow("large") << 120 << true;
  }
  void isLargeFonts() {
    QFETCH(int, dpi);
    QFETCH(bool, large);
    fx_->display.dpi = dpi;
    QCOMPARE(app::IsLargeFonts(), large);
  }

  // The screen is 1024 by 768; the dialog 200 by 100.
  void centerOverMainForm_data() {
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QPoint>("want");
    QTest::newRow("centred") << QRect(100, 100, 600, 400) << QPoint(300, 250);
    // Centred, x would be 800 + 100 = 900 and overrun the 1024-wide screen, so it is pulled to
    // 1024 - 200 - 20 = 804; the top and left cases below pull in the same way to 20.
    QTest::newRow("main at the right edge") << QRect(800, 100, 400, 300) << QPoint(804, 200);
    QTest::newRow("main partly off the left") << QRect(-300, 100, 400, 300) << QPoint(20, 200);
    QTest::newRow("main at the bottom") << QRect(100, 600, 400, 300) << QPoint(200, 648);
    QTest::newRow("main partly off the top") << QRect(100, -250, 400, 300) << QPoint(200, 20);
    // x is 724 + 100 = 824, and 824 + 200 ends exactly at 1024, so the position is not pulled in;
    // y is 0, which is not above the screen.
    QTest::newRow("ends exactly at the screen's edge") << QRect(724, 0, 400, 100) << QPoint(824, 0);
    // (101 - 200) / 2 is -49 and (51 - 100) / 2 is -24: toward zero, not down.
    QTest::newRow("main smaller than the dialog") << QRect(500, 100, 101, 51) << QPoint(451, 76);
  }
  void centerOverMainForm() {
    QFETCH(QRect, main);
    QFETCH(QPoint, want);
    QWidget main_form;
    main_form.setGeometry(main);
    QWidget form;
    form.resize(200, 100);
    app::CenterOverMainForm(&main_form, &form);
    QCOMPARE(form.pos(), want);
  }

  void inputQueryKeepsLongValueOnOk() {
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    const QString original(300, QLatin1Char('x'));
    QString value = original;
    WhenModal([](QDialog* dialog) {
      QCOMPARE(dialog->objectName(), QStringLiteral("InputQueryDialog"));
      QCOMPARE(dialog->pos(), QPoint(260, 220));
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ValueEdit"));
      QVERIFY(edit != nullptr);
      // The whole value starts selected, so typing replaces it, as the next test relies on.
      QCOMPARE(edit->selectedText(), QString(300, QLatin1Char('x')));
      QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("PromptLabel"))->buddy(), edit);
      auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("OkButton"));
      QVERIFY(ok->isDefault());
      // With Cancel not auto-default, Return pressed in the edit goes to OK.
      QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->autoDefault());
      ok->click();
    });
    QVERIFY(app::InputQueryDialog(QStringLiteral("Tag"), QStringLiteral("&Name:"), value, &owner));
    QCOMPARE(value, original);
  }

  void inputQueryReturnTakesTypedText() {
    QString value = QStringLiteral("old");
    WhenModal([](QDialog* dialog) {
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ValueEdit"));
      QTest::keyClicks(edit, QStringLiteral("new"));  // replaces the selection
      QTest::keyClick(edit, Qt::Key_Return);
    });
    // A null owner is accepted.
    QVERIFY(app::InputQueryDialog(QStringLiteral("Tag"), QStringLiteral("Name:"), value, nullptr));
    QCOMPARE(value, QStringLiteral("new"));
  }

  void inputQueryDismissedKeepsValue_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << "escape";
    QTest::newRow("close box") << "close";
    QTest::newRow("cancel") << "cancel";
  }
  void inputQueryDismissedKeepsValue() {
    QFETCH(QString, how);
    QString value = QStringLiteral("old");
    WhenModal([how](QDialog* dialog) {
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ValueEdit"));
      QTest::keyClicks(edit, QStringLiteral("changed"));
      // Each of the three dismissals must return false and leave the value as it was, despite the
      // typed text.
      if (how == QLatin1String("escape"))
        QTest::keyClick(edit, Qt::Key_Escape);
      else if (how == QLatin1String("close"))
        dialog->close();
      else
        dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    });
    QVERIFY(!app::InputQueryDialog(QStringLiteral("Tag"), QStringLiteral("Name:"), value, nullptr));
    QCOMPARE(value, QStringLiteral("old"));
  }

 private:
  // isLargeFonts writes the display DPI through this fixture.
  std::unique_ptr<fakes::ProgramFixture> fx_;
};

// QTEST_MAIN creates the QApplication that the widgets and modal dialogs need.
QTEST_MAIN(UtilitiesTest)
#include "utilities_test.moc"
