/*
 * Draws a tooltip shaped as a balloon: a body, square or round-cornered, plus a triangular tail
 * pointing at the cursor, with an optional solid or checkerboard shadow. The free functions
 * compute size, placement, flipping at screen edges, geometry and pixel regions. BalloonHint holds
 * the settings and records itself as the active balloon. BalloonWindow::ActivateHint reads those
 * settings, sizes and places the window, then either masks it to the balloon's region or installs
 * an application-wide filter that hides the balloon on mouse moves, clicks or overlapping paints.
 * paintEvent rebuilds the same geometry from size and position, so drawing and mask agree.
 */
#include "balloon_hint.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace controls {

namespace {

// Diameter of the corner ellipse, so the corner radius is 9 unless the body is smaller.
constexpr int kCornerEllipse = 18;
constexpr int kMinimumWidth = 59;
constexpr int kTextMargin = 9;

// setRects expects non-overlapping rectangles sorted by y and then by x, and every caller builds
// its list in that order. An empty list gives an empty region without calling setRects.
QRegion RegionFromSortedRects(const std::vector<QRect>& rects) {
  QRegion region;
  if (!rects.empty()) region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

// A rectangle with corners cut along a quarter of an `ellipse`-wide ellipse,
// row by row so that the window mask and the painting agree to the pixel.
QRegion RoundRectRegion(const QRect& rect, int ellipse) {
  // The radius is capped at half the width and height. Each row's inset comes from the circle
  // measured at the pixel's centre, hence the +0.5. With radius 9, row 0 has d = 8.5, giving 9 -
  // sqrt(8.75) ≈ 6.04, so the inset is 6; from row 8 on the inset is 0. Consecutive rows with
  // equal insets merge into one band.
  if (rect.isEmpty()) return {};
  const int radius = std::min({ellipse / 2, rect.width() / 2, rect.height() / 2});
  std::vector<QRect> rows;
  int band_top = rect.top();
  int band_inset = -1;
  // band_inset starts at -1, so the first change of inset closes nothing.
  auto close_band = [&](int end) {
    if (band_inset >= 0 && end > band_top)
      rows.emplace_back(rect.left() + band_inset, band_top, rect.width() - 2 * band_inset,
                        end - band_top);
  };
  for (int dy = 0; dy < rect.height(); ++dy) {
    const int from_edge = std::min(dy, rect.height() - 1 - dy);
    int inset = 0;
    if (from_edge < radius) {
      const double d = radius - (from_edge + 0.5);
      inset = static_cast<int>(std::lround(radius - std::sqrt(double(radius) * radius - d * d)));
    }
    if (inset != band_inset) {
      close_band(rect.top() + dy);
      band_top = rect.top() + dy;
      band_inset = inset;
    }
  }
  // Closes the last open band, which runs down to the bottom edge.
  close_band(rect.top() + rect.height());
  return RegionFromSortedRects(rows);
}

// The triangle row by row, the tip's row included so the tail reaches it.
QRegion TailRegion(QPoint tip, QPoint base1, QPoint base2) {
  // base2 must lie on base1's row. t is 0 at the tip and 1 at the base. For tip (0,h) with bases
  // (21,h-20) and (41,h-20), row h-20 spans x 21 to 41, 21 pixels, and row h is a single pixel at
  // x 0. There is one rectangle per row, top down, so banded order holds.
  const int dy = base1.y() - tip.y();
  if (dy == 0) return {};
  const int top = std::min(tip.y(), base1.y());
  const int bottom = std::max(tip.y(), base1.y());
  std::vector<QRect> rows;
  for (int y = top; y <= bottom; ++y) {
    const double t = double(y - tip.y()) / dy;
    const int xa = static_cast<int>(std::lround(tip.x() + t * (base1.x() - tip.x())));
    const int xb = static_cast<int>(std::lround(tip.x() + t * (base2.x() - tip.x())));
    rows.emplace_back(std::min(xa, xb), y, std::abs(xa - xb) + 1, 1);
  }
  return RegionFromSortedRects(rows);
}

// The clip limits the bounding-rect fill to the region's pixels. save and restore keep the clip
// from reaching later fills.
void FillRegion(QPainter& painter, const QRegion& region, const QColor& colour) {
  if (region.isEmpty()) return;
  painter.save();
  painter.setClipRegion(region);
  painter.fillRect(region.boundingRect(), colour);
  painter.restore();
}

// Returns 0 when there is no primary screen.
int PrimaryScreenWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().width() : 0;
}

// A QPointer becomes null by itself when its balloon is destroyed; the most recently constructed
// balloon is the active one.
QPointer<BalloonHint> g_active_balloon;

}  // namespace

// The position is read as two bits: 2 means below and 1 means right. A value of 3 is below and
// right, and JoinPosition builds the same sum back.
PositionSides SplitPosition(BalloonPosition position) {
  const int bits = static_cast<int>(position);
  return {bits / 2 != 0, bits % 2 != 0};
}

BalloonPosition JoinPosition(bool below, bool right) {
  return static_cast<BalloonPosition>((below ? 2 : 0) + (right ? 1 : 0));
}

// A width wider than the screen is stored as the screen width; negative values are kept as they
// are.
int StoredMaxWidth(int max_width, int screen_width) {
  return max_width >= screen_width ? screen_width : max_width;
}

// A negative width is a divisor of the screen width: -4 on a 1920-pixel screen gives 480. The
// negation is done in 64 bits so that INT_MIN cannot overflow.
int EffectiveMaxWidth(int max_width, int screen_width) {
  if (max_width >= 0) return max_width;
  return static_cast<int>(screen_width / -int64_t{max_width});
}

// Takes the wider side of the screen around the cursor, caps it at the effective width, then
// removes the shadow and the 33 pixels that BalloonSize adds. With the screen at 0..1920, the
// cursor at 1500, a width of 480 and no shadow, this gives 447. The result is never below 1.
int TextWidthLimit(int cursor_x, const QRect& screen, int effective_max_width, int shadow_depth) {
  const int room = std::max(screen.x() + screen.width() - cursor_x, cursor_x - screen.x());
  const int limit = std::min(room, effective_max_width);
  return std::max(1, limit - shadow_depth - 33);
}

// 33 is the 15-pixel tail column plus two 9-pixel text margins, so the text rectangle is exactly
// as wide as the measured text.
QSize BalloonSize(QSize text_extent, int shadow_depth) {
  return {std::max(text_extent.width() + shadow_depth + 33, kMinimumWidth),
          text_extent.height() + shadow_depth + 38};
}

// Works in window coordinates without the shadow. The body leaves a 15-pixel column and a 19-pixel
// band on the cursor's side for the tail, whose tip sits in the window corner nearest the cursor.
BalloonGeometry ComputeBalloonGeometry(QSize window, int shadow_depth, BalloonPosition position) {
  const int w = window.width() - shadow_depth;
  const int h = window.height() - shadow_depth;
  BalloonGeometry g;
  g.body = QRect(0, 0, w - 15, h - 19);
  switch (position) {
    case BalloonPosition::kAboveLeft:
      g.tip = {w, h};
      g.base1 = {w - 21, h - 20};
      g.base2 = {w - 41, h - 20};
      break;
    case BalloonPosition::kAboveRight:
      g.body.translate(15, 0);
      g.tip = {0, h};
      g.base1 = {21, h - 20};
      g.base2 = {41, h - 20};
      break;
    case BalloonPosition::kBelowLeft:
      g.body.translate(0, 19);
      g.tip = {w, 0};
      g.base1 = {w - 21, 19};
      g.base2 = {w - 41, 19};
      break;
    case BalloonPosition::kBelowRight:
      g.body.translate(15, 19);
      g.tip = {0, 0};
      g.base1 = {21, 19};
      g.base2 = {41, 19};
      break;
  }
  g.text = g.body.adjusted(kTextMargin, kTextMargin, -kTextMargin, -kTextMargin);
  return g;
}

// Puts the tail's corner of the window at the cursor; below-right is offset by one pixel.
QPoint PlaceAtCursor(QSize window, QPoint cursor, BalloonPosition position) {
  switch (position) {
    case BalloonPosition::kAboveLeft:
      return {cursor.x() - window.width(), cursor.y() - window.height()};
    case BalloonPosition::kAboveRight:
      return {cursor.x(), cursor.y() - window.height()};
    case BalloonPosition::kBelowLeft:
      return {cursor.x() - window.width(), cursor.y()};
    case BalloonPosition::kBelowRight:
      break;
  }
  return {cursor.x() + 1, cursor.y() + 1};
}

// The bottom test comes before the top test, and right before left, so a balloon too big for both
// sides ends up below or right. The caller flips only once and does not check again.
BalloonPosition FlipAtScreenEdges(BalloonPosition position, const QRect& placed,
                                  const QRect& screen) {
  PositionSides sides = SplitPosition(position);
  if (placed.y() + placed.height() > screen.y() + screen.height()) sides.below = false;
  if (placed.y() < screen.y()) sides.below = true;
  if (placed.x() + placed.width() > screen.x() + screen.width()) sides.right = false;
  if (placed.x() < screen.x()) sides.right = true;
  return JoinPosition(sides.below, sides.right);
}

// The tail is joined to the body, and the whole shape is shifted down and right by depth, which
// yields the shadow's outline.
QRegion BalloonRegion(const BalloonGeometry& geometry, BalloonShape shape, int depth) {
  const QRegion body = shape == BalloonShape::kRoundRect
                           ? RoundRectRegion(geometry.body, kCornerEllipse)
                           : QRegion(geometry.body);
  QRegion region = body.united(TailRegion(geometry.tip, geometry.base1, geometry.base2));
  region.translate(depth, depth);
  return region;
}

// x starts at left plus the parity of left+y, so only pixels where x+y is even are taken.
QRegion CheckerboardPixels(const QRegion& area) {
  // The rectangles of a region do not overlap, so each pixel is taken once;
  // two taken pixels of one row are never adjacent, so the list is a valid
  // banded region once sorted.
  std::vector<QRect> pixels;
  for (const QRect& rect : area) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left() + ((rect.left() + y) & 1); x <= rect.right(); x += 2)
        pixels.emplace_back(x, y, 1, 1);
    }
  }
  std::sort(pixels.begin(), pixels.end(), [](const QRect& a, const QRect& b) {
    return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
  });
  return RegionFromSortedRects(pixels);
}

// A pixel stays when at least one of its four neighbours lies outside the area, which leaves a
// one-pixel inner outline.
QRegion FrameOf(const QRegion& area) {
  const QRegion inner = area.intersected(area.translated(1, 0))
                            .intersected(area.translated(-1, 0))
                            .intersected(area.translated(0, 1))
                            .intersected(area.translated(0, -1));
  return area.subtracted(inner);
}

// Must match paintEvent. A solid shadow adds the whole shifted shape, while a checkerboard adds
// only its pixels outside the balloon.
QRegion BalloonMask(const BalloonGeometry& geometry, BalloonShape shape, int shadow_depth,
                    ShadowStyle shadow_style) {
  const QRegion balloon = BalloonRegion(geometry, shape);
  if (shadow_depth <= 0) return balloon;
  const QRegion shadow = BalloonRegion(geometry, shape, shadow_depth);
  if (shadow_style == ShadowStyle::kSolid) return balloon.united(shadow);
  return balloon.united(CheckerboardPixels(shadow.subtracted(balloon)));
}

// ---------------------------------------------------------------------------

BalloonHint::BalloonHint(QObject* parent)
    : QObject(parent),
      colour_(QToolTip::palette().color(QPalette::ToolTipBase)),
      font_(QApplication::font()) {
  // By default the width limit is a quarter of the primary screen's width.
  setMaxWidth(-4);
  g_active_balloon = this;
}

BalloonHint::~BalloonHint() {
  g_active_balloon = nullptr;
}

BalloonHint* BalloonHint::ActiveBalloon() {
  return g_active_balloon;
}

void BalloonHint::setMaxWidth(int max_width) {
  setMaxWidth(max_width, PrimaryScreenWidth());
}

// Both values are worked out from the screen width at call time, and a later change of screen does
// not update them.
void BalloonHint::setMaxWidth(int max_width, int screen_width) {
  max_width_ = StoredMaxWidth(max_width, screen_width);
  effective_max_width_ = controls::EffectiveMaxWidth(max_width_, screen_width);
}

// The shadow depth is kept between 0 and 16.
void BalloonHint::setShadowDepth(int depth) {
  shadow_depth_ = std::clamp(depth, 0, 16);
}

// ---------------------------------------------------------------------------

BalloonWindow::BalloonWindow(BalloonHint* settings, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput),
      settings_(settings) {
  // The window never takes focus and lets input through. WA_OpaquePaintEvent holds because
  // paintEvent fills the whole rectangle.
  setObjectName(QStringLiteral("BalloonWindow"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

BalloonWindow::~BalloonWindow() {
  // Removes the application filter if it is still installed.
  Unwatch();
}

// Settings are copied here, so a change in BalloonHint shows only at the next activation. A held
// mouse button with kNoShowMouseDown hides the balloon instead of showing it.
bool BalloonWindow::ActivateHint(const QString& text, QPoint cursor) {
  if (settings_ == nullptr) return false;
  const BalloonHint& s = *settings_;
  if (s.Behavior().testFlag(BalloonBehavior::kNoShowMouseDown) &&
      (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) {
    CancelHint();
    return false;
  }
  text_ = text;
  shape_ = s.Shape();
  shadow_depth_ = s.ShadowDepth();
  shadow_style_ = s.ShadowStyle();
  hide_on_paint_ = s.Behavior().testFlag(BalloonBehavior::kHideOnPaint);
  ChooseStyle();

  const QScreen* screen = QGuiApplication::screenAt(cursor);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // Without any screen, a 640×480 area is assumed.
  const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 640, 480);
  const int limit = TextWidthLimit(cursor.x(), area, s.EffectiveMaxWidth(), shadow_depth_);
  const QSize extent =
      QFontMetrics(font()).boundingRect(QRect(0, 0, limit, 0), Qt::TextWordWrap, text_).size();
  const QSize size = BalloonSize(extent, shadow_depth_);

  current_position_ = s.Position();
  // The balloon is placed and then flipped at most once; after a flip it is placed again with the
  // new corner.
  QRect placed(PlaceAtCursor(size, cursor, current_position_), size);
  const BalloonPosition flipped = FlipAtScreenEdges(current_position_, placed, area);
  if (flipped != current_position_) {
    current_position_ = flipped;
    placed.moveTopLeft(PlaceAtCursor(size, cursor, current_position_));
  }
  resize(size);
  move(placed.topLeft());

  // With regions, the mask gives the shape and no filter is needed, so any watch left from a
  // previous hint is removed. Without them, resetting mouse_move_seen_ lets one window mouse move
  // pass and hides on the second.
  if (s.Behavior().testFlag(BalloonBehavior::kUseRegions)) {
    Unwatch();
    setMask(BalloonMask(ComputeBalloonGeometry(size, shadow_depth_, current_position_), shape_,
                        shadow_depth_, shadow_style_));
  } else {
    clearMask();
    // One watch at a time, even when a new hint follows without a hide.
    if (!watching_) {
      qApp->installEventFilter(this);
      watching_ = true;
    }
    mouse_move_seen_ = false;
  }
  // A tooltip window stays above the others by itself.
  show();
  update();
  return true;
}

// Hiding triggers hideEvent, which also removes the filter.
void BalloonWindow::CancelHint() {
  hide();
}

// Default and system styles take the frame colour from the application's WindowText; only the
// custom style sets its own. The system style falls back to 96 dpi without a screen.
void BalloonWindow::ChooseStyle() {
  const QPalette application = QApplication::palette();
  const QColor window_frame = application.color(QPalette::WindowText);
  switch (settings_->Style()) {
    case HintStyle::kDefault:
      setFont(DefaultHintFont());
      fill_colour_ = QToolTip::palette().color(QPalette::ToolTipBase);
      frame_colour_ = window_frame;
      text_colour_ = application.color(QPalette::WindowText);
      break;
    case HintStyle::kCustom:
      setFont(settings_->Font());
      fill_colour_ = settings_->Color();
      frame_colour_ = settings_->BorderColor();
      text_colour_ = settings_->FontColor();
      break;
    case HintStyle::kSystem: {
      const QScreen* on = screen();
      const int dpi = on != nullptr ? qRound(on->logicalDotsPerInchY()) : 96;
      // Without a status font the window keeps the font it has.
      if (const std::optional<QFont> status = SystemStatusFont(dpi)) setFont(*status);
      const InfoColours info = SystemInfoColours();
      fill_colour_ = info.fill;
      frame_colour_ = window_frame;
      text_colour_ = info.text;
      break;
    }
  }
}

// The later fills cover the earlier ones: background, shadow, body, frame, then text.
void BalloonWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Seen only where the window system cannot shape the window.
  painter.fillRect(rect(), QApplication::palette().color(QPalette::Window));
  const BalloonGeometry g = ComputeBalloonGeometry(size(), shadow_depth_, current_position_);
  const QRegion balloon = BalloonRegion(g, shape_);
  if (shadow_depth_ > 0) {
    const QRegion shadow = BalloonRegion(g, shape_, shadow_depth_);
    FillRegion(painter,
               shadow_style_ == ShadowStyle::kSolid
                   ? shadow
                   : CheckerboardPixels(shadow.subtracted(balloon)),
               Qt::black);
  }
  FillRegion(painter, balloon, fill_colour_);
  FillRegion(painter, FrameOf(balloon), frame_colour_);
  painter.setPen(text_colour_);
  painter.setFont(font());
  painter.drawText(g.text, Qt::TextWordWrap, text_);
}

void BalloonWindow::hideEvent(QHideEvent* event) {
  Unwatch();
  QWidget::hideEvent(event);
}

// watching_ makes this a no-op when no filter is installed, so calling it twice does no harm.
void BalloonWindow::Unwatch() {
  if (!watching_) return;
  qApp->removeEventFilter(this);
  watching_ = false;
}

// The event is always passed on, so the filter never swallows one.
bool BalloonWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      // Every move reaches a window first and is then passed to widgets;
      // counting the windows' moves counts each move once.
      if (watched->isWindowType() && watched != windowHandle()) {
        if (mouse_move_seen_)
          CancelHint();
        else
          mouse_move_seen_ = true;
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
      CancelHint();
      break;
    case QEvent::Paint:
      // Only another widget's paint counts. Its damaged rectangle is mapped to global coordinates
      // and compared with the balloon's geometry.
      if (hide_on_paint_ && watched != this && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        const QRect damaged = static_cast<QPaintEvent*>(event)->rect();
        if (QRect(widget->mapToGlobal(damaged.topLeft()), damaged.size()).intersects(geometry()))
          CancelHint();
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace controls
