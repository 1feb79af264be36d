/*
 * The main menu window: it builds its controls in one grid, shows the current file and output
 * folder, and sends each button to a job, a named modal dialog or a file chooser. CurrentFile,
 * OutputDir, RecentFiles and AppSettings are program-wide values that this window shares with the
 * other dialogs. Because any dialog may change them, RunDialog and showEvent refresh the output
 * controls, and RunDialog also refreshes Undo. Choices are written to the settings sections named
 * below as they happen. Closing the window stores the recent files and the window position, then
 * emits Closed, which main connects to quitting.
 */
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "app_settings.h"
#include "balloon_hint.h"
#include "drop_watch.h"
#include "file_names.h"
#include "file_services.h"
#include "hints.h"
#include "messages.h"
#include "services.h"
#include "shell_services.h"
#include "window_support.h"

namespace app {

namespace {

// The settings sections this window reads and writes; the keys inside them are named at each call.
constexpr const char* kGeneral = "General Options";
constexpr const char* kPositions = "Window positions";
// There are nine recent slots: the two menus each hold nine placeholder actions, and the
// constructor pads RecentFiles with "+" up to this count.
constexpr int kRecentSlots = 9;

// The comparison ignores case by upper-casing the suffix, so "site.Lst" counts and "site.lst.htm"
// does not, because QFileInfo takes the suffix after the last dot. A name with no dot has an empty
// suffix and is not a list.
bool IsFilesListName(const QString& name) {
  return QFileInfo(name).suffix().toUpper() == QLatin1String("LST");
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  // With auto-default off, a button does not become the default button when it takes focus.
  button->setAutoDefault(false);
  return button;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  // Plain text, so a "<" in a path or caption is shown as it is rather than read as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A path as a menu caption: "&" would otherwise mark a mnemonic.
QString MenuCaption(const QString& path) {
  QString caption = path;
  // For example, "R&D/a.htm" becomes "R&&D/a.htm", which the menu shows as "R&D/a.htm".
  caption.replace(QLatin1Char('&'), QLatin1String("&&"));
  return caption;
}

// The window's hints show as bold balloons below and right of the cursor,
// for the program's lifetime.
void MakeBalloonHint(QWidget* owner) {
  // The balloon has the window as its parent, so Qt deletes it with the window; no pointer to it
  // is kept.
  auto* BH1 = new controls::BalloonHint(owner);
  BH1->setObjectName(QStringLiteral("BH1"));
  const QPalette colours = QApplication::palette();
  BH1->setBorderColor(colours.color(QPalette::WindowText));
  BH1->setColor(colours.color(QPalette::Base));
  QFont font = QApplication::font();
  font.setPixelSize(11);
  font.setBold(true);
  BH1->setFont(font);
  BH1->setFontColor(colours.color(QPalette::Text));
  BH1->setMaxWidth(-3);
  BH1->setBehavior(controls::BalloonBehaviors(controls::BalloonBehavior::kNoShowMouseDown) |
                   controls::BalloonBehavior::kUseRegions |
                   controls::BalloonBehavior::kHideOnPaint);
  BH1->setPosition(controls::BalloonPosition::kBelowRight);
  BH1->setShadowDepth(8);
  BH1->setShape(controls::BalloonShape::kRoundRect);
  BH1->setStyle(controls::HintStyle::kCustom);
  // The active balloon is what the hint filter looks for to show this window's tooltips as
  // balloons.
  BH1->setActive(true);
}

}  // namespace

// Order matters: the settings are loaded before the widgets that show them exist. The Hints box's
// tooltip and the bold rule can only be applied after BuildWidgets has created every control.
MainMnu::MainMnu(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainMnu"));
  setWindowTitle(QStringLiteral("WebBrevix main menu"));
  // A single border with the system menu and the minimise box only: the
  // window keeps the size its layout gives it.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The destructor clears this registration again, but only while it still points at this window.
  SetMainWindowWidget(this);

  LoadSettings();
  BuildWidgets();
  HintsOn_->setToolTip(QString::fromLatin1(HintsCheckBoxHint));
  MakeBalloonHint(this);
  // Reset here, and set again by StartJob from the current file's extension before each job.
  AppSettings.IsFilesList = false;
  ApplyBoldRule(this);

  // The list is cleared, loaded, then padded with "+" placeholders. A longer list is left as
  // loaded; FillRecentMenu reads only its first nine entries.
  RecentFiles.clear();
  LoadRecentFiles(RecentFiles);
  while (RecentFiles.size() < kRecentSlots) RecentFiles << QStringLiteral("+");

  // PlaceWindow runs after every control exists, so adjustSize measures the full layout.
  PlaceWindow();
  bbUndo_->setEnabled(UndoAvailable());
  // Without an existing current file there is nothing to compress or analyze; SetCurrentFile and
  // PickRecentFile enable the two buttons again.
  if (NameIsFile(CurrentFile)) {
    eCurFile_->setText(CurrentFile);
  } else {
    eCurFile_->setText(QString::fromLatin1(kNoCurrentFile));
    bbOptimize_->setEnabled(false);
    bbAnalyze_->setEnabled(false);
  }
  eOutDir_->setText(OutputDir);
  RefreshOutputControls();
}

MainMnu::~MainMnu() {
  if (MainWindowWidget() == this) SetMainWindowWidget(nullptr);
}

void MainMnu::BuildWidgets() {
  auto* grid = new QGridLayout(this);
  BuildFileRows(grid);
  BuildJobRow(grid);
  BuildDoorRows(grid);
  // Both steps use the button pointers set above, so they must run after the three Build calls.
  SetHints();
  ConnectButtons();
}

// The current file with its recent files and drops, then the output folder.
void MainMnu::BuildFileRows(QGridLayout* grid) {
  auto* lCurFile = Label(this, "lCurFile", QStringLiteral("File or files list to process:"));
  eCurFile_ = new QLineEdit(this);
  eCurFile_->setObjectName(QStringLiteral("eCurFile"));
  eCurFile_->setReadOnly(true);
  eCurFile_->setMinimumWidth(360);
  lCurFile->setBuddy(eCurFile_);
  bSelect_ = Button(this, "bSelect", QStringLiteral("&Select file"));
  // The filter turns a right-button press on this button into the recent-files menu; see
  // eventFilter.
  bSelect_->installEventFilter(this);
  grid->addWidget(lCurFile, 0, 0, 1, 4);
  grid->addWidget(eCurFile_, 1, 0, 1, 3);
  grid->addWidget(bSelect_, 1, 3);

  MRU1_ = new QMenu(this);
  MRU1_->setObjectName(QStringLiteral("MRU1"));
  for (int n = 1; n <= kRecentSlots; ++n)
    MRU1_->addAction(QStringLiteral("+"))->setObjectName(QStringLiteral("pitem%1").arg(n));
  // The menu is refilled each time it opens, so it always shows RecentFiles as it is at that
  // moment.
  connect(MRU1_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(MRU1_, "pitem"); });
  connect(MRU1_, &QMenu::triggered, this, &MainMnu::RecentItemClick);

  DW1_ = new controls::DropWatch(this);
  DW1_->setObjectName(QStringLiteral("DW1"));
  // Files dropped on the current-file edit are the ones that count.
  DW1_->setWatchControl(eCurFile_);
  DW1_->setFileNameDecoder(LocalFileName);
  // Only the first file counts, so a drop whose first name cannot become
  // current is refused, and the box saying why comes after the drop.
  DW1_->setAcceptTest([](const QStringList& files) { return !HasLineBreak(files.first()); });
  DW1_->setEnabled(true);
  connect(DW1_, &controls::DropWatch::FilesDropped, this,
          [this](QPoint, const QStringList& files) { FilesDropped(files); });
  connect(DW1_, &controls::DropWatch::FilesRefused, this,
          [this](QPoint, const QStringList& files) { RefuseLineBreakName(files.first(), this); });

  lOutDir_ = Label(this, "lOutDir", QStringLiteral("Output path for compressed files:"));
  eOutDir_ = new QLineEdit(this);
  eOutDir_->setObjectName(QStringLiteral("eOutDir"));
  // On losing focus the typed folder is tidied and saved by eOutDirExit.
  eOutDir_->installEventFilter(this);
  lOutDir_->setBuddy(eOutDir_);
  // Each keystroke updates OutputDir in memory; only eOutDirExit and bFolderClick write it to the
  // settings file.
  connect(eOutDir_, &QLineEdit::textChanged, this, [](const QString& text) { OutputDir = text; });
  bFolder_ = Button(this, "bFolder", QStringLiteral("Select &folder"));
  // The text is set by RefreshOutputControls according to AppSettings.
  lOutDirSub_ = Label(this, "lOutDirSub", QString());
  grid->addWidget(lOutDir_, 2, 0, 1, 4);
  grid->addWidget(eOutDir_, 3, 0, 1, 3);
  grid->addWidget(bFolder_, 3, 3);
  grid->addWidget(lOutDirSub_, 4, 0, 1, 4);
}

// Compress, Analyze, Browse with its menu, and Undo.
void MainMnu::BuildJobRow(QGridLayout* grid) {
  bbOptimize_ = Button(this, "bbOptimize", QStringLiteral("C&ompress"));
  bbAnalyze_ = Button(this, "bbAnalyze", QStringLiteral("&Analyze"));
  bbBrowse_ = Button(this, "bbBrowse", QStringLiteral("&Browse"));
  bbUndo_ = Button(this, "bbUndo", QStringLiteral("&Undo"));
  grid->addWidget(bbOptimize_, 5, 0);
  grid->addWidget(bbAnalyze_, 5, 1);
  grid->addWidget(bbBrowse_, 5, 2);
  grid->addWidget(bbUndo_, 5, 3);

  BPM1_ = new QMenu(this);
  BPM1_->setObjectName(QStringLiteral("BPM1"));
  // mB1 is enabled or disabled in bbBrowseClick each time before the menu opens.
  mB1_ = BPM1_->addAction(QStringLiteral("...&current file selected for compression"));
  mB1_->setObjectName(QStringLiteral("mB1"));
  mB3_ = BPM1_->addAction(QStringLiteral("...most recent compression report"));
  mB3_->setObjectName(QStringLiteral("mB3"));
  BPM1_->addSeparator();
  mB4_ = BPM1_->addAction(QStringLiteral("&Specify new default browser"));
  mB4_->setObjectName(QStringLiteral("mB4"));
  BPM1_->addSeparator();
  for (int n = 1; n <= kRecentSlots; ++n)
    BPM1_->addAction(QStringLiteral("+"))->setObjectName(QStringLiteral("bf%1").arg(n));
  connect(BPM1_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(BPM1_, "bf"); });
  connect(mB1_, &QAction::triggered, this, &MainMnu::mB1Click);
  connect(mB3_, &QAction::triggered, this, &MainMnu::mB3Click);
  connect(mB4_, &QAction::triggered, this, &MainMnu::mB4Click);
  // triggered fires for every action of the menu, mB1, mB3 and mB4 included, so the handler has to
  // filter by name.
  connect(BPM1_, &QMenu::triggered, this, &MainMnu::BrowseRecentClick);
}

// The assistants, the option windows, the list builder, and the bottom row.
void MainMnu::BuildDoorRows(QGridLayout* grid) {
  bbASPopt_ = Button(this, "bbASPopt", QStringLiteral("ASP Brevix assistant"));
  bbZipopt_ = Button(this, "bbZipopt", QStringLiteral("Archive Brevix asst."));
  grid->addWidget(bbASPopt_, 6, 0, 1, 2);
  grid->addWidget(bbZipopt_, 6, 2, 1, 2);

  bOptions_ = Button(this, "bOptions", QStringLiteral("Com&pression options"));
  bUserOptions_ = Button(this, "bUserOptions", QStringLiteral("Us&er options"));
  bBuildList_ = Button(this, "bBuildList", QStringLiteral("&Build files list"));
  grid->addWidget(bOptions_, 7, 0);
  grid->addWidget(bUserOptions_, 7, 1);
  grid->addWidget(bBuildList_, 7, 2, 1, 2);

  HintsOn_ = new QCheckBox(QStringLiteral("Hi&nts"), this);
  HintsOn_->setObjectName(QStringLiteral("HintsOn"));
  bHelp_ = Button(this, "bHelp", QStringLiteral("&Help"));
  bQuit_ = Button(this, "bQuit", QStringLiteral("E&xit"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(HintsOn_);
  bottom->addStretch(1);
  bottom->addWidget(bHelp_);
  bottom->addWidget(bQuit_);
  grid->addLayout(bottom, 8, 0, 1, 4);
}

void MainMnu::SetHints() {
  bSelect_->setToolTip(QStringLiteral(
      "Selects the document or files list to process. Click with the right button for the "
      "recently used files."));
  bFolder_->setToolTip(QStringLiteral("Selects the folder that receives compressed documents."));
  bbOptimize_->setToolTip(
      QStringLiteral("Compresses the current file, or every document of the current files list."));
  bbAnalyze_->setToolTip(
      QStringLiteral("Reports what compression would save, without changing the current file."));
  bbBrowse_->setToolTip(QStringLiteral(
      "Shows the current file or a recent file in the browser, or the most recent compression "
      "report in the editor, or sets the browser to use."));
  bbUndo_->setToolTip(QStringLiteral(
      "Restores the most recently compressed file from its backup, provided the backup was not "
      "compressed itself."));
  bbASPopt_->setToolTip(QStringLiteral(
      "Opens the ASP Brevix assistant, which exports the script blocks of an Active Server Page "
      "to include files."));
  bbZipopt_->setToolTip(QStringLiteral(
      "Opens the Archive Brevix assistant, which compresses the HTML documents inside ZIP "
      "archives."));
  bOptions_->setToolTip(QStringLiteral("Sets the options used to compress HTML documents."));
  bUserOptions_->setToolTip(
      QStringLiteral("Sets the program's interface, backup and report options."));
  bBuildList_->setToolTip(
      QStringLiteral("Builds a files list, to compress many documents in one job."));
  bHelp_->setToolTip(QStringLiteral("Shows help for this window."));
  bQuit_->setToolTip(QStringLiteral("Closes WebBrevix."));
}

void MainMnu::ConnectButtons() {
  connect(bSelect_, &QPushButton::clicked, this, &MainMnu::bSelectClick);
  connect(bFolder_, &QPushButton::clicked, this, &MainMnu::bFolderClick);
  connect(bbOptimize_, &QPushButton::clicked, this, &MainMnu::bbOptimizeClick);
  connect(bbAnalyze_, &QPushButton::clicked, this, &MainMnu::bbAnalyzeClick);
  connect(bbBrowse_, &QPushButton::clicked, this, &MainMnu::bbBrowseClick);
  connect(bbUndo_, &QPushButton::clicked, this, &MainMnu::bbUndoClick);
  connect(bbASPopt_, &QPushButton::clicked, this, &MainMnu::bbASPoptClick);
  connect(bbZipopt_, &QPushButton::clicked, this,
          [this] { RunDialog(QStringLiteral("ZipRepacker"), true); });
  connect(bOptions_, &QPushButton::clicked, this,
          [this] { RunDialog(QStringLiteral("WizTagOpts"), true); });
  connect(bUserOptions_, &QPushButton::clicked, this,
          [this] { RunDialog(QStringLiteral("UserOptions"), true); });
  connect(bBuildList_, &QPushButton::clicked, this, [this] {
    RunDialog(QStringLiteral("ProjFilePick"), true);
    // The list builder may have made a list current, so the edit shows CurrentFile again
    // afterwards.
    ShowCurrentFile();
  });
  // This switch is program-wide: it turns hints on or off for every window, not just this one.
  connect(HintsOn_, &QCheckBox::toggled, this, [](bool on) { SetHintsEnabled(on); });
  connect(bHelp_, &QPushButton::clicked, this, [this] { ShowHelpContext(this, 100000); });
  // Closing leads to closeEvent, which saves state and emits Closed.
  connect(bQuit_, &QPushButton::clicked, this, &QWidget::close);
}

void MainMnu::PlaceWindow() {
  // The window takes the size its layout needs, then keeps it as a fixed size.
  adjustSize();
  // The layout no longer sizes the window once it has its size: a control
  // shown or hidden later moves within it.
  layout()->setSizeConstraint(QLayout::SetNoConstraint);
  setFixedSize(size());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const QRect screen = Services().display->ScreenGeometry();
  // The -1 default means no position was stored, so the window is centred. For example, on a
  // 1920-wide screen a 500-wide window gets left = (1920 - 500) / 2 = 710, while a 2000-wide
  // window gets -40.
  int left = ini::ReadInt(kPositions, "MenuLeft", -1);
  int top = ini::ReadInt(kPositions, "MenuTop", -1);
  // Integer division halves toward zero, also for a window wider than the screen.
  if (left < 0) left = (screen.width() - width()) / 2;
  if (top < 0) top = (screen.height() - height()) / 2;
  // A stored position is used exactly as stored; it is not checked against the screen.
  move(left, top);
}

void MainMnu::RefreshOutputControls() {
  // When CompressSource is set, the output-folder edit, its label and its button are disabled. The
  // explanatory sub-label is hidden in expert mode.
  const bool to_folder = !AppSettings.CompressSource;
  eOutDir_->setEnabled(to_folder);
  lOutDir_->setEnabled(to_folder);
  bFolder_->setEnabled(to_folder);
  lOutDirSub_->setVisible(!AppSettings.ExpertMode);
  lOutDirSub_->setText(AppSettings.CompressSource
                           ? QStringLiteral("Save-to-output-path is enabled from user options")
                           : QStringLiteral("Compressed files will be stored in this directory"));
}

void MainMnu::ShowCurrentFile() {
  // An empty CurrentFile shows the no-file text instead of a blank edit.
  eCurFile_->setText(CurrentFile.isEmpty() ? QString::fromLatin1(kNoCurrentFile) : CurrentFile);
}

void MainMnu::HintsOff() {
  SetHintsEnabled(false);
  // Unchecking emits toggled when the box was checked, which calls SetHintsEnabled(false) a second
  // time; the end state is the same.
  HintsOn_->setChecked(false);
}

int MainMnu::RunDialog(const QString& name, bool hide_self) {
  HintsOff();
  if (hide_self) hide();
  // The result is the dialog's own; bbOptimizeClick compares it with QDialog::Accepted.
  const int result = Services().dialogs->Run(name, this);
  if (hide_self) show();
  RefreshOutputControls();
  // The dialog may have made another file current or restored a backup.
  bbUndo_->setEnabled(UndoAvailable());
  return result;
}

void MainMnu::SetCurrentFile(const QString& name) {
  // The current file is kept in the settings file, one line per setting.
  if (RefuseLineBreakName(name, this)) return;
  CurrentFile = name;
  eCurFile_->setText(name);
  AddRecentFile(name, RecentFiles);
  bbOptimize_->setEnabled(true);
  bbAnalyze_->setEnabled(true);
  ini::WriteString(kGeneral, "LastCompressedFile", name);
  bbUndo_->setEnabled(UndoAvailable());
}

// The index is not used: RecentItemClick has already copied the entry into CurrentFile. Unlike
// SetCurrentFile, nothing is added to the recent list, so its order is kept.
void MainMnu::PickRecentFile(int /*index*/) {
  eCurFile_->setText(CurrentFile);
  bbOptimize_->setEnabled(true);
  bbAnalyze_->setEnabled(true);
  ini::WriteString(kGeneral, "LastCompressedFile", CurrentFile);
  bbUndo_->setEnabled(UndoAvailable());
}

void MainMnu::StartJob() {
  // The flag is set from the extension before ValidateJob runs and before the gauge dialog is
  // chosen below.
  AppSettings.IsFilesList = IsFilesListName(CurrentFile);
  if (!ValidateJob()) {
    // After a refused job, an output folder or current file that is now empty has its edit reset
    // and its settings key deleted.
    if (OutputDir.isEmpty()) {
      eOutDir_->clear();
      ini::DeleteKey(kGeneral, "OutputDirectory");
    }
    if (CurrentFile.isEmpty()) {
      ShowCurrentFile();
      ini::DeleteKey(kGeneral, "LastCompressedFile");
      bbUndo_->setEnabled(UndoAvailable());
    }
    return;
  }
  // HTMLgauge runs a files list and Filegauge runs a single file; the main window stays shown
  // meanwhile.
  RunDialog(AppSettings.IsFilesList ? QStringLiteral("HTMLgauge") : QStringLiteral("Filegauge"),
            false);
  bbUndo_->setEnabled(UndoAvailable());
}

bool MainMnu::UndoAvailable() const {
  // Undo restores the backups of the current file, so that is the file
  // asked about (the files list builder can make a list current without
  // the settings file knowing).
  const QString& last = CurrentFile;
  if (last.isEmpty() || !NameIsFile(last)) return false;
  const QString backup_suffix = QStringLiteral(".wbbak");
  // For "page.htm", this looks for "page.htm.wbbak". For a list, one backup of any non-empty line
  // is enough; a list that cannot be read means no Undo.
  if (!IsFilesListName(last)) return NameIsFile(last + backup_suffix);
  QStringList entries;
  if (!ReadFilesListLines(last, entries)) return false;
  for (const QString& entry : entries) {
    if (!entry.isEmpty() && NameIsFile(entry + backup_suffix)) return true;
  }
  return false;
}

void MainMnu::FillRecentMenu(QMenu* menu, const QString& prefix) {
  for (int n = 1; n <= kRecentSlots; ++n) {
    // A slot whose action cannot be found by name is skipped.
    QAction* item = menu->findChild<QAction*>(prefix + QString::number(n));
    if (item == nullptr) continue;
    // Slots beyond the end of RecentFiles count as the "+" placeholder.
    const QString entry = n <= RecentFiles.size() ? RecentFiles[n - 1] : QStringLiteral("+");
    const bool filled = !entry.isEmpty() && entry != QLatin1String("+");
    item->setText(filled ? MenuCaption(entry) : QStringLiteral("+"));
    // The data holds the unescaped path, so click handlers read the data and not the escaped
    // caption; placeholder slots carry empty data and are hidden.
    item->setData(filled ? entry : QString());
    item->setVisible(filled);
  }
}

void MainMnu::bSelectClick() {
  // The chooser opens in the current file's folder, or in its default folder when there is no
  // current file.
  const QString dir = CurrentFile.isEmpty() ? QString() : NameFolder(CurrentFile);
  const QString chosen = Services().file_dialogs->OpenFileName(
      this, QStringLiteral("Select file to compress..."), dir,
      QStringLiteral("HTML files (*.htm *.html *.asp *.shtml);;Files lists (*.lst);;"
                     "All files (*)"));
  // Cancelling returns an empty name and leaves everything as it was.
  if (!chosen.isEmpty()) SetCurrentFile(chosen);
}

void MainMnu::ShowRecentFilesMenu(const QPoint& global_pos) { MRU1_->popup(global_pos); }

void MainMnu::RecentItemClick(QAction* action) {
  const QString name = action->objectName();
  // Actions that are not pitem slots, and empty slots, are ignored.
  if (!name.startsWith(QLatin1String("pitem")) || action->data().toString().isEmpty()) return;
  CurrentFile = action->data().toString();
  // "pitem7".mid(5) gives "7", so slot 7 is reported.
  PickRecentFile(name.mid(5).toInt());
}

void MainMnu::FilesDropped(const QStringList& files) {
  // Only the first file counts; the select dialog then opens in its folder.
  if (files.isEmpty()) return;
  SetCurrentFile(files.first());
}

void MainMnu::bFolderClick() {
  const QString chosen = Services().file_dialogs->ExistingDirectory(
      this, QStringLiteral("Select output directory:"), OutputDir);
  // Cancelling, or a refused name, changes nothing.
  if (chosen.isEmpty() || RefuseLineBreakName(chosen, this)) return;
  // A path that is not an existing folder brings up error 18 and deletes the stored key; OutputDir
  // in memory keeps its old value.
  if (NameIsDir(chosen)) {
    eOutDir_->setText(chosen);
    OutputDir = chosen;
    ini::WriteString(kGeneral, "OutputDirectory", chosen);
  } else {
    ShowError(chosen, 18);
    ini::DeleteKey(kGeneral, "OutputDirectory");
  }
}

void MainMnu::eOutDirExit() {
  QString dir = eOutDir_->text();
  if (RefuseLineBreakName(dir, this)) {
    // The edit has already made the text the output folder; the recorded
    // one comes back.
    eOutDir_->setText(ini::ReadString(kGeneral, "OutputDirectory"));
    return;
  }
  // One trailing "/" goes; the root folder "/" stays what it is.
  if (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) {
    dir.chop(1);
    // setText triggers textChanged, which has already updated OutputDir; the assignment below sets
    // the same value.
    eOutDir_->setText(dir);
  }
  OutputDir = dir;
  // The folder is stored even when it is empty or does not exist; StartJob deletes the key if the
  // job is refused with an empty folder.
  ini::WriteString(kGeneral, "OutputDirectory", OutputDir);
}

void MainMnu::bbOptimizeClick() {
  AppSettings.AnalyzeOnly = false;
  // Outside expert mode, the Optconfirm dialog must be accepted before the job starts; any other
  // result cancels it.
  if (!AppSettings.ExpertMode &&
      RunDialog(QStringLiteral("Optconfirm"), false) != QDialog::Accepted)
    return;
  StartJob();
}

void MainMnu::bbAnalyzeClick() {
  AppSettings.AnalyzeOnly = true;
  StartJob();
}

void MainMnu::bbBrowseClick() {
  const QString suffix = QFileInfo(eCurFile_->text()).suffix();
  // This reads the shown text, not CurrentFile: "current file" is offered only for a name that has
  // an extension other than LST, ignoring case.
  mB1_->setEnabled(!suffix.isEmpty() && suffix.toUpper() != QLatin1String("LST"));
  // The menu opens at the button's top-right corner.
  BPM1_->popup(bbBrowse_->mapToGlobal(QPoint(bbBrowse_->width(), 0)));
}

void MainMnu::mB1Click() { BrowseFile(CurrentFile); }

void MainMnu::mB3Click() { OpenInEditor(this, QString()); }

void MainMnu::mB4Click() {
  const QString chosen = Services().file_dialogs->OpenFileName(
      this, QStringLiteral("Select default browser for previewing..."), QString(),
      QStringLiteral("All files (*)"));
  if (chosen.isEmpty() || RefuseLineBreakName(chosen, this)) return;
  const QFileInfo program(chosen);
  // Only an existing executable file is accepted; it is stored both in the settings file and in
  // AppSettings.
  if (!program.isFile() || !program.isExecutable()) {
    Services().messages->Show(this, QStringLiteral("Not a program"),
                              chosen + QStringLiteral(" is not a program that can be started."),
                              BoxIcon::kError, BoxButtons::kOk);
    return;
  }
  ini::WriteString(kGeneral, "DefaultBrowser", chosen);
  AppSettings.DefaultBrowser = chosen;
  if (!AppSettings.ExpertMode) ShowInformation(chosen, 23);
}

void MainMnu::BrowseRecentClick(QAction* action) {
  if (!action->objectName().startsWith(QLatin1String("bf"))) return;
  const QString entry = action->data().toString();
  if (entry.isEmpty()) return;
  // A files list opens in the editor, an existing file opens in the browser, and anything else
  // brings up warning 15.
  if (IsFilesListName(entry))
    OpenInEditor(this, entry);
  else if (NameIsFile(entry))
    BrowseFile(entry);
  else
    ShowWarning(QString(), 15);
}

void MainMnu::bbUndoClick() {
  // Restoring a files list restores every backup made from it, so question 51 must be answered Yes
  // first.
  if (IsFilesListName(eCurFile_->text()) && ShowQuestion(QString(), 51) != kAnswerYes) return;
  {
    // The busy cursor lasts only for the restore, because its scope ends before Undo is checked
    // again.
    BusyCursor busy;
    RestoreBackups(CurrentFile);
  }
  bbUndo_->setEnabled(UndoAvailable());
}

void MainMnu::bbASPoptClick() {
  HintsOff();
  // Information 26 is shown only while no ASP file has been recorded under ASP Options.
  if (ini::ReadString("ASP Options", "LastASPFile").isEmpty()) ShowInformation(QString(), 26);
  RunDialog(QStringLiteral("ASPWiz2"), true);
}

void MainMnu::ShowFirstRunNotice() {
  Services().dialogs->Run(QStringLiteral("FirstTime"), this);
  // UsedOnce stops the first-run notice from being armed again in showEvent.
  UsedOnce = true;
  ShowHelpContext(this, 66000);
}

void MainMnu::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // An assistant may have changed the output folder or the options.
  eOutDir_->setText(OutputDir);
  RefreshOutputControls();
  // The window is shown again after every dialog that hid it; first_show_done_ makes sure the
  // notice is scheduled only once. The 100 ms delay lets the window appear before the notice
  // opens.
  if (!UsedOnce && !first_show_done_) {
    first_show_done_ = true;
    QTimer::singleShot(100, this, &MainMnu::ShowFirstRunNotice);
  }
}

void MainMnu::keyPressEvent(QKeyEvent* event) {
  // Only a bare Escape counts. It is consumed even when CloseOnEscape is off, so it never reaches
  // the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (AppSettings.CloseOnEscape) close();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool MainMnu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bSelect_ && event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::RightButton) {
      ShowRecentFilesMenu(press->globalPosition().toPoint());
      // Eating the press keeps the button from being pushed by the right button.
      return true;
    }
  }
  // The focus-out is not consumed, so the edit still handles it as usual.
  if (watched == eOutDir_ && event->type() == QEvent::FocusOut) eOutDirExit();
  return QWidget::eventFilter(watched, event);
}

void MainMnu::closeEvent(QCloseEvent* event) {
  SaveRecentFiles(RecentFiles);
  ini::WriteInt(kPositions, "MenuTop", y());
  ini::WriteInt(kPositions, "MenuLeft", x());
  // The close is always accepted, so Closed, and with it quitting, follows every close.
  event->accept();
  emit Closed();
}

}  // namespace app
