// File names as byte strings: every byte sequence survives the trip through
// a QString, UTF-8 names convert exactly as Qt's own conversion does, the
// file tests reach names Qt cannot spell, and names with line breaks are
// refused with a box.

#include "file_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <QTest>
#include <QUrl>
#include <memory>

#include "fake_services.h"
#include "named_files.h"

using fakes::ProgramFixture;

namespace {

using fakes::WriteNamed;

}  // namespace

class FileNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { fx_ = std::make_unique<ProgramFixture>(); }
  void cleanup() { fx_.reset(); }

  void bytesSurviveTheRoundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ASCII") << QByteArray("/site/a.htm") << true;
    QTest::newRow("UTF-8 two bytes") << QByteArray("caf\xC3\xA9.htm") << true;
    QTest::newRow("UTF-8 four bytes") << QByteArray("\xF0\x9F\x98\x80.htm") << true;
    // U+10080's second half is U+DC80, an escape's value when unpaired.
    QTest::newRow("pair ending in DC80") << QByteArray("\xF0\x90\x82\x80") << true;
    QTest::newRow("highest code point") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    QTest::newRow("Latin-1") << QByteArray("/site/caf\xE9.htm") << false;
    QTest::newRow("Latin-1 first and last") << QByteArray("\xE9t\xE9") << false;
    QTest::newRow("overlong slash") << QByteArray(
                                           "a\xC0\xAF"
                                           "b")
                                    << false;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
    QTest::newRow("surrogate as UTF-8") << QByteArray("\xED\xA0\x80x") << false;
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("cut sequence at the end") << QByteArray("x\xE2\x82") << false;
    QTest::newRow("lone continuation bytes") << QByteArray("\x80\xBF") << false;
    // An escaped byte right after a character outside the BMP (a pair)
    // must not be taken for the pair's second half.
    QTest::newRow("escape after a pair") << QByteArray("\xF0\x9F\x98\x80\x80") << false;
    QTest::newRow("bytes F5 to FF") << QByteArray("\xF5\xFE\xFF") << false;
  }
  void bytesSurviveTheRoundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const QString name = app::DecodeFileName(bytes);
    QCOMPARE(app::EncodeFileName(name), bytes);
    QCOMPARE(app::NativePath(app::FromNativePath(bytes.toStdString())), bytes);
    if (utf8) {
      // Names Qt can spell are spelled as Qt spells them.
      QCOMPARE(name, QFile::decodeName(bytes));
      QCOMPARE(app::EncodeFileName(QFile::decodeName(bytes)), QFile::encodeName(name));
      QCOMPARE(app::DisplayFileName(name), name);
    } else {
      QVERIFY(app::DisplayFileName(name) != name);
      QVERIFY(app::DisplayFileName(name).contains(QChar(0xFFFD)));
    }
  }

  void latin1FileIsFoundByItsBytes() {
    const QByteArray folder = QFile::encodeName(fx_->Path(QStringLiteral("site")));
    QVERIFY(QDir().mkpath(fx_->Path(QStringLiteral("site"))));
    const QByteArray path = folder + "/caf\xE9.htm";
    WriteNamed(path, "<p>caf\xE9</p>");
    // The name Qt's own conversion gives names another file.
    const QString qt_name = QFile::decodeName(path);
    QVERIFY(!QFileInfo(qt_name).isFile());

    const QString name = app::DecodeFileName(path);
    QVERIFY(app::NameIsFile(name));
    QVERIFY(!app::NameIsDir(name));
    QVERIFY(app::NameIsDir(app::DecodeFileName(folder)));
    QCOMPARE(app::NameFileSize(name, true), qint64{11});
    QCOMPARE(app::NameCanonicalPath(name), name);
    QCOMPARE(app::NameCanonicalPath(app::DecodeFileName(folder + "/./caf\xE9.htm")), name);
    QCOMPARE(app::NameCanonicalPath(app::DecodeFileName(folder + "/gone")), QString());
    QCOMPARE(app::NameFileSize(app::DecodeFileName(folder), false), qint64{-1});

    // A drop names the file by a URL whose percent-encoded bytes are kept.
    const QUrl url(QStringLiteral("file://") + QString::fromLatin1(folder) +
                   QStringLiteral("/caf%E9.htm"));
    QCOMPARE(app::EncodeFileName(app::LocalFileName(url)), path);
    // And a URL made for it names the same bytes; UTF-8 names get Qt's own.
    QCOMPARE(app::LocalFileName(app::LocalFileUrl(name)), name);
    QCOMPARE(app::LocalFileUrl(QStringLiteral("/a b/\u00e9#1.htm")),
             QUrl::fromLocalFile(QStringLiteral("/a b/\u00e9#1.htm")));
    QCOMPARE(app::LocalFileName(QUrl::fromLocalFile(QStringLiteral("/a b/\u00e9.htm"))),
             QStringLiteral("/a b/\u00e9.htm"));

    QVERIFY(app::RemoveNamedFile(name));
    QVERIFY(!app::NameIsFile(name));
    QVERIFY(!app::RemoveNamedFile(name));
  }

  void lineBreakNamesAreRefusedWithABox_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::newRow("LF") << QStringLiteral("evil\n[Backup Options]\nCreateBackup=0\nx.html") << true;
    QTest::newRow("CR") << QStringLiteral("a\rb.htm") << true;
    QTest::newRow("CR LF at the end") << QStringLiteral("a.htm\r\n") << true;
    QTest::newRow("plain") << QStringLiteral("/site/a b.htm") << false;
    QTest::newRow("empty") << QString() << false;
  }
  void lineBreakNamesAreRefusedWithABox() {
    QFETCH(QString, name);
    QFETCH(bool, refused);
    QCOMPARE(app::HasLineBreak(name), refused);
    QCOMPARE(app::RefuseLineBreakName(name), refused);
    QCOMPARE(fx_->messages.boxes.size(), size_t{refused ? 1u : 0u});
    if (!refused) return;
    const fakes::Box& box = fx_->messages.boxes[0];
    QCOMPARE(box.caption, QStringLiteral("Illegal file name"));
    QCOMPARE(box.icon, app::BoxIcon::kError);
    QCOMPARE(box.buttons, app::BoxButtons::kOk);
    // The name on one line, each break marked.
    QString shown = name;
    shown.replace(QLatin1Char('\r'), QChar(0x23CE)).replace(QLatin1Char('\n'), QChar(0x23CE));
    QVERIFY2(box.text.contains(shown), qPrintable(box.text));
    QVERIFY(!box.text.contains(QLatin1Char('\n')));
  }

 private:
  std::unique_ptr<ProgramFixture> fx_;
};

QTEST_MAIN(FileNamesTest)
#include "file_names_test.moc"
