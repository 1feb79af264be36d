#pragma once

// The main window: the current file and output folder, the recent files, the
// jobs, Undo, previews, and the doors to every other window. Closing it ends
// the program.

#include <QPoint>
#include <QString>
#include <QWidget>

class QAction;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace controls {
class DropWatch;
}

namespace app {

class MainMnu : public QWidget {
  Q_OBJECT

 public:
  explicit MainMnu(QWidget* parent = nullptr);
  ~MainMnu() override;

  // Makes `name` the current file: shown, first of the recent files, stored
  // as LastCompressedFile. Checks neither existence nor extension.
  void SetCurrentFile(const QString& name);
  // The recent entry N (1 to 9), already copied into CurrentFile, becomes
  // current; the recent list keeps its order.
  void PickRecentFile(int index);
  void StartJob();
  // Undo is offered only when there is a backup for it to restore.
  bool UndoAvailable() const;

 signals:
  // The window was closed: the program ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWidgets();
  void BuildFileRows(QGridLayout* grid);
  void BuildJobRow(QGridLayout* grid);
  void BuildDoorRows(QGridLayout* grid);
  void SetHints();
  void ConnectButtons();
  void PlaceWindow();
  void RefreshOutputControls();
  void ShowCurrentFile();
  // Hints off, then the named modal dialog; with `hide_self` the main window
  // is hidden meanwhile. Refreshes what the dialog may have changed.
  int RunDialog(const QString& name, bool hide_self);
  void HintsOff();
  void FillRecentMenu(QMenu* menu, const QString& prefix);

  void bSelectClick();
  void ShowRecentFilesMenu(const QPoint& global_pos);
  void RecentItemClick(QAction* action);
  void FilesDropped(const QStringList& files);
  void bFolderClick();
  void eOutDirExit();
  void bbOptimizeClick();
  void bbAnalyzeClick();
  void bbBrowseClick();
  void mB1Click();
  void mB3Click();
  void mB4Click();
  void BrowseRecentClick(QAction* action);
  void bbUndoClick();
  void bbASPoptClick();
  void ShowFirstRunNotice();

  QLineEdit* eCurFile_ = nullptr;
  QPushButton* bSelect_ = nullptr;
  QMenu* MRU1_ = nullptr;
  controls::DropWatch* DW1_ = nullptr;
  QLineEdit* eOutDir_ = nullptr;
  QPushButton* bFolder_ = nullptr;
  QLabel* lOutDir_ = nullptr;
  QLabel* lOutDirSub_ = nullptr;
  QPushButton* bbOptimize_ = nullptr;
  QPushButton* bbAnalyze_ = nullptr;
  QPushButton* bbBrowse_ = nullptr;
  QMenu* BPM1_ = nullptr;
  QAction* mB1_ = nullptr;
  QAction* mB3_ = nullptr;
  QAction* mB4_ = nullptr;
  QPushButton* bbUndo_ = nullptr;
  QPushButton* bbASPopt_ = nullptr;
  QPushButton* bbZipopt_ = nullptr;
  QPushButton* bOptions_ = nullptr;
  QPushButton* bUserOptions_ = nullptr;
  QPushButton* bBuildList_ = nullptr;
  QCheckBox* HintsOn_ = nullptr;
  QPushButton* bHelp_ = nullptr;
  QPushButton* bQuit_ = nullptr;

  bool first_show_done_ = false;
};

}  // namespace app
