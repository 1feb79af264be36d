/*
 * A three-page options dialog in which each control stores its setting the moment its state
 * changes, both in AppSettings and under a section and key written through ini, so closing never
 * has to apply anything. The constructor builds and connects every control, then fills the
 * controls from AppSettings with signals blocked and opens on page 1. Back and Next step through
 * the pages, and Next on the last page closes with Accepted. Esc goes through reject to either
 * Next or the hidden Button1, as `close_on_escape_` chose at construction, and every close ends in
 * done, which turns hints off.
 */
#include "user_options.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_settings.h"
#include "ellipsis_edit.h"
#include "file_names.h"
#include "hints.h"
#include "multi_line_buttons.h"
#include "services.h"
#include "shell_services.h"
#include "utilities.h"
#include "window_support.h"

namespace app {

namespace {

// Section names for the ini writes: kGeneral holds the settings of page 1, kBackup those of page 2
// and kReport those of page 3.
constexpr const char* kGeneral = "General Options";
constexpr const char* kBackup = "Backup Options";
constexpr const char* kReport = "Report Options";

// Help topics of pages 1, 2 and 3.
constexpr int kPageHelp[] = {20000, 20200, 20100};
// Must equal the number of pages BuildWidgets adds and the length of kPageHelp, which Help indexes
// with Page() - 1.
constexpr int kPageCount = 3;

const QString kEditorCaption = QStringLiteral("Select editor or report browser application:");

// The strip to the left of the pages: a colour ramp with the program's name
// running up it.
class PicturePanel : public QFrame {
 public:
  // The fixed width keeps the layout from stretching the strip; the pages take all the rest.
  explicit PicturePanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFixedWidth(112);
  }

 protected:
  // The painter lives in an inner block so it is gone before QFrame::paintEvent paints the sunken
  // frame over the ramp. The origin moves to the horizontal middle, 16 px above the bottom, and
  // the -90 turn makes the text run upward. A baseline at (ascent - descent) / 2 centres the
  // glyphs on the strip's middle: with ascent 20 and descent 6 the baseline is 7, and the glyphs
  // span -13 to 13.
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter painter(this);
      const QRect area = contentsRect();
      QLinearGradient ramp(area.topLeft(), area.bottomLeft());
      ramp.setColorAt(0.0, QColor(0, 32, 96));
      ramp.setColorAt(1.0, QColor(64, 128, 208));
      painter.fillRect(area, ramp);
      QFont big = font();
      big.setBold(true);
      big.setPointSizeF(big.pointSizeF() * 2.2);
      painter.setFont(big);
      painter.setPen(QColor(255, 255, 255, 200));
      painter.translate(area.left() + area.width() / 2, area.bottom() - 16);
      painter.rotate(-90);
      const QFontMetrics metrics(big);
      painter.drawText(0, metrics.ascent() / 2 - metrics.descent() / 2,
                       QStringLiteral("WebBrevix"));
    }
    QFrame::paintEvent(event);
  }
};

// Plain text, so a file name holding '<' or '&' shows as it is.
QLabel* PlainLabel(const QString& text, QWidget* parent, bool wrap = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  return label;
}

QLabel* Heading(const QString& text, QWidget* parent) {
  QLabel* label = PlainLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.25);
  label->setFont(font);
  return label;
}

// Returns the same pointer with its own type, so a caller can keep using the concrete widget.
template <class T>
T* Named(T* widget, const char* name, const QString& hint) {
  widget->setObjectName(QLatin1String(name));
  widget->setToolTip(hint);
  return widget;
}

// Without autoDefault, a push button that has focus does not take Enter as the default button
// would.
QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent,
                        const QString& hint) {
  auto* button = Named(new QPushButton(text, parent), name, hint);
  button->setAutoDefault(false);
  return button;
}

// Read-only: the text changes only through the handlers of the "..." button, which gets the same
// tooltip.
controls::ElipsisEdit* MakeNameEdit(const char* name, QWidget* parent, const QString& hint) {
  auto* edit = Named(new controls::ElipsisEdit(parent), name, hint);
  edit->setReadOnly(true);
  edit->ElipsisButton()->setToolTip(hint);
  return edit;
}

// A QButtonGroup is exclusive by default, so the two buttons exclude each other even when they sit
// in different parents; the group belongs to `owner`.
QButtonGroup* Choice(QWidget* owner, QAbstractButton* first, QAbstractButton* second) {
  auto* group = new QButtonGroup(owner);
  group->addButton(first);
  group->addButton(second);
  return group;
}

}  // namespace

// `close_on_escape_` is read once here, so a change to the setting while the dialog is open does
// not alter what Esc does. LoadControls runs after BuildWidgets has made the connections, and
// stores nothing only because it blocks signals.
UserOptions::UserOptions(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("UserOptions"));
  setWindowTitle(QStringLiteral("WebBrevix user options assistant"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowIcon(QApplication::windowIcon());
  close_on_escape_ = AppSettings.CloseOnEscape;
  BuildWidgets();
  ApplyBoldRule(this);
  LoadControls();
  ShowPage(1);
  // Wide enough for the short captions on one line; the long ones wrap.
  const int width = qMax(508, fontMetrics().averageCharWidth() * 84);
  resize(width, qMax(363, layout()->totalHeightForWidth(width)));
  CenterOverMainForm(MainWindowWidget(), this);
}

UserOptions::~UserOptions() = default;

// The order in which pages are added sets their numbers (stack index + 1), which Page, ShowPage
// and kPageHelp rely on. ConnectControls comes last because it connects controls made by every
// builder, the bottom row included.
void UserOptions::BuildWidgets() {
  auto* picture = new PicturePanel(this);
  picture->setObjectName(QStringLiteral("Panel1"));

  pages_ = new QStackedWidget(this);
  QWidget* page1 = BuildInterfacePage();
  QWidget* page2 = BuildBackupPage();
  QWidget* page3 = BuildReportPage();
  pages_->addWidget(page1);
  pages_->addWidget(page2);
  pages_->addWidget(page3);

  QLayout* bottom = BuildBottomRow();

  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  top->addWidget(pages_, 1);
  auto* rule = new QFrame(this);
  rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(rule);
  layout->addLayout(bottom);

  ConnectControls();
}

// Page 1: the program itself.
QWidget* UserOptions::BuildInterfacePage() {
  // Parented to `pages_`, so BuildWidgets must create the stack before any page builder runs.
  auto* page1 = new QWidget(pages_);
  page1->setObjectName(QStringLiteral("pWiz1"));
  cExpertMode_ = Named(
      new controls::MultiCheckBox(
          QStringLiteral("\"E&xpert mode\" (don't show prompts prior to aborting wizard or closing "
                         "the application, no messages after saves and minor changes)"),
          page1),
      "cExpertMode",
      QStringLiteral("Skips the confirmation before each compression and most questions and "
                     "notices. For users who know the program well."));
  cBold_ = Named(
      new QCheckBox(QStringLiteral("&Use regular (non-bold) fonts in all dialogs"), page1), "cBold",
      QStringLiteral("Draws dialogs opened from now on in regular type instead of bold. "
                     "Large-font displays always use regular type."));
  cEditor_ = Named(
      new controls::MultiCheckBox(
          QStringLiteral("&Use preferred external editor to browse compression reports (Notepad "
                         "is the default)"),
          page1),
      "cEditor",
      QStringLiteral("Opens compression reports and files lists in the editor named below "
                     "instead of the desktop's text editor."));
  eEditor_ = MakeNameEdit("eEditor", page1,
                          QStringLiteral("The editor that opens reports. Click the \"...\" button "
                                         "to choose another program."));
  // The label borrows the edit's tooltip, and as the buddy its mnemonic moves focus to the edit.
  lEditor_ =
      Named(PlainLabel(QStringLiteral("Ex&ternal editor:"), page1), "lEditor", eEditor_->toolTip());
  lEditor_->setBuddy(eEditor_);
  cODrag_ = Named(
      new controls::MultiCheckBox(
          QStringLiteral("&Always show compression results message after compressing with Tarvon "
                         "(not applicable to the visual interface)"),
          page1),
      "cODrag",
      QStringLiteral("Only affects compressions started outside this window; it is not kept "
                     "when the assistant closes."));
  auto* editor_row = new QHBoxLayout;
  editor_row->addWidget(lEditor_);
  editor_row->addWidget(eEditor_, 1);
  auto* layout1 = new QVBoxLayout(page1);
  layout1->addWidget(Heading(QStringLiteral("Interface options"), page1));
  layout1->addWidget(PlainLabel(QStringLiteral("These options affect aspects of the application "
                                               "not related to HTML processing."),
                                page1, true));
  layout1->addSpacing(6);
  layout1->addWidget(cExpertMode_);
  layout1->addWidget(cBold_);
  layout1->addWidget(cEditor_);
  layout1->addLayout(editor_row);
  layout1->addWidget(cODrag_);
  layout1->addStretch();
  return page1;
}

// Page 2: where compressed documents go, and their backups.
QWidget* UserOptions::BuildBackupPage() {
  auto* page2 = new QWidget(pages_);
  page2->setObjectName(QStringLiteral("pWiz2"));
  rSource_ =
      Named(new controls::MultiRadioButton(
                QStringLiteral("&Compress source file\n(overwrite source with compressed "
                               "version)"),
                page2),
            "rSource", QStringLiteral("Documents are replaced by their compressed versions."));
  cBack_ = Named(new controls::MultiCheckBox(
                     QStringLiteral("&Create backup copy of original document"), page2),
                 "cBack",
                 QStringLiteral("Keeps a copy of each document before it is compressed in place; "
                                "Undo puts the copies back."));
  rCopy_ = Named(new controls::MultiRadioButton(
                     QStringLiteral("&Save compressed files to specified target directory"), page2),
                 "rCopy",
                 QStringLiteral("Compressed documents are written to the output folder chosen in "
                                "the main window; the originals stay untouched."));
  cOverwritePrompt_ = Named(
      new controls::MultiCheckBox(QStringLiteral("&Prompt before overwriting either an existing "
                                                 "backup or the original copy of a document"),
                                  page2),
      "cOverwritePrompt",
      QStringLiteral("Asks before an existing backup or an original document is replaced."));
  // rSource_ and rCopy_ form one choice; SourceClicked stores which one is on.
  target_choice_ = Choice(this, rSource_, rCopy_);
  auto* backup_row = new QHBoxLayout;
  // The indent sets the backup box under rSource_, the only choice that enables it.
  backup_row->addSpacing(20);
  backup_row->addWidget(cBack_, 1);
  auto* layout2 = new QVBoxLayout(page2);
  layout2->addWidget(Heading(QStringLiteral("Backup/overwrite options"), page2));
  layout2->addWidget(PlainLabel(QStringLiteral("Specify the backup options you want WebBrevix to "
                                               "apply to your files:"),
                                page2, true));
  layout2->addSpacing(6);
  layout2->addWidget(rSource_);
  layout2->addLayout(backup_row);
  layout2->addWidget(rCopy_);
  layout2->addSpacing(6);
  layout2->addWidget(cOverwritePrompt_);
  layout2->addStretch();
  return page2;
}

// Page 3: compression reports.
QWidget* UserOptions::BuildReportPage() {
  auto* page3 = new QWidget(pages_);
  page3->setObjectName(QStringLiteral("pWiz3"));
  MakeReport_ =
      Named(new QCheckBox(QStringLiteral("&Generate text-format compression reports"), page3),
            "MakeReport", QStringLiteral("Writes a text report of what each compression saved."));
  StdReport_ = Named(new QRadioButton(QStringLiteral("&Brief report (overall statistics)"), page3),
                     "StdReport", QStringLiteral("Reports give the overall savings only."));
  DetReport_ = Named(
      new QRadioButton(QStringLiteral("De&tailed report (statistics by option)"), page3),
      "DetReport", QStringLiteral("Reports also give the savings of each compression option."));
  // This frame holds the by-job/by-file pair apart from the brief/detailed pair; each pair has its
  // own group, so the two choices stay independent.
  auto* statistics_panel = new QFrame(page3);
  statistics_panel->setObjectName(QStringLiteral("pStatistics"));
  statistics_panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  rStatByJob_ = Named(
      new QRadioButton(QStringLiteral("&Write statistics for whole job only"), statistics_panel),
      "rStatByJob", QStringLiteral("A batch job's report gives one total for all its documents."));
  rStatByFile_ =
      Named(new QRadioButton(QStringLiteral("Write statistics for each &file"), statistics_panel),
            "rStatByFile",
            QStringLiteral("A batch job's report also gives the figures of each document."));
  cAppend_ = Named(
      new controls::MultiCheckBox(QStringLiteral("&Append all reports to a single file"), page3),
      "cAppend",
      QStringLiteral("Adds each new report to the end of the report file named below instead of "
                     "replacing it."));
  eReportName_ = MakeNameEdit("eReportName", page3,
                              QStringLiteral("The file that appended reports go to. Click the "
                                             "\"...\" button to choose another file."));
  lReportName_ = Named(PlainLabel(QStringLiteral("&Report name (appended reports only):"), page3),
                       "lReportName", eReportName_->toolTip());
  lReportName_->setBuddy(eReportName_);
  detail_choice_ = Choice(this, StdReport_, DetReport_);
  statistics_choice_ = Choice(this, rStatByJob_, rStatByFile_);

  auto* statistics_layout = new QVBoxLayout(statistics_panel);
  statistics_layout->addWidget(rStatByJob_);
  statistics_layout->addWidget(rStatByFile_);
  auto* detail_layout = new QVBoxLayout;
  detail_layout->addWidget(StdReport_);
  detail_layout->addWidget(DetReport_);
  auto* choices = new QHBoxLayout;
  choices->addSpacing(20);
  choices->addLayout(detail_layout);
  choices->addWidget(statistics_panel);
  auto* layout3 = new QVBoxLayout(page3);
  layout3->addWidget(Heading(QStringLiteral("Reporting options"), page3));
  layout3->addWidget(PlainLabel(QStringLiteral("Select the desired behavior and detail level for "
                                               "generation of compression statistics reports:"),
                                page3, true));
  layout3->addSpacing(6);
  layout3->addWidget(MakeReport_);
  layout3->addLayout(choices);
  layout3->addWidget(cAppend_);
  layout3->addWidget(lReportName_);
  layout3->addWidget(eReportName_);
  layout3->addStretch();
  return page3;
}

QLayout* UserOptions::BuildBottomRow() {
  HintsOn_ = Named(new QCheckBox(QStringLiteral("&Hints"), this), "HintsOn",
                   QString::fromLatin1(HintsCheckBoxHint));
  // Set before ConnectControls runs, so this stores nothing.
  HintsOn_->setChecked(HintsEnabled());
  bHelp_ = MakeButton(QStringLiteral("H&elp"), "bHelp", this,
                      QStringLiteral("Explains the options of this page."));
  bBack_ = MakeButton(QStringLiteral("< &Back"), "bBack", this,
                      QStringLiteral("Goes back to the previous page."));
  bNext_ =
      MakeButton(QStringLiteral("&Next >"), "bNext", this,
                 QStringLiteral("Goes on to the next page; closes the assistant on the last."));
  // Closes the assistant when Esc does not mean Next; never shown.
  Button1_ = MakeButton(QString(), "Button1", this, QString());
  Button1_->setFocusPolicy(Qt::NoFocus);
  Button1_->hide();

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(HintsOn_);
  bottom->addStretch();
  bottom->addWidget(bHelp_);
  bottom->addSpacing(12);
  bottom->addWidget(bBack_);
  bottom->addWidget(bNext_);
  return bottom;
}

void UserOptions::ConnectControls() {
  // Every change of state applies, however it was made: a click, a key or
  // an assistive tool.
  connect(cExpertMode_, &QCheckBox::toggled, this, [this](bool on) {
    AppSettings.ExpertMode = on;
    ini::WriteBool(kGeneral, "ExpertMode", on);
  });
  // The box is inverted: checked means regular type, so BoldFonts stores the opposite of its
  // state.
  connect(cBold_, &QCheckBox::toggled, this, [this](bool regular) {
    AppSettings.BoldFonts = !regular;
    ini::WriteBool(kGeneral, "BoldFonts", !regular);
  });
  connect(cEditor_, &QCheckBox::toggled, this, [this](bool on) {
    AppSettings.UseExternalEditor = on;
    ini::WriteBool(kGeneral, "UseExternalEditor", on);
    // The editor's label and edit follow the box on each change; LoadControls sets them the same
    // way at start.
    lEditor_->setEnabled(on);
    eEditor_->setEnabled(on);
  });
  connect(eEditor_, &controls::ElipsisEdit::ElipsisClick, this, &UserOptions::EditorElipsisClicked);
  // A choice between two radios toggles both; the one switched on applies it.
  const auto on_choice = [this](void (UserOptions::*apply)()) {
    // The radio switched off reports toggled(false) and is ignored. Example: clicking rCopy_ while
    // rSource_ is on calls SourceClicked once, from rCopy_'s toggled(true), and it reads rSource_
    // as off.
    return [this, apply](bool checked) {
      if (checked) (this->*apply)();
    };
  };
  connect(rSource_, &QRadioButton::toggled, this, on_choice(&UserOptions::SourceClicked));
  connect(rCopy_, &QRadioButton::toggled, this, on_choice(&UserOptions::SourceClicked));
  connect(cBack_, &QCheckBox::toggled, this, &UserOptions::BackupClicked);
  connect(cOverwritePrompt_, &QCheckBox::toggled, this, [this](bool on) {
    AppSettings.OverwritePrompt = on;
    ini::WriteBool(kBackup, "OverwritePrompt", on);
  });
  connect(MakeReport_, &QCheckBox::toggled, this, &UserOptions::MakeReportClicked);
  connect(StdReport_, &QRadioButton::toggled, this, on_choice(&UserOptions::ReportDetailClicked));
  connect(DetReport_, &QRadioButton::toggled, this, on_choice(&UserOptions::ReportDetailClicked));
  connect(rStatByJob_, &QRadioButton::toggled, this, on_choice(&UserOptions::StatisticsClicked));
  connect(rStatByFile_, &QRadioButton::toggled, this, on_choice(&UserOptions::StatisticsClicked));
  connect(cAppend_, &QCheckBox::toggled, this, &UserOptions::AppendClicked);
  connect(eReportName_, &controls::ElipsisEdit::ElipsisClick, this,
          &UserOptions::ReportNameElipsisClicked);
  connect(HintsOn_, &QCheckBox::toggled, this, [](bool on) { SetHintsEnabled(on); });
  // The topic follows the page shown: on page 2 it is kPageHelp[1].
  connect(bHelp_, &QPushButton::clicked, this,
          [this] { ShowHelpContext(this, kPageHelp[Page() - 1]); });
  connect(bBack_, &QPushButton::clicked, this, &UserOptions::BackClicked);
  connect(bNext_, &QPushButton::clicked, this, &UserOptions::NextClicked);
  // Rejected undoes nothing: every setting was already stored as its control changed.
  connect(Button1_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

void UserOptions::LoadControls() {
  // Filling the controls from the settings stores nothing.
  const QSignalBlocker blocked[] = {
      QSignalBlocker(cExpertMode_),      QSignalBlocker(cBold_),      QSignalBlocker(cEditor_),
      QSignalBlocker(rSource_),          QSignalBlocker(rCopy_),      QSignalBlocker(cBack_),
      QSignalBlocker(cOverwritePrompt_), QSignalBlocker(MakeReport_), QSignalBlocker(StdReport_),
      QSignalBlocker(DetReport_),        QSignalBlocker(cAppend_),    QSignalBlocker(rStatByJob_),
      QSignalBlocker(rStatByFile_)};
  cExpertMode_->setChecked(AppSettings.ExpertMode);
  // On large-font displays the box is disabled, though it still shows the stored setting.
  cBold_->setEnabled(!IsLargeFonts());
  cBold_->setChecked(!AppSettings.BoldFonts);
  cEditor_->setChecked(AppSettings.UseExternalEditor);
  lEditor_->setEnabled(AppSettings.UseExternalEditor);
  eEditor_->setEnabled(AppSettings.UseExternalEditor);
  eEditor_->setText(AppSettings.ExternalEditor);

  (AppSettings.CompressSource ? rSource_ : rCopy_)->setChecked(true);
  cBack_->setChecked(AppSettings.CreateBackup);
  // Backup applies only to in-place compression, so the box is enabled only then.
  cBack_->setEnabled(AppSettings.CompressSource);
  cOverwritePrompt_->setChecked(AppSettings.OverwritePrompt);

  MakeReport_->setChecked(AppSettings.OutputReport);
  (AppSettings.BriefReport ? StdReport_ : DetReport_)->setChecked(true);
  cAppend_->setChecked(AppSettings.AppendReports);
  (AppSettings.StatisticsByFile ? rStatByFile_ : rStatByJob_)->setChecked(true);
  UpdateReportPage();
}

// Pages are numbered from 1; the stack's index is one less.
int UserOptions::Page() const {
  return pages_->currentIndex() + 1;
}

// Takes a page from 1 to kPageCount: Back is disabled on page 1, and on the last page Next becomes
// Close.
void UserOptions::ShowPage(int page) {
  pages_->setCurrentIndex(page - 1);
  bBack_->setEnabled(page > 1);
  bNext_->setText(page == kPageCount ? QStringLiteral("&Close") : QStringLiteral("&Next >"));
}

// On the last page Next closes with Accepted; anywhere else it moves one page on.
void UserOptions::NextClicked() {
  if (Page() == kPageCount)
    done(QDialog::Accepted);
  else
    ShowPage(Page() + 1);
}

void UserOptions::BackClicked() {
  if (Page() > 1) ShowPage(Page() - 1);
}

// The report choices are enabled only while reports are made; the name label and edit also need
// Append. Example: reports on, Append off enables the four radios and cAppend_ but leaves the name
// disabled. The name text is reread from GetReportFileName on each call.
void UserOptions::UpdateReportPage() {
  const bool report = MakeReport_->isChecked();
  for (QWidget* control : {static_cast<QWidget*>(StdReport_), static_cast<QWidget*>(DetReport_),
                           static_cast<QWidget*>(cAppend_), static_cast<QWidget*>(rStatByJob_),
                           static_cast<QWidget*>(rStatByFile_)})
    control->setEnabled(report);
  const bool named = report && cAppend_->isChecked();
  lReportName_->setEnabled(named);
  eReportName_->setEnabled(named);
  eReportName_->setText(GetReportFileName());
}

// An empty name means the dialog was cancelled; a name that RefuseLineBreakName turns down is
// dropped as well. Nothing is stored unless every check passes.
void UserOptions::EditorElipsisClicked() {
  const QString chosen = Services().file_dialogs->OpenFileName(this, kEditorCaption, QString(),
                                                               QStringLiteral("All files (*)"));
  if (chosen.isEmpty() || RefuseLineBreakName(chosen, this)) return;
  // The editor is started as a program, so only a program is taken.
  const QFileInfo program(chosen);
  // QFileInfo follows a link here, so a link to an executable file is taken.
  if (!program.isFile() || !program.isExecutable()) {
    Services().messages->Show(this, QStringLiteral("Not a program"),
                              chosen + QStringLiteral(" is not a program that can be started."),
                              BoxIcon::kError, BoxButtons::kOk);
    return;
  }
  // The setting, the ini key and the edit are updated together.
  AppSettings.ExternalEditor = chosen;
  ini::WriteString(kGeneral, "ExternalEditor", chosen);
  eEditor_->setText(chosen);
}

// Reads rSource_ rather than a signal argument, so the same handler serves both radios. Backup
// keeps its checked state while disabled.
void UserOptions::SourceClicked() {
  const bool in_place = rSource_->isChecked();
  AppSettings.CompressSource = in_place;
  ini::WriteBool(kBackup, "CompressSource", in_place);
  cBack_->setEnabled(in_place);
}

// Warns only when backups are turned off while in-place compression is chosen: rCopy_ on, or
// backup on, shows nothing. Since LoadControls blocks signals, loading a setting with backups off
// shows no warning.
void UserOptions::BackupClicked() {
  const bool backup = cBack_->isChecked();
  AppSettings.CreateBackup = backup;
  ini::WriteBool(kBackup, "CreateBackup", backup);
  if (rCopy_->isChecked() || backup) return;
  Services().messages->Show(
      this, QStringLiteral("Backups disabled"),
      QStringLiteral(
          "WARNING: Backup mode is now disabled and will remain disabled for the remainder of "
          "this session or until backup is re-enabled. If you are compressing the only copy of "
          "your current web, you may be compromising the ability of your HTML authoring tool to "
          "load your working documents.\n\nIt is strongly recommended that you re-enable the "
          "backup switch immediately if you do not have safe copies of the files you wish to "
          "compress."),
      BoxIcon::kWarning, BoxButtons::kOk);
}

void UserOptions::MakeReportClicked() {
  AppSettings.OutputReport = MakeReport_->isChecked();
  ini::WriteBool(kReport, "OutputReport", AppSettings.OutputReport);
  UpdateReportPage();
}

// The ini key stores the opposite sense: WriteDetailedStats is true when the brief report is off.
void UserOptions::ReportDetailClicked() {
  AppSettings.BriefReport = StdReport_->isChecked();
  ini::WriteBool(kReport, "WriteDetailedStats", !AppSettings.BriefReport);
}

void UserOptions::StatisticsClicked() {
  AppSettings.StatisticsByFile = rStatByFile_->isChecked();
  ini::WriteBool(kReport, "StatisticsByFile", AppSettings.StatisticsByFile);
}

// Same enabling rule as UpdateReportPage, without rereading the name text.
void UserOptions::AppendClicked() {
  AppSettings.AppendReports = cAppend_->isChecked();
  ini::WriteBool(kReport, "AppendReports", AppSettings.AppendReports);
  const bool named = MakeReport_->isChecked() && cAppend_->isChecked();
  lReportName_->setEnabled(named);
  eReportName_->setEnabled(named);
}

void UserOptions::ReportNameElipsisClicked() {
  // A name for reports still to be written: the file need not exist yet.
  // The name is taken as chosen, without a suffix added.
  const QString chosen = Services().file_dialogs->SaveFileName(
      this, QStringLiteral("Select compression report file:"), GetReportFileName(),
      QStringLiteral("Text files (*.txt)"), QString());
  if (chosen.isEmpty() || RefuseLineBreakName(chosen, this)) return;
  // Only the LastReport key and the edit change; no AppSettings field is written here.
  ini::WriteString(kReport, "LastReport", chosen);
  eReportName_->setText(chosen);
}

// Every close path ends here: Next on the last page, Button1 and closeEvent. Hints are turned off
// before the dialog closes.
void UserOptions::done(int result) {
  SetHintsEnabled(false);
  QDialog::done(result);
}

// With `close_on_escape_` set, Esc acts as Next: on page 1 it moves to page 2 and closes only from
// the last page, with Accepted. Otherwise the hidden Button1 closes at once with Rejected.
void UserOptions::reject() {
  // The choice of Esc's meaning was made when the assistant opened.
  if (close_on_escape_)
    bNext_->click();
  else
    Button1_->click();
}

// Calls done directly rather than reject, so the Esc mapping cannot turn a window close into a
// page step.
void UserOptions::closeEvent(QCloseEvent* event) {
  // A close from the window manager closes, whatever Esc means here.
  event->accept();
  done(QDialog::Rejected);
}

}  // namespace app
