#pragma once

// Tooltips shown as speech balloons: a rounded or square body with a
// triangular tail pointing at the mouse cursor, an optional drop shadow, and
// fonts and colours chosen by a hint style.
//
// A window drops in a BalloonHint (the settings); the most recently made one
// is the active balloon. Whoever decides when a hint is due shows it through a
// BalloonWindow made for those settings. The window is a frameless tool
// window shaped by a mask; where the window system cannot shape windows it
// shows as a plain rectangle with the balloon drawn inside.
//
// The geometry is kept in pure functions so it can be checked without a
// window.

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include "hint_style.h"

namespace controls {

enum class BalloonBehavior : unsigned {
  // A hint due while a mouse button is held is cancelled instead of shown.
  kNoShowMouseDown = 0x1,
  // The window is shaped to the balloon; without it the window stays
  // rectangular and is taken down by the second mouse move, a button press,
  // or (with kHideOnPaint) a paint of another window beneath it.
  kUseRegions = 0x2,
  kHideOnPaint = 0x4,
};
Q_DECLARE_FLAGS(BalloonBehaviors, BalloonBehavior)

// Two bits: bit 1 set means below the cursor, bit 0 set right of it.
enum class BalloonPosition { kAboveLeft, kAboveRight, kBelowLeft, kBelowRight };
enum class ShadowStyle { kShaded, kSolid };
enum class BalloonShape { kRoundRect, kRectangle };

struct PositionSides {
  bool below = false;
  bool right = false;
};
PositionSides SplitPosition(BalloonPosition position);
BalloonPosition JoinPosition(bool below, bool right);

// A maximum width not below the screen width is kept as the screen width.
int StoredMaxWidth(int max_width, int screen_width);
// Positive: pixels; negative: the screen width divided by its magnitude.
int EffectiveMaxWidth(int max_width, int screen_width);

// The width the hint text may wrap to: the wider side of the cursor on the
// screen, capped by the effective maximum, less the shadow and the margins
// (never below one pixel).
int TextWidthLimit(int cursor_x, const QRect& screen, int effective_max_width, int shadow_depth);
// The window size for a measured text extent.
QSize BalloonSize(QSize text_extent, int shadow_depth);

struct BalloonGeometry {
  QRect body;
  QPoint tip;
  QPoint base1;
  QPoint base2;
  QRect text;
};
// Body, tail and text rectangle inside a window of `window` size for the
// side of the cursor the balloon lies on; the shadow takes the right and
// bottom `shadow_depth` pixels.
BalloonGeometry ComputeBalloonGeometry(QSize window, int shadow_depth, BalloonPosition position);

// The window's top-left corner for a balloon on `position`'s side of the cursor.
QPoint PlaceAtCursor(QSize window, QPoint cursor, BalloonPosition position);
// The side after flipping away from the screen edges that `placed` crosses.
BalloonPosition FlipAtScreenEdges(BalloonPosition position, const QRect& placed,
                                  const QRect& screen);

// The balloon's outline (body and tail), shifted right and down by `depth`.
QRegion BalloonRegion(const BalloonGeometry& geometry, BalloonShape shape, int depth = 0);
// The pixels of `area` with an even x + y: the black half of a checkerboard.
QRegion CheckerboardPixels(const QRegion& area);
// The pixels of `area` with a 4-neighbour outside it.
QRegion FrameOf(const QRegion& area);
// The window mask: the balloon, and the shadow (for kShaded only its
// checkerboard pixels, through which the screen shows).
QRegion BalloonMask(const BalloonGeometry& geometry, BalloonShape shape, int shadow_depth,
                    ShadowStyle shadow_style);

// The settings of balloon hints. The most recently made one is the active
// balloon until it (or any other) is destroyed.
class BalloonHint : public QObject {
  Q_OBJECT

 public:
  explicit BalloonHint(QObject* parent = nullptr);
  ~BalloonHint() override;

  static BalloonHint* ActiveBalloon();

  bool Active() const { return active_; }
  void setActive(bool active) { active_ = active; }

  QColor BorderColor() const { return border_colour_; }
  void setBorderColor(const QColor& colour) { border_colour_ = colour; }
  QColor Color() const { return colour_; }
  void setColor(const QColor& colour) { colour_ = colour; }
  QFont Font() const { return font_; }
  void setFont(const QFont& font) { font_ = font; }
  QColor FontColor() const { return font_colour_; }
  void setFontColor(const QColor& colour) { font_colour_ = colour; }

  int MaxWidth() const { return max_width_; }
  int EffectiveMaxWidth() const { return effective_max_width_; }
  // Measured against the primary screen's width at the time of the call.
  void setMaxWidth(int max_width);
  void setMaxWidth(int max_width, int screen_width);

  BalloonBehaviors Behavior() const { return behavior_; }
  void setBehavior(BalloonBehaviors behavior) { behavior_ = behavior; }
  BalloonPosition Position() const { return position_; }
  void setPosition(BalloonPosition position) { position_ = position; }
  int ShadowDepth() const { return shadow_depth_; }
  // 0 (no shadow) to 16 pixels.
  void setShadowDepth(int depth);
  controls::ShadowStyle ShadowStyle() const { return shadow_style_; }
  void setShadowStyle(controls::ShadowStyle style) { shadow_style_ = style; }
  BalloonShape Shape() const { return shape_; }
  void setShape(BalloonShape shape) { shape_ = shape; }
  HintStyle Style() const { return style_; }
  void setStyle(HintStyle style) { style_ = style; }

 private:
  bool active_ = true;
  QColor border_colour_ = Qt::black;
  QColor colour_;
  QFont font_;
  QColor font_colour_ = Qt::black;
  int max_width_ = -4;
  int effective_max_width_ = 0;
  BalloonBehaviors behavior_ = BalloonBehaviors(BalloonBehavior::kNoShowMouseDown) |
                               BalloonBehavior::kUseRegions | BalloonBehavior::kHideOnPaint;
  BalloonPosition position_ = BalloonPosition::kAboveRight;
  int shadow_depth_ = 8;
  controls::ShadowStyle shadow_style_ = ShadowStyle::kShaded;
  BalloonShape shape_ = BalloonShape::kRoundRect;
  HintStyle style_ = HintStyle::kDefault;
};

// The hint window. It takes no focus and no mouse input; what it shows follows
// the settings at the time of each hint. Given a parent it is still a window
// of its own, and goes with the parent.
class BalloonWindow : public QWidget {
  Q_OBJECT

 public:
  explicit BalloonWindow(BalloonHint* settings, QWidget* parent = nullptr);
  ~BalloonWindow() override;

  BalloonHint* Settings() const { return settings_; }

  // Shows `text` at `cursor` (global). False when the hint was cancelled
  // because a mouse button is held.
  bool ActivateHint(const QString& text, QPoint cursor);
  void CancelHint();

  QString Text() const { return text_; }
  BalloonPosition CurrentPosition() const { return current_position_; }
  QColor FillColor() const { return fill_colour_; }
  QColor FrameColor() const { return frame_colour_; }
  QColor TextColor() const { return text_colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChooseStyle();
  void Unwatch();

  QPointer<BalloonHint> settings_;
  QString text_;
  BalloonPosition current_position_ = BalloonPosition::kAboveRight;
  QColor fill_colour_;
  QColor frame_colour_;
  QColor text_colour_;
  // The settings of the hint on show, so a change meanwhile cannot tear it.
  BalloonShape shape_ = BalloonShape::kRoundRect;
  int shadow_depth_ = 0;
  controls::ShadowStyle shadow_style_ = ShadowStyle::kShaded;
  bool hide_on_paint_ = false;
  // The rectangular window's watch over the application's events.
  bool watching_ = false;
  bool mouse_move_seen_ = false;
};

}  // namespace controls

Q_DECLARE_OPERATORS_FOR_FLAGS(controls::BalloonBehaviors)
