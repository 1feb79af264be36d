#pragma once

// The user options assistant: three pages of the user's own settings
// (interface, backups, reports), as opposed to the engine's compression
// options. Every change goes to the settings file and to AppSettings the
// moment a control changes; filling the controls writes nothing.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLayout;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace controls {
class ElipsisEdit;
class MultiCheckBox;
class MultiRadioButton;
}  // namespace controls

namespace app {

class UserOptions : public QDialog {
  Q_OBJECT

 public:
  explicit UserOptions(QWidget* parent = nullptr);
  ~UserOptions() override;

  // Every way out switches the program's hints off.
  void done(int result) override;
  // Esc: Next when the user chose "close on Esc", otherwise it closes.
  void reject() override;

  // The page shown, 1 to 3.
  int Page() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWidgets();
  QWidget* BuildInterfacePage();
  QWidget* BuildBackupPage();
  QWidget* BuildReportPage();
  QLayout* BuildBottomRow();
  void ConnectControls();
  void LoadControls();
  void ShowPage(int page);
  void UpdateReportPage();

  void NextClicked();
  void BackClicked();
  void EditorElipsisClicked();
  void SourceClicked();
  void BackupClicked();
  void MakeReportClicked();
  void ReportDetailClicked();
  void StatisticsClicked();
  void AppendClicked();
  void ReportNameElipsisClicked();

  // Esc means Next rather than closing; fixed when the assistant opens.
  bool close_on_escape_ = false;
  QStackedWidget* pages_ = nullptr;

  controls::MultiCheckBox* cExpertMode_ = nullptr;
  QCheckBox* cBold_ = nullptr;
  controls::MultiCheckBox* cEditor_ = nullptr;
  QLabel* lEditor_ = nullptr;
  controls::ElipsisEdit* eEditor_ = nullptr;
  controls::MultiCheckBox* cODrag_ = nullptr;

  controls::MultiRadioButton* rSource_ = nullptr;
  controls::MultiCheckBox* cBack_ = nullptr;
  controls::MultiRadioButton* rCopy_ = nullptr;
  controls::MultiCheckBox* cOverwritePrompt_ = nullptr;
  QButtonGroup* target_choice_ = nullptr;

  QCheckBox* MakeReport_ = nullptr;
  QRadioButton* StdReport_ = nullptr;
  QRadioButton* DetReport_ = nullptr;
  QRadioButton* rStatByJob_ = nullptr;
  QRadioButton* rStatByFile_ = nullptr;
  QButtonGroup* detail_choice_ = nullptr;
  QButtonGroup* statistics_choice_ = nullptr;
  controls::MultiCheckBox* cAppend_ = nullptr;
  QLabel* lReportName_ = nullptr;
  controls::ElipsisEdit* eReportName_ = nullptr;

  QCheckBox* HintsOn_ = nullptr;
  QPushButton* bHelp_ = nullptr;
  QPushButton* bBack_ = nullptr;
  QPushButton* bNext_ = nullptr;
  QPushButton* Button1_ = nullptr;
};

}  // namespace app
