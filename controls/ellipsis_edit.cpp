#include "ellipsis_edit.h"

#include <QEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

namespace controls {

ElipsisEdit::ElipsisEdit(QWidget* parent) : QLineEdit(parent), button_(new QToolButton(this)) {
  button_->setObjectName(QStringLiteral("ElipsisButton"));
  button_->setText(QStringLiteral("..."));
  // The button sits on the text area, so it must not inherit the edit's
  // I-beam, and clicking it must leave the focus (and selection) in the edit.
  button_->setCursor(Qt::ArrowCursor);
  button_->setFocusPolicy(Qt::NoFocus);
  connect(button_, &QToolButton::clicked, this, [this] { emit ElipsisClick(button_); });
  resize(150, 24);
  PlaceButton();
}

void ElipsisEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  PlaceButton();
}

void ElipsisEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  // A new style may draw a frame of another width.
  if (event->type() == QEvent::StyleChange) PlaceButton();
}

void ElipsisEdit::PlaceButton() {
  int frame = 0;
  if (hasFrame()) {
    QStyleOptionFrame option;
    initStyleOption(&option);
    frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
  }
  const QRect client = rect().adjusted(frame, frame, -frame, -frame);
  // Square and as high as the client area, flush with its right edge.
  const int side = qMax(0, client.height());
  button_->setGeometry(client.right() + 1 - side, client.top(), side, side);
  // The margins keep typed text (and the caret) from running under the button.
  const QMargins margins = textMargins();
  if (margins.right() != side)
    setTextMargins(margins.left(), margins.top(), side, margins.bottom());
}

}  // namespace controls
