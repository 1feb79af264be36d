#pragma once

// Shows a bitmap 1:1 or stretched over the control, with one key colour shown
// in the control's own background colour (the parent's, unless the control is
// given a palette of its own), so a picture drawn on a fixed background blends
// into any window colour.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace controls {

class KvtBmp : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QImage BitMap READ BitMap WRITE setBitMap)
  Q_PROPERTY(QColor TransparentColor READ TransparentColor WRITE setTransparentColor)
  Q_PROPERTY(bool Stretch READ Stretch WRITE setStretch)

 public:
  explicit KvtBmp(QWidget* parent = nullptr);

  const QImage& BitMap() const { return bitmap_; }
  // Takes a copy; the control takes the bitmap's size (32 for an empty side).
  void setBitMap(const QImage& bitmap);

  // An invalid colour (the default) means no key colour.
  QColor TransparentColor() const { return transparent_colour_; }
  void setTransparentColor(const QColor& colour);

  // Without Stretch the control keeps the bitmap's size; with it, the bitmap
  // is drawn over whatever size the control is given.
  bool Stretch() const { return stretch_; }
  void setStretch(bool stretch);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplySizeRule();
  void ReleaseSize();

  QImage bitmap_;
  QColor transparent_colour_;
  bool stretch_ = false;
  // The size constraints are ours, so they may be lifted again.
  bool size_fixed_ = false;
};

}  // namespace controls
