/*
 * A dialog that builds a list of ZIP archives, from a folder browser or from files dropped on it,
 * and then repacks each archive in turn with RepackZipArchive, reporting what the run saved. The
 * folder views fill FLB1_. Add, double-click and drop copy cleaned paths into LB1_, and
 * UpdateReadout sums their sizes into total_size_. OptimizeClicked runs the whole batch on the GUI
 * thread, with SetRunning locking the inputs. It pumps events through the hooks so that Abort can
 * set abort_requested_, which is read only between archives. ShowStatus then reports the archives
 * that were left alone or not yet flushed.
 */
#include "zip_repacker.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app_settings.h"
#include "file_names.h"
#include "file_services.h"
#include "folder_views.h"
#include "hints.h"
#include "hs_list_box.h"
#include "messages.h"
#include "services.h"
#include "shell_services.h"
#include "utilities.h"
#include "window_support.h"
#include "zip_repack.h"

namespace app {

namespace {

// Shown in the count and size readouts both before anything is known and whenever the list is
// empty.
const QString kNoValue = QStringLiteral("(n/a)");
constexpr int kHelpContext = 84000;
// A stored window coordinate equal to this counts as none saved, and PlaceWindow centres the
// window on that axis instead.
constexpr int kDefaultPosition = -10;
// Above this many bytes the user hears that the run may take a while.
constexpr int64_t kLargeBatch = 200000;
// Archives in a row that did not shrink before the user is asked to stop.
constexpr int kFailuresBeforeQuestion = 5;

// OptimizeClicked picks one of these two texts by abort_requested_ once the run ends.
const QString kCompleteText = QStringLiteral("ZIP archive optimization complete");
const QString kAbortedText =
    QStringLiteral("ZIP archive optimization aborted...optimization incomplete");

// Auto-default is turned off so that a focused button never becomes the one Enter presses.
QPushButton* MakeButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

// Plain text keeps a size or count from ever being read as markup; the value starts as kNoValue
// until UpdateReadout fills it.
QLabel* MakeReadout(const QString& name, QWidget* parent) {
  auto* label = new QLabel(kNoValue, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Passed to RepackZipArchive as the pump hook and also called between archives; without it the
// Abort click could not reach abort_requested_ while the run holds the GUI thread.
void PumpEvents() {
  QCoreApplication::processEvents();
}

}  // namespace

// BuildWidgets has to run first, since every later step uses the widget pointers it sets. Abort
// and Remove start disabled, and Optimize stays off until the list gains a row.
ZipRepacker::ZipRepacker(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ZipRepacker"));
  setWindowTitle(QStringLiteral("WebBrevix Archive Brevix ZIP optimizer"));
  setWindowIcon(QApplication::windowIcon());
  BuildWidgets();

  // Read once here, so a later change to the setting is not seen by this window.
  close_on_escape_ = AppSettings.CloseOnEscape;
  bAbort_->setEnabled(false);
  bDrop_->setEnabled(false);
  ApplyBoldRule(this);

  FillPlaces(DCB1_);
  const QString last = ini::ReadString("General Options", "LastZIPDirectory");
  // A stored folder that no longer exists falls back to the current directory.
  ShowDirectory(!last.isEmpty() && DirExists(last) ? last : QDir::currentPath());
  setAcceptDrops(true);

  PlaceWindow();
  UpdateReadout();
  bOptimize_->setEnabled(false);
}

ZipRepacker::~ZipRepacker() = default;

// Connections and tool tips come last because they refer to widgets that must already exist.
void ZipRepacker::BuildWidgets() {
  // Built in tab order.
  Label1_ = new QLabel(QStringLiteral("ZIP archive batch optimizer"), this);
  Label1_->setObjectName(QStringLiteral("Label1"));
  Label1_->setTextFormat(Qt::PlainText);

  // Where archives come from.
  const FolderViews views =
      BuildFolderViews(this, QStringLiteral("Sho&w all files"), QStringLiteral("ShowAll"));
  DCB1_ = views.places;
  lDirectory_ = views.directory;
  DLB1_ = views.folders;
  FLB1_ = views.files;
  ShowAll_ = views.filter;

  auto* lists = new QHBoxLayout;
  lists->addLayout(views.column, 2);
  lists->addLayout(BuildArrowButtons());
  // The stretch factors 2 and 3 give the archive column the larger share of the row's width.
  lists->addLayout(BuildArchiveColumn(), 3);

  Meter_ = new QProgressBar(this);
  Meter_->setObjectName(QStringLiteral("Meter"));
  // A range of 0 to 1 at value 0 shows an empty bar until OptimizeClicked sets two steps per
  // archive.
  Meter_->setRange(0, 1);
  Meter_->setValue(0);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1_);
  layout->addLayout(lists, 1);
  layout->addWidget(Meter_);
  layout->addLayout(BuildBottomRow());

  SetToolTips();
  ConnectFolderViews();
  ConnectButtons();
}

QLayout* ZipRepacker::BuildArrowButtons() {
  // The arrow buttons take no focus: leaving the list disables Remove, and a
  // button that took the focus when pressed would disable itself.
  bAdd_ = MakeButton(QString(), QStringLiteral("bAdd"), this);
  bAdd_->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  // The button shows only an icon, so its accessible name stands in for text.
  bAdd_->setAccessibleName(QStringLiteral("Add"));
  bAdd_->setFocusPolicy(Qt::NoFocus);
  bDrop_ = MakeButton(QString(), QStringLiteral("bDrop"), this);
  bDrop_->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
  bDrop_->setAccessibleName(QStringLiteral("Remove"));
  bDrop_->setFocusPolicy(Qt::NoFocus);
  auto* arrows = new QVBoxLayout;
  arrows->addStretch();
  arrows->addWidget(bAdd_);
  arrows->addWidget(bDrop_);
  arrows->addStretch();
  return arrows;
}

// The archives, what is known about them, and the buttons that act on them.
QLayout* ZipRepacker::BuildArchiveColumn() {
  // The event filter lets eventFilter handle focus and the Delete key for this list, and extended
  // selection lets several rows be removed at once.
  LB1_ = new controls::HSListBox(this);
  LB1_->setObjectName(QStringLiteral("LB1"));
  LB1_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LB1_->installEventFilter(this);

  ArcCount_ = MakeReadout(QStringLiteral("ArcCount"), this);
  TotCount_ = MakeReadout(QStringLiteral("TotCount"), this);
  ByteCount_ = MakeReadout(QStringLiteral("ByteCount"), this);
  PercentCount_ = MakeReadout(QStringLiteral("PercentCount"), this);
  auto* readouts = new QGridLayout;
  const QString captions[] = {QStringLiteral("Archives selected:"),
                              QStringLiteral("Combined size:"), QStringLiteral("Byte savings:"),
                              QStringLiteral("Percentage savings:")};
  QLabel* values[] = {ArcCount_, TotCount_, ByteCount_, PercentCount_};
  // The captions and values arrays are parallel, so row n pairs caption n with readout n.
  for (int row = 0; row < 4; ++row) {
    auto* caption = new QLabel(captions[row], this);
    caption->setTextFormat(Qt::PlainText);
    readouts->addWidget(caption, row, 0);
    readouts->addWidget(values[row], row, 1);
  }
  readouts->setColumnStretch(1, 1);

  bOptimize_ = MakeButton(QStringLiteral("&Optimize archives"), QStringLiteral("bOptimize"), this);
  bAbort_ = MakeButton(QStringLiteral("&Abort"), QStringLiteral("bAbort"), this);
  Listclear_ = MakeButton(QStringLiteral("C&lear current list"), QStringLiteral("Listclear"), this);
  auto* run_buttons = new QHBoxLayout;
  run_buttons->addWidget(bOptimize_);
  run_buttons->addWidget(bAbort_);
  run_buttons->addWidget(Listclear_);

  auto* column = new QVBoxLayout;
  column->addWidget(LB1_, 1);
  column->addLayout(readouts);
  column->addLayout(run_buttons);
  return column;
}

QLayout* ZipRepacker::BuildBottomRow() {
  // The box starts from the global hint setting, and toggling it writes the setting back through
  // the connection in ConnectButtons.
  HintsOn_ = new QCheckBox(QStringLiteral("&Hints"), this);
  HintsOn_->setObjectName(QStringLiteral("HintsOn"));
  HintsOn_->setToolTip(QString::fromLatin1(HintsCheckBoxHint));
  HintsOn_->setChecked(HintsEnabled());
  // Kept for compatibility with earlier versions of this window: never
  // shown and without effect.
  cPreserveDate_ = new QCheckBox(QStringLiteral("&Preserve archive's date stamp"), this);
  cPreserveDate_->setObjectName(QStringLiteral("cPreserveDate"));
  cPreserveDate_->hide();
  cAbortanyError_ = new QCheckBox(QStringLiteral("Abort on any &error"), this);
  cAbortanyError_->setObjectName(QStringLiteral("cAbortanyError"));
  cAbortanyError_->hide();
  bHelp_ = MakeButton(QStringLiteral("&Help"), QStringLiteral("bHelp"), this);
  bOK_ = MakeButton(QStringLiteral("&Close"), QStringLiteral("bOK"), this);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(HintsOn_);
  bottom->addStretch();
  bottom->addWidget(bHelp_);
  bottom->addWidget(bOK_);
  return bottom;
}

void ZipRepacker::SetToolTips() {
  // Each pair is a widget and its tip; every pointer listed must already be built.
  const std::pair<QWidget*, const char*> hints[] = {
      {bAdd_, "Adds the selected archives to the list."},
      {bDrop_, "Removes the selected archives from the list."},
      {bOptimize_, "Compresses the HTML documents inside the listed archives."},
      {bAbort_, "Stops the job after the archive being worked on."},
      {Listclear_, "Empties the list."},
      {bHelp_, "Shows help for this window."},
      {bOK_, "Closes this window."},
  };
  for (const auto& [widget, hint] : hints) widget->setToolTip(QString::fromLatin1(hint));
}

void ZipRepacker::ConnectFolderViews() {
  // Changing place shows that folder and stores it under the key the constructor reads back at the
  // next opening.
  connect(DCB1_, &QComboBox::activated, this, [this](int index) {
    ShowDirectory(DCB1_->itemData(index).toString());
    ini::WriteString("General Options", "LastZIPDirectory", directory_);
  });
  connect(DLB1_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (item == nullptr) return;
    ShowDirectory(item->data(Qt::UserRole).toString());
    ini::WriteString("General Options", "LastZIPDirectory", directory_);
  });
  connect(FLB1_, &QListWidget::itemSelectionChanged, this, &ZipRepacker::UpdateAddButton);
  // A double-click adds the whole selection, not just the clicked row, and marks the list as
  // changed so that closing asks first.
  connect(FLB1_, &QListWidget::itemDoubleClicked, this, [this] {
    AddArchivesToList(QString(), false);
    list_changed_ = true;
  });
  connect(ShowAll_, &QCheckBox::toggled, this, &ZipRepacker::ListFiles);
}

void ZipRepacker::ConnectButtons() {
  connect(HintsOn_, &QCheckBox::toggled, this, [](bool on) { SetHintsEnabled(on); });
  connect(bAdd_, &QPushButton::clicked, this, [this] {
    list_changed_ = true;
    AddArchivesToList(QString(), false);
  });
  connect(bDrop_, &QPushButton::clicked, this, [this] {
    // Nothing is removed and the readout is kept when no row is selected.
    if (LB1_->selectedItems().isEmpty()) return;
    DeleteSelectedEntries();
    UpdateReadout();
  });
  connect(LB1_, &QListWidget::itemSelectionChanged, this,
          [this] { bDrop_->setEnabled(!LB1_->selectedItems().isEmpty()); });
  connect(Listclear_, &QPushButton::clicked, this, &ZipRepacker::ClearClicked);
  connect(bOptimize_, &QPushButton::clicked, this, &ZipRepacker::OptimizeClicked);
  // Only the flag is set; the archive being packed still finishes, because OptimizeClicked reads
  // the flag between archives.
  connect(bAbort_, &QPushButton::clicked, this, [this] { abort_requested_ = true; });
  connect(bHelp_, &QPushButton::clicked, this, [this] { ShowHelpContext(this, kHelpContext); });
  connect(bOK_, &QPushButton::clicked, this, &ZipRepacker::CloseClicked);
}

// The window gets at least 760 by 480. A missing coordinate centres it: a 1920-pixel-wide screen
// at 0 and a 760-wide window give left = 580.
void ZipRepacker::PlaceWindow() {
  resize(sizeHint().expandedTo(QSize(760, 480)));
  const QRect screen = Services().display->ScreenGeometry();
  int left = ini::ReadInt("Window positions", "ListBuilderLeft", kDefaultPosition);
  if (left == kDefaultPosition) left = screen.left() + (screen.width() - width()) / 2;
  int top = ini::ReadInt("Window positions", "ListBuilderTop", kDefaultPosition);
  if (top == kDefaultPosition) top = screen.top() + (screen.height() - height()) / 2;
  move(left, top);
}

// directory_ becomes the absolute name that AddArchivesToList joins file names to, and the label,
// places box and both lists are brought in line with it.
void ZipRepacker::ShowDirectory(const QString& dir) {
  directory_ = AbsoluteName(dir);
  lDirectory_->setText(directory_);
  DCB1_->setCurrentIndex(PlaceIndexFor(DCB1_, directory_));
  ListFolders(DLB1_, directory_);
  ListFiles();
}

// The app:: qualifier calls the free function, not this member of the same name; "*" shows all
// files and "*.zip" shows only archives.
void ZipRepacker::ListFiles() {
  app::ListFiles(FLB1_, directory_,
                 {ShowAll_->isChecked() ? QStringLiteral("*") : QStringLiteral("*.zip")});
  UpdateAddButton();
}

void ZipRepacker::UpdateAddButton() {
  // Add stays disabled during a run even while files are selected.
  bAdd_->setEnabled(!running_ && !FLB1_->selectedItems().isEmpty());
}

// A dropped path is added as given. Otherwise the selected rows of FLB1_ are walked from the
// bottom up, so they land in reverse order: selecting a.zip and b.zip adds b.zip first, and that
// order is the order they are packed in. A path already listed is skipped.
void ZipRepacker::AddArchivesToList(const QString& path, bool dropped) {
  if (running_) return;
  if (dropped) {
    if (!IsArchiveInList(path)) LB1_->addItem(path);
  } else {
    if (FLB1_->selectedItems().isEmpty()) return;
    for (int row = FLB1_->count() - 1; row >= 0; --row) {
      const QListWidgetItem* item = FLB1_->item(row);
      if (!item->isSelected()) continue;
      const QString full = QDir::cleanPath(FolderEntryPath(directory_, item->text()));
      if (!IsArchiveInList(full)) LB1_->addItem(full);
    }
  }
  bOptimize_->setEnabled(LB1_->count() > 0);
  UpdateReadout();
}

// Both sides are cleaned before comparing, so "dir//a.zip" and "dir/a.zip" count as the same
// archive.
bool ZipRepacker::IsArchiveInList(const QString& path) const {
  const QString wanted = QDir::cleanPath(path);
  for (int row = 0; row < LB1_->count(); ++row)
    if (QDir::cleanPath(LB1_->item(row)->text()) == wanted) return true;
  return false;
}

// Rows are taken from the bottom up so that each removal leaves the rows still to be checked where
// they were; takeItem hands over the item, so it is deleted here.
void ZipRepacker::DeleteSelectedEntries() {
  for (int row = LB1_->count() - 1; row >= 0; --row)
    if (LB1_->item(row)->isSelected()) delete LB1_->takeItem(row);
}

// total_size_ is summed afresh from the sizes on disk each time the list is not empty. The shown
// figure is whole kilobytes: 1,536,000 bytes divides to 1500.
void ZipRepacker::UpdateReadout() {
  const int count = LB1_->count();
  if (count == 0) {
    ArcCount_->setText(kNoValue);
    TotCount_->setText(kNoValue);
  } else {
    total_size_ = 0;
    for (int row = 0; row < count; ++row)
      total_size_ += FileSize64(LB1_->item(row)->text(), /*readable_only=*/false);
    ArcCount_->setText(QString::number(count));
    TotCount_->setText(FormatThousands(total_size_ / 1024) + QStringLiteral("KB"));
  }
  Listclear_->setEnabled(!running_ && count > 0);
}

// The list is kept when the question is answered No.
void ZipRepacker::ClearClicked() {
  if (running_) return;
  if (ShowQuestion(QString(), 40) == kAnswerNo) return;
  LB1_->clear();
  UpdateReadout();
}

// The question is asked only when the list holds rows and has changed since the last run; any
// answer but Yes keeps the window open.
void ZipRepacker::CloseClicked() {
  if (running_) return;
  if (LB1_->count() > 0 && list_changed_ && ShowQuestion(QString(), 44) != kAnswerYes) return;
  accept();
}

// running_ is assigned first because UpdateAddButton reads it.
void ZipRepacker::SetRunning(bool running) {
  running_ = running;
  // Only Abort, Help and Hints act while archives are packed; the list and
  // everything that feeds it stay as they are.
  bAbort_->setEnabled(running);
  for (QWidget* input : std::initializer_list<QWidget*>{DCB1_, DLB1_, FLB1_, ShowAll_, LB1_,
                                                        bOptimize_, bOK_, bDrop_})
    input->setEnabled(!running);
  UpdateAddButton();
  Listclear_->setEnabled(!running && LB1_->count() > 0);
}

// Returns true only for a Yes, which ends the run.
bool ZipRepacker::AskStopAfterFailures() {
  return Services().messages->Show(
             this, QStringLiteral("Optimization unsuccessful"),
             QStringLiteral("The optimizer has not been able to reduce the size of any of the last "
                            "five archives. Do you wish to cancel optimization?"),
             BoxIcon::kWarning, BoxButtons::kYesNo) == kAnswerYes;
}

// The names are copied out before the run, and the meter gets two steps per archive to match the
// two step calls RepackZipArchive makes; three archives give a range of 0 to 6.
void ZipRepacker::OptimizeClicked() {
  if (running_ || LB1_->count() == 0) return;
  // This compares against the total from the last UpdateReadout.
  if (total_size_ > kLargeBatch) ShowInformation(QString(), 18);

  int64_t saved = 0;
  int failures = 0;
  bool asked = false;
  abort_requested_ = false;
  QStringList archives;
  for (int row = 0; row < LB1_->count(); ++row) archives << LB1_->item(row)->text();
  Meter_->setRange(0, 2 * static_cast<int>(archives.size()));
  Meter_->setValue(0);
  SetRunning(true);
  Label1_->setText(QStringLiteral("Optimizing archives..."));

  QStringList left_alone;
  QStringList not_on_disk;
  {
    BusyCursor busy;
    // The step hook moves the meter one step forward each time it is called.
    RepackHooks hooks{PumpEvents, [this] { Meter_->setValue(Meter_->value() + 1); }};
    for (qsizetype i = 0; i < archives.size(); ++i) {
      // Abort is honoured only here, before the next archive starts.
      if (abort_requested_) {
        PumpEvents();
        break;
      }
      const QString& name = archives.at(i);
      Label1_->setText(QStringLiteral("Optimizing ") + name);
      PumpEvents();
      // This runs on the GUI thread, so the window responds only when a hook pumps events.
      const RepackResult result = RepackZipArchive(name, hooks);
      // An archive left early still takes its two steps.
      Meter_->setValue(2 * static_cast<int>(i + 1));
      PumpEvents();
      // A replaced archive ends the row of unsuccessful archives and starts the count again.
      if (result.outcome == RepackOutcome::kReplaced) {
        saved += result.old_size - result.new_size;
        failures = 0;
        if (!result.note.isEmpty()) not_on_disk << name + QStringLiteral(": ") + result.note;
      } else if (result.outcome == RepackOutcome::kNotSmaller) {
        // Only kNotSmaller results in a row count toward the question, and it is asked at most
        // once per run. Five in a row bring the question; if the answer is No, the run goes on and
        // the question is not asked again.
        if (!asked) ++failures;
        if (failures == kFailuresBeforeQuestion && !asked) {
          asked = true;
          if (AskStopAfterFailures()) break;
        }
      } else {
        // Left untouched for a reason of its own: no failure, and the row of
        // failures goes on.
        left_alone << name + QStringLiteral(": ") + result.detail;
      }
    }
    PumpEvents();
  }

  // From what the run saved, not from the sizes on disk now: an archive
  // another program saved meanwhile was left alone and saved nothing.
  double percent = 0;
  // The percentage is measured against the total before the run. For example, 512,000 bytes saved
  // out of 2,048,000 shows 25.00%. The guard keeps an empty total from being divided by.
  if (total_size_ > 0 && saved > 0)
    percent = static_cast<double>(saved) * 100.0 / static_cast<double>(total_size_);
  PercentCount_->setText(QLocale().toString(percent, 'f', 2) + QLatin1Char('%'));
  ByteCount_->setText(FormatThousands(saved));

  SetRunning(false);
  Label1_->setText(QStringLiteral("Optimization complete"));
  // The label always says complete; only the status text tells an aborted run apart.
  ShowStatus(abort_requested_ ? kAbortedText : kCompleteText, left_alone, not_on_disk);
  // Cleared so that closing right after a run does not ask about an unchanged list.
  list_changed_ = false;
}

// With nothing to name, a plain message box is enough; otherwise a dialog of its own holds the
// lists.
void ZipRepacker::ShowStatus(const QString& text, const QStringList& left_alone,
                             const QStringList& not_on_disk) {
  const QString caption = QStringLiteral("Optimization status");
  if (left_alone.isEmpty() && not_on_disk.isEmpty()) {
    Services().messages->Show(this, caption, text, BoxIcon::kInformation, BoxButtons::kOk);
    return;
  }
  // The archives named go into lists that scroll: a message box holding
  // them all would grow past the screen.
  QDialog box(this);
  box.setObjectName(QStringLiteral("OptimizationStatus"));
  box.setWindowTitle(caption);
  auto* icon = new QLabel(&box);
  const int extent = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
  icon->setPixmap(box.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(extent));
  icon->setAlignment(Qt::AlignTop);

  // names refers to the caller's lists, which outlive this dialog.
  struct Section {
    const char* heading;
    const QStringList& names;
    const char* list_name;
  };
  const Section sections[] = {
      {"These archives were left as they were:", left_alone, "LeftAlone"},
      {"These archives were replaced, but the change may not be on disk yet:", not_on_disk,
       "NotOnDisk"},
  };
  auto* text_column = new QVBoxLayout;
  int widest = 0;
  for (const Section& section : sections) {
    if (section.names.isEmpty()) continue;
    // The run's outcome stands above the first list.
    const bool first = text_column->isEmpty();
    const QString heading = QString::fromLatin1(section.heading);
    auto* message = new QLabel(first ? text + QStringLiteral("\n\n") + heading : heading, &box);
    message->setObjectName(first ? QStringLiteral("Message")
                                 : QLatin1String(section.list_name) + QStringLiteral("Heading"));
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* list = new QListWidget(&box);
    list->setObjectName(QLatin1String(section.list_name));
    list->addItems(section.names);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    message->setBuddy(list);
    text_column->addWidget(message);
    text_column->addWidget(list, 1);
    // The widest row plus frame and scroll bar, so the longest name fits without a horizontal
    // scroll bar where the screen allows.
    widest = std::max(widest, list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                                  list->verticalScrollBar()->sizeHint().width());
  }
  auto* ok = MakeButton(QStringLiteral("OK"), QStringLiteral("OkButton"), &box);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

  auto* body = new QHBoxLayout;
  body->addWidget(icon, 0, Qt::AlignTop);
  body->addLayout(text_column, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(&box);
  layout->addLayout(body, 1);
  layout->addLayout(buttons);

  // Wide enough for the names where the screen allows, never taller or
  // wider than the screen.
  const QRect screen = Services().display->ScreenGeometry();
  // Three quarters of the screen: 1920 by 1080 gives at most 1440 by 810.
  const QSize most(screen.width() * 3 / 4, screen.height() * 3 / 4);
  box.setMaximumSize(screen.size());
  // Room for the list, the icon beside it, and 64 pixels for margins and spacing.
  const int width = widest + extent + 64;
  box.resize(box.sizeHint().expandedTo(QSize(width, 0)).boundedTo(most));
  ok->setFocus();
  box.exec();
}

// Every way out, whether Close or the close box, passes through here, so the position PlaceWindow
// reads back is always stored.
void ZipRepacker::done(int result) {
  ini::WriteInt("Window positions", "ListBuilderTop", y());
  ini::WriteInt("Window positions", "ListBuilderLeft", x());
  QDialog::done(result);
}

// Esc acts as Close only when the setting allows and Close is enabled, which it is not during a
// run; otherwise Esc does nothing.
void ZipRepacker::reject() {
  if (close_on_escape_ && bOK_->isEnabled()) bOK_->click();
}

void ZipRepacker::closeEvent(QCloseEvent* event) {
  // The close box is ignored while archives are packed; otherwise it leaves
  // without questions (QDialog's own handler would go through Esc's rule).
  if (running_) {
    event->ignore();
    return;
  }
  event->accept();
  done(QDialog::Rejected);
}

// Any local file is accepted, whatever its extension, and nothing is accepted during a run.
void ZipRepacker::dragEnterEvent(QDragEnterEvent* event) {
  if (running_) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

// Non-local URLs are skipped, and the list is marked changed only when at least one local file was
// added.
void ZipRepacker::dropEvent(QDropEvent* event) {
  if (running_) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  bool any = false;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    AddArchivesToList(QDir::cleanPath(LocalFileName(url)), true);
    any = true;
  }
  if (!any) return;
  list_changed_ = true;
  event->acceptProposedAction();
}

// Focus and key handling for LB1_ only; other objects go straight to the base class.
bool ZipRepacker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LB1_) {
    switch (event->type()) {
      case QEvent::FocusIn:
        bDrop_->setEnabled(!running_ && !LB1_->selectedItems().isEmpty());
        break;
      case QEvent::FocusOut: {
        // A message box or another window taking over is no leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
          bDrop_->setEnabled(false);
        break;
      }
      case QEvent::KeyPress: {
        // During a run every key to the list is swallowed.
        if (running_) return true;
        const bool is_delete = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete;
        const bool selected = !LB1_->selectedItems().isEmpty();
        if (is_delete && !selected) return true;
        if (is_delete) {
          DeleteSelectedEntries();
          UpdateReadout();
          bDrop_->setEnabled(false);
        }
        // Any other key still passes on to the list, but Optimize is brought in line with the row
        // count first.
        bOptimize_->setEnabled(LB1_->count() > 0);
        if (is_delete) return true;
        break;
      }
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace app
