#pragma once

// The items of a check list box. Each item is kept as one text of four
// fields separated by "|": check state, caption, enabled flag and tag
// ("1|Bold|1|0"). Read as a list of strings it shows only the captions; the
// box reads and writes the other fields by index. Items given as plain text
// start unchecked, enabled, with tag 0.
//
// Reads never fail: an index outside the list, a missing field or a field
// that is no number gives the field's default. Writes to an index outside
// the list change nothing and return false.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace controls {

enum class CheckState { kUnchecked = 0, kChecked = 1, kGrayed = 2 };

// The n-th "|"-separated field of `item` (numbered from 1), or `def` when
// that field is empty or missing.
QString GetItemField(const QString& item, int n, const QString& def);
// `item` with its n-th field replaced by `value`, adding empty fields up to
// n where the item has fewer. `value` holds no "|".
QString SetItemField(const QString& item, const QString& value, int n);
// The full four-field form of an item text: plain text becomes an unchecked,
// enabled item with tag 0; fields beyond the fourth are dropped.
QString NormalizeItem(const QString& item);

class CheckListItems {
 public:
  int Count() const { return static_cast<int>(items_.size()); }

  // The caption: field 2, or the whole stored text when field 2 is empty.
  // Empty for an index outside the list.
  QString Get(int index) const;
  // The stored four-field text.
  QString Stored(int index) const;
  // Replaces the item with the normalised text: plain text resets state,
  // enabled flag and tag.
  bool Put(int index, const QString& text);
  // Appends (also while the sorted flag is on) and returns the new index.
  int Add(const QString& text);
  int AddObject(const QString& text, const QVariant& object);
  bool Insert(int index, const QString& text);
  bool Delete(int index);
  void Clear();
  // Both move whole items, states, flags, tags and objects included.
  bool Exchange(int a, int b);
  bool Move(int from, int to);

  QVariant Object(int index) const;
  // The first item whose caption equals `caption` regardless of case; -1.
  int IndexOf(const QString& caption) const;
  QStringList Captions() const;
  // One caption per line.
  QString Text() const;
  // Replaces the items with the captions given: every item comes out
  // unchecked, enabled, tag 0 (objects of another item list are kept).
  void Assign(const QStringList& captions);
  void Assign(const CheckListItems& other);

  CheckState GetItemState(int index) const;
  // Refuses a value that is none of the three states.
  bool SetItemState(int index, CheckState state);
  bool GetItemEnabled(int index) const;
  bool SetItemEnabled(int index, bool enabled);
  int GetItemTag(int index) const;
  bool SetItemTag(int index, int tag);

  // Switching the flag on sorts once; the list is not kept sorted after
  // that, and Sort does nothing while the flag is on.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  // By caption, ignoring case, in the user's locale.
  void Sort();

  // Raised after every change in the number of items.
  std::function<void()> items_changed;
  // Raised after one item was replaced (its index) and after sorting (-1).
  std::function<void(int index)> item_changed;

 private:
  bool Valid(int index) const { return index >= 0 && index < Count(); }
  bool SetField(int index, int field, const QString& value);
  void QuickSort(int left, int right);
  void ItemsChanged() const;
  void ItemChanged(int index) const;

  QStringList items_;
  QVector<QVariant> objects_;
  bool sorted_ = false;
};

}  // namespace controls

Q_DECLARE_METATYPE(controls::CheckState)
