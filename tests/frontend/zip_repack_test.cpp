// Repacking one archive, on archives built with libzip at test time: what
// shrinks comes back entry for entry, and everything else stays byte-equal.

#include "zip_repack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "file_names.h"
#include "locked_folder.h"
#include "named_files.h"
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

// The folder's names as the file system stores them.
QList<QByteArray> NamesIn(const QString& dir) {
  return fakes::NamesIn(QFile::encodeName(dir));
}

struct stat StatOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st;
}

// Puts a file's modification time back a day, so that a write in the same
// clock tick still shows as a change.
void BackDate(const QString& path) {
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 86400, 0}};
  QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

int FailingFolderSync(int) {
  errno = EIO;
  return -1;
}

uint16_t Get16(const QByteArray& bytes, qsizetype at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}
uint32_t Get32(const QByteArray& bytes, qsizetype at) {
  return Get16(bytes, at) | static_cast<uint32_t>(Get16(bytes, at + 2)) << 16;
}
void Put32(QByteArray& bytes, qsizetype at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// One entry's header fields as they stand in the file, central and local.
struct Header {
  QByteArray name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  QByteArray local_name;
  uint16_t local_flags = 0;
  uint16_t local_dos_time = 0;
  uint16_t local_dos_date = 0;
};

// Reads the headers of an archive without a comment, the way the format
// lays them out; no library decodes anything on the way.
std::vector<Header> ReadHeaders(const QByteArray& zip) {
  std::vector<Header> headers;
  const qsizetype end = zip.size() - 22;
  if (end < 0 || Get32(zip, end) != 0x06054b50) return headers;
  qsizetype at = Get32(zip, end + 16);
  for (int i = 0; i < Get16(zip, end + 10); ++i) {
    if (Get32(zip, at) != 0x02014b50) return {};
    Header h;
    h.flags = Get16(zip, at + 8);
    h.method = Get16(zip, at + 10);
    h.dos_time = Get16(zip, at + 12);
    h.dos_date = Get16(zip, at + 14);
    h.name = zip.mid(at + 46, Get16(zip, at + 28));
    const qsizetype local = Get32(zip, at + 42);
    h.local_flags = Get16(zip, local + 6);
    h.local_dos_time = Get16(zip, local + 10);
    h.local_dos_date = Get16(zip, local + 12);
    h.local_name = zip.mid(local + 30, Get16(zip, local + 26));
    headers.push_back(h);
    at += 46 + Get16(zip, at + 28) + Get16(zip, at + 30) + Get16(zip, at + 32);
  }
  return headers;
}

// A program in front of an archive without a comment, the directory's
// offsets moved past it as a self-extractor's maker does.
QByteArray SelfExtracting(const QByteArray& program, const QByteArray& zip) {
  QByteArray bytes = program + zip;
  const auto shift = static_cast<uint32_t>(program.size());
  const qsizetype end = bytes.size() - 22;
  qsizetype at = program.size() + Get32(bytes, end + 16);
  Put32(bytes, end + 16, Get32(bytes, end + 16) + shift);
  for (int i = 0; i < Get16(bytes, end + 10); ++i) {
    Put32(bytes, at + 42, Get32(bytes, at + 42) + shift);
    at += 46 + Get16(bytes, at + 28) + Get16(bytes, at + 30) + Get16(bytes, at + 32);
  }
  return bytes;
}

// Sets TZ for one test and puts the previous zone back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    ::tzset();
  }
  ~TimeZone() {
    if (had_)
      qputenv("TZ", old_);
    else
      qunsetenv("TZ");
    ::tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  bool had_;
  QByteArray old_;
};

constexpr uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}
constexpr uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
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
    // A folder a test made read-only must be writable again to go away, and
    // names that are no UTF-8 go by their bytes, which QDir would not reach.
    const QByteArray folder = QFile::encodeName(dir_->path());
    ::chmod(folder.constData(), 0700);
    for (const QByteArray& name : NamesIn(dir_->path()))
      ::unlink((folder + '/' + name).constData());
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
    QVERIFY(result.note.isEmpty());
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
    QTest::newRow("symbolic link entry made on OS X")
        << "mac link" << int(RepackOutcome::kUnsafeEntries) << "symbolic link";
    QTest::newRow("self-extracting")
        << "sfx" << int(RepackOutcome::kOutsideData) << "outside its entries";
    QTest::newRow("program in front, offsets not moved")
        << "prefix" << int(RepackOutcome::kOutsideData) << "outside its entries";
    QTest::newRow("bytes after the end record")
        << "appended" << int(RepackOutcome::kOutsideData) << "outside its entries";
    QTest::newRow("bytes between two entries")
        << "gap" << int(RepackOutcome::kOutsideData) << "outside its entries";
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
    if (kind == QLatin1String("mac link"))
      entries.push_back({"passwd", "/etc/passwd", 1, {}, 0120777, {}, ZIP_OPSYS_OS_X});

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
    // A program in front: the archive still opens, and repacking it would
    // keep the entries and lose the program.
    const QByteArray program = QByteArray(
                                   "\x7f"
                                   "ELF",
                                   4) +
                               Text(50, "program");
    if (kind == QLatin1String("sfx"))
      WriteFile(archive, SelfExtracting(program, ReadFile(archive)));
    if (kind == QLatin1String("prefix")) WriteFile(archive, program + ReadFile(archive));
    if (kind == QLatin1String("appended"))
      WriteFile(archive, ReadFile(archive) + "signature block appended later");
    if (kind == QLatin1String("gap")) {
      // Data slipped in front of the second entry: its offset and the
      // directory's move past it.
      const QByteArray zip = ReadFile(archive);
      const std::vector<Header> headers = ReadHeaders(zip);
      QVERIFY(headers.size() > 1);
      const qsizetype end = zip.size() - 22;
      const qsizetype second_central = Get32(zip, end + 16) + 46 + headers[0].name.size() +
                                       Get16(zip, Get32(zip, end + 16) + 30) +
                                       Get16(zip, Get32(zip, end + 16) + 32);
      const qsizetype second = Get32(zip, second_central + 42);
      const QByteArray hidden = "hidden bytes";
      QByteArray bytes = zip.left(second) + hidden + zip.mid(second);
      const auto shift = static_cast<uint32_t>(hidden.size());
      const qsizetype new_end = bytes.size() - 22;
      qsizetype at = Get32(bytes, new_end + 16) + shift;
      Put32(bytes, new_end + 16, Get32(bytes, new_end + 16) + shift);
      for (int i = 0; i < Get16(bytes, new_end + 10); ++i) {
        if (Get32(bytes, at + 42) >= second) Put32(bytes, at + 42, Get32(bytes, at + 42) + shift);
        at += 46 + Get16(bytes, at + 28) + Get16(bytes, at + 30) + Get16(bytes, at + 32);
      }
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

  // What libzip would write its own way comes back as it was: name bytes
  // with and without the UTF-8 flag, a NUL in a name, and DOS times that do
  // not exist, or exist twice, in the local time zone.
  void headerFieldsComeBackExactly() {
    const TimeZone berlin("Europe/Berlin");
    const QString archive = Path(QStringLiteral("names.zip"));
    const QByteArray utf8_unflagged("caf\xC3\xA9-unflagged.htm");
    const QByteArray utf8_flagged("caf\xC3\xA9-flagged.htm");
    const QByteArray latin1("\xE9t\xE9.htm");
    const QByteArray with_nul("nul?name.htm");
    const char* words[] = {"one", "two", "three", "four"};
    const QByteArray names[] = {utf8_unflagged, utf8_flagged, latin1, with_nul};
    std::vector<TestEntry> entries;
    for (int i = 0; i < 4; ++i)
      entries.push_back({names[i], Text(200, words[i]), 1600000000, {}, 0100644, {}});
    QVERIFY(MakeArchive(archive, entries, ZIP_CM_STORE, 0));

    // The fields are set in the bytes, where no time zone reaches them.
    const uint16_t times[] = {DosTime(2, 30, 0), DosTime(2, 30, 10), DosTime(12, 0, 58),
                              DosTime(23, 59, 58)};
    const uint16_t dates[] = {DosDate(2024, 3, 31), DosDate(2024, 10, 27), DosDate(1980, 1, 1),
                              DosDate(2107, 12, 31)};
    QByteArray bytes = ReadFile(archive);
    std::vector<Header> made = ReadHeaders(bytes);
    QCOMPARE(made.size(), size_t(4));
    const qsizetype end = bytes.size() - 22;
    qsizetype central = Get32(bytes, end + 16);
    for (int i = 0; i < 4; ++i) {
      const qsizetype local = Get32(bytes, central + 42);
      for (const auto& [header, flags_at] : {std::pair{central, 8}, std::pair{local, 6}}) {
        uint16_t flags = Get16(bytes, header + flags_at) & ~0x0800;
        if (i == 1) flags |= 0x0800;
        bytes[header + flags_at] = static_cast<char>(flags);
        bytes[header + flags_at + 1] = static_cast<char>(flags >> 8);
        bytes[header + flags_at + 4] = static_cast<char>(times[i]);
        bytes[header + flags_at + 5] = static_cast<char>(times[i] >> 8);
        bytes[header + flags_at + 6] = static_cast<char>(dates[i]);
        bytes[header + flags_at + 7] = static_cast<char>(dates[i] >> 8);
        const qsizetype name_at = header + (header == central ? 46 : 30);
        if (i == 3) bytes[name_at + 3] = '\0';
      }
      central +=
          46 + Get16(bytes, central + 28) + Get16(bytes, central + 30) + Get16(bytes, central + 32);
    }
    WriteFile(archive, bytes);
    const std::vector<Header> want = ReadHeaders(bytes);
    QCOMPARE(want[3].name, QByteArray("nul\0name.htm", 12));

    const app::RepackResult result = app::RepackZipArchive(archive);

    QCOMPARE(result.outcome, RepackOutcome::kReplaced);
    const std::vector<Header> back = ReadHeaders(ReadFile(archive));
    QCOMPARE(back.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      QCOMPARE(back[i].method, uint16_t(ZIP_CM_DEFLATE));
      QCOMPARE(back[i].name, want[i].name);
      QCOMPARE(back[i].local_name, want[i].name);
      QCOMPARE(back[i].flags & 0x0800, want[i].flags & 0x0800);
      QCOMPARE(back[i].local_flags & 0x0800, want[i].flags & 0x0800);
      QCOMPARE(back[i].dos_time, times[i]);
      QCOMPARE(back[i].local_dos_time, times[i]);
      QCOMPARE(back[i].dos_date, dates[i]);
      QCOMPARE(back[i].local_dos_date, dates[i]);
    }
    std::vector<ReadBack> data;
    QByteArray comment;
    QVERIFY(ReadArchive(archive, data, comment));
    for (size_t i = 0; i < entries.size(); ++i) QCOMPARE(data[i].data, entries[i].data);
  }

  // EPUB and OpenDocument files open only with their first entry stored.
  void storedMimetypeFirstStaysStored_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<int>("method");
    QTest::newRow("mimetype") << QByteArray("mimetype") << int(ZIP_CM_STORE);
    QTest::newRow("another name") << QByteArray("mimetypes") << int(ZIP_CM_DEFLATE);
  }
  void storedMimetypeFirstStaysStored() {
    QFETCH(QByteArray, first);
    QFETCH(int, method);
    const QString archive = Path(QStringLiteral("book.epub"));
    // A type long enough that deflate would shrink it.
    const QByteArray type = "application/epub+zip application/epub+zip application/epub+zip";
    std::vector<TestEntry> entries{{first, type, 1600000000, {}, 0100644, {}}};
    for (const TestEntry& entry : SampleEntries()) entries.push_back(entry);
    QVERIFY(MakeArchive(archive, entries, ZIP_CM_STORE, 0));

    QCOMPARE(app::RepackZipArchive(archive).outcome, RepackOutcome::kReplaced);

    std::vector<ReadBack> back;
    QByteArray comment;
    QVERIFY(ReadArchive(archive, back, comment));
    QCOMPARE(back.size(), entries.size());
    QCOMPARE(back[0].name, first);
    QCOMPARE(back[0].data, type);
    QCOMPARE(back[0].method, zip_int32_t(method));
    QCOMPARE(back[1].method, zip_int32_t(ZIP_CM_DEFLATE));
  }

  // The copy has no name until it takes the archive's, so a run killed
  // half-way leaves nothing; a named copy that an earlier run left behind
  // goes away with the next run on that archive, and nothing else does.
  void copyIsUnnamedUntilItTakesThePlace() {
    const QString archive = Path(QStringLiteral("site.zip"));
    QVERIFY(MakeArchive(archive, SampleEntries(), ZIP_CM_STORE, 0));
    WriteFile(Path(QStringLiteral(".site.zip.repack-a1B2c3")), "left by a killed run");
    WriteFile(Path(QStringLiteral(".site.zip.repack-a1B2c3d")), "not such a name");
    WriteFile(Path(QStringLiteral(".other.zip.repack-a1B2c3")), "another archive's");
    const QStringList others{QStringLiteral(".other.zip.repack-a1B2c3"),
                             QStringLiteral(".site.zip.repack-a1B2c3d"),
                             QStringLiteral("site.zip")};
    QStringList seen;
    const app::RepackResult result = app::RepackZipArchive(
        archive, {{}, [&] { seen << FolderListing(dir_->path()).join('|'); }});

    QCOMPARE(result.outcome, RepackOutcome::kReplaced);
    QCOMPARE(seen, QStringList(2, others.join('|')));
    QCOMPARE(FolderListing(dir_->path()), others);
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

  // A folder in which nothing can be made stops root too.
  void readOnlyFolderLeavesTheArchive() {
    const QString archive = Path(QStringLiteral("site.zip"));
    QVERIFY(MakeArchive(archive, SampleEntries(), ZIP_CM_STORE, 0));
    const QByteArray before = ReadFile(archive);
    const fakes::LockedFolder locked(dir_->path());
    if (!locked.active()) QSKIP("the folder cannot be locked on this machine");

    const app::RepackResult result = app::RepackZipArchive(archive);

    QCOMPARE(result.outcome, RepackOutcome::kFailed);
    QVERIFY(!result.detail.isEmpty());
    QCOMPARE(ReadFile(archive), before);
    QCOMPARE(FolderListing(dir_->path()), QStringList{QStringLiteral("site.zip")});
  }

  // An archive without any write bit is read-only to whoever runs the
  // program, root included, as it is to rm and to editors.
  void readOnlyArchiveIsLeftAsItWas_data() {
    QTest::addColumn<uint>("mode");
    QTest::newRow("0444") << 0444u;
    QTest::newRow("0400") << 0400u;
    QTest::newRow("0555") << 0555u;
  }
  void readOnlyArchiveIsLeftAsItWas() {
    QFETCH(uint, mode);
    const QString archive = Path(QStringLiteral("site.zip"));
    QVERIFY(MakeArchive(archive, SampleEntries(), ZIP_CM_STORE, 0));
    const QByteArray before = ReadFile(archive);
    QVERIFY(::chmod(QFile::encodeName(archive).constData(), mode) == 0);

    const app::RepackResult result = app::RepackZipArchive(archive);

    QCOMPARE(result.outcome, RepackOutcome::kFailed);
    QVERIFY2(result.detail.contains(QStringLiteral("read-only")), qPrintable(result.detail));
    QCOMPARE(ReadFile(archive), before);
    QCOMPARE(StatOf(archive).st_mode & 07777, mode);
    QCOMPARE(FolderListing(dir_->path()), QStringList{QStringLiteral("site.zip")});
  }

  // An archive saved again while it is repacked is newer than the copy,
  // whether it was written over, replaced by another file (even one of the
  // same size and time), only touched or removed: it stays as it is now,
  // and nothing takes its name.
  void newerArchiveIsKept_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("step");
    QTest::newRow("written over, same size") << "same size" << 2;
    QTest::newRow("written over, longer") << "longer" << 2;
    QTest::newRow("replaced by its twin") << "replaced" << 2;
    QTest::newRow("replaced before the check") << "replaced" << 1;
    QTest::newRow("touched") << "touched" << 2;
    QTest::newRow("removed") << "removed" << 2;
  }
  void newerArchiveIsKept() {
    QFETCH(QString, change);
    QFETCH(int, step);
    const QString archive = Path(QStringLiteral("site.zip"));
    QVERIFY(MakeArchive(archive, SampleEntries(), ZIP_CM_STORE, 0));
    QVERIFY(::chmod(QFile::encodeName(archive).constData(), 0640) == 0);
    BackDate(archive);
    QByteArray newer = ReadFile(archive);
    int steps = 0;
    // The hook runs once the copy is written and once it is checked; the
    // archive changes at the step the row names.
    const auto change_archive = [&] {
      if (++steps != step) return;
      const QByteArray path = QFile::encodeName(archive);
      if (change == QLatin1String("same size")) {
        newer[newer.size() - 1] = 'x';
        WriteFile(archive, newer);
      } else if (change == QLatin1String("longer")) {
        newer += "saved again";
        WriteFile(archive, newer);
      } else if (change == QLatin1String("replaced")) {
        const QString twin = Path(QStringLiteral("twin"));
        WriteFile(twin, newer);
        const struct stat old = StatOf(archive);
        const timespec times[2] = {old.st_atim, old.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(twin).constData(), times, 0) == 0);
        QVERIFY(::chmod(QFile::encodeName(twin).constData(), 0640) == 0);
        QVERIFY(::rename(QFile::encodeName(twin).constData(), path.constData()) == 0);
      } else if (change == QLatin1String("touched")) {
        QVERIFY(::utimensat(AT_FDCWD, path.constData(), nullptr, 0) == 0);
      } else if (change == QLatin1String("removed")) {
        QVERIFY(::unlink(path.constData()) == 0);
      }
    };

    const app::RepackResult result = app::RepackZipArchive(archive, {{}, change_archive});

    QCOMPARE(steps, 2);
    QCOMPARE(result.outcome, RepackOutcome::kChanged);
    QVERIFY2(result.detail.contains(QStringLiteral("changed")), qPrintable(result.detail));
    if (change == QLatin1String("removed")) {
      QVERIFY(FolderListing(dir_->path()).isEmpty());
      return;
    }
    QCOMPARE(ReadFile(archive), newer);
    QCOMPARE(StatOf(archive).st_mode & 07777, 0640u);
    QCOMPARE(FolderListing(dir_->path()), QStringList{QStringLiteral("site.zip")});
  }

  // A name whose bytes are no UTF-8, or as long as a name may be, leads to
  // the same file from the first check to the rename: the archive is
  // replaced under its own name, a copy a killed run left under that name
  // goes, and its own ".zbk" stops the run.
  void namesGoThroughTheirBytes_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("backup");
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9.zip") << false;
    QTest::newRow("Latin-1") << QByteArray("caf\xE9.zip") << false;
    QTest::newRow("Latin-1 with its backup") << QByteArray("caf\xE9.zip") << true;
    // The copy's name beside it would be longer than any name may be.
    QTest::newRow("longest name") << QByteArray(251, 'n') + ".zip" << false;
  }
  void namesGoThroughTheirBytes() {
    QFETCH(QByteArray, name);
    QFETCH(bool, backup);
    const QByteArray folder = QFile::encodeName(dir_->path()) + '/';
    const QString made = Path(QStringLiteral("made.zip"));
    QVERIFY(MakeArchive(made, SampleEntries(), ZIP_CM_STORE, 0));
    QVERIFY(::rename(QFile::encodeName(made).constData(), (folder + name).constData()) == 0);
    // A copy's name holds at most 240 bytes of the archive's.
    const QByteArray leftover = "." + name.left(240) + ".repack-a1B2c3";
    fakes::WriteNamed(folder + leftover, "left by a killed run");
    const QByteArray backup_name = name.left(name.size() - 4) + ".zbk";
    if (backup) fakes::WriteNamed(folder + backup_name, "earlier");
    const QByteArray before = fakes::ReadNamed(folder + name);

    const app::RepackResult result = app::RepackZipArchive(app::DecodeFileName(folder + name));

    if (backup) {
      QCOMPARE(result.outcome, RepackOutcome::kBackupExists);
      QCOMPARE(fakes::ReadNamed(folder + name), before);
      QCOMPARE(fakes::ReadNamed(folder + backup_name), QByteArray("earlier"));
      QCOMPARE(NamesIn(dir_->path()), (QList<QByteArray>{leftover, backup_name, name}));
      return;
    }
    QCOMPARE(result.outcome, RepackOutcome::kReplaced);
    QCOMPARE(NamesIn(dir_->path()), QList<QByteArray>{name});
    const QByteArray after = fakes::ReadNamed(folder + name);
    QCOMPARE(result.new_size, after.size());
    QVERIFY(after.size() < before.size());
    WriteFile(Path(QStringLiteral("check.zip")), after);
    std::vector<ReadBack> back;
    QByteArray comment;
    QVERIFY(ReadArchive(Path(QStringLiteral("check.zip")), back, comment));
    QCOMPARE(back.size(), SampleEntries().size());
    for (size_t i = 0; i < back.size(); ++i) QCOMPARE(back[i].data, SampleEntries()[i].data);
  }

  // The rename stands when the folder cannot be flushed after it; the
  // result says that the change may not be on disk yet.
  void unflushedFolderIsANote() {
    const QString archive = Path(QStringLiteral("site.zip"));
    QVERIFY(MakeArchive(archive, SampleEntries(), ZIP_CM_STORE, 0));
    const qint64 old_size = QFileInfo(archive).size();
    const app::FolderSync previous = app::SetFolderSync(FailingFolderSync);

    const app::RepackResult result = app::RepackZipArchive(archive);

    app::SetFolderSync(previous);
    QCOMPARE(result.outcome, RepackOutcome::kReplaced);
    QVERIFY2(result.note.contains(QStringLiteral("may not be on disk yet")),
             qPrintable(result.note));
    QVERIFY2(result.note.contains(QString::fromLocal8Bit(std::strerror(EIO))),
             qPrintable(result.note));
    QCOMPARE(result.new_size, QFileInfo(archive).size());
    QVERIFY(result.new_size < old_size);
    std::vector<ReadBack> back;
    QByteArray comment;
    QVERIFY(ReadArchive(archive, back, comment));
    QCOMPARE(back.size(), SampleEntries().size());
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
