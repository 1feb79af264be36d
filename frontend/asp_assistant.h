#pragma once

// The ASP assistant: moves large "<%" ... "%>" script blocks of one Active
// Server Page into server-side include files. A settings page picks the page,
// the folders and the minimum block size; a block page shows each block big
// enough to export, one at a time. After each export the page is saved, in
// place (with a backup made once per scan) or into an output folder.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

#include "asp_scan.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace controls {
class DropWatch;
class ElipsisEdit;
class KvtBmp;
}  // namespace controls

namespace app {

class ASPWiz2 : public QDialog {
  Q_OBJECT

 public:
  explicit ASPWiz2(QWidget* parent = nullptr);
  ~ASPWiz2() override;

  void done(int result) override;
  // Esc closes only when the user chose "close on Esc", and never while a
  // save runs.
  void reject() override;

  // The scan, as the buttons drive it.
  void StartScan();
  void FindNextBlock(size_t from);
  void EndBlockScan();
  // Saves the page with the exports so far; false when it was not saved
  // (the exports then stay pending).
  bool SaveOptimizedAsp();

  // State a test may look at.
  int32_t MinBlockSize() const { return min_block_size_; }
  bool AspChanged() const { return asp_changed_; }
  int64_t BytesSaved() const { return bytes_saved_; }
  int32_t ExportCount() const { return export_count_; }
  bool Saving() const { return saving_ > 0; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class SaveGuard;

  void BuildWidgets();
  QWidget* BuildSettingsPage();
  QWidget* BuildBlockPage();
  void LoadSettings();

  void ShowSettingsPage();
  void ShowBlockPage();

  void SelectPage();
  void SelectOutputDirectory();
  void SelectIncludeDirectory();
  void BlocksizeChanged(const QString& text);
  void BlocksizeExit();
  void ExportClicked();
  void SkipClicked();

  // Where the page is saved: the page itself, or its name in the output
  // folder.
  QString SaveTarget() const;
  // Empty when the output folder may take `page`; otherwise why not.
  QString OutputFolderProblem(const QString& page) const;
  bool MakeBackup();
  void ShowStatus();

  int32_t min_block_size_ = asp::kDefaultMinBlockSize;
  bool close_on_escape_ = false;
  int saving_ = 0;

  // The scan: the page it reads, its text with the exports so far, the
  // bytes it had when the scan began, and the block on show.
  QString page_;
  std::string asp_text_;
  std::string original_;
  // Whether the page's bytes are valid UTF-8, which decides how blocks are shown.
  bool page_is_utf8_ = false;
  asp::BlockSearch block_;
  bool scanning_ = false;
  bool asp_changed_ = false;
  bool backup_made_ = false;
  int32_t export_count_ = 0;
  int64_t bytes_saved_ = 0;

  QLabel* Label1_ = nullptr;
  controls::KvtBmp* Image1_ = nullptr;
  QStackedWidget* pages_ = nullptr;

  QWidget* pMain_ = nullptr;
  controls::ElipsisEdit* eASPName_ = nullptr;
  QLabel* lASPOut_ = nullptr;
  controls::ElipsisEdit* eASPout_ = nullptr;
  controls::ElipsisEdit* eSSIOut_ = nullptr;
  QLineEdit* eBlocksize_ = nullptr;
  QPushButton* bOptimize_ = nullptr;
  controls::DropWatch* DW1_ = nullptr;

  QWidget* pOptDlg_ = nullptr;
  QLabel* lMemo_ = nullptr;
  QPlainTextEdit* Memo1_ = nullptr;
  QPushButton* bExport_ = nullptr;
  QPushButton* bSkip_ = nullptr;

  QLabel* lNoBlocks_ = nullptr;
  QCheckBox* HintsOn_ = nullptr;
  QPushButton* bHelp_ = nullptr;
  QPushButton* bClose_ = nullptr;
  QPushButton* bNext_ = nullptr;
};

}  // namespace app
