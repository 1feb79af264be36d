/*
 * Holds a copy of a bitmap and paints it at its own size or stretched, fixing the widget's size to
 * the bitmap's while it is unstretched. ApplySizeRule and ReleaseSize share size_fixed_, so
 * constraints are lifted only when this class set them.
 */
#include "key_colour_bitmap.h"

#include <QPainter>

namespace controls {

namespace {

constexpr int kEmptySide = 32;

}  // namespace

KvtBmp::KvtBmp(QWidget* parent) : QWidget(parent) {
  resize(kEmptySide, kEmptySide);
}

void KvtBmp::setBitMap(const QImage& bitmap) {
  bitmap_ = bitmap;
  // An empty side becomes 32, so a null image leaves a 32 by 32 control.
  const int width = bitmap_.width() > 0 ? bitmap_.width() : kEmptySide;
  const int height = bitmap_.height() > 0 ? bitmap_.height() : kEmptySide;
  ReleaseSize();  // the old bitmap's fixed size would hold the new one back
  resize(width, height);
  ApplySizeRule();
  updateGeometry();
  update();
}

void KvtBmp::setTransparentColor(const QColor& colour) {
  if (colour == transparent_colour_) return;
  transparent_colour_ = colour;
  update();
}

void KvtBmp::setStretch(bool stretch) {
  if (stretch == stretch_) return;
  stretch_ = stretch;
  ApplySizeRule();
  update();
}

QSize KvtBmp::sizeHint() const {
  return bitmap_.isNull() ? QSize(kEmptySide, kEmptySide) : bitmap_.size();
}

void KvtBmp::ApplySizeRule() {
  // An unstretched bitmap is shown whole and alone: the control is exactly its
  // size, whatever a layout or a caller asks for.
  if (!stretch_ && !bitmap_.isNull()) {
    setFixedSize(bitmap_.size());
    size_fixed_ = true;
  } else {
    ReleaseSize();
  }
}

void KvtBmp::ReleaseSize() {
  if (!size_fixed_) return;
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  size_fixed_ = false;
}

void KvtBmp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (bitmap_.isNull()) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  // Unstretched, the bitmap is drawn 1:1 at the top-left corner.
  const QRect target = stretch_ ? rect() : QRect(QPoint(0, 0), bitmap_.size());
  if (!transparent_colour_.isValid()) {
    painter.drawImage(target, bitmap_);
    return;
  }
  // Key pixels are replaced in a copy on every paint, so the stored bitmap is never changed.
  QImage keyed = bitmap_.convertToFormat(QImage::Format_ARGB32);
  // RGB_MASK drops alpha on both sides, so a pixel matches by colour alone whatever its
  // transparency; replaced pixels become opaque background.
  const QRgb key = transparent_colour_.rgb() & RGB_MASK;
  const QRgb background = palette().color(backgroundRole()).rgb();
  for (int y = 0; y < keyed.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
    for (int x = 0; x < keyed.width(); ++x) {
      if ((line[x] & RGB_MASK) == key) line[x] = background;
    }
  }
  painter.drawImage(target, keyed);
}

}  // namespace controls
