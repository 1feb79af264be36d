/*
 * Draws a check list in a scroll area whose vertical scroll bar value is the index of the top
 * visible row, so scrolling moves by whole rows. The row height comes from the font size and the
 * pixels per inch, and every row rectangle, hit test and scroll range is derived from it. The item
 * list reports changes through two callbacks installed by the constructor: count or order changes
 * reset the current item and the scroll range, while single-item changes repaint one row. Mouse
 * presses, double clicks and keys pick the current row and call ToggleState, which steps through
 * NextState, lets the handler adjust the result, stores it and emits StateChanged.
 */
#include "check_list_box.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

namespace controls {

namespace {

// The side of the check box square, whatever the row height.
constexpr int kCheckSide = 13;

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  const qint64 product = static_cast<qint64>(a) * b;
  // Doubling before dividing does the rounding: MulDiv(10, 96, 72) is (1920 + 72) / 144 = 13, and
  // MulDiv(13, 120, 100) is (3120 + 100) / 200 = 16.
  const qint64 magnitude = (2 * qAbs(product) + c) / (2 * static_cast<qint64>(c));
  return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

// kCheckUncheck alternates unchecked and checked (grayed goes to unchecked); kCheckUncheckGray
// steps unchecked, grayed, checked; kCheckGrayUncheck steps unchecked, checked, grayed; each
// returns to unchecked.
CheckState NextState(CheckState current, CheckOrder order) {
  switch (order) {
    case CheckOrder::kCheckUncheck:
      return current == CheckState::kUnchecked ? CheckState::kChecked : CheckState::kUnchecked;
    case CheckOrder::kCheckUncheckGray:
      if (current == CheckState::kUnchecked) return CheckState::kGrayed;
      if (current == CheckState::kGrayed) return CheckState::kChecked;
      return CheckState::kUnchecked;
    case CheckOrder::kCheckGrayUncheck:
      if (current == CheckState::kUnchecked) return CheckState::kChecked;
      if (current == CheckState::kChecked) return CheckState::kGrayed;
      return CheckState::kUnchecked;
  }
  // Reached only for an order value outside the enum, and the state is then left unchanged.
  return current;
}

}  // namespace

CheckListBox::CheckListBox(QWidget* parent) : QAbstractScrollArea(parent) {
  // Registering CheckState lets StateChanged carry it through queued connections.
  qRegisterMetaType<controls::CheckState>();
  // A sunken border two pixels wide on each side: whole-row heights count it.
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(2);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setBackgroundRole(QPalette::Base);
  items_.items_changed = [this] { ItemsChanged(); };
  items_.item_changed = [this](int index) { ItemChanged(index); };
  // UpdateItemHeight then fits this to whole rows: with 19-pixel rows and a 2-pixel frame, 97
  // becomes 5 * 19 + 4 = 99.
  resize(121, 97);
  UpdateItemHeight();
  ItemsChanged();
}

bool CheckListBox::SetState(int index, CheckState state) {
  if (index < 0 || index >= items_.Count()) return false;
  items_.SetItemState(index, state);
  RepaintRow(index);
  return true;
}

void CheckListBox::SetIntegralHeight(bool on) {
  if (on == integral_height_) return;
  // The height is fitted before the flag is stored; switching off keeps it.
  if (on) AdjustIntegralHeight();
  integral_height_ = on;
}

void CheckListBox::SetShowFocusRect(bool on) {
  if (on == show_focus_rect_) return;
  show_focus_rect_ = on;
  // Repaints the row that paintEvent puts the focus rectangle on: the current one, or row 0 when
  // there is none.
  if (hasFocus()) RepaintRow(item_index_ >= 0 ? item_index_ : 0);
}

void CheckListBox::SetPixelsPerInch(int dpi) {
  // Zero or a negative value falls back to the screen's logical DPI, and the rows are measured
  // again.
  dpi_ = dpi;
  UpdateItemHeight();
}

int CheckListBox::PixelsPerInch() const {
  return dpi_ > 0 ? dpi_ : logicalDpiY();
}

int CheckListBox::RowAt(const QPoint& pos) const {
  if (pos.y() < 0 || pos.x() < 0 || pos.x() >= viewport()->width()) return -1;
  // Returns the top visible row plus whole rows down: with the scroll bar at 3 and 19-pixel rows,
  // y = 40 gives row 5. Rows past the last item give -1, so an empty list never has a hit.
  const int row = verticalScrollBar()->value() + pos.y() / item_height_;
  return row < items_.Count() ? row : -1;
}

QSize CheckListBox::sizeHint() const {
  return {121, 97};
}

QSize CheckListBox::minimumSizeHint() const {
  const int border = 2 * frameWidth();
  return {3 * item_height_ + border, item_height_ + border};
}

void CheckListBox::ItemsChanged() {
  item_index_ = -1;
  // RowCount is at least 1, so the pressed row stays within range and never drops below 0.
  pressed_row_ = qMin(pressed_row_, RowCount() - 1);
  UpdateScrollRange();
  viewport()->update();
}

void CheckListBox::ItemChanged(int index) {
  // A negative index means several rows moved (an exchange or a sort), so the whole viewport is
  // repainted.
  if (index < 0)
    viewport()->update();
  else
    RepaintRow(index);
}

void CheckListBox::UpdateItemHeight() {
  const int dpi = PixelsPerInch();
  const QFont& f = font();
  // A font sized in pixels is first converted to points at the same DPI, so converting back on the
  // next line gives about its pixel size.
  const int points =
      f.pointSize() > 0 ? f.pointSize() : qRound(qMax(0, f.pixelSize()) * 72.0 / qMax(1, dpi));
  // 10 points at 96 DPI give 13 pixels, 120 percent of that gives 16, and 16 + 3 = 19 is the row
  // height; kCheckSide is the floor.
  const int h = MulDiv(MulDiv(points, dpi, 72), 120, 100);
  item_height_ = qMax(kCheckSide, h + 3);
  // The scroll bar value counts rows, so one step is one row.
  verticalScrollBar()->setSingleStep(1);
  UpdateScrollRange();
  updateGeometry();
  viewport()->update();
  if (integral_height_) AdjustIntegralHeight();
}

void CheckListBox::AdjustIntegralHeight() {
  // Calling resize below can lead back here through resizeEvent; this flag stops the nesting.
  if (adjusting_height_) return;
  // The whole height, border included, is divided: the border is not taken
  // off first.
  const int rows = qMax(1, height() / item_height_);
  // A height of 97 with 19-pixel rows gives 5 rows and 99 pixels, and 99 then yields the same sum,
  // so one resize settles it.
  const int wanted = rows * item_height_ + 2 * frameWidth();
  if (wanted == height()) return;
  adjusting_height_ = true;
  resize(width(), wanted);
  adjusting_height_ = false;
}

int CheckListBox::VisibleRows() const {
  return qMax(1, viewport()->height() / item_height_);
}

void CheckListBox::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  // 10 items with 5 visible rows give scroll values 0 to 5, and the last value puts the last item
  // at the bottom.
  bar->setRange(0, qMax(0, RowCount() - VisibleRows()));
  bar->setPageStep(VisibleRows());
}

QRect CheckListBox::RowRect(int row) const {
  // Rows above the top visible one get a negative top.
  const int top = (row - verticalScrollBar()->value()) * item_height_;
  return {0, top, viewport()->width(), item_height_};
}

void CheckListBox::RepaintRow(int row) {
  if (row >= 0) viewport()->update(RowRect(row));
}

void CheckListBox::ScrollTo(int row) {
  if (row < 0) return;
  QScrollBar* bar = verticalScrollBar();
  // Scrolls as little as possible: with the top at 0 and 5 visible rows, row 7 moves the top to 3
  // so that row 7 is the bottom row.
  if (row < bar->value())
    bar->setValue(row);
  else if (row >= bar->value() + VisibleRows())
    bar->setValue(row - VisibleRows() + 1);
}

void CheckListBox::ToggleState(int index) {
  // Space with no current item passes -1 here and does nothing; disabled items never toggle.
  if (index < 0 || index >= items_.Count() || !ItemEnabled(index)) return;
  CheckState new_state = NextState(State(index), check_order_);
  // The handler receives new_state by reference, and whatever it leaves there is stored, repainted
  // and emitted.
  if (state_change_) state_change_(index, new_state);
  SetState(index, new_state);
  emit StateChanged(index, new_state);
}

void CheckListBox::SetItemIndex(int index) {
  if (index == item_index_) return;
  RepaintRow(item_index_);
  item_index_ = index;
  RepaintRow(item_index_);
  ScrollTo(item_index_);
}

// The searches move ItemIndex themselves when there is none yet, so that
// "before" and "after" mean something.
int CheckListBox::FirstEnabled() {
  // Returns the first enabled item before the current one, or the current one when there is none.
  // With three items, none current and only item 1 enabled, it makes item 2 current and returns 1.
  if (items_.Count() == 0) return -1;
  if (item_index_ == -1) SetItemIndex(items_.Count() - 1);
  for (int i = 0; i < item_index_; ++i) {
    if (ItemEnabled(i)) return i;
  }
  return item_index_;
}

int CheckListBox::LastEnabled() {
  if (items_.Count() == 0) return -1;
  if (item_index_ == -1) SetItemIndex(0);
  for (int i = items_.Count() - 1; i > item_index_; --i) {
    if (ItemEnabled(i)) return i;
  }
  return item_index_;
}

int CheckListBox::PrevEnabled() {
  if (items_.Count() == 0) return -1;
  // With no current item, NextEnabled behaves the same way and falls back to FirstEnabled.
  if (item_index_ == -1) return FirstEnabled();
  for (int i = item_index_ - 1; i >= 0; --i) {
    if (ItemEnabled(i)) return i;
  }
  return item_index_;
}

int CheckListBox::NextEnabled() {
  if (items_.Count() == 0) return -1;
  if (item_index_ == -1) return FirstEnabled();
  for (int i = item_index_ + 1; i < items_.Count(); ++i) {
    if (ItemEnabled(i)) return i;
  }
  return item_index_;
}

void CheckListBox::PressRow(int row, int x) {
  // A disabled row that may not become current is ignored: it is neither selected nor toggled.
  if (!ItemEnabled(row) && !select_disabled_) return;
  SetItemIndex(ValidIndex(row));
  // The check box column is as wide as a row is high, its right edge included.
  if (x <= item_height_ && check_mode_ != CheckMode::kDoubleClick) ToggleState(row);
}

void CheckListBox::mousePressEvent(QMouseEvent* event) {
  // Presses are accepted even when nothing happens, so they do not reach the parent widget.
  event->accept();
  // Only a left press on a real row does anything: a right press or one
  // below the rows would otherwise toggle an item the pointer is not on.
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  const int row = RowAt(pos);
  if (row < 0) return;
  // The row is recorded before PressRow, which may refuse to make it current.
  pressed_row_ = row;
  PressRow(row, pos.x());
}

// Qt delivers the second press of a double click here instead of to
// mousePressEvent. It counts as the double click and then as a press on the
// row of the first one, so a double click on a check box toggles three
// times in CheckMode kBoth and one on the caption once.
void CheckListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  const int row = RowAt(pos);
  if (row < 0) return;
  if (row != pressed_row_) {
    // The pointer moved to another row between the presses: a plain press.
    pressed_row_ = row;
    PressRow(row, pos.x());
    return;
  }
  // Toggles only if the pressed row also became current, which fails for a disabled row when
  // SelectDisabled is off.
  if (pressed_row_ == item_index_ && check_mode_ != CheckMode::kCheckboxClick)
    ToggleState(item_index_);
  // In kDoubleClick, a double click on the box toggles once; in kCheckboxClick it toggles twice,
  // once for each press.
  PressRow(row, pos.x());
}

void CheckListBox::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}

void CheckListBox::keyPressEvent(QKeyEvent* event) {
  const int count = items_.Count();
  // -2 means no move, because -1 is a real value: no current item.
  int target = -2;
  switch (event->key()) {
    case Qt::Key_Space:
      ToggleState(item_index_);
      event->accept();
      return;
    case Qt::Key_End:
      if (count > 0) target = select_disabled_ ? count - 1 : LastEnabled();
      break;
    case Qt::Key_Home:
      if (count > 0) target = select_disabled_ ? 0 : FirstEnabled();
      break;
    case Qt::Key_Up:
      // Up does nothing from the first row or with no current item. Down with no current item goes
      // to row 0 when SelectDisabled is on.
      if (count > 0 && item_index_ > 0) target = select_disabled_ ? item_index_ - 1 : PrevEnabled();
      break;
    case Qt::Key_Down:
      if (count > 0 && item_index_ < count - 1)
        target = select_disabled_ ? item_index_ + 1 : NextEnabled();
      break;
    default:
      // The scroll area handles Page Up and Page Down by moving the scroll bar, without changing
      // the current item.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
  if (target == -2) return;
  SetItemIndex(ValidIndex(target));
  // Key moves also set the pressed row, which a later double click is compared against.
  if (item_index_ >= 0) pressed_row_ = item_index_;
}

void CheckListBox::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void CheckListBox::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void CheckListBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
  if (integral_height_) AdjustIntegralHeight();
}

void CheckListBox::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // Every row's colours depend on isEnabled, so an enable change repaints the viewport.
  if (event->type() == QEvent::FontChange)
    UpdateItemHeight();
  else if (event->type() == QEvent::EnabledChange)
    viewport()->update();
}

void CheckListBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  const QPalette& colours = palette();
  const bool has_items = items_.Count() > 0;
  const int focus_row = item_index_ >= 0 ? item_index_ : 0;
  // The margin that centres the 13-pixel box in the square column; 19-pixel rows give 3.
  const int m = (item_height_ - kCheckSide) / 2;
  // Because RowCount is at least 1, an empty list still paints one blank row, which can carry the
  // focus rectangle.
  for (int row = verticalScrollBar()->value(); row < RowCount(); ++row) {
    const QRect r = RowRect(row);
    if (r.top() >= viewport()->height()) break;
    const bool current = row == item_index_;
    painter.fillRect(r, current ? colours.highlight() : colours.base());

    if (has_items) {
      const bool enabled = isEnabled() && ItemEnabled(row);
      QStyleOptionButton box;
      box.initFrom(this);
      box.rect = QRect(m, r.top() + m, kCheckSide, kCheckSide);
      // initFrom copies the widget's focus, hover and enabled states. They are cleared so the box
      // shows only the item's own enabled state.
      box.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Enabled);
      if (enabled) box.state |= QStyle::State_Enabled;
      switch (State(row)) {
        case CheckState::kChecked:
          box.state |= QStyle::State_On;
          break;
        case CheckState::kGrayed:
          box.state |= QStyle::State_NoChange;
          break;
        case CheckState::kUnchecked:
          box.state |= QStyle::State_Off;
          break;
      }
      style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);

      const QRect text = r.adjusted(item_height_, 0, 0, 0);
      QColor ink =
          current ? colours.color(QPalette::HighlightedText) : colours.color(QPalette::Text);
      // The disabled colour wins over the highlighted text colour.
      if (!enabled) ink = colours.color(QPalette::Disabled, QPalette::Text);
      painter.setPen(ink);
      painter.drawText(text,
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                       items_.Get(row));
    }

    if (hasFocus() && show_focus_rect_ && row == focus_row) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = r;
      // The focused box always shows where its focus is, however it got it.
      focus.state |= QStyle::State_KeyboardFocusChange;
      focus.backgroundColor =
          current ? colours.color(QPalette::Highlight) : colours.color(QPalette::Base);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
  }
}

}  // namespace controls
