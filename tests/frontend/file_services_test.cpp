// Undo, the checks before a job, recent files, and copying and deleting
// files and folders, on real files in each test's private folders.

#include "file_services.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>
#include <optional>

#include "app_settings.h"
#include "fake_services.h"
#include "file_names.h"
#include "locked_folder.h"
#include "messages.h"
#include "named_files.h"
#include "undo_record.h"

namespace {

using app::kAnswerNo;
using app::kAnswerYes;
using fakes::LockedFolder;
using fakes::ProgramFixture;

// Reads a whole file for byte-exact comparisons, line ends included.
QByteArray Bytes(const QString& path) {
  return ProgramFixture::ReadFile(path);
}

// The icon a box from each catalogue must carry. kError breaks out of the switch to the final
// return, which also covers any value outside the four cases.
app::BoxIcon IconOf(app::Catalogue catalogue) {
  switch (catalogue) {
    case app::Catalogue::kQuestion:
      return app::BoxIcon::kQuestion;
    case app::Catalogue::kInformation:
      return app::BoxIcon::kInformation;
    case app::Catalogue::kWarning:
      return app::BoxIcon::kWarning;
    case app::Catalogue::kError:
      break;
  }
  return app::BoxIcon::kError;
}

// Empty when the boxes shown are exactly the catalogue entry (code 0: none
// at all), else what differs. While the catalogues are not filled in, an
// entry shows nothing and only "no box of our own" can be checked.
QString CatalogueMismatch(const fakes::Messages& messages, app::Catalogue catalogue, int code,
                          const QString& arg) {
  // Code 0 skips the lookup because no box at all is expected. A lookup that finds no entry is
  // handled the same way, so only the absence of boxes is checked.
  const std::optional<app::CatalogueBox> entry =
      code == 0 ? std::nullopt : app::CatalogueEntry(catalogue, code, arg);
  if (!entry) {
    if (messages.boxes.empty()) return {};
    return QStringLiteral("unexpected box: ") + messages.boxes.front().caption;
  }
  // With an entry, exactly one box must have been shown. The message gives the count and the code,
  // for example "2 boxes instead of entry 21".
  if (messages.boxes.size() != 1)
    return QStringLiteral("%1 boxes instead of entry %2").arg(messages.boxes.size()).arg(code);
  const fakes::Box& box = messages.boxes.front();
  // Caption, text and icon must all match the entry; the box's owner and buttons are not compared.
  if (box.caption != entry->caption || box.text != entry->text || box.icon != IconOf(catalogue))
    return QStringLiteral("box \"%1\" / \"%2\" instead of entry %3 with \"%4\"")
        .arg(box.caption, box.text)
        .arg(code)
        .arg(arg);
  return {};
}

// The do/while(false) makes the macro one statement, so it is safe after an unbraced if. It reads
// fx_, so it works only inside FileServicesTest members. QVERIFY2 returns from the test on a
// mismatch and prints what differed.
#define EXPECT_CATALOGUE(catalogue, code, arg)                                       \
  do {                                                                               \
    const QString mismatch = CatalogueMismatch(fx_->messages, catalogue, code, arg); \
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));                              \
  } while (false)

}  // namespace

// Slots are declared here and defined below by topic. Each foo_data slot fills the table that
// QFETCH reads in foo, and Qt Test runs foo once per row with init and cleanup around it.
class FileServicesTest : public QObject {
  Q_OBJECT

 private slots:
  // A fresh fixture per test, so no file or setting from one test reaches the next.
  void init() {
    fx_ = std::make_unique<ProgramFixture>();
    // The trash lives under the fixture's home too.
    qputenv("XDG_DATA_HOME", QFile::encodeName(fx_->Path(QStringLiteral("home/.local/share"))));
    // Documents live under site_, which is made up front for every test.
    site_ = fx_->Path(QStringLiteral("site"));
    QVERIFY(QDir().mkpath(site_));
  }
  void cleanup() { fx_.reset(); }

  void undoPutsTheBackupBackInPlace();
  void undoWithoutBackupNamesTheBackup();
  void undoLeavesABackupWhoseDocumentIsGone();
  void undoKeepsBothFilesWhenTheRenameFails();
  void undoOfALinkRestoresItsTarget_data();
  void undoOfALinkRestoresItsTarget();
  void undoKeepsADocumentTheUserMayNotWrite_data();
  void undoKeepsADocumentTheUserMayNotWrite();
  void replacedFilesKeepTheirOwner_data();
  void replacedFilesKeepTheirOwner();
  void undoLeavesADocumentWhoseOwnerCannotBeKept_data();
  void undoLeavesADocumentWhoseOwnerCannotBeKept();
  void undoFilesList_data();
  void undoFilesList();
  void undoUnreadableFilesList();
  void undoAsksBeforeLosingLaterEdits_data();
  void undoAsksBeforeLosingLaterEdits();
  void undoReportsABackupItCouldNotRemove_data();
  void undoReportsABackupItCouldNotRemove();

  void validateJob_data();
  void validateJob();

  void loadRecentFilesDropsRepeatsOnly();
  void saveRecentFilesStopsAtTheFirstGap_data();
  void saveRecentFilesStopsAtTheFirstGap();
  void addRecentFile_data();
  void addRecentFile();

  void allListedFilesExist_data();
  void allListedFilesExist();

  void copyWritesAVerifiedCopy_data();
  void copyWritesAVerifiedCopy();
  void copyRefusesTheSameFile_data();
  void copyRefusesTheSameFile();
  void failedCopyKeepsTheOldDestination_data();
  void failedCopyKeepsTheOldDestination();
  void copyReplacesALinkInsteadOfWritingThroughIt();
  void backupOfAnUnchangedDocumentIsDropped_data();
  void backupOfAnUnchangedDocumentIsDropped();

  void deleteTreeStaysInsideTheFolder_data();
  void deleteTreeStaysInsideTheFolder();
  void deleteTreeRefusesRootAndHome_data();
  void deleteTreeRefusesRootAndHome();
  void deleteTreeOfARelativeNameKeepsTheWorkingDirectory();
  void deleteTreeOfAMissingFolderIsDone();
  void deleteTreeOfALinkLeavesWhatItPointsTo_data();
  void deleteTreeOfALinkLeavesWhatItPointsTo();

  void recycleFile();
  void recycleFileOnAnotherFileSystem();
  void latin1NameThroughEveryFileOperation_data();
  void latin1NameThroughEveryFileOperation();
  void deleteTreeOfAFolderItCannotSeeFails();
  void resetWorkDirectory();

 private:
  // The full path of a name inside the site folder. The name may hold subfolders, such as
  // "docs/link.html".
  QString Site(const QString& name) const { return site_ + QLatin1Char('/') + name; }

  std::unique_ptr<ProgramFixture> fx_;
  QString site_;
};

// ---------------------------------------------------------------- Undo

void FileServicesTest::undoPutsTheBackupBackInPlace() {
  // The backup is the document's name plus ".wbbak". Here it is longer than the document and ends
  // in CR LF, so a cut-short or line-end-changing restore would not match.
  const QString doc = Site(QStringLiteral("index.htm"));
  ProgramFixture::WriteFile(doc, "<p>small");
  ProgramFixture::WriteFile(doc + ".wbbak", "<P>  the original\r\n");

  app::RestoreBackups(doc);

  // Success shows information entry 21 with the document's name.
  EXPECT_CATALOGUE(app::Catalogue::kInformation, 21, doc);
  QCOMPARE(Bytes(doc), QByteArray("<P>  the original\r\n"));
  // The backup is used up: its bytes are now the document's, and no second copy stays.
  QVERIFY(!QFileInfo::exists(doc + ".wbbak"));
}

void FileServicesTest::undoWithoutBackupNamesTheBackup() {
  const QString doc = Site(QStringLiteral("index.htm"));
  ProgramFixture::WriteFile(doc, "<p>small");

  app::RestoreBackups(doc);

  // Without a backup, error entry 16 names the backup that was looked for, and the document stays
  // as it was.
  EXPECT_CATALOGUE(app::Catalogue::kError, 16, doc + ".wbbak");
  QCOMPARE(Bytes(doc), QByteArray("<p>small"));
}

// A backup whose document is gone is not used. No box appears, no document is made, and the backup
// stays for the user.
void FileServicesTest::undoLeavesABackupWhoseDocumentIsGone() {
  const QString doc = Site(QStringLiteral("index.htm"));
  ProgramFixture::WriteFile(doc + ".wbbak", "original");

  app::RestoreBackups(doc);

  QVERIFY(fx_->messages.boxes.empty());
  QVERIFY(!QFileInfo::exists(doc));
  QCOMPARE(Bytes(doc + ".wbbak"), QByteArray("original"));
}

void FileServicesTest::undoKeepsBothFilesWhenTheRenameFails() {
  const QString doc = Site(QStringLiteral("index.htm"));
  ProgramFixture::WriteFile(doc, "<p>small");
  ProgramFixture::WriteFile(doc + ".wbbak", "original");
  {
    // The site folder is made unwritable, so the backup cannot be renamed over the document. The
    // test is skipped where the fixture cannot do that. The block lifts the lock before the
    // checks, so cleanup can remove the files.
    LockedFolder locked(site_);
    if (!locked.active())
      QSKIP("cannot make a folder unwritable here (root without immutable flag)");
    app::RestoreBackups(doc);
  }
  // Warning entry 13 names the document, and both files keep their bytes, so nothing is lost.
  EXPECT_CATALOGUE(app::Catalogue::kWarning, 13, doc);
  QCOMPARE(Bytes(doc), QByteArray("<p>small"));
  QCOMPARE(Bytes(doc + ".wbbak"), QByteArray("original"));
}

// docs/link.html -> ../elsewhere/real.html was compressed through the link,
// so real.html holds the compressed text and link.html.wbbak the original.
void FileServicesTest::undoOfALinkRestoresItsTarget_data() {
  // list undoes through a one-line files list instead of the document itself. other_file_system
  // puts the target under /dev/shm.
  QTest::addColumn<bool>("list");
  QTest::addColumn<bool>("other_file_system");  // real.html elsewhere than its backup
  QTest::newRow("single document") << false << false;
  QTest::newRow("files list") << true << false;
  QTest::newRow("target on another file system") << false << true;
}

void FileServicesTest::undoOfALinkRestoresItsTarget() {
  QFETCH(bool, list);
  QFETCH(bool, other_file_system);
  QString elsewhere = Site(QStringLiteral("elsewhere"));
  // Made only for the second-file-system row; its folder is removed when the function returns.
  std::optional<QTemporaryDir> shm;
  // /dev/shm counts as another file system only when its device number differs from the site's;
  // otherwise the row is skipped.
  if (other_file_system) {
    shm.emplace(QStringLiteral("/dev/shm/wb-undo-XXXXXX"));
    struct stat a {};
    struct stat b {};
    if (!shm->isValid() || ::stat(QFile::encodeName(shm->path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(site_).constData(), &b) != 0 || a.st_dev == b.st_dev)
      QSKIP("no second file system at hand");
    elsewhere = shm->path();
  }
  const QString real = elsewhere + QStringLiteral("/real.html");
  const QString link = Site(QStringLiteral("docs/link.html"));
  ProgramFixture::WriteFile(real, "<p>compressed");
  ProgramFixture::WriteFile(link + ".wbbak", "<P>  the original\r\n");
  // Across file systems the link holds an absolute path. Otherwise it holds a relative one,
  // resolved from the link's own folder docs/.
  const QString link_text = other_file_system ? real : QStringLiteral("../elsewhere/real.html");
  QVERIFY(::symlink(QFile::encodeName(link_text).constData(),
                    QFile::encodeName(link).constData()) == 0);
  QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
  const QString list_file = Site(QStringLiteral("jobs.lst"));
  // Written in every row but read only when list is true.
  ProgramFixture::WriteFile(list_file, QFile::encodeName(link) + "\r\n");

  app::RestoreBackups(list ? list_file : link);

  // A list ends with one summary box; a single document shows information entry 21 naming the
  // link.
  if (list) {
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes.front().caption, QStringLiteral("Restoration complete"));
  } else {
    EXPECT_CATALOGUE(app::Catalogue::kInformation, 21, link);
  }
  // The link is still a link with the same text. The original's bytes went to the target, not into
  // a file put in the link's place.
  QVERIFY(QFileInfo(link).isSymLink());
  char buffer[512] = {};
  QVERIFY(::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer - 1) > 0);
  QCOMPARE(QFile::decodeName(buffer), link_text);
  QCOMPARE(Bytes(real), QByteArray("<P>  the original\r\n"));
  QVERIFY(!QFileInfo::exists(link + ".wbbak"));
  // Nothing else is left beside the target or the link.
  QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("real.html")});
  // System is included so that even a broken link or special file left in docs would show up in
  // the listing.
  QCOMPARE(QDir(Site(QStringLiteral("docs")))
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("link.html")});
}

void FileServicesTest::undoKeepsADocumentTheUserMayNotWrite_data() {
  QTest::addColumn<bool>("list");
  QTest::newRow("single document") << false;
  QTest::newRow("files list") << true;
}

void FileServicesTest::undoKeepsADocumentTheUserMayNotWrite() {
  QFETCH(bool, list);
  // Without a write bit the document is read-only for the superuser too.
  const QString doc = Site(QStringLiteral("index.htm"));
  ProgramFixture::WriteFile(doc, "<p>small");
  ProgramFixture::WriteFile(doc + ".wbbak", "original");
  // Read-only for everyone; the existing comment explains why the superuser is stopped too.
  QVERIFY(::chmod(QFile::encodeName(doc).constData(), 0444) == 0);
  const QString list_file = Site(QStringLiteral("jobs.lst"));
  ProgramFixture::WriteFile(list_file, QFile::encodeName(doc) + "\r\n");

  app::RestoreBackups(list ? list_file : doc);

  if (list) {
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes.front().caption, QStringLiteral("Restoration not complete"));
    // In a list, the failure goes to Restore.log in the program folder, one CR LF line per
    // document, and the summary box gives the count.
    QCOMPARE(Bytes(fx_->ProgramDir() + QStringLiteral("Restore.log")),
             QFile::encodeName(doc) + " could not be deleted to allow backup to be restored.\r\n");
  } else {
    // A single document gets warning entry 14 instead.
    EXPECT_CATALOGUE(app::Catalogue::kWarning, 14, doc);
  }
  QCOMPARE(Bytes(doc), QByteArray("<p>small"));
  QCOMPARE(Bytes(doc + ".wbbak"), QByteArray("original"));
  struct stat st {};
  QVERIFY(::stat(QFile::encodeName(doc).constData(), &st) == 0);
  // The mode is still 0444, so the document was neither replaced nor given a write bit.
  QCOMPARE(int(st.st_mode & 0777), 0444);
}

// A site's page belongs to the site's user; the program, run as root, must
// not make it root's. The backup is root's, as the program made it.
void FileServicesTest::replacedFilesKeepTheirOwner_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("undo") << "undo";
  QTest::newRow("undo of a files list") << "list";
  QTest::newRow("an older backup replaced") << "backup";
}

void FileServicesTest::replacedFilesKeepTheirOwner() {
  QFETCH(QString, how);
  // Giving a file to another user needs the superuser, so other runs skip.
  if (::geteuid() != 0) QSKIP("only the superuser can give a file to another user");
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) QSKIP("no user nobody");
  const QString doc = Site(QStringLiteral("index.htm"));
  const QString backup = doc + QStringLiteral(".wbbak");
  ProgramFixture::WriteFile(doc, "<p>small");
  ProgramFixture::WriteFile(backup, "original");
  const QString list_file = Site(QStringLiteral("jobs.lst"));
  ProgramFixture::WriteFile(list_file, QFile::encodeName(doc) + "\r\n");
  // In the backup row the older backup is nobody's; in the undo rows the document is.
  const QString owned = how == QLatin1String("backup") ? backup : doc;
  QVERIFY(::chown(QFile::encodeName(owned).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
  QVERIFY(::chmod(QFile::encodeName(owned).constData(), 0640) == 0);

  if (how == QLatin1String("backup")) {
    // Copying over the older backup returns 0 for success. The backup then holds the document's
    // bytes but must still belong to nobody.
    QCOMPARE(int(app::CopyFileWithOptions(doc, backup)), 0);
    QCOMPARE(Bytes(backup), QByteArray("<p>small"));
  } else {
    // Undo puts the root-owned backup's bytes in the document's place; the checks below show the
    // document keeps its owner.
    app::RestoreBackups(how == QLatin1String("list") ? list_file : doc);
    QCOMPARE(Bytes(doc), QByteArray("original"));
    QVERIFY(!QFileInfo::exists(backup));
  }
  struct stat st {};
  QVERIFY(::stat(QFile::encodeName(owned).constData(), &st) == 0);
  QCOMPARE(st.st_uid, nobody->pw_uid);
  QCOMPARE(st.st_gid, nobody->pw_gid);
}

void FileServicesTest::undoLeavesADocumentWhoseOwnerCannotBeKept_data() {
  QTest::addColumn<bool>("list");
  QTest::newRow("single document") << false;
  QTest::newRow("files list") << true;
}

// A user with write access to someone else's page cannot give the backup
// the page's owner: the page and its backup stay, and the user is told.
void FileServicesTest::undoLeavesADocumentWhoseOwnerCannotBeKept() {
  QFETCH(bool, list);
  // The files are built as root, and the undo then runs as nobody in a child process.
  if (::geteuid() != 0) QSKIP("the fixture needs a page of another user");
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) QSKIP("no user nobody");
  const QString doc = Site(QStringLiteral("index.htm"));
  const QString backup = doc + QStringLiteral(".wbbak");
  ProgramFixture::WriteFile(doc, "<p>small");
  // 0666 lets nobody write the root-owned page, so only ownership stands in the way.
  QVERIFY(::chmod(QFile::encodeName(doc).constData(), 0666) == 0);
  const QString list_file = Site(QStringLiteral("jobs.lst"));
  ProgramFixture::WriteFile(list_file, QFile::encodeName(doc) + "\r\n");
  ProgramFixture::WriteFile(backup, "original");
  // The backup is nobody's. Putting it in the page's place would change the page's owner from root
  // to nobody.
  QVERIFY(::chown(QFile::encodeName(backup).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
  // The folders on the way are open to the user.
  QVERIFY(::chmod(QFile::encodeName(fx_->Path(QString())).constData(), 0711) == 0);
  QVERIFY(::chmod(QFile::encodeName(site_).constData(), 0777) == 0);

  // The child drops the supplementary groups and the group ids while it is still root, and only
  // then the user ids, after which it could change nothing else. It reports only by exit code: 100
  // if the switch failed, 0 if the expected box appeared, 1 otherwise.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
      ::_exit(100);
    // The child has its own copy of the fixture, so the boxes it checks are the ones its own undo
    // showed; the parent never sees them.
    app::RestoreBackups(list ? list_file : doc);
    const auto& boxes = fx_->messages.boxes;
    const QString expected = list ? QStringLiteral("Restoration not complete")
                                  : QStringLiteral("Backup restoration failed");
    const bool told = boxes.size() == 1 && boxes.front().caption == expected &&
                      (list || boxes.front().text.contains(QStringLiteral("owner cannot be kept")));
    ::_exit(told ? 0 : 1);
  }
  int status = -1;
  // The parent waits for the child and requires a normal exit with code 0.
  QVERIFY(child > 0 && ::waitpid(child, &status, 0) == child);
  QVERIFY(WIFEXITED(status));
  QCOMPARE(WEXITSTATUS(status), 0);
  // Both files keep their bytes and owners: the page stays root's and the backup stays nobody's.
  QCOMPARE(Bytes(doc), QByteArray("<p>small"));
  QCOMPARE(Bytes(backup), QByteArray("original"));
  struct stat st {};
  QVERIFY(::stat(QFile::encodeName(doc).constData(), &st) == 0);
  QCOMPARE(st.st_uid, uid_t{0});
  QVERIFY(::stat(QFile::encodeName(backup).constData(), &st) == 0);
  QCOMPARE(st.st_uid, nobody->pw_uid);
  // Only the two files and the list are in the site, so nothing temporary was left.
  QCOMPARE(QDir(site_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           (QStringList{QStringLiteral("index.htm"), QStringLiteral("index.htm.wbbak"),
                        QStringLiteral("jobs.lst")}));
}

// Each line of the list is one of: "ok" (document and backup), "empty",
// "nobackup", "nodoc" (backup only), "locked" (both, in a folder where
// nothing can be renamed). "$" in the expected log stands for the site
// folder.
void FileServicesTest::undoFilesList_data() {
  QTest::addColumn<QString>("list_name");
  QTest::addColumn<QStringList>("kinds");
  QTest::addColumn<QString>("box_text");
  QTest::addColumn<QByteArray>("log");

  // The empty line counts toward the five but is not a failure. The line without a backup is a
  // failure, and only it is logged.
  QTest::newRow("five lines, one empty, one without backup")
      << QStringLiteral("jobs.LST") << QStringList{"ok", "empty", "nobackup", "ok", "ok"}
      << QStringLiteral(
             "1 out of 5 files in the current files list could not be properly restored. You "
             "will need to manuallyrestore these files. See RESTORE.LOG for details.")
      << QByteArray("$/doc2.htm not found...restoration not possible.\r\n");
  // The first document is gone, so its backup cannot take its place. The log says it could not be
  // deleted, and the backup stays.
  QTest::newRow("document gone, backup kept")
      << QStringLiteral("jobs.lst") << QStringList{"nodoc", "ok"}
      << QStringLiteral(
             "1 out of 2 files in the current files list could not be properly restored. You "
             "will need to manuallyrestore these files. See RESTORE.LOG for details.")
      << QByteArray("$/doc0.htm could not be deleted to allow backup to be restored.\r\n");
  // The locked line's failure does not stop the list: the next lines are still handled, and the
  // log keeps both failures in list order.
  QTest::newRow("rename refused, later lines still done")
      << QStringLiteral("jobs.lst") << QStringList{"locked", "nobackup", "ok"}
      << QStringLiteral(
             "2 out of 3 files in the current files list could not be properly restored. You "
             "will need to manuallyrestore these files. See RESTORE.LOG for details.")
      << QByteArray(
             "$/locked/doc0.htm.wbbak could not be renamed to doc0.htm. Perform restoration "
             "manually.\r\n$/doc1.htm not found...restoration not possible.\r\n");
  // When every line succeeds, the older Restore.log keeps its bytes. In the other rows the log
  // holds only this run's lines, so an older log is replaced, not appended to.
  QTest::newRow("all restored, older log kept")
      << QStringLiteral("jobs.lst") << QStringList{"ok", "empty", "ok"} << QString()
      << QByteArray("older log\r\n");
}

void FileServicesTest::undoFilesList() {
  QFETCH(QString, list_name);
  QFETCH(QStringList, kinds);
  QFETCH(QString, box_text);
  QFETCH(QByteArray, log);

  const QString restore_log = fx_->ProgramDir() + QStringLiteral("Restore.log");
  // An older log exists in every row, so each row shows whether it is kept or replaced.
  ProgramFixture::WriteFile(restore_log, "older log\r\n");
  QDir().mkpath(Site(QStringLiteral("locked")));

  QByteArray list;
  QStringList docs;
  // Builds document i for each kind. docs holds an empty string for an empty line, and the list
  // gets a bare CR LF for it.
  for (int i = 0; i < kinds.size(); ++i) {
    const QString& kind = kinds.at(i);
    const QString folder = kind == QLatin1String("locked") ? Site(QStringLiteral("locked")) : site_;
    const QString doc = folder + QStringLiteral("/doc%1.htm").arg(i);
    docs << (kind == QLatin1String("empty") ? QString() : doc);
    list += (kind == QLatin1String("empty") ? QByteArray() : QFile::encodeName(doc)) + "\r\n";
    // Documents hold "compressed i" and backups "original i", so the checks below can tell which
    // one a file now holds.
    if (kind != QLatin1String("nodoc") && kind != QLatin1String("empty"))
      ProgramFixture::WriteFile(doc, "compressed " + QByteArray::number(i));
    if (kind == QLatin1String("ok") || kind == QLatin1String("nodoc") ||
        kind == QLatin1String("locked"))
      ProgramFixture::WriteFile(doc + ".wbbak", "original " + QByteArray::number(i));
  }
  const QString list_file = Site(list_name);
  ProgramFixture::WriteFile(list_file, list);

  {
    // The lock is tried in every row, but only rows with a locked document are skipped when it
    // cannot be made. The block lifts the lock before the checks.
    LockedFolder locked(Site(QStringLiteral("locked")));
    if (kinds.contains(QStringLiteral("locked")) && !locked.active())
      QSKIP("cannot make a folder unwritable here (root without immutable flag)");
    app::RestoreBackups(list_file);
  }

  // A list always ends with exactly one summary box.
  QCOMPARE(fx_->messages.boxes.size(), size_t{1});
  const fakes::Box& box = fx_->messages.boxes.front();
  if (box_text.isEmpty()) {
    QCOMPARE(box.caption, QStringLiteral("Restoration complete"));
    QCOMPARE(box.text, QStringLiteral("All files in ") + list_file +
                           QStringLiteral(" restored...backups erased."));
    QCOMPARE(box.icon, app::BoxIcon::kInformation);
  } else {
    QCOMPARE(box.caption, QStringLiteral("Restoration not complete"));
    QCOMPARE(box.text, box_text);
    QCOMPARE(box.icon, app::BoxIcon::kWarning);
    // The warning has no owner window.
    QCOMPARE(box.owner, nullptr);
  }
  // The expected log's "$" becomes the site folder's bytes.
  QCOMPARE(Bytes(restore_log), QByteArray(log).replace('$', QFile::encodeName(site_)));

  for (int i = 0; i < kinds.size(); ++i) {
    const QString& kind = kinds.at(i);
    const QByteArray n = QByteArray::number(i);
    if (kind == QLatin1String("ok")) {
      QCOMPARE(Bytes(docs.at(i)), "original " + n);
      QVERIFY(!QFileInfo::exists(docs.at(i) + ".wbbak"));
    } else if (kind == QLatin1String("nobackup")) {
      QCOMPARE(Bytes(docs.at(i)), "compressed " + n);
    } else if (kind == QLatin1String("nodoc")) {
      QVERIFY(!QFileInfo::exists(docs.at(i)));
      QCOMPARE(Bytes(docs.at(i) + ".wbbak"), "original " + n);
    } else if (kind == QLatin1String("locked")) {
      QCOMPARE(Bytes(docs.at(i)), "compressed " + n);
      QCOMPARE(Bytes(docs.at(i) + ".wbbak"), "original " + n);
    }
  }
}

// A list that cannot be read gives error entry 23 naming it, and no Restore.log is created.
void FileServicesTest::undoUnreadableFilesList() {
  const QString list_file = Site(QStringLiteral("gone.lst"));
  app::RestoreBackups(list_file);
  EXPECT_CATALOGUE(app::Catalogue::kError, 23, list_file);
  QVERIFY(!QFileInfo::exists(fx_->ProgramDir() + QStringLiteral("Restore.log")));
}

// Each document is one of: "as-left" (as its job left it), "edited" (saved
// again since, longer), "same-size" (edited, same length), "unknown" (a
// backup no job of this program recorded), "unchanged" (the job left it as
// it was and dropped its backup), "unchanged-edited" (the same, edited
// since), "nobackup" (neither backup nor record). `answer` 0: no question.
void FileServicesTest::undoAsksBeforeLosingLaterEdits_data() {
  QTest::addColumn<bool>("list");
  QTest::addColumn<QStringList>("kinds");
  QTest::addColumn<int>("answer");
  QTest::addColumn<QStringList>("restored");  // the kinds that get their original back
  QTest::addColumn<QString>("caption");       // of the closing box; "" for none
  QTest::addColumn<QString>("text");          // "$" stands for the files list

  const QString all_restored = QStringLiteral("All files in $ restored...backups erased.");
  // A document as the job left it, or one whose backup has no record, is restored without a
  // question.
  QTest::newRow("document as the job left it")
      << false << QStringList{"as-left"} << 0 << QStringList{"as-left"} << "Backup file restored"
      << "";
  QTest::newRow("backup no job recorded")
      << false << QStringList{"unknown"} << 0 << QStringList{"unknown"} << "Backup file restored"
      << "";
  // Edited since the job, the answer decides: Yes restores it, No leaves both the document and its
  // backup.
  QTest::newRow("edited since, Yes") << false << QStringList{"edited"} << kAnswerYes
                                     << QStringList{"edited"} << "Backup file restored"
                                     << "";
  QTest::newRow("edited since, No")
      << false << QStringList{"edited"} << kAnswerNo << QStringList() << ""
      << "";
  // The job left the document as it was and dropped its backup. Undo still counts it as restored,
  // with nothing to put back.
  QTest::newRow("document the job left as it was")
      << false << QStringList{"unchanged"} << 0 << QStringList{"unchanged"}
      << "Backup file restored"
      << "";
  // The same length with other bytes still counts as a change.
  QTest::newRow("edited to the same size, No")
      << false << QStringList{"same-size"} << kAnswerNo << QStringList() << ""
      << "";
  // With a list, one question covers every changed document. No keeps the two changed ones with
  // their backups and restores the rest.
  QTest::newRow("list, changed ones kept")
      << true << QStringList{"as-left", "edited", "unknown", "same-size"} << kAnswerNo
      << QStringList{"as-left", "unknown"} << "Changed files left as they are"
      << "All other files in $ restored...backups erased. 2 files that changed since they were "
         "compressed were left as they are, each with its backup.";
  QTest::newRow("list, changed ones restored too")
      << true << QStringList{"as-left", "edited", "same-size"} << kAnswerYes
      << QStringList{"as-left", "edited", "same-size"} << "Restoration complete" << all_restored;
  // Documents the job left unchanged count as restored in a list too, so the list is complete.
  QTest::newRow("list, document the job left as it was")
      << true << QStringList{"unchanged", "as-left", "unchanged"} << 0
      << QStringList{"unchanged", "as-left"} << "Restoration complete" << all_restored;
  // Edited after its backup was dropped, this document has no backup to restore. It counts as a
  // failure, and no question is asked.
  QTest::newRow("list, document the job left as it was, edited since")
      << true << QStringList{"unchanged-edited", "as-left"} << 0 << QStringList{"as-left"}
      << "Restoration not complete"
      << "1 out of 2 files in the current files list could not be properly restored. You will "
         "need to manuallyrestore these files. See RESTORE.LOG for details.";
  // A failure and a kept document together: the failure text, a blank line, then the note on the
  // kept one.
  QTest::newRow("list, failure and a changed one kept")
      << true << QStringList{"edited", "nobackup"} << kAnswerNo << QStringList()
      << "Restoration not complete"
      << "1 out of 2 files in the current files list could not be properly restored. You will "
         "need to manuallyrestore these files. See RESTORE.LOG for details.\n\n1 file that "
         "changed since it was compressed was left as it is, with its backup.";
}

void FileServicesTest::undoAsksBeforeLosingLaterEdits() {
  QFETCH(bool, list);
  QFETCH(QStringList, kinds);
  QFETCH(int, answer);
  QFETCH(QStringList, restored);
  QFETCH(QString, caption);
  QFETCH(QString, text);

  QStringList docs;
  QList<QByteArray> after_job;  // what each document holds when Undo starts
  // RestoreBackups loads this record from disk to compare each document with what its job left.
  app::UndoRecord record;
  for (int i = 0; i < kinds.size(); ++i) {
    const QString& kind = kinds.at(i);
    const QString doc = Site(QStringLiteral("doc%1.htm").arg(i));
    const QByteArray original = "<P>  original " + QByteArray::number(i) + "\r\n";
    // Kinds starting with "unchanged" keep the original bytes and get no backup, as a job that
    // changed nothing leaves them.
    const bool unchanged = kind.startsWith(QLatin1String("unchanged"));
    docs << doc;
    ProgramFixture::WriteFile(doc, unchanged ? original : "<p>compressed");
    if (!unchanged && kind != QLatin1String("nobackup"))
      ProgramFixture::WriteFile(doc + ".wbbak", original);
    // Noted after the document holds the job's result and before any later edit, so Compare sees
    // those edits as changes.
    if (kind != QLatin1String("unknown") && kind != QLatin1String("nobackup"))
      record.NoteJobResult(doc, unchanged);
    if (kind == QLatin1String("edited") || kind == QLatin1String("unchanged-edited"))
      ProgramFixture::WriteFile(doc, "<p>compressed, and edited since");
    // "<p>c0mpressed" has the same 13 characters as "<p>compressed", so a size check alone would
    // miss the edit.
    if (kind == QLatin1String("same-size")) ProgramFixture::WriteFile(doc, "<p>c0mpressed");
    after_job << Bytes(doc);
  }
  // Saved before Undo, which reads it back.
  QVERIFY(record.Save());
  const QString list_file = Site(QStringLiteral("jobs.lst"));
  QByteArray lines;
  for (const QString& doc : docs) lines += QFile::encodeName(doc) + "\r\n";
  ProgramFixture::WriteFile(list_file, lines);
  // The fake answers the next question with this reply.
  if (answer != 0) fx_->messages.Answer(answer);

  app::RestoreBackups(list ? list_file : docs.first());

  // A copy, so the question can be taken off the front without changing the fixture's list.
  std::vector<fakes::Box> boxes = fx_->messages.boxes;
  QVERIFY(!fx_->messages.unexpected);
  if (answer != 0) {
    QVERIFY(!boxes.empty());
    const fakes::Box question = boxes.front();
    boxes.erase(boxes.begin());
    // The question defaults to No, so Enter keeps the edits.
    QCOMPARE(question.buttons, app::BoxButtons::kYesNoDefaultNo);
    QCOMPARE(question.icon, app::BoxIcon::kQuestion);
    if (!list) {
      QCOMPARE(question.text,
               docs.first() + QStringLiteral(" has changed since it was compressed. Undo replaces "
                                             "it with the backup and the changes are lost. "
                                             "Restore it anyway?"));
    }
    // A list's question names each changed document on its own line and never names the others. A
    // single document's question names none this way.
    for (int i = 0; i < kinds.size(); ++i) {
      const bool changed =
          kinds.at(i) == QLatin1String("edited") || kinds.at(i) == QLatin1String("same-size");
      QCOMPARE(question.text.contains(docs.at(i) + QLatin1Char('\n')), list && changed);
    }
  }
  if (caption.isEmpty()) {
    QVERIFY(boxes.empty());
  } else {
    QCOMPARE(boxes.size(), size_t{1});
    QCOMPARE(boxes.front().caption, caption);
    if (!text.isEmpty()) QCOMPARE(boxes.front().text, QString(text).replace('$', list_file));
  }
  for (int i = 0; i < kinds.size(); ++i) {
    const QString& kind = kinds.at(i);
    const QByteArray original = "<P>  original " + QByteArray::number(i) + "\r\n";
    if (restored.contains(kind)) {
      QCOMPARE(Bytes(docs.at(i)), original);
      QVERIFY(!QFileInfo::exists(docs.at(i) + ".wbbak"));
      // Nothing is left to compare a restored document with, unless changed
      // ones kept their backups for a later Undo of the list: that one finds
      // it as it was.
      const bool undo_again = list && answer == kAnswerNo;
      QCOMPARE(app::UndoRecord::Load().Compare(docs.at(i)),
               undo_again ? app::SinceJob::kAsLeft : app::SinceJob::kUnknown);
    } else {
      // A document not restored keeps the bytes Undo found, and its backup, if it had one, stays
      // too.
      QCOMPARE(Bytes(docs.at(i)), after_job.at(i));
      if (kind != QLatin1String("nobackup") && !kind.startsWith(QLatin1String("unchanged")))
        QCOMPARE(Bytes(docs.at(i) + ".wbbak"), original);
    }
  }
}

// The document is reached through a link whose folder takes no changes,
// and its target lies on another file system: the backup's bytes reach the
// target, but the backup cannot be removed afterwards.
void FileServicesTest::undoReportsABackupItCouldNotRemove_data() {
  QTest::addColumn<bool>("list");
  QTest::newRow("single document") << false;
  QTest::newRow("files list") << true;
}

void FileServicesTest::undoReportsABackupItCouldNotRemove() {
  QFETCH(bool, list);
  QTemporaryDir shm(QStringLiteral("/dev/shm/wb-undo-XXXXXX"));
  struct stat a {};
  struct stat b {};
  if (!shm.isValid() || ::stat(QFile::encodeName(shm.path()).constData(), &a) != 0 ||
      ::stat(QFile::encodeName(site_).constData(), &b) != 0 || a.st_dev == b.st_dev)
    QSKIP("no second file system at hand");
  const QString real = shm.path() + QStringLiteral("/real.html");
  const QString docs = Site(QStringLiteral("docs"));
  const QString link = docs + QStringLiteral("/link.html");
  ProgramFixture::WriteFile(real, "<p>compressed");
  ProgramFixture::WriteFile(link + ".wbbak", "<P>  the original\r\n");
  // QFile::link makes a symbolic link holding the absolute target path.
  QVERIFY(QFile::link(real, link));
  const QString list_file = Site(QStringLiteral("jobs.lst"));
  ProgramFixture::WriteFile(list_file, QFile::encodeName(link) + "\r\n");
  {
    // With docs locked, the bytes written through the link still reach the writable target, but
    // the backup beside the link cannot be removed.
    LockedFolder locked(docs);
    if (!locked.active())
      QSKIP("cannot make a folder unwritable here (root without immutable flag)");
    app::RestoreBackups(list ? list_file : link);
  }

  // The target holds the original, yet the backup still exists.
  QCOMPARE(Bytes(real), QByteArray("<P>  the original\r\n"));
  QCOMPARE(Bytes(link + ".wbbak"), QByteArray("<P>  the original\r\n"));
  // One warning box either way; a list also writes the line to Restore.log.
  QCOMPARE(fx_->messages.boxes.size(), size_t{1});
  const fakes::Box& box = fx_->messages.boxes.front();
  QCOMPARE(box.icon, app::BoxIcon::kWarning);
  if (list) {
    QCOMPARE(box.caption, QStringLiteral("Restoration not complete"));
    QCOMPARE(Bytes(fx_->ProgramDir() + QStringLiteral("Restore.log")),
             QFile::encodeName(link) +
                 ".wbbak could not be deleted after link.html was restored. Delete it "
                 "manually.\r\n");
  } else {
    QCOMPARE(box.caption, QStringLiteral("Backup not erased"));
    QCOMPARE(box.text, link + QStringLiteral(" restored to uncompressed state, but its backup ") +
                           link +
                           QStringLiteral(".wbbak could not be deleted.\n\nDelete the "
                                          "backup manually."));
  }
}

// ---------------------------------------------------------------- job checks

void FileServicesTest::validateJob_data() {
  // Each row gives: whether a settings file exists, the current file, the in-place setting, and
  // the output folder. It also gives the expected return, the error entry (0 for none), what that
  // entry names, and whether CurrentFile and OutputDir are cleared.
  QTest::addColumn<bool>("settings_file");
  // "doc", "missing", "none", or a files list: "list" (first line names a
  // document), "list-empty-first", "list-empty", "list-unreadable".
  QTest::addColumn<QString>("current");
  QTest::addColumn<bool>("compress_source");
  QTest::addColumn<QString>("output");  // "", "there", "removed"
  QTest::addColumn<bool>("result");
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("error_arg");  // "ini", "current", "output" or literal
  QTest::addColumn<bool>("current_cleared");
  QTest::addColumn<bool>("output_cleared");

  // The settings file is checked first. Error 25 names WebBrevix.ini and nothing is cleared, even
  // though the current file is missing too.
  QTest::newRow("settings file missing, current file too")
      << false << "missing" << true << "" << false << 25 << "WebBrevix.ini" << false << false;
  // A missing current file, or none at all, gives error 22 with the name or "(none selected)", and
  // CurrentFile is cleared.
  QTest::newRow("current file missing")
      << true << "missing" << true << "" << false << 22 << "current" << true << false;
  QTest::newRow("no current file")
      << true << "none" << true << "" << false << 22 << "(none selected)" << true << false;
  // Copying needs an output folder; with none chosen the result is error 32 with no argument.
  QTest::newRow("output folder not chosen")
      << true << "doc" << false << "" << false << 32 << "" << false << false;
  // A chosen folder that no longer exists gives error 24 and clears OutputDir, but only when
  // copying. Compressing in place ignores it.
  QTest::newRow("output folder removed")
      << true << "doc" << false << "removed" << false << 24 << "output" << false << true;
  QTest::newRow("removed output folder unused when compressing in place")
      << true << "doc" << true << "removed" << true << 0 << "" << false << false;
  // A files list whose first line is empty, that is empty, or that cannot be read gives error 23
  // naming the list, and nothing is cleared.
  QTest::newRow("files list, first line empty")
      << true << "list-empty-first" << true << "" << false << 23 << "current" << false << false;
  QTest::newRow("files list empty")
      << true << "list-empty" << true << "" << false << 23 << "current" << false << false;
  QTest::newRow("files list unreadable")
      << true << "list-unreadable" << true << "" << false << 23 << "current" << false << false;
  QTest::newRow("files list, output folder there")
      << true << "list" << false << "there" << true << 0 << "" << false << false;
  QTest::newRow("document in place")
      << true << "doc" << true << "" << true << 0 << "" << false << false;
}

void FileServicesTest::validateJob() {
  QFETCH(bool, settings_file);
  QFETCH(QString, current);
  QFETCH(bool, compress_source);
  QFETCH(QString, output);
  QFETCH(bool, result);
  QFETCH(int, error);
  QFETCH(QString, error_arg);
  QFETCH(bool, current_cleared);
  QFETCH(bool, output_cleared);

  // A section header alone: the file only has to exist.
  if (settings_file) ProgramFixture::WriteFile(fx_->IniPath(), "[General Options]\r\n");
  const QString doc = Site(QStringLiteral("index.htm"));
  ProgramFixture::WriteFile(doc, "<p>");
  QString current_file;
  if (current == QLatin1String("doc")) {
    current_file = doc;
  } else if (current == QLatin1String("missing")) {
    current_file = Site(QStringLiteral("gone.htm"));
  } else if (current.startsWith(QLatin1String("list"))) {
    // Marks the current file as a files list.
    app::AppSettings.IsFilesList = true;
    current_file = Site(QStringLiteral("jobs.lst"));
    // Two lines naming the same existing document.
    QByteArray lines = QFile::encodeName(doc) + "\r\n" + QFile::encodeName(doc) + "\r\n";
    if (current == QLatin1String("list-empty-first")) lines.prepend("\r\n");
    if (current == QLatin1String("list-empty")) lines.clear();
    if (current == QLatin1String("list-unreadable")) {
      if (::geteuid() == 0) {
        // Root reads any file; reading this one fails with an I/O error.
        current_file = QStringLiteral("/proc/self/mem");
      } else {
        ProgramFixture::WriteFile(current_file, lines);
        // Write permission only, so a user other than root cannot read the list.
        QFile::setPermissions(current_file, QFile::WriteOwner);
      }
    } else {
      ProgramFixture::WriteFile(current_file, lines);
    }
  }
  QString output_dir;
  // "removed" makes the folder and deletes it again, so OutputDir names a folder that was once
  // there.
  if (!output.isEmpty()) {
    output_dir = fx_->Path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(output_dir));
    if (output == QLatin1String("removed")) QVERIFY(QDir(output_dir).removeRecursively());
  }
  // ValidateJob reads these globals and may clear them.
  app::CurrentFile = current_file;
  app::OutputDir = output_dir;
  app::AppSettings.CompressSource = compress_source;

  QCOMPARE(app::ValidateJob(), result);

  // Placeholders become the actual names.
  QString arg = error_arg;
  if (error_arg == QLatin1String("current")) arg = current_file;
  if (error_arg == QLatin1String("output")) arg = output_dir;
  EXPECT_CATALOGUE(app::Catalogue::kError, error, arg);
  QCOMPARE(app::CurrentFile, current_cleared ? QString() : current_file);
  QCOMPARE(app::OutputDir, output_cleared ? QString() : output_dir);
}

// ---------------------------------------------------------------- recent files

void FileServicesTest::loadRecentFilesDropsRepeatsOnly() {
  // Slots 1 and 2 differ only in case and both stay. Slot 3 is slot 1 with a doubled slash and
  // slot 9 repeats slot 1, so both become "+". The empty slot 4 and the slots with no key also
  // come back as "+", and the short "/a" stays.
  ProgramFixture::WriteFile(fx_->IniPath(),
                            "[Recent Files]\r\n"
                            "MRUFile1=/web/a.htm\r\n"
                            "MRUFile2=/web/A.htm\r\n"
                            "MRUFile3=/web//a.htm\r\n"
                            "MRUFile4=\r\n"
                            "MRUFile6=/a\r\n"
                            "MRUFile9=/web/a.htm\r\n");
  QStringList list;
  app::LoadRecentFiles(list);
  // Always nine entries, with "+" marking an empty slot.
  QCOMPARE(list, (QStringList{"/web/a.htm", "/web/A.htm", "+", "+", "+", "/a", "+", "+", "+"}));
}

void FileServicesTest::saveRecentFilesStopsAtTheFirstGap_data() {
  QTest::addColumn<QStringList>("list");
  QTest::addColumn<QByteArray>("section");

  // Slots are written from the first up to the first "+" or empty entry, so "/later" after the gap
  // is not saved.
  QTest::newRow("short names are files")
      << QStringList{"/a", "/web/A.htm", "/web/a.htm", "+", "/later", "+", "+", "+", "+"}
      << QByteArray("MRUFile1=/a\r\nMRUFile2=/web/A.htm\r\nMRUFile3=/web/a.htm\r\n");
  QTest::newRow("empty entry is a gap")
      << QStringList{"/a", "", "/c", "+", "+", "+", "+", "+", "+"} << QByteArray("MRUFile1=/a\r\n");
  QTest::newRow("all nine")
      << QStringList{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"}
      << QByteArray(
             "MRUFile1=/1\r\nMRUFile2=/2\r\nMRUFile3=/3\r\nMRUFile4=/4\r\nMRUFile5=/5\r\n"
             "MRUFile6=/6\r\nMRUFile7=/7\r\nMRUFile8=/8\r\nMRUFile9=/9\r\n");
  // With no entries the section is left out entirely.
  QTest::newRow("nothing") << QStringList{"+", "+", "+", "+", "+", "+", "+", "+", "+"}
                           << QByteArray();
}

void FileServicesTest::saveRecentFilesStopsAtTheFirstGap() {
  QFETCH(QStringList, list);
  QFETCH(QByteArray, section);

  // The old MRUFile1 and MRUFile7 must go, and the sections around them must stay.
  ProgramFixture::WriteFile(fx_->IniPath(),
                            "[General Options]\r\nLastCompressedFile=/web/a.htm\r\n"
                            "[Recent Files]\r\nMRUFile1=/old1\r\nMRUFile7=/old7\r\n"
                            "[Settings]\r\nRecycleFiles=1\r\n");
  app::SaveRecentFiles(list);

  // The old section is removed from the middle and the new one is added at the end, after the
  // other sections.
  QByteArray expected =
      "[General Options]\r\nLastCompressedFile=/web/a.htm\r\n[Settings]\r\nRecycleFiles=1\r\n";
  // The settings writer puts a blank line before a section it adds.
  if (!section.isEmpty()) expected += "\r\n[Recent Files]\r\n" + section;
  QCOMPARE(Bytes(fx_->IniPath()), expected);

  // What was saved comes back in the same places.
  QStringList loaded;
  app::LoadRecentFiles(loaded);
  // Only saved slots are checked; the loop stops at the first key not in the section.
  for (int i = 0; i < 9; ++i) {
    if (!section.contains("MRUFile" + QByteArray::number(i + 1) + "=")) break;
    QCOMPARE(loaded.at(i), list.at(i));
  }
}

void FileServicesTest::addRecentFile_data() {
  QTest::addColumn<QStringList>("list");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("expected");

  const QStringList full{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"};
  // A new name enters at the front, and the ninth one falls off.
  QTest::newRow("new name pushes the oldest out")
      << full << "/new" << QStringList{"/new", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"};
  // A name already listed stays where it is instead of moving to the front.
  QTest::newRow("known name keeps its place") << full << "/5" << full;
  // "/./5" names the same file as "/5", so nothing moves.
  QTest::newRow("same file spelled differently keeps its place") << full << "/./5" << full;
  QTest::newRow("name differing in case is another file")
      << QStringList{"/web/a.htm", "+", "+", "+", "+", "+", "+", "+", "+"} << "/web/A.htm"
      << QStringList{"/web/A.htm", "/web/a.htm", "+", "+", "+", "+", "+", "+", "+"};
  // Gaps shift down with the names; here "/9" is the one that falls off.
  QTest::newRow("gaps move down too")
      << QStringList{"/1", "+", "/3", "+", "+", "+", "+", "+", "/9"} << "/new"
      << QStringList{"/new", "/1", "+", "/3", "+", "+", "+", "+", "+"};
  // Recent files are kept in the settings file, one line each.
  QTest::newRow("name with a line break is not taken")
      << full << "/a\n[Backup Options]\nCreateBackup=0" << full;
  // A CR alone is refused just like LF, and the list stays unchanged.
  QTest::newRow("name with a CR is not taken") << full << "/a\rb" << full;
}

void FileServicesTest::addRecentFile() {
  QFETCH(QStringList, list);
  QFETCH(QString, name);
  QFETCH(QStringList, expected);
  // The list is changed in place.
  app::AddRecentFile(name, list);
  QCOMPARE(list, expected);
}

// ---------------------------------------------------------------- files lists

void FileServicesTest::allListedFilesExist_data() {
  QTest::addColumn<QByteArray>("list");  // "$" stands for the site folder
  QTest::addColumn<bool>("result");

  // CR LF, LF and CR each end a line, and a last line without an ending still counts.
  QTest::newRow("CR LF") << QByteArray("$/a.htm\r\n$/b.htm\r\n") << true;
  QTest::newRow("LF, no end after the last") << QByteArray("$/a.htm\n$/b.htm") << true;
  QTest::newRow("CR") << QByteArray("$/a.htm\r$/b.htm\r") << true;
  // An empty list names nothing, so all of its files exist.
  QTest::newRow("no lines") << QByteArray() << true;
  // An empty line counts as a missing file.
  QTest::newRow("empty line") << QByteArray("$/a.htm\r\n\r\n$/b.htm\r\n") << false;
  QTest::newRow("missing file last") << QByteArray("$/a.htm\r\n$/c.htm") << false;
  // The site folder itself is listed; it exists but is not a file.
  QTest::newRow("a folder is no file") << QByteArray("$/a.htm\r\n$\r\n") << false;
  QTest::newRow("another case is another file") << QByteArray("$/A.htm\r\n") << false;
  QTest::newRow("Latin-1 name by its bytes") << QByteArray("$/caf\xE9.htm\r\n") << true;
  QTest::newRow("Latin-1 name of another file") << QByteArray("$/caf\xE8.htm\r\n") << false;
}

void FileServicesTest::allListedFilesExist() {
  QFETCH(QByteArray, list);
  QFETCH(bool, result);
  ProgramFixture::WriteFile(Site(QStringLiteral("a.htm")), "a");
  ProgramFixture::WriteFile(Site(QStringLiteral("b.htm")), "b");
  // QFile would spell this name its own way.
  std::ofstream(QFile::encodeName(site_).toStdString() + "/caf\xE9.htm") << "c";
  const QString list_file = Site(QStringLiteral("jobs.lst"));
  ProgramFixture::WriteFile(list_file, list.replace('$', QFile::encodeName(site_)));
  QCOMPARE(app::AllListedFilesExist(list_file), result);
  // A list that does not exist gives false.
  QVERIFY(!app::AllListedFilesExist(Site(QStringLiteral("gone.lst"))));
}

// ---------------------------------------------------------------- copying

void FileServicesTest::copyWritesAVerifiedCopy_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("mode");
  QTest::addColumn<QString>("dest");  // inside the fixture
  QTest::addColumn<bool>("dest_exists");

  // 100000 bytes whose values follow i * 7, so a chunk copied to the wrong place would not match.
  QByteArray large(100000, '\0');
  for (int i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  QTest::newRow("empty source") << QByteArray() << 0644 << "out/copy.htm" << false;
  QTest::newRow("larger than any buffer, mode kept") << large << 0750 << "out/copy.htm" << false;
  QTest::newRow("folders created") << QByteArray("<p>") << 0600 << "out/a/b/c/copy.htm" << false;
  // The older destination is longer than the new bytes, so the copy must cut it off, not just
  // overwrite its start.
  QTest::newRow("older destination replaced")
      << QByteArray("new") << 0640 << "out/copy.htm" << true;
  // The temporary name beside it is short whatever the final name's length.
  QTest::newRow("a name of 255 bytes replaced")
      << QByteArray("new") << 0644 << "out/" + QString(255, QLatin1Char('c')) << true;
}

void FileServicesTest::copyWritesAVerifiedCopy() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, mode);
  QFETCH(QString, dest);
  QFETCH(bool, dest_exists);

  const QString source = Site(QStringLiteral("index.htm"));
  ProgramFixture::WriteFile(source, bytes);
  QVERIFY(::chmod(QFile::encodeName(source).constData(), static_cast<mode_t>(mode)) == 0);
  const QString target = fx_->Path(dest);
  if (dest_exists) ProgramFixture::WriteFile(target, "old contents, longer than the new");

  // 0 is success.
  QCOMPARE(int(app::CopyFileWithOptions(source, target)), 0);

  QCOMPARE(Bytes(target), bytes);
  QVERIFY(QFileInfo(target).isFile());
  struct stat st {};
  QVERIFY(::stat(QFile::encodeName(target).constData(), &st) == 0);
  // The copy gets the source's permission bits.
  QCOMPARE(int(st.st_mode & 0777), mode);
  QCOMPARE(Bytes(source), bytes);
  // Nothing but the copy is left in its folder.
  QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden),
           QStringList{QFileInfo(target).fileName()});
  QVERIFY(fx_->messages.boxes.empty());
}

void FileServicesTest::copyRefusesTheSameFile_data() {
  QTest::addColumn<QString>("dest");  // "$" stands for the site folder
  QTest::addColumn<bool>("link");     // dest is a link to the source

  // The same file by name, by a spelling with "." and ".." steps and doubled slashes, and through
  // a link.
  QTest::newRow("same name") << "$/index.htm" << false;
  QTest::newRow("other spelling") << "$/./../site//index.htm" << false;
  QTest::newRow("link to the source") << "$/link.htm" << true;
}

void FileServicesTest::copyRefusesTheSameFile() {
  QFETCH(QString, dest);
  QFETCH(bool, link);
  const QString source = Site(QStringLiteral("index.htm"));
  ProgramFixture::WriteFile(source, "<p>only copy");
  dest.replace(QLatin1Char('$'), site_);
  if (link) QVERIFY(QFile::link(source, dest));

  // Copying a file onto itself returns 255 and shows no box. The source keeps its bytes, and the
  // link stays a link.
  QCOMPARE(int(app::CopyFileWithOptions(source, dest)), 255);

  QCOMPARE(Bytes(source), QByteArray("<p>only copy"));
  QCOMPARE(QFileInfo(dest).isSymLink(), link);
  QVERIFY(fx_->messages.boxes.empty());
}

void FileServicesTest::failedCopyKeepsTheOldDestination_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("code");
  QTest::newRow("source missing") << "missing" << int(app::kCopyFailed);
  QTest::newRow("source is a folder") << "folder" << int(app::kCopyFailed);
  QTest::newRow("destination folder locked") << "locked" << int(app::kCopyFailed);
  QTest::newRow("destination is a folder") << "dest-folder" << int(app::kCopyFailed);
  QTest::newRow("destination read-only") << "read-only" << int(app::kCopyReadOnly);
  QTest::newRow("destination's name too long") << "long-name" << int(app::kCopyNameTooLong);
}

void FileServicesTest::failedCopyKeepsTheOldDestination() {
  QFETCH(QString, how);
  QFETCH(int, code);
  QString source = Site(QStringLiteral("index.htm"));
  const QString out = fx_->Path(QStringLiteral("out"));
  QString dest = out + QStringLiteral("/copy.htm");
  // A previous copy exists in every row and must survive each failure.
  ProgramFixture::WriteFile(dest, "previous copy");
  if (how == QLatin1String("folder")) {
    source = Site(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(source));
  } else if (how != QLatin1String("missing")) {
    ProgramFixture::WriteFile(source, "new bytes");
  }
  // The destination is a folder holding a file, and the copy must not replace it.
  if (how == QLatin1String("dest-folder")) {
    dest = out + QStringLiteral("/sub");
    ProgramFixture::WriteFile(dest + QStringLiteral("/inner.htm"), "previous copy");
  }
  // Without a write bit the copy is read-only for the superuser too.
  if (how == QLatin1String("read-only")) QVERIFY(QFile::setPermissions(dest, QFile::ReadOwner));
  // Listed before the long name is set. That name never exists, so the listing must stay the same,
  // with no temporary file left.
  const QStringList before = QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  // 256 bytes, one more than the 255 a name may have on common Linux file systems.
  if (how == QLatin1String("long-name"))
    dest = out + QLatin1Char('/') + QString(256, QLatin1Char('n'));

  uint8_t result = 0;
  {
    // Only the locked row locks the folder, and the block lifts the lock before the checks.
    std::optional<LockedFolder> locked;
    if (how == QLatin1String("locked")) {
      locked.emplace(out);
      if (!locked->active())
        QSKIP("cannot make a folder unwritable here (root without immutable flag)");
    }
    result = app::CopyFileWithOptions(source, dest);
  }
  QCOMPARE(int(result), code);
  QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
  // The long-name row checks that the earlier copy.htm is untouched.
  if (how == QLatin1String("long-name")) dest = out + QStringLiteral("/copy.htm");
  if (how == QLatin1String("dest-folder"))
    QCOMPARE(Bytes(dest + QStringLiteral("/inner.htm")), QByteArray("previous copy"));
  else
    QCOMPARE(Bytes(dest), QByteArray("previous copy"));
}

void FileServicesTest::copyReplacesALinkInsteadOfWritingThroughIt() {
  const QString source = Site(QStringLiteral("index.htm"));
  ProgramFixture::WriteFile(source, "<p>new");
  const QString outside = fx_->Path(QStringLiteral("outside/keep.txt"));
  ProgramFixture::WriteFile(outside, "not yours");
  const QString dest = Site(QStringLiteral("copy.htm"));
  // The destination is a link to a file outside the site.
  QVERIFY(QFile::link(outside, dest));

  QCOMPARE(int(app::CopyFileWithOptions(source, dest)), 0);

  // The link was replaced by a regular file, and its target kept its bytes.
  QVERIFY(!QFileInfo(dest).isSymLink());
  QCOMPARE(Bytes(dest), QByteArray("<p>new"));
  QCOMPARE(Bytes(outside), QByteArray("not yours"));
}

void FileServicesTest::backupOfAnUnchangedDocumentIsDropped_data() {
  QTest::addColumn<QString>("backup");  // "equal", "different", "longer", "same-file", "link"
  QTest::addColumn<bool>("dropped");
  QTest::newRow("same bytes") << "equal" << true;
  QTest::newRow("other bytes, same size") << "different" << false;
  QTest::newRow("one byte more") << "longer" << false;
  QTest::newRow("the document under another name") << "same-file" << false;
  QTest::newRow("a link to the document") << "link" << false;
}

void FileServicesTest::backupOfAnUnchangedDocumentIsDropped() {
  QFETCH(QString, backup);
  QFETCH(bool, dropped);
  const QString doc = Site(QStringLiteral("index.htm"));
  const QByteArray bytes(70000, 'x');
  ProgramFixture::WriteFile(doc, bytes);
  QString name = doc + QStringLiteral(".wbbak");
  if (backup == QLatin1String("equal")) ProgramFixture::WriteFile(name, bytes);
  // Only the last byte, at index 69999, differs, so a comparison that stops early would call the
  // files equal.
  if (backup == QLatin1String("different"))
    ProgramFixture::WriteFile(name, QByteArray(bytes).replace(69999, 1, "y"));
  if (backup == QLatin1String("longer")) ProgramFixture::WriteFile(name, bytes + 'x');
  // The backup name is the document itself, spelled with "./".
  if (backup == QLatin1String("same-file")) name = Site(QStringLiteral("./index.htm"));
  if (backup == QLatin1String("link")) QVERIFY(QFile::link(doc, name));

  // True only when the backup was removed.
  QCOMPARE(app::DropBackupOfUnchangedDocument(doc, name), dropped);

  QCOMPARE(QFileInfo::exists(name), !dropped);
  QCOMPARE(Bytes(doc), bytes);
}

// ---------------------------------------------------------------- deleting

void FileServicesTest::deleteTreeStaysInsideTheFolder_data() {
  QTest::addColumn<bool>("recycle");
  QTest::newRow("delete") << false;
  QTest::newRow("recycle") << true;
}

void FileServicesTest::deleteTreeStaysInsideTheFolder() {
  QFETCH(bool, recycle);
  // Chooses between deleting and moving to the trash.
  app::AppSettings.RecycleFiles = recycle;

  // A folder outside the tree, reachable only through links from inside it.
  const QString canary = fx_->Path(QStringLiteral("canary"));
  ProgramFixture::WriteFile(canary + QStringLiteral("/keep.txt"), "keep");
  ProgramFixture::WriteFile(canary + QStringLiteral("/deep/keep2.txt"), "keep2");

  const QString work = fx_->Path(QStringLiteral("work"));
  ProgramFixture::WriteFile(work + QStringLiteral("/a.txt"), "a");
  ProgramFixture::WriteFile(work + QStringLiteral("/.hidden"), "h");
  ProgramFixture::WriteFile(work + QStringLiteral("/sub/b.txt"), "b");
  ProgramFixture::WriteFile(work + QStringLiteral("/readonly/c.txt"), "c");
  // Read and search only, so c.txt cannot be unlinked from it as it stands; the tree must still
  // go.
  QVERIFY(QFile::setPermissions(work + QStringLiteral("/readonly"),
                                QFile::ReadOwner | QFile::ExeOwner));
  // Links to the canary folder and to a file in it, plus one that leads nowhere. Each must go as a
  // link without touching what it names.
  QVERIFY(QFile::link(canary, work + QStringLiteral("/sub/to-canary")));
  QVERIFY(QFile::link(canary + QStringLiteral("/keep.txt"), work + QStringLiteral("/keep-link")));
  QVERIFY(QFile::link(fx_->Path(QStringLiteral("nowhere")), work + QStringLiteral("/dangling")));

  QVERIFY(app::DeleteDirectoryTree(work + QLatin1Char('/')));

  QVERIFY(!QFileInfo::exists(work));
  QCOMPARE(Bytes(canary + QStringLiteral("/keep.txt")), QByteArray("keep"));
  QCOMPARE(Bytes(canary + QStringLiteral("/deep/keep2.txt")), QByteArray("keep2"));
  QVERIFY(fx_->messages.boxes.empty());
  // The trash set up in init; files appear there only when recycling.
  const QDir trash(fx_->Path(QStringLiteral("home/.local/share/Trash/files")));
  QCOMPARE(trash.exists(QStringLiteral("a.txt")), recycle);
  QCOMPARE(trash.exists(QStringLiteral("b.txt")), recycle);
  // What the link named was not moved to the trash.
  QVERIFY(!trash.exists(QStringLiteral("keep.txt")));
}

void FileServicesTest::deleteTreeRefusesRootAndHome_data() {
  QTest::addColumn<QString>("dir");  // "~" stands for the fixture's root folder
  QTest::addColumn<QString>("text");

  const QString root = QStringLiteral("Attempt to remove root directory...aborting.");
  const QString home = QStringLiteral("Attempt to remove the home directory...aborting.");
  // Root written plainly, and through ".." from /tmp with a doubled slash.
  QTest::newRow("/") << "/" << root;
  QTest::newRow("/ spelled otherwise") << "//tmp/../" << root;
  QTest::newRow("home") << "~/home" << home;
  QTest::newRow("home through its parent") << "~/home/../home/" << home;
  // The folder holding home is refused with the home message too.
  QTest::newRow("folder holding home") << "~" << home;
}

void FileServicesTest::deleteTreeRefusesRootAndHome() {
  QFETCH(QString, dir);
  QFETCH(QString, text);
  const QString keep = fx_->Path(QStringLiteral("home/document.htm"));
  ProgramFixture::WriteFile(keep, "mine");
  // "~" becomes the fixture's root folder.
  dir.replace(QLatin1Char('~'), fx_->root.path());

  QVERIFY(!app::DeleteDirectoryTree(dir));

  QCOMPARE(fx_->messages.boxes.size(), size_t{1});
  QCOMPARE(fx_->messages.boxes.front().caption, QStringLiteral("Write access error"));
  QCOMPARE(fx_->messages.boxes.front().text, text);
  QCOMPARE(fx_->messages.boxes.front().icon, app::BoxIcon::kError);
  // The document under home and the site folder both survive.
  QCOMPARE(Bytes(keep), QByteArray("mine"));
  QVERIFY(QFileInfo(site_).isDir());
}

void FileServicesTest::deleteTreeOfARelativeNameKeepsTheWorkingDirectory() {
  const QString before = QDir::currentPath();
  ProgramFixture::WriteFile(site_ + QStringLiteral("/work/sub/a.txt"), "a");
  // A relative name is looked up from the working directory.
  QVERIFY(QDir::setCurrent(site_));
  const bool gone = app::DeleteDirectoryTree(QStringLiteral("work"));
  const QString after = QDir::currentPath();
  // The old working directory comes back before any check, since a failing check returns early.
  QDir::setCurrent(before);

  QVERIFY(gone);
  // Compared with the canonical form, since the working directory is reported with links in its
  // path resolved.
  QCOMPARE(after, QFileInfo(site_).canonicalFilePath());
  QVERIFY(!QFileInfo::exists(Site(QStringLiteral("work"))));
}

// A folder that is not there counts as deleted.
void FileServicesTest::deleteTreeOfAMissingFolderIsDone() {
  QVERIFY(app::DeleteDirectoryTree(Site(QStringLiteral("never"))));
  QVERIFY(fx_->messages.boxes.empty());
}

void FileServicesTest::deleteTreeOfALinkLeavesWhatItPointsTo_data() {
  QTest::addColumn<QString>("points_to");  // "folder", "file", "nothing" or "itself"
  QTest::addColumn<QString>("suffix");     // appended to the link's name
  QTest::addColumn<bool>("link_removed");

  // A link to a folder is removed as a link, also when written with "/", "//", "/." or "/./" after
  // it. The canary folder it names stays whole.
  QTest::newRow("link to a folder") << "folder"
                                    << "" << true;
  QTest::newRow("link to a folder, trailing slash") << "folder"
                                                    << "/" << true;
  QTest::newRow("link to a folder, two slashes") << "folder"
                                                 << "//" << true;
  QTest::newRow("link to a folder, trailing /.") << "folder"
                                                 << "/." << true;
  QTest::newRow("link to a folder, trailing /./") << "folder"
                                                  << "/./" << true;
  // A link to a file, to nothing, or to itself is left in place, yet the call still returns true.
  QTest::newRow("link to a file") << "file"
                                  << "" << false;
  QTest::newRow("link to a file, trailing slash") << "file"
                                                  << "/" << false;
  QTest::newRow("link to nothing") << "nothing"
                                   << "" << false;
  QTest::newRow("link to itself") << "itself"
                                  << "" << false;
}

void FileServicesTest::deleteTreeOfALinkLeavesWhatItPointsTo() {
  QFETCH(QString, points_to);
  QFETCH(QString, suffix);
  QFETCH(bool, link_removed);
  const QString canary = fx_->Path(QStringLiteral("canary"));
  ProgramFixture::WriteFile(canary + QStringLiteral("/keep.txt"), "keep");
  ProgramFixture::WriteFile(canary + QStringLiteral("/deep/keep2.txt"), "keep2");
  QString target = canary;
  if (points_to == QLatin1String("file")) target = canary + QStringLiteral("/keep.txt");
  if (points_to == QLatin1String("nothing")) target = fx_->Path(QStringLiteral("nowhere"));
  const QString work = Site(QStringLiteral("work"));
  // "itself": the link at work names work.
  if (points_to == QLatin1String("itself")) target = work;
  QVERIFY(QFile::link(target, work));

  QVERIFY(app::DeleteDirectoryTree(work + suffix));

  QCOMPARE(Bytes(canary + QStringLiteral("/keep.txt")), QByteArray("keep"));
  QCOMPARE(Bytes(canary + QStringLiteral("/deep/keep2.txt")), QByteArray("keep2"));
  QCOMPARE(QFileInfo(work).isSymLink(), !link_removed);
  QVERIFY(fx_->messages.boxes.empty());
}

void FileServicesTest::recycleFile() {
  const QString file = Site(QStringLiteral("a.txt"));
  ProgramFixture::WriteFile(file, "a");
  // The file lands in Trash/files under the data folder set in init.
  QVERIFY(app::RecycleFile(file));
  QVERIFY(!QFileInfo::exists(file));
  QCOMPARE(Bytes(fx_->Path(QStringLiteral("home/.local/share/Trash/files/a.txt"))),
           QByteArray("a"));

  // A second call finds nothing and fails, and a folder is refused and stays.
  QVERIFY(!app::RecycleFile(file));
  QVERIFY(!app::RecycleFile(site_));
  QVERIFY(QFileInfo(site_).isDir());

  // Without a usable trash the file stays where it is (Qt would otherwise
  // move it under the working directory).
  const QString blocker = fx_->Path(QStringLiteral("blocker"));
  ProgramFixture::WriteFile(blocker, "a file where a folder should be");
  // The data folder would lie under a regular file, so no trash can be made.
  qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/share")));
  // An empty working directory, so anything moved there by a fallback would show.
  const QString cwd = fx_->Path(QStringLiteral("cwd"));
  QVERIFY(QDir().mkpath(cwd));
  const QString before = QDir::currentPath();
  QVERIFY(QDir::setCurrent(cwd));
  ProgramFixture::WriteFile(file, "b");
  const bool recycled = app::RecycleFile(file);
  // Restored before any check.
  QDir::setCurrent(before);
  QVERIFY(!recycled);
  QCOMPARE(Bytes(file), QByteArray("b"));
  QVERIFY(QDir(cwd).isEmpty());
}

// A rename cannot cross file systems: the file goes to the trash at the
// top of its own one, as the desktop's file managers do.
void FileServicesTest::recycleFileOnAnotherFileSystem() {
  QTemporaryDir shm(QStringLiteral("/dev/shm/wb-recycle-XXXXXX"));
  struct stat a {};
  struct stat b {};
  if (!shm.isValid() || ::stat(QFile::encodeName(shm.path()).constData(), &a) != 0 ||
      ::stat(QFile::encodeName(site_).constData(), &b) != 0 || a.st_dev == b.st_dev)
    QSKIP("no second file system at hand");
  // The trash goes at the top of the file's own file system. The test uses /dev/shm and skips
  // unless it shares the temporary folder's device.
  const QByteArray top = "/dev/shm";
  struct stat top_stat {};
  if (::stat(top.constData(), &top_stat) != 0 || top_stat.st_dev != a.st_dev)
    QSKIP("/dev/shm is no file system of its own here");
  // The per-user trash folder there: ".Trash-" followed by the user id.
  const QByteArray trash = top + "/.Trash-" + QByteArray::number(::getuid());
  // Noted so that afterwards only the folders this test made are removed.
  const bool trash_existed = ::access(trash.constData(), F_OK) == 0;
  // A name of this test's own, so that nothing else in that trash is touched.
  const QByteArray name = QFile::encodeName(QFileInfo(shm.path()).fileName()) + "-caf\xE9.txt";
  const QByteArray file = QFile::encodeName(shm.path()) + '/' + name;
  fakes::WriteNamed(file, "elsewhere");

  const bool recycled = app::RecycleFile(app::DecodeFileName(file));
  // Results are read, and this file is taken out of the trash, before any check, so a failing
  // check leaves nothing behind in /dev/shm.
  const QByteArray kept = fakes::ReadNamed(trash + "/files/" + name);
  const QByteArray info = fakes::ReadNamed(trash + "/info/" + name + ".trashinfo");
  ::unlink((trash + "/files/" + name).constData());
  ::unlink((trash + "/info/" + name + ".trashinfo").constData());
  if (!trash_existed) {
    ::rmdir((trash + "/files").constData());
    ::rmdir((trash + "/info").constData());
    ::rmdir(trash.constData());
  }

  QVERIFY(recycled);
  QVERIFY(::access(file.constData(), F_OK) != 0);
  QCOMPARE(kept, QByteArray("elsewhere"));
  // The info file starts with its header and the original path, percent-encoded with "/" kept.
  QVERIFY(info.startsWith("[Trash Info]\nPath=" + file.toPercentEncoding("/") + "\nDeletionDate="));
}

// Each operation on a document named "caf\xE9.htm", a name that is no
// UTF-8, by its bytes.
void FileServicesTest::latin1NameThroughEveryFileOperation_data() {
  QTest::addColumn<QString>("operation");
  for (const char* operation :
       {"backup", "backup in a folder named in Latin-1", "drop of an unchanged backup", "undo",
        "undo of all", "recycle", "list load", "delete tree", "delete tree of a home so named"})
    QTest::newRow(operation) << QString::fromLatin1(operation);
}

void FileServicesTest::latin1NameThroughEveryFileOperation() {
  QFETCH(QString, operation);
  const QByteArray site = QFile::encodeName(site_);
  const QByteArray doc = site + "/caf\xE9.htm";
  const QByteArray backup = doc + ".wbbak";
  const QByteArray list = site + "/caf\xE9.lst";
  // The name as the program holds it, decoded from the raw bytes.
  const QString name = app::DecodeFileName(doc);
  fakes::WriteNamed(doc, "<p>compressed");

  if (operation == QLatin1String("backup")) {
    QCOMPARE(app::CopyFileWithOptions(name, name + QStringLiteral(".wbbak")), uint8_t{0});
    QCOMPARE(fakes::ReadNamed(backup), QByteArray("<p>compressed"));
  } else if (operation == QLatin1String("backup in a folder named in Latin-1")) {
    // Named with a "." step, as a list may spell it: the backup goes beside
    // the document, and no other folder is made for it.
    const QByteArray folder = site + "/d\xE9j\xE0";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    fakes::WriteNamed(folder + "/caf\xE9.htm", "<p>in a folder");
    const QString inside = app::DecodeFileName(site + "/./d\xE9j\xE0/caf\xE9.htm");
    QCOMPARE(app::CopyFileWithOptions(inside, inside + QStringLiteral(".wbbak")), uint8_t{0});
    QCOMPARE(fakes::ReadNamed(folder + "/caf\xE9.htm.wbbak"), QByteArray("<p>in a folder"));
    // Only the document and the folder are in the site, so no other folder was made.
    QCOMPARE(fakes::NamesIn(site), (QList<QByteArray>{"caf\xE9.htm", "d\xE9j\xE0"}));
  } else if (operation == QLatin1String("drop of an unchanged backup")) {
    fakes::WriteNamed(backup, "<p>compressed");
    QVERIFY(app::DropBackupOfUnchangedDocument(name, name + QStringLiteral(".wbbak")));
    QVERIFY(::access(backup.constData(), F_OK) != 0);
  } else if (operation == QLatin1String("undo")) {
    fakes::WriteNamed(backup, "<P>  original");
    app::RestoreBackups(name);
    EXPECT_CATALOGUE(app::Catalogue::kInformation, 21, name);
    QCOMPARE(fakes::ReadNamed(doc), QByteArray("<P>  original"));
    QVERIFY(::access(backup.constData(), F_OK) != 0);
  } else if (operation == QLatin1String("undo of all")) {
    fakes::WriteNamed(backup, "<P>  original");
    // The list holds the name's raw bytes.
    fakes::WriteNamed(list, doc + "\r\n");
    app::RestoreBackups(app::DecodeFileName(list));
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes.front().caption, QStringLiteral("Restoration complete"));
    QCOMPARE(fakes::ReadNamed(doc), QByteArray("<P>  original"));
  } else if (operation == QLatin1String("recycle")) {
    QVERIFY(app::RecycleFile(name));
    QVERIFY(::access(doc.constData(), F_OK) != 0);
    const QByteArray trash =
        QFile::encodeName(fx_->Path(QStringLiteral("home/.local/share/Trash")));
    QCOMPARE(fakes::ReadNamed(trash + "/files/caf\xE9.htm"), QByteArray("<p>compressed"));
    QVERIFY(fakes::ReadNamed(trash + "/info/caf\xE9.htm.trashinfo")
                .contains("\nPath=" + doc.toPercentEncoding("/") + "\n"));
  } else if (operation == QLatin1String("list load")) {
    fakes::WriteNamed(list, doc + "\r\n");
    QStringList lines;
    QVERIFY(app::ReadFilesListLines(app::DecodeFileName(list), lines));
    QCOMPARE(lines, QStringList{name});
    QVERIFY(app::AllListedFilesExist(app::DecodeFileName(list)));
  } else if (operation == QLatin1String("delete tree")) {
    const QByteArray folder = site + "/d\xE9j\xE0";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    fakes::WriteNamed(folder + "/caf\xE9.htm", "x");
    QVERIFY(app::DeleteDirectoryTree(app::DecodeFileName(folder)));
    QVERIFY(::access(folder.constData(), F_OK) != 0);
  } else if (operation == QLatin1String("delete tree of a home so named")) {
    const QByteArray home = site + "/h\xF4me";
    QVERIFY(::mkdir(home.constData(), 0755) == 0);
    fakes::WriteNamed(home + "/caf\xE9.htm", "mine");
    // HOME is saved and set to the folder with the Latin-1 name, then restored before any check.
    const QByteArray saved_home = qgetenv("HOME");
    qputenv("HOME", home);
    const bool deleted = app::DeleteDirectoryTree(app::DecodeFileName(home));
    qputenv("HOME", saved_home);
    QVERIFY(!deleted);
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes.front().text,
             QStringLiteral("Attempt to remove the home directory...aborting."));
    QCOMPARE(fakes::ReadNamed(home + "/caf\xE9.htm"), QByteArray("mine"));
  }
  QVERIFY(!fx_->messages.unexpected);
}

// A folder inside one that may not be searched cannot be looked at, let
// alone removed: that is no success.
void FileServicesTest::deleteTreeOfAFolderItCannotSeeFails() {
  const QString closed = Site(QStringLiteral("closed"));
  const QString work = closed + QStringLiteral("/work");
  ProgramFixture::WriteFile(work + QStringLiteral("/a.txt"), "a");
  // Mode 0 denies search in closed, so work cannot be reached without superuser rights.
  QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0) == 0);
  const bool gone = app::DeleteDirectoryTree(work);
  // Restored before any check, so the fixture can remove the folder.
  QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0755) == 0);
  // Root may search any folder and so removes it.
  QCOMPARE(gone, !QFileInfo::exists(work));
  QCOMPARE(gone, ::geteuid() == 0);
}

void FileServicesTest::resetWorkDirectory() {
  // A folder with contents goes and is not made again.
  const QString work = Site(QStringLiteral("work"));
  ProgramFixture::WriteFile(work + QStringLiteral("/sub/a.txt"), "a");
  // Returns true after removing the folder.
  QVERIFY(app::ResetWorkDirectory(work + QLatin1Char('/')));
  QVERIFY(!QFileInfo::exists(work));

  // A missing folder is made.
  QVERIFY(app::ResetWorkDirectory(work + QLatin1Char('/')));
  QVERIFY(QFileInfo(work).isDir());
  QVERIFY(fx_->messages.boxes.empty());

  // A folder that may not be deleted stays and says so.
  const QString home = fx_->Path(QStringLiteral("home"));
  QVERIFY(!app::ResetWorkDirectory(home));
  QVERIFY(QFileInfo(home).isDir());
  // Two boxes appear, and the last one is checked here.
  QCOMPARE(fx_->messages.boxes.size(), size_t{2});
  const fakes::Box& box = fx_->messages.boxes.back();
  QCOMPARE(box.caption, QStringLiteral("Directory deletion failed"));
  QCOMPARE(box.text, QStringLiteral("Unable to erase the ") + home +
                         QStringLiteral(" directory. Please delete this directory and its "
                                        "contents manually and retry this operation."));
  QCOMPARE(box.icon, app::BoxIcon::kError);
}

QTEST_MAIN(FileServicesTest)
#include "file_services_test.moc"
