/*
 * Exercises DropWatch. It is pointed at a widget with setWatchControl and, while enabled, makes
 * that widget accept drops. It takes drops that carry local file URLs and reports them, with the
 * drop point and the file names, through FilesDropped, or through FilesRefused when an accept test
 * turns them down. The answer to a drop is given during the drop event itself, but the signal only
 * arrives once the event loop runs. Each test gets a fresh window holding a line edit and a plain
 * widget, built in init and deleted in cleanup.
 */
#include "drop_watch.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>

using controls::DropWatch;

namespace {

// Drags the URLs over the widget and drops them at pos, as the desktop does,
// then lets the reports that follow a drop arrive; returns whether the drop
// was accepted.
bool DropOn(QWidget* target, const QList<QUrl>& urls, QPoint pos, const QString& text = QString()) {
  // The mime data lives on the stack and both events point to it, so it must outlive them; it
  // does, because everything ends inside this function.
  QMimeData data;
  data.setUrls(urls);
  // A null text adds no text format, so the drop carries URLs only.
  if (!text.isNull()) data.setText(text);
  // Drag enter comes before the drop, as it does in a real drag.
  QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // Lets reports queued during the drop be delivered, so callers can check their spies right away.
  QCoreApplication::processEvents();
  return drop.isAccepted();
}

QList<QUrl> Files(const QStringList& names) {
  QList<QUrl> urls;
  for (const QString& name : names) urls.append(QUrl::fromLocalFile(name));
  return urls;
}

}  // namespace

// window_ owns both child widgets, so edit_ and other_ are only valid between init and cleanup.
class DropWatchTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ReportsLocalFilesOnceInOrder_data();
  void ReportsLocalFilesOnceInOrder();
  void DisabledWatcherReportsNothing();
  void NamesComeFromTheDecoderWhenOneIsSet();
  void ConsumesTheDropsItReports();
  void AnswersAtOnceAndReportsAfterTheDrop_data();
  void AnswersAtOnceAndReportsAfterTheDrop();
  void NoReportAfterTheWatcherIsGone();
  void SettingTheSameControlChangesNothing();
  void MovesToAnotherControl();
  void StopsWhenEitherSideIsDestroyed();

 private:
  std::unique_ptr<QWidget> window_;
  QLineEdit* edit_ = nullptr;
  QWidget* other_ = nullptr;
};

// Runs before each test and each data row, so acceptDrops settings from one test never carry into
// the next.
void DropWatchTest::init() {
  window_ = std::make_unique<QWidget>();
  edit_ = new QLineEdit(window_.get());
  edit_->setObjectName(QStringLiteral("eCurFile"));
  edit_->setGeometry(10, 10, 200, 24);
  other_ = new QWidget(window_.get());
  other_->setObjectName(QStringLiteral("pOther"));
  other_->setGeometry(10, 50, 200, 100);
  window_->resize(240, 170);
  window_->show();
}

// Deleting the window deletes its children too; edit_ and other_ dangle until the next init.
void DropWatchTest::cleanup() {
  window_.reset();
}

void DropWatchTest::ReportsLocalFilesOnceInOrder_data() {
  QTest::addColumn<QList<QUrl>>("urls");
  QTest::addColumn<QStringList>("expected");
  // The order is not alphabetical, so a sorted report would fail; one path has a space.
  const QStringList three = {QStringLiteral("/tmp/b.html"), QStringLiteral("/tmp/a dir/c.htm"),
                             QStringLiteral("/home/u/a.html")};
  QTest::newRow("three files, shell order kept") << Files(three) << three;
  // "/tmp/" plus 295 characters makes a 300-character name.
  const QString longName = QStringLiteral("/tmp/") + QString(295, QLatin1Char('n'));
  QTest::newRow("300-character name kept whole") << Files({longName}) << QStringList{longName};
  // A drop with no local file gives no signal at all, not one with an empty list.
  QTest::newRow("only a web address")
      << QList<QUrl>{QUrl(QStringLiteral("http://example.com/a.html"))} << QStringList();
  QTest::newRow("web address among files")
      << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/x.html")),
                     QUrl(QStringLiteral("https://example.com/y.html")),
                     QUrl::fromLocalFile(QStringLiteral("/tmp/z.html"))}
      << QStringList{QStringLiteral("/tmp/x.html"), QStringLiteral("/tmp/z.html")};
  QTest::newRow("non-ASCII name") << Files({QStringLiteral("/tmp/d\u00e9j\u00e0 vu.html")})
                                  << QStringList{QStringLiteral("/tmp/d\u00e9j\u00e0 vu.html")};
}

// The return value of DropOn is ignored here, so whether a web-only drop is accepted is not
// checked.
void DropWatchTest::ReportsLocalFilesOnceInOrder() {
  QFETCH(QList<QUrl>, urls);
  QFETCH(QStringList, expected);
  DropWatch watch;
  watch.setEnabled(true);
  watch.setWatchControl(edit_);
  QSignalSpy dropped(&watch, &DropWatch::FilesDropped);

  DropOn(edit_, urls, QPoint(7, 9));
  if (expected.isEmpty()) {
    QCOMPARE(dropped.count(), 0);
    return;
  }
  QCOMPARE(dropped.count(), 1);
  // Argument 0 of the signal is the drop point and argument 1 is the list of names.
  QCOMPARE(dropped.at(0).at(0).toPoint(), QPoint(7, 9));
  QCOMPARE(dropped.at(0).at(1).toStringList(), expected);
}

// The program reads names its own way (bytes that are no UTF-8 kept); web
// addresses still never reach the decoder.
void DropWatchTest::NamesComeFromTheDecoderWhenOneIsSet() {
  // The decoder returns the path still percent-encoded, so the %E9 byte shows up unchanged in the
  // report.
  DropWatch watch;
  watch.setEnabled(true);
  watch.setWatchControl(edit_);
  QList<QUrl> asked;
  watch.setFileNameDecoder([&asked](const QUrl& url) {
    asked.append(url);
    return QStringLiteral("decoded:") + url.path(QUrl::FullyEncoded);
  });
  QSignalSpy dropped(&watch, &DropWatch::FilesDropped);
  // fromEncoded keeps the raw byte %E9, which is not valid UTF-8 on its own.
  const QUrl latin1 = QUrl::fromEncoded("file:///tmp/caf%E9.htm");
  QVERIFY(
      DropOn(edit_, {latin1, QUrl(QStringLiteral("https://example.com/y.html"))}, QPoint(2, 2)));
  QCOMPARE(dropped.count(), 1);
  QCOMPARE(dropped.at(0).at(1).toStringList(),
           QStringList{QStringLiteral("decoded:/tmp/caf%E9.htm")});
  // The decoder may be called more than once, but only ever with the file URL.
  QVERIFY(!asked.isEmpty());
  for (const QUrl& url : asked) QCOMPARE(url, latin1);
}

void DropWatchTest::DisabledWatcherReportsNothing() {
  DropWatch watch;
  // A new watcher starts disabled.
  QVERIFY(!watch.Enabled());
  watch.setWatchControl(other_);
  QSignalSpy dropped(&watch, &DropWatch::FilesDropped);
  const QList<QUrl> files = Files({QStringLiteral("/tmp/a.html")});

  // A plain QWidget starts with acceptDrops off; from here on it follows the watcher's enabled
  // flag.
  QVERIFY(!other_->acceptDrops());
  QVERIFY(!DropOn(other_, files, QPoint(1, 1)));
  QCOMPARE(dropped.count(), 0);

  watch.setEnabled(true);
  QVERIFY(other_->acceptDrops());
  QVERIFY(DropOn(other_, files, QPoint(1, 1)));
  QCOMPARE(dropped.count(), 1);

  watch.setEnabled(false);
  QVERIFY(!other_->acceptDrops());
  QVERIFY(!DropOn(other_, files, QPoint(1, 1)));
  QCOMPARE(dropped.count(), 1);
}

void DropWatchTest::ConsumesTheDropsItReports() {
  // Desktops send the path as text too; the edit must not paste it.
  DropWatch watch;
  watch.setEnabled(true);
  watch.setWatchControl(edit_);
  QSignalSpy dropped(&watch, &DropWatch::FilesDropped);

  // The drop carries the path both as a URL and as text. It is accepted and reported, and the
  // edit's text stays empty.
  QVERIFY(DropOn(edit_, Files({QStringLiteral("/tmp/a.html")}), QPoint(5, 5),
                 QStringLiteral("file:///tmp/a.html")));
  QCOMPARE(dropped.count(), 1);
  QCOMPARE(edit_->text(), QString());

  // Plain text is still the edit's own business.
  DropOn(edit_, {}, QPoint(5, 5), QStringLiteral("typed"));
  QCOMPARE(dropped.count(), 1);
  QCOMPARE(edit_->text(), QStringLiteral("typed"));
}

void DropWatchTest::AnswersAtOnceAndReportsAfterTheDrop_data() {
  QTest::addColumn<int>("test");  // -1 none set, 0 turns down, 1 takes
  QTest::addColumn<bool>("taken");
  QTest::newRow("no accept test") << -1 << true;
  QTest::newRow("accept test takes it") << 1 << true;
  QTest::newRow("accept test turns it down") << 0 << false;
}

// The program that started the drag waits for the drop's answer, so a box
// inside the drop would hold it: the answer comes at once, the report after
// the drop event has returned.
void DropWatchTest::AnswersAtOnceAndReportsAfterTheDrop() {
  QFETCH(int, test);
  QFETCH(bool, taken);
  DropWatch watch;
  watch.setEnabled(true);
  watch.setWatchControl(edit_);
  QStringList tested;
  if (test >= 0) {
    watch.setAcceptTest([&tested, test](const QStringList& files) {
      tested = files;
      return test == 1;
    });
  }
  QSignalSpy dropped(&watch, &DropWatch::FilesDropped);
  QSignalSpy refused(&watch, &DropWatch::FilesRefused);
  const QStringList names = {QStringLiteral("/tmp/a.html"), QStringLiteral("/tmp/b.html")};

  // The events are sent by hand, not through DropOn, so the state can be checked before the event
  // loop runs.
  QMimeData data;
  data.setUrls(Files(names));
  data.setText(QStringLiteral("file:///tmp/a.html"));
  QDragEnterEvent enter(QPoint(4, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit_, &enter);
  QDropEvent drop(QPointF(4, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit_, &drop);
  // The answer is set inside sendEvent; a refused drop ends with IgnoreAction.
  QCOMPARE(drop.isAccepted(), taken);
  QCOMPARE(drop.dropAction(), taken ? Qt::CopyAction : Qt::IgnoreAction);
  // Neither signal has fired yet; reports wait for the event loop.
  QCOMPARE(dropped.count() + refused.count(), 0);
  // The accept test sees the names in the order they were dropped.
  if (test >= 0) QCOMPARE(tested, names);

  // Now exactly one of the two signals fires, carrying the point and the names.
  QCoreApplication::processEvents();
  QSignalSpy& reported = taken ? dropped : refused;
  QCOMPARE(reported.count(), 1);
  QCOMPARE(reported.at(0).at(0).toPoint(), QPoint(4, 6));
  QCOMPARE(reported.at(0).at(1).toStringList(), names);
  QCOMPARE((taken ? refused : dropped).count(), 0);
  // A refused drop is still the watcher's: the edit pastes nothing.
  QCOMPARE(edit_->text(), QString());
}

// A watcher gone before its report was due reports nothing.
void DropWatchTest::NoReportAfterTheWatcherIsGone() {
  // Kept on the heap so it can be destroyed between the drop and the event loop.
  auto watch = std::make_unique<DropWatch>();
  watch->setEnabled(true);
  watch->setWatchControl(other_);
  int reports = 0;
  connect(watch.get(), &DropWatch::FilesDropped, this, [&reports] { ++reports; });
  QMimeData data;
  data.setUrls(Files({QStringLiteral("/tmp/a.html")}));
  QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(other_, &enter);
  QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(other_, &drop);
  QVERIFY(drop.isAccepted());
  // The drop was already accepted; the report still pending is dropped along with the watcher.
  watch.reset();
  QCoreApplication::processEvents();
  QCOMPARE(reports, 0);
}

// Setting the same control twice must still give one report per drop, not two, and acceptDrops
// stays on.
void DropWatchTest::SettingTheSameControlChangesNothing() {
  DropWatch watch;
  watch.setEnabled(true);
  watch.setWatchControl(other_);
  watch.setWatchControl(other_);
  QSignalSpy dropped(&watch, &DropWatch::FilesDropped);

  QVERIFY(DropOn(other_, Files({QStringLiteral("/tmp/a.html")}), QPoint(3, 4)));
  QCOMPARE(dropped.count(), 1);
  QVERIFY(other_->acceptDrops());
  QCOMPARE(watch.WatchControl(), other_);
}

void DropWatchTest::MovesToAnotherControl() {
  DropWatch watch;
  watch.setEnabled(true);
  watch.setWatchControl(other_);
  QSignalSpy dropped(&watch, &DropWatch::FilesDropped);
  const QList<QUrl> files = Files({QStringLiteral("/tmp/a.html")});

  // Moving to another control gives the old one back its own acceptDrops setting, which is off for
  // a plain widget.
  watch.setWatchControl(edit_);
  QCOMPARE(watch.WatchControl(), edit_);
  QVERIFY(!other_->acceptDrops());  // its own setting is back
  QVERIFY(!DropOn(other_, files, QPoint(3, 4)));
  QCOMPARE(dropped.count(), 0);

  QVERIFY(DropOn(edit_, files, QPoint(12, 6)));
  QCOMPARE(dropped.count(), 1);
  QCOMPARE(dropped.at(0).at(0).toPoint(), QPoint(12, 6));

  // Passing nullptr detaches the watcher, so a file-only drop on the edit is no longer accepted.
  watch.setWatchControl(nullptr);
  QVERIFY(!DropOn(edit_, files, QPoint(12, 6)));
  QCOMPARE(dropped.count(), 1);
  QVERIFY(edit_->acceptDrops());  // an edit takes text drops of its own
}

// Both ways of ending a watch are checked: first the watcher is destroyed, then the watched widget
// is.
void DropWatchTest::StopsWhenEitherSideIsDestroyed() {
  const QList<QUrl> files = Files({QStringLiteral("/tmp/a.html")});
  {
    auto watch = std::make_unique<DropWatch>();
    watch->setEnabled(true);
    watch->setWatchControl(other_);
    // Destroying the watcher gives the widget back its own acceptDrops setting.
    watch.reset();
    QVERIFY(!other_->acceptDrops());
    QVERIFY(!DropOn(other_, files, QPoint(1, 1)));
  }

  DropWatch watch;
  watch.setEnabled(true);
  auto* doomed = new QWidget(window_.get());
  watch.setWatchControl(doomed);
  // Deleting the watched widget clears WatchControl to nullptr.
  delete doomed;
  QCOMPARE(watch.WatchControl(), nullptr);
  // Watching starts afresh on a new widget.
  watch.setWatchControl(other_);
  QSignalSpy dropped(&watch, &DropWatch::FilesDropped);
  QVERIFY(DropOn(other_, files, QPoint(1, 1)));
  QCOMPARE(dropped.count(), 1);
}

// QTEST_MAIN supplies main; the moc include builds the Q_OBJECT test class defined in this file.
QTEST_MAIN(DropWatchTest)
#include "drop_watch_test.moc"
