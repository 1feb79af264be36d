#include "multi_line_buttons.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace controls {

namespace {

// What differs between a check box and a radio button.
struct Kind {
  QStyle::PrimitiveElement indicator;
  QStyle::SubElement indicator_rect;
  QStyle::SubElement contents_rect;
};

constexpr Kind kCheckBox{QStyle::PE_IndicatorCheckBox, QStyle::SE_CheckBoxIndicator,
                         QStyle::SE_CheckBoxContents};
constexpr Kind kRadioButton{QStyle::PE_IndicatorRadioButton, QStyle::SE_RadioButtonIndicator,
                            QStyle::SE_RadioButtonContents};

struct Geometry {
  QRect indicator;
  QRect text;         // the room the caption is laid out in
  QRect text_bounds;  // what the wrapped caption covers
  int height = 0;     // the height that shows it all
  int flags = 0;      // how the caption is drawn
};

// Lays the button out at the given width. The first line sits where the base
// class puts its one line (one_line is the base class's size hint), so a
// caption that fits looks the same either way; further lines go below it.
Geometry LayOut(const QAbstractButton* button, QStyleOptionButton option, const Kind& kind,
                QSize one_line, int width) {
  const QStyle* style = button->style();
  const QFontMetrics metrics = button->fontMetrics();
  const QRect first_line(0, 0, width, one_line.height());
  option.rect = first_line;

  Geometry geometry;
  geometry.indicator = style->subElementRect(kind.indicator_rect, &option, button);
  const int top = qMax(0, (one_line.height() - metrics.height()) / 2);
  // The caption's column, as the style places the one-line label.
  const QRect contents = QStyle::visualRect(
      option.direction, first_line, style->subElementRect(kind.contents_rect, &option, button));
  geometry.text = QStyle::visualRect(
      option.direction, first_line,
      QRect(contents.left(), top, qMax(1, contents.width()), QWIDGETSIZE_MAX / 2));
  geometry.flags =
      static_cast<int>(QStyle::visualAlignment(option.direction, Qt::AlignLeft)) | Qt::AlignTop |
      Qt::TextWordWrap |
      (style->styleHint(QStyle::SH_UnderlineShortcut, &option, button) ? Qt::TextShowMnemonic
                                                                       : Qt::TextHideMnemonic);
  geometry.text_bounds = metrics.boundingRect(geometry.text, geometry.flags, button->text());
  // The style's margin above the first line is kept below the last one.
  geometry.height = qMax(one_line.height(), geometry.text_bounds.bottom() + 1 + top);
  return geometry;
}

// The narrowest the button can be without breaking a word: the indicator
// and the caption's widest word.
int MinimumWidth(const QAbstractButton* button, const QStyleOptionButton& option, const Kind& kind,
                 QSize one_line) {
  QString caption;
  const QString text = button->text();
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;  // "&&" is one "&"
    caption.append(text[i]);
  }
  const QFontMetrics metrics = button->fontMetrics();
  int widest = 0;
  const QStringList words =
      caption.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  for (const QString& word : words) widest = qMax(widest, metrics.horizontalAdvance(word));
  const Geometry geometry = LayOut(button, option, kind, one_line, one_line.width());
  return qMin(one_line.width(), one_line.width() - geometry.text.width() + widest);
}

void Paint(QAbstractButton* button, QStyleOptionButton option, const Kind& kind, QSize one_line) {
  const Geometry geometry = LayOut(button, option, kind, one_line, button->width());
  QStylePainter painter(button);
  QStyleOptionButton indicator = option;
  indicator.rect = geometry.indicator;
  painter.drawPrimitive(kind.indicator, indicator);
  painter.drawItemText(geometry.text, geometry.flags, option.palette, button->isEnabled(),
                       button->text(), QPalette::WindowText);
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.initFrom(button);
    focus.rect = geometry.text_bounds.adjusted(-1, 0, 1, 0);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

bool Hit(const QAbstractButton* button, const QStyleOptionButton& option, const Kind& kind,
         QSize one_line, const QPoint& pos) {
  const Geometry geometry = LayOut(button, option, kind, one_line, button->width());
  return geometry.indicator.united(geometry.text_bounds).contains(pos);
}

// The base classes keep their one line's width and height; a wrapping
// caption lets a layout narrow it and must be let grow to the height its
// width needs. Off, the base classes' own policy comes back.
void FitPolicy(QAbstractButton* button, bool multi_line) {
  QSizePolicy policy = button->sizePolicy();
  policy.setHorizontalPolicy(multi_line ? QSizePolicy::Preferred : QSizePolicy::Minimum);
  policy.setVerticalPolicy(multi_line ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  policy.setHeightForWidth(multi_line);
  button->setSizePolicy(policy);
}

}  // namespace

// ---- MultiCheckBox

MultiCheckBox::MultiCheckBox(QWidget* parent) : QCheckBox(parent) {
  FitPolicy(this, true);
}

MultiCheckBox::MultiCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  FitPolicy(this, true);
}

void MultiCheckBox::setMultiLine(bool multi_line) {
  if (multi_line == multi_line_) return;
  multi_line_ = multi_line;
  FitPolicy(this, multi_line_);
  update();
}

QSize MultiCheckBox::minimumSizeHint() const {
  const QSize one_line = QCheckBox::sizeHint();
  if (!multi_line_) return QCheckBox::minimumSizeHint();
  QStyleOptionButton option;
  initStyleOption(&option);
  return {MinimumWidth(this, option, kCheckBox, one_line), one_line.height()};
}

bool MultiCheckBox::hasHeightForWidth() const {
  return multi_line_ || QCheckBox::hasHeightForWidth();
}

int MultiCheckBox::heightForWidth(int width) const {
  if (!multi_line_) return QCheckBox::heightForWidth(width);
  QStyleOptionButton option;
  initStyleOption(&option);
  return LayOut(this, option, kCheckBox, QCheckBox::sizeHint(), width).height;
}

void MultiCheckBox::paintEvent(QPaintEvent* event) {
  if (!multi_line_) return QCheckBox::paintEvent(event);
  QStyleOptionButton option;
  initStyleOption(&option);
  Paint(this, option, kCheckBox, QCheckBox::sizeHint());
}

bool MultiCheckBox::hitButton(const QPoint& pos) const {
  if (!multi_line_) return QCheckBox::hitButton(pos);
  QStyleOptionButton option;
  initStyleOption(&option);
  return Hit(this, option, kCheckBox, QCheckBox::sizeHint(), pos);
}

// ---- MultiRadioButton

MultiRadioButton::MultiRadioButton(QWidget* parent) : QRadioButton(parent) {
  FitPolicy(this, true);
}

MultiRadioButton::MultiRadioButton(const QString& text, QWidget* parent)
    : QRadioButton(text, parent) {
  FitPolicy(this, true);
}

void MultiRadioButton::setMultiLine(bool multi_line) {
  if (multi_line == multi_line_) return;
  multi_line_ = multi_line;
  FitPolicy(this, multi_line_);
  update();
}

QSize MultiRadioButton::minimumSizeHint() const {
  const QSize one_line = QRadioButton::sizeHint();
  if (!multi_line_) return QRadioButton::minimumSizeHint();
  QStyleOptionButton option;
  initStyleOption(&option);
  return {MinimumWidth(this, option, kRadioButton, one_line), one_line.height()};
}

bool MultiRadioButton::hasHeightForWidth() const {
  return multi_line_ || QRadioButton::hasHeightForWidth();
}

int MultiRadioButton::heightForWidth(int width) const {
  if (!multi_line_) return QRadioButton::heightForWidth(width);
  QStyleOptionButton option;
  initStyleOption(&option);
  return LayOut(this, option, kRadioButton, QRadioButton::sizeHint(), width).height;
}

void MultiRadioButton::paintEvent(QPaintEvent* event) {
  if (!multi_line_) return QRadioButton::paintEvent(event);
  QStyleOptionButton option;
  initStyleOption(&option);
  Paint(this, option, kRadioButton, QRadioButton::sizeHint());
}

bool MultiRadioButton::hitButton(const QPoint& pos) const {
  if (!multi_line_) return QRadioButton::hitButton(pos);
  QStyleOptionButton option;
  initStyleOption(&option);
  return Hit(this, option, kRadioButton, QRadioButton::sizeHint(), pos);
}

}  // namespace controls
