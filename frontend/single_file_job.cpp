/*
 * Runs one compression or analysis of CurrentFile inside a modal status dialog. The constructor
 * builds the widgets and hides the buttons. The first showEvent schedules Timer1Timer, which runs
 * RunSingleFileJob once. The job picks the work and output paths from AppSettings and prepares the
 * engine. It then compresses, records the backup in the undo record, fills the readouts and writes
 * the report. Only then does it reveal the buttons and set ended_, which lets the dialog close.
 * Halt ends the dialog early with Rejected when a precondition fails.
 */
#include "single_file_job.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "app_settings.h"
#include "brevix.h"
#include "file_names.h"
#include "file_services.h"
#include "messages.h"
#include "result_messages.h"
#include "services.h"
#include "shell_services.h"
#include "undo_record.h"
#include "utilities.h"
#include "window_support.h"

namespace app {

namespace {

// The job waits this long after the dialog appears, so the user sees the
// dialog before the engine takes over.
constexpr int kStartDelayMs = 300;

// Plain text, so a file name containing "<" or "&" is shown literally and not read as markup.
QLabel* MakeLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Without auto-default, a focused button does not become the one that Return presses.
QPushButton* MakeButton(const QString& name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// The timer starts here, so the processing time shown at the end includes the start delay and any
// message boxes.
Filegauge::Filegauge(QWidget* parent) : QDialog(parent) {
  created_.start();
  setObjectName(QStringLiteral("Filegauge"));
  setWindowTitle(QStringLiteral("WebBrevix compression status"));
  // No close box: a document, once started, is run to its end.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowIcon(QApplication::windowIcon());
  BuildWidgets();

  bPreview_->setEnabled(AppSettings.ShowPreviewDlg);
  ApplyBoldRule(this);
  lCurfile_->setText(CurrentFile);
  bOK_->setEnabled(false);
  Errcnt_->setText(QStringLiteral("0"));
  bShowInfo_->setEnabled(AppSettings.OutputReport);
  // The buttons stay out of sight until the job has ended.
  buttons_->hide();
}

Filegauge::~Filegauge() = default;

void Filegauge::BuildWidgets() {
  lPg_ = MakeLabel(QStringLiteral("lPg"), QStringLiteral("Compression progress:"), this);
  lCurfile_ = MakeLabel(QStringLiteral("lCurfile"), QString(), this);
  lCurfile_->setMinimumWidth(380);
  Gauge1_ = new QProgressBar(this);
  Gauge1_->setObjectName(QStringLiteral("Gauge1"));
  // Four steps: 0 before the job, 1 once the engine is configured, 2 after compressing, 3 when
  // finished.
  Gauge1_->setRange(0, 3);
  Gauge1_->setValue(0);

  NumSaved_ = MakeLabel(QStringLiteral("NumSaved"), QString(), this);
  NumPercent_ = MakeLabel(QStringLiteral("NumPercent"), QString(), this);
  Errcnt_ = MakeLabel(QStringLiteral("Errcnt"), QString(), this);
  lPtime_ = MakeLabel(QStringLiteral("lPtime"), QString(), this);
  auto* readouts = new QGridLayout;
  const QString captions[] = {QStringLiteral("Byte savings:"),
                              QStringLiteral("Percentage savings:"), QStringLiteral("Errors:"),
                              QStringLiteral("Processing time:")};
  QLabel* values[] = {NumSaved_, NumPercent_, Errcnt_, lPtime_};
  // The parallel arrays pair each caption with its value label, one row each; the caption labels
  // get no object name.
  for (int row = 0; row < 4; ++row) {
    readouts->addWidget(MakeLabel(QString(), captions[row], this), row, 0);
    readouts->addWidget(values[row], row, 1);
  }
  readouts->setColumnStretch(1, 1);

  buttons_ = new QWidget(this);
  bPreview_ = MakeButton(QStringLiteral("bPreview"), QStringLiteral("&Preview"), buttons_);
  bShowInfo_ = MakeButton(QStringLiteral("bShowInfo"), QStringLiteral("&Report"), buttons_);
  bOK_ = MakeButton(QStringLiteral("bOK"), QStringLiteral("&OK"), buttons_);
  auto* row = new QHBoxLayout(buttons_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch();
  row->addWidget(bPreview_);
  row->addWidget(bShowInfo_);
  row->addWidget(bOK_);

  auto* layout = new QVBoxLayout(this);
  // The dialog's size follows its contents, so it grows when buttons_ is shown at the end.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(lPg_);
  layout->addWidget(lCurfile_);
  layout->addWidget(Gauge1_);
  layout->addLayout(readouts);
  layout->addWidget(buttons_);

  connect(bOK_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  // An empty name is not a ".lst" name, so OpenInEditor opens the latest report.
  connect(bShowInfo_, &QPushButton::clicked, this, [this] { OpenInEditor(this, QString()); });
  connect(bPreview_, &QPushButton::clicked, this, [] { BrowseFile(CurrentFile); });
}

void Filegauge::reject() {}

void Filegauge::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent fires again when the dialog is shown after being hidden; started_ keeps the job from
  // being scheduled twice.
  if (started_) return;
  started_ = true;
  CenterOverMainForm(MainWindowWidget(), this);
  QTimer::singleShot(kStartDelayMs, this, &Filegauge::Timer1Timer);
}

void Filegauge::closeEvent(QCloseEvent* event) {
  // Until the job has ended there is nothing to close to: the document is
  // being rewritten.
  if (!ended_) {
    event->ignore();
    return;
  }
  event->accept();
  done(QDialog::Accepted);
}

void Filegauge::Timer1Timer() {
  if (running_ || ended_) return;
  RunSingleFileJob();
}

// ended_ is set first so that closeEvent no longer refuses, then the dialog returns Rejected.
void Filegauge::Halt() {
  running_ = false;
  ended_ = true;
  done(QDialog::Rejected);
}

void Filegauge::RunSingleFileJob() {
  running_ = true;
  Gauge1_->setRange(0, 3);
  Gauge1_->setValue(0);
  // The busy cursor is reset before every message box and emplaced again afterwards, so the user
  // answers boxes with a normal pointer.
  std::optional<BusyCursor> busy(std::in_place);

  const QString report_name = GetReportFileName();
  const QString source = CurrentFile;
  const QString file_name = QFileInfo(source).fileName();
  const bool analysis = AppSettings.AnalyzeOnly;
  QString work;
  QString output;
  // An analysis works on a private copy, so neither the document nor
  // anything else in the shared temporary folder is ever written.
  std::unique_ptr<QTemporaryDir> private_folder;

  // Whether this job wrote the document's backup.
  bool backup_made = false;

  if (analysis) {
    private_folder = NewPrivateTemporaryFolder();
    if (private_folder && private_folder->isValid()) work = private_folder->filePath(file_name);
    // Without the copy there is nothing to analyse; the engine would only
    // say that a file is missing, not why.
    if (work.isEmpty() || CopyFileWithOptions(source, work) != 0) {
      private_folder.reset();
      busy.reset();
      ShowTemporaryCopyFailure(this, source);
      Halt();
      return;
    }
    // The engine writes over the private copy, and that copy is removed once the readouts and
    // report are done.
    output = work;
  } else if (AppSettings.CompressSource && AppSettings.CreateBackup) {
    // For example, "page.html" is backed up as "page.html.wbbak" and the result is written to
    // "page.html" itself.
    work = source + QStringLiteral(".wbbak");
    output = source;
    // The question is asked only when a backup already exists and OverwritePrompt is set;
    // otherwise the copy below replaces the old backup. Any answer but Yes keeps the old backup
    // and halts.
    if (NameIsFile(work) && AppSettings.OverwritePrompt) {
      busy.reset();
      if (ShowQuestion(QString(), 19) != kAnswerYes) {
        Services().messages->Show(this, QStringLiteral("Aborting compression"),
                                  QStringLiteral("Backup will be preserved...compression halted."),
                                  BoxIcon::kError, BoxButtons::kOk);
        Halt();
        return;
      }
      busy.emplace();
    }
    // Without a verified backup the document is not touched at all.
    if (const uint8_t copied = CopyFileWithOptions(source, work); copied != 0) {
      busy.reset();
      ShowBackupFailure(this, source, copied);
      Halt();
      return;
    }
    backup_made = true;
  } else if (AppSettings.CompressSource) {
    work = source;
    output = source;
  } else {
    // The output path is the output folder joined with the document's name, so a folder holding
    // the document would make the output the document itself.
    if (OutputFolderHoldsDocument(OutputDir, source)) {
      busy.reset();
      ShowOutputFolderRefusal(this, OutputDir, source);
      Halt();
      return;
    }
    work = source;
    // E.g. OutputDir "/out" and source "/site/a.html" give "/out/a.html".
    output = QDir(OutputDir).filePath(file_name);
  }

  int32_t option_error = 0;
  ReadCompressionParams(NativePath(AppSettings.OptionSource).constData(), &option_error);
  SetCompressionMode(!analysis, AppSettings.IsFilesList, 1);
  if (AppSettings.OutputReport) {
    SetReportParameters(NativePath(report_name).constData(), AppSettings.AppendReports,
                        !AppSettings.BriefReport, AppSettings.StatisticsByFile);
  }
  ResetCompressionStatistics(1);
  Gauge1_->setValue(1);

  const int32_t code = CompressHTMLFile(
      NativePath(source).constData(), NativePath(work).constData(), NativePath(output).constData());
  Gauge1_->setValue(2);
  if (backup_made) {
    // A refusal or a failed write left the document as it was.
    const bool dropped = code != 0 && DropBackupOfUnchangedDocument(source, work);
    // Three outcomes: success gives NoteJobResult(source, false); failure with the backup dropped
    // gives NoteJobResult(source, true); failure with the backup kept gives NoteNotWritten.
    UndoRecord record = UndoRecord::Load();
    if (code != 0 && !dropped)
      record.NoteNotWritten(source, work);
    else
      record.NoteJobResult(source, dropped);
    // A failed save is reported, but the job still goes on to the readouts and the report.
    if (!record.Save()) {
      busy.reset();
      ShowUndoRecordFailure(this);
      busy.emplace();
    }
  }
  // A nonzero engine code is shown to the user, but the job goes on, so the statistics and the
  // report still appear.
  if (code != 0) {
    busy.reset();
    ShowCompressionResult(this, source, code);
    busy.emplace();
  }

  // The job runs inside a timer handler, so this lets the gauge and labels repaint before the next
  // engine calls.
  QCoreApplication::processEvents();
  // The engine's figure as it gives it.
  NumSaved_->setText(QString::fromLatin1(CompressionSavings(0, 0, 0)));
  int32_t last_error = 0;
  int32_t error_count = 0;
  GetOptErrors(&last_error, &error_count);
  Errcnt_->setText(FormatThousands(error_count));
  QCoreApplication::processEvents();

  // When CompressionBaseStats gives 0, the percentage label stays empty.
  if (CompressionBaseStats(0, 0) != 0)
    NumPercent_->setText(QString::fromLatin1(CompressionSavings(0, 0, 1)) + QLatin1Char('%'));
  lPg_->setText(analysis ? QStringLiteral(" HTML compression analysis complete")
                         : QStringLiteral("HTML compression complete"));

  if (AppSettings.OutputReport) {
    const int32_t report_code = WriteCompressionReport(AppSettings.IsFilesList);
    if (report_code != 0) {
      busy.reset();
      ShowReportResult(this, report_name, report_code);
      busy.emplace();
    }
  }

  // The copy is removed by name, then resetting the QTemporaryDir removes the private folder.
  if (analysis && !output.isEmpty()) {
    RemoveNamedFile(output);
    private_folder.reset();
  }

  // Raising and activating the dialog brings it back in front after any message boxes and hands
  // focus to OK.
  busy.reset();
  bOK_->setEnabled(true);
  buttons_->show();
  raise();
  activateWindow();
  Gauge1_->setValue(3);
  // E.g. 1234 elapsed milliseconds is shown as FormatThousands(1234) followed by "ms".
  lPtime_->setText(FormatThousands(static_cast<int32_t>(created_.elapsed())) +
                   QStringLiteral("ms"));
  // ended_ is set only now, after everything else, so the dialog cannot be closed until the job
  // has finished.
  running_ = false;
  ended_ = true;
  bOK_->setFocus();
}

}  // namespace app
