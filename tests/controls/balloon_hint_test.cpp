/*
 * Tests the balloon hint at two levels. First, free functions that size, shape, place and flip the
 * balloon and decode a status font record are checked against fixed numbers. Then a BalloonWindow
 * is shown on the real primary screen to confirm it follows those same functions. BalloonHint
 * holds the settings each window reads, and Settings() builds the set the window tests share.
 * initTestCase points the registry file variable at a temporary folder. cleanup deletes the
 * Control Panel key and the widget beneath the balloon, so each test starts with no status font
 * and no leftover window.
 */
#include "balloon_hint.h"

#include <QFontMetrics>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <string>

#include "hint_style.h"
#include "platform/registry.h"

using controls::BalloonBehavior;
using controls::BalloonBehaviors;
using controls::BalloonHint;
using controls::BalloonPosition;
using controls::BalloonShape;
using controls::BalloonWindow;
using controls::ShadowStyle;

// QFETCH and addColumn can only carry these enum types once they are declared as metatypes.
Q_DECLARE_METATYPE(BalloonPosition)
Q_DECLARE_METATYPE(BalloonShape)

namespace {

// Short aliases keep each data row on one line.
constexpr auto kAboveLeft = BalloonPosition::kAboveLeft;
constexpr auto kAboveRight = BalloonPosition::kAboveRight;
constexpr auto kBelowLeft = BalloonPosition::kBelowLeft;
constexpr auto kBelowRight = BalloonPosition::kBelowRight;

// Writes the low size bytes of value at offset at, least significant first; the cast to unsigned
// keeps a negative height such as -11 in two's-complement form, so its upper bytes come out as
// 0xFF.
void PutLe(std::string& bytes, std::size_t at, int64_t value, int size) {
  for (int n = 0; n < size; ++n)
    bytes[at + n] = static_cast<char>((static_cast<uint64_t>(value) >> (8 * n)) & 0xFF);
}

// A "StatusFont" value of the 16-bit (50 bytes), 32-bit (60) or wide (92) record.
std::string StatusFontValue(std::size_t size, int height, int weight, bool italic,
                            const char* face) {
  std::string bytes(size, '\0');
  // Only the 50-byte record uses 2-byte fields; the 60- and 92-byte ones use 4, so the weight
  // lands at byte 8 or 16 and the italic flag at byte 10 or 20.
  const bool narrow = size == 50;
  const int field = narrow ? 2 : 4;
  PutLe(bytes, 0, height, field);
  PutLe(bytes, 4 * field, weight, field);
  bytes[5 * field] = italic ? 1 : 0;
  // The face name starts 8 bytes after the italic flag, at byte 18 in the 50-byte record and 28 in
  // the others, which leaves 32 bytes of name in the first two records and 64 in the wide one.
  const std::size_t face_at = 5 * field + 8;
  for (std::size_t n = 0; face[n] != '\0'; ++n) {
    // The wide record stores each character in two bytes, low byte first; the high byte stays zero
    // from the initial fill, as do all bytes after the name, which end it.
    if (size == 92)
      bytes[face_at + 2 * n] = face[n];
    else
      bytes[face_at + n] = face[n];
  }
  return bytes;
}

bool Has(const QRegion& region, int x, int y) {
  return region.contains(QPoint(x, y));
}

// The window tests place balloons on the real primary screen, so the corner test takes its cursor
// from this geometry rather than fixed numbers.
QRect Screen() {
  return QGuiApplication::primaryScreen()->geometry();
}

}  // namespace

// Each foo_data() slot fills a row table and QTest runs the matching foo() once per row, fetching
// that row's columns by name.
class BalloonHintTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();

  void MaxWidth_data();
  void MaxWidth();
  void TextWidthLimit_data();
  void TextWidthLimit();
  void Size_data();
  void Size();
  void Geometry_data();
  void Geometry();
  void Placement_data();
  void Placement();
  void Flips_data();
  void Flips();

  void OutlineHoldsTipAndCutsCorners_data();
  void OutlineHoldsTipAndCutsCorners();
  void MaskHoldsTheCheckerboardShadow_data();
  void MaskHoldsTheCheckerboardShadow();
  void FrameIsTheOutlinesEdge();

  void StatusFontValues_data();
  void StatusFontValues();
  void StatusFontFromTheRegistry();

  void WindowIsShapedAndPointsAtTheCursor();
  void WindowFlipsAtTheScreenCorner();
  void LongTextWrapsWithinTheMaximum();
  void HeldButtonCancelsTheHint();
  void RectangleModeHidesOnTheSecondMove();
  void RectangleModeHidesOnPressAndPaintBeneath();
  void SystemStyleUsesTheStatusFont();

 private:
  std::unique_ptr<BalloonHint> Settings(BalloonBehaviors behavior);
  // Holds the registry file named in initTestCase for the whole run; it is removed along with the
  // test object.
  QTemporaryDir dir_;
  // The widget that mouse and paint tests act on beneath the balloon; cleanup destroys it after
  // every test.
  std::unique_ptr<QWidget> under_;
};

void BalloonHintTest::initTestCase() {
  QVERIFY(dir_.isValid());
  // Set once, before any test touches the registry, so every registry call in this run goes to the
  // file inside dir_.
  qputenv("WEBBREVIX_REGISTRY", QFile::encodeName(dir_.filePath(QStringLiteral("registry.reg"))));
}

void BalloonHintTest::cleanup() {
  under_.reset();
  // Removing the whole Control Panel key drops the StatusFont value the font tests write, so the
  // next test again finds no status font.
  platform::registry::DeleteKey(platform::registry::Root::kCurrentUser, "Control Panel");
}

// The settings shared by the window tests: the balloon goes below right of the cursor and its
// maximum width is a third of the screen (-3), so the tests differ only in their behaviour flags.
std::unique_ptr<BalloonHint> BalloonHintTest::Settings(BalloonBehaviors behavior) {
  auto settings = std::make_unique<BalloonHint>();
  settings->setBehavior(behavior);
  settings->setPosition(kBelowRight);
  settings->setMaxWidth(-3);
  return settings;
}

// ---------------------------------------------------------------------------
// Pure geometry.

void BalloonHintTest::MaxWidth_data() {
  QTest::addColumn<int>("value");
  QTest::addColumn<int>("stored");
  QTest::addColumn<int>("effective");
  // A negative value divides the screen width, truncated: -3 of 800 gives 266 and -4 gives 200. A
  // value wider than the screen is stored as the width itself, and INT_MIN is kept as set but
  // gives an effective width of 0.
  QTest::newRow("a third of the screen") << -3 << -3 << 266;
  QTest::newRow("a quarter") << -4 << -4 << 200;
  QTest::newRow("pixels") << 300 << 300 << 300;
  QTest::newRow("just below the screen") << 799 << 799 << 799;
  QTest::newRow("the screen width") << 800 << 800 << 800;
  QTest::newRow("wider than the screen") << 5000 << 800 << 800;
  QTest::newRow("zero") << 0 << 0 << 0;
  QTest::newRow("most negative") << INT_MIN << INT_MIN << 0;
}

void BalloonHintTest::MaxWidth() {
  QFETCH(int, value);
  QFETCH(int, stored);
  QFETCH(int, effective);
  BalloonHint settings;
  // The second argument is the screen width, 800 here; it clamps the stored value and is the base
  // for the effective one.
  settings.setMaxWidth(value, 800);
  QCOMPARE(settings.MaxWidth(), stored);
  QCOMPARE(settings.EffectiveMaxWidth(), effective);
}

void BalloonHintTest::TextWidthLimit_data() {
  QTest::addColumn<int>("cursor_x");
  QTest::addColumn<QRect>("screen");
  QTest::addColumn<int>("effective");
  QTest::addColumn<int>("depth");
  QTest::addColumn<int>("limit");
  const QRect screen(0, 0, 800, 600);
  // The limit is the smaller of the effective maximum and the wider side of the screen from the
  // cursor, less 33 plus the shadow depth. At x 400 the room is 400, so 266 - (33 + 8) = 225. At x
  // 100 the right side's 700 wins, and at 780 the left side's 780.
  QTest::newRow("capped by the maximum") << 400 << screen << 266 << 8 << 266 - 41;
  QTest::newRow("room right of the cursor") << 100 << screen << 1000 << 8 << 700 - 41;
  QTest::newRow("room left near the right edge") << 780 << screen << 1000 << 8 << 780 - 41;
  QTest::newRow("no shadow") << 400 << screen << 266 << 0 << 266 - 33;
  // The sides are measured from the given screen's own left at 800, so x 1500 has 700 to its left
  // and 100 to its right.
  QTest::newRow("second screen") << 1500 << QRect(800, 0, 800, 600) << 1000 << 8 << 700 - 41;
  // 10 - (33 + 16) is negative, so the result is held at 1.
  QTest::newRow("never below a pixel") << 400 << screen << 10 << 16 << 1;
}

void BalloonHintTest::TextWidthLimit() {
  QFETCH(int, cursor_x);
  QFETCH(QRect, screen);
  QFETCH(int, effective);
  QFETCH(int, depth);
  QFETCH(int, limit);
  QCOMPARE(controls::TextWidthLimit(cursor_x, screen, effective, depth), limit);
}

void BalloonHintTest::Size_data() {
  QTest::addColumn<QSize>("extent");
  QTest::addColumn<int>("depth");
  QTest::addColumn<QSize>("size");
  // The width is the text width plus 33 plus the depth, raised to at least 59: 12 + 41 = 53
  // becomes 59 and 19 + 41 = 60 stays. The height is the text height plus 38 plus the depth with
  // no minimum, so 13 + 38 = 51 with no shadow.
  QTest::newRow("one short word is raised to 59") << QSize(12, 13) << 8 << QSize(59, 59);
  QTest::newRow("exactly the minimum") << QSize(18, 13) << 8 << QSize(59, 59);
  QTest::newRow("one past the minimum") << QSize(19, 13) << 8 << QSize(60, 59);
  QTest::newRow("wide text") << QSize(200, 26) << 8 << QSize(241, 72);
  QTest::newRow("no shadow") << QSize(100, 13) << 0 << QSize(133, 51);
  QTest::newRow("deepest shadow") << QSize(100, 13) << 16 << QSize(149, 67);
}

void BalloonHintTest::Size() {
  QFETCH(QSize, extent);
  QFETCH(int, depth);
  QFETCH(QSize, size);
  QCOMPARE(controls::BalloonSize(extent, depth), size);
}

void BalloonHintTest::Geometry_data() {
  QTest::addColumn<BalloonPosition>("position");
  QTest::addColumn<QRect>("body");
  QTest::addColumn<QPoint>("tip");
  QTest::addColumn<QPoint>("base1");
  QTest::addColumn<QPoint>("base2");
  // A 200 x 100 window with an 8-pixel shadow: the body is 177 x 73.
  QTest::newRow("above left") << kAboveLeft << QRect(0, 0, 177, 73) << QPoint(192, 92)
                              << QPoint(171, 72) << QPoint(151, 72);
  // The balloon area is the window less the depth, 192 x 92. The tail takes 15 columns beside the
  // body and 19 rows above or below it, and the tip sits at a corner of that area: (192, 92) for
  // above left, (0, 0) for below right. The base points lie 21 and 41 pixels in from the tip's
  // side, on the body edge nearest the tip, row 72 or row 19.
  QTest::newRow("above right") << kAboveRight << QRect(15, 0, 177, 73) << QPoint(0, 92)
                               << QPoint(21, 72) << QPoint(41, 72);
  QTest::newRow("below left") << kBelowLeft << QRect(0, 19, 177, 73) << QPoint(192, 0)
                              << QPoint(171, 19) << QPoint(151, 19);
  QTest::newRow("below right") << kBelowRight << QRect(15, 19, 177, 73) << QPoint(0, 0)
                               << QPoint(21, 19) << QPoint(41, 19);
}

void BalloonHintTest::Geometry() {
  QFETCH(BalloonPosition, position);
  QFETCH(QRect, body);
  QFETCH(QPoint, tip);
  QFETCH(QPoint, base1);
  QFETCH(QPoint, base2);
  const controls::BalloonGeometry g = controls::ComputeBalloonGeometry({200, 100}, 8, position);
  QCOMPARE(g.body, body);
  QCOMPARE(g.tip, tip);
  QCOMPARE(g.base1, base1);
  QCOMPARE(g.base2, base2);
  // The text area is the body inset by 9 pixels on every side.
  QCOMPARE(g.text, body.adjusted(9, 9, -9, -9));
}

void BalloonHintTest::Placement_data() {
  QTest::addColumn<BalloonPosition>("position");
  QTest::addColumn<QPoint>("top_left");
  // For a 100 x 50 balloon at cursor (400, 300), above left is the cursor minus the size. Above
  // right keeps the cursor's x and below left its y, while below right alone is offset by one
  // pixel on both axes, to (401, 301).
  QTest::newRow("above left") << kAboveLeft << QPoint(300, 250);
  QTest::newRow("above right") << kAboveRight << QPoint(400, 250);
  QTest::newRow("below left") << kBelowLeft << QPoint(300, 300);
  QTest::newRow("below right") << kBelowRight << QPoint(401, 301);
}

void BalloonHintTest::Placement() {
  QFETCH(BalloonPosition, position);
  QFETCH(QPoint, top_left);
  QCOMPARE(controls::PlaceAtCursor({100, 50}, {400, 300}, position), top_left);
}

void BalloonHintTest::Flips_data() {
  QTest::addColumn<BalloonPosition>("preferred");
  QTest::addColumn<QPoint>("cursor");
  QTest::addColumn<QRect>("screen");
  QTest::addColumn<BalloonPosition>("shown");
  const QRect screen(0, 0, 800, 600);
  // A 100 x 50 balloon.
  QTest::newRow("room: stays") << kBelowRight << QPoint(400, 300) << screen << kBelowRight;
  // Below right at y 549 puts the top at 550, so the bottom row, 599, is still on the 600-high
  // screen. At y 550 the bottom would reach row 600, so the balloon flips upward.
  QTest::newRow("bottom edge just fits")
      << kBelowRight << QPoint(400, 549) << screen << kBelowRight;
  QTest::newRow("bottom edge: up") << kBelowRight << QPoint(400, 550) << screen << kAboveRight;
  QTest::newRow("right edge: left") << kBelowRight << QPoint(790, 300) << screen << kBelowLeft;
  // Each axis flips on its own, so at the corner below right becomes above left.
  QTest::newRow("bottom-right corner") << kBelowRight << QPoint(790, 590) << screen << kAboveLeft;
  QTest::newRow("below left at bottom") << kBelowLeft << QPoint(400, 590) << screen << kAboveLeft;
  QTest::newRow("below left at left") << kBelowLeft << QPoint(10, 300) << screen << kBelowRight;
  QTest::newRow("above right at top") << kAboveRight << QPoint(400, 10) << screen << kBelowRight;
  QTest::newRow("above right at right") << kAboveRight << QPoint(790, 300) << screen << kAboveLeft;
  QTest::newRow("above left at top") << kAboveLeft << QPoint(400, 10) << screen << kBelowLeft;
  QTest::newRow("above left at left") << kAboveLeft << QPoint(10, 300) << screen << kAboveRight;
  QTest::newRow("above left top-left corner")
      << kAboveLeft << QPoint(10, 10) << screen << kBelowRight;
  // Above right at y 50 puts the top at exactly 0, which still fits.
  QTest::newRow("above edge just fits") << kAboveRight << QPoint(400, 50) << screen << kAboveRight;
  // The edges come from the screen rectangle passed in, so x 1590 on a screen spanning 800 to 1599
  // flips left just as 790 does on the first screen.
  QTest::newRow("second screen right edge")
      << kBelowRight << QPoint(1590, 300) << QRect(800, 0, 800, 600) << kBelowLeft;
  QTest::newRow("second screen left edge")
      << kBelowLeft << QPoint(810, 300) << QRect(800, 0, 800, 600) << kBelowRight;
  QTest::newRow("above the top: below")
      << kAboveRight << QPoint(400, 20) << QRect(0, 0, 800, 600) << kBelowRight;
}

void BalloonHintTest::Flips() {
  QFETCH(BalloonPosition, preferred);
  QFETCH(QPoint, cursor);
  QFETCH(QRect, screen);
  QFETCH(BalloonPosition, shown);
  const QSize size(100, 50);
  // The rectangle checked is where the preferred position would put the balloon; FlipAtScreenEdges
  // then picks the position to show.
  const QRect placed(controls::PlaceAtCursor(size, cursor, preferred), size);
  QCOMPARE(controls::FlipAtScreenEdges(preferred, placed, screen), shown);
}

// ---------------------------------------------------------------------------
// Outline and mask.

void BalloonHintTest::OutlineHoldsTipAndCutsCorners_data() {
  QTest::addColumn<BalloonPosition>("position");
  QTest::addColumn<BalloonShape>("shape");
  // Every position is tried with both shapes.
  for (const auto& [name, position] :
       {std::pair{"above left", kAboveLeft}, std::pair{"above right", kAboveRight},
        std::pair{"below left", kBelowLeft}, std::pair{"below right", kBelowRight}}) {
    QTest::addRow("%s, round", name) << position << BalloonShape::kRoundRect;
    QTest::addRow("%s, square", name) << position << BalloonShape::kRectangle;
  }
}

void BalloonHintTest::OutlineHoldsTipAndCutsCorners() {
  QFETCH(BalloonPosition, position);
  QFETCH(BalloonShape, shape);
  const QSize window(200, 100);
  const controls::BalloonGeometry g = controls::ComputeBalloonGeometry(window, 8, position);
  const QRegion outline = controls::BalloonRegion(g, shape);
  QVERIFY(Has(outline, g.tip.x(), g.tip.y()));
  QVERIFY(Has(outline, g.base1.x(), g.base1.y()));
  // The outline stays inside the window less the shadow, including the last column and row (192
  // and 92), where a tip can sit.
  QVERIFY(QRect(QPoint(0, 0), window - QSize(8, 8) + QSize(1, 1)).contains(outline.boundingRect()));
  // The tail meets the body with no gap: every row from the tip to the body is filled.
  const int step = g.tip.y() < g.body.top() ? 1 : -1;
  // Walks from the tip toward the body. For below positions the tip is at y 0 and the walk goes
  // down to the body's top row. For above positions it starts at y 92 and goes up to the body's
  // bottom row.
  for (int y = g.tip.y(); y != (step > 0 ? g.body.top() : g.body.bottom()); y += step)
    QVERIFY2(!outline.intersected(QRect(0, y, window.width(), 1)).isEmpty(),
             qPrintable(QString::number(y)));
  // The tail meets the body between its corners, so the corners tell the shapes apart.
  const bool round = shape == BalloonShape::kRoundRect;
  const QRect body = g.body;
  // The body's corners lie outside a round rectangle and inside a plain one, while the middle of
  // the top edge and of the left edge are in both.
  for (const QPoint corner :
       {body.topLeft(), body.topRight(), body.bottomLeft(), body.bottomRight()})
    QCOMPARE(Has(outline, corner.x(), corner.y()), !round);
  QVERIFY(Has(outline, body.center().x(), body.top()));
  QVERIFY(Has(outline, body.left(), body.center().y()));
  // Passing the depth moves the same outline down and right by that many pixels, and the mask test
  // uses this moved outline as the shadow. The xor is empty only when the two regions match pixel
  // for pixel.
  const QRegion shifted = controls::BalloonRegion(g, shape, 8);
  QCOMPARE(shifted.xored(outline.translated(8, 8)).isEmpty(), true);
}

void BalloonHintTest::MaskHoldsTheCheckerboardShadow_data() {
  QTest::addColumn<BalloonPosition>("position");
  QTest::addColumn<BalloonShape>("shape");
  QTest::addColumn<int>("style");
  QTest::addColumn<int>("depth");
  QTest::newRow("shaded below right")
      << kBelowRight << BalloonShape::kRoundRect << int(ShadowStyle::kShaded) << 8;
  QTest::newRow("shaded above left")
      << kAboveLeft << BalloonShape::kRoundRect << int(ShadowStyle::kShaded) << 8;
  // With an odd depth the shadow is offset by an odd amount, yet the expected pixels still follow
  // x + y in window coordinates.
  QTest::newRow("shaded square, odd depth")
      << kAboveRight << BalloonShape::kRectangle << int(ShadowStyle::kShaded) << 5;
  QTest::newRow("solid") << kBelowLeft << BalloonShape::kRoundRect << int(ShadowStyle::kSolid) << 8;
  // With depth 0 the moved outline is the balloon itself, so no shadow pixel can appear outside
  // it.
  QTest::newRow("no shadow") << kBelowRight << BalloonShape::kRoundRect << int(ShadowStyle::kShaded)
                             << 0;
}

void BalloonHintTest::MaskHoldsTheCheckerboardShadow() {
  QFETCH(BalloonPosition, position);
  QFETCH(BalloonShape, shape);
  QFETCH(int, style);
  QFETCH(int, depth);
  const QSize window(120, 70);
  const controls::BalloonGeometry g = controls::ComputeBalloonGeometry(window, depth, position);
  const QRegion balloon = controls::BalloonRegion(g, shape);
  const QRegion shadow = controls::BalloonRegion(g, shape, depth);
  const QRegion mask = controls::BalloonMask(g, shape, depth, static_cast<ShadowStyle>(style));
  QVERIFY(Has(mask, g.tip.x(), g.tip.y()));
  int shadow_pixels = 0;
  // Scans one pixel past each side of the window, so the mask is also checked to hold nothing
  // outside it.
  for (int y = -1; y <= window.height(); ++y) {
    for (int x = -1; x <= window.width(); ++x) {
      bool expected = Has(balloon, x, y);
      if (depth > 0 && !expected && Has(shadow, x, y)) {
        // Shadow pixels not under the balloon are all kept for a solid shadow, but only where x +
        // y is even for a shaded one.
        expected = style == int(ShadowStyle::kSolid) || (x + y) % 2 == 0;
        if (expected) ++shadow_pixels;
      }
      QVERIFY2(Has(mask, x, y) == expected, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
  }
  QCOMPARE(shadow_pixels > 0, depth > 0);
}

void BalloonHintTest::FrameIsTheOutlinesEdge() {
  // The frame of a 10 x 5 region is its one-pixel edge. That is 50 pixels less the 8 x 3 inside,
  // 26 in all, and it includes the corner (2, 3) but not (3, 4) just inside.
  const QRegion frame = controls::FrameOf(QRegion(2, 3, 10, 5));
  int pixels = 0;
  for (const QRect& r : frame) pixels += r.width() * r.height();
  QCOMPARE(pixels, 10 * 5 - 8 * 3);
  QVERIFY(frame.contains(QPoint(2, 3)));
  QVERIFY(!frame.contains(QPoint(3, 4)));
}

// ---------------------------------------------------------------------------
// Status font.

void BalloonHintTest::StatusFontValues_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<int>("dpi");
  QTest::addColumn<bool>("made");
  QTest::addColumn<int>("pixels");
  QTest::addColumn<bool>("bold");
  QTest::addColumn<bool>("italic");
  QTest::addColumn<QString>("family");
  auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
  // The pixel size is the height's magnitude times the dpi over 72, truncated: 11 * 96 / 72 = 14,
  // 9 * 120 / 72 = 15, and a positive 12 gives 16. Weight 700 is bold; 400 and 0 are not.
  QTest::newRow("16-bit record, -11 at 96") << bytes(StatusFontValue(50, -11, 400, false, "Tahoma"))
                                            << 96 << true << 14 << false << false << "Tahoma";
  QTest::newRow("16-bit record, bold italic at 120")
      << bytes(StatusFontValue(50, -9, 700, true, "Verdana")) << 120 << true << 15 << true << true
      << "Verdana";
  QTest::newRow("32-bit record") << bytes(StatusFontValue(60, -11, 400, false, "Tahoma")) << 96
                                 << true << 14 << false << false << "Tahoma";
  QTest::newRow("32-bit record, positive height")
      << bytes(StatusFontValue(60, 12, 0, false, "Arial")) << 96 << true << 16 << false << false
      << "Arial";
  QTest::newRow("wide record") << bytes(StatusFontValue(92, -11, 700, false, "Segoe UI")) << 96
                               << true << 14 << true << false << "Segoe UI";
  // A 20-byte value is shorter than any of the three record sizes and yields no font.
  QTest::newRow("too short") << QByteArray(20, '\0') << 96 << false << 0 << false << false << "";
}

void BalloonHintTest::StatusFontValues() {
  QFETCH(QByteArray, value);
  QFETCH(int, dpi);
  QFETCH(bool, made);
  QFETCH(int, pixels);
  QFETCH(bool, bold);
  QFETCH(bool, italic);
  QFETCH(QString, family);
  const std::optional<QFont> font =
      controls::StatusFontFromValue(std::string_view(value.constData(), value.size()), dpi);
  QCOMPARE(font.has_value(), made);
  if (!made) return;
  QCOMPARE(font->pixelSize(), pixels);
  QCOMPARE(font->bold(), bold);
  QCOMPARE(font->italic(), italic);
  QCOMPARE(font->family(), family);
}

void BalloonHintTest::StatusFontFromTheRegistry() {
  namespace reg = platform::registry;
  // At the start there is neither key nor value, and creating the key alone still yields no font
  // until StatusFont itself is written.
  QVERIFY(!controls::SystemStatusFont(96).has_value());
  const std::optional<reg::Key> key =
      reg::CreateKey(reg::Root::kCurrentUser, "Control Panel\\Desktop\\WindowMetrics");
  QVERIFY(key.has_value());
  QVERIFY(!controls::SystemStatusFont(96).has_value());
  QVERIFY(reg::SetValue(*key, "StatusFont",
                        {reg::ValueType::kBinary, StatusFontValue(50, -11, 400, false, "Tahoma")}));
  const std::optional<QFont> font = controls::SystemStatusFont(96);
  QVERIFY(font.has_value());
  QCOMPARE(font->pixelSize(), 14);
}

// ---------------------------------------------------------------------------
// The window.

void BalloonHintTest::WindowIsShapedAndPointsAtTheCursor() {
  const auto settings = Settings(BalloonBehavior::kNoShowMouseDown | BalloonBehavior::kUseRegions |
                                 BalloonBehavior::kHideOnPaint);
  settings->setStyle(controls::HintStyle::kCustom);
  settings->setColor(Qt::white);
  settings->setBorderColor(Qt::blue);
  BalloonWindow window(settings.get());
  const QPoint cursor(300, 200);
  // ActivateHint reports whether the hint was shown; the held-button test relies on it returning
  // false.
  QVERIFY(window.ActivateHint(QStringLiteral("i"), cursor));
  QVERIFY(window.isVisible());
  QCOMPARE(window.CurrentPosition(), kBelowRight);
  // Below right places the window one pixel right of and below the cursor, as PlaceAtCursor does.
  QCOMPARE(window.pos(), cursor + QPoint(1, 1));
  // One short word: the narrowest balloon.
  const int text_height = QFontMetrics(settings->Font()).height();
  // The one-letter text is narrower than the minimum, so the width is 59; the height is the font
  // height plus 38 plus the 8-pixel shadow.
  QCOMPARE(window.size(), QSize(59, text_height + 8 + 38));
  const controls::BalloonGeometry g =
      controls::ComputeBalloonGeometry(window.size(), 8, kBelowRight);
  QVERIFY(window.mask()
              .xored(controls::BalloonMask(g, BalloonShape::kRoundRect, 8, ShadowStyle::kShaded))
              .isEmpty());
  // The tip of a below-right balloon is the window's top-left pixel.
  QVERIFY(window.mask().contains(QPoint(0, 0)));
  QCOMPARE(window.FillColor(), QColor(Qt::white));
  QCOMPARE(window.FrameColor(), QColor(Qt::blue));

  // A pixel of the shadow shows black, the body the fill colour.
  const QImage picture = window.grab().toImage();
  QCOMPARE(picture.pixelColor(g.body.center()), QColor(Qt::white));
  QCOMPARE(picture.pixelColor(g.body.left(), g.body.center().y()), QColor(Qt::blue));
  // Eight rows below the body's bottom edge and 30 columns in is the shadow's last row. Adding (x
  // + y) % 2 to x moves onto a pixel whose coordinates sum to an even number, which the
  // checkerboard fills with black.
  const QPoint shadow = g.body.bottomLeft() + QPoint(30, 8);
  QCOMPARE(picture.pixelColor(shadow.x() + (shadow.x() + shadow.y()) % 2, shadow.y()),
           QColor(Qt::black));
}

void BalloonHintTest::WindowFlipsAtTheScreenCorner() {
  const auto settings = Settings(BalloonBehavior::kUseRegions);
  BalloonWindow window(settings.get());
  const QRect screen = Screen();
  // Five pixels in from the bottom-right corner there is room neither below nor to the right, so
  // both axes flip.
  const QPoint cursor = screen.bottomRight() - QPoint(5, 5);
  QVERIFY(window.ActivateHint(QStringLiteral("Near the corner"), cursor));
  QCOMPARE(window.CurrentPosition(), kAboveLeft);
  QVERIFY(screen.contains(window.geometry()));
  // The tail still points at the cursor, past the shadow.
  const controls::BalloonGeometry g =
      controls::ComputeBalloonGeometry(window.size(), 8, kAboveLeft);
  // Above left places the window's bottom-right corner at the cursor, and the tip sits 8 pixels
  // short of it on each axis, at the corner of the area left after the shadow.
  QCOMPARE(window.pos() + g.tip + QPoint(8, 8), cursor);
  QVERIFY(window.mask().contains(g.tip));
}

void BalloonHintTest::LongTextWrapsWithinTheMaximum() {
  const auto settings = Settings(BalloonBehavior::kUseRegions);
  BalloonWindow window(settings.get());
  QString text;
  while (text.size() < 300) text += QStringLiteral("several words of hint ");
  QVERIFY(window.ActivateHint(text, {100, 100}));
  QVERIFY(window.width() <= settings->EffectiveMaxWidth());
  const QFontMetrics metrics(window.font());
  // Measures the text at the width the window leaves it, the window width less 41 for an 8-pixel
  // shadow. It then expects at least three lines and a window height of that measure plus 46, as
  // BalloonSize gives.
  const QRect needed =
      metrics.boundingRect(QRect(0, 0, window.width() - 41, 0), Qt::TextWordWrap, text);
  QVERIFY(needed.height() >= 3 * metrics.height());
  QCOMPARE(window.height(), needed.height() + 46);
}

void BalloonHintTest::HeldButtonCancelsTheHint() {
  under_ = std::make_unique<QWidget>();
  under_->setGeometry(0, 0, 300, 300);
  under_->show();
  QVERIFY(QTest::qWaitForWindowExposed(under_.get()));
  const auto settings = Settings(BalloonBehavior::kNoShowMouseDown | BalloonBehavior::kUseRegions);
  BalloonWindow window(settings.get());
  QVERIFY(window.ActivateHint(QStringLiteral("Shown"), {100, 100}));

  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    // While any of the three buttons is held over another window, a kNoShowMouseDown hint is
    // refused and the window ends up hidden. Releasing each button before pressing the next keeps
    // the presses separate.
    QTest::mousePress(under_->windowHandle(), button, {}, QPoint(50, 50));
    QVERIFY(!window.ActivateHint(QStringLiteral("Due while held"), {100, 100}));
    QVERIFY(!window.isVisible());
    QTest::mouseRelease(under_->windowHandle(), button, {}, QPoint(50, 50));
  }
  // Without the flag the button does not matter.
  settings->setBehavior(BalloonBehavior::kUseRegions);
  QTest::mousePress(under_->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  QVERIFY(window.ActivateHint(QStringLiteral("Shown anyway"), {100, 100}));
  QTest::mouseRelease(under_->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
}

void BalloonHintTest::RectangleModeHidesOnTheSecondMove() {
  under_ = std::make_unique<QWidget>();
  under_->setGeometry(0, 0, 300, 300);
  under_->show();
  QVERIFY(QTest::qWaitForWindowExposed(under_.get()));
  // Moves the pointer before the hint shows, so each later move is a real change of position.
  QTest::mouseMove(under_->windowHandle(), QPoint(20, 20));
  const auto settings = Settings(BalloonBehavior::kHideOnPaint);
  BalloonWindow window(settings.get());
  QVERIFY(window.ActivateHint(QStringLiteral("Rectangular"), {400, 400}));
  // Without kUseRegions the window gets no mask and stays rectangular.
  QVERIFY(window.mask().isEmpty());
  // The first move after the hint shows leaves it up; the second takes it down.
  QTest::mouseMove(under_->windowHandle(), QPoint(30, 30));
  QVERIFY(window.isVisible());
  QTest::mouseMove(under_->windowHandle(), QPoint(40, 40));
  QVERIFY(!window.isVisible());

  // Each new hint counts its moves afresh.
  QVERIFY(window.ActivateHint(QStringLiteral("Again"), {400, 400}));
  QTest::mouseMove(under_->windowHandle(), QPoint(50, 50));
  // Activating again after one move restarts the count, so the move to (60, 60) is once more only
  // the first.
  QVERIFY(window.ActivateHint(QStringLiteral("And again, not hidden between"), {400, 400}));
  QTest::mouseMove(under_->windowHandle(), QPoint(60, 60));
  QVERIFY(window.isVisible());
  QTest::mouseMove(under_->windowHandle(), QPoint(70, 70));
  QVERIFY(!window.isVisible());

  // A shaped balloon stays up while the mouse moves.
  settings->setBehavior(BalloonBehavior::kUseRegions);
  QVERIFY(window.ActivateHint(QStringLiteral("Shaped"), {400, 400}));
  for (int n = 0; n < 3; ++n) QTest::mouseMove(under_->windowHandle(), QPoint(80 + n, 80));
  QVERIFY(window.isVisible());
}

void BalloonHintTest::RectangleModeHidesOnPressAndPaintBeneath() {
  under_ = std::make_unique<QWidget>();
  under_->setGeometry(0, 0, 300, 300);
  under_->show();
  QVERIFY(QTest::qWaitForWindowExposed(under_.get()));
  const auto settings = Settings(BalloonBehavior::kHideOnPaint);
  BalloonWindow window(settings.get());

  QVERIFY(window.ActivateHint(QStringLiteral("Pressed away"), {400, 400}));
  // A press and release in the window beneath hides a rectangular hint.
  QTest::mousePress(under_->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  QTest::mouseRelease(under_->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  QVERIFY(!window.isVisible());

  // A paint away from the balloon leaves it; one beneath it takes it down.
  QVERIFY(window.ActivateHint(QStringLiteral("Painted away"), {100, 100}));
  // repaint paints at once. The area at (250, 250) lies outside a short hint placed just below
  // right of (100, 100), while the area at (120, 120) lies under it.
  under_->repaint(QRect(250, 250, 10, 10));
  QVERIFY(window.isVisible());
  under_->repaint(QRect(120, 120, 10, 10));
  QVERIFY(!window.isVisible());

  // Without kHideOnPaint the paint is let be.
  settings->setBehavior({});
  QVERIFY(window.ActivateHint(QStringLiteral("Painted over"), {100, 100}));
  under_->repaint(QRect(120, 120, 10, 10));
  QVERIFY(window.isVisible());
}

void BalloonHintTest::SystemStyleUsesTheStatusFont() {
  namespace reg = platform::registry;
  const auto settings = Settings(BalloonBehavior::kUseRegions);
  settings->setStyle(controls::HintStyle::kSystem);
  BalloonWindow window(settings.get());
  // No status font: the window keeps its font; the colours are the system's.
  const QFont before = window.font();
  QVERIFY(window.ActivateHint(QStringLiteral("System"), {100, 100}));
  // With no StatusFont value, the window keeps the font it had before showing.
  QCOMPARE(window.font(), before);
  QCOMPARE(window.FillColor(), controls::SystemInfoColours().fill);
  QCOMPARE(window.TextColor(), controls::SystemInfoColours().text);

  const std::optional<reg::Key> key =
      reg::CreateKey(reg::Root::kCurrentUser, "Control Panel\\Desktop\\WindowMetrics");
  QVERIFY(key.has_value());
  QVERIFY(reg::SetValue(*key, "StatusFont",
                        {reg::ValueType::kBinary, StatusFontValue(50, -11, 400, false, "Tahoma")}));
  QVERIFY(window.ActivateHint(QStringLiteral("System"), {100, 100}));
  // The font is read at the dpi of the window's own screen, so the expected size is 11 * dpi / 72
  // rather than the 14 that 96 dpi would give.
  const int dpi = qRound(window.screen()->logicalDotsPerInchY());
  QCOMPARE(window.font().pixelSize(), 11 * dpi / 72);
}

QTEST_MAIN(BalloonHintTest)
#include "balloon_hint_test.moc"
