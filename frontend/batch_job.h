#pragma once

// The batch job: compresses or analyses every document of the current files
// list, one after the other, with per-document readouts, an abort that takes
// effect between documents, and previews of the processed documents.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <cstdint>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace controls {
class ElipsisEdit;
class HSListBox;
}  // namespace controls

namespace app {

class HTMLgauge : public QDialog {
  Q_OBJECT

 public:
  explicit HTMLgauge(QWidget* parent = nullptr);
  ~HTMLgauge() override;

  void done(int result) override;
  // Esc presses Abort while Abort can be pressed, and does nothing otherwise.
  void reject() override;
  bool JobRunning() const { return running_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWidgets();
  struct Run;
  struct DocumentNames;
  enum class DocumentStep { kGo, kSkip, kStop };

  // Begin: the documents of the list, one after the other.
  void bOptimizeClick();
  void PrepareEngine(const QString& report_name);
  void ShowJobStarted(qsizetype documents);
  // True when the job ended before a document it was going to process.
  bool ProcessDocuments(const QStringList& documents);
  // The copy an analysis works on, or the backup the document needs before
  // the engine may touch it. kStop (after its box) ends the job there;
  // kSkip passes over a document that is one of this job's backups.
  DocumentStep PrepareDocument(Run& run, const QString& source, DocumentNames& names);
  void CompressDocument(Run& run, const QString& source, const DocumentNames& names);
  void ShowProgress(int32_t write_failures);
  void FinishJob(const QString& report_name, bool stopped);
  void bAbortClick();
  void bCancelClick();
  void LB1DblClick();
  void eReportElipsisClick();
  // Unless `no_question`, asks whether to abort and returns false on No;
  // otherwise makes Begin usable again and returns true.
  bool ResetJobButtons(bool no_question);
  // The documents of the files list, each once, after the checks that must
  // pass before any document is touched. False (after its box) when the job
  // may not start.
  bool LoadDocuments(QStringList& documents);
  // What the dialog shows once a job has ended, however it ended.
  void ClosingSteps();

  QElapsedTimer began_;
  bool shown_once_ = false;
  bool running_ = false;
  bool abort_requested_ = false;
  bool job_done_ = false;
  bool backups_confirmed_ = false;
  int processed_ = 0;

  QLabel* Label1_ = nullptr;
  QLabel* Pg_ = nullptr;
  QProgressBar* Gauge1_ = nullptr;
  QLabel* lCurfile_ = nullptr;
  QLabel* NumFiles_ = nullptr;
  QLabel* NumDone_ = nullptr;
  QLabel* NumSaved_ = nullptr;
  QLabel* NumPercent_ = nullptr;
  QLabel* Errcnt_ = nullptr;
  QLabel* lPTime_ = nullptr;
  controls::HSListBox* LB1_ = nullptr;
  QLabel* Label4_ = nullptr;
  QLabel* Label2_ = nullptr;
  QLabel* Label10_ = nullptr;
  controls::ElipsisEdit* eReport_ = nullptr;
  QPushButton* bOptimize_ = nullptr;
  QPushButton* bAbort_ = nullptr;
  QPushButton* bCancel_ = nullptr;
  QPushButton* bOK_ = nullptr;
  QPushButton* bHelp_ = nullptr;
  QCheckBox* HintsOn_ = nullptr;
};

}  // namespace app
