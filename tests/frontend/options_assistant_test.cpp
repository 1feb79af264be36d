/*
 * Drives the tag options assistant through its widgets and checks both what it shows and what it
 * writes to the settings file named by AppSettings.OptionSource. Each test writes a starting file
 * at the fixture's IniPath and opens the dialog, either shown and active or only built. It then
 * acts with keys, clicks and focus moves, and reads single keys back with Value or compares the
 * whole file byte for byte. Expected files are made by copying the real one and applying
 * platform::WriteProfileString or the engine's WriteSwitchTemplate. The last test runs the
 * compressor itself to see that a switch set here changes its output.
 */
#include "options_assistant.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <optional>

#include "brevix.h"
#include "check_list_box.h"
#include "fake_services.h"
#include "hints.h"
#include "platform/profile.h"

using app::WizTagOpts;
using controls::CheckListBox;
using controls::CheckState;

namespace {

// Section names as written in the settings file; Value and the item table take them as plain C
// strings.
const char* const kTag = "Tag Options";
const char* const kFine = "Fine Tuning";
const char* const kScript = "Script block options";

// What the engine's sections hold for a key; nullopt when it is missing.
std::optional<QString> Value(const char* section, const char* key) {
  // Reads the file from disk on every call, so a test sees exactly what the assistant has written
  // up to that moment.
  const std::optional<std::string> value = platform::ReadProfileValue(
      app::NativePath(app::AppSettings.OptionSource).toStdString(), section, key);
  if (!value) return std::nullopt;
  return QString::fromStdString(*value);
}

// The whole file, for comparisons where key order, spelling and blank lines matter.
QByteArray Ini() {
  return fakes::ProgramFixture::ReadFile(app::AppSettings.OptionSource);
}

// Every list item: the list, its index, and where it is stored.
struct Item {
  // objectName of the CheckListBox and the row within it. Counting rows gives 18 for HOpt, 8 for
  // Fineopt and 5 for SOpt, the counts checked in ListsShowTheStoredSwitches.
  const char* list;
  int index;
  const char* section;
  const char* key;
};

// Each row becomes a data row of EachListItemWritesItsKey named after its key.
const Item kItems[] = {
    {"HOpt", 0, kTag, "STRONGtoB"},
    {"HOpt", 1, kTag, "EMToI"},
    {"HOpt", 2, kTag, "CITEToI"},
    {"HOpt", 3, kTag, "ADDRESSToI"},
    {"HOpt", 4, kTag, "DFNToI"},
    {"HOpt", 5, kTag, "CODEToTT"},
    {"HOpt", 6, kTag, "SAMPToTT"},
    {"HOpt", 7, kTag, "KBDToTT"},
    {"HOpt", 8, kTag, "StripClosingP"},
    {"HOpt", 9, kTag, "StripEmpties"},
    {"HOpt", 10, kTag, "StripComments"},
    {"HOpt", 11, kTag, "StripGenerator"},
    {"HOpt", 12, kTag, "StripAllMeta"},
    {"HOpt", 13, kTag, "ShortSpecials"},
    {"HOpt", 14, kTag, "NoDTD"},
    {"HOpt", 15, kTag, "StripClosingLI"},
    {"HOpt", 16, kTag, "StandardColors"},
    {"HOpt", 17, kTag, "ShrinkFontTags"},
    {"Fineopt", 0, kFine, "StripNonHTML"},
    {"Fineopt", 1, kFine, "StripBlankLines"},
    {"Fineopt", 2, kFine, "OptimizeLines"},
    {"Fineopt", 3, kFine, "StripSpaces"},
    {"Fineopt", 4, kFine, "StripQuotes"},
    {"Fineopt", 5, kFine, "CRLFToLF"},
    {"Fineopt", 6, kFine, "OptimizeScripts"},
    {"Fineopt", 7, kFine, "OptimizeStyleSheets"},
    {"SOpt", 0, kScript, "ScriptSpaces"},
    {"SOpt", 1, kScript, "ScriptLines"},
    {"SOpt", 2, kScript, "ScriptComments"},
    {"SOpt", 3, kScript, "ScriptEOLs"},
    {"SOpt", 4, kScript, "ASPBlocks"},
};

}  // namespace

class OptionsAssistantTest : public QObject {
  Q_OBJECT

 private slots:
  // Run around every test function and every data row, so each row gets a fresh fixture and
  // dialog.
  void init();
  void cleanup();

  void OpeningWritesOnlyWhatItShows_data();
  void OpeningWritesOnlyWhatItShows();
  void ListsShowTheStoredSwitches();
  void RowHeightFollowsTheDisplay();
  void EachListItemWritesItsKey_data();
  void EachListItemWritesItsKey();
  void EntityChoicesAndCheckBoxesWrite_data();
  void EntityChoicesAndCheckBoxesWrite();
  void PageOrderFollowsEntityAndFontItems_data();
  void PageOrderFollowsEntityAndFontItems();
  void WrapLimitIsStoredAsTypedOnLeaving_data();
  void WrapLimitIsStoredAsTypedOnLeaving();
  void WrapLimitTypedBeforeClosingIsKept_data();
  void WrapLimitTypedBeforeClosingIsKept();
  void WrapLimitStepsAndFollowsLineOptimising();
  void SafePresetAnsweredNoChangesNothing();
  void PresetsWriteTheEngineTagPreset_data();
  void PresetsWriteTheEngineTagPreset();
  void EscapeFollowsTheCloseOnEscSetting_data();
  void EscapeFollowsTheCloseOnEscSetting();
  void HelpAndHints();
  void FailedWriteIsReportedOnce();
  void StrongToBoldReachesTheEngine();

 private:
  // Without `show`, the dialog is only built; tests that look at file contents alone need no
  // active window.
  std::unique_ptr<WizTagOpts> Open(bool show = true);
  // Looks the widget up by objectName; a wrong name gives null.
  CheckListBox* List(const char* name) { return dlg_->findChild<CheckListBox*>(name); }
  QPushButton* Button(const char* name) { return dlg_->findChild<QPushButton*>(name); }
  QLineEdit* WrapLimit() { return dlg_->findChild<QLineEdit*>(QStringLiteral("WrapLimit")); }
  // Makes `index` the current item by keys and toggles it with Space.
  void Toggle(CheckListBox* list, int index);
  void GoTo(const QString& page);

  // Reset by hand in cleanup, dialog first.
  std::unique_ptr<fakes::ProgramFixture> fx_;
  std::unique_ptr<WizTagOpts> dlg_;
};

void OptionsAssistantTest::init() {
  // A fresh fixture per test, so the message and help recorders start empty.
  fx_ = std::make_unique<fakes::ProgramFixture>();
}

void OptionsAssistantTest::cleanup() {
  // The dialog goes first, so anything it does on destruction still finds the fixture. Hints are a
  // program-wide switch, turned off so no test leaves them on for the next.
  dlg_.reset();
  app::SetHintsEnabled(false);
  // Checked for every test, so a test that leaves the recording service's `unexpected` flag set
  // fails here.
  QVERIFY(!fx_->messages.unexpected);
  fx_.reset();
}

std::unique_ptr<WizTagOpts> OptionsAssistantTest::Open(bool show) {
  auto dlg = std::make_unique<WizTagOpts>();
  if (show) {
    dlg->show();
    dlg->activateWindow();
    // A failed activation only logs a warning; the test goes on, and focus-dependent checks
    // decide.
    if (!QTest::qWaitForWindowActive(dlg.get())) qWarning("assistant not active");
  }
  return dlg;
}

void OptionsAssistantTest::Toggle(CheckListBox* list, int index) {
  // Home first, because no item is current when the assistant opens. Index 13, for example, is
  // Home then thirteen Downs.
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
  // On failure this returns only from Toggle; the caller goes on with the test already failed.
  QCOMPARE(list->ItemIndex(), index);
  QTest::keyClick(list, Qt::Key_Space);
}

void OptionsAssistantTest::GoTo(const QString& page) {
  // Five Next clicks cover the longest page order of five pages. Next on the last page closes the
  // dialog, so `page` must lie ahead of the current one.
  for (int i = 0; i < 5 && dlg_->CurrentPage() != page; ++i) Button("bNext")->click();
  QCOMPARE(dlg_->CurrentPage(), page);
}

// Opening writes back what the entity radios and the two check boxes show,
// as their clicks would, and nothing else.
void OptionsAssistantTest::OpeningWritesOnlyWhatItShows_data() {
  // The file before opening and the file expected after opening, byte for byte.
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<QByteArray>("after");

  const QByteArray general = "[General Options]\nUsedOnce=1\n";
  // Level 0 is written into a new Fine Tuning section, set off from the existing one by a blank
  // line.
  QTest::newRow("no engine sections")
      << general << general + "\n[Fine Tuning]\nStandardizeChars=0\n";
  // Level 7 matches none of the six radios (0 to 5), so no level is written. UseISOTag 0 and
  // WordWrap 29 stay as they are too.
  QTest::newRow("level 7 writes nothing")
      << QByteArray("[Fine Tuning]\nStandardizeChars=7\nUseISOTag=0\nWordWrap=29\n")
      << QByteArray("[Fine Tuning]\nStandardizeChars=7\nUseISOTag=0\nWordWrap=29\n");
  // A stored 2 shows the ISO check box ticked, which writes back as 1. Level 3 and StripSpaces
  // stay untouched.
  QTest::newRow("level and ISO tag rewritten")
      << QByteArray("[Fine Tuning]\nStandardizeChars=3\nUseISOTag=2\nStripSpaces=5\n")
      << QByteArray("[Fine Tuning]\nStandardizeChars=3\nUseISOTag=1\nStripSpaces=5\n");
  // Stored as "MSNSOnly=7", found regardless of case and rewritten in place as "MSNSonly=1", still
  // before STRONGtoB.
  QTest::newRow("font tag option, one key line")
      << QByteArray("[Tag Options]\nMSNSOnly=7\nSTRONGtoB=1\n[Fine Tuning]\nStandardizeChars=5\n")
      << QByteArray("[Tag Options]\nMSNSonly=1\nSTRONGtoB=1\n[Fine Tuning]\nStandardizeChars=5\n");
  // Every value already matches what the widgets would write, so the file must come out identical.
  QTest::newRow("every switch on, nothing to write back")
      << QByteArray(
             "[Tag Options]\nSTRONGtoB=1\nShortSpecials=1\nShrinkFontTags=1\n"
             "[Fine Tuning]\nStandardizeChars=2\nOptimizeLines=1\nWordWrap=80\n"
             "[Script block options]\nASPBlocks=1\n")
      << QByteArray(
             "[Tag Options]\nSTRONGtoB=1\nShortSpecials=1\nShrinkFontTags=1\n"
             "[Fine Tuning]\nStandardizeChars=2\nOptimizeLines=1\nWordWrap=80\n"
             "[Script block options]\nASPBlocks=1\n");
}

void OptionsAssistantTest::OpeningWritesOnlyWhatItShows() {
  QFETCH(QByteArray, before);
  fakes::ProgramFixture::WriteFile(fx_->IniPath(), before);
  dlg_ = Open(false);
  QTEST(Ini(), "after");
  dlg_.reset();
  // Opening alone may write; destroying the dialog afterwards must not change the file again.
  QTEST(Ini(), "after");  // closing writes nothing either
}

void OptionsAssistantTest::ListsShowTheStoredSwitches() {
  // A mix of stored values. STRONGtoB 1 and StripEmpties 2 show checked, while EMToI 0 and NoDTD
  // -1 show unchecked. In Fineopt, OptimizeLines 1 is checked and CRLFToLF "x" is not.
  fakes::ProgramFixture::WriteFile(
      fx_->IniPath(),
      "[Tag Options]\nSTRONGtoB=1\nEMToI=0\nStripEmpties=2\nNoDTD=-1\nMSNSOnly=1\n"
      "[Fine Tuning]\nStandardizeChars=4\nUseISOTag=1\nOptimizeLines=1\nCRLFToLF=x\n"
      "WordWrap=100\n[Script block options]\nScriptEOLs=1\n");
  dlg_ = Open(false);
  QList<int> checked;
  for (const char* name : {"HOpt", "Fineopt", "SOpt"}) {
    CheckListBox* list = List(name);
    for (int i = 0; i < list->Items().Count(); ++i) {
      if (list->State(i) == CheckState::kChecked) checked << i;
    }
    // -1 marks the end of each list's indices in the flat result.
    checked << -1;
  }
  QCOMPARE(checked, (QList<int>{0, 9, -1, 2, -1, 3, -1}));
  QCOMPARE(List("HOpt")->Items().Count(), 18);
  QCOMPARE(List("HOpt")->Items().Get(0), QStringLiteral("<STRONG> to <B>"));
  QCOMPARE(List("Fineopt")->Items().Count(), 8);
  QCOMPARE(List("SOpt")->Items().Count(), 5);
  // Level 4 selects NoNeither, matching the 0 to 5 order of the radios in
  // EntityChoicesAndCheckBoxesWrite.
  QVERIFY(dlg_->findChild<QRadioButton*>(QStringLiteral("NoNeither"))->isChecked());
  QVERIFY(dlg_->findChild<QCheckBox*>(QStringLiteral("ISOTag"))->isChecked());
  QVERIFY(dlg_->findChild<QCheckBox*>(QStringLiteral("NSMS"))->isChecked());
  QCOMPARE(WrapLimit()->text(), QStringLiteral("100"));
  // Enabled because OptimizeLines is on in this file.
  QVERIFY(WrapLimit()->isEnabled());
  // No list item is current when the assistant opens.
  QCOMPARE(List("HOpt")->ItemIndex(), -1);
}

// The lists measure their rows with the display's pixels per inch, as the
// program's display seam reports them.
void OptionsAssistantTest::RowHeightFollowsTheDisplay() {
  QList<int> heights;
  for (int dpi : {96, 120}) {
    // The fixture's display seam reports 96 and then 120 pixels per inch. Each pass opens a new
    // dialog, destroying the previous one.
    fx_->display.dpi = dpi;
    dlg_ = Open(false);
    for (const char* name : {"HOpt", "Fineopt", "SOpt"}) {
      // A plain CheckListBox with the same font and pixels per inch must arrive at the same row
      // height.
      CheckListBox same;
      same.setFont(List(name)->font());
      same.SetPixelsPerInch(dpi);
      QCOMPARE(List(name)->ItemHeight(), same.ItemHeight());
    }
    heights << List("HOpt")->ItemHeight();
  }
  // The higher density must give taller rows.
  QVERIFY(heights.at(1) > heights.at(0));
}

void OptionsAssistantTest::EachListItemWritesItsKey_data() {
  QTest::addColumn<int>("item");
  for (int i = 0; i < static_cast<int>(std::size(kItems)); ++i) {
    QTest::newRow(kItems[i].key) << i;
  }
}

void OptionsAssistantTest::EachListItemWritesItsKey() {
  QFETCH(int, item);
  const Item& it = kItems[item];
  // The starting file holds only the entity level, so every list key begins missing.
  fakes::ProgramFixture::WriteFile(fx_->IniPath(), "[Fine Tuning]\nStandardizeChars=1\n");
  dlg_ = Open(false);
  // Taken after opening, since opening already writes some values back.
  const QByteArray opened = Ini();
  CheckListBox* list = List(it.list);
  Toggle(list, it.index);
  QCOMPARE(Value(it.section, it.key), std::optional<QString>(QStringLiteral("1")));
  // Only that key was written.
  for (const Item& other : kItems) {
    if (&other != &it) QCOMPARE(Value(other.section, other.key), std::nullopt);
  }
  // Toggling list items leaves the entity level as it was opened.
  QCOMPARE(Value(kFine, "StandardizeChars"), std::optional<QString>(QStringLiteral("1")));
  Toggle(list, it.index);
  // The second toggle stores "0", not a removal of the key.
  QCOMPARE(Value(it.section, it.key), std::optional<QString>(QStringLiteral("0")));
  // And the file is the opened one with that one key added.
  const QString reference = fx_->Path(QStringLiteral("reference.ini"));
  fakes::ProgramFixture::WriteFile(reference, opened);
  QVERIFY(platform::WriteProfileString(QFile::encodeName(reference).toStdString(), it.section,
                                       it.key, "0"));
  QCOMPARE(Ini(), fakes::ProgramFixture::ReadFile(reference));
}

void OptionsAssistantTest::EntityChoicesAndCheckBoxesWrite_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  // The six radios write levels 0 to 5 in this order. ISOTag writes UseISOTag, and NSMS writes
  // MSNSonly in Tag Options with that spelling.
  QTest::newRow("NoStd") << "NoStd" << kFine << "StandardizeChars"
                         << "0";
  QTest::newRow("NoExcept") << "NoExcept" << kFine << "StandardizeChars"
                            << "1";
  QTest::newRow("SingleQ") << "SingleQ" << kFine << "StandardizeChars"
                           << "2";
  QTest::newRow("NoSpcs") << "NoSpcs" << kFine << "StandardizeChars"
                          << "3";
  QTest::newRow("NoNeither") << "NoNeither" << kFine << "StandardizeChars"
                             << "4";
  QTest::newRow("StdSpaces") << "StdSpaces" << kFine << "StandardizeChars"
                             << "5";
  QTest::newRow("ISOTag") << "ISOTag" << kFine << "UseISOTag"
                          << "1";
  QTest::newRow("NSMS") << "NSMS" << kTag << "MSNSonly"
                        << "1";
}

void OptionsAssistantTest::EntityChoicesAndCheckBoxesWrite() {
  QFETCH(QString, name);
  QFETCH(QString, section);
  QFETCH(QString, key);
  QFETCH(QString, value);
  fakes::ProgramFixture::WriteFile(fx_->IniPath(),
                                   "[Tag Options]\nShortSpecials=1\nShrinkFontTags=1\n"
                                   "[Fine Tuning]\nStandardizeChars=7\n");
  dlg_ = Open();
  auto* button = dlg_->findChild<QAbstractButton*>(name);
  QVERIFY(button);
  // NSMS sits on pWiz1b, all the others on pWiz1a.
  GoTo(name == QLatin1String("NSMS") ? QStringLiteral("pWiz1b") : QStringLiteral("pWiz1a"));
  const QByteArray s = section.toLatin1();
  const QByteArray k = key.toLatin1();
  // Clicked near the left edge at half height, so the multi-line radios are hit where their
  // indicator is.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  QCOMPARE(Value(s.constData(), k.constData()), std::optional<QString>(value));
  if (qobject_cast<QRadioButton*>(button)) {
    // One choice for all six, the multi-line radios included.
    int checked = 0;
    // The six radios must act as one group: exactly one checked after the click.
    for (QRadioButton* radio : dlg_->findChildren<QRadioButton*>()) checked += radio->isChecked();
    QCOMPARE(checked, 1);
  } else {
    // A check box is clicked a second time and must then write 0.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    QCOMPARE(Value(s.constData(), k.constData()), std::optional<QString>(QStringLiteral("0")));
  }
}

void OptionsAssistantTest::PageOrderFollowsEntityAndFontItems_data() {
  QTest::addColumn<bool>("entity");
  QTest::addColumn<bool>("font");
  QTest::addColumn<QStringList>("pages");
  // Entity is HOpt item 13, font is item 17. Each adds its page right after pWiz1, the entity page
  // first.
  QTest::newRow("neither") << false << false << QStringList{"pWiz1", "pWiz2", "pWiz3"};
  QTest::newRow("entity") << true << false << QStringList{"pWiz1", "pWiz1a", "pWiz2", "pWiz3"};
  QTest::newRow("font") << false << true << QStringList{"pWiz1", "pWiz1b", "pWiz2", "pWiz3"};
  QTest::newRow("both") << true << true
                        << QStringList{"pWiz1", "pWiz1a", "pWiz1b", "pWiz2", "pWiz3"};
}

void OptionsAssistantTest::PageOrderFollowsEntityAndFontItems() {
  QFETCH(bool, entity);
  QFETCH(bool, font);
  QFETCH(QStringList, pages);
  // Neither item is stored, so both start unchecked and only the toggles below change the order.
  fakes::ProgramFixture::WriteFile(fx_->IniPath(), "[Fine Tuning]\nStandardizeChars=1\n");
  dlg_ = Open();
  // The items are read when the page changes, not when the assistant opens.
  if (entity) Toggle(List("HOpt"), 13);
  if (font) Toggle(List("HOpt"), 17);

  // Help context each page must report.
  const QMap<QString, int> help{{"pWiz1", 420000},
                                {"pWiz1a", 421000},
                                {"pWiz1b", 421500},
                                {"pWiz2", 422000},
                                {"pWiz3", 423000}};
  QPushButton* back = Button("bBack");
  QPushButton* next = Button("bNext");
  // Back is disabled only on the first page, and Next reads "&Close" only on the last.
  auto check = [&](const QString& page) {
    QCOMPARE(dlg_->CurrentPage(), page);
    QVERIFY(dlg_->findChild<QWidget*>(page)->isVisible());
    QCOMPARE(back->isEnabled(), page != QLatin1String("pWiz1"));
    QCOMPARE(next->text(),
             page == QLatin1String("pWiz3") ? QStringLiteral("&Close") : QStringLiteral("&Next >"));
    QCOMPARE(dlg_->HelpContext(), help.value(page));
  };
  check(pages.first());
  for (qsizetype i = 1; i < pages.size(); ++i) {
    QTest::mouseClick(next, Qt::LeftButton);
    check(pages.at(i));
  }
  // Back again from the second-to-last page down to the first, checking each on the way.
  for (qsizetype i = pages.size() - 2; i >= 0; --i) {
    QTest::mouseClick(back, Qt::LeftButton);
    check(pages.at(i));
  }
  // Forward to the last page once more, so the final Next click is the one that closes.
  for (qsizetype i = 1; i < pages.size(); ++i) QTest::mouseClick(next, Qt::LeftButton);
  QVERIFY(dlg_->isVisible());
  QTest::mouseClick(next, Qt::LeftButton);  // Close on the last page
  QVERIFY(!dlg_->isVisible());
}

void OptionsAssistantTest::WrapLimitIsStoredAsTypedOnLeaving_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<std::optional<QString>>("stored");
  QTest::addColumn<QString>("reopened");
  // WordWrap written "as typed", with the value expected after reopening. Under 30, or empty,
  // removes the key, and reopening shows 255. "0100" is stored with its zero but shown as 100.
  QTest::newRow("25 deletes") << "25" << std::optional<QString>() << "255";
  QTest::newRow("29 deletes") << "29" << std::optional<QString>() << "255";
  QTest::newRow("empty deletes") << "" << std::optional<QString>() << "255";
  QTest::newRow("30") << "30" << std::optional<QString>("30") << "30";
  QTest::newRow("100") << "100" << std::optional<QString>("100") << "100";
  QTest::newRow("0100 as typed") << "0100" << std::optional<QString>("0100") << "100";
  // Only digits are kept, four at most. The digits typed are 1, 2, 0, 9, 9, and the fifth is
  // refused, giving "1209".
  QTest::newRow("digits only, four at most")
      << "1x2-0 99" << std::optional<QString>("1209") << "1209";
}

void OptionsAssistantTest::WrapLimitIsStoredAsTypedOnLeaving() {
  QFETCH(QString, typed);
  fakes::ProgramFixture::WriteFile(
      fx_->IniPath(), "[Fine Tuning]\nStandardizeChars=1\nOptimizeLines=1\nWordWrap=80\n");
  dlg_ = Open();
  GoTo(QStringLiteral("pWiz2"));
  QLineEdit* edit = WrapLimit();
  QCOMPARE(edit->text(), QStringLiteral("80"));
  // Tab focus makes the later move to the list a real leaving of the field.
  edit->setFocus(Qt::TabFocusReason);
  QVERIFY(edit->hasFocus());
  edit->selectAll();
  // Selecting all and deleting clears the field even when `typed` is empty.
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, typed);
  QCOMPARE(Value(kFine, "WordWrap"), std::optional<QString>("80"));  // not yet
  // Another window taking the focus is not leaving the field.
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  QCOMPARE(Value(kFine, "WordWrap"), std::optional<QString>("80"));
  dlg_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
  QVERIFY(edit->hasFocus());
  // Focus moving to another widget in the dialog is what counts as leaving; the value is written
  // only then.
  List("Fineopt")->setFocus(Qt::TabFocusReason);
  QTEST(Value(kFine, "WordWrap"), "stored");
  dlg_.reset();
  // Reopening, without showing, reads the stored value back into the field.
  dlg_ = Open(false);
  QTEST(WrapLimit()->text(), "reopened");
}

void OptionsAssistantTest::WrapLimitTypedBeforeClosingIsKept_data() {
  QTest::addColumn<QString>("how");
  // Esc with close-on-Esc off, Esc with it on (Esc acts as Next), and the window's close.
  QTest::newRow("Esc") << "esc";
  QTest::newRow("Esc, close on Esc") << "next";
  QTest::newRow("close box") << "close";
}

void OptionsAssistantTest::WrapLimitTypedBeforeClosingIsKept() {
  QFETCH(QString, how);
  fakes::ProgramFixture::WriteFile(fx_->IniPath(),
                                   "[Fine Tuning]\nStandardizeChars=1\nOptimizeLines=1\n");
  app::AppSettings.CloseOnEscape = how == QLatin1String("next");
  dlg_ = Open();
  GoTo(QStringLiteral("pWiz2"));
  QLineEdit* edit = WrapLimit();
  // No WordWrap key is stored, so the field shows 255.
  QCOMPARE(edit->text(), QStringLiteral("255"));
  edit->setFocus(Qt::TabFocusReason);
  edit->selectAll();
  // Typing replaces the selected text, leaving "120" in the field before the dialog closes.
  QTest::keyClicks(edit, QStringLiteral("120"));
  if (how == QLatin1String("close")) {
    dlg_->close();
  } else {
    QTest::keyClick(edit, Qt::Key_Escape);
    if (how == QLatin1String("next")) {
      // Esc pressed Next: the width is kept as its page goes, then Esc closes.
      QCOMPARE(dlg_->CurrentPage(), QStringLiteral("pWiz3"));
      QCOMPARE(Value(kFine, "WordWrap"), std::optional<QString>("120"));
      QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    }
  }
  // Each way of closing must still store what was typed.
  QVERIFY(!dlg_->isVisible());
  QCOMPARE(Value(kFine, "WordWrap"), std::optional<QString>("120"));
}

void OptionsAssistantTest::WrapLimitStepsAndFollowsLineOptimising() {
  fakes::ProgramFixture::WriteFile(fx_->IniPath(),
                                   "[Fine Tuning]\nStandardizeChars=1\nOptimizeLines=1\n");
  dlg_ = Open();
  GoTo(QStringLiteral("pWiz2"));
  QLineEdit* edit = WrapLimit();
  QPushButton* up = Button("WrapLimitUp");
  QPushButton* down = Button("WrapLimitDown");
  // Each step is 5: 255 up gives 260, and two downs give 250.
  QTest::mouseClick(up, Qt::LeftButton);
  QCOMPARE(edit->text(), QStringLiteral("260"));
  QVERIFY(edit->hasFocus());  // the steps keep the focus in the field
  QTest::mouseClick(down, Qt::LeftButton);
  QTest::mouseClick(down, Qt::LeftButton);
  QCOMPARE(edit->text(), QStringLiteral("250"));
  // Stepping alone writes nothing while the focus stays in the field.
  QCOMPARE(Value(kFine, "WordWrap"), std::nullopt);
  edit->setText(QStringLiteral("32"));
  // 32 minus 5 is 27, held at the lowest value 30.
  QTest::mouseClick(down, Qt::LeftButton);
  QCOMPARE(edit->text(), QStringLiteral("30"));
  edit->setText(QStringLiteral("9997"));
  // 9997 plus 5 is 10002, held at 9999.
  QTest::mouseClick(up, Qt::LeftButton);
  QCOMPARE(edit->text(), QStringLiteral("9999"));
  edit->clear();
  // An empty field steps up to 30.
  QTest::mouseClick(up, Qt::LeftButton);
  QCOMPARE(edit->text(), QStringLiteral("30"));
  List("Fineopt")->setFocus(Qt::TabFocusReason);
  QCOMPARE(Value(kFine, "WordWrap"), std::optional<QString>("30"));

  // Line optimising off disables the width; on again enables it.
  Toggle(List("Fineopt"), 2);
  QCOMPARE(Value(kFine, "OptimizeLines"), std::optional<QString>("0"));
  for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(up),
                     static_cast<QWidget*>(down), dlg_->findChild<QWidget*>("lWraplimit")})
    QVERIFY(!w->isEnabled());
  Toggle(List("Fineopt"), 2);
  QVERIFY(edit->isEnabled());
  // Turning it back on re-enables the field and leaves the stored width at 30.
  QCOMPARE(Value(kFine, "WordWrap"), std::optional<QString>("30"));
}

void OptionsAssistantTest::SafePresetAnsweredNoChangesNothing() {
  fakes::ProgramFixture::WriteFile(
      fx_->IniPath(), "[Tag Options]\nSTRONGtoB=1\n[Fine Tuning]\nStandardizeChars=1\n");
  dlg_ = Open();
  const QByteArray before = Ini();
  // The safe preset asks first; answering No must leave the file and the lists exactly as they
  // were.
  fx_->messages.Answer(app::kAnswerNo);
  QTest::mouseClick(Button("Picksafe"), Qt::LeftButton);
  QCOMPARE(fx_->messages.boxes.size(), size_t{1});
  const fakes::Box& box = fx_->messages.boxes.front();
  QCOMPARE(box.caption, QStringLiteral("About to reset all options"));
  QCOMPARE(box.text, QStringLiteral("Reset all options to the \"safe\" optimization set?"));
  QCOMPARE(box.icon, app::BoxIcon::kQuestion);
  QCOMPARE(box.buttons, app::BoxButtons::kYesNo);
  QCOMPARE(Ini(), before);
  QCOMPARE(List("HOpt")->State(0), CheckState::kChecked);
  // Item 9 is one the safe preset would check, yet it is still unchecked after No.
  QCOMPARE(List("HOpt")->State(9), CheckState::kUnchecked);
}

void OptionsAssistantTest::PresetsWriteTheEngineTagPreset_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("mode");
  QTest::addColumn<QList<int>>("checked");
  // Mode 18 is the safe preset, checking items 9, 13 and 16. Mode 19 is the maximum preset,
  // checking every item but 8 and 14.
  QTest::newRow("safe") << "Picksafe" << 18 << QList<int>{9, 13, 16};
  QList<int> all;
  for (int i = 0; i < 18; ++i) {
    if (i != 8 && i != 14) all << i;
  }
  QTest::newRow("maximum") << "Pickmax" << 19 << all;
}

void OptionsAssistantTest::PresetsWriteTheEngineTagPreset() {
  QFETCH(QString, button);
  QFETCH(int, mode);
  QFETCH(QList<int>, checked);
  // The starting file sets items the presets change: NoDTD and StripClosingP on, ShortSpecials off
  // and the font tag option on.
  const QByteArray ini =
      "[General Options]\nUsedOnce=1\n[Tag Options]\nNoDTD=1\nStripClosingP=1\nShortSpecials=0\n"
      "MSNSOnly=1\n[Fine Tuning]\nStandardizeChars=2\nUseISOTag=0\n"
      "[Script block options]\nASPBlocks=1\n";
  fakes::ProgramFixture::WriteFile(fx_->IniPath(), ini);
  dlg_ = Open();
  // What the engine's preset makes of the same file, and the entity item
  // stored to match what the list shows.
  const QString reference = fx_->Path(QStringLiteral("reference.ini"));
  // The reference copy is taken after opening, because opening writes values back.
  fakes::ProgramFixture::WriteFile(reference, Ini());
  const QByteArray native = QFile::encodeName(reference);
  QVERIFY(WriteSwitchTemplate(native.constData(), static_cast<uint8_t>(mode)));
  // ShortSpecials forced to 1 in the reference, since both presets show item 13 checked.
  QVERIFY(platform::WriteProfileString(native.toStdString(), kTag, "ShortSpecials", "1"));

  // Only the safe preset asks; the maximum preset shows no box.
  if (mode == 18) fx_->messages.Answer(app::kAnswerYes);
  // The preset must redraw the list without a single StateChanged signal.
  QSignalSpy changed(List("HOpt"), &CheckListBox::StateChanged);
  QTest::mouseClick(Button(button.toLatin1().constData()), Qt::LeftButton);
  // The file must equal the engine's own preset applied to the same starting file, plus the
  // ShortSpecials line.
  QCOMPARE(Ini(), fakes::ProgramFixture::ReadFile(reference));
  QCOMPARE(changed.size(), 0);
  QList<int> shown;
  for (int i = 0; i < 18; ++i) {
    if (List("HOpt")->State(i) == CheckState::kChecked) shown << i;
  }
  QCOMPARE(shown, checked);
  // The presets turn the font tag option off; the check box says so.
  QVERIFY(!dlg_->findChild<QCheckBox*>(QStringLiteral("NSMS"))->isChecked());

  // The next opening shows the same: the entity page is on.
  dlg_.reset();
  dlg_ = Open();
  for (int i = 0; i < 18; ++i)
    QCOMPARE(List("HOpt")->State(i) == CheckState::kChecked, checked.contains(i));
  // Item 13 is on, so Next from pWiz1 leads to the entity page.
  Button("bNext")->click();
  QCOMPARE(dlg_->CurrentPage(), QStringLiteral("pWiz1a"));
}

void OptionsAssistantTest::EscapeFollowsTheCloseOnEscSetting_data() {
  QTest::addColumn<bool>("close_on_escape");
  QTest::addColumn<bool>("close_box");
  QTest::addColumn<QStringList>("pages");  // after each Esc, "" once closed
  // Off, the first Esc closes. On, Esc acts as Next, from pWiz1 to pWiz2 (no entity or font
  // items), then pWiz3, then closes. The close box closes even with the setting on.
  QTest::newRow("off: Esc closes") << false << false << QStringList{""};
  QTest::newRow("on: Esc is Next") << true << false << QStringList{"pWiz2", "pWiz3", ""};
  QTest::newRow("on: the close box closes") << true << true << QStringList{""};
}

void OptionsAssistantTest::EscapeFollowsTheCloseOnEscSetting() {
  QFETCH(bool, close_on_escape);
  QFETCH(bool, close_box);
  QFETCH(QStringList, pages);
  fakes::ProgramFixture::WriteFile(fx_->IniPath(), "[Fine Tuning]\nStandardizeChars=1\n");
  app::AppSettings.CloseOnEscape = close_on_escape;
  dlg_ = Open();
  const QByteArray before = Ini();
  // Esc reaches the assistant from inside a list as well.
  List("HOpt")->setFocus();
  for (const QString& page : pages) {
    if (close_box)
      dlg_->close();
    else
      QTest::keyClick(page == pages.first() ? static_cast<QWidget*>(List("HOpt")) : dlg_.get(),
                      Qt::Key_Escape);
    QCOMPARE(dlg_->isVisible(), !page.isEmpty());
    if (!page.isEmpty()) QCOMPARE(dlg_->CurrentPage(), page);
  }
  // Neither Esc nor the close box may write anything.
  QCOMPARE(Ini(), before);
}

void OptionsAssistantTest::HelpAndHints() {
  fakes::ProgramFixture::WriteFile(fx_->IniPath(), "[Fine Tuning]\nStandardizeChars=1\n");
  dlg_ = Open();
  // Help on pWiz1 gives 420000. With no entity or font items stored, Next leads to pWiz2, whose
  // help is 422000.
  QTest::mouseClick(Button("bHelp"), Qt::LeftButton);
  Button("bNext")->click();
  QTest::mouseClick(Button("bHelp"), Qt::LeftButton);
  QCOMPARE(fx_->help.calls.size(), size_t{2});
  QCOMPARE(fx_->help.calls.at(0).context, 420000);
  QCOMPARE(fx_->help.calls.at(1).context, 422000);
  // Help is given the dialog as its owner.
  QCOMPARE(fx_->help.calls.at(1).owner, dlg_.get());

  auto* hints = dlg_->findChild<QCheckBox*>(QStringLiteral("HintsOn"));
  QVERIFY(!hints->toolTip().isEmpty());
  // Clicked near the left edge, on the check indicator. Hints are program-wide, and closing the
  // assistant turns them off again.
  QTest::mouseClick(hints, Qt::LeftButton, {}, QPoint(6, hints->height() / 2));
  QVERIFY(app::HintsEnabled());
  dlg_->close();
  QVERIFY(!app::HintsEnabled());
}

// A settings file that cannot be written: the user hears of it once, not
// for every click.
void OptionsAssistantTest::FailedWriteIsReportedOnce() {
  // A directory stands where the settings file should be, so every write fails.
  const QString folder = fx_->Path(QStringLiteral("not-a-file"));
  QVERIFY(QDir().mkpath(folder));
  app::AppSettings.OptionSource = folder;
  dlg_ = Open(false);  // writes the entity level back
  QCOMPARE(fx_->messages.boxes.size(), size_t{1});
  QCOMPARE(fx_->messages.boxes.front().icon, app::BoxIcon::kError);
  QVERIFY(fx_->messages.boxes.front().text.contains(folder));
  // Two more writes fail, one in HOpt and one in SOpt, but no further box appears.
  Toggle(List("HOpt"), 0);
  Toggle(List("SOpt"), 1);
  QCOMPARE(fx_->messages.boxes.size(), size_t{1});
}

// The switch set in the assistant is the one the engine compresses with.
void OptionsAssistantTest::StrongToBoldReachesTheEngine() {
  fakes::ProgramFixture::WriteFile(fx_->IniPath(), "[General Options]\nUsedOnce=1\n");
  const QByteArray document = "<html><body><p><strong>Hello</strong> world</p></body></html>\n";
  // Each run writes the same page again and reads the compression settings from the current file.
  // It then compresses the page in place, with one path for all three arguments, and returns the
  // result.
  auto compress = [&]() {
    const QString path = fx_->Path(QStringLiteral("page.html"));
    fakes::ProgramFixture::WriteFile(path, document);
    const QByteArray native = QFile::encodeName(path);
    int32_t error = -1;
    if (!ReadCompressionParams(app::NativePath(app::AppSettings.OptionSource).constData(), &error))
      qWarning("options not read: %d", error);
    SetCompressionMode(1, 0, 0);
    CompressHTMLFile(native.constData(), native.constData(), native.constData());
    return fakes::ProgramFixture::ReadFile(path);
  };
  // With no STRONGtoB key stored, the first run keeps <strong>.
  QVERIFY(compress().contains("<strong>"));

  dlg_ = Open();
  CheckListBox* list = List("HOpt");
  QCOMPARE(list->Items().Get(0), QStringLiteral("<STRONG> to <B>"));
  // A click half a row in from the left of row 0 lands on its check area, ticking item 0.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    QPoint(list->ItemHeight() / 2, list->ItemHeight() / 2));
  QCOMPARE(list->State(0), CheckState::kChecked);
  // With no entity or font items there are three pages, so the third Next is Close.
  QTest::mouseClick(Button("bNext"), Qt::LeftButton);
  QTest::mouseClick(Button("bNext"), Qt::LeftButton);
  QTest::mouseClick(Button("bNext"), Qt::LeftButton);
  QVERIFY(!dlg_->isVisible());
  dlg_.reset();

  const QByteArray compressed = compress();
  QVERIFY2(compressed.contains("<B>Hello</B>"), compressed.constData());
  // After the assistant stores the switch, no lowercase "strong" is left, not even in the closing
  // tag.
  QVERIFY(!compressed.contains("strong"));
}

QTEST_MAIN(OptionsAssistantTest)
#include "options_assistant_test.moc"
