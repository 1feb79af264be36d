// Names are kept one a line, in the settings file and in files lists: every
// way a window takes a name refuses one with a line break, with one box that
// names it, and leaves every file as it was. A name that comes by a drop is
// refused at once, and its box comes after the drop.

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>

#include "app_settings.h"
#include "asp_assistant.h"
#include "batch_job.h"
#include "ellipsis_edit.h"
#include "fake_services.h"
#include "files_list_builder.h"
#include "main_window.h"
#include "user_options.h"

using fakes::ProgramFixture;

namespace {

// Every file under `root` with its bytes, so that a refusal can be shown to
// have written nothing anywhere.
std::map<QString, QByteArray> Tree(const QString& root) {
  std::map<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[path] = ProgramFixture::ReadFile(path);
  }
  return files;
}

}  // namespace

class LineBreakNamesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ProgramFixture> fx_;
  std::unique_ptr<QWidget> window_;
  QString evil_;  // a file whose name holds line breaks

  template <typename T>
  T* Child(const char* name) {
    T* child = window_->findChild<T*>(QLatin1String(name));
    if (child == nullptr) qFatal("no widget %s", name);
    return child;
  }

  std::unique_ptr<QWidget> Make(const QString& window) {
    if (window == QLatin1String("MainMnu")) return std::make_unique<app::MainMnu>();
    if (window == QLatin1String("ProjFilePick")) {
      // The builder opens in the folder that holds the file.
      app::ini::WriteString("General Options", "LastDirectory", QFileInfo(evil_).absolutePath());
      return std::make_unique<app::ProjFilePick>(nullptr, [](const QString&) {});
    }
    if (window == QLatin1String("UserOptions")) {
      app::AppSettings.AppendReports = true;
      return std::make_unique<app::UserOptions>();
    }
    if (window == QLatin1String("ASPWiz2")) {
      const QString page = fx_->Path(QStringLiteral("site/default.asp"));
      ProgramFixture::WriteFile(page, "<html><% x = 1 %></html>\r\n");
      app::ini::WriteString("ASP Options", "LastASPFile", page);
      app::OutputDir = fx_->Path(QStringLiteral("site"));
      app::AppSettings.ExpertMode = true;
      return std::make_unique<app::ASPWiz2>();
    }
    if (window == QLatin1String("HTMLgauge")) {
      const QString doc = fx_->Path(QStringLiteral("site/index.htm"));
      ProgramFixture::WriteFile(doc, "<p>x</p>");
      app::CurrentFile = fx_->Path(QStringLiteral("site.lst"));
      ProgramFixture::WriteFile(app::CurrentFile, QFile::encodeName(doc) + "\r\n");
      app::AppSettings.IsFilesList = true;
      return std::make_unique<app::HTMLgauge>();
    }
    qFatal("no window %s", qPrintable(window));
  }

  // The name is chosen in the file dialog that the button opens.
  void Choose(QAbstractButton* button) {
    fx_->file_dialogs.Next(evil_);
    button->click();
    QCOMPARE(fx_->file_dialogs.calls.size(), size_t{1});
  }
  void ChooseFor(const char* edit) { Choose(Child<controls::ElipsisEdit>(edit)->ElipsisButton()); }

  // Drops the file on `target`: the drop is refused at once, with no box
  // while the drop event runs; the box comes after.
  void DropOn(QObject* target, bool straight_to_event = false) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(evil_)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    if (straight_to_event) {
      // Without a drag in progress the application has no drop target to
      // hand the event to.
      target->event(&drop);
    } else {
      QApplication::sendEvent(target, &enter);
      QApplication::sendEvent(target, &drop);
    }
    QVERIFY(!drop.isAccepted());
    QVERIFY(fx_->messages.boxes.empty());
    QCoreApplication::processEvents();
  }

  void Enter(const QString& entry) {
    if (entry == QLatin1String("drop on the current file")) {
      DropOn(Child<QLineEdit>("eCurFile"));
    } else if (entry == QLatin1String("output folder")) {
      QVERIFY(QDir().mkpath(evil_ + QStringLiteral(".d")));
      fx_->file_dialogs.Next(evil_ + QStringLiteral(".d"));
      Child<QPushButton>("bFolder")->click();
    } else if (entry == QLatin1String("output folder typed")) {
      QLineEdit* edit = Child<QLineEdit>("eOutDir");
      edit->setFocus();
      edit->setText(evil_);
      Child<QPushButton>("bQuit")->setFocus();
    } else if (entry == QLatin1String("default browser")) {
      QFile::setPermissions(evil_, QFile::permissions(evil_) | QFile::ExeOwner);
      fx_->file_dialogs.Next(evil_);
      window_->findChild<QAction*>(QStringLiteral("mB4"))->trigger();
    } else if (entry == QLatin1String("drop")) {
      DropOn(window_.get(), true);
    } else if (entry == QLatin1String("add from the file box")) {
      auto* files = Child<QListWidget>("FLB1");
      const QList<QListWidgetItem*> found =
          files->findItems(QFileInfo(evil_).fileName(), Qt::MatchExactly);
      QCOMPARE(found.size(), 1);
      found.first()->setSelected(true);
      Child<QPushButton>("bAdd")->click();
    } else if (entry == QLatin1String("save list as")) {
      fx_->file_dialogs.Next(evil_ + QStringLiteral(".lst"));
      Child<QPushButton>("bSaveAs")->click();
    } else if (entry == QLatin1String("page") || entry == QLatin1String("report")) {
      ChooseFor(entry == QLatin1String("page") ? "eASPName" : "eReport");
    } else if (entry == QLatin1String("output folder ...") ||
               entry == QLatin1String("include folder ...")) {
      QVERIFY(QDir().mkpath(evil_ + QStringLiteral(".d")));
      evil_ += QStringLiteral(".d");
      Choose(Child<controls::ElipsisEdit>(entry.startsWith(QLatin1String("output")) ? "eASPout"
                                                                                    : "eSSIOut")
                 ->ElipsisButton());
    } else if (entry == QLatin1String("editor") || entry == QLatin1String("appended report")) {
      QFile::setPermissions(evil_, QFile::permissions(evil_) | QFile::ExeOwner);
      ChooseFor(entry == QLatin1String("editor") ? "eEditor" : "eReportName");
    } else {
      qFatal("no entry %s", qPrintable(entry));
    }
  }

  // What the window shows in its edits and lists.
  QStringList Shown() const {
    QStringList shown;
    for (const QLineEdit* edit : window_->findChildren<QLineEdit*>())
      shown << edit->objectName() + QLatin1Char('=') + edit->text();
    for (const QListWidget* list : window_->findChildren<QListWidget*>())
      for (int row = 0; row < list->count(); ++row)
        shown << list->objectName() + QLatin1Char(':') + list->item(row)->text();
    return shown;
  }

 private slots:
  void init() {
    fx_ = std::make_unique<ProgramFixture>();
    // Documents go to an output folder, so that folder can be chosen.
    ProgramFixture::WriteFile(fx_->IniPath(),
                              "[General Options]\r\nUsedOnce=1\r\n"
                              "[Backup Options]\r\nCompressSource=0\r\n");
    QVERIFY(app::LoadSettings());
    evil_ = fx_->Path(QStringLiteral("site/evil\n[General Options]\nUsedOnce=0\r.htm"));
    ProgramFixture::WriteFile(evil_, "<p>x</p>");
  }
  void cleanup() {
    window_.reset();
    QVERIFY2(!fx_->messages.unexpected, "a question nobody expected");
    fx_.reset();
  }

  void everyEntryRefusesTheName_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("entry");
    const std::pair<const char*, const char*> rows[] = {
        {"MainMnu", "drop on the current file"},
        {"MainMnu", "output folder"},
        {"MainMnu", "output folder typed"},
        {"MainMnu", "default browser"},
        {"ProjFilePick", "drop"},
        {"ProjFilePick", "add from the file box"},
        {"ProjFilePick", "save list as"},
        {"UserOptions", "editor"},
        {"UserOptions", "appended report"},
        {"ASPWiz2", "page"},
        {"ASPWiz2", "output folder ..."},
        {"ASPWiz2", "include folder ..."},
        {"HTMLgauge", "report"},
    };
    for (const auto& [window, entry] : rows)
      QTest::addRow("%s, %s", window, entry)
          << QString::fromLatin1(window) << QString::fromLatin1(entry);
  }
  void everyEntryRefusesTheName() {
    QFETCH(QString, window);
    QFETCH(QString, entry);
    window_ = Make(window);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    const QStringList shown = Shown();
    const std::map<QString, QByteArray> files = Tree(fx_->root.path());

    Enter(entry);

    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    const fakes::Box& box = fx_->messages.boxes.front();
    QCOMPARE(box.caption, QStringLiteral("Illegal file name"));
    QCOMPARE(box.icon, app::BoxIcon::kError);
    QCOMPARE(box.owner, window_.get());
    QVERIFY2(box.text.contains(QStringLiteral("evil\u23CE[General Options]\u23CEUsedOnce=0\u23CE")),
             qPrintable(box.text));
    QCOMPARE(Shown(), shown);
    // Nothing written: not the settings file, not a list, not a folder.
    QVERIFY(Tree(fx_->root.path()) == files);
    QVERIFY(!QFileInfo::exists(evil_ + QStringLiteral(".lst")));
  }
};

QTEST_MAIN(LineBreakNamesTest)
#include "line_break_names_test.moc"
