// Repacking one archive, on archives built with libzip at test time: what
// shrinks comes back entry for entry, and everything else stays byte-equal.

#include "zip_repack.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <vector>

#include "zip_archives.h"

using app::RepackOutcome;
using zipfx::MakeArchive;
using zipfx::Plain;
using zipfx::ReadArchive;
using zipfx::ReadBack;
using zipfx::SampleEntries;
using zipfx::TestEntry;
using zipfx::Text;

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

QStringList FolderListing(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}

}  // namespace

class ZipRepackTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString Path(const QString& name) const { return dir_->filePath(name); }

 private slots:
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }
  void cleanup() {
    // A folder a test made read-only must be writable again to go away.
    ::chmod(QFile::encodeName(dir_->path()).constData(), 0700);
    dir_.reset();
  }

  void backupName_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("backup");
    QTest::newRow("zip") << "/a/site.zip"
                         << "/a/site.zbk";
    QTest::newRow("upper case") << "/a/SITE.ZIP"
                                << "/a/SITE.zbk";
    QTest::newRow("two dots") << "/a/site.tar.zip"
                              << "/a/site.tar.zbk";
    QTest::newRow("no extension") << "/a/site"
                                  << "/a/site.zbk";
    QTest::newRow("dot in folder only") << "/a.b/site"
                                        << "/a.b/site.zbk";
  }
  void backupName() {
    QFETCH(QString, archive);
    QFETCH(QString, backup);
    QCOMPARE(app::ZipBackupName(archive), backup);
  }

  // Stored and weakly deflated archives are both packed afresh at level 9.
  void shrinkingArchiveKeepsEveryEntry_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("level");
    QTest::newRow("stored") << int(ZIP_CM_STORE) << 0;
    QTest::newRow("deflate level 1") << int(ZIP_CM_DEFLATE) << 1;
  }
  void shrinkingArchiveKeepsEveryEntry() {
    QFETCH(int, method);
    QFETCH(int, level);
    const QString archive = Path(QStringLiteral("site.zip"));
    const std::vector<TestEntry> entries = SampleEntries();
    QVERIFY(
        MakeArchive(archive, entries, method, static_cast<zip_uint32_t>(level), "archive comment"));
    QVERIFY(::chmod(QFile::encodeName(archive).constData(), 0640) == 0);
    const qint64 old_size = QFileInfo(archive).size();

    int steps = 0;
    const app::RepackResult result = app::RepackZipArchive(archive, {{}, [&] { ++steps; }});

    QCOMPARE(result.outcome, RepackOutcome::kReplaced);
    QCOMPARE(result.old_size, old_size);
    QCOMPARE(result.new_size, QFileInfo(archive).size());
    QVERIFY(result.new_size < old_size);
    QCOMPARE(steps, 2);
    std::vector<ReadBack> back;
    QByteArray comment;
    QVERIFY(ReadArchive(archive, back, comment));
    QCOMPARE(comment, QByteArray("archive comment"));
    QCOMPARE(back.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      QCOMPARE(back[i].name, entries[i].name);
      QCOMPARE(back[i].data, entries[i].data);
      QCOMPARE(back[i].mtime, entries[i].mtime);
      QCOMPARE(back[i].comment, entries[i].comment);
      QCOMPARE(back[i].attributes, entries[i].unix_mode << 16);
      QCOMPARE(back[i].local_time_field, entries[i].time_field);
      QCOMPARE(back[i].central_time_field, entries[i].time_field);
      QCOMPARE(back[i].method,
               entries[i].data.isEmpty() ? ZIP_CM_STORE : zip_int32_t(ZIP_CM_DEFLATE));
    }
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(archive).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, 0640u);
    QCOMPARE(FolderListing(dir_->path()), QStringList{QStringLiteral("site.zip")});
  }

  void archiveAtLevelNineStaysByteEqual() {
    const QString archive = Path(QStringLiteral("tight.zip"));
    // Empty entries are left out: deflate makes two bytes of nothing, and
    // storing them instead would rightly make the archive smaller.
    std::vector<TestEntry> entries;
    for (const TestEntry& entry : SampleEntries())
      if (!entry.data.isEmpty()) entries.push_back(entry);
    QVERIFY(MakeArchive(archive, entries, ZIP_CM_DEFLATE, 9, "kept"));
    const QByteArray before = ReadFile(archive);

    const app::RepackResult result = app::RepackZipArchive(archive);

    QCOMPARE(result.outcome, RepackOutcome::kNotSmaller);
    QVERIFY(result.new_size >= result.old_size);
    QCOMPARE(ReadFile(archive), before);
    QCOMPARE(FolderListing(dir_->path()), QStringList{QStringLiteral("tight.zip")});
  }

  // Archives that must not be touched, each with the reason it is reported.
  void archiveLeftAsItWas_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("detail");
    QTest::newRow("traditional encryption")
        << "pkware" << int(RepackOutcome::kEncrypted) << "encrypted";
    QTest::newRow("AES encryption") << "aes" << int(RepackOutcome::kEncrypted) << "encrypted";
    QTest::newRow("parent folder name")
        << "dotdot" << int(RepackOutcome::kUnsafeEntries) << "../escape.htm";
    QTest::newRow("backslash parent name")
        << "backslash" << int(RepackOutcome::kUnsafeEntries) << "..\\escape.htm";
    QTest::newRow("absolute name")
        << "absolute" << int(RepackOutcome::kUnsafeEntries) << "/etc/escape.htm";
    QTest::newRow("drive name") << "drive" << int(RepackOutcome::kUnsafeEntries) << "C:/escape.htm";
    QTest::newRow("symbolic link entry")
        << "link" << int(RepackOutcome::kUnsafeEntries) << "symbolic link";
    QTest::newRow("cut short") << "truncated" << int(RepackOutcome::kDamaged) << "";
    QTest::newRow("wrong CRC-32") << "crc" << int(RepackOutcome::kDamaged) << "CRC";
    QTest::newRow("no archive at all") << "text" << int(RepackOutcome::kDamaged) << "";
    QTest::newRow("link to an archive")
        << "linked" << int(RepackOutcome::kFailed) << "symbolic link";
  }
  void archiveLeftAsItWas() {
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    QFETCH(QString, detail);
    const QString archive = Path(QStringLiteral("odd.zip"));
    std::vector<TestEntry> entries = SampleEntries();
    zip_uint16_t encryption = ZIP_EM_NONE;
    if (kind == QLatin1String("pkware")) encryption = ZIP_EM_TRAD_PKWARE;
    if (kind == QLatin1String("aes")) encryption = ZIP_EM_AES_256;
    if (encryption != ZIP_EM_NONE && !zip_encryption_method_supported(encryption, 1))
      QSKIP("this libzip cannot write that encryption");
    if (kind == QLatin1String("dotdot")) entries.push_back(Plain("../escape.htm"));
    if (kind == QLatin1String("backslash")) entries.push_back(Plain("..\\escape.htm"));
    if (kind == QLatin1String("absolute")) entries.push_back(Plain("/etc/escape.htm"));
    if (kind == QLatin1String("drive")) entries.push_back(Plain("C:/escape.htm"));
    if (kind == QLatin1String("link"))
      entries.push_back({"passwd", "/etc/passwd", 1, {}, 0120777, {}});

    if (kind == QLatin1String("text")) {
      WriteFile(archive, Text(100, "plain"));
    } else if (kind != QLatin1String("linked")) {
      QVERIFY(MakeArchive(archive, entries, ZIP_CM_STORE, 0, {}, encryption));
    }
    if (kind == QLatin1String("truncated")) {
      QByteArray bytes = ReadFile(archive);
      bytes.chop(30);
      WriteFile(archive, bytes);
    }
    if (kind == QLatin1String("crc")) {
      // Stored data lies in the file as it is: change one byte of it.
      QByteArray bytes = ReadFile(archive);
      const qsizetype at = bytes.indexOf("Line 7 of the zeta");
      QVERIFY(at > 0);
      bytes[at + 5] = '9';
      WriteFile(archive, bytes);
    }
    QString target;
    if (kind == QLatin1String("linked")) {
      target = Path(QStringLiteral("real.zip"));
      QVERIFY(MakeArchive(target, entries, ZIP_CM_STORE, 0));
      QVERIFY(QFile::link(target, archive));
    }
    const QByteArray before = ReadFile(archive);
    const QStringList listing = FolderListing(dir_->path());

    const app::RepackResult result = app::RepackZipArchive(archive);

    QCOMPARE(int(result.outcome), outcome);
    QVERIFY2(result.detail.contains(detail), qPrintable(result.detail));
    QVERIFY(!result.detail.isEmpty());
    QCOMPARE(ReadFile(archive), before);
    QCOMPARE(FolderListing(dir_->path()), listing);
    if (!target.isEmpty()) QVERIFY(QFileInfo(archive).isSymLink());
  }

  // A ".zbk" from an interrupted run, even a dangling link of that name.
  void leftoverBackupSkipsTheArchive_data() {
    QTest::addColumn<bool>("dangling_link");
    QTest::newRow("file") << false;
    QTest::newRow("dangling link") << true;
  }
  void leftoverBackupSkipsTheArchive() {
    QFETCH(bool, dangling_link);
    const QString archive = Path(QStringLiteral("site.zip"));
    const QString backup = Path(QStringLiteral("site.zbk"));
    QVERIFY(MakeArchive(archive, SampleEntries(), ZIP_CM_STORE, 0));
    if (dangling_link)
      QVERIFY(QFile::link(Path(QStringLiteral("gone")), backup));
    else
      WriteFile(backup, "earlier bytes");
    const QByteArray before = ReadFile(archive);

    const app::RepackResult result = app::RepackZipArchive(archive);

    QCOMPARE(result.outcome, RepackOutcome::kBackupExists);
    QVERIFY(result.detail.contains(backup));
    QCOMPARE(ReadFile(archive), before);
    if (dangling_link)
      QVERIFY(QFileInfo(backup).isSymLink());
    else
      QCOMPARE(ReadFile(backup), QByteArray("earlier bytes"));
  }

  void readOnlyFolderLeavesTheArchive() {
    if (::geteuid() == 0) QSKIP("permission bits do not stop root");
    const QString archive = Path(QStringLiteral("site.zip"));
    QVERIFY(MakeArchive(archive, SampleEntries(), ZIP_CM_STORE, 0));
    const QByteArray before = ReadFile(archive);
    QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0500) == 0);

    const app::RepackResult result = app::RepackZipArchive(archive);

    QCOMPARE(result.outcome, RepackOutcome::kFailed);
    QVERIFY(!result.detail.isEmpty());
    QCOMPARE(ReadFile(archive), before);
    QCOMPARE(FolderListing(dir_->path()), QStringList{QStringLiteral("site.zip")});
  }

  // A write that fails half-way (a full disk, a size limit) stops root too.
  void failedWriteLeavesTheArchive() {
    const QString archive = Path(QStringLiteral("site.zip"));
    QVERIFY(MakeArchive(archive, SampleEntries(), ZIP_CM_STORE, 0));
    const QByteArray before = ReadFile(archive);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    lowered.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &lowered);

    const app::RepackResult result = app::RepackZipArchive(archive);

    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    QCOMPARE(result.outcome, RepackOutcome::kFailed);
    QVERIFY(!result.detail.isEmpty());
    QCOMPARE(ReadFile(archive), before);
    QCOMPARE(FolderListing(dir_->path()), QStringList{QStringLiteral("site.zip")});
  }

  void emptyArchiveIsNotSmaller() {
    const QString archive = Path(QStringLiteral("empty.zip"));
    // The end record alone, with a comment.
    QByteArray bytes("PK\x05\x06", 4);
    bytes += QByteArray(16, '\0') + QByteArray("\x04\x00", 2) + "note";
    WriteFile(archive, bytes);

    const app::RepackResult result = app::RepackZipArchive(archive);

    QCOMPARE(result.outcome, RepackOutcome::kNotSmaller);
    QCOMPARE(ReadFile(archive), bytes);
  }

  void missingArchiveFails() {
    const app::RepackResult result = app::RepackZipArchive(Path(QStringLiteral("gone.zip")));
    QCOMPARE(result.outcome, RepackOutcome::kFailed);
    QVERIFY(!result.detail.isEmpty());
    QVERIFY(FolderListing(dir_->path()).isEmpty());
  }
};

QTEST_MAIN(ZipRepackTest)
#include "zip_repack_test.moc"
