#pragma once

// The files list builder: the dialog in which the user puts together a files
// list, a ".lst" file naming one document per line, for a batch job and for
// Undo. Files are picked from a folder view or dropped from the desktop; the
// list is loaded and saved here, never anywhere else.

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace controls {
class HSListBox;
}

namespace app {

class ProjFilePick : public QDialog {
  Q_OBJECT

 public:
  // `set_current_file` makes a saved or loaded list the program's current
  // file (the main window's SetCurrentFile).
  ProjFilePick(QWidget* parent, std::function<void(const QString&)> set_current_file);
  ~ProjFilePick() override;

  void done(int result) override;
  // Esc: presses Close when the user chose "close on Esc", otherwise nothing.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWidgets();
  QLayout* BuildArrowButtons();
  QLayout* BuildListColumn();
  QLayout* BuildBottomRow();
  void SetHints();
  void ConnectControls();
  void PlaceWindow();

  void ShowDirectory(const QString& dir);
  void ListFiles();
  void EnterFolder(QListWidgetItem* item);
  void UpdateAddButton();

  void AddFilesToList(const QString& path, bool dropped);
  bool IsFileInList(const QString& path) const;
  void DeleteSelectedEntries();
  void SetEntries(const QStringList& entries);
  void MarkChanged();
  void UpdateReadout();

  void LoadClicked();
  void SaveClicked();
  bool SaveAs();
  void CloseClicked();
  void ClearClicked();
  // Writes the list to `path`; on failure says so and returns false.
  bool WriteList(const QString& path);

  std::function<void(const QString&)> set_current_file_;
  bool close_on_escape_ = false;
  bool shown_once_ = false;
  bool list_changed_ = false;
  // The folder the folder and file views show, cleaned and absolute.
  QString directory_;

  QComboBox* DCB1_ = nullptr;
  QLabel* lDirectory_ = nullptr;
  QListWidget* DLB1_ = nullptr;
  QListWidget* FLB1_ = nullptr;
  QCheckBox* Showhtml_ = nullptr;
  QPushButton* bAdd_ = nullptr;
  QPushButton* bDrop_ = nullptr;
  controls::HSListBox* LB1_ = nullptr;
  QPushButton* Listclear_ = nullptr;
  QPushButton* bLoad_ = nullptr;
  QPushButton* bSave_ = nullptr;
  QPushButton* bSaveAs_ = nullptr;
  QLabel* Filecount_ = nullptr;
  QLabel* Jobsize_ = nullptr;
  QLabel* lFilename_ = nullptr;
  QCheckBox* HintsOn_ = nullptr;
  QPushButton* bHelp_ = nullptr;
  QPushButton* bOK_ = nullptr;
};

}  // namespace app
