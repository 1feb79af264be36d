#include "ellipsis_edit.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using controls::ElipsisEdit;

class ElipsisEditTest : public QObject {
  Q_OBJECT

 private slots:
  void ButtonIsSquareInsideTheRightEdge_data();
  void ButtonIsSquareInsideTheRightEdge();
  void CursorIsArrowOverTheButtonOnly();
  void DisablingTheEditDisablesTheButton();
  void ButtonClickReportsTheButton();
};

void ElipsisEditTest::ButtonIsSquareInsideTheRightEdge_data() {
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("frame");
  QTest::newRow("height 30") << 30 << true;
  QTest::newRow("height 24 (new edit)") << 24 << true;
  QTest::newRow("height 41") << 41 << true;
  QTest::newRow("no frame") << 30 << false;
}

void ElipsisEditTest::ButtonIsSquareInsideTheRightEdge() {
  QFETCH(int, height);
  QFETCH(bool, frame);
  ElipsisEdit edit;
  edit.setFrame(frame);
  edit.resize(200, height);
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));

  const QRect button = edit.ElipsisButton()->geometry();
  QCOMPARE(button.width(), button.height());
  QVERIFY(button.height() <= height);
  QVERIFY(button.height() >= height - 8);  // only the frame is left out
  QVERIFY(edit.rect().contains(button));
  QCOMPARE(button.top(), height - 1 - button.bottom());  // vertically centred in the frame
  QVERIFY(edit.width() - 1 - button.right() <= 4);       // against the right edge
  QCOMPARE(edit.textMargins().right(), button.width());

  // A long text with the caret at its end: the caret stays left of the button.
  // The name is longer than the 255 characters a fixed buffer would keep.
  const QString name = QStringLiteral("/home/user/") + QString(300, QLatin1Char('x'));
  edit.setText(name);
  QCOMPARE(edit.text(), name);
  edit.end(false);
  edit.repaint();  // the edit scrolls its text while painting
  // The edit reports a rectangle a few pixels wide around the caret line.
  const int caret = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
  QVERIFY2(caret < button.left(),
           qPrintable(QStringLiteral("caret %1, button %2").arg(caret).arg(button.left())));
}

void ElipsisEditTest::CursorIsArrowOverTheButtonOnly() {
  ElipsisEdit edit;
  edit.resize(200, 30);
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  const QRect button = edit.ElipsisButton()->geometry();

  for (const QPoint& over : {button.center(), button.topLeft(), button.bottomRight()}) {
    QWidget* under = edit.childAt(over);
    QCOMPARE(under, edit.ElipsisButton());
    QCOMPARE(under->cursor().shape(), Qt::ArrowCursor);
  }
  for (const QPoint& text : {QPoint(10, 15), QPoint(button.left() - 2, 15)}) {
    QCOMPARE(edit.childAt(text), nullptr);
    QCOMPARE(edit.cursor().shape(), Qt::IBeamCursor);
  }
}

void ElipsisEditTest::DisablingTheEditDisablesTheButton() {
  ElipsisEdit edit;
  QVERIFY(edit.ElipsisButton()->isEnabled());
  edit.setEnabled(false);
  QVERIFY(!edit.ElipsisButton()->isEnabled());
  edit.setEnabled(true);
  QVERIFY(edit.ElipsisButton()->isEnabled());

  // A disabled edit reports no clicks of its button.
  QSignalSpy clicks(&edit, &ElipsisEdit::ElipsisClick);
  edit.resize(200, 30);
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  edit.setEnabled(false);
  QTest::mouseClick(edit.ElipsisButton(), Qt::LeftButton);
  QCOMPARE(clicks.count(), 0);
}

void ElipsisEditTest::ButtonClickReportsTheButton() {
  ElipsisEdit edit;
  edit.resize(200, 30);
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  edit.setFocus();
  QSignalSpy clicks(&edit, &ElipsisEdit::ElipsisClick);

  QTest::mouseClick(edit.ElipsisButton(), Qt::LeftButton);
  QCOMPARE(clicks.count(), 1);
  QCOMPARE(clicks.at(0).at(0).value<QObject*>(), edit.ElipsisButton());
  // Clicks on the text area are not button clicks.
  QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(10, 15));
  QCOMPARE(clicks.count(), 1);
}

QTEST_MAIN(ElipsisEditTest)
#include "ellipsis_edit_test.moc"
