// The files list builder on real folders written at test time: picking and
// dropping files, removing and clearing, the readouts, loading and saving
// lists byte for byte, and every way of closing.

#include "files_list_builder.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <memory>

#include "app_settings.h"
#include "fake_services.h"
#include "file_names.h"
#include "file_size_limit.h"
#include "hints.h"
#include "named_files.h"
#include "services.h"

using app::kAnswerNo;
using app::kAnswerYes;
using fakes::ProgramFixture;

namespace {

// Builds the exact bytes a saved list is expected to hold: each name in its native encoding
// followed by CR LF, including after the last one. For example {"/r/a.htm"} gives "/r/a.htm\r\n",
// and an empty list gives an empty array, which is what saving an empty list must write.
QByteArray CrLfLines(const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) bytes += QFile::encodeName(line) + "\r\n";
  return bytes;
}

using fakes::FileSizeLimit;

using fakes::ReadNamed;
using fakes::WriteNamed;

}  // namespace

// QtTest runs init before and cleanup after each private slot, so every test starts with a new
// fixture and a docs folder holding a.htm and b.htm. The builder itself exists only once a test
// calls MakeBuilder, which lets a test prepare files, settings or the current file first.
class FilesListBuilderTest : public QObject {
  Q_OBJECT

 private:
  // Holds the fixture root folder and the fake file dialogs, message boxes and display the builder
  // talks to. It is created in init and reset in cleanup, after dlg_.
  std::unique_ptr<ProgramFixture> fx_;
  // Stays null until MakeBuilder. In cleanup it is reset before fx_.
  std::unique_ptr<app::ProjFilePick> dlg_;
  QStringList made_current_;  // names given to the main window's SetCurrentFile
  QString docs_;              // the fixture folder the builder opens in

  // Needs docs_ to be set by init first; for example Doc("a.htm") is docs_ + "/a.htm", the form
  // the builder's list entries take in these tests.
  QString Doc(const QString& name) const { return docs_ + QLatin1Char('/') + name; }

  // The callback records each name and also sets app::CurrentFile, so a test can check both the
  // names passed and the global they leave behind. A second call replaces the earlier dialog.
  void MakeBuilder() {
    dlg_ = std::make_unique<app::ProjFilePick>(nullptr, [this](const QString& name) {
      made_current_ << name;
      app::CurrentFile = name;
    });
  }

  // Looks a child widget up by its object name and stops the whole run with qFatal when it is
  // missing, so a renamed widget fails loudly instead of handing a null pointer to the caller.
  template <class T>
  T* W(const char* name) const {
    T* widget = dlg_->findChild<T*>(QLatin1String(name));
    if (widget == nullptr) qFatal("no widget %s", name);
    return widget;
  }
  QPushButton* Button(const char* name) const { return W<QPushButton>(name); }
  QString Text(const char* name) const { return W<QLabel>(name)->text(); }

  // Returns the row texts in display order, so a list widget can be compared with a QStringList in
  // one QCOMPARE.
  QStringList Items(const char* name) const {
    const QListWidget* list = W<QListWidget>(name);
    QStringList items;
    for (int row = 0; row < list->count(); ++row) items << list->item(row)->text();
    return items;
  }
  // LB1 is the list being built; the tests compare it with full paths such as Doc("a.htm").
  QStringList Entries() const { return Items("LB1"); }

  // Clears the selection first, so afterwards exactly the rows whose text is in `texts` are
  // selected; texts with no matching row are ignored.
  void Select(const char* list_name, const QStringList& texts) {
    QListWidget* list = W<QListWidget>(list_name);
    list->clearSelection();
    for (int row = 0; row < list->count(); ++row)
      if (texts.contains(list->item(row)->text())) list->item(row)->setSelected(true);
  }

  // Local paths become file URLs and come first; `extra` is appended unchanged, which lets a test
  // add a non-local URL or one built by hand.
  void Drop(const QStringList& paths, const QList<QUrl>& extra = {}) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    urls << extra;
    QMimeData data;
    data.setUrls(urls);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the dialog: without a drag in progress the application
    // has no drop target to hand the event to.
    static_cast<QObject*>(dlg_.get())->event(&drop);
    // The names go in once the drop event has returned.
    QCoreApplication::processEvents();
  }

  // Loads `path` through the Load button; `answer` goes to question 47.
  void Load(const QString& path, int answer = 0) {
    // The fake file dialog returns this path at its next call; an empty QString plays the part of
    // the user cancelling.
    fx_->file_dialogs.Next(path);
    // Zero queues nothing. An answer that no question uses makes cleanup fail, so pass one only
    // when the load is expected to ask.
    if (answer != 0) fx_->messages.Answer(answer);
    Button("bLoad")->click();
  }

  // Writes the list with CR LF line ends under the fixture root and returns its full path, ready
  // for Load.
  QString WriteList(const QString& name, const QStringList& entries) {
    const QString path = fx_->Path(name);
    ProgramFixture::WriteFile(path, CrLfLines(entries));
    return path;
  }

  bool HasBox(const QString& caption) const {
    for (const fakes::Box& box : fx_->messages.boxes)
      if (box.caption == caption) return true;
    return false;
  }

 private slots:
  // Besides the fixture, prepares the two documents the tests rely on and stores docs_ as
  // LastDirectory, so the builder's folder views start in docs_.
  void init() {
    fx_ = std::make_unique<ProgramFixture>();
    made_current_.clear();
    docs_ = fx_->Path(QStringLiteral("docs"));
    for (const char* name : {"a.htm", "b.htm"})
      ProgramFixture::WriteFile(Doc(QString::fromLatin1(name)), "<p>x</p>");
    app::ini::WriteString("General Options", "LastDirectory", docs_);
  }
  // Fails the test if a box asked a question with no answer queued, or if a queued answer was left
  // over.
  void cleanup() {
    dlg_.reset();
    // Both flags are read before fx_.reset(), because the messages they come from go away with the
    // fixture.
    const bool unexpected = fx_->messages.unexpected;
    const bool unused_answers = !fx_->messages.answers.empty();
    fx_.reset();
    QVERIFY2(!unexpected, "a question nobody expected");
    QVERIFY2(!unused_answers, "a queued answer was not asked for");
  }

  void folderViewsFollowPlacesFoldersAndMasks() {
    // Several extensions, a name with no extension and a subfolder, so the masks and the folder
    // list have something to filter.
    for (const char* name : {"C.SHTML", "d.asp", "e.txt", "README", "sub/inner.htm"})
      ProgramFixture::WriteFile(Doc(QString::fromLatin1(name)), "x");
    MakeBuilder();

    // The first entry of the folder combo box is the root folder.
    QCOMPARE(W<QComboBox>("DCB1")->itemText(0), QStringLiteral("/"));
    // The folder list shows ".." and then the subfolders; files never show up there.
    QCOMPARE(Items("DLB1"), (QStringList{"..", "sub"}));
    // C.SHTML sorts between b.htm and d.asp and README after e.txt, so the file list is sorted
    // without regard to case.
    QCOMPARE(Items("FLB1"), (QStringList{"a.htm", "b.htm", "C.SHTML", "d.asp", "e.txt", "README"}));
    // Add stays disabled while nothing in the file list is selected.
    QVERIFY(!Button("bAdd")->isEnabled());

    // With the box ticked, e.txt and README drop out while C.SHTML stays, so the masks match
    // extensions whatever their case.
    W<QCheckBox>("Showhtml")->click();
    QCOMPARE(Items("FLB1"), (QStringList{"a.htm", "b.htm", "C.SHTML", "d.asp"}));
    W<QCheckBox>("Showhtml")->click();
    QCOMPARE(Items("FLB1").size(), 6);

    QListWidget* folders = W<QListWidget>("DLB1");
    // Row 1 is "sub"; emitting the activation signal directly opens it without a double click.
    emit folders->itemActivated(folders->item(1));
    // Inside sub there are no further folders, so only ".." is left.
    QCOMPARE(Items("FLB1"), QStringList{"inner.htm"});
    QCOMPARE(Items("DLB1"), QStringList{".."});
    // Row 0 is "..", which leads back up to docs_.
    emit folders->itemActivated(folders->item(0));
    QCOMPARE(Items("DLB1"), (QStringList{"..", "sub"}));

    // Close keeps the folder for next time.
    Button("bOK")->click();
    // The view came back up from sub before Close, so the stored folder is docs_ again.
    QCOMPARE(app::ini::ReadString("General Options", "LastDirectory"), docs_);
  }

  // With a.htm and b.htm selected, Add appends b.htm before a.htm, from the last selected row to
  // the first. Save becomes enabled even though the list has no name yet.
  void addAppendsSelectionFromLastToFirst() {
    MakeBuilder();
    Select("FLB1", {"a.htm", "b.htm"});
    QVERIFY(Button("bAdd")->isEnabled());
    Button("bAdd")->click();
    QCOMPARE(Entries(), (QStringList{Doc("b.htm"), Doc("a.htm")}));
    QCOMPARE(Text("Filecount"), QStringLiteral("2"));
    QVERIFY(Button("bSave")->isEnabled());
  }

  // Without a mouse: Return or Space in the file box adds its selection,
  // and Add is the next Tab stop after the file box.
  void addFromTheKeyboard() {
    // A third file gives the cursor a row after b.htm for the Tab step below.
    ProgramFixture::WriteFile(Doc(QStringLiteral("c.htm")), "<p>x</p>");
    MakeBuilder();
    // Key clicks and focus checks need a shown, active window.
    dlg_->show();
    QApplication::setActiveWindow(dlg_.get());
    QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
    auto* files = W<QListWidget>("FLB1");
    files->setFocus();
    QVERIFY(files->hasFocus());

    Select("FLB1", {"a.htm"});
    // Puts the current item on row 0 without touching the selection Select made, so Return acts
    // with the cursor on a.htm.
    files->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    QTest::keyClick(files, Qt::Key_Return);
    QCOMPARE(Entries(), QStringList{Doc("a.htm")});

    QTest::keyClick(files, Qt::Key_Down);  // b.htm, selected as the cursor moves
    QCOMPARE(files->selectedItems().size(), 1);
    // Space in the file list adds the selection just as Return does, appending b.htm after a.htm.
    QTest::keyClick(files, Qt::Key_Space);
    QCOMPARE(Entries(), (QStringList{Doc("a.htm"), Doc("b.htm")}));

    QTest::keyClick(files, Qt::Key_Down);  // c.htm
    // Tab moves the focus straight from the file list to Add; the QCOMPARE below proves it.
    QTest::keyClick(files, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Button("bAdd"));
    // Space on the focused Add button adds c.htm, which became selected when the cursor moved onto
    // it.
    QTest::keyClick(Button("bAdd"), Qt::Key_Space);
    QCOMPARE(Entries(), (QStringList{Doc("a.htm"), Doc("b.htm"), Doc("c.htm")}));
    QCOMPARE(Text("Filecount"), QStringLiteral("3"));
    QVERIFY(Button("bSave")->isEnabled());
  }

  void dropsAddLocalNamesInOrderAsTheyCome() {
    MakeBuilder();
    // Two local paths, one of them the docs folder itself, plus an https URL; the expected entries
    // show that the non-local URL is left out.
    Drop({Doc("b.htm"), docs_}, {QUrl(QStringLiteral("https://example.com/c.htm"))});
    // A second drop appends after the entries of the first.
    Drop({Doc("a.htm")});
    // A dropped folder is taken as it comes; the job's checks judge it.
    QCOMPARE(Entries(), (QStringList{Doc("b.htm"), docs_, Doc("a.htm")}));
    QVERIFY(Button("bSave")->isEnabled());
  }

  // A.htm differs from a.htm only in case, which the last drop uses.
  void duplicatesAreRefusedButCountAsAChange() {
    ProgramFixture::WriteFile(Doc("A.htm"), "<p>y</p>");
    const QString list = WriteList(QStringLiteral("one.lst"), {Doc("a.htm")});
    MakeBuilder();
    Load(list);
    // A freshly loaded list counts as unchanged, so Save is disabled.
    QVERIFY(!Button("bSave")->isEnabled());

    // Adding a.htm again leaves one entry, yet Save becomes enabled: a refused duplicate still
    // marks the list as changed.
    Select("FLB1", {"a.htm"});
    Button("bAdd")->click();
    QCOMPARE(Entries(), QStringList{Doc("a.htm")});
    QVERIFY(Button("bSave")->isEnabled());

    // Both names are refused, the second one even though it reaches the same file through a "."
    // segment, so names are compared after that segment is resolved.
    Drop({Doc("a.htm"), docs_ + QStringLiteral("/./a.htm")});
    QCOMPARE(Entries(), QStringList{Doc("a.htm")});

    // Names that differ in case are two files here.
    Drop({Doc("A.htm")});
    QCOMPARE(Entries(), (QStringList{Doc("a.htm"), Doc("A.htm")}));
  }

  void deleteKeyAndRemoveButton() {
    ProgramFixture::WriteFile(Doc("c.htm"), "x");
    MakeBuilder();
    Drop({Doc("a.htm"), Doc("b.htm"), Doc("c.htm")});
    QListWidget* list = W<QListWidget>("LB1");
    // Rows 0 and 2, a.htm and c.htm, are selected together to check that Delete removes more than
    // one row.
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    QVERIFY(Button("bDrop")->isEnabled());

    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(Entries(), QStringList{Doc("b.htm")});
    // Remove follows the selection, and none is left after the deletion.
    QVERIFY(!Button("bDrop")->isEnabled());
    QVERIFY(Button("bSave")->isEnabled());
    QCOMPARE(Text("Filecount"), QStringLiteral("1"));

    list->item(0)->setSelected(true);
    QVERIFY(Button("bDrop")->isEnabled());
    Button("bDrop")->click();
    QVERIFY(Entries().isEmpty());
    // An empty list shows "(n/a)" for the count rather than 0.
    QCOMPARE(Text("Filecount"), QStringLiteral("(n/a)"));
    QVERIFY(!Button("bDrop")->isEnabled());
    // Clear is disabled on an empty list, just as Remove is.
    QVERIFY(!Button("Listclear")->isEnabled());
  }

  // Jobsize is the total of the sizes divided by 1024, rounded down, with comma groups.
  // 1000+2000+600 = 3600 gives 3; a missing file adds -1, so 1024-1+1024 = 2047 gives 1; 5000000
  // gives 4,882; 3<<30 = 3221225472 gives 3,145,728, past the 32-bit range. Missing files still
  // count in Filecount.
  void readouts_data() {
    QTest::addColumn<QList<qint64>>("sizes");  // -1: a listed file that is missing
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("size");
    QTest::newRow("empty") << QList<qint64>{} << "(n/a)"
                           << "(n/a)";
    QTest::newRow("3600 bytes") << QList<qint64>{1000, 2000, 600} << "3"
                                << "3KB";
    QTest::newRow("missing counts -1") << QList<qint64>{1024, -1, 1024} << "3"
                                       << "1KB";
    QTest::newRow("groups") << QList<qint64>{5000000} << "1"
                            << "4,882KB";
    QTest::newRow("past 2 GB") << QList<qint64>{3LL << 30} << "1"
                               << "3,145,728KB";
  }
  void readouts() {
    QFETCH(QList<qint64>, sizes);
    QFETCH(QString, count);
    QFETCH(QString, size);
    MakeBuilder();
    QStringList names;
    for (int i = 0; i < sizes.size(); ++i) {
      const QString name = Doc(QStringLiteral("f%1.bin").arg(i));
      // A negative size writes no file, so that name is dropped as a missing file.
      if (sizes[i] >= 0) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(sizes[i]));  // sparse: no gigabytes on disk
      }
      names << name;
    }
    // All the names arrive in one drop, in the order of the row's sizes.
    Drop(names);
    QCOMPARE(Text("Filecount"), count);
    QCOMPARE(Text("Jobsize"), size);
    // Clear is enabled exactly when the row dropped something.
    QCOMPARE(Button("Listclear")->isEnabled(), !sizes.isEmpty());
  }

  // ".lst" is added unless the chosen name already ends in it, in any case: "mylist" gives
  // "mylist.lst", "MYLIST.LST" stays, "notes.txt" gives "notes.txt.lst". An empty list is still
  // saved, as an empty file.
  void saveAs_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("empty");
    QTest::newRow("no extension") << "mylist"
                                  << "mylist.lst" << false;
    QTest::newRow("upper case") << "MYLIST.LST"
                                << "MYLIST.LST" << false;
    QTest::newRow("other extension") << "notes.txt"
                                     << "notes.txt.lst" << false;
    QTest::newRow("empty list") << "none.lst"
                                << "none.lst" << true;
  }
  void saveAs() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(bool, empty);
    MakeBuilder();
    if (!empty) Drop({Doc("a.htm"), Doc("b.htm")});
    // The fake save dialog returns the chosen path, before any extension is added.
    fx_->file_dialogs.Next(fx_->Path(chosen));
    Button("bSaveAs")->click();

    // Exactly one dialog call: the written name comes from the builder adding the extension, not
    // from asking again.
    QCOMPARE(fx_->file_dialogs.calls.size(), size_t{1});
    const auto& call = fx_->file_dialogs.calls[0];
    QCOMPARE(call.kind, QStringLiteral("save"));
    QCOMPARE(call.caption, QStringLiteral("Name and location for list file:"));
    // The save dialog starts in the program folder, not in the folder the views show.
    QCOMPARE(call.dir, fx_->ProgramDir());
    QCOMPARE(call.filter, QStringLiteral("List files (*.lst)"));
    QCOMPARE(call.default_suffix, QStringLiteral("lst"));

    const QString path = fx_->Path(written);
    QVERIFY(QFileInfo(path).isFile());
    // Lines are written in list order with CR LF; an empty list writes zero bytes.
    QCOMPARE(ProgramFixture::ReadFile(path),
             empty ? QByteArray() : CrLfLines({Doc("a.htm"), Doc("b.htm")}));
    // When an extension was added, nothing is written under the chosen name itself.
    if (chosen != written) QVERIFY(!QFileInfo::exists(fx_->Path(chosen)));
    // After Save As, the label and the callback both carry the written name, Save is disabled
    // again, and no box is shown.
    QCOMPARE(Text("lFilename"), path);
    QCOMPARE(made_current_, QStringList{path});
    QVERIFY(!Button("bSave")->isEnabled());
    QVERIFY(fx_->messages.boxes.empty());
  }

  // Save writes to the loaded list's name without a dialog or a box, appending the dropped b.htm
  // after the loaded a.htm.
  void saveWritesUnderTheLoadedName() {
    const QString list = WriteList(QStringLiteral("job.lst"), {Doc("a.htm")});
    MakeBuilder();
    Load(list);
    Drop({Doc("b.htm")});
    Button("bSave")->click();
    QCOMPARE(ProgramFixture::ReadFile(list), CrLfLines({Doc("a.htm"), Doc("b.htm")}));
    QVERIFY(!Button("bSave")->isEnabled());
    QVERIFY(fx_->messages.boxes.empty());
  }

  // The list is replaced by a new file that keeps the old one's mode; a
  // read-only list (no write bit) stays, for root too.
  void saveReplacesTheListAsTheOldOneWas_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("through a link, at its target") << "link";
    QTest::newRow("read-only") << "read-only";
  }
  // Save is also expected to leave no file matching .wb* in the fixture root.
  void saveReplacesTheListAsTheOldOneWas() {
    QFETCH(QString, how);
    const QString target = WriteList(QStringLiteral("job.lst"), {Doc("a.htm")});
    const QByteArray old_bytes = ProgramFixture::ReadFile(target);
    // The POSIX calls below take the path as native bytes.
    const QByteArray native = QFile::encodeName(target);
    QString list = target;
    // In the link row the list is loaded through a symbolic link, so the save must reach the
    // target while the link stays a link.
    if (how == QLatin1String("link")) {
      list = fx_->Path(QStringLiteral("link.lst"));
      QVERIFY(::symlink(native.constData(), QFile::encodeName(list).constData()) == 0);
    }
    // 0444 has no write bit for anyone; 0640 is an ordinary writable mode that must survive the
    // save unchanged.
    const mode_t mode = how == QLatin1String("read-only") ? 0444 : 0640;
    QVERIFY(::chmod(native.constData(), mode) == 0);
    MakeBuilder();
    Load(list);
    Drop({Doc("b.htm")});
    Button("bSave")->click();

    // A read-only list is refused with a box saying so, and the target keeps its old bytes.
    if (how == QLatin1String("read-only")) {
      QCOMPARE(fx_->messages.boxes.size(), size_t{1});
      QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Files list not saved"));
      QVERIFY(fx_->messages.boxes[0].text.contains(QStringLiteral(": it is read-only.")));
      QCOMPARE(ProgramFixture::ReadFile(target), old_bytes);
    } else {
      QVERIFY(fx_->messages.boxes.empty());
      QCOMPARE(ProgramFixture::ReadFile(target), CrLfLines({Doc("a.htm"), Doc("b.htm")}));
    }
    // The name that was loaded must still be a symbolic link exactly in the link row.
    QCOMPARE(QFileInfo(list).isSymLink(), how == QLatin1String("link"));
    struct stat st {};
    QVERIFY(::stat(native.constData(), &st) == 0);
    // Masking with 07777 compares all permission bits, including the setuid, setgid and sticky
    // bits, with the mode set above.
    QCOMPARE(st.st_mode & 07777, mode);
    // No file matching .wb*, hidden ones included, may be left in the fixture root after either
    // outcome.
    QCOMPARE(QDir(fx_->root.path())
                 .entryList(QStringList{QStringLiteral(".wb*")}, QDir::Files | QDir::Hidden),
             QStringList());
  }

  // As root, another user's list stays theirs when it is saved.
  void saveKeepsTheListsOwner() {
    // Changing a file's owner needs root, so other users skip this test.
    if (::geteuid() != 0) QSKIP("only the superuser can give a file to another user");
    const QString list = WriteList(QStringLiteral("job.lst"), {Doc("a.htm")});
    const QByteArray native = QFile::encodeName(list);
    // Gives the list a different owner and group; the save must keep both, as checked below.
    QVERIFY(::chown(native.constData(), 65534, 65534) == 0);
    MakeBuilder();
    Load(list);
    Drop({Doc("b.htm")});
    Button("bSave")->click();
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(ProgramFixture::ReadFile(list), CrLfLines({Doc("a.htm"), Doc("b.htm")}));
    struct stat st {};
    QVERIFY(::stat(native.constData(), &st) == 0);
    QCOMPARE(st.st_uid, uid_t{65534});
    QCOMPARE(st.st_gid, gid_t{65534});
  }

  void saveRefusesUnnamedOrEmptyLists_data() {
    QTest::addColumn<bool>("named");
    QTest::newRow("never named") << false;
    QTest::newRow("named, emptied") << true;
  }
  void saveRefusesUnnamedOrEmptyLists() {
    QFETCH(bool, named);
    const QString list = WriteList(QStringLiteral("job.lst"), {Doc("a.htm")});
    MakeBuilder();
    // The named row loads the list and removes its only entry, leaving a named but empty list; the
    // other row builds an unnamed list with one entry.
    if (named) {
      Load(list);
      W<QListWidget>("LB1")->item(0)->setSelected(true);
      Button("bDrop")->click();
    } else {
      Drop({Doc("b.htm")});
    }
    // Save is enabled in both cases, so the refusal comes from the click, not from a disabled
    // button.
    QVERIFY(Button("bSave")->isEnabled());
    Button("bSave")->click();
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Illegal save operation"));
    QCOMPARE(fx_->messages.boxes[0].icon, app::BoxIcon::kError);
    // The refused save leaves the list file as it was.
    QCOMPARE(ProgramFixture::ReadFile(list), CrLfLines({Doc("a.htm")}));
    // "(n/a)" is what the name label shows with no list loaded; no file of that name may appear in
    // the current folder.
    QVERIFY(!QFileInfo::exists(QStringLiteral("(n/a)")));
  }

  void failedSaveKeepsTheOldList_data() {
    QTest::addColumn<bool>("read_only_folder");  // else a file size limit
    QTest::newRow("read-only folder") << true;
    QTest::newRow("file size limit") << false;
  }
  void failedSaveKeepsTheOldList() {
    QFETCH(bool, read_only_folder);
    // Root is not stopped by permission bits, so the read-only folder row cannot fail for root.
    if (read_only_folder && ::geteuid() == 0) QSKIP("permission bits do not stop root");
    const QString folder = fx_->Path(QStringLiteral("lists"));
    QVERIFY(QDir().mkpath(folder));
    const QString list = folder + QStringLiteral("/job.lst");
    ProgramFixture::WriteFile(list, CrLfLines({Doc("a.htm")}));
    const QByteArray old_bytes = ProgramFixture::ReadFile(list);
    MakeBuilder();
    Load(list);
    // A 150-character name makes the new list far longer than the old one, well past the old size
    // plus 10 bytes allowed below.
    const QString long_name = Doc(QString(150, QLatin1Char('x')) + QStringLiteral(".htm"));
    ProgramFixture::WriteFile(long_name, "x");
    Drop({long_name});

    {
      // The folder's permissions are kept so they can be restored right after the click.
      const QFile::Permissions permissions = QFile::permissions(folder);
      std::unique_ptr<FileSizeLimit> limit;
      // Owner read and execute without write: files in the folder can be read, but no new file can
      // be created there.
      if (read_only_folder)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
      else
        limit = std::make_unique<FileSizeLimit>(static_cast<rlim_t>(old_bytes.size() + 10));
      Button("bSave")->click();
      // The limit and the permissions are undone before the checks, so the retry at the end can
      // write.
      limit.reset();
      QFile::setPermissions(folder, permissions);
    }

    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Files list not saved"));
    // The failure box names the full path of the list.
    QVERIFY(fx_->messages.boxes[0].text.contains(list));
    QCOMPARE(ProgramFixture::ReadFile(list), old_bytes);
    // Only job.lst is left in the folder, hidden files included, with its old bytes.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"job.lst"});
    // The failed save leaves the list marked as changed.
    QVERIFY(Button("bSave")->isEnabled());

    // Still changed, so the next try writes it.
    Button("bSave")->click();
    // With the folder writable again, the same button writes the new list.
    QCOMPARE(ProgramFixture::ReadFile(list), CrLfLines({Doc("a.htm"), long_name}));
  }

  void loadTakesEveryLineEnd_data() {
    QTest::addColumn<QByteArray>("bytes");  // <1> and <2> stand for two documents
    QTest::newRow("CR LF") << QByteArray("<1>\r\n<2>\r\n");
    QTest::newRow("LF") << QByteArray("<1>\n<2>\n");
    QTest::newRow("CR") << QByteArray("<1>\r<2>\r");
    QTest::newRow("no final line end") << QByteArray("<1>\r\n<2>");
    // Empty lines, with any of the line ends, are skipped and add no entry.
    QTest::newRow("empty lines") << QByteArray("\r\n<1>\r\n\r\n\n<2>\r\r\n");
  }
  void loadTakesEveryLineEnd() {
    QFETCH(QByteArray, bytes);
    // The placeholders become the native bytes of the two document paths.
    bytes.replace("<1>", QFile::encodeName(Doc("a.htm")));
    bytes.replace("<2>", QFile::encodeName(Doc("b.htm")));
    // The list sits in a subfolder and its extension is in upper case; it still loads.
    const QString list = fx_->Path(QStringLiteral("lists/Job.LST"));
    ProgramFixture::WriteFile(list, bytes);
    MakeBuilder();
    Load(list);

    // The open dialog uses the list filter and starts in the program folder, as Save As does.
    const auto& call = fx_->file_dialogs.calls.at(0);
    QCOMPARE(call.kind, QStringLiteral("open"));
    QCOMPARE(call.caption, QStringLiteral("Select files list for editing:"));
    QCOMPARE(call.dir, fx_->ProgramDir());
    QCOMPARE(call.filter, QStringLiteral("List files (*.lst)"));
    QCOMPARE(Entries(), (QStringList{Doc("a.htm"), Doc("b.htm")}));
    QCOMPARE(Text("lFilename"), list);
    // A loaded list is handed to the callback once and becomes the current file; Save stays
    // disabled and no box appears.
    QCOMPARE(made_current_, QStringList{list});
    QVERIFY(!Button("bSave")->isEnabled());
    QVERIFY(fx_->messages.boxes.empty());
  }

  void loadRefusesOtherFilesAndCancel_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("not a list") << false;
    QTest::newRow("cancelled") << true;
  }
  void loadRefusesOtherFilesAndCancel() {
    QFETCH(bool, cancel);
    const QString list = WriteList(QStringLiteral("job.lst"), {Doc("a.htm")});
    const QString notes = WriteList(QStringLiteral("notes.txt"), {Doc("b.htm")});
    MakeBuilder();
    Load(list);
    // The second load either cancels (empty path) or picks a .txt file; both leave the first list,
    // its name and the current file as they were.
    Load(cancel ? QString() : notes);
    QCOMPARE(Entries(), QStringList{Doc("a.htm")});
    QCOMPARE(Text("lFilename"), list);
    QCOMPARE(made_current_, QStringList{list});
    if (cancel) {
      QVERIFY(fx_->messages.boxes.empty());
    } else {
      QCOMPARE(fx_->messages.boxes.size(), size_t{1});
      QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Illegal file selection"));
      // The refusal names the file by its base name, not its full path.
      QVERIFY(fx_->messages.boxes[0].text.startsWith(QStringLiteral("Sorry, but notes.txt ")));
    }
  }

  void loadWithMissingFiles_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("keep_missing");
    QTest::newRow("Yes loads as is") << kAnswerYes << true;
    QTest::newRow("No drops the missing") << kAnswerNo << false;
  }
  void loadWithMissingFiles() {
    QFETCH(int, answer);
    QFETCH(bool, keep_missing);
    const QString gone = Doc("gone.htm");
    const QString list = WriteList(QStringLiteral("job.lst"), {Doc("a.htm"), gone, Doc("b.htm")});
    MakeBuilder();
    // The builder is shown before the load so it can be hidden and shown again below.
    dlg_->show();
    // gone.htm does not exist, so the load asks question 47, and the queued answer decides.
    Load(list, answer);
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("List contains missing files"));
    // Yes keeps the missing entry in its place; No drops it and keeps the order of the rest.
    const QStringList expected = keep_missing ? QStringList{Doc("a.htm"), gone, Doc("b.htm")}
                                              : QStringList{Doc("a.htm"), Doc("b.htm")};
    QCOMPARE(Entries(), expected);
    // Dropping the missing entries does not count as a change: Save stays disabled in both rows.
    QVERIFY(!Button("bSave")->isEnabled());

    // The list is now the current file; showing the builder again must not
    // read it back over the user's choice.
    dlg_->hide();
    dlg_->show();
    QCOMPARE(Entries(), expected);
    dlg_->hide();
  }

  // A drop that brings a name with a line break among others takes the
  // others; the refused name gets its box once the drop is over.
  void dropTakesTheNamesWithoutLineBreaks() {
    // The file name contains line breaks, which a line of the list file could not hold.
    const QString evil_name = QStringLiteral("evil\n[Backup Options]\nx.htm");
    // The file really exists, so the refusal is about its name.
    ProgramFixture::WriteFile(Doc(evil_name), "<p>x</p>");
    MakeBuilder();
    Drop({Doc("a.htm")});
    QList<QUrl> urls = {QUrl::fromLocalFile(Doc(evil_name)), QUrl::fromLocalFile(Doc("b.htm"))};
    QMimeData data;
    data.setUrls(urls);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent straight to the dialog, as in Drop, but processing is held back so the state during the
    // drop can be checked.
    static_cast<QObject*>(dlg_.get())->event(&drop);
    // The drop is accepted although one of its names is refused.
    QVERIFY(drop.isAccepted());
    // No box yet: the refusal is not shown while the drop event is still running.
    QVERIFY(fx_->messages.boxes.empty());
    // After the queued events run, b.htm is in and the refusal box has appeared once, owned by the
    // dialog.
    QCoreApplication::processEvents();
    QCOMPARE(Entries(), (QStringList{Doc("a.htm"), Doc("b.htm")}));
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Illegal file name"));
    QCOMPARE(fx_->messages.boxes[0].owner, dlg_.get());
  }

  // A name that is no UTF-8 is kept as its bytes from the list to the list,
  // and its file is found; so is the list's own name.
  void latin1NamesLoadAndSaveAsTheirBytes_data() {
    QTest::addColumn<QByteArray>("list_name");
    QTest::newRow("list named in UTF-8") << QByteArray("job.lst");
    QTest::newRow("list named in Latin-1") << QByteArray("caf\xE9 job.lst");
  }
  void latin1NamesLoadAndSaveAsTheirBytes() {
    QFETCH(QByteArray, list_name);
    // The document name holds a byte that is not valid UTF-8; WriteNamed creates it under these
    // exact bytes.
    const QByteArray latin1 = QFile::encodeName(docs_) + "/caf\xE9.htm";
    // 4096 bytes plus a.htm's 8 bytes make 4104, which shows as 4KB.
    WriteNamed(latin1, QByteArray(4096, 'x'));
    const QByteArray native_list = QFile::encodeName(fx_->root.path()) + '/' + list_name;
    // The dialog hands back a QString, so the native bytes are decoded with the program's own
    // decoding.
    const QString list = app::DecodeFileName(native_list);
    // The list holds the non-UTF-8 name and a.htm, each with CR LF.
    const QByteArray bytes = latin1 + "\r\n" + QFile::encodeName(Doc("a.htm")) + "\r\n";
    WriteNamed(native_list, bytes);
    MakeBuilder();
    Load(list);  // no question 47: every listed file is there
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(Entries().size(), 2);
    QCOMPARE(Text("Jobsize"), QStringLiteral("4KB"));

    // Dropped, the same file is the same entry.
    Drop({}, {QUrl(QStringLiteral("file://") + QString::fromUtf8(QFile::encodeName(docs_)) +
                   QStringLiteral("/caf%E9.htm"))});
    // Still two entries: the dropped URL was taken as a duplicate of the loaded name.
    QCOMPARE(Entries().size(), 2);
    Drop({Doc("b.htm")});
    Button("bSave")->click();
    // The saved file starts with the original bytes, unchanged, and only b.htm's line is added.
    QCOMPARE(ReadNamed(native_list), bytes + QFile::encodeName(Doc("b.htm")) + "\r\n");
    QVERIFY(fx_->messages.boxes.empty());
  }

  // The folder views list names that are no UTF-8 by their bytes: such a
  // folder opens, and such a file goes into the list as itself.
  void latin1FoldersAndFilesArePickedByTheirBytes() {
    // A folder whose name holds bytes that are not valid UTF-8, made inside docs_.
    const QByteArray folder = app::NativePath(docs_) + "/d\xE9j\xE0";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    // 2048 and 1024 bytes make 3072, shown as 3KB once both files are added.
    WriteNamed(folder + "/caf\xE9.htm", QByteArray(2048, 'x'));
    WriteNamed(folder + "/na\xEFve.html", QByteArray(1024, 'x'));
    MakeBuilder();
    // The folder list shows the decoded name beside "..".
    QCOMPARE(Items("DLB1"), (QStringList{"..", app::DecodeFileName("d\xE9j\xE0")}));

    QListWidget* folders = W<QListWidget>("DLB1");
    emit folders->itemActivated(folders->item(1));
    // Opening it shows the decoded full path in the folder label.
    QCOMPARE(W<QLabel>("lDirectory")->text(), app::DecodeFileName(folder));
    const QString cafe = app::DecodeFileName("caf\xE9.htm");
    const QString naive = app::DecodeFileName("na\xEFve.html");
    QCOMPARE(Items("FLB1"), (QStringList{cafe, naive}));
    W<QCheckBox>("Showhtml")->click();  // the masks match such names too
    QCOMPARE(Items("FLB1"), (QStringList{cafe, naive}));
    Select("FLB1", {cafe, naive});
    Button("bAdd")->click();
    // Added from the last selected row to the first, so the .html file comes before the .htm one.
    QCOMPARE(Entries(), (QStringList{app::DecodeFileName(folder + "/na\xEFve.html"),
                                     app::DecodeFileName(folder + "/caf\xE9.htm")}));
    QCOMPARE(Text("Jobsize"), QStringLiteral("3KB"));

    // ".." leads back to the folder it lies in.
    emit folders->itemActivated(folders->item(0));
    QCOMPARE(W<QLabel>("lDirectory")->text(), docs_);
    QCOMPARE(Items("DLB1"), (QStringList{"..", app::DecodeFileName("d\xE9j\xE0")}));
    QVERIFY(fx_->messages.boxes.empty());
  }

  void clearAsksFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << kAnswerYes;
    QTest::newRow("No") << kAnswerNo;
  }
  void clearAsksFirst() {
    QFETCH(int, answer);
    MakeBuilder();
    Drop({Doc("a.htm")});
    // The answer goes to the question Clear asks before it empties the list.
    fx_->messages.Answer(answer);
    Button("Listclear")->click();
    QCOMPARE(fx_->messages.boxes.at(0).caption,
             QStringLiteral("About to clear current files list"));
    const bool cleared = answer == kAnswerYes;
    QCOMPARE(Entries().isEmpty(), cleared);
    QCOMPARE(Text("Filecount"), cleared ? QStringLiteral("(n/a)") : QStringLiteral("1"));
    // When not cleared, a.htm's 8 bytes round down to "0KB", not "(n/a)".
    QCOMPARE(Text("Jobsize"), cleared ? QStringLiteral("(n/a)") : QStringLiteral("0KB"));
    QCOMPARE(Button("Listclear")->isEnabled(), !cleared);
    QCOMPARE(Button("bDrop")->isEnabled(), !cleared);
    // After clearing, Remove, Clear and Save are all disabled.
    QCOMPARE(Button("bSave")->isEnabled(), !cleared);
  }

  void closeWithUnnamedListAsksForAName() {
    MakeBuilder();
    dlg_->show();
    Drop({Doc("a.htm")});

    // The empty path cancels the save dialog that Close opens for an unnamed list.
    fx_->file_dialogs.Next(QString());
    // With the save cancelled, the builder stays open.
    Button("bOK")->click();
    QVERIFY(dlg_->isVisible());
    QCOMPARE(fx_->file_dialogs.calls.at(0).kind, QStringLiteral("save"));
    // The program folder holds only its one existing file: nothing was written there.
    QCOMPARE(QDir(fx_->ProgramDir()).entryList(QDir::Files), QStringList{"WebBrevix.ini"});
    QVERIFY(!QFileInfo::exists(QStringLiteral("(n/a)")));

    const QString chosen = fx_->Path(QStringLiteral("kept"));
    fx_->file_dialogs.Next(chosen);
    // Naming the list "kept" writes kept.lst, closes the builder and hands the written name to the
    // callback, without any box.
    Button("bOK")->click();
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(ProgramFixture::ReadFile(chosen + QStringLiteral(".lst")), CrLfLines({Doc("a.htm")}));
    QCOMPARE(made_current_, QStringList{chosen + QStringLiteral(".lst")});
    QVERIFY(fx_->messages.boxes.empty());
  }

  // The queued answers go to the overwrite question first and then, for a list that is no longer
  // current, to the question in the "Files list saved" box. In the expert row that box uses no
  // answer and the current file stays as it was.
  void closeWritesTheNamedList_data() {
    QTest::addColumn<bool>("expert");
    QTest::addColumn<bool>("still_current");
    QTest::addColumn<QList<int>>("answers");  // overwrite, then question 48
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("made_current");
    QTest::newRow("current, overwrite")
        << false << true << QList<int>{kAnswerYes} << QStringList{"Files list overwrite warning"}
        << true << true;
    QTest::newRow("current, keep old")
        << false << true << QList<int>{kAnswerNo} << QStringList{"Files list overwrite warning"}
        << false << true;
    QTest::newRow("expert, not current")
        << true << false << QList<int>{kAnswerYes}
        << QStringList{"Overwrite warning", "Files list saved"} << true << false;
    QTest::newRow("not current, make it current")
        << false << false << QList<int>{kAnswerYes, kAnswerYes}
        << QStringList{"Files list overwrite warning", "Files list saved"} << true << true;
    QTest::newRow("not current, leave it")
        << false << false << QList<int>{kAnswerYes, kAnswerNo}
        << QStringList{"Files list overwrite warning", "Files list saved"} << true << false;
  }
  void closeWritesTheNamedList() {
    QFETCH(bool, expert);
    QFETCH(bool, still_current);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, captions);
    QFETCH(bool, written);
    QFETCH(bool, made_current);
    // The expert setting switches between the two overwrite captions.
    app::AppSettings.ExpertMode = expert;
    const QString list = WriteList(QStringLiteral("job.lst"), {Doc("a.htm")});
    // An empty file used only as the other current file.
    const QString other = WriteList(QStringLiteral("other.htm"), {});
    MakeBuilder();
    dlg_->show();
    Load(list);
    // Switching the current file after loading makes the loaded list no longer current.
    if (!still_current) app::CurrentFile = other;
    Drop({Doc("b.htm")});
    for (int answer : answers) fx_->messages.Answer(answer);
    Button("bOK")->click();

    QStringList shown;
    for (const fakes::Box& box : fx_->messages.boxes) shown << box.caption;
    QCOMPARE(shown, captions);
    // The first box, the overwrite question, carries the warning icon in every row.
    QCOMPARE(fx_->messages.boxes[0].icon, app::BoxIcon::kWarning);
    QCOMPARE(ProgramFixture::ReadFile(list),
             written ? CrLfLines({Doc("a.htm"), Doc("b.htm")}) : CrLfLines({Doc("a.htm")}));
    // The builder closes exactly when the list was written; answering No to the overwrite keeps it
    // open.
    QCOMPARE(dlg_->isVisible(), !written);
    // The loaded list becomes current when it already was or when the last question was answered
    // Yes.
    QCOMPARE(app::CurrentFile, made_current ? list : other);
  }

  void largeListsAskBeforeClosing_data() {
    QTest::addColumn<int>("loaded");
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("answer");  // 0: no question expected
    QTest::addColumn<bool>("closes");
    // 1000 entries ask before closing, 999 do not. The changed rows load 999 and drop one more to
    // reach 1000. An unchanged list closes even on No, since there is nothing to save.
    QTest::newRow("999, no question") << 999 << false << 0 << true;
    QTest::newRow("1000 unchanged, No still closes") << 1000 << false << kAnswerNo << true;
    QTest::newRow("1000 changed, No stays open") << 999 << true << kAnswerNo << false;
    QTest::newRow("1000 changed, Yes saves") << 999 << true << kAnswerYes << true;
  }
  void largeListsAskBeforeClosing() {
    QFETCH(int, loaded);
    QFETCH(bool, change);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QStringList names;
    // These files are never created, so every entry is missing.
    for (int i = 0; i < loaded; ++i) names << Doc(QStringLiteral("gone%1.htm").arg(i));
    const QString list = WriteList(QStringLiteral("big.lst"), names);
    MakeBuilder();
    dlg_->show();
    // Yes keeps all the missing entries, so the list holds exactly `loaded` names.
    Load(list, kAnswerYes);  // question 47: the entries are missing
    if (change) Drop({Doc("a.htm")});
    if (answer != 0) fx_->messages.Answer(answer);
    // A changed list answered Yes is then written, which also asks the overwrite question.
    if (change && answer == kAnswerYes) fx_->messages.Answer(kAnswerYes);  // overwrite
    Button("bOK")->click();

    if (answer != 0) {
      // Box 0 is question 47 from the load, so the large-list question is box 1, and its text
      // gives the count.
      QCOMPARE(fx_->messages.boxes.at(1).caption, QStringLiteral("Large files list"));
      QVERIFY(fx_->messages.boxes.at(1).text.contains(QStringLiteral(" 1000 ")));
    } else {
      // Only question 47 was shown.
      QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    }
    QCOMPARE(dlg_->isVisible(), !closes);
    if (change) names << Doc("a.htm");
    // The file ends up holding the list's names, including the drop, only when the list was
    // unchanged or the large-list question was answered Yes.
    QCOMPARE(ProgramFixture::ReadFile(list) == CrLfLines(names), !change || answer == kAnswerYes);
  }

  void closeBoxSavesNothingAsksNothingHintsOff() {
    const QString list = WriteList(QStringLiteral("job.lst"), {Doc("a.htm")});
    MakeBuilder();
    dlg_->show();
    Load(list);
    Drop({Doc("b.htm")});
    // Ticks the hints box; the check below shows it turns hints on at once.
    W<QCheckBox>("HintsOn")->click();
    QVERIFY(app::HintsEnabled());
    // Closing through the window does not save the changed list, asks nothing and rejects the
    // dialog. It also turns hints off and stores the position.
    QVERIFY(dlg_->close());
    QVERIFY(!app::HintsEnabled());
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(dlg_->result(), int{QDialog::Rejected});
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(ProgramFixture::ReadFile(list), CrLfLines({Doc("a.htm")}));
    // The -10 fallbacks are only returned when nothing was stored, so a match shows the position
    // was written.
    QCOMPARE(app::ini::ReadInt("Window positions", "ListBuilderLeft", -10), dlg_->x());
    QCOMPARE(app::ini::ReadInt("Window positions", "ListBuilderTop", -10), dlg_->y());
  }

  void escapeFollowsCloseOnEscape_data() {
    QTest::addColumn<bool>("close_on_escape");
    QTest::newRow("set") << true;
    QTest::newRow("not set") << false;
  }
  void escapeFollowsCloseOnEscape() {
    QFETCH(bool, close_on_escape);
    app::AppSettings.CloseOnEscape = close_on_escape;
    // An empty folder setting lets the last check tell whether the Close path ran.
    app::ini::WriteString("General Options", "LastDirectory", QString());
    MakeBuilder();
    dlg_->show();
    // Escape closes the builder only with CloseOnEscape set.
    QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    QCOMPARE(dlg_->isVisible(), !close_on_escape);
    // Pressing Close is what writes the folder back.
    QCOMPARE(app::ini::ReadString("General Options", "LastDirectory").isEmpty(), !close_on_escape);
    dlg_->hide();
  }

  void positionIsReadAndWrittenBack_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    // -10 stands for no stored position; the stored row is taken as it is, far off the screen
    // included.
    QTest::newRow("centred") << -10 << -10;
    QTest::newRow("stored") << -1234 << 56789;
  }
  void positionIsReadAndWrittenBack() {
    QFETCH(int, left);
    QFETCH(int, top);
    if (left != -10) {
      app::ini::WriteInt("Window positions", "ListBuilderLeft", left);
      app::ini::WriteInt("Window positions", "ListBuilderTop", top);
    }
    // An odd screen size tests the rounding: the centred position is (1601 - width) / 2 with
    // integer division, so a width of 600 gives 500.
    fx_->display.screen = QRect(0, 0, 1601, 1201);
    MakeBuilder();
    const int want_left = left == -10 ? (1601 - dlg_->width()) / 2 : left;
    const int want_top = top == -10 ? (1201 - dlg_->height()) / 2 : top;
    QCOMPARE(dlg_->pos(), QPoint(want_left, want_top));
    // Close writes the position back even when it was only centred.
    Button("bOK")->click();
    QCOMPARE(app::ini::ReadString("Window positions", "ListBuilderLeft"),
             QString::number(want_left));
    QCOMPARE(app::ini::ReadString("Window positions", "ListBuilderTop"), QString::number(want_top));
  }

  void firstShowLoadsACurrentList_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("loads");
    // "Job.LsT" is recognised as a list despite its mixed case; a document as current file loads
    // nothing.
    QTest::newRow("files list") << "Job.LsT" << true;
    QTest::newRow("document") << "a.htm" << false;
  }
  void firstShowLoadsACurrentList() {
    QFETCH(QString, current);
    QFETCH(bool, loads);
    const QString path = fx_->Path(current);
    ProgramFixture::WriteFile(path, CrLfLines({Doc("b.htm"), Doc("a.htm")}));
    app::CurrentFile = path;
    MakeBuilder();
    // Nothing is loaded at construction: the current list is read when the builder is first shown.
    QVERIFY(Entries().isEmpty());
    dlg_->show();
    QCOMPARE(Entries(), loads ? (QStringList{Doc("b.htm"), Doc("a.htm")}) : QStringList());
    // Without a loaded list the name and count labels show "(n/a)", and Save stays disabled either
    // way.
    QCOMPARE(Text("lFilename"), loads ? path : QStringLiteral("(n/a)"));
    QCOMPARE(Text("Filecount"), loads ? QStringLiteral("2") : QStringLiteral("(n/a)"));
    QVERIFY(!Button("bSave")->isEnabled());
    dlg_->hide();
  }

  void boldUnlessLargeFontsOrSwitchedOff_data() {
    QTest::addColumn<bool>("bold_fonts");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("bold");
    QTest::newRow("bold") << true << 96 << true;
    QTest::newRow("switched off") << false << 96 << false;
    // At 120 dpi the fonts stay regular even with BoldFonts on; bold needs both the setting and 96
    // dpi.
    QTest::newRow("large fonts") << true << 120 << false;
  }
  void boldUnlessLargeFontsOrSwitchedOff() {
    QFETCH(bool, bold_fonts);
    QFETCH(int, dpi);
    QFETCH(bool, bold);
    app::AppSettings.BoldFonts = bold_fonts;
    fx_->display.dpi = dpi;
    MakeBuilder();
    QCOMPARE(Button("bOK")->font().bold(), bold);
  }
};

// QTEST_MAIN creates the QApplication and runs each private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(FilesListBuilderTest)
#include "files_list_builder_test.moc"
