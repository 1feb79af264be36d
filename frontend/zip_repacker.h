#pragma once

// The ZIP archive repacker: the dialog in which the user collects ZIP
// archives, picked from a folder view or dropped from the desktop, and has
// each of them packed again at the highest compression level. An archive is
// replaced only by a smaller copy that reads back whole; the rest are left
// as they were and named in the closing report.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

namespace controls {
class HSListBox;
}

namespace app {

class ZipRepacker : public QDialog {
  Q_OBJECT

 public:
  explicit ZipRepacker(QWidget* parent = nullptr);
  ~ZipRepacker() override;

  void done(int result) override;
  // Esc: presses Close when the user chose "close on Esc", otherwise nothing.
  void reject() override;

  // Whether a run is going on (the list and its buttons are inert then).
  bool Running() const { return running_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWidgets();
  QLayout* BuildArrowButtons();
  QLayout* BuildArchiveColumn();
  QLayout* BuildBottomRow();
  void SetToolTips();
  void ConnectFolderViews();
  void ConnectButtons();
  void PlaceWindow();

  void ShowDirectory(const QString& dir);
  void ListFiles();
  void UpdateAddButton();

  void AddArchivesToList(const QString& path, bool dropped);
  bool IsArchiveInList(const QString& path) const;
  void DeleteSelectedEntries();
  void UpdateReadout();

  void ClearClicked();
  void CloseClicked();
  void OptimizeClicked();
  void SetRunning(bool running);
  bool AskStopAfterFailures();
  // The closing report; archives left alone and archives whose folder could
  // not be flushed are named in lists of their own.
  void ShowStatus(const QString& text, const QStringList& left_alone,
                  const QStringList& not_on_disk);

  bool close_on_escape_ = false;
  bool list_changed_ = false;
  bool abort_requested_ = false;
  bool running_ = false;
  // The sum of the archive sizes when the readout was last brought up to
  // date; it keeps its value while the list is empty.
  int64_t total_size_ = 0;
  QString directory_;

  QLabel* Label1_ = nullptr;
  QComboBox* DCB1_ = nullptr;
  QLabel* lDirectory_ = nullptr;
  QListWidget* DLB1_ = nullptr;
  QListWidget* FLB1_ = nullptr;
  QCheckBox* ShowAll_ = nullptr;
  QPushButton* bAdd_ = nullptr;
  QPushButton* bDrop_ = nullptr;
  controls::HSListBox* LB1_ = nullptr;
  QLabel* ArcCount_ = nullptr;
  QLabel* TotCount_ = nullptr;
  QLabel* ByteCount_ = nullptr;
  QLabel* PercentCount_ = nullptr;
  QPushButton* bOptimize_ = nullptr;
  QPushButton* bAbort_ = nullptr;
  QPushButton* Listclear_ = nullptr;
  QProgressBar* Meter_ = nullptr;
  QCheckBox* HintsOn_ = nullptr;
  QCheckBox* cPreserveDate_ = nullptr;
  QCheckBox* cAbortanyError_ = nullptr;
  QPushButton* bHelp_ = nullptr;
  QPushButton* bOK_ = nullptr;
};

}  // namespace app
