/*
 * Exercises CheckListItems, which keeps each item as one text of "|"-separated fields in the order
 * state, caption, enabled and tag. Tests put text in through Add, Insert, Put or Assign and read
 * it back as the normalised text (Stored), as the caption (Get) or as typed fields. They also
 * check the free functions GetItemField and SetItemField, which count fields from 1. The callbacks
 * item_changed and items_changed are assigned lambdas that count calls, to check which operations
 * report a change.
 */
#include "check_list_items.h"

#include <QTest>

using controls::CheckListItems;
using controls::CheckState;

// QTest runs each private slot as a test; a slot named X_data supplies the rows that slot X runs
// once per row.
class CheckListItemsTest : public QObject {
  Q_OBJECT

 private slots:
  void AddedTextIsReadField_data();
  void AddedTextIsReadField();
  void FieldFunctions_data();
  void FieldFunctions();
  void FieldWritesKeepTheOtherFields_data();
  void FieldWritesKeepTheOtherFields();
  void OutsideTheListReadsDefaultsAndRefusesWrites();
  void PutResetsThePlainItem();
  void NotificationsFollowChanges();
  void SortingIsOneShot();
  void ExchangeMoveAndAssignKeepOrDropFields();
};

// Each text as Add stores it and as the item's fields read back.
void CheckListItemsTest::AddedTextIsReadField_data() {
  // text is what is passed to Add; stored is the normalised text Stored returns; the remaining
  // columns are what the typed getters read back.
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<CheckState>("state");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<int>("tag");

  const auto off = CheckState::kUnchecked;
  // Text with no "|" is wrapped with the defaults, state 0, enabled 1 and tag 0, giving
  // "0|Apple|1|0".
  QTest::newRow("plain") << "Apple"
                         << "0|Apple|1|0"
                         << "Apple" << off << true << 0;
  QTest::newRow("full") << "1|Pear|0|7"
                        << "1|Pear|0|7"
                        << "Pear" << CheckState::kChecked << false << 7;
  // Missing trailing fields are filled in: "2|Plum" has only two, so "|1|0" is appended, and state
  // 2 reads as grayed.
  QTest::newRow("two fields") << "2|Plum"
                              << "2|Plum|1|0"
                              << "Plum" << CheckState::kGrayed << true << 0;
  // An empty state field is stored as "0".
  QTest::newRow("empty state") << "|Fig"
                               << "0|Fig|1|0"
                               << "Fig" << off << true << 0;
  // Fields after the fourth are cut off when stored.
  QTest::newRow("extra field") << "1|A|1|0|extra"
                               << "1|A|1|0"
                               << "A" << CheckState::kChecked << true << 0;
  // A caption cannot hold "|": the first part is taken as the state.
  QTest::newRow("bar in text") << "a|b"
                               << "a|b|1|0"
                               << "b" << off << true << 0;
  // An empty caption makes Get return the whole stored text "0||1|0", not an empty string.
  QTest::newRow("empty text") << ""
                              << "0||1|0"
                              << "0||1|0" << off << true << 0;
  // The state is read as a number, so "01" is 1 (checked), while 3, "x" and -1 all read as
  // unchecked; the stored text keeps them as given.
  QTest::newRow("state 01") << "01|A|1|0"
                            << "01|A|1|0"
                            << "A" << CheckState::kChecked << true << 0;
  QTest::newRow("state 3") << "3|A|1|0"
                           << "3|A|1|0"
                           << "A" << off << true << 0;
  QTest::newRow("state x") << "x|A|1|0"
                           << "x|A|1|0"
                           << "A" << off << true << 0;
  QTest::newRow("state -1") << "-1|A|1|0"
                            << "-1|A|1|0"
                            << "A" << off << true << 0;
  // Only the low eight bits of the enabled field count.
  QTest::newRow("enabled 256") << "0|A|256|0"
                               << "0|A|256|0"
                               << "A" << off << false << 0;
  // A nonzero value such as 2 reads as enabled, and so does text that is not a number; only a zero
  // value reads as disabled.
  QTest::newRow("enabled 2") << "0|A|2|0"
                             << "0|A|2|0"
                             << "A" << off << true << 0;
  QTest::newRow("enabled x") << "0|A|x|0"
                             << "0|A|x|0"
                             << "A" << off << true << 0;
  QTest::newRow("enabled 0") << "0|A|0|0"
                             << "0|A|0|0"
                             << "A" << off << false << 0;
  // The tag reads as a signed int; 4294967296 (2^32) is out of int range and reads 0, just as "x"
  // does.
  QTest::newRow("tag -3") << "0|A|1|-3"
                          << "0|A|1|-3"
                          << "A" << off << true << -3;
  QTest::newRow("tag x") << "0|A|1|x"
                         << "0|A|1|x"
                         << "A" << off << true << 0;
  QTest::newRow("tag too big") << "0|A|1|4294967296"
                               << "0|A|1|4294967296"
                               << "A" << off << true << 0;
}

// Adding "first" before the tested text puts it at index 1, so Add must return the new index, not
// 0.
void CheckListItemsTest::AddedTextIsReadField() {
  QFETCH(QString, text);
  CheckListItems items;
  items.Add(QStringLiteral("first"));
  QCOMPARE(items.Add(text), 1);
  QTEST(items.Stored(1), "stored");
  QTEST(items.Get(1), "caption");
  QTEST(items.GetItemState(1), "state");
  QTEST(items.GetItemEnabled(1), "enabled");
  QTEST(items.GetItemTag(1), "tag");
}

// In set rows, value is written to field n; in get rows, value is the default that GetItemField
// returns for an empty or missing field.
void CheckListItemsTest::FieldFunctions_data() {
  QTest::addColumn<bool>("set");
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("value");  // written, or the default read
  QTest::addColumn<int>("n");
  QTest::addColumn<QString>("expected");

  // Writing past the end pads with empty fields: field 4 of "0|A" gives "0|A||-3".
  QTest::newRow("set adds empty fields") << true << "0|A"
                                         << "-3" << 4 << "0|A||-3";
  QTest::newRow("set middle") << true << "a|b|c"
                              << "V" << 2 << "a|V|c";
  QTest::newRow("set only field") << true << "a"
                                  << "V" << 1 << "V";
  QTest::newRow("set first") << true << "0|A|1|0"
                             << "2" << 1 << "2|A|1|0";
  QTest::newRow("set last") << true << "0|A|1|0"
                            << "5" << 4 << "0|A|1|5";
  // An empty item has no fields, so setting field 3 puts two empty fields before it: "||1".
  QTest::newRow("set on empty") << true << ""
                                << "1" << 3 << "||1";
  // Field 0 is outside the 1-based range, so the item comes back unchanged, and a get on field 0
  // returns the default.
  QTest::newRow("set field 0 keeps the item") << true << "a|b"
                                              << "V" << 0 << "a|b";
  // An empty field reads as the default, the same as a field past the end.
  QTest::newRow("get empty field") << false << "a||c"
                                   << "d" << 2 << "d";
  QTest::newRow("get middle") << false << "a|b|c"
                              << "d" << 2 << "b";
  QTest::newRow("get last") << false << "a|b|c"
                            << "d" << 3 << "c";
  QTest::newRow("get past the end") << false << "a|b"
                                    << "d" << 3 << "d";
  QTest::newRow("get field 0") << false << "a|b"
                               << "d" << 0 << "d";
  // Without a "|", the whole text is field 1.
  QTest::newRow("get no bar") << false << "abc"
                              << "d" << 1 << "abc";
}

void CheckListItemsTest::FieldFunctions() {
  QFETCH(bool, set);
  QFETCH(QString, item);
  QFETCH(QString, value);
  QFETCH(int, n);
  if (set)
    QTEST(controls::SetItemField(item, value, n), "expected");
  else
    QTEST(controls::GetItemField(item, n, value), "expected");
}

// The field column matches the field's position in the stored text.
void CheckListItemsTest::FieldWritesKeepTheOtherFields_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<int>("field");  // 1 state, 3 enabled, 4 tag
  QTest::addColumn<int>("value");
  QTest::addColumn<QString>("after");

  QTest::newRow("grayed") << "0|A|1|0" << 1 << 2 << "2|A|1|0";
  QTest::newRow("disabled") << "1|A|1|9" << 3 << 0 << "1|A|0|9";
  // Enabling writes "1", replacing the 256 that was there.
  QTest::newRow("enabled") << "1|A|256|9" << 3 << 1 << "1|A|1|9";
  QTest::newRow("negative tag") << "0|A|1|0" << 4 << -3 << "0|A|1|-3";
}

void CheckListItemsTest::FieldWritesKeepTheOtherFields() {
  QFETCH(QString, before);
  QFETCH(int, field);
  QFETCH(int, value);
  CheckListItems items;
  items.Add(before);
  int changed = 0;
  // The typed setters must not fire item_changed; changed stays 0 here, unlike with Put.
  items.item_changed = [&](int) { ++changed; };
  bool written = false;
  if (field == 1) {
    written = items.SetItemState(0, static_cast<CheckState>(value));
  } else if (field == 3) {
    written = items.SetItemEnabled(0, value != 0);
  } else {
    written = items.SetItemTag(0, value);
  }
  QVERIFY(written);
  QTEST(items.Stored(0), "after");
  QCOMPARE(changed, 0);
}

// Every index that is neither 0 nor inside the one-item list reads defaults, and every write
// refuses with false.
void CheckListItemsTest::OutsideTheListReadsDefaultsAndRefusesWrites() {
  CheckListItems items;
  items.Add(QStringLiteral("1|A|0|5"));
  for (int index : {-1, 1, 100}) {
    QCOMPARE(items.GetItemState(index), CheckState::kUnchecked);
    QCOMPARE(items.GetItemEnabled(index), true);
    QCOMPARE(items.GetItemTag(index), 0);
    QCOMPARE(items.Get(index), QString());
    QVERIFY(!items.SetItemState(index, CheckState::kChecked));
    QVERIFY(!items.SetItemEnabled(index, true));
    QVERIFY(!items.SetItemTag(index, 1));
    QVERIFY(!items.Put(index, QStringLiteral("x")));
    QVERIFY(!items.Delete(index));
  }
  // Insert accepts an index up to Count (the end, as at 229), so 2 in a list of one is refused,
  // and so is -1.
  QVERIFY(!items.Insert(2, QStringLiteral("x")));
  QVERIFY(!items.Insert(-1, QStringLiteral("x")));
  // A value that is none of the three states changes nothing.
  QVERIFY(!items.SetItemState(0, static_cast<CheckState>(3)));
  // After all the refused calls, the single item is still there unchanged.
  QCOMPARE(items.Count(), 1);
  QCOMPARE(items.Stored(0), QStringLiteral("1|A|0|5"));
}

// Put normalises like Add, so plain text resets the state, enabled and tag fields to their
// defaults. Each Put reports its index once through item_changed.
void CheckListItemsTest::PutResetsThePlainItem() {
  CheckListItems items;
  items.Add(QStringLiteral("1|Old|0|5"));
  QList<int> changed;
  items.item_changed = [&](int index) { changed << index; };
  QVERIFY(items.Put(0, QStringLiteral("New")));
  QCOMPARE(items.Stored(0), QStringLiteral("0|New|1|0"));
  QVERIFY(items.Put(0, QStringLiteral("2|Full|0|-4")));
  QCOMPARE(items.Stored(0), QStringLiteral("2|Full|0|-4"));
  QCOMPARE(changed, (QList<int>{0, 0}));
}

// items_changed fires once for each change to the list's shape: AddObject, two Inserts, Delete and
// Clear make 5.
void CheckListItemsTest::NotificationsFollowChanges() {
  CheckListItems items;
  int counted = 0;
  items.items_changed = [&] { ++counted; };
  // The object given to AddObject stays with its item; after the Insert at 0 it is read from index
  // 1.
  QCOMPARE(items.AddObject(QStringLiteral("a"), 42), 0);
  QCOMPARE(counted, 1);
  QCOMPARE(items.Object(0).toInt(), 42);
  QVERIFY(items.Insert(0, QStringLiteral("1|b|1|0")));
  QCOMPARE(items.Stored(0), QStringLiteral("1|b|1|0"));
  QCOMPARE(items.Object(1).toInt(), 42);
  QVERIFY(items.Insert(2, QStringLiteral("c")));  // at the end
  QVERIFY(items.Delete(0));
  // Delete(0) removed "b", leaving the captions a and c.
  QCOMPARE(items.Captions(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
  items.Clear();
  QCOMPARE(items.Count(), 0);
  QCOMPARE(counted, 5);
}

// SetSorted(true) sorts the whole items by caption, once; fields travel with the caption.
void CheckListItemsTest::SortingIsOneShot() {
  CheckListItems items;
  items.Add(QStringLiteral("banana"));
  items.Add(QStringLiteral("1|Apple|0|3"));
  items.Add(QStringLiteral("cherry"));
  QList<int> changed;
  items.item_changed = [&](int index) { changed << index; };

  items.SetSorted(true);
  QCOMPARE(items.Captions(), (QStringList{QStringLiteral("Apple"), QStringLiteral("banana"),
                                          QStringLiteral("cherry")}));
  QCOMPARE(items.Stored(0), QStringLiteral("1|Apple|0|3"));  // the whole item moved
  // A sort reports through item_changed just once, with -1, not once for each item that moved.
  QCOMPARE(changed, QList<int>{-1});

  // Added while the flag is on: appended, and Sort leaves it there.
  QCOMPARE(items.Add(QStringLiteral("aardvark")), 3);
  items.Sort();
  QCOMPARE(items.Get(3), QStringLiteral("aardvark"));
  items.SetSorted(true);  // already on: nothing
  QCOMPARE(items.Get(3), QStringLiteral("aardvark"));

  // Off keeps the order; on again sorts.
  items.SetSorted(false);
  QCOMPARE(items.Get(3), QStringLiteral("aardvark"));
  // Turning the flag off and then on again runs the sort again, so aardvark moves to 0 and Apple
  // to 1.
  items.SetSorted(true);
  QCOMPARE(items.Get(0), QStringLiteral("aardvark"));
  // IndexOf matches captions without regard to case and returns -1 when nothing matches.
  QCOMPARE(items.IndexOf(QStringLiteral("APPLE")), 1);
  QCOMPARE(items.IndexOf(QStringLiteral("pear")), -1);

  // Many equal and unequal captions: sorted, none lost.
  CheckListItems many;
  QStringList expected;
  for (int i = 0; i < 200; ++i) {
    // 37 and 50 share no factor, so (i*37)%50 hits each of 0..49 four times over 200 rows. Padding
    // to two digits ("item 07") makes the text order match the number order.
    const QString caption = QStringLiteral("item %1").arg((i * 37) % 50, 2, 10, QLatin1Char('0'));
    many.Add(caption);
    expected << caption;
  }
  many.SetSorted(true);
  std::sort(expected.begin(), expected.end());
  QCOMPARE(many.Captions(), expected);
}

// Exchange swaps whole stored items, so after it the order is Two, One, Three. Move(2,0) then
// takes Three to the front, giving Three, Two, One.
void CheckListItemsTest::ExchangeMoveAndAssignKeepOrDropFields() {
  CheckListItems items;
  items.Add(QStringLiteral("1|One|0|1"));
  items.Add(QStringLiteral("2|Two|1|2"));
  items.Add(QStringLiteral("Three"));
  QVERIFY(items.Exchange(0, 1));
  QCOMPARE(items.Stored(0), QStringLiteral("2|Two|1|2"));
  QVERIFY(items.Move(2, 0));
  // Three was plain text, so it has default fields even after moving.
  QCOMPARE(items.Stored(0), QStringLiteral("0|Three|1|0"));
  QCOMPARE(items.Stored(2), QStringLiteral("1|One|0|1"));
  // Index 3 equals Count, so it is outside the list.
  QVERIFY(!items.Exchange(0, 3));
  // Text joins only the captions, each ending in "\n".
  QCOMPARE(items.Text(), QStringLiteral("Three\nTwo\nOne\n"));

  // Copies carry captions only.
  CheckListItems copy;
  copy.Add(QStringLiteral("stale"));
  // Assign replaces the existing "stale" item, and each copied caption is rewrapped with default
  // fields.
  copy.Assign(items);
  QCOMPARE(copy.Captions(), items.Captions());
  for (int i = 0; i < copy.Count(); ++i) {
    QCOMPARE(copy.Stored(i), QStringLiteral("0|%1|1|0").arg(items.Get(i)));
  }
  // Assigning a string list wraps each string as plain text.
  copy.Assign(QStringList{QStringLiteral("x")});
  QCOMPARE(copy.Stored(0), QStringLiteral("0|x|1|0"));
}

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is defined in
// this .cpp.
QTEST_MAIN(CheckListItemsTest)
#include "check_list_items_test.moc"
