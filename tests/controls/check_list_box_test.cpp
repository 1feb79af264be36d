/*
 * Tests CheckListBox's row measuring, mouse and keyboard handling, check-state cycling and
 * painting, using its public calls and real Qt input events. MakeBox builds every box the same
 * way: an 8-point font at 96 dpi, 16-pixel rows and integral height off, so At(row, x) can turn a
 * row number into a point inside that row. Toggles are seen through the StateChanged signal, which
 * carries the item index and the resulting state, and through the state change handler, which may
 * rewrite the proposed state before it is stored.
 */
#include "check_list_box.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using controls::CheckListBox;
using controls::CheckMode;
using controls::CheckOrder;
using controls::CheckState;

namespace {

// An 8-point font at 96 pixels per inch gives rows 16 pixels high.
constexpr int kRow = 16;

std::unique_ptr<CheckListBox> MakeBox(int items) {
  auto box = std::make_unique<CheckListBox>();
  box->setObjectName(QStringLiteral("HOpt"));
  QFont font = box->font();
  font.setPointSize(8);
  box->setFont(font);
  box->SetPixelsPerInch(96);
  // Integral height is switched off before the resize, so the height of ten rows plus a 2-pixel
  // border on each side, 164, is kept exactly.
  box->SetIntegralHeight(false);
  box->resize(200, 10 * kRow + 4);
  for (int i = 0; i < items; ++i) box->Items().Add(QStringLiteral("Item &%1").arg(i));
  box->show();
  return box;
}

QPoint At(int row, int x) {
  // Takes the vertical middle of the row so a point never falls on a row boundary; row 2 gives y
  // 40.
  return {x, row * kRow + kRow / 2};
}

// Presses as Qt delivers a double click: press, release, double click,
// release.
void DoubleClick(CheckListBox& box, QPoint pos) {
  // Sends both releases so the widget sees the full sequence; modes that toggle on a box press
  // count the first press and the double-click event separately.
  QTest::mousePress(box.viewport(), Qt::LeftButton, {}, pos);
  QTest::mouseRelease(box.viewport(), Qt::LeftButton, {}, pos);
  QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, pos);
  QTest::mouseRelease(box.viewport(), Qt::LeftButton, {}, pos);
}

}  // namespace

class CheckListBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void ItemHeightFollowsFontAndDpi_data();
  void ItemHeightFollowsFontAndDpi();
  void IntegralHeightKeepsWholeRows_data();
  void IntegralHeightKeepsWholeRows();
  void PressesToggleOnlyOnTheCheckBoxOfARealRow_data();
  void PressesToggleOnlyOnTheCheckBoxOfARealRow();
  void PressOnDisabledItem_data();
  void PressOnDisabledItem();
  void DoubleClickToggles_data();
  void DoubleClickToggles();
  void ToggleFollowsCheckOrder_data();
  void ToggleFollowsCheckOrder();
  void KeysMoveOverDisabledItems_data();
  void KeysMoveOverDisabledItems();
  void SpaceTogglesTheCurrentEnabledItem();
  void VetoKeepsTheStateAndStillReports();
  void SetStateRaisesNothingAndKeepsTheSelection();
  void ItemCountChangesClearTheCurrentItem();
  void StatesAndFocusArePainted();
};

void CheckListBoxTest::ItemHeightFollowsFontAndDpi_data() {
  QTest::addColumn<int>("points");
  QTest::addColumn<int>("dpi");
  QTest::addColumn<int>("height");
  // The row height grows with the font's pixel size: 8 points gives 16 at 96 dpi and 19 at 120,
  // the same as 10 points at 96, and a 1-point font still gives 13.
  QTest::newRow("8 pt at 96") << 8 << 96 << 16;
  QTest::newRow("8 pt at 120") << 8 << 120 << 19;
  QTest::newRow("10 pt at 96") << 10 << 96 << 19;
  QTest::newRow("tiny font") << 1 << 96 << 13;
}

void CheckListBoxTest::ItemHeightFollowsFontAndDpi() {
  QFETCH(int, points);
  QFETCH(int, dpi);
  CheckListBox box;
  box.SetPixelsPerInch(dpi);
  QFont font = box.font();
  font.setPointSize(points);
  box.setFont(font);  // a font change measures again
  QTEST(box.ItemHeight(), "height");
  // And so does a new dpi with the font kept.
  box.SetPixelsPerInch(dpi == 96 ? 120 : 96);
  box.SetPixelsPerInch(dpi);
  QTEST(box.ItemHeight(), "height");
}

void CheckListBoxTest::IntegralHeightKeepsWholeRows_data() {
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("fitted");
  // Rows 16 high and a border of 2 + 2: the border is not taken off before
  // dividing.
  QTest::newRow("105") << 105 << 100;
  QTest::newRow("98") << 98 << 100;
  QTest::newRow("10 keeps one row") << 10 << 20;
  QTest::newRow("100 stays") << 100 << 100;
}

void CheckListBoxTest::IntegralHeightKeepsWholeRows() {
  QFETCH(int, height);
  auto box = MakeBox(3);
  // The +4 in the data assumes this 2-pixel border on each side.
  QCOMPARE(box->frameWidth(), 2);
  box->resize(200, height);
  QCOMPARE(box->height(), height);  // off: left alone
  box->SetIntegralHeight(true);     // switching on fits at once
  QTEST(box->height(), "fitted");
  box->resize(200, height);  // and so does every resize
  QTEST(box->height(), "fitted");
  box->SetIntegralHeight(false);
  box->resize(200, height);
  QCOMPARE(box->height(), height);
}

void CheckListBoxTest::PressesToggleOnlyOnTheCheckBoxOfARealRow_data() {
  QTest::addColumn<int>("items");
  QTest::addColumn<int>("button");
  QTest::addColumn<QPoint>("pos");
  QTest::addColumn<int>("toggled");  // the item, or -1 for none
  QTest::addColumn<int>("current");

  const int left = static_cast<int>(Qt::LeftButton);
  // The check box covers x 0 through 16, so x 16 toggles row 2 while x 17 only selects it.
  QTest::newRow("box right edge") << 5 << left << At(2, kRow) << 2 << 2;
  QTest::newRow("one pixel right") << 5 << left << At(2, kRow + 1) << -1 << 2;
  QTest::newRow("box left edge") << 5 << left << At(4, 0) << 4 << 4;
  // A right press neither toggles nor selects; a press below the last row, or in an empty list,
  // selects nothing.
  QTest::newRow("right press") << 5 << static_cast<int>(Qt::RightButton) << At(2, 4) << -1 << -1;
  QTest::newRow("below the rows") << 5 << left << At(7, 4) << -1 << -1;
  QTest::newRow("empty list") << 0 << left << At(0, 4) << -1 << -1;
}

void CheckListBoxTest::PressesToggleOnlyOnTheCheckBoxOfARealRow() {
  QFETCH(int, items);
  QFETCH(int, button);
  QFETCH(QPoint, pos);
  QFETCH(int, toggled);
  auto box = MakeBox(items);
  QSignalSpy changed(box.get(), &CheckListBox::StateChanged);
  QTest::mouseClick(box->viewport(), static_cast<Qt::MouseButton>(button), {}, pos);
  QTEST(box->ItemIndex(), "current");
  for (int i = 0; i < items; ++i) {
    QCOMPARE(box->State(i), i == toggled ? CheckState::kChecked : CheckState::kUnchecked);
  }
  QCOMPARE(changed.size(), toggled >= 0 ? 1 : 0);
  if (toggled >= 0) {
    // The first argument is the item index and the second the state it now has.
    QCOMPARE(changed.at(0).at(0).toInt(), toggled);
    QCOMPARE(changed.at(0).at(1).value<CheckState>(), CheckState::kChecked);
  }
  // A right press or one below the rows after a selection still leaves it.
  box->Items().SetItemState(0, CheckState::kUnchecked);
  if (items > 0) {
    // Selects row 0 by its caption, then checks that a right press on its box and a left press
    // past the last row neither toggle it nor clear the selection.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(0, 60));
    QTest::mouseClick(box->viewport(), Qt::RightButton, {}, At(0, 4));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(items + 1, 4));
    QCOMPARE(box->ItemIndex(), 0);
    QCOMPARE(box->State(0), CheckState::kUnchecked);
  }
}

void CheckListBoxTest::PressOnDisabledItem_data() {
  QTest::addColumn<bool>("select_disabled");
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("current");
  // Item 1 is disabled and row 0 is selected first. The flag decides only whether row 1 becomes
  // current; neither the box nor the caption, clicked once or twice, changes its state.
  QTest::newRow("caption, not selectable") << false << 60 << 0;
  QTest::newRow("box, not selectable") << false << 4 << 0;
  QTest::newRow("caption, selectable") << true << 60 << 1;
  QTest::newRow("box, selectable") << true << 4 << 1;
}

void CheckListBoxTest::PressOnDisabledItem() {
  QFETCH(bool, select_disabled);
  QFETCH(int, x);
  auto box = MakeBox(3);
  box->SetSelectDisabled(select_disabled);
  box->Items().SetItemEnabled(1, false);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(0, 60));
  QSignalSpy changed(box.get(), &CheckListBox::StateChanged);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(1, x));
  DoubleClick(*box, At(1, x));
  QTEST(box->ItemIndex(), "current");
  QCOMPARE(box->State(1), CheckState::kUnchecked);
  QCOMPARE(changed.size(), 0);
}

void CheckListBoxTest::DoubleClickToggles_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("toggles");
  const int box = 4;
  const int caption = 60;
  // On the box, kBoth toggles for the two presses and for the double click, 3 in all.
  // kCheckboxClick toggles only for the presses, and kDoubleClick toggles once wherever the click
  // lands.
  QTest::newRow("both, box") << static_cast<int>(CheckMode::kBoth) << box << 3;
  QTest::newRow("both, caption") << static_cast<int>(CheckMode::kBoth) << caption << 1;
  QTest::newRow("click, box") << static_cast<int>(CheckMode::kCheckboxClick) << box << 2;
  QTest::newRow("click, caption") << static_cast<int>(CheckMode::kCheckboxClick) << caption << 0;
  QTest::newRow("double, box") << static_cast<int>(CheckMode::kDoubleClick) << box << 1;
  QTest::newRow("double, caption") << static_cast<int>(CheckMode::kDoubleClick) << caption << 1;
}

void CheckListBoxTest::DoubleClickToggles() {
  QFETCH(int, mode);
  QFETCH(int, x);
  QFETCH(int, toggles);
  auto box = MakeBox(4);
  box->SetMode(static_cast<CheckMode>(mode));
  QSignalSpy changed(box.get(), &CheckListBox::StateChanged);
  DoubleClick(*box, At(3, x));
  QCOMPARE(changed.size(), toggles);
  // Toggles alternate between unchecked and checked here, so an odd count ends checked.
  QCOMPARE(box->State(3), toggles % 2 ? CheckState::kChecked : CheckState::kUnchecked);
  QCOMPARE(box->ItemIndex(), 3);
  for (const QList<QVariant>& signal : changed) QCOMPARE(signal.at(0).toInt(), 3);
}

void CheckListBoxTest::ToggleFollowsCheckOrder_data() {
  QTest::addColumn<int>("order");
  QTest::addColumn<QList<int>>("cycle");  // the states after each toggle from unchecked
  // Read the cycle with 0 as unchecked, 1 as checked and 2 as grayed. Check, uncheck, gray moves
  // unchecked to grayed, grayed to checked and checked to unchecked. Check, gray, uncheck moves
  // unchecked to checked, then grayed, then unchecked.
  QTest::newRow("check, uncheck") << static_cast<int>(CheckOrder::kCheckUncheck)
                                  << QList<int>{1, 0, 1};
  QTest::newRow("check, uncheck, gray")
      << static_cast<int>(CheckOrder::kCheckUncheckGray) << QList<int>{2, 1, 0, 2};
  QTest::newRow("check, gray, uncheck")
      << static_cast<int>(CheckOrder::kCheckGrayUncheck) << QList<int>{1, 2, 0, 1};
}

void CheckListBoxTest::ToggleFollowsCheckOrder() {
  QFETCH(int, order);
  QFETCH(QList<int>, cycle);
  auto box = MakeBox(2);
  box->SetOrder(static_cast<CheckOrder>(order));
  for (int state : cycle) {
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(1, 4));
    QCOMPARE(static_cast<int>(box->State(1)), state);
  }
  // A grayed item goes back to unchecked with the plain order.
  box->SetOrder(CheckOrder::kCheckUncheck);
  box->SetState(1, CheckState::kGrayed);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(1, 4));
  QCOMPARE(box->State(1), CheckState::kUnchecked);
}

void CheckListBoxTest::KeysMoveOverDisabledItems_data() {
  QTest::addColumn<bool>("select_disabled");
  QTest::addColumn<QList<int>>("disabled");
  QTest::addColumn<int>("start");  // pressed first, -1 for none
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("current");

  const QList<int> middle{1, 2};
  const QList<int> after0{1, 2, 3, 4};
  const QList<int> all{0, 1, 2, 3, 4};
  const QList<int> ends{0, 4};
  // With items 1 and 2 disabled, Down from 0 skips to 3 unless disabled items may be selected.
  // With 1 to 4 disabled there is nothing below to reach, so the current item stays 0.
  QTest::newRow("down skips") << false << middle << 0 << int(Qt::Key_Down) << 3;
  QTest::newRow("down, none after") << false << after0 << 0 << int(Qt::Key_Down) << 0;
  QTest::newRow("down onto disabled") << true << middle << 0 << int(Qt::Key_Down) << 1;
  QTest::newRow("up skips") << false << middle << 3 << int(Qt::Key_Up) << 0;
  QTest::newRow("up onto disabled") << true << middle << 3 << int(Qt::Key_Up) << 2;
  // With no current item, Up does nothing while Down goes to the first item that may be selected.
  QTest::newRow("up from none") << false << middle << -1 << int(Qt::Key_Up) << -1;
  QTest::newRow("down from none") << false << QList<int>{0} << -1 << int(Qt::Key_Down) << 1;
  QTest::newRow("down from none, selectable")
      << true << QList<int>{0} << -1 << int(Qt::Key_Down) << 0;
  // Home and End go to the first or last item that may be selected, whether or not an item is
  // current.
  QTest::newRow("home skips") << false << ends << 2 << int(Qt::Key_Home) << 1;
  QTest::newRow("home from none") << false << ends << -1 << int(Qt::Key_Home) << 1;
  QTest::newRow("home, none enabled") << false << all << -1 << int(Qt::Key_Home) << 4;
  QTest::newRow("home onto disabled") << true << ends << 2 << int(Qt::Key_Home) << 0;
  QTest::newRow("end skips") << false << ends << 2 << int(Qt::Key_End) << 3;
  QTest::newRow("end from none") << false << ends << -1 << int(Qt::Key_End) << 3;
  QTest::newRow("end, none enabled") << false << all << -1 << int(Qt::Key_End) << 0;
  QTest::newRow("end onto disabled") << true << ends << 2 << int(Qt::Key_End) << 4;
  // A key that does not move leaves the current item where it was.
  QTest::newRow("other key") << false << middle << 3 << int(Qt::Key_A) << 3;
}

void CheckListBoxTest::KeysMoveOverDisabledItems() {
  QFETCH(bool, select_disabled);
  QFETCH(QList<int>, disabled);
  QFETCH(int, start);
  QFETCH(int, key);
  auto box = MakeBox(5);
  // Selecting disabled items is allowed while the start row is clicked, and items are disabled
  // only afterwards, so every start row can be reached; the flag under test is set last.
  box->SetSelectDisabled(true);
  if (start >= 0) QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(start, 60));
  QCOMPARE(box->ItemIndex(), start);
  for (int i : disabled) box->Items().SetItemEnabled(i, false);
  box->SetSelectDisabled(select_disabled);
  QSignalSpy changed(box.get(), &CheckListBox::StateChanged);
  QTest::keyClick(box.get(), static_cast<Qt::Key>(key));
  QTEST(box->ItemIndex(), "current");
  // Moving never changes a check state.
  QCOMPARE(changed.size(), 0);

  // Keys in an empty list do nothing.
  box->Items().Clear();
  for (Qt::Key k : {Qt::Key_Home, Qt::Key_End, Qt::Key_Down, Qt::Key_Up, Qt::Key_Space})
    QTest::keyClick(box.get(), k);
  QCOMPARE(box->ItemIndex(), -1);
}

void CheckListBoxTest::SpaceTogglesTheCurrentEnabledItem() {
  auto box = MakeBox(3);
  QSignalSpy changed(box.get(), &CheckListBox::StateChanged);
  QTest::keyClick(box.get(), Qt::Key_Space);  // no current item
  QCOMPARE(changed.size(), 0);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(1, 60));
  QTest::keyClick(box.get(), Qt::Key_Space);
  QCOMPARE(box->State(1), CheckState::kChecked);
  QTest::keyClick(box.get(), Qt::Key_Space);
  QCOMPARE(box->State(1), CheckState::kUnchecked);
  QCOMPARE(changed.size(), 2);
  // Once the current item is disabled, space no longer toggles it.
  box->Items().SetItemEnabled(1, false);
  QTest::keyClick(box.get(), Qt::Key_Space);
  QCOMPARE(box->State(1), CheckState::kUnchecked);
  QCOMPARE(changed.size(), 2);
}

void CheckListBoxTest::VetoKeepsTheStateAndStillReports() {
  auto box = MakeBox(3);
  QList<int> asked;
  // The handler gets the index and a reference to the proposed state; writing the current state
  // back refuses the change.
  box->SetStateChangeHandler([&](int index, CheckState& state) {
    asked << index;
    if (index == 2) state = box->State(index);  // refuse item 2
  });
  QSignalSpy changed(box.get(), &CheckListBox::StateChanged);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(2, 4));
  QCOMPARE(box->State(2), CheckState::kUnchecked);
  // A refused toggle still raises StateChanged, carrying the state that was kept.
  QCOMPARE(changed.size(), 1);
  QCOMPARE(changed.at(0).at(1).value<CheckState>(), CheckState::kUnchecked);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(0, 4));
  QCOMPARE(box->State(0), CheckState::kChecked);
  // The handler runs once per toggle: for item 2, then for item 0.
  QCOMPARE(asked, (QList<int>{2, 0}));

  // A handler may also choose another state than the cycle's.
  box->SetStateChangeHandler([](int, CheckState& state) { state = CheckState::kGrayed; });
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(1, 4));
  QCOMPARE(box->State(1), CheckState::kGrayed);
}

void CheckListBoxTest::SetStateRaisesNothingAndKeepsTheSelection() {
  auto box = MakeBox(3);
  int asked = 0;
  box->SetStateChangeHandler([&](int, CheckState&) { ++asked; });
  QSignalSpy changed(box.get(), &CheckListBox::StateChanged);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(1, 60));
  // SetState skips both the handler and the signal and leaves the current item alone; an index
  // past the last item is refused with false.
  QVERIFY(box->SetState(2, CheckState::kChecked));
  QVERIFY(box->SetState(0, CheckState::kGrayed));
  QCOMPARE(box->State(2), CheckState::kChecked);
  QCOMPARE(box->State(0), CheckState::kGrayed);
  QCOMPARE(box->ItemIndex(), 1);
  QVERIFY(!box->SetState(3, CheckState::kChecked));
  QCOMPARE(changed.size(), 0);
  QCOMPARE(asked, 0);
}

void CheckListBoxTest::ItemCountChangesClearTheCurrentItem() {
  auto box = MakeBox(3);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(2, 60));
  QCOMPARE(box->ItemIndex(), 2);
  // Adding an item clears the current item even though that item still exists.
  box->Items().Add(QStringLiteral("more"));
  QCOMPARE(box->ItemIndex(), -1);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, At(3, 60));
  QCOMPARE(box->ItemIndex(), 3);
  // Replacing an item keeps the current one.
  box->Items().Put(3, QStringLiteral("other"));
  QCOMPARE(box->ItemIndex(), 3);
  box->Items().Clear();
  QCOMPARE(box->ItemIndex(), -1);
  // With no items, no point maps to a row.
  QCOMPARE(box->RowAt(At(0, 4)), -1);
}

// The check box square of each row shows its state; a disabled caption
// looks different from an enabled one; the focus shows on row 0 of an empty
// box.
void CheckListBoxTest::StatesAndFocusArePainted() {
  auto box = MakeBox(4);
  // Row 3 takes row 0's caption, so the two captions differ only in whether the item is enabled.
  box->Items().Put(3, QStringLiteral("Item &0"));
  box->SetState(1, CheckState::kChecked);
  box->SetState(2, CheckState::kGrayed);
  box->Items().SetItemEnabled(3, false);
  const QImage image = box->viewport()->grab().toImage();
  // The check box square is the first 16 x 16 pixels of a row, and the caption sample is the next
  // 100 pixels.
  auto square = [&](int row) { return image.copy(0, row * kRow, kRow, kRow); };
  auto caption = [&](int row) { return image.copy(kRow, row * kRow, 100, kRow); };
  QVERIFY(square(0) != square(1));
  QVERIFY(square(0) != square(2));
  QVERIFY(square(1) != square(2));
  QVERIFY(caption(0) != caption(3));  // same text, one disabled

  // An empty box draws no check box, and its focus sits on the first row.
  box->Items().Clear();
  box->activateWindow();
  box->setFocus();
  // Focus arrives through the window system, so the check polls until it lands.
  QTRY_VERIFY(box->hasFocus());
  const QImage focused = box->viewport()->grab().toImage();
  box->SetShowFocusRect(false);
  const QImage plain = box->viewport()->grab().toImage();
  // Comparing grabs with and without the focus rect isolates it: row 0 differs and row 1 does not.
  QVERIFY(focused.copy(0, 0, 100, kRow) != plain.copy(0, 0, 100, kRow));
  QCOMPARE(focused.copy(0, kRow, 100, kRow), plain.copy(0, kRow, 100, kRow));
  const QColor base = plain.pixelColor(2, 2);
  // Across the check box's width the plain first row is all background, so no check box is drawn.
  for (int x = 0; x < kRow; ++x) QCOMPARE(plain.pixelColor(x, kRow / 2), base);
}

QTEST_MAIN(CheckListBoxTest)
#include "check_list_box_test.moc"
