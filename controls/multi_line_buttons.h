#pragma once

// Check boxes and radio buttons whose captions wrap over several lines,
// top-aligned, the control growing in height to fit. They stay real
// QCheckBox and QRadioButton objects, so button groups, mnemonics and
// keyboard handling are the base classes' own. With MultiLine off they look
// and size exactly like the base classes.

#include <QCheckBox>
#include <QRadioButton>

namespace controls {

class MultiCheckBox : public QCheckBox {
  Q_OBJECT
  Q_PROPERTY(bool MultiLine READ MultiLine WRITE setMultiLine)

 public:
  explicit MultiCheckBox(QWidget* parent = nullptr);
  explicit MultiCheckBox(const QString& text, QWidget* parent = nullptr);

  bool MultiLine() const { return multi_line_; }
  void setMultiLine(bool multi_line);

  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  bool multi_line_ = true;
};

class MultiRadioButton : public QRadioButton {
  Q_OBJECT
  Q_PROPERTY(bool MultiLine READ MultiLine WRITE setMultiLine)

 public:
  explicit MultiRadioButton(QWidget* parent = nullptr);
  explicit MultiRadioButton(const QString& text, QWidget* parent = nullptr);

  bool MultiLine() const { return multi_line_; }
  void setMultiLine(bool multi_line);

  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  bool multi_line_ = true;
};

}  // namespace controls
