// The ASP assistant's text work on byte strings: which blocks are offered,
// the include file's bytes and the tag put in a block's place.

#include "asp_scan.h"

#include <QTest>
#include <string>

using app::asp::BlockSearch;

namespace {

std::string Bytes(const QByteArray& bytes) {
  return bytes.toStdString();
}

}  // namespace

class AspScanTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the page, the index the search starts from, the smallest content length
  // offered, the expected result code, the expected bytes between the delimiters and the expected
  // opening index. For an unclosed result the opening index is where the unclosed "<%" starts, and
  // no content is checked.
  void findBlock_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("minSize");
    QTest::addColumn<int>("result");  // 0 none, 1 found, 2 unclosed
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("open");

    // "123456789" is nine bytes, one below the minimum of 10, so nothing is offered and the search
    // finds no other block.
    QTest::newRow("one short of the minimum")
        << QByteArray("a<%123456789%>b") << 0 << 10 << 0 << QByteArray() << 0;
    // Ten content bytes meet the minimum of 10, so the block is found; it opens at index 1, after
    // the leading "a".
    QTest::newRow("exactly the minimum")
        << QByteArray("a<%1234567890%>b") << 0 << 10 << 1 << QByteArray("1234567890") << 1;
    // "short" has five bytes, fewer than 8, so it is skipped; the second "<%" sits at index 10,
    // after the nine bytes of "<%short%>" and one blank.
    QTest::newRow("short block passed over") << QByteArray("<%short%> <%long enough%>") << 0 << 8
                                             << 1 << QByteArray("long enough") << 10;
    // The first block runs from index 0 to the "%>" at 12 and 13, so the quoted "<%" starts no
    // block. Its ten content bytes are below 11, and the next block opens at 14.
    QTest::newRow("script holding \"<%\" is passed over whole")
        << QByteArray("<% s = \"<%\" %><%abcdefghijk%>") << 0 << 11 << 1
        << QByteArray("abcdefghijk") << 14;
    // "<%abcdefghij%>" takes 14 bytes, so starting at 14 skips the first block whole, and the
    // second is found there.
    QTest::newRow("search starts at from") << QByteArray("<%abcdefghij%><%klmnopqrst%>") << 14 << 10
                                           << 1 << QByteArray("klmnopqrst") << 14;
    // With a minimum of 1 the closed "ok" block qualifies before the search reaches the unclosed
    // one, so the result is found.
    QTest::newRow("unclosed") << QByteArray("<%ok%> <% never closed") << 0 << 1 << 1
                              << QByteArray("ok") << 0;
    // At a minimum of 5 the two bytes of "ok" are passed over, and the search reaches the "<%" at
    // index 7 that never closes.
    QTest::newRow("unclosed behind short blocks")
        << QByteArray("<%ok%> <% never closed") << 0 << 5 << 2 << QByteArray() << 7;
    // The "%" of the opening "<%" is not reused as the start of a closing "%>", so the content is
    // ">abc", four bytes, which meets the minimum of 4.
    QTest::newRow("\"<%>\" does not close itself")
        << QByteArray("<%>abc%>") << 0 << 4 << 1 << QByteArray(">abc") << 0;
    // A "%>" with no "<%" before it starts nothing.
    QTest::newRow("no blocks") << QByteArray("<p>%> text</p>") << 0 << 1 << 0 << QByteArray() << 0;
    // A start index past the end of the page yields no result rather than a failure.
    QTest::newRow("from past the end")
        << QByteArray("<%abc%>") << 40 << 1 << 0 << QByteArray() << 0;
  }
  void findBlock() {
    QFETCH(QByteArray, text);
    QFETCH(int, from);
    QFETCH(int, minSize);
    QFETCH(int, result);
    QFETCH(QByteArray, content);
    QFETCH(int, open);
    const std::string page = Bytes(text);
    const BlockSearch found = app::asp::FindBlock(page, static_cast<size_t>(from), minSize);
    QCOMPARE(static_cast<int>(found.result), result);
    // The opening index is checked for both found and unclosed results, and the content and end
    // only for found ones.
    if (found.result == BlockSearch::Result::kNone) return;
    QCOMPARE(found.open, static_cast<size_t>(open));
    if (found.result != BlockSearch::Result::kFound) return;
    // start and length delimit the content alone, without the "<%" and "%>" around it.
    QCOMPARE(QByteArray::fromStdString(page.substr(found.start, found.length)), content);
    // AfterBlock gives the index just past the closing delimiter, so the two bytes before it are
    // "%>".
    QCOMPARE(page.substr(app::asp::AfterBlock(found) - 2, 2), std::string("%>"));
  }

  void includeFileBytes_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("include");
    // Every line gets a CR LF ending, and one more CR LF is appended after the last line.
    QTest::newRow("CR LF lines") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n\r\n");
    // A last line without an ending gets one: "a\r\nb" becomes "a\r\nb\r\n" and then the extra
    // "\r\n".
    QTest::newRow("last line without end") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n\r\n");
    // A lone LF and a lone CR each end a line and become CR LF.
    QTest::newRow("lone LF and CR") << QByteArray("a\nb\rc") << QByteArray("a\r\nb\r\nc\r\n\r\n");
    // The lines here are "", "", "x" and "", each kept and ended with CR LF, and the extra CR LF
    // follows.
    QTest::newRow("empty lines kept")
        << QByteArray("\r\n\r\nx\n\n") << QByteArray("\r\n\r\nx\r\n\r\n\r\n");
    // The explicit lengths are needed because the bytes hold a NUL; the constructor without a
    // length would stop there.
    QTest::newRow("8-bit and NUL bytes kept")
        << QByteArray("caf\xE9\0\xFF", 6) << QByteArray("caf\xE9\0\xFF\r\n\r\n", 10);
    // An empty block still gives the single trailing CR LF.
    QTest::newRow("empty block") << QByteArray() << QByteArray("\r\n");
  }
  void includeFileBytes() {
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, include);
    QCOMPARE(QByteArray::fromStdString(app::asp::IncludeFileBytes(Bytes(block))), include);
  }

  // The block "<%abcdefghij%>" opens at index 1 and is replaced whole, delimiters included, by the
  // tag.
  void replaceBlockWithTag() {
    std::string page = "x<%abcdefghij%>y";
    const BlockSearch block = app::asp::FindBlock(page, 0, 1);
    const std::string tag = app::asp::ProposedIncludeTag("part.inc");
    // The tag puts an include directive for the given name inside "<%" and "%>".
    QCOMPARE(tag, std::string("<%<!--#include virtual=\"part.inc\"-->%>"));
    // The returned 1 is both the block's opening index and the position where the tag now starts.
    QCOMPARE(app::asp::ReplaceBlockWithTag(page, block, tag), size_t{1});
    QCOMPARE(page, "x" + tag + "y");
  }

  // Stored values from 1 to 65534 are used as they are; zero, negative values and values from
  // 65535 up fall back to 1024.
  void usableMinBlockSize_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("used");
    QTest::newRow("0") << 0 << 1024;
    QTest::newRow("negative") << -5 << 1024;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("65534") << 65534 << 65534;
    QTest::newRow("65535") << 65535 << 1024;
    QTest::newRow("70000") << 70000 << 1024;
  }
  void usableMinBlockSize() {
    QFETCH(int, stored);
    QFETCH(int, used);
    QCOMPARE(app::asp::UsableMinBlockSize(stored), used);
  }
};

QTEST_MAIN(AspScanTest)
#include "asp_scan_test.moc"
