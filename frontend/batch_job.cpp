/*
 * Runs one compression or analysis job over the documents of the files list, on the GUI thread,
 * inside the Begin click. LoadDocuments reads, checks and deduplicates the list. PrepareEngine
 * sets up the engine. ProcessDocuments then calls PrepareDocument and CompressDocument for each
 * document, and FinishJob shows totals and writes the report. Events are pumped between documents,
 * so Abort only sets a flag that the loop reads before the next document. running_ blocks a second
 * start and a close until FinishJob clears it.
 */
#include "batch_job.h"

#include <QApplication>
#include <QCheckBox>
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
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "app_settings.h"
#include "brevix.h"
#include "ellipsis_edit.h"
#include "file_names.h"
#include "file_services.h"
#include "hints.h"
#include "hs_list_box.h"
#include "messages.h"
#include "result_messages.h"
#include "services.h"
#include "shell_services.h"
#include "undo_record.h"
#include "utilities.h"
#include "window_support.h"

namespace app {

namespace {

constexpr int kHelpContext = 45000;
// In expert mode the double-click hint below the list is hidden, and the list gets this fixed
// height.
constexpr int kExpertListHeight = 172;

// Plain text keeps file names and captions from being read as rich text.
QLabel* MakeLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Without auto-default, Enter in the dialog does not press whichever job button has the focus.
QPushButton* MakeButton(const QString& name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

// The engine's result for a document it could not write.
constexpr int32_t kDocumentNotWritten = -9;

// Restores the caption that bAbortClick replaces with "Abort requested".
QString AbortCaption() {
  return AppSettings.AnalyzeOnly ? QStringLiteral("&Abort analysis")
                                 : QStringLiteral("&Abort compression");
}

}  // namespace

// Abort, Close and the list start disabled. ShowJobStarted enables Abort, and Close and the list
// come back only once a job has ended.
HTMLgauge::HTMLgauge(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HTMLgauge"));
  setWindowTitle(QStringLiteral("WebBrevix compression progress"));
  setWindowIcon(QApplication::windowIcon());
  BuildWidgets();

  bAbort_->setEnabled(false);
  ApplyBoldRule(this);
  HintsOn_->setToolTip(QString::fromLatin1(HintsCheckBoxHint));
  HintsOn_->setChecked(HintsEnabled());
  if (AppSettings.AnalyzeOnly) {
    bOptimize_->setText(QStringLiteral("&Begin analysis"));
    bAbort_->setText(QStringLiteral("&Abort analysis"));
    Label1_->setText(QStringLiteral("Ready to analyze document queue..."));
    Label4_->setText(QStringLiteral("Files analyzed in this job:"));
  }
  if (AppSettings.ExpertMode) {
    Label10_->setText(QStringLiteral("Report filename:"));
    Label2_->hide();
    LB1_->setFixedHeight(kExpertListHeight);
  }
  bOK_->setEnabled(false);
  LB1_->setEnabled(false);
  job_done_ = false;
  eReport_->setText(GetReportFileName());
}

HTMLgauge::~HTMLgauge() = default;

// The six readouts fill a 3-row grid of caption/value pairs: index i goes to row i%3, with its
// caption in column (i/3)*2. For example, Errors (i=4) lands in row 1, caption column 2 and value
// column 3.
void HTMLgauge::BuildWidgets() {
  Label1_ = MakeLabel(QStringLiteral("Label1"),
                      QStringLiteral("Ready to compress document queue..."), this);
  QFont heading = Label1_->font();
  heading.setPointSizeF(heading.pointSizeF() * 1.2);
  Label1_->setFont(heading);
  Pg_ = MakeLabel(QStringLiteral("Pg"), QStringLiteral("Compression progress"), this);
  Gauge1_ = new QProgressBar(this);
  Gauge1_->setObjectName(QStringLiteral("Gauge1"));
  Gauge1_->setValue(0);
  lCurfile_ = MakeLabel(QStringLiteral("lCurfile"), QString(), this);

  NumFiles_ = MakeLabel(QStringLiteral("NumFiles"), QStringLiteral("0"), this);
  NumDone_ = MakeLabel(QStringLiteral("NumDone"), QStringLiteral("0"), this);
  NumSaved_ = MakeLabel(QStringLiteral("NumSaved"), QStringLiteral("0"), this);
  NumPercent_ = MakeLabel(QStringLiteral("NumPercent"), QString(), this);
  Errcnt_ = MakeLabel(QStringLiteral("Errcnt"), QStringLiteral("0"), this);
  lPTime_ = MakeLabel(QStringLiteral("lPTime"), QString(), this);
  auto* readouts = new QGridLayout;
  const QString captions[] = {
      QStringLiteral("Files in job:"), QStringLiteral("Files processed:"),
      QStringLiteral("Byte savings:"), QStringLiteral("Percentage savings:"),
      QStringLiteral("Errors:"),       QStringLiteral("Processing time:")};
  QLabel* values[] = {NumFiles_, NumDone_, NumSaved_, NumPercent_, Errcnt_, lPTime_};
  for (int i = 0; i < 6; ++i) {
    const int row = i % 3;
    const int column = (i / 3) * 2;
    readouts->addWidget(MakeLabel(QString(), captions[i], this), row, column);
    readouts->addWidget(values[i], row, column + 1);
  }
  readouts->setColumnStretch(1, 1);
  readouts->setColumnStretch(3, 1);
  readouts->setColumnMinimumWidth(1, 90);

  Label4_ =
      MakeLabel(QStringLiteral("Label4"), QStringLiteral("Files processed in this job:"), this);
  LB1_ = new controls::HSListBox(this);
  LB1_->setObjectName(QStringLiteral("LB1"));
  LB1_->setMinimumHeight(110);
  Label4_->setBuddy(LB1_);
  Label2_ = MakeLabel(QStringLiteral("Label2"),
                      QStringLiteral("Double-click processed files to load into browser"), this);
  Label10_ = MakeLabel(QStringLiteral("Label10"),
                       QStringLiteral("Report filename (specify before compressing):"), this);
  eReport_ = new controls::ElipsisEdit(this);
  eReport_->setObjectName(QStringLiteral("eReport"));
  eReport_->setReadOnly(true);
  eReport_->setMinimumWidth(420);
  Label10_->setBuddy(eReport_);

  bOptimize_ = MakeButton(QStringLiteral("bOptimize"), QStringLiteral("&Begin compression"), this);
  bAbort_ = MakeButton(QStringLiteral("bAbort"), QStringLiteral("&Abort compression"), this);
  bCancel_ = MakeButton(QStringLiteral("bCancel"), QStringLiteral("&Cancel"), this);
  bOK_ = MakeButton(QStringLiteral("bOK"), QStringLiteral("C&lose"), this);
  HintsOn_ = new QCheckBox(QStringLiteral("&Hints"), this);
  HintsOn_->setObjectName(QStringLiteral("HintsOn"));
  bHelp_ = MakeButton(QStringLiteral("bHelp"), QStringLiteral("H&elp"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(bOptimize_);
  buttons->addWidget(bAbort_);
  buttons->addWidget(bCancel_);
  buttons->addWidget(bOK_);
  buttons->addStretch();
  buttons->addWidget(HintsOn_);
  buttons->addWidget(bHelp_);

  auto* progress = new QHBoxLayout;
  progress->addWidget(Pg_);
  progress->addWidget(Gauge1_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1_);
  layout->addLayout(progress);
  layout->addWidget(lCurfile_);
  layout->addLayout(readouts);
  layout->addWidget(Label4_);
  layout->addWidget(LB1_, 1);
  layout->addWidget(Label2_);
  layout->addWidget(Label10_);
  layout->addWidget(eReport_);
  layout->addLayout(buttons);

  bOptimize_->setToolTip(QStringLiteral("Starts compressing the documents of the files list."));
  bAbort_->setToolTip(QStringLiteral("Stops the job after the document being compressed."));
  bCancel_->setToolTip(QStringLiteral("Closes this window."));
  bOK_->setToolTip(QStringLiteral("Closes this window once the job has ended."));
  bHelp_->setToolTip(QStringLiteral("Shows help for this window."));
  eReport_->ElipsisButton()->setToolTip(
      QStringLiteral("Selects the file that receives the compression report."));

  connect(bOptimize_, &QPushButton::clicked, this, &HTMLgauge::bOptimizeClick);
  connect(bAbort_, &QPushButton::clicked, this, &HTMLgauge::bAbortClick);
  connect(bCancel_, &QPushButton::clicked, this, &HTMLgauge::bCancelClick);
  connect(bOK_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(bHelp_, &QPushButton::clicked, this, [this] { ShowHelpContext(this, kHelpContext); });
  connect(HintsOn_, &QCheckBox::toggled, this, [](bool on) { SetHintsEnabled(on); });
  connect(LB1_, &QListWidget::itemDoubleClicked, this, &HTMLgauge::LB1DblClick);
  connect(eReport_, &controls::ElipsisEdit::ElipsisClick, this, &HTMLgauge::eReportElipsisClick);
}

// Hints are switched off on every way the dialog ends, since the Close button, Cancel and
// closeEvent all go through done.
void HTMLgauge::done(int result) {
  SetHintsEnabled(false);
  QDialog::done(result);
}

// Esc never closes the window. While a job runs and Abort is enabled, it acts as an Abort click;
// otherwise it does nothing.
void HTMLgauge::reject() {
  if (bAbort_->isEnabled()) bAbort_->click();
}

// Centring happens only on the first show, so a window the user moved keeps its place. Raising and
// activating happen on each show.
void HTMLgauge::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_once_) {
    shown_once_ = true;
    CenterOverMainForm(MainWindowWidget(), this);
  }
  raise();
  activateWindow();
}

void HTMLgauge::closeEvent(QCloseEvent* event) {
  // The job pumps events between and inside documents; closing now would
  // leave it running behind a hidden window.
  if (running_) {
    event->ignore();
    return;
  }
  event->accept();
  done(QDialog::Rejected);
}

// A declined question leaves the buttons and abort_requested_ as they are. The job then goes on,
// and the question comes again before the next document.
bool HTMLgauge::ResetJobButtons(bool no_question) {
  if (!no_question) {
    const int answer = Services().messages->Show(this, QStringLiteral("Confirming abort"),
                                                 QStringLiteral("Abort the compression process?"),
                                                 BoxIcon::kQuestion, BoxButtons::kYesNo);
    if (answer != kAnswerYes) return false;
  }
  bOptimize_->setEnabled(true);
  bAbort_->setEnabled(false);
  return true;
}

// Any line that names no file refuses the whole list, with message 28. Blank lines are dropped
// first, so they never count as such a line.
bool HTMLgauge::LoadDocuments(QStringList& documents) {
  documents.clear();
  QStringList lines;
  if (!ReadFilesListLines(CurrentFile, lines)) {
    ShowError(CurrentFile, 28);
    return false;
  }
  lines.removeAll(QString());
  for (const QString& line : lines) {
    if (!NameIsFile(line)) {
      ShowError(line, 28);
      return false;
    }
  }
  // Writing into the documents' own folder would replace them without a
  // backup: refused for the whole list before the first one is touched.
  if (!AppSettings.CompressSource && !AppSettings.AnalyzeOnly) {
    for (const QString& line : lines) {
      if (OutputFolderHoldsDocument(OutputDir, line)) {
        ShowOutputFolderRefusal(this, OutputDir, line);
        return false;
      }
    }
  }
  // A document listed twice (under any spelling) is processed once: a
  // second pass would make the first pass's output its backup.
  QSet<QString> seen;
  // The first spelling wins and the list order is kept. NumFiles and the gauge count only these
  // documents.
  for (const QString& line : lines) {
    const QString canonical = NameCanonicalPath(line);
    if (seen.contains(canonical)) continue;
    seen.insert(canonical);
    documents << line;
  }
  return true;
}

// Used both when a job ends and when the list is refused, so the window is always left ready for
// another Begin.
void HTMLgauge::ClosingSteps() {
  Label1_->setText(AppSettings.AnalyzeOnly ? QStringLiteral("Analysis of HTML compression complete")
                                           : QStringLiteral("HTML compression complete"));
  bOK_->setEnabled(true);
  bAbort_->setEnabled(false);
  bAbort_->setText(AbortCaption());
  bCancel_->setEnabled(true);
  Pg_->setText(QStringLiteral("Finished"));
  bOptimize_->setEnabled(true);
  eReport_->setEnabled(true);
}

// One job's state from Begin to its end.
struct HTMLgauge::Run {
  bool analysis = false;
  // Decided for this job only: an analysis must not switch backups off for
  // later compressions.
  bool make_backups = false;
  // An analysis works on private copies, never on the documents and never
  // on fixed names in the shared temporary folder.
  std::unique_ptr<QTemporaryDir> private_folder;
  // Backups written by this job. A listed document that is one of them is
  // left alone: compressing it would leave Undo a compressed "original".
  QSet<QString> backups_made;
  // Documents the engine could not write: it does not count them itself.
  int32_t write_failures = 0;
  // What the job left in each document it backed up, for Undo.
  UndoRecord undo_record;
};

// The names the engine works on for one document.
struct HTMLgauge::DocumentNames {
  // The file the engine works on: the document itself, or in an analysis its private copy.
  QString work;
  // Where the result goes: the document itself, its name in OutputDir, or the copy in an analysis.
  QString output;
  QString backup;  // the backup this job wrote for the document, if any
};

// Per-job counters and the backup confirmation are reset here, so one job's answers never carry
// into the next. On a refused list, running_ is never set and FinishJob does not run.
void HTMLgauge::bOptimizeClick() {
  if (running_) return;
  began_.start();
  LB1_->clear();
  abort_requested_ = false;
  processed_ = 0;
  backups_confirmed_ = false;

  QStringList documents;
  if (!LoadDocuments(documents)) {
    ResetJobButtons(true);
    ClosingSteps();
    return;
  }

  running_ = true;
  // The name is read once. The field stays disabled until the job ends, so it cannot change in
  // between.
  const QString report_name = eReport_->text();
  PrepareEngine(report_name);
  ShowJobStarted(documents.size());
  const bool stopped = ProcessDocuments(documents);
  FinishJob(report_name, stopped);
}

// The engine's statistics are reset for each job, so the savings, errors and percentage shown
// cover only this job. Report parameters are passed only when a report is wanted.
void HTMLgauge::PrepareEngine(const QString& report_name) {
  int32_t option_error = 0;
  ReadCompressionParams(NativePath(AppSettings.OptionSource).constData(), &option_error);
  SetCompressionMode(!AppSettings.AnalyzeOnly, 1, 1);
  ResetCompressionStatistics(0);
  if (AppSettings.OutputReport) {
    SetReportParameters(NativePath(report_name).constData(), AppSettings.AppendReports,
                        !AppSettings.BriefReport, AppSettings.StatisticsByFile);
  }
}

void HTMLgauge::ShowJobStarted(qsizetype documents) {
  Label1_->setText(AppSettings.AnalyzeOnly ? QStringLiteral("Analyzing HTML...")
                                           : QStringLiteral("Compressing HTML..."));
  NumFiles_->setText(FormatThousands(static_cast<int32_t>(documents)));
  bOK_->setEnabled(false);
  Pg_->setText(QStringLiteral("Working..."));
  bAbort_->setText(AbortCaption());
  bAbort_->setEnabled(true);
  bCancel_->setEnabled(false);
  Errcnt_->setText(QStringLiteral("0"));
  bOptimize_->setEnabled(false);
  eReport_->setEnabled(false);
  LB1_->setEnabled(false);
  Gauge1_->setRange(0, static_cast<int>(documents));
  Gauge1_->setValue(0);
}

// The undo record is loaded only when this job makes backups. It is saved once after the loop,
// also when the job stopped early, so the backups already made stay recorded.
bool HTMLgauge::ProcessDocuments(const QStringList& documents) {
  Run run;
  run.analysis = AppSettings.AnalyzeOnly;
  run.make_backups = AppSettings.CreateBackup && AppSettings.CompressSource && !run.analysis;
  if (run.analysis) run.private_folder = NewPrivateTemporaryFolder();
  if (run.make_backups) run.undo_record = UndoRecord::Load();

  // Set when the job ends before a document it was going to process.
  bool stopped = false;
  for (const QString& source : documents) {
    // The flag is read only here, so the document being compressed always finishes before the job
    // stops.
    if (abort_requested_ && ResetJobButtons(false)) {
      stopped = true;
      break;
    }
    lCurfile_->setText(QFileInfo(source).fileName());
    DocumentNames names;
    const DocumentStep step = PrepareDocument(run, source, names);
    // A skipped document gets no list entry and does not advance the gauge or the counters.
    if (step == DocumentStep::kSkip) continue;
    if (step == DocumentStep::kStop) {
      ResetJobButtons(true);
      stopped = true;
      break;
    }
    CompressDocument(run, source, names);
  }
  if (run.make_backups && !run.undo_record.Save()) ShowUndoRecordFailure(this);
  return stopped;
}

// Example: compressing "site/a.htm" in place with backups copies it to "site/a.htm.wbbak" before
// the engine touches it. With an output folder, only names.output changes, to OutputDir/a.htm.
HTMLgauge::DocumentStep HTMLgauge::PrepareDocument(Run& run, const QString& source,
                                                   DocumentNames& names) {
  const QString file_name = QFileInfo(source).fileName();
  names.work = source;
  names.output = source;
  if (run.analysis) {
    names.work.clear();
    if (run.private_folder && run.private_folder->isValid())
      names.work = run.private_folder->filePath(file_name);
    // Without the copy there is nothing to analyse, and a full temporary
    // folder would fail every further document the same way.
    if (names.work.isEmpty() || CopyFileWithOptions(source, names.work) != 0) {
      ShowTemporaryCopyFailure(this, source);
      return DocumentStep::kStop;
    }
    names.output = names.work;
  } else if (run.make_backups) {
    // If the list holds "a.htm" and then "a.htm.wbbak", the second is this job's own backup of the
    // first and is skipped.
    if (run.backups_made.contains(NameCanonicalPath(source))) return DocumentStep::kSkip;
    const QString backup = source + QStringLiteral(".wbbak");
    // The overwrite question comes at most once per job: after one "Yes", later existing backups
    // are replaced without asking. Any other answer stops the job.
    if (!backups_confirmed_ && AppSettings.OverwritePrompt && NameIsFile(backup)) {
      if (ShowQuestion(QString(), 50) != kAnswerYes) return DocumentStep::kStop;
      backups_confirmed_ = true;
    }
    // Without a verified backup the document is not touched, and the job
    // ends here as if the user had declined.
    if (const uint8_t copied = CopyFileWithOptions(source, backup); copied != 0) {
      ShowBackupFailure(this, source, copied);
      return DocumentStep::kStop;
    }
    run.backups_made.insert(NameCanonicalPath(backup));
    names.backup = backup;
  } else if (!AppSettings.CompressSource) {
    // LoadDocuments has already refused lists where this folder holds one of the documents, so
    // this path never overwrites a source.
    names.output = QDir(OutputDir).filePath(file_name);
  }
  return DocumentStep::kGo;
}

// Code 0 is noted as a normal result. For a nonzero code, a backup that
// DropBackupOfUnchangedDocument removes is noted as dropped, and one that stays is noted as not
// written.
void HTMLgauge::CompressDocument(Run& run, const QString& source, const DocumentNames& names) {
  const int32_t code =
      CompressHTMLFile(NativePath(source).constData(), NativePath(names.work).constData(),
                       NativePath(names.output).constData());
  if (!names.backup.isEmpty()) {
    // A refusal or a failed write left the document as it was.
    const bool dropped = code != 0 && DropBackupOfUnchangedDocument(source, names.backup);
    if (code != 0 && !dropped)
      run.undo_record.NoteNotWritten(source, names.backup);
    else
      run.undo_record.NoteJobResult(source, dropped);
  }
  // Only this code gets a message and a count here; other nonzero codes get neither.
  if (code == kDocumentNotWritten) {
    ++run.write_failures;
    ShowCompressionResult(this, source, code);
  }
  // An analysis's copy is gone after this document: the list names the
  // document that was analysed, so a preview shows something that exists.
  LB1_->addItem(run.analysis ? source : names.output);
  // Lets the list entry appear and a pending Abort click arrive before the next document starts.
  QCoreApplication::processEvents();
  ShowProgress(run.write_failures);
  if (run.analysis && !names.work.isEmpty()) RemoveNamedFile(names.work);
}

// The savings figure comes from the engine as text and is parsed as a whole number; text that is
// not one shows as 0. The error readout adds this job's write failures to the engine's own count.
void HTMLgauge::ShowProgress(int32_t write_failures) {
  ++processed_;
  Gauge1_->setValue(processed_);
  NumDone_->setText(FormatThousands(processed_));
  NumSaved_->setText(FormatThousands(QByteArray(CompressionSavings(0, 1, 0)).toInt()));
  int32_t last_error = 0;
  int32_t error_count = 0;
  GetOptErrors(&last_error, &error_count);
  Errcnt_->setText(FormatThousands(error_count + write_failures));
  QCoreApplication::processEvents();
}

// The busy cursor covers the totals and the report writing, and the report message comes only
// after the cursor is restored. running_ is cleared last, so a close stays refused until
// everything here is done.
void HTMLgauge::FinishJob(const QString& report_name, bool stopped) {
  int32_t report_code = 0;
  {
    BusyCursor busy;
    // When CompressionBaseStats(0, 0) is zero, the percentage label keeps its previous text.
    if (CompressionBaseStats(0, 0) != 0)
      NumPercent_->setText(QString::number(CompressionBaseStats(0, 1)) + QLatin1Char('%'));
    ClosingSteps();
    // A job stopped before its first document has nothing to report, and
    // the previous report stays.
    if (AppSettings.OutputReport && !(stopped && processed_ == 0))
      report_code = WriteCompressionReport(1);
  }
  if (report_code != 0) ShowReportResult(this, report_name, report_code);

  LB1_->setEnabled(true);
  raise();
  activateWindow();
  job_done_ = true;
  lPTime_->setText(FormatThousands(static_cast<int32_t>(began_.elapsed())) + QStringLiteral("ms"));
  running_ = false;
}

// Only the flag is set, and the button is disabled so the request cannot be repeated.
// ProcessDocuments acts on it before its next document.
void HTMLgauge::bAbortClick() {
  abort_requested_ = true;
  bAbort_->setText(QStringLiteral("Abort requested"));
  bAbort_->setEnabled(false);
  job_done_ = false;
}

// Closes without a question once a job has ended, or when neither report browsing nor preview is
// set. Otherwise ConfirmDiscard must answer Yes.
void HTMLgauge::bCancelClick() {
  if (job_done_ || (!AppSettings.BrowseReportPrompt && !AppSettings.ShowPreviewDlg)) {
    done(QDialog::Rejected);
    return;
  }
  if (ConfirmDiscard(this, 10) == kAnswerYes) done(QDialog::Rejected);
}

// Opens the first selected entry, which is the output name, or for an analysis the analysed
// document.
void HTMLgauge::LB1DblClick() {
  const QList<QListWidgetItem*> selected = LB1_->selectedItems();
  if (selected.isEmpty()) return;
  BrowseFile(selected.first()->text());
}

// Names holding a line break are refused. The chosen name is stored under "Report
// Options"/"LastReport" for later jobs.
void HTMLgauge::eReportElipsisClick() {
  const QString current = eReport_->text();
  QString name = Services().file_dialogs->SaveFileName(
      this, QStringLiteral("Select output report filename:"), NameFolder(current),
      QStringLiteral("Text files (*.txt);;All files (*)"), QString());
  if (name.isEmpty() || RefuseLineBreakName(name, this)) return;
  // The dialog adds no suffix of its own: it would also add one to a name
  // whose folder holds a dot. Only a name without any "." gets ".txt".
  if (!name.contains(QLatin1Char('.'))) name += QStringLiteral(".txt");
  eReport_->setText(name);
  ini::WriteString("Report Options", "LastReport", name);
}

}  // namespace app
