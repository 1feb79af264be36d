#pragma once

// The single-file job: compresses or analyses the one current document.
// The job starts by itself shortly after the dialog opens, always runs its
// document to the end, and then offers the report and a preview.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace app {

class Filegauge : public QDialog {
  Q_OBJECT

 public:
  explicit Filegauge(QWidget* parent = nullptr);
  ~Filegauge() override;

  // Esc: the dialog has no cancel button, so Esc does nothing.
  void reject() override;
  bool JobRunning() const { return running_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWidgets();
  void Timer1Timer();
  void RunSingleFileJob();
  // Leaves the dialog without a result, from inside the job.
  void Halt();

  QElapsedTimer created_;
  bool started_ = false;
  bool running_ = false;
  bool ended_ = false;

  QLabel* lPg_ = nullptr;
  QLabel* lCurfile_ = nullptr;
  QProgressBar* Gauge1_ = nullptr;
  QLabel* NumSaved_ = nullptr;
  QLabel* NumPercent_ = nullptr;
  QLabel* Errcnt_ = nullptr;
  QLabel* lPtime_ = nullptr;
  QWidget* buttons_ = nullptr;
  QPushButton* bPreview_ = nullptr;
  QPushButton* bShowInfo_ = nullptr;
  QPushButton* bOK_ = nullptr;
};

}  // namespace app
