#pragma once

// A list of items, each with a check box that is unchecked, checked or
// grayed, and each enabled or not. The box draws its rows itself: every row
// is ItemHeight pixels high, the check box sits in a square column as wide
// as a row is high, the caption follows. The owner fills Items(), sets
// states with SetState (which raises nothing), and hears the user's changes
// through StateChanged.
//
// The current item (ItemIndex) is separate from the row last pressed: where
// disabled items cannot become current the two differ, and a double click
// toggles only when they agree.

#include <QAbstractScrollArea>
#include <functional>

#include "check_list_items.h"

namespace controls {

// What toggles an item: a click on its check box, a double click on the
// current row, or both.
enum class CheckMode { kCheckboxClick, kDoubleClick, kBoth };
// The cycle a toggle steps through.
enum class CheckOrder { kCheckUncheck, kCheckUncheckGray, kCheckGrayUncheck };

class CheckListBox : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Sees a toggle before it is stored and may change the new state; setting
  // it back to the current state vetoes the change.
  using StateChangeHandler = std::function<void(int index, CheckState& new_state)>;

  explicit CheckListBox(QWidget* parent = nullptr);

  CheckListItems& Items() { return items_; }
  const CheckListItems& Items() const { return items_; }

  CheckState State(int index) const { return items_.GetItemState(index); }
  // Raises neither the handler nor StateChanged, and keeps ItemIndex.
  // False (and nothing repainted) for an index outside the list.
  bool SetState(int index, CheckState state);
  bool ItemEnabled(int index) const { return items_.GetItemEnabled(index); }

  // -1 for none; after every change in the number of items it is -1.
  int ItemIndex() const { return item_index_; }
  int ItemHeight() const { return item_height_; }

  CheckMode Mode() const { return check_mode_; }
  void SetMode(CheckMode mode) { check_mode_ = mode; }
  CheckOrder Order() const { return check_order_; }
  void SetOrder(CheckOrder order) { check_order_ = order; }
  // Disabled items can become the current item (on by default).
  bool SelectDisabled() const { return select_disabled_; }
  void SetSelectDisabled(bool on) { select_disabled_ = on; }
  // The height stays a whole number of rows (on by default).
  bool IntegralHeight() const { return integral_height_; }
  void SetIntegralHeight(bool on);
  bool ShowFocusRect() const { return show_focus_rect_; }
  void SetShowFocusRect(bool on);
  bool Sorted() const { return items_.Sorted(); }
  void SetSorted(bool on) { items_.SetSorted(on); }

  // Pixels per inch that the row height is measured with; the screen's
  // until the program says otherwise.
  void SetPixelsPerInch(int dpi);
  int PixelsPerInch() const;

  void SetStateChangeHandler(StateChangeHandler handler) { state_change_ = std::move(handler); }

  // The row under a point of the viewport, -1 below the last item.
  int RowAt(const QPoint& pos) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // After a toggle by the user, also when the handler vetoed it.
  void StateChanged(int index, controls::CheckState state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ItemsChanged();
  void ItemChanged(int index);
  void UpdateItemHeight();
  void AdjustIntegralHeight();
  void UpdateScrollRange();
  int RowCount() const { return qMax(1, items_.Count()); }
  int VisibleRows() const;
  QRect RowRect(int row) const;
  void RepaintRow(int row);
  void ScrollTo(int row);

  void ToggleState(int index);
  void SetItemIndex(int index);
  int ValidIndex(int index) const { return items_.Count() > 0 ? index : -1; }
  int FirstEnabled();
  int LastEnabled();
  int PrevEnabled();
  int NextEnabled();
  void PressRow(int row, int x);

  CheckListItems items_;
  StateChangeHandler state_change_;
  int item_index_ = -1;
  // The row the last left press landed on.
  int pressed_row_ = 0;
  int item_height_ = 13;
  int dpi_ = 0;  // 0: the screen's
  CheckMode check_mode_ = CheckMode::kBoth;
  CheckOrder check_order_ = CheckOrder::kCheckUncheck;
  bool select_disabled_ = true;
  bool integral_height_ = true;
  bool show_focus_rect_ = true;
  bool adjusting_height_ = false;
};

}  // namespace controls
