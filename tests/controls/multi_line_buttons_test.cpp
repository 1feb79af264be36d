/*
 * Checks the multi-line check box and radio button, which wrap a long caption over several lines
 * and report the height they need for a given width. Each case is compared with a plain QCheckBox
 * or QRadioButton from Plain: with multi-line off, or with a caption that fits, size hints and
 * painted pixels must match the base button. Make builds either kind from one flag, SetMultiLine
 * switches the mode on whichever kind it gets, and Inked detects painted rows in a grabbed image.
 * The tests cover height-for-width in a layout, hit testing and toggling on wrapped lines,
 * painting of check and enabled states, radio group exclusivity and Alt mnemonics.
 */
#include "multi_line_buttons.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using controls::MultiCheckBox;
using controls::MultiRadioButton;

namespace {

// Long enough to need at least three lines at 140 pixels, as LongCaptionWrapsAndGrows asserts.
const QString kLong = QStringLiteral(
    "Ask before replacing a document that was already compressed, and keep a backup copy");

// Without a parent the caller owns the result; MultiLineOffIsTheBaseButton holds it in a
// unique_ptr.
QAbstractButton* Make(bool radio, const QString& text, QWidget* parent = nullptr) {
  if (radio) return new MultiRadioButton(text, parent);
  return new MultiCheckBox(text, parent);
}

// The same button as the base class draws it.
std::unique_ptr<QAbstractButton> Plain(bool radio, const QString& text) {
  if (radio) return std::make_unique<QRadioButton>(text);
  return std::make_unique<QCheckBox>(text);
}

// qobject_cast yields null for the other type, so only the matching branch runs.
void SetMultiLine(QAbstractButton* button, bool on) {
  if (auto* check = qobject_cast<MultiCheckBox*>(button)) check->setMultiLine(on);
  if (auto* radio = qobject_cast<MultiRadioButton*>(button)) radio->setMultiLine(on);
}

// Whether any pixel in rows [from, to) differs from the top-left one.
bool Inked(const QImage& image, int from, int to) {
  // The background is taken from the bottom-right pixel; rows scanned are [from, to).
  const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
  for (int y = from; y < to; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != background) return true;
    }
  }
  return false;
}

}  // namespace

class MultiLineButtonsTest : public QObject {
  Q_OBJECT

 private slots:
  void LongCaptionWrapsAndGrows_data();
  void LongCaptionWrapsAndGrows();
  void MultiLineOffIsTheBaseButton_data();
  void MultiLineOffIsTheBaseButton();
  void ClickOnAWrappedLineToggles();
  void CheckStateIsPainted_data();
  void CheckStateIsPainted();
  void RadioJoinsItsOwnGroup();
  void MnemonicsWork();
};

void MultiLineButtonsTest::LongCaptionWrapsAndGrows_data() {
  QTest::addColumn<bool>("radio");
  QTest::newRow("check box") << false;
  QTest::newRow("radio button") << true;
}

void MultiLineButtonsTest::LongCaptionWrapsAndGrows() {
  QFETCH(bool, radio);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  QAbstractButton* button = Make(radio, kLong);
  button->setObjectName(QStringLiteral("cbConfirm"));
  layout->addWidget(button);
  layout->addStretch();
  window.resize(160, 300);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  // The plain button's one-line height is the baseline for the wrapped one.
  const int one_line = Plain(radio, kLong)->sizeHint().height();
  QVERIFY(button->hasHeightForWidth());
  // At 5000 pixels the caption fits on one line, so the height must equal the base button's.
  QCOMPARE(button->heightForWidth(5000), one_line);
  // At 140 pixels the caption must take at least three text lines; narrower still must be taller.
  QVERIFY(button->heightForWidth(140) >= 3 * button->fontMetrics().height());
  QVERIFY(button->heightForWidth(70) > button->heightForWidth(140));
  // The layout gives the wrapped caption its room, and the caption is drawn
  // over all of it.
  QVERIFY(button->width() <= 160);
  // The layout honours height-for-width, giving the button exactly the height it asked for at its
  // width.
  QCOMPARE(button->height(), button->heightForWidth(button->width()));
  const QImage shown = button->grab().toImage();
  // Ink in the first and in the last one-line band shows the caption covers the whole height.
  QVERIFY(Inked(shown, 0, one_line));
  QVERIFY(Inked(shown, button->height() - one_line, button->height()));
  // A layout may narrow it down to the longest word, no further.
  QVERIFY(button->minimumSizeHint().width() < 160);
  QVERIFY(button->minimumSizeHint().width() >
          button->fontMetrics().horizontalAdvance(QStringLiteral("compressed,")));
}

void MultiLineButtonsTest::MultiLineOffIsTheBaseButton_data() {
  QTest::addColumn<bool>("radio");
  QTest::addColumn<bool>("multi_line");
  QTest::addColumn<QString>("text");
  QTest::newRow("check box, one-line look") << false << false << kLong;
  QTest::newRow("radio button, one-line look") << true << false << kLong;
  QTest::newRow("check box, short caption") << false << true << QStringLiteral("&Backup");
  QTest::newRow("radio button, short caption") << true << true << QStringLiteral("&Backup");
}

void MultiLineButtonsTest::MultiLineOffIsTheBaseButton() {
  QFETCH(bool, radio);
  QFETCH(bool, multi_line);
  QFETCH(QString, text);
  std::unique_ptr<QAbstractButton> button(Make(radio, text));
  std::unique_ptr<QAbstractButton> plain = Plain(radio, text);
  SetMultiLine(button.get(), multi_line);
  QCOMPARE(button->hasHeightForWidth(), multi_line);
  // Size hints match even with multi-line on; only the size policy is compared just with it off.
  QCOMPARE(button->sizeHint(), plain->sizeHint());
  if (!multi_line) QCOMPARE(button->sizePolicy(), plain->sizePolicy());

  // A caption that fits on one line looks the same either way.
  const QSize size = plain->sizeHint() + QSize(20, 0);
  for (bool checked : {false, true}) {
    button->setChecked(checked);
    plain->setChecked(checked);
    button->resize(size);
    plain->resize(size);
    // Both states must be pixel-identical to the base button.
    QCOMPARE(button->grab().toImage(), plain->grab().toImage());
  }
}

void MultiLineButtonsTest::ClickOnAWrappedLineToggles() {
  MultiCheckBox box(kLong);
  // Height from heightForWidth so every wrapped line lies inside the widget.
  box.resize(140, box.heightForWidth(140));
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  const int line = box.fontMetrics().height();
  // A third of the way across, on the last wrapped line, clear of the indicator at the left.
  const QPoint last_line(box.width() / 3, box.height() - line);

  QTest::mouseClick(&box, Qt::LeftButton, {}, last_line);
  QVERIFY(box.isChecked());
  // Half a line down plus 2 pixels lands on the first line; a second click unchecks.
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() / 3, line / 2 + 2));
  QVERIFY(!box.isChecked());
  box.setFocus();
  // Space toggles too, once the box has focus.
  QTest::keyClick(&box, Qt::Key_Space);
  QVERIFY(box.isChecked());
}

void MultiLineButtonsTest::CheckStateIsPainted_data() {
  QTest::addColumn<bool>("radio");
  QTest::newRow("check box") << false;
  QTest::newRow("radio button") << true;
}

void MultiLineButtonsTest::CheckStateIsPainted() {
  QFETCH(bool, radio);
  std::unique_ptr<QAbstractButton> button(Make(radio, kLong));
  button->setCheckable(true);
  button->resize(140, button->heightForWidth(140));
  const QImage off = button->grab().toImage();
  button->setChecked(true);
  const QImage on = button->grab().toImage();
  QVERIFY(off != on);
  // Disabled painting must differ from the enabled checked look.
  button->setEnabled(false);
  QVERIFY(button->grab().toImage() != on);
}

void MultiLineButtonsTest::RadioJoinsItsOwnGroup() {
  // Three radios on one parent, two choices: each group is exclusive on its own.
  QWidget window;
  auto* first = new MultiRadioButton(kLong, &window);
  auto* second = new MultiRadioButton(QStringLiteral("Second"), &window);
  auto* other = new MultiRadioButton(QStringLiteral("Another choice"), &window);
  first->setGeometry(0, 0, 140, first->heightForWidth(140));
  second->setGeometry(0, 80, 140, 20);
  other->setGeometry(0, 110, 140, 20);
  QButtonGroup choice;
  choice.addButton(first);
  choice.addButton(second);
  QButtonGroup another;
  another.addButton(other);
  window.resize(160, 140);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  first->setChecked(true);
  other->setChecked(true);
  QVERIFY(first->isChecked());
  // (30, 10) lies inside second's 20-pixel height.
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(30, 10));
  QVERIFY(second->isChecked());
  QVERIFY(!first->isChecked());
  QVERIFY(other->isChecked());
  QCOMPARE(choice.checkedButton(), second);

  // Eight pixels above the bottom hits first's last wrapped line.
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(30, first->height() - 8));
  QVERIFY(first->isChecked());
  QVERIFY(!second->isChecked());
}

void MultiLineButtonsTest::MnemonicsWork() {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // The ampersands make Alt+A, Alt+B and Alt+G the mnemonics.
  auto* alpha = new MultiRadioButton(QStringLiteral("&Alpha, a caption long enough to wrap"));
  auto* beta = new MultiRadioButton(QStringLiteral("&Beta, another caption long enough to wrap"));
  auto* gamma = new MultiCheckBox(QStringLiteral("&Gamma, a check box that wraps as well"));
  layout->addWidget(alpha);
  layout->addWidget(beta);
  layout->addWidget(gamma);
  QButtonGroup group;
  group.addButton(alpha);
  group.addButton(beta);
  alpha->setChecked(true);
  layout->addStretch();
  window.resize(140, 400);
  window.show();
  // The window must be active for the Alt shortcuts to reach its buttons.
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  // Taller than two text lines shows the mnemonics are tried on wrapped buttons.
  QVERIFY(alpha->height() > alpha->fontMetrics().height() * 2);

  QTest::keyClick(&window, Qt::Key_B, Qt::AltModifier);
  // QTRY_VERIFY polls while events run, since the shortcut may act after keyClick returns.
  QTRY_VERIFY(beta->isChecked());
  QVERIFY(!alpha->isChecked());
  // The mnemonic also moves focus to the chosen radio.
  QCOMPARE(QApplication::focusWidget(), beta);
  QTest::keyClick(&window, Qt::Key_G, Qt::AltModifier);
  QTRY_VERIFY(gamma->isChecked());
}

QTEST_MAIN(MultiLineButtonsTest)
#include "multi_line_buttons_test.moc"
