#pragma once

// A one-line edit with a square "..." button inside its right edge, used
// where a field takes a file or folder name that can also be browsed for.

#include <QLineEdit>

class QToolButton;

namespace controls {

class ElipsisEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit ElipsisEdit(QWidget* parent = nullptr);

  // The button the edit owns; it is what handlers of ElipsisClick receive.
  QToolButton* ElipsisButton() const { return button_; }

 signals:
  // The "..." button was clicked; sender is the button, not the edit.
  void ElipsisClick(QObject* sender);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void PlaceButton();

  QToolButton* button_;
};

}  // namespace controls
