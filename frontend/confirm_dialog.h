#pragma once

// The confirmation shown before a compression: the report and backup
// settings once more, changed for this run of the program only. Continue
// lets the compression start; Cancel, Esc and the close box start nothing.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;

namespace controls {
class MultiCheckBox;
}

namespace app {

class Optconfirm : public QDialog {
  Q_OBJECT

 public:
  explicit Optconfirm(QWidget* parent = nullptr);
  ~Optconfirm() override;

 private:
  void BuildWidgets();
  void UpdateEnabling();

  // False while the boxes are filled from AppSettings: nothing is applied.
  bool ready_ = false;
  QCheckBox* MakeReport_ = nullptr;
  QCheckBox* DetReport_ = nullptr;
  QCheckBox* cAppend_ = nullptr;
  QRadioButton* rOverwrite_ = nullptr;
  QRadioButton* rCopy_ = nullptr;
  QButtonGroup* target_choice_ = nullptr;
  QCheckBox* cBackup_ = nullptr;
  controls::MultiCheckBox* cOverwritePrompt_ = nullptr;
  QPushButton* bOK_ = nullptr;
  QPushButton* bCancel_ = nullptr;
};

}  // namespace app
