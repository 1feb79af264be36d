/*
 * Checks the key-colour bitmap control: pixels matching its transparent colour are drawn in the
 * parent's Window palette colour, while every other pixel is drawn as is. Unstretched, the control
 * takes the bitmap's size and ignores resizes; stretched, it can be resized and scales the picture
 * over itself. Without a picture it is 32 x 32 and all white. init gives each test a parent with a
 * distinctive Window colour and a child control; deleting the parent in cleanup also deletes the
 * child.
 */
#include "key_colour_bitmap.h"

#include <QTest>

using controls::KvtBmp;

namespace {

// No colour in Picture is this one, so any pixel showing it must come from key replacement.
const QColor kWindow(10, 200, 30);  // the parent's colour, unlike any picture pixel
const QRgb kAqua = qRgb(0, 255, 255);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(200, 0, 0);
const QRgb kBlue = qRgb(0, 0, 180);

// A 4 x 3 picture with aqua and white pixels among others.
QImage Picture() {
  // RGB32 keeps each value set with setPixel exactly as written, so pixel comparisons are exact.
  QImage image(4, 3, QImage::Format_RGB32);
  // Indexed [y][x]: three rows of four, with aqua at four spots and white at three.
  const QRgb pixels[3][4] = {
      {kAqua, kRed, kWhite, kBlue}, {kRed, kAqua, kAqua, kWhite}, {kBlue, kWhite, kRed, kAqua}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) image.setPixel(x, y, pixels[y][x]);
  }
  return image;
}

}  // namespace

class KvtBmpTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void KeyColourTakesTheControlsColour_data();
  void KeyColourTakesTheControlsColour();
  void StretchedOverTheWholeControl();
  void UnstretchedKeepsTheBitmapsSize();
  void EmptyBitmapIsWhite32();

 private:
  QWidget* parent_ = nullptr;
  KvtBmp* bitmap_ = nullptr;
};

void KvtBmpTest::init() {
  parent_ = new QWidget;
  QPalette palette = parent_->palette();
  palette.setColor(QPalette::Window, kWindow);
  parent_->setPalette(palette);
  parent_->resize(200, 200);
  bitmap_ = new KvtBmp(parent_);
  bitmap_->setObjectName(QStringLiteral("KvtBmp3"));
  parent_->show();
}

void KvtBmpTest::cleanup() {
  delete parent_;
}

void KvtBmpTest::KeyColourTakesTheControlsColour_data() {
  QTest::addColumn<QColor>("key");
  QTest::newRow("aqua") << QColor(kAqua);
  QTest::newRow("white") << QColor(kWhite);
  // With a colour absent from the picture, nothing changes; an invalid QColor sets no key at all.
  QTest::newRow("absent colour") << QColor(1, 2, 3);
  QTest::newRow("no key colour") << QColor();
}

void KvtBmpTest::KeyColourTakesTheControlsColour() {
  QFETCH(QColor, key);
  const QImage picture = Picture();
  // Key before picture here; StretchedOverTheWholeControl sets them in the other order.
  bitmap_->setTransparentColor(key);
  bitmap_->setBitMap(picture);
  QCOMPARE(bitmap_->size(), QSize(4, 3));

  const QImage shown = bitmap_->grab().toImage();
  QCOMPARE(shown.size(), QSize(4, 3));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const QRgb source = picture.pixel(x, y);
      // Only a valid key replaces pixels; each matching source pixel shows the parent's colour.
      const QRgb expected = key.isValid() && source == key.rgb() ? kWindow.rgb() : source;
      // Wrapped in QColor so a failure prints readable colours rather than raw integers.
      QCOMPARE(QColor(shown.pixel(x, y)), QColor(expected));
    }
  }
}

void KvtBmpTest::StretchedOverTheWholeControl() {
  QImage picture(2, 2, QImage::Format_RGB32);
  picture.setPixel(0, 0, kAqua);
  picture.setPixel(1, 0, kRed);
  picture.setPixel(0, 1, kBlue);
  picture.setPixel(1, 1, kAqua);
  bitmap_->setBitMap(picture);
  bitmap_->setTransparentColor(QColor(kAqua));
  bitmap_->setStretch(true);
  bitmap_->resize(80, 60);
  QCOMPARE(bitmap_->size(), QSize(80, 60));

  const QImage shown = bitmap_->grab().toImage();
  QCOMPARE(shown.size(), QSize(80, 60));
  // Each source pixel covers a quarter of the control; sample inside each.
  const struct {
    QPoint at;
    QRgb colour;
  } samples[] = {{{5, 5}, kWindow.rgb()},   {{74, 5}, kRed},           {{5, 54}, kBlue},
                 {{74, 54}, kWindow.rgb()}, {{39, 29}, kWindow.rgb()}, {{40, 29}, kRed},
                 {{39, 30}, kBlue}};
  for (const auto& sample : samples) {
    QCOMPARE(QColor(shown.pixel(sample.at)), QColor(sample.colour));
  }
}

void KvtBmpTest::UnstretchedKeepsTheBitmapsSize() {
  bitmap_->setBitMap(Picture());
  bitmap_->resize(100, 90);
  // Unstretched, the resize is ignored and the bitmap's 4 x 3 size stays.
  QCOMPARE(bitmap_->size(), QSize(4, 3));

  // Stretch lets the control be sized; dropping it snaps back.
  bitmap_->setStretch(true);
  bitmap_->resize(100, 90);
  QCOMPARE(bitmap_->size(), QSize(100, 90));
  bitmap_->setStretch(false);
  // Turning stretch off drops the 100 x 90 size at once.
  QCOMPARE(bitmap_->size(), QSize(4, 3));

  // A new bitmap brings its own size, stretched or not.
  bitmap_->setBitMap(Picture().scaled(7, 5));
  QCOMPARE(bitmap_->size(), QSize(7, 5));
  bitmap_->setStretch(true);
  // Even while stretched, setting a bitmap resets the size to the bitmap's.
  bitmap_->setBitMap(Picture());
  QCOMPARE(bitmap_->size(), QSize(4, 3));
}

void KvtBmpTest::EmptyBitmapIsWhite32() {
  auto all_white = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != kWhite) return false;
      }
    }
    return true;
  };
  // A new control.
  QCOMPARE(bitmap_->size(), QSize(32, 32));
  // A new control shows nothing but white over its full 32 x 32.
  QVERIFY(all_white(bitmap_->grab().toImage()));

  // A picture taken away again, key colour and all.
  bitmap_->setTransparentColor(QColor(kWhite));
  bitmap_->setBitMap(Picture());
  bitmap_->setBitMap(QImage());
  QCOMPARE(bitmap_->size(), QSize(32, 32));
  const QImage shown = bitmap_->grab().toImage();
  QCOMPARE(shown.size(), QSize(32, 32));
  QVERIFY(all_white(shown));
}

QTEST_MAIN(KvtBmpTest)
#include "key_colour_bitmap_test.moc"
