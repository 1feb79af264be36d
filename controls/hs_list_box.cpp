#include "hs_list_box.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyledItemDelegate>

namespace controls {

// The view's scroll range is its widest item's size hint less the viewport;
// giving every item the extent's own measure makes the two agree, with no
// second range to fight the one the view sets on every layout.
class HSListBox::ExtentDelegate : public QStyledItemDelegate {
 public:
  explicit ExtentDelegate(HSListBox* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(list_->Measure(index.data(Qt::DisplayRole).toString()));
    return size;
  }

 private:
  HSListBox* list_;
};

HSListBox::HSListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new ExtentDelegate(this));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The extent's spare character may be narrower than the item's margins;
  // a pixel clipped off is better than a name ending in "...".
  setTextElideMode(Qt::ElideNone);
  QAbstractItemModel* items = model();
  connect(items, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { RowsInserted(first, last); });
  connect(items, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) { RowsAboutToBeRemoved(first, last); });
  connect(items, &QAbstractItemModel::modelReset, this, [this] { max_extent_ = 0; });
  // A renamed item may be wider or may have been the widest; renames are rare
  // enough to measure everything again.
  connect(items, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)) return;
            Recompute();
            scheduleDelayedItemsLayout();
          });
}

// The list view empties its model while it is destroyed, after this part of
// the object is gone: the model's signals must not reach it then.
HSListBox::~HSListBox() { disconnect(model(), nullptr, this, nullptr); }

int HSListBox::ItemWidth(const QString& text) const {
  return Measure(text);
}

int HSListBox::Measure(const QString& text) const {
  const QFontMetrics metrics = fontMetrics();
  return metrics.horizontalAdvance(text) + metrics.averageCharWidth();
}

void HSListBox::RowsInserted(int first, int last) {
  // Only the new items are measured: the others cannot have grown.
  for (int row = first; row <= last; ++row) {
    max_extent_ = qMax(max_extent_, ItemWidth(item(row)->text()));
  }
}

void HSListBox::RowsAboutToBeRemoved(int first, int last) {
  for (int row = first; row <= last; ++row) {
    if (ItemWidth(item(row)->text()) == max_extent_) {
      Recompute(first, last);
      return;
    }
  }
}

void HSListBox::Recompute(int skip_first, int skip_last) {
  int widest = 0;
  for (int row = 0; row < count(); ++row) {
    if (row >= skip_first && row <= skip_last) continue;
    widest = qMax(widest, ItemWidth(item(row)->text()));
  }
  max_extent_ = widest;
}

void HSListBox::changeEvent(QEvent* event) {
  QListWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) Recompute();
}

}  // namespace controls
