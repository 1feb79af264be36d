// The hint switch as the balloons' presenter: a tooltip that comes due is
// swallowed while hints are off or a mouse button is held, shown as a balloon
// while a window holds an active balloon hint, and left to Qt otherwise.

#include <QApplication>
#include <QHelpEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include "balloon_hint.h"
#include "fake_services.h"
#include "hints.h"
#include "main_window.h"

using controls::BalloonWindow;

namespace {

// Returns the first visible balloon among the top-level widgets, or null. A hidden balloon window
// does not count here.
BalloonWindow* ShownBalloon() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* balloon = qobject_cast<BalloonWindow*>(widget);
    if (balloon != nullptr && balloon->isVisible()) return balloon;
  }
  return nullptr;
}

// Counts balloon windows whether shown or hidden, so a test can tell a hidden balloon from one
// that was destroyed.
int BalloonWindows() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<BalloonWindow*>(widget) != nullptr) ++count;
  return count;
}

// What Qt sends when the mouse has rested over `widget`.
void HintDue(QWidget* widget, QPoint pos = {5, 5}) {
  // The event carries both the local position and its global equivalent. sendEvent delivers it
  // synchronously, so the outcome can be checked as soon as HintDue returns.
  QHelpEvent event(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
  QApplication::sendEvent(widget, &event);
}

}  // namespace

class BalloonPresenterTest : public QObject {
  Q_OBJECT

 private slots:
  // The hint filter is installed once for the whole run, and cleanup does not remove it.
  void initTestCase() { app::InstallHintFilter(); }
  void init();
  void cleanup();

  void ShownOnlyWithHintsOnAndNoButtonHeld_data();
  void ShownOnlyWithHintsOnAndNoButtonHeld();
  void WidgetWithoutHintShowsItsParents();
  void OneHintPerVisit();
  void TakenDownByPressKeyAndLeave();
  void HintsOffRemovesTheWindow();
  void WithoutActiveBalloonQtShowsTheTooltip();
  void MainWindowHintsAreBalloons();

 private:
  // The program's services for one test, rebuilt by init and destroyed last in cleanup.
  std::unique_ptr<fakes::ProgramFixture> fx_;
  std::unique_ptr<QWidget> window_;
  // Both child widgets are owned by window_ and go away with it.
  QPushButton* button_ = nullptr;
  QWidget* plain_ = nullptr;
  // A balloon hint that stays alive during each test with region behaviour. One test switches it
  // off, and the main-window test destroys it before building the main window.
  std::unique_ptr<controls::BalloonHint> settings_;
};

// The window carries a hint of its own. plain_ has none, so a hint that comes due over it shows
// the window's text. Waiting for the window to be exposed gives mapToGlobal and the mouse events
// real screen positions.
void BalloonPresenterTest::init() {
  fx_ = std::make_unique<fakes::ProgramFixture>();
  window_ = std::make_unique<QWidget>();
  window_->setToolTip(QStringLiteral("The window's hint"));
  auto* layout = new QVBoxLayout(window_.get());
  button_ = new QPushButton(QStringLiteral("Button"), window_.get());
  button_->setToolTip(QStringLiteral("The button's hint"));
  plain_ = new QWidget(window_.get());
  plain_->setMinimumSize(100, 40);
  layout->addWidget(button_);
  layout->addWidget(plain_);
  window_->setGeometry(100, 100, 300, 200);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  settings_ = std::make_unique<controls::BalloonHint>();
  settings_->setBehavior(controls::BalloonBehavior::kUseRegions);
}

void BalloonPresenterTest::cleanup() {
  // Hints are switched off first, so each test starts with the switch off and has to turn it on
  // itself.
  app::SetHintsEnabled(false);
  QToolTip::hideText();
  settings_.reset();
  window_.reset();
  // The widgets are destroyed in the reverse order of their creation, and the fixture goes last.
  fx_.reset();
}

void BalloonPresenterTest::ShownOnlyWithHintsOnAndNoButtonHeld_data() {
  QTest::addColumn<bool>("hints");
  // The button is stored as an int and cast back when the row runs.
  QTest::addColumn<int>("held");
  QTest::addColumn<bool>("shown");
  QTest::newRow("hints off") << false << int(Qt::NoButton) << false;
  QTest::newRow("hints on") << true << int(Qt::NoButton) << true;
  QTest::newRow("left button held") << true << int(Qt::LeftButton) << false;
  QTest::newRow("right button held") << true << int(Qt::RightButton) << false;
  QTest::newRow("middle button held") << true << int(Qt::MiddleButton) << false;
}

void BalloonPresenterTest::ShownOnlyWithHintsOnAndNoButtonHeld() {
  QFETCH(bool, hints);
  QFETCH(int, held);
  QFETCH(bool, shown);
  app::SetHintsEnabled(hints);
  // The button's flag of the balloon is off: the held button is refused anyway.
  const auto button = static_cast<Qt::MouseButton>(held);
  // The press lands on plain_, not on the hinted button, so the button itself is never clicked;
  // only the held state differs between rows.
  const QPoint inside = plain_->geometry().center();
  // The press goes through the window handle, so Qt records the button as held while the hint
  // comes due.
  if (button != Qt::NoButton) QTest::mousePress(window_->windowHandle(), button, {}, inside);
  HintDue(button_);
  if (button != Qt::NoButton) QTest::mouseRelease(window_->windowHandle(), button, {}, inside);
  BalloonWindow* balloon = ShownBalloon();
  QCOMPARE(balloon != nullptr, shown);
  // Qt's own tooltip never appears in these cases: a due hint becomes a balloon or nothing.
  QVERIFY(!QToolTip::isVisible());
  if (balloon == nullptr) return;
  QCOMPARE(balloon->Text(), QStringLiteral("The button's hint"));
  // The balloon's bottom edge sits on the point where the hint came due. With a balloon 40 pixels
  // high and the point at (105, 130) on screen, its top-left corner is at (105, 90).
  QCOMPARE(balloon->pos(), button_->mapToGlobal(QPoint(5, 5)) + QPoint(0, -balloon->height()));
}

void BalloonPresenterTest::WidgetWithoutHintShowsItsParents() {
  app::SetHintsEnabled(true);
  HintDue(plain_);
  QVERIFY(ShownBalloon() != nullptr);
  QCOMPARE(ShownBalloon()->Text(), QStringLiteral("The window's hint"));
}

void BalloonPresenterTest::OneHintPerVisit() {
  app::SetHintsEnabled(true);
  HintDue(button_, {5, 5});
  BalloonWindow* balloon = ShownBalloon();
  QVERIFY(balloon != nullptr);
  const QPoint first = balloon->pos();
  // Resting again in the same control does not chase the mouse.
  HintDue(button_, {40, 8});
  QCOMPARE(balloon->pos(), first);
  // Another control's hint replaces it in the same window.
  HintDue(plain_, {10, 10});
  // The same balloon window is reused with new text, and there is still only one balloon window.
  QCOMPARE(ShownBalloon(), balloon);
  QCOMPARE(balloon->Text(), QStringLiteral("The window's hint"));
  QCOMPARE(BalloonWindows(), 1);
}

// A mouse click, a key press and the mouse leaving the control each take the balloon down.
void BalloonPresenterTest::TakenDownByPressKeyAndLeave() {
  app::SetHintsEnabled(true);
  HintDue(button_);
  QVERIFY(ShownBalloon() != nullptr);
  QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, plain_->geometry().center());
  QVERIFY(ShownBalloon() == nullptr);

  HintDue(plain_);
  QVERIFY(ShownBalloon() != nullptr);
  QTest::keyClick(button_, Qt::Key_A);
  QVERIFY(ShownBalloon() == nullptr);

  HintDue(button_);
  QVERIFY(ShownBalloon() != nullptr);
  QEvent leave(QEvent::Leave);
  // The Leave event is sent straight to the button instead of moving the mouse.
  QApplication::sendEvent(button_, &leave);
  QVERIFY(ShownBalloon() == nullptr);
  // After leaving, the control hints again.
  HintDue(button_);
  QVERIFY(ShownBalloon() != nullptr);
}

void BalloonPresenterTest::HintsOffRemovesTheWindow() {
  app::SetHintsEnabled(true);
  HintDue(button_);
  QVERIFY(ShownBalloon() != nullptr);
  app::SetHintsEnabled(false);
  // Switching hints off destroys the balloon window rather than hiding it, and a hint that comes
  // due afterwards creates none.
  QCOMPARE(BalloonWindows(), 0);
  HintDue(button_);
  QCOMPARE(BalloonWindows(), 0);
}

void BalloonPresenterTest::WithoutActiveBalloonQtShowsTheTooltip() {
  app::SetHintsEnabled(true);
  // Without an active balloon hint the event is passed on, and Qt shows its own tooltip with the
  // button's text.
  settings_->setActive(false);
  HintDue(button_);
  QVERIFY(ShownBalloon() == nullptr);
  QVERIFY(QToolTip::isVisible());
  QCOMPARE(QToolTip::text(), QStringLiteral("The button's hint"));
}

void BalloonPresenterTest::MainWindowHintsAreBalloons() {
  // The test's own balloon hint is destroyed first, so the main window's BH1 is the active balloon
  // once the window is built.
  settings_.reset();
  // The settings file is written before the main window is constructed, so the window reads it on
  // start.
  fakes::ProgramFixture::WriteFile(fx_->IniPath(), "[General Options]\nUsedOnce=1\n");
  app::MainMnu main;
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  auto* bh1 = main.findChild<controls::BalloonHint*>(QStringLiteral("BH1"));
  QVERIFY(bh1 != nullptr);
  QCOMPARE(controls::BalloonHint::ActiveBalloon(), bh1);
  QCOMPARE(bh1->Style(), controls::HintStyle::kCustom);
  QCOMPARE(bh1->Position(), controls::BalloonPosition::kBelowRight);
  QCOMPARE(bh1->MaxWidth(), -3);
  QCOMPARE(bh1->ShadowDepth(), 8);
  QCOMPARE(bh1->Shape(), controls::BalloonShape::kRoundRect);
  QVERIFY(bh1->Font().bold());

  auto* hints_on = main.findChild<QWidget*>(QStringLiteral("HintsOn"));
  QVERIFY(hints_on != nullptr);
  // Hints start off in this test, so this first hint is swallowed. Clicking HintsOn then switches
  // hints on.
  HintDue(hints_on);
  QVERIFY(ShownBalloon() == nullptr);
  QTest::mouseClick(hints_on, Qt::LeftButton);
  QVERIFY(app::HintsEnabled());
  HintDue(hints_on);
  BalloonWindow* balloon = ShownBalloon();
  QVERIFY(balloon != nullptr);
  QCOMPARE(balloon->Text(), hints_on->toolTip());
  // The balloon is filled with BH1's colour, and its non-empty mask gives the window a shape of
  // its own.
  QCOMPARE(balloon->FillColor(), bh1->Color());
  QVERIFY(!balloon->mask().isEmpty());
}

QTEST_MAIN(BalloonPresenterTest)
#include "balloon_presenter_test.moc"
