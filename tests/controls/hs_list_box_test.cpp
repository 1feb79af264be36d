/*
 * Checks that the list box keeps MaxExtent equal to the widest item's text width plus one average
 * character width, and that its horizontal scroll range follows that extent. CountingList wraps
 * the list under test: it counts every call of the virtual ItemWidth so tests can see how many
 * strings a change re-measures, exposes Width to compute expected extents without touching that
 * count, and exposes LayOut to force the delayed item layout before the scroll bar is read. init
 * and cleanup give each test function a fresh, shown, empty 120-pixel-wide list.
 */
#include "hs_list_box.h"

#include <QScrollBar>
#include <QTest>

using controls::HSListBox;

namespace {

// Counts measurements, to show which changes measure only what they must.
class CountingList : public HSListBox {
 public:
  using HSListBox::HSListBox;
  // The qualified call skips virtual dispatch, so computing an expected width never adds to
  // measured.
  int Width(const QString& text) const { return HSListBox::ItemWidth(text); }
  // The view lays its items out later; the range must hold after that.
  void LayOut() { executeDelayedItemsLayout(); }
  // Mutable because the override that bumps it is const; tests zero it just before the step whose
  // measurements they count.
  mutable int measured = 0;

 protected:
  // Each measurement the list makes passes through here, so measured counts exactly the strings it
  // measured.
  int ItemWidth(const QString& text) const override {
    ++measured;
    return HSListBox::ItemWidth(text);
  }
};

// Wide enough to exceed the list's viewport, which ScrollRangeFollowsTheExtent asserts before
// relying on it.
const QString kPath = QStringLiteral("/home/user/sites/example/pages/a rather long name.html");
const QString kShort = QStringLiteral("index.htm");

}  // namespace

class HSListBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ExtentFollowsAddDeleteClear();
  void EveryWayOfAddingCounts_data();
  void EveryWayOfAddingCounts();
  void OnlyTheWidestDeletionMeasuresAll();
  void RemovingSeveralRowsLeavesThemOut();
  void RenamingAndFontChangesAreFollowed();
  void ScrollRangeFollowsTheExtent();

 private:
  CountingList* list_ = nullptr;
};

// QtTest calls init before every test function and cleanup after it, so no state or counts leak
// between tests.
void HSListBoxTest::init() {
  list_ = new CountingList;
  list_->setObjectName(QStringLiteral("lbFiles"));
  list_->resize(120, 100);
  list_->show();
}

void HSListBoxTest::cleanup() {
  delete list_;
}

void HSListBoxTest::ExtentFollowsAddDeleteClear() {
  const QFontMetrics metrics = list_->fontMetrics();
  // Expected extent of "W": its advance plus one average character of padding, the same formula
  // checked for kPath below.
  const int w = metrics.horizontalAdvance(QStringLiteral("W")) + metrics.averageCharWidth();
  QCOMPARE(list_->MaxExtent(), 0);

  list_->addItem(QStringLiteral("W"));
  QCOMPARE(list_->MaxExtent(), w);
  list_->addItem(kPath);
  QCOMPARE(list_->MaxExtent(), metrics.horizontalAdvance(kPath) + metrics.averageCharWidth());
  // Removing the widest item falls back to the remaining one's extent.
  delete list_->takeItem(1);
  QCOMPARE(list_->MaxExtent(), w);

  list_->addItem(kPath);
  list_->clear();
  QCOMPARE(list_->MaxExtent(), 0);
  // takeItem on an empty list returns null, which delete accepts; the extent must stay 0.
  delete list_->takeItem(0);  // nothing left to take
  QCOMPARE(list_->MaxExtent(), 0);
}

void HSListBoxTest::EveryWayOfAddingCounts_data() {
  QTest::addColumn<int>("how");
  QTest::newRow("addItem") << 0;
  QTest::newRow("insertItem at the top") << 1;
  QTest::newRow("addItems") << 2;
  QTest::newRow("item made with the list as parent") << 3;
}

void HSListBoxTest::EveryWayOfAddingCounts() {
  QFETCH(int, how);
  list_->addItem(kShort);
  // Every case adds kPath by a different route; case 3 only constructs an item with the list as
  // parent, which inserts it without calling addItem.
  switch (how) {
    case 0:
      list_->addItem(kPath);
      break;
    case 1:
      list_->insertItem(0, kPath);
      break;
    case 2:
      list_->addItems({QStringLiteral("a"), kPath, QStringLiteral("b")});
      break;
    default:
      new QListWidgetItem(kPath, list_);
      break;
  }
  QCOMPARE(list_->MaxExtent(), list_->Width(kPath));
}

void HSListBoxTest::OnlyTheWidestDeletionMeasuresAll() {
  list_->addItems({kShort, kPath, QStringLiteral("W"), kPath.left(20)});
  const int widest = list_->Width(kPath);
  QCOMPARE(list_->MaxExtent(), widest);

  // Adding measures the new string alone.
  list_->measured = 0;
  list_->addItem(QStringLiteral("x"));
  QCOMPARE(list_->measured, 1);

  // A narrower item goes: only it is measured and the extent stays.
  list_->measured = 0;
  // Row 0 is kShort, narrower than kPath, so only the removed string is measured.
  delete list_->takeItem(0);
  QCOMPARE(list_->measured, 1);
  QCOMPARE(list_->MaxExtent(), widest);

  // The widest goes: all the others are measured again.
  list_->measured = 0;
  // Row 0 is now kPath, the widest; the rows left are "W", the 20-character prefix and "x".
  delete list_->takeItem(0);
  // count is read after the removal, so 1 + 3 = 4: the removed item plus each remaining one
  // re-measured.
  QCOMPARE(list_->measured, 1 + list_->count());
  QCOMPARE(list_->MaxExtent(), list_->Width(kPath.left(20)));
}

void HSListBoxTest::RemovingSeveralRowsLeavesThemOut() {
  // Two items share the widest width: losing one keeps the extent, losing
  // both in one removal must count neither of them.
  list_->addItems({kShort, kPath, kPath, QStringLiteral("W")});
  // The other kPath copy still holds the widest width, so the extent is unchanged.
  delete list_->takeItem(1);
  QCOMPARE(list_->MaxExtent(), list_->Width(kPath));
  list_->insertItem(1, kPath);
  // Rows are kShort, kPath, kPath, "W"; one model call removes both kPath rows, leaving kShort as
  // the widest.
  list_->model()->removeRows(1, 2);
  QCOMPARE(list_->count(), 2);
  QCOMPARE(list_->MaxExtent(), list_->Width(kShort));
}

void HSListBoxTest::RenamingAndFontChangesAreFollowed() {
  list_->addItems({kShort, QStringLiteral("W")});
  // Renaming can both widen and narrow the extent.
  list_->item(1)->setText(kPath);
  QCOMPARE(list_->MaxExtent(), list_->Width(kPath));
  list_->item(1)->setText(QStringLiteral("W"));
  QCOMPARE(list_->MaxExtent(), list_->Width(kShort));

  QFont bigger = list_->font();
  bigger.setPointSize(bigger.pointSize() * 3);
  const int before = list_->MaxExtent();
  list_->setFont(bigger);
  QVERIFY(list_->MaxExtent() > before);
  // The extent is re-measured with the new font, not scaled from the old value.
  QCOMPARE(list_->MaxExtent(), list_->Width(kShort));

  // The scroll range follows both.
  list_->item(0)->setText(kPath);
  // The view lays its items out lazily; the scroll bar is only valid after this.
  list_->LayOut();
  QCOMPARE(list_->horizontalScrollBar()->maximum(),
           list_->MaxExtent() - list_->viewport()->width());
}

void HSListBoxTest::ScrollRangeFollowsTheExtent() {
  QScrollBar* bar = list_->horizontalScrollBar();
  list_->addItem(QStringLiteral("W"));
  list_->LayOut();
  // "W" fits the viewport, so there is nothing to scroll.
  QCOMPARE(bar->maximum(), 0);

  list_->addItem(kPath);
  list_->LayOut();
  const int visible = list_->viewport()->width();
  QVERIFY(list_->MaxExtent() > visible);
  QCOMPARE(bar->maximum(), list_->MaxExtent() - visible);
  QCOMPARE(bar->pageStep(), visible);

  // Scrolled to the end, the whole path is in view.
  bar->setValue(bar->maximum());
  const QRect last = list_->visualItemRect(list_->item(1));
  // Scrolled fully right, the item's left edge is negative by the maximum, and its text must end
  // inside the viewport.
  QVERIFY(last.left() + list_->fontMetrics().horizontalAdvance(kPath) <= visible);

  delete list_->takeItem(1);
  list_->LayOut();
  // Removing or clearing the wide item must shrink the range back to zero.
  QCOMPARE(bar->maximum(), 0);
  list_->addItem(kPath);
  list_->clear();
  list_->LayOut();
  QCOMPARE(bar->maximum(), 0);
}

QTEST_MAIN(HSListBoxTest)
#include "hs_list_box_test.moc"
