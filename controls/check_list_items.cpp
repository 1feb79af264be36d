/*
 * Keeps each check list item as text with four bar-separated fields (state|caption|enabled|tag),
 * alongside a list of objects that every insertion, removal, swap, move and sort changes in step.
 * Free functions read and write a field by its position counted from 1. NormalizeItem brings each
 * added, inserted or put text into the four-field form, and state, enabled and tag are parsed from
 * that text on each read. Changes go out through two optional callbacks: items_changed after
 * insertions, removals, clearing and moves, and item_changed with an index, or -1 when several
 * items moved.
 */
#include "check_list_items.h"

namespace controls {

namespace {

constexpr QChar kBar = QLatin1Char('|');

enum Field { kStateField = 1, kCaptionField = 2, kEnabledField = 3, kTagField = 4 };

// A field as a decimal integer; false for text that is no number (or does
// not fit 32 bits).
bool ParseField(const QString& text, int& value) {
  bool ok = false;
  value = text.toInt(&ok, 10);
  return ok;
}

int CompareCaptions(const QString& a, const QString& b) {
  // Both captions are case-folded first, so captions that differ only in case compare equal.
  return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded());
}

}  // namespace

// Walks past n - 1 bars: GetItemField("1|Pears|0|7", 2, "") is "Pears". A missing or empty field,
// or any n below 1, gives def.
QString GetItemField(const QString& item, int n, const QString& def) {
  QString rest = item;
  int field = 1;
  qsizetype bar = rest.indexOf(kBar);
  while (bar >= 0 && field < n) {
    ++field;
    rest.remove(0, bar + 1);
    bar = rest.indexOf(kBar);
  }
  QString result;
  if (field == n) result = bar >= 0 ? rest.left(bar) : rest;
  return result.isEmpty() ? def : result;
}

// Copies the fields before n unchanged: SetItemField("0|A|1|0", "X", 3) is "0|A|X|0".
QString SetItemField(const QString& item, const QString& value, int n) {
  // There is no field before the first; keep the item whole.
  if (n < 1) return item;
  QString result;
  QString rest = item;
  int field = 1;
  qsizetype bar = rest.indexOf(kBar);
  while (bar >= 0 && field < n) {
    ++field;
    result += rest.left(bar + 1);
    rest.remove(0, bar + 1);
    bar = rest.indexOf(kBar);
  }
  if (field == n && bar < 0) {
    // Field n is the last one: it is replaced, nothing follows.
    if (!result.isEmpty() && !result.endsWith(kBar)) result += kBar;
    result += value;
  } else if (field == n) {
    result += value;
    if (!result.endsWith(kBar)) result += kBar;
    result += rest.mid(bar + 1);
  } else {
    // Fewer fields than n: empty ones fill the gap.
    result += rest;
    // With too few fields, empty ones fill the gap: "A" with n = 3 becomes "A||X".
    for (int i = field; i < n; ++i) result += kBar;
    result += value;
  }
  return result;
}

QString NormalizeItem(const QString& item) {
  // Text with no bar is taken as the caption alone: "Pears" becomes "0|Pears|1|0".
  if (!item.contains(kBar)) return QStringLiteral("0|") + item + QStringLiteral("|1|0");
  // Missing or empty fields take defaults, and fields past the fourth are dropped: "1|Pears"
  // becomes "1|Pears|1|0".
  return GetItemField(item, kStateField, QStringLiteral("0")) + kBar +
         GetItemField(item, kCaptionField, item) + kBar +
         GetItemField(item, kEnabledField, QStringLiteral("1")) + kBar +
         GetItemField(item, kTagField, QStringLiteral("0"));
}

QString CheckListItems::Get(int index) const {
  if (!Valid(index)) return QString();
  const QString& stored = items_.at(index);
  // When the caption field is empty, the whole stored text is shown.
  return GetItemField(stored, kCaptionField, stored);
}

QString CheckListItems::Stored(int index) const {
  return Valid(index) ? items_.at(index) : QString();
}

bool CheckListItems::Put(int index, const QString& text) {
  if (!Valid(index)) return false;
  // The put text is normalised and reported for this item only, so the box keeps its current item.
  items_[index] = NormalizeItem(text);
  ItemChanged(index);
  return true;
}

int CheckListItems::Add(const QString& text) {
  return AddObject(text, QVariant());
}

int CheckListItems::AddObject(const QString& text, const QVariant& object) {
  items_.append(NormalizeItem(text));
  objects_.append(object);
  ItemsChanged();
  return Count() - 1;
}

bool CheckListItems::Insert(int index, const QString& text) {
  // Inserting at the end appends.
  if (index < 0 || index > Count()) return false;
  items_.insert(index, NormalizeItem(text));
  // An empty object goes in at the same place, which keeps both lists aligned.
  objects_.insert(index, QVariant());
  ItemsChanged();
  return true;
}

bool CheckListItems::Delete(int index) {
  if (!Valid(index)) return false;
  items_.removeAt(index);
  objects_.removeAt(index);
  ItemsChanged();
  return true;
}

void CheckListItems::Clear() {
  items_.clear();
  objects_.clear();
  ItemsChanged();
}

bool CheckListItems::Exchange(int a, int b) {
  if (!Valid(a) || !Valid(b)) return false;
  items_.swapItemsAt(a, b);
  objects_.swapItemsAt(a, b);
  // Exchanges report -1 through item_changed: the box repaints but keeps its current index, which
  // now names the other item.
  ItemChanged(-1);
  return true;
}

bool CheckListItems::Move(int from, int to) {
  if (!Valid(from) || !Valid(to)) return false;
  if (from == to) return true;
  items_.move(from, to);
  objects_.move(from, to);
  // Moves report through items_changed, so the box resets its current item.
  ItemsChanged();
  return true;
}

QVariant CheckListItems::Object(int index) const {
  return Valid(index) ? objects_.at(index) : QVariant();
}

int CheckListItems::IndexOf(const QString& caption) const {
  for (int i = 0; i < Count(); ++i) {
    if (Get(i).compare(caption, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QStringList CheckListItems::Captions() const {
  QStringList captions;
  captions.reserve(Count());
  for (int i = 0; i < Count(); ++i) captions << Get(i);
  return captions;
}

QString CheckListItems::Text() const {
  QString text;
  for (int i = 0; i < Count(); ++i) text += Get(i) + QLatin1Char('\n');
  return text;
}

void CheckListItems::Assign(const QStringList& captions) {
  Clear();
  for (const QString& caption : captions) AddObject(caption, QVariant());
}

void CheckListItems::Assign(const CheckListItems& other) {
  // Assigning to itself is skipped, since Clear would empty the source before the copy.
  if (&other == this) return;
  Clear();
  // States, enabled flags and tags are not read: each caption is normalised as if it were new
  // text.
  for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.Object(i));
}

CheckState CheckListItems::GetItemState(int index) const {
  int value = 0;
  // An invalid index, a missing field, a non-number or any number other than 1 or 2 reads as
  // unchecked.
  if (!ParseField(GetItemField(Stored(index), kStateField, QStringLiteral("0")), value))
    return CheckState::kUnchecked;
  if (value == 1) return CheckState::kChecked;
  if (value == 2) return CheckState::kGrayed;
  return CheckState::kUnchecked;
}

bool CheckListItems::SetItemState(int index, CheckState state) {
  const int value = static_cast<int>(state);
  if (value < 0 || value > 2) return false;
  return SetField(index, kStateField, QString::number(value));
}

bool CheckListItems::GetItemEnabled(int index) const {
  int value = 0;
  // A missing field or a non-number reads as enabled.
  if (!ParseField(GetItemField(Stored(index), kEnabledField, QStringLiteral("1")), value))
    return true;
  // Only the low byte counts: "256" is disabled.
  return (value & 0xFF) != 0;
}

bool CheckListItems::SetItemEnabled(int index, bool enabled) {
  return SetField(index, kEnabledField, enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

int CheckListItems::GetItemTag(int index) const {
  int value = 0;
  // A missing field or a non-number, including one that does not fit in 32 bits, reads as 0.
  return ParseField(GetItemField(Stored(index), kTagField, QStringLiteral("0")), value) ? value : 0;
}

bool CheckListItems::SetItemTag(int index, int tag) {
  return SetField(index, kTagField, QString::number(tag));
}

// Field writes go straight into the stored text: no normalising, and no
// item notification (the box repaints the row itself).
bool CheckListItems::SetField(int index, int field, const QString& value) {
  if (!Valid(index)) return false;
  items_[index] = SetItemField(items_.at(index), value, field);
  return true;
}

void CheckListItems::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // The items are sorted before the flag is set, because Sort returns at once while sorted_ is
  // true. Switching the flag off keeps the present order.
  if (sorted) Sort();
  sorted_ = sorted;
}

void CheckListItems::Sort() {
  if (sorted_ || Count() < 2) return;
  QuickSort(0, Count() - 1);
  // The box repaints and keeps its current index, which may now name another item.
  ItemChanged(-1);
}

void CheckListItems::QuickSort(int left, int right) {
  while (left < right) {
    // The pivot is a copy because the swaps below move the item it came from.
    const QString pivot = Get(left + (right - left) / 2);
    int i = left;
    int j = right;
    do {
      while (CompareCaptions(Get(i), pivot) < 0) ++i;
      while (CompareCaptions(Get(j), pivot) > 0) --j;
      // Equal captions can swap, so items with equal captions end up in no fixed order.
      if (i <= j) {
        items_.swapItemsAt(i, j);
        objects_.swapItemsAt(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    // The smaller side recursively, the larger one in this loop, so the
    // depth stays logarithmic.
    if (j - left < right - i) {
      if (left < j) QuickSort(left, j);
      left = i;
    } else {
      if (i < right) QuickSort(i, right);
      right = j;
    }
  }
}

void CheckListItems::ItemsChanged() const {
  if (items_changed) items_changed();
}

void CheckListItems::ItemChanged(int index) const {
  if (item_changed) item_changed(index);
}

}  // namespace controls
