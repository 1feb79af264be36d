/*
 * A dialog for building the files list of a batch compression job. The left side browses folders
 * and files, the right side holds the list LB1_, and entries get in by the Add arrow, a double
 * click, Return or Space in the file box, or a drop. Three things tie the handlers together: the
 * list itself, list_changed_ (whose true state enables bSave_), and the list's name in lFilename_,
 * where kNoName means it has none yet. Lists are read through ReadFilesListLines with empty lines
 * dropped, and written one native path per CRLF line through platform::FileReplacement. On first
 * show the current file is loaded when it is a .lst; leaving stores the folder and window place,
 * and Close saves a changed list or keeps the dialog open.
 */
#include "files_list_builder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app_settings.h"
#include "file_names.h"
#include "file_services.h"
#include "folder_views.h"
#include "hints.h"
#include "hs_list_box.h"
#include "messages.h"
#include "platform/atomic_file.h"
#include "platform/program_dir.h"
#include "services.h"
#include "shell_services.h"
#include "utilities.h"
#include "window_support.h"

namespace app {

namespace {

// What the name label shows while the list has no file. It is never used as
// a file name.
const QString kNoName = QStringLiteral("(n/a)");
// The help topic the Help button opens through ShowHelpContext.
constexpr int kHelpContext = 35000;
// Lists this long make the user confirm closing (question 39).
constexpr int kLargeList = 1000;
// ReadInt returns this when no position is stored, and PlaceWindow then centres that axis.
constexpr int kDefaultPosition = -10;

// The filter of both the Load and the Save As dialogs.
const char* const kListFilter = "List files (*.lst)";

// The suffix check ignores case and looks only after the last dot: "A.LST" passes, while
// "a.lst.bak" and a name without a dot fail. An empty CurrentFile therefore fails too, so
// showEvent loads nothing.
bool IsListFileName(const QString& name) {
  return QFileInfo(name).suffix().compare(QLatin1String("lst"), Qt::CaseInsensitive) == 0;
}

// The starting folder of the Load and Save As dialogs.
QString ProgramFolder() {
  return FromNativePath(platform::ProgramDirectory());
}

// The entries of a files list: its lines but the empty ones, which name no
// document (the batch job skips them too).
bool ReadListEntries(const QString& path, QStringList& entries, QString& reason) {
  if (!ReadFilesListLines(path, entries, &reason)) return false;
  // Empty strings compare equal to QString(), so the lines "a", "", "b" become the entries "a",
  // "b".
  entries.removeAll(QString());
  return true;
}

// With auto-default off no button becomes the dialog's default, so Return in a list box does not
// press one.
QPushButton* MakeButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

// A readout starts as kNoName. Plain text shows a name holding "<" or "&" as it is.
QLabel* MakeReadout(const QString& name, QWidget* parent) {
  auto* label = new QLabel(kNoName, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// set_current_file_ is called with the list's name after a load or a successful Save As, when it
// is set.
ProjFilePick::ProjFilePick(QWidget* parent, std::function<void(const QString&)> set_current_file)
    : QDialog(parent), set_current_file_(std::move(set_current_file)) {
  setObjectName(QStringLiteral("ProjFilePick"));
  setWindowTitle(QStringLiteral("WebBrevix files list builder"));
  setWindowIcon(QApplication::windowIcon());
  BuildWidgets();

  // Read once here; reject() consults it for Esc.
  close_on_escape_ = AppSettings.CloseOnEscape;
  // BuildWidgets must run first: these pointers are null until then. Save waits for a change, Add
  // for a selection in the file box, Remove for entries.
  bSave_->setEnabled(false);
  bAdd_->setEnabled(false);
  bDrop_->setEnabled(false);
  setAcceptDrops(true);

  ApplyBoldRule(this);

  // Placed after the widgets exist, so that sizeHint reflects them.
  PlaceWindow();

  FillPlaces(DCB1_);
  const QString last = ini::ReadString("General Options", "LastDirectory");
  // Falls back to the working folder when no last folder is stored or it no longer exists.
  ShowDirectory(!last.isEmpty() && DirExists(last) ? last : QDir::currentPath());
  // With the list still empty, the readouts show kNoName and Clear and Remove are disabled.
  UpdateReadout();
}

ProjFilePick::~ProjFilePick() = default;

void ProjFilePick::BuildWidgets() {
  auto* heading = new QLabel(QStringLiteral("File selector for batch compression"), this);
  heading->setTextFormat(Qt::PlainText);

  // Where files come from.
  const FolderViews views =
      BuildFolderViews(this, QStringLiteral("Sh&ow HTML files only"), QStringLiteral("Showhtml"));
  // The handlers reach the widgets BuildFolderViews made through these members.
  DCB1_ = views.places;
  lDirectory_ = views.directory;
  DLB1_ = views.folders;
  FLB1_ = views.files;
  Showhtml_ = views.filter;

  // FLB1_ is already set here, which BuildListColumn needs to install its event filter; SetHints
  // and ConnectControls run last because they touch every control.
  QLayout* arrows = BuildArrowButtons();
  QLayout* target = BuildListColumn();
  auto* lists = new QHBoxLayout;
  // The stretch factors give the browser two fifths and the list three fifths of any extra width.
  lists->addLayout(views.column, 2);
  lists->addLayout(arrows);
  lists->addLayout(target, 3);

  QLayout* bottom = BuildBottomRow();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addLayout(lists, 1);
  layout->addLayout(bottom);
  QWidget::setTabOrder(FLB1_, bAdd_);

  SetHints();
  ConnectControls();
}

QLayout* ProjFilePick::BuildArrowButtons() {
  // Remove takes no focus: leaving the list disables Remove, and a button
  // that took the focus when pressed would disable itself. Add is reached
  // by Tab from the file box, and Return or Space in the file box adds too.
  bAdd_ = MakeButton(QString(), QStringLiteral("bAdd"), this);
  // Icon-only buttons: the accessible names give them words for screen readers.
  bAdd_->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  bAdd_->setAccessibleName(QStringLiteral("Add"));
  // Tab focus only: a click does not move the focus onto Add.
  bAdd_->setFocusPolicy(Qt::TabFocus);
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

// The list and what can be done with it.
QLayout* ProjFilePick::BuildListColumn() {
  LB1_ = new controls::HSListBox(this);
  LB1_->setObjectName(QStringLiteral("LB1"));
  // Extended selection lets Shift and Ctrl build the selection that Remove and Delete act on.
  LB1_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Both boxes report to eventFilter: the list for focus changes and Delete, the file box for
  // Return and Space.
  LB1_->installEventFilter(this);
  FLB1_->installEventFilter(this);
  Listclear_ = MakeButton(QStringLiteral("Clear c&urrent list"), QStringLiteral("Listclear"), this);
  bLoad_ = MakeButton(QStringLiteral("&Load list"), QStringLiteral("bLoad"), this);
  bSave_ = MakeButton(QStringLiteral("Sa&ve list"), QStringLiteral("bSave"), this);
  bSaveAs_ = MakeButton(QStringLiteral("Save list &as..."), QStringLiteral("bSaveAs"), this);
  auto* list_buttons = new QHBoxLayout;
  list_buttons->addWidget(Listclear_);
  list_buttons->addWidget(bLoad_);
  list_buttons->addWidget(bSave_);
  list_buttons->addWidget(bSaveAs_);

  Filecount_ = MakeReadout(QStringLiteral("Filecount"), this);
  Jobsize_ = MakeReadout(QStringLiteral("Jobsize"), this);
  lFilename_ = MakeReadout(QStringLiteral("lFilename"), this);
  auto* readouts = new QGridLayout;
  const QString captions[] = {QStringLiteral("Total files:"), QStringLiteral("Job size:"),
                              QStringLiteral("File name:")};
  QLabel* values[] = {Filecount_, Jobsize_, lFilename_};
  for (int row = 0; row < 3; ++row) {
    auto* caption = new QLabel(captions[row], this);
    caption->setTextFormat(Qt::PlainText);
    readouts->addWidget(caption, row, 0);
    readouts->addWidget(values[row], row, 1);
  }
  readouts->setColumnStretch(1, 1);

  auto* target = new QVBoxLayout;
  target->addWidget(LB1_, 1);
  target->addLayout(list_buttons);
  target->addLayout(readouts);
  return target;
}

QLayout* ProjFilePick::BuildBottomRow() {
  HintsOn_ = new QCheckBox(QStringLiteral("&Hints"), this);
  HintsOn_->setObjectName(QStringLiteral("HintsOn"));
  HintsOn_->setToolTip(QString::fromLatin1(HintsCheckBoxHint));
  // The box starts from the global hint setting, and toggling it changes that setting at once.
  HintsOn_->setChecked(HintsEnabled());
  bHelp_ = MakeButton(QStringLiteral("H&elp"), QStringLiteral("bHelp"), this);
  bOK_ = MakeButton(QStringLiteral("&Close"), QStringLiteral("bOK"), this);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(HintsOn_);
  bottom->addStretch();
  bottom->addWidget(bHelp_);
  bottom->addWidget(bOK_);
  return bottom;
}

void ProjFilePick::SetHints() {
  bAdd_->setToolTip(QStringLiteral("Adds the selected files to the list."));
  bDrop_->setToolTip(QStringLiteral("Removes the selected entries from the list."));
  Listclear_->setToolTip(QStringLiteral("Empties the list."));
  bLoad_->setToolTip(QStringLiteral("Loads a saved files list for editing."));
  bSave_->setToolTip(QStringLiteral("Saves the list under its file name."));
  bSaveAs_->setToolTip(
      QStringLiteral("Saves the list under a new name: you are asked for a name and a location."));
  bHelp_->setToolTip(QStringLiteral("Shows help for this window."));
  bOK_->setToolTip(QStringLiteral("Closes the builder; a changed list is saved first."));
}

void ProjFilePick::ConnectControls() {
  // Each places entry carries its folder path as item data.
  connect(DCB1_, &QComboBox::activated, this,
          [this](int index) { ShowDirectory(DCB1_->itemData(index).toString()); });
  connect(DLB1_, &QListWidget::itemActivated, this, &ProjFilePick::EnterFolder);
  connect(FLB1_, &QListWidget::itemSelectionChanged, this, &ProjFilePick::UpdateAddButton);
  // By the double click the item is selected, so the selected-files path of AddFilesToList takes
  // it.
  connect(FLB1_, &QListWidget::itemDoubleClicked, this,
          [this] { AddFilesToList(QString(), false); });
  connect(Showhtml_, &QCheckBox::toggled, this, &ProjFilePick::ListFiles);
  connect(HintsOn_, &QCheckBox::toggled, this, [](bool on) { SetHintsEnabled(on); });
  connect(bAdd_, &QPushButton::clicked, this, [this] { AddFilesToList(QString(), false); });
  connect(bDrop_, &QPushButton::clicked, this, [this] {
    // Without this check a click with nothing selected would still turn Save on.
    if (LB1_->selectedItems().isEmpty()) return;
    MarkChanged();
    DeleteSelectedEntries();
    UpdateReadout();
  });
  connect(LB1_, &QListWidget::itemSelectionChanged, this, [this] {
    // Only enables: Remove is switched off by FocusOut, the Delete key and an empty list.
    if (!LB1_->selectedItems().isEmpty()) bDrop_->setEnabled(true);
  });
  connect(Listclear_, &QPushButton::clicked, this, &ProjFilePick::ClearClicked);
  connect(bLoad_, &QPushButton::clicked, this, &ProjFilePick::LoadClicked);
  connect(bSave_, &QPushButton::clicked, this, &ProjFilePick::SaveClicked);
  // SaveAs' result is not needed here.
  connect(bSaveAs_, &QPushButton::clicked, this, [this] { SaveAs(); });
  connect(bHelp_, &QPushButton::clicked, this, [this] { ShowHelpContext(this, kHelpContext); });
  connect(bOK_, &QPushButton::clicked, this, &ProjFilePick::CloseClicked);
}

void ProjFilePick::PlaceWindow() {
  // The window is at least 760 by 480.
  resize(sizeHint().expandedTo(QSize(760, 480)));
  const QRect screen = Services().display->ScreenGeometry();
  int left = ini::ReadInt("Window positions", "ListBuilderLeft", kDefaultPosition);
  // On a 1920-wide screen at x 0, a 760-wide window gets left = (1920 - 760) / 2 = 580.
  if (left == kDefaultPosition) left = screen.left() + (screen.width() - width()) / 2;
  int top = ini::ReadInt("Window positions", "ListBuilderTop", kDefaultPosition);
  if (top == kDefaultPosition) top = screen.top() + (screen.height() - height()) / 2;
  move(left, top);
}

void ProjFilePick::ShowDirectory(const QString& dir) {
  directory_ = AbsoluteName(dir);
  lDirectory_->setText(directory_);
  // The places box follows the folder even when it was reached through the folder list.
  DCB1_->setCurrentIndex(PlaceIndexFor(DCB1_, directory_));
  ListFolders(DLB1_, directory_);
  ListFiles();
}

void ProjFilePick::ListFiles() {
  // "*.htm*" takes .htm and .html, "*.?htm*" names with one character before "htm" such as .shtml,
  // plus .asp; unchecked, every file is shown.
  app::ListFiles(FLB1_, directory_,
                 Showhtml_->isChecked()
                     ? QStringList{QStringLiteral("*.htm*"), QStringLiteral("*.?htm*"),
                                   QStringLiteral("*.asp")}
                     : QStringList{QStringLiteral("*")});
  // The file box has been refilled, so Add follows its new selection.
  UpdateAddButton();
}

void ProjFilePick::EnterFolder(QListWidgetItem* item) {
  // Each folder entry carries its full path as Qt::UserRole data.
  if (item != nullptr) ShowDirectory(item->data(Qt::UserRole).toString());
}

void ProjFilePick::UpdateAddButton() {
  bAdd_->setEnabled(!FLB1_->selectedItems().isEmpty());
}

void ProjFilePick::AddFilesToList(const QString& path, bool dropped) {
  // A list holds one name per line: a name with a line break would come
  // back as two entries, neither of them the file.
  if (dropped) {
    // A dropped name comes alone and is not cleaned here; dropEvent has already cleaned it.
    if (!RefuseLineBreakName(path, this) && !IsFileInList(path)) LB1_->addItem(path);
  } else {
    if (FLB1_->selectedItems().isEmpty()) return;
    // Walks the file box from its last row up, so selected files are appended in the reverse of
    // their order there.
    for (int row = FLB1_->count() - 1; row >= 0; --row) {
      const QListWidgetItem* item = FLB1_->item(row);
      if (!item->isSelected()) continue;
      // Cleaned so that IsFileInList compares like with like: "/a//b/./c.htm" becomes
      // "/a/b/c.htm".
      const QString full = QDir::cleanPath(FolderEntryPath(directory_, item->text()));
      // A refused name is skipped after its box; the other selected files still go in.
      if (RefuseLineBreakName(full, this)) continue;
      if (!IsFileInList(full)) LB1_->addItem(full);
    }
  }
  UpdateReadout();
  // Even a refused duplicate counts as a change: the user meant to edit.
  MarkChanged();
}

bool ProjFilePick::IsFileInList(const QString& path) const {
  // The comparison is exact and case-sensitive, so "/a/B.htm" and "/a/b.htm" are two entries. It
  // scans the whole list for each name added.
  const QString wanted = QDir::cleanPath(path);
  for (int row = 0; row < LB1_->count(); ++row)
    if (QDir::cleanPath(LB1_->item(row)->text()) == wanted) return true;
  return false;
}

void ProjFilePick::DeleteSelectedEntries() {
  // Walking from the end keeps the rows still to visit where they were; takeItem hands the item
  // over, so it is deleted here.
  for (int row = LB1_->count() - 1; row >= 0; --row)
    if (LB1_->item(row)->isSelected()) delete LB1_->takeItem(row);
}

void ProjFilePick::SetEntries(const QStringList& entries) {
  // Replaces every entry, with repainting held off while the list refills.
  LB1_->setUpdatesEnabled(false);
  LB1_->clear();
  LB1_->addItems(entries);
  LB1_->setUpdatesEnabled(true);
}

void ProjFilePick::MarkChanged() {
  // Save follows the flag; Load and the saves clear both together.
  list_changed_ = true;
  bSave_->setEnabled(true);
}

void ProjFilePick::UpdateReadout() {
  const int count = LB1_->count();
  if (count == 0) {
    Filecount_->setText(kNoName);
    Jobsize_->setText(kNoName);
  } else {
    // Two entries of 3000 and 2000 bytes plus a missing one give 4999, shown as "4KB"; the
    // division truncates, so 1023 bytes shows "0KB".
    int64_t total = 0;
    // A missing or unreadable entry counts -1, as the job's own size count does.
    for (int row = 0; row < count; ++row)
      total += FileSize64(LB1_->item(row)->text(), /*readable_only=*/true);
    Filecount_->setText(QString::number(count));
    Jobsize_->setText(FormatThousands(total / 1024) + QStringLiteral("KB"));
  }
  // Remove is enabled whenever there are entries, selected or not; its click handler then does
  // nothing without a selection.
  Listclear_->setEnabled(count > 0);
  bDrop_->setEnabled(count > 0);
}

void ProjFilePick::ClearClicked() {
  // Nothing is cleared unless the user answers Yes.
  if (ShowQuestion(QString(), 36) != kAnswerYes) return;
  LB1_->clear();
  // The flag is set while Save stays off: SaveClicked refuses an empty list, but Close still
  // treats the list as changed.
  list_changed_ = true;
  bSave_->setEnabled(false);
  UpdateReadout();
}

void ProjFilePick::LoadClicked() {
  const QString name =
      Services().file_dialogs->OpenFileName(this, QStringLiteral("Select files list for editing:"),
                                            ProgramFolder(), QString::fromLatin1(kListFilter));
  if (name.isEmpty()) return;
  // A name without the .lst suffix is refused, and the box shows only its file name.
  if (!IsListFileName(name)) {
    ShowError(QFileInfo(name).fileName(), 20);
    return;
  }
  // The list's name becomes the current file, so one holding a line break is refused.
  if (RefuseLineBreakName(name, this)) return;
  QStringList entries;
  QString reason;
  if (!ReadListEntries(name, entries, reason)) {
    Services().messages->Show(
        this, QStringLiteral("Files list not loaded"),
        QStringLiteral("The files list %1 could not be read: %2.").arg(name, reason),
        BoxIcon::kError, BoxButtons::kOk);
    return;
  }
  // Checked on the entries themselves, so that an empty line does not count
  // as a missing file.
  bool all_exist = true;
  for (const QString& entry : std::as_const(entries))
    if (!NameIsFile(entry)) all_exist = false;
  // When some entries are missing and the answer is not Yes, they are removed: with "a" present
  // and "b" missing, the list keeps only "a".
  if (!all_exist && ShowQuestion(name, 47) != kAnswerYes) {
    // Removing from the end keeps the remaining indices valid.
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
      if (!NameIsFile(entries.at(i))) entries.removeAt(i);
  }
  SetEntries(entries);
  lFilename_->setText(name);
  UpdateReadout();
  if (set_current_file_) set_current_file_(name);
  // The loaded list counts as unchanged even when missing entries were removed from it.
  list_changed_ = false;
  bSave_->setEnabled(false);
}

void ProjFilePick::SaveClicked() {
  const QString name = lFilename_->text();
  // Save needs a name, at least one entry and a change; otherwise error 21 is shown and nothing is
  // written.
  if (name == kNoName || LB1_->count() == 0 || !list_changed_) {
    ShowError(QString(), 21);
    return;
  }
  if (!WriteList(name)) return;
  list_changed_ = false;
  bSave_->setEnabled(false);
}

bool ProjFilePick::SaveAs() {
  QString name = Services().file_dialogs->SaveFileName(
      this, QStringLiteral("Name and location for list file:"), ProgramFolder(),
      QString::fromLatin1(kListFilter), QStringLiteral("lst"));
  if (name.isEmpty()) return false;
  // "jobs" becomes "jobs.lst" and "jobs.txt" becomes "jobs.txt.lst".
  if (!IsListFileName(name)) name += QStringLiteral(".lst");
  // The list's name becomes the current file, kept in the settings file.
  if (RefuseLineBreakName(name, this)) return false;
  if (!WriteList(name)) return false;
  // The name and the current file change only after the write succeeded.
  lFilename_->setText(name);
  list_changed_ = false;
  bSave_->setEnabled(false);
  if (set_current_file_) set_current_file_(name);
  return true;
}

bool ProjFilePick::WriteList(const QString& path) {
  QByteArray bytes;
  // Every entry, the last one included, ends in CR LF, which ReadFilesListLines reads back line
  // for line; an empty list writes zero bytes.
  for (int row = 0; row < LB1_->count(); ++row) {
    bytes += NativePath(LB1_->item(row)->text());
    bytes += "\r\n";
  }
  // The list reaches its name only when complete: a failed write leaves the
  // earlier list of that name as it was, and a new one keeps the earlier
  // one's owner and group. A list reached through a link is written at the
  // link's target.
  QByteArray target = NativePath(path);
  struct stat st {};
  // lstat sees the link itself, and realpath follows the whole chain of links. When realpath
  // fails, as for a link whose target is missing, the link's own name is kept.
  if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(target.constData(), nullptr)) {
      target = QByteArray(real);
      ::free(real);
    }
  }
  platform::FileReplacement file;
  // Begin reports its state; a new file is asked for with mode 0666.
  platform::ReplaceStatus status = file.Begin(target.toStdString(), 0666);
  qint64 written = 0;
  // write may take fewer bytes than offered, so the loop goes on from where it stopped; an
  // interrupted call is retried.
  while (status == platform::ReplaceStatus::kDone && written < bytes.size()) {
    const ssize_t n = ::write(file.fd(), bytes.constData() + written,
                              static_cast<size_t>(bytes.size() - written));
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write also counts as a failure, so the loop cannot spin.
    if (n <= 0) status = platform::ReplaceStatus::kFailed;
    written += n;
  }
  // Finish runs only after every byte went out; it is what puts the new file under the name.
  if (status == platform::ReplaceStatus::kDone) status = file.Finish();
  if (status == platform::ReplaceStatus::kDone) return true;
  QString reason;
  switch (status) {
    case platform::ReplaceStatus::kReadOnly:
      reason = QStringLiteral("it is read-only");
      break;
    case platform::ReplaceStatus::kOwnerNotKept:
      reason = QStringLiteral("its owner cannot be kept");
      break;
    case platform::ReplaceStatus::kNotAFile:
      reason = QStringLiteral("the name belongs to something other than a file");
      break;
    default:
      // Any other failure is described by errno, or by EIO when errno is zero.
      reason = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
      break;
  }
  Services().messages->Show(this, QStringLiteral("Files list not saved"),
                            QStringLiteral("The files list %1 could not be written: %2.\n\nAny "
                                           "earlier file of that name was left as it was.")
                                .arg(path, reason),
                            BoxIcon::kError, BoxButtons::kOk);
  return false;
}

void ProjFilePick::CloseClicked() {
  // Taken before the large-list question, whose No answer depends on it.
  const bool closes_anyway = !list_changed_;
  // The folder is stored even when the dialog ends up staying open.
  ini::WriteString("General Options", "LastDirectory", directory_);

  const int count = LB1_->count();
  // From 1000 entries up, an answer other than Yes closes an unchanged list and keeps a changed
  // one open; 999 entries skip the question.
  if (count >= kLargeList && ShowQuestion(QString::number(count), 39) != kAnswerYes) {
    if (closes_anyway) accept();
    return;
  }

  if (list_changed_) {
    const QString name = lFilename_->text();
    if (name == kNoName) {
      // A list that never had a name gets one now; without one the builder
      // stays open rather than lose the user's work.
      if (!SaveAs()) return;
    } else {
      // Only an existing file of that name asks first; expert mode gets the shorter wording.
      if (NameIsFile(name)) {
        const bool expert = AppSettings.ExpertMode;
        const QString caption = expert ? QStringLiteral("Overwrite warning")
                                       : QStringLiteral("Files list overwrite warning");
        const QString text =
            expert ? QStringLiteral("Overwrite existing files list?")
                   : QStringLiteral(
                         "A files list exists from a previous job. OK to overwrite it?\n\n(Switch "
                         "to Explorer and make a copy of this list if you wish to preserve it for "
                         "later use.)");
        if (Services().messages->Show(this, caption, text, BoxIcon::kWarning, BoxButtons::kYesNo) !=
            kAnswerYes)
          return;
      }
      if (!WriteList(name)) return;
      list_changed_ = false;
      bSave_->setEnabled(false);
      // A saved list that is not the current file: expert mode only informs (16); otherwise a Yes
      // to question 48 makes it the current file directly, without set_current_file_.
      if (name != CurrentFile) {
        if (AppSettings.ExpertMode)
          ShowInformation(name, 16);
        else if (ShowQuestion(name, 48) == kAnswerYes)
          CurrentFile = name;
      }
    }
  }
  accept();
}

void ProjFilePick::done(int result) {
  // Every way out (Close, Esc, the close box) switches hints off and keeps
  // the window's place.
  SetHintsEnabled(false);
  // Stored here rather than in CloseClicked, so every way out keeps the window's place.
  ini::WriteInt("Window positions", "ListBuilderTop", y());
  ini::WriteInt("Window positions", "ListBuilderLeft", x());
  QDialog::done(result);
}

void ProjFilePick::reject() {
  // Esc acts as Close only when the setting allows it and Close is enabled; otherwise Esc does
  // nothing.
  if (close_on_escape_ && bOK_->isEnabled()) bOK_->click();
}

void ProjFilePick::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The current file is loaded on the first show only; later shows keep the list as the user left
  // it.
  if (shown_once_) return;
  shown_once_ = true;
  if (!IsListFileName(CurrentFile)) return;
  QStringList entries;
  QString reason;
  bool read = false;
  {
    // The busy cursor covers only the read, so any error box appears with the normal cursor.
    BusyCursor busy;
    read = ReadListEntries(CurrentFile, entries, reason);
  }
  if (!read) {
    Services().messages->Show(
        this, QStringLiteral("Files list not loaded"),
        QStringLiteral("The files list %1 could not be read: %2.").arg(CurrentFile, reason),
        BoxIcon::kError, BoxButtons::kOk);
    return;
  }
  SetEntries(entries);
  UpdateReadout();
  // list_changed_ stays false, so Save remains off until the user edits.
  lFilename_->setText(CurrentFile);
}

void ProjFilePick::closeEvent(QCloseEvent* event) {
  // The close box leaves without saving and without questions; QDialog's own
  // handler would go through reject(), which is Esc's rule.
  event->accept();
  // done() is called directly, so hints are switched off and the place stored as on every other
  // way out.
  done(QDialog::Rejected);
}

void ProjFilePick::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted when at least one URL is a local file; otherwise the event stays unaccepted
  // and the drop is refused.
  const QList<QUrl> urls = event->mimeData()->urls();
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void ProjFilePick::dropEvent(QDropEvent* event) {
  QStringList names;
  bool taken = false;
  const QList<QUrl> urls = event->mimeData()->urls();
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    names.append(QDir::cleanPath(LocalFileName(url)));
    // The drop counts as taken when at least one name has no line break; names with one are still
    // queued, so AddFilesToList shows their box.
    taken = taken || !HasLineBreak(names.last());
  }
  if (names.isEmpty()) return;
  // The program that started the drag waits for the answer, and a box
  // inside the drop would keep it waiting: the drop is answered now, and the
  // names, with a box for each one refused, go in once it has returned.
  if (taken)
    event->acceptProposedAction();
  else
    event->ignore();
  // The names are copied into the queued call, which runs after dropEvent has returned.
  QMetaObject::invokeMethod(
      this,
      [this, names] {
        for (const QString& name : names) AddFilesToList(name, true);
      },
      Qt::QueuedConnection);
}

bool ProjFilePick::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FLB1_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool add_key =
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    // Return, keypad Enter or Space with no modifier but the keypad's: Shift+Space, for example,
    // passes to the file box.
    if (add_key && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // The entry under the cursor counts as chosen when nothing is selected.
      if (FLB1_->selectedItems().isEmpty() && FLB1_->currentItem() != nullptr)
        FLB1_->currentItem()->setSelected(true);
      AddFilesToList(QString(), false);
      // Consumed, so the file box does not also act on the key, such as Space toggling the
      // selection.
      return true;
    }
  }
  if (watched == LB1_) {
    switch (event->type()) {
      case QEvent::FocusIn:
        // On entering the list, Remove follows the selection.
        bDrop_->setEnabled(!LB1_->selectedItems().isEmpty());
        break;
      case QEvent::FocusOut: {
        // A message box or another window taking over is no leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
          bDrop_->setEnabled(false);
        break;
      }
      case QEvent::KeyPress:
        // Delete is consumed even with nothing selected.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
          if (!LB1_->selectedItems().isEmpty()) {
            DeleteSelectedEntries();
            MarkChanged();
            UpdateReadout();
            // The selection is gone after deleting, so Remove goes off again, even though
            // UpdateReadout just enabled it for the remaining entries.
            bDrop_->setEnabled(false);
          }
          return true;
        }
        break;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace app
