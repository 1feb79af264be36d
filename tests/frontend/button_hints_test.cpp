// Every window with a "Hints" box gives each of its buttons a hint, so that
// with hints on no button is left unexplained; and hints come up after the
// program's own short pause.

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <map>
#include <memory>

#include "app_settings.h"
#include "asp_assistant.h"
#include "batch_job.h"
#include "fake_services.h"
#include "files_list_builder.h"
#include "hints.h"
#include "main_window.h"
#include "options_assistant.h"
#include "user_options.h"
#include "zip_repacker.h"

using fakes::ProgramFixture;

class ButtonHintsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ProgramFixture> fx_;

  // Builds the window named by a data row; the `HTMLgauge` case first writes a one-page site and a
  // files list naming it, and sets the list flag, so that window has a list to open. An unknown
  // name reaches `qFatal`, which ends the run, so a row added to the data table without a branch
  // here fails loudly instead of yielding a null window.
  std::unique_ptr<QWidget> Make(const QString& window) {
    if (window == QLatin1String("MainMnu")) return std::make_unique<app::MainMnu>();
    if (window == QLatin1String("HTMLgauge")) {
      const QString doc = fx_->Path(QStringLiteral("site/index.htm"));
      ProgramFixture::WriteFile(doc, "<p>x</p>");
      app::CurrentFile = fx_->Path(QStringLiteral("site.lst"));
      // The list holds the page path in file-name encoding, ended by CR LF.
      ProgramFixture::WriteFile(app::CurrentFile, QFile::encodeName(doc) + "\r\n");
      app::AppSettings.IsFilesList = true;
      return std::make_unique<app::HTMLgauge>();
    }
    if (window == QLatin1String("WizTagOpts")) return std::make_unique<app::WizTagOpts>();
    if (window == QLatin1String("UserOptions")) return std::make_unique<app::UserOptions>();
    if (window == QLatin1String("ProjFilePick"))
      return std::make_unique<app::ProjFilePick>(nullptr, [](const QString&) {});
    if (window == QLatin1String("ASPWiz2")) return std::make_unique<app::ASPWiz2>();
    if (window == QLatin1String("ZipRepacker")) return std::make_unique<app::ZipRepacker>();
    qFatal("no window %s", qPrintable(window));
  }

 private slots:
  // Each test gets a fresh fixture and settings loaded from an ini file written just before, so no
  // run depends on settings left by another.
  void init() {
    fx_ = std::make_unique<ProgramFixture>();
    ProgramFixture::WriteFile(fx_->IniPath(), "[General Options]\nUsedOnce=1\n");
    QVERIFY(app::LoadSettings());
  }
  void cleanup() {
    // Hints are switched back off before the fixture goes, so a test that turned them on cannot
    // change the next one.
    app::SetHintsEnabled(false);
    fx_.reset();
  }

  void everyButtonHasAHint_data() {
    QTest::addColumn<QString>("window");
    // Each name here must have a matching branch in `Make`.
    for (const char* window : {"MainMnu", "HTMLgauge", "WizTagOpts", "UserOptions", "ProjFilePick",
                               "ASPWiz2", "ZipRepacker"})
      QTest::newRow(window) << QString::fromLatin1(window);
  }
  void everyButtonHasAHint() {
    QFETCH(QString, window);
    std::unique_ptr<QWidget> shown = Make(window);
    // Only windows that carry a `HintsOn` box are checked.
    QVERIFY(shown->findChild<QAbstractButton*>(QStringLiteral("HintsOn")) != nullptr);
    int buttons = 0;
    for (QAbstractButton* button : shown->findChildren<QAbstractButton*>()) {
      // Check boxes and radios are explained where their window says so;
      // a button that is never shown needs no hint.
      if (qobject_cast<QPushButton*>(button) == nullptr &&
          qobject_cast<QToolButton*>(button) == nullptr)
        continue;
      // `isHidden` is true only for a button that was explicitly hidden, so buttons of a window
      // not yet shown still count.
      if (button->isHidden()) continue;
      ++buttons;
      // An unnamed button is reported by its parent; in a frame named `bar` it reads "bar's
      // button". Every button found has a parent, since it is a child of `shown`.
      const QString name = button->objectName().isEmpty()
                               ? button->parent()->objectName() + QStringLiteral("'s button")
                               : button->objectName();
      // A hint made only of spaces counts as missing.
      QVERIFY2(!button->toolTip().trimmed().isEmpty(), qPrintable(name));
    }
    // More than one checked button must be found, so a window whose buttons were all skipped
    // cannot pass with nothing tested.
    QVERIFY(buttons > 1);
  }

  void undoHintNamesItsCondition() {
    app::MainMnu window;
    const QString hint = window.findChild<QAbstractButton*>(QStringLiteral("bbUndo"))->toolTip();
    QVERIFY2(hint.contains(QStringLiteral("most recently compressed file")), qPrintable(hint));
    QVERIFY2(hint.contains(QStringLiteral("provided the backup was not compressed itself")),
             qPrintable(hint));
  }

  void fileBoxButtonsOfTheBuilderHaveHints() {
    app::ProjFilePick builder(nullptr, [](const QString&) {});
    for (const char* name : {"bAdd", "bDrop"}) {
      auto* button = builder.findChild<QPushButton*>(QLatin1String(name));
      QVERIFY(button->text().isEmpty());  // an arrow only: the hint says what it does
      QVERIFY2(!button->toolTip().isEmpty(), name);
    }
  }

  // Hints come up 100 ms after the pointer rests on a control.
  void hintPause() {
    app::InstallHintFilter();
    // The global style is checked first, then a button's own style, since a widget can carry a
    // style of its own.
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 100);
    app::MainMnu window;
    QCOMPARE(window.findChild<QWidget*>(QStringLiteral("bbUndo"))
                 ->style()
                 ->styleHint(QStyle::SH_ToolTip_WakeUpDelay),
             100);
  }
};

QTEST_MAIN(ButtonHintsTest)
#include "button_hints_test.moc"
