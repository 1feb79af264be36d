/*
 * Walks the user through lifting large ASP script blocks out of one page into separate include
 * files. StartScan reads the whole page into original_ and asp_text_; FindNextBlock then searches
 * asp_text_ from an offset, showing a found block on the block page or ending the scan. Skip
 * resumes the search after the block, while Export writes the block to a file, puts the INCLUDE
 * tag in its place in asp_text_, and resumes after the tag. Edits are written out by
 * SaveOptimizedAsp when the next block is found or the scan ends. SaveGuard's counter in saving_
 * keeps the pages and Close disabled during writes, and the "ASP Options" settings are written as
 * soon as they change.
 */
#include "asp_assistant.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>

#include "app_settings.h"
#include "drop_watch.h"
#include "ellipsis_edit.h"
#include "file_names.h"
#include "hints.h"
#include "key_colour_bitmap.h"
#include "messages.h"
#include "platform/atomic_file.h"
#include "services.h"
#include "shared/document_files.h"
#include "shared/paths.h"
#include "shell_services.h"
#include "utilities.h"
#include "window_support.h"

namespace app {

namespace {

constexpr int kHelpContext = 49000;
// Sizes below this draw a warning in BlocksizeExit unless expert mode is on. The warning text
// spells out 512 itself, so the two have to change together.
constexpr int kSmallBlockSize = 512;
// Settings-file section holding MinBlockSize, LastASPFile and SSIOutputDir; the output folder
// choice goes to "General Options" instead.
const char* const kOptions = "ASP Options";

// Replaces the bytes-saved status once a scan ends, whether or not anything was exported.
const QString kNoMoreBlocks =
    QStringLiteral("No more optimizeable\nASP script blocks in this file");

// Auto-default is off, so Enter in a field never presses whichever button last had the focus.
QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  button->setAutoDefault(false);
  return button;
}

// Plain text, because status and heading labels carry file names, which must not be read as
// rich-text markup.
QLabel* MakeLabel(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Read-only: these paths change only through the "..." button, a drop or the settings, never by
// typing.
controls::ElipsisEdit* MakePathEdit(const char* name, QWidget* parent) {
  auto* edit = new controls::ElipsisEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  return edit;
}

// The file a path names once links and "." or ".." are resolved; for a
// file that does not exist yet, its resolved folder and its name.
QString ResolvedPath(const QString& path) {
  // An empty result stands for a name that cannot be resolved; otherwise the fully resolved name
  // is taken as is.
  const QString canonical = NameCanonicalPath(path);
  if (!canonical.isEmpty()) return canonical;
  const QString folder = NameCanonicalPath(NameFolder(path));
  // Neither the file nor its folder resolves, so the absolute name is the best that can be
  // compared. For example, /site/new.asp in an existing /site gives the resolved /site plus
  // "new.asp".
  if (folder.isEmpty()) return AbsoluteName(path);
  return folder + QLatin1Char('/') + QFileInfo(path).fileName();
}

// Two names for one file: the same inode when both exist (hard links
// included), otherwise the same resolved path.
bool SameFile(const QString& a, const QString& b) {
  struct stat sa;
  struct stat sb;
  // Only when both names exist is the inode compared; a name not yet written, such as a fresh
  // target, falls back to comparing resolved paths.
  if (::stat(NativePath(a).constData(), &sa) == 0 && ::stat(NativePath(b).constData(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return ResolvedPath(a) == ResolvedPath(b);
}

// Loops over partial writes and retries a write cut short by a signal. An error or a zero-byte
// write ends it with false, so it cannot spin on a descriptor that accepts nothing.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The picture at the left: a page with a script block being lifted out.
QImage AssistantPicture() {
  // Drawn at run time at a fixed 96 by 300 pixels, so the left panel needs no image file.
  QImage image(96, 300, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, image.height());
  sky.setColorAt(0, QColor(0, 64, 128));
  sky.setColorAt(1, QColor(0, 128, 128));
  painter.fillRect(image.rect(), sky);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  painter.drawRect(14, 40, 52, 70);
  painter.setBrush(QColor(255, 255, 160));
  painter.drawRect(30, 128, 52, 34);
  painter.setPen(QPen(QColor(0, 0, 128), 2));
  // Seven text lines at y 50 to 98 in steps of 8; the one at 74 ends early, as a paragraph end.
  for (int y = 50; y < 104; y += 8) painter.drawLine(20, y, y == 74 ? 40 : 58, y);
  painter.setPen(QPen(QColor(128, 0, 0), 2));
  for (int y = 136; y < 158; y += 8) painter.drawLine(36, y, 74, y);
  painter.setPen(QPen(Qt::white, 2));
  // Three strokes forming a white arrow from the page down to the lifted block.
  painter.drawLine(48, 112, 48, 124);
  painter.drawLine(44, 120, 48, 124);
  painter.drawLine(52, 120, 48, 124);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(22);
  painter.setFont(font);
  painter.drawText(QRect(0, 190, image.width(), 60), Qt::AlignCenter, QStringLiteral("<% %>"));
  return image;
}

// Stateless, so the whole buffer is judged in one call; only the error flag decides. FindNextBlock
// shows any page that fails this as Latin-1.
bool IsValidUtf8(const std::string& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded =
      decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

}  // namespace

// Keeps Export, Skip, Close and the settings page still while a save pumps
// the program's events, so no click reaches a half-saved scan.
class ASPWiz2::SaveGuard {
 public:
  // Only the outermost guard disables the pages and Close, and only its destructor enables them
  // again, so a guard nested in another never re-enables early.
  explicit SaveGuard(ASPWiz2* window) : window_(window) {
    if (window_->saving_++ == 0) {
      window_->pages_->setEnabled(false);
      window_->bClose_->setEnabled(false);
    }
  }
  ~SaveGuard() {
    if (--window_->saving_ == 0) {
      window_->pages_->setEnabled(true);
      window_->bClose_->setEnabled(true);
    }
  }
  SaveGuard(const SaveGuard&) = delete;
  SaveGuard& operator=(const SaveGuard&) = delete;

 private:
  ASPWiz2* window_;
};

// BuildWidgets must come first: every member pointer used below, and by the bold rule, is created
// there.
ASPWiz2::ASPWiz2(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ASPWiz2"));
  setWindowTitle(QStringLiteral("WebBrevix ASP Brevix optimization assistant "));
  setWindowIcon(QApplication::windowIcon());
  BuildWidgets();
  ApplyBoldRule(this);
  // Read once, so a change to the setting made while this window is open does not reach it.
  close_on_escape_ = AppSettings.CloseOnEscape;

  // Optimize stays disabled unless LoadSettings finds the last page still on disk. Unqualified
  // inside a member, LoadSettings names this class's member, not app::LoadSettings.
  bOptimize_->setEnabled(false);
  ShowSettingsPage();
  lNoBlocks_->clear();
  LoadSettings();

  // Wide enough for the folder names to show whole in most cases.
  resize(sizeHint().expandedTo(QSize(640, 400)));
  CenterOverMainForm(MainWindowWidget(), this);
}

ASPWiz2::~ASPWiz2() = default;

void ASPWiz2::BuildWidgets() {
  // Left: the picture panel. Right: heading, the stacked pages, the status panel and the bottom
  // button row.
  auto* Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFrameShape(QFrame::StyledPanel);
  Panel2->setFrameShadow(QFrame::Sunken);
  Image1_ = new controls::KvtBmp(Panel2);
  Image1_->setObjectName(QStringLiteral("Image1"));
  Image1_->setBitMap(AssistantPicture());
  auto* picture = new QVBoxLayout(Panel2);
  picture->setContentsMargins(2, 2, 2, 2);
  picture->addWidget(Image1_);
  picture->addStretch();

  Label1_ = MakeLabel(QStringLiteral("ASP optimization and SSI export"), "Label1", this);
  QFont heading = Label1_->font();
  heading.setPointSizeF(heading.pointSizeF() * 1.4);
  heading.setBold(true);
  Label1_->setFont(heading);
  auto* Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);

  pages_ = new QStackedWidget(this);
  // Index 0 is the settings page and index 1 is the block page. Both builders must run before the
  // tab order below, which uses the widgets they create.
  pages_->addWidget(BuildSettingsPage());
  pages_->addWidget(BuildBlockPage());

  auto* Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setFrameShadow(QFrame::Sunken);
  Panel1->setToolTip(QStringLiteral(
      "This is simply a status area which lets you know how many bytes have been saved in the "
      "current file (if any) and when there are no more script blocks of the specified minimum "
      "size to be exported."));
  lNoBlocks_ = MakeLabel(QString(), "lNoBlocks", Panel1);
  lNoBlocks_->setAlignment(Qt::AlignCenter);
  auto* status = new QVBoxLayout(Panel1);
  status->addWidget(lNoBlocks_);
  // Two lines always fit, so the window keeps its size when they come.
  Panel1->setMinimumHeight(lNoBlocks_->fontMetrics().lineSpacing() * 2 + 16);

  HintsOn_ = new QCheckBox(QStringLiteral("&Hints"), this);
  HintsOn_->setObjectName(QStringLiteral("HintsOn"));
  HintsOn_->setToolTip(QString::fromLatin1(HintsCheckBoxHint));
  // Starts from the program-wide hints state, and toggling it changes that state for the whole
  // program; done() turns hints off again when the window closes.
  HintsOn_->setChecked(HintsEnabled());
  bHelp_ = MakeButton(QStringLiteral("&Help"), "bHelp", this);
  bClose_ = MakeButton(QStringLiteral("&Close"), "bClose", this);
  // Esc's button in the original layout; kept for the name, never seen.
  bNext_ = MakeButton(QString(), "bNext", this);
  bNext_->setFocusPolicy(Qt::NoFocus);
  bNext_->hide();
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(HintsOn_);
  bottom->addStretch();
  bottom->addWidget(bHelp_);
  bottom->addWidget(bClose_);

  auto* right = new QVBoxLayout;
  right->addWidget(Label1_);
  right->addWidget(Bevel1);
  right->addWidget(pages_, 1);
  right->addWidget(Panel1);
  right->addLayout(bottom);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(Panel2);
  layout->addLayout(right, 1);

  bHelp_->setToolTip(QStringLiteral("Shows help for this assistant."));
  bClose_->setToolTip(QStringLiteral("Closes the assistant."));

  // Help opens the help topic with this assistant's context number.
  connect(HintsOn_, &QCheckBox::toggled, this, [](bool on) { SetHintsEnabled(on); });
  connect(bHelp_, &QPushButton::clicked, this, [this] { ShowHelpContext(this, kHelpContext); });
  connect(bClose_, &QPushButton::clicked, this, &QWidget::close);
  // reject() clicks this hidden button, so Esc closes the window by the same path as Close.
  connect(bNext_, &QPushButton::clicked, this, &QWidget::close);

  // One chain through both pages and the bottom row; the controls on the hidden page are skipped
  // while it is hidden.
  setTabOrder(eASPName_, eASPout_);
  setTabOrder(eASPout_, eSSIOut_);
  setTabOrder(eSSIOut_, eBlocksize_);
  setTabOrder(eBlocksize_, bOptimize_);
  setTabOrder(bOptimize_, Memo1_);
  setTabOrder(Memo1_, bExport_);
  setTabOrder(bExport_, bSkip_);
  setTabOrder(bSkip_, HintsOn_);
  setTabOrder(HintsOn_, bHelp_);
  setTabOrder(bHelp_, bClose_);
}

QWidget* ASPWiz2::BuildSettingsPage() {
  pMain_ = new QWidget(this);
  pMain_->setObjectName(QStringLiteral("pMain"));

  auto* Label2 = MakeLabel(
      QStringLiteral("Select ASP files one at a time for WebBrevix to analyze. Modify the default "
                     "block size if desired prior to beginning the scan."),
      "Label2", pMain_);
  Label2->setWordWrap(true);

  eASPName_ = MakePathEdit("eASPName", pMain_);
  eASPName_->setToolTip(QStringLiteral(
      "This is the name and path of the current Active Server Page selected for optimization. "
      "The last-used file is saved between sessions. Select a new file using the button at right "
      "or drag a file from Explorer into the edit box to queue it for processing."));
  auto* Label4 = MakeLabel(QStringLiteral("&ASP file to optimize:"), "Label4", pMain_);
  Label4->setBuddy(eASPName_);

  eASPout_ = MakePathEdit("eASPout", pMain_);
  eASPout_->setToolTip(QStringLiteral(
      "You may want to handle ASP files differently from HTML content, so you can use either the "
      "default output directory or a different directory selected just for this session. Output "
      "directories are only used if the appropriate user option is selected."));
  lASPOut_ = MakeLabel(QString(), "lASPOut", pMain_);
  lASPOut_->setBuddy(eASPout_);

  eSSIOut_ = MakePathEdit("eSSIOut", pMain_);
  eSSIOut_->setToolTip(QStringLiteral(
      "SSI's will normally be saved to the same directory as the optimized ASP pages, but you can "
      "select a different directory if you like using the button at right. This directory is "
      "saved between sessions and can be overridden any time you save an SSI file."));
  auto* Label6 = MakeLabel(QStringLiteral("Output &directory for Server Side Include files:"),
                           "Label6", pMain_);
  Label6->setBuddy(eSSIOut_);

  eBlocksize_ = new QLineEdit(pMain_);
  eBlocksize_->setObjectName(QStringLiteral("eBlocksize"));
  // Digits only, so toInt fails just on empty text or a number too large for int. For example
  // "99999999999" overflows and counts as 0.
  eBlocksize_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), eBlocksize_));
  // Room for ten digits plus frame and margin.
  eBlocksize_->setMaximumWidth(
      eBlocksize_->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 10 + 12);
  eBlocksize_->setToolTip(QStringLiteral(
      "Exporting dozens of single lines of ASP script to separate files is just plain "
      "inefficient, so the optimizer looks for blocks of a minimum length before asking if you "
      "want to export to an external file. Valid values range from 1 to 65535 bytes."));
  // Focus leaving this field is caught in eventFilter, which runs BlocksizeExit to check and store
  // the size.
  eBlocksize_->installEventFilter(this);
  auto* Label3 =
      MakeLabel(QStringLiteral("&Minimum script block size to export to file:"), "Label3", pMain_);
  Label3->setBuddy(eBlocksize_);

  bOptimize_ = MakeButton(QStringLiteral("&Optimize ASP script blocks"), "bOptimize", pMain_);
  bOptimize_->setToolTip(QStringLiteral(
      "This button starts the optimization process. If any exportable blocks are found in the "
      "current file, the dialog will change to show you the current exportable script block and "
      "allow you to either export it or skip to the next exportable block."));

  // Watches the page-name edit for files dropped onto it.
  DW1_ = new controls::DropWatch(this);
  DW1_->setObjectName(QStringLiteral("DW1"));
  DW1_->setWatchControl(eASPName_);
  DW1_->setEnabled(true);

  auto* size_row = new QHBoxLayout;
  size_row->addWidget(Label3);
  size_row->addWidget(eBlocksize_);
  size_row->addStretch();

  auto* layout = new QVBoxLayout(pMain_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Label2);
  layout->addSpacing(6);
  layout->addWidget(Label4);
  layout->addWidget(eASPName_);
  layout->addWidget(lASPOut_);
  layout->addWidget(eASPout_);
  layout->addWidget(Label6);
  layout->addWidget(eSSIOut_);
  layout->addSpacing(6);
  layout->addLayout(size_row);
  layout->addStretch();
  auto* button_row = new QHBoxLayout;
  button_row->addStretch();
  button_row->addWidget(bOptimize_);
  button_row->addStretch();
  layout->addLayout(button_row);

  // Each "..." button explains the field it fills.
  for (controls::ElipsisEdit* edit : {eASPName_, eASPout_, eSSIOut_})
    edit->ElipsisButton()->setToolTip(edit->toolTip());

  // SelectPage refuses while a save runs or the block page is up, so neither the button nor a drop
  // can swap the page mid-scan.
  connect(eASPName_, &controls::ElipsisEdit::ElipsisClick, this, [this] { SelectPage(); });
  // The watcher reports a drop once it is over, so the selection may open.
  connect(DW1_, &controls::DropWatch::FilesDropped, this, [this] { SelectPage(); });
  connect(eASPout_, &controls::ElipsisEdit::ElipsisClick, this,
          [this] { SelectOutputDirectory(); });
  connect(eSSIOut_, &controls::ElipsisEdit::ElipsisClick, this,
          [this] { SelectIncludeDirectory(); });
  // Every keystroke updates the size the next scan uses; the settings file is written only when
  // the field is left or the window closes.
  connect(eBlocksize_, &QLineEdit::textChanged, this, &ASPWiz2::BlocksizeChanged);
  connect(bOptimize_, &QPushButton::clicked, this, &ASPWiz2::StartScan);
  return pMain_;
}

QWidget* ASPWiz2::BuildBlockPage() {
  pOptDlg_ = new QWidget(this);
  pOptDlg_->setObjectName(QStringLiteral("pOptDlg"));

  lMemo_ = MakeLabel(QStringLiteral("Script block content:"), "lMemo", pOptDlg_);
  // Read-only and unwrapped, so the block shows exactly as its lines stand in the page.
  Memo1_ = new QPlainTextEdit(pOptDlg_);
  Memo1_->setObjectName(QStringLiteral("Memo1"));
  Memo1_->setReadOnly(true);
  Memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1_->setToolTip(QStringLiteral(
      "When ASP Brevix finds a script block large enough to be exported, it shows the block in "
      "this window. No editing is permitted from this dialog. The caption over the script text "
      "tells you the size of the current script block."));
  lMemo_->setBuddy(Memo1_);

  bExport_ = MakeButton(QStringLiteral("&Export to SSI file"), "bExport", pOptDlg_);
  bExport_->setToolTip(QStringLiteral(
      "Press this button if you want to export the currently shown script block to an SSI. "
      "You'll be prompted for a filename and target location for the saved block, and you'll "
      "also be allowed to manually modify the #INCLUDE tag if desired."));
  bSkip_ = MakeButton(QStringLiteral("&Skip this block"), "bSkip", pOptDlg_);
  bSkip_->setToolTip(QStringLiteral(
      "Since you may not want to export all script blocks of a qualifying size to SSI's, you can "
      "optionally skip any or all blocks."));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bExport_);
  buttons->addWidget(bSkip_);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(pOptDlg_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lMemo_);
  layout->addWidget(Memo1_, 1);
  layout->addLayout(buttons);

  connect(bExport_, &QPushButton::clicked, this, &ASPWiz2::ExportClicked);
  connect(bSkip_, &QPushButton::clicked, this, &ASPWiz2::SkipClicked);
  return pOptDlg_;
}

void ASPWiz2::LoadSettings() {
  // The stored size passes through asp::UsableMinBlockSize before use, and the field shows that
  // result, so the field matches what a scan searches with.
  min_block_size_ =
      asp::UsableMinBlockSize(ini::ReadInt(kOptions, "MinBlockSize", asp::kDefaultMinBlockSize));
  const int32_t size = min_block_size_;
  eBlocksize_->setText(QString::number(size));

  // With in-place compression the folder is shown but disabled, since SaveTarget then ignores it
  // and saves over the page.
  eASPout_->setText(OutputDir);
  if (AppSettings.CompressSource) {
    lASPOut_->setText(QStringLiteral("Output directory n/a...overwriting source file"));
    eASPout_->setEnabled(false);
  } else {
    lASPOut_->setText(QStringLiteral("ASP file output directory:"));
  }

  const QString last = ini::ReadString(kOptions, "LastASPFile");
  // A last page that no longer exists is not shown, and Optimize stays disabled until a page is
  // chosen.
  if (NameIsFile(last)) {
    eASPName_->setText(last);
    bOptimize_->setEnabled(true);
  }
  const QString includes = ini::ReadString(kOptions, "SSIOutputDir");
  // Likewise, a stored include folder that no longer exists leaves the field empty.
  if (NameIsDir(includes)) eSSIOut_->setText(includes);
}

void ASPWiz2::ShowSettingsPage() {
  // The block page is enabled only while it is the page shown; the two functions below always
  // switch both together.
  pOptDlg_->setEnabled(false);
  pages_->setCurrentWidget(pMain_);
}

void ASPWiz2::ShowBlockPage() {
  pOptDlg_->setEnabled(true);
  pages_->setCurrentWidget(pOptDlg_);
}

void ASPWiz2::SelectPage() {
  // Returns while saving or while a block is on show, so the scanned page cannot be replaced
  // halfway through a scan.
  if (saving_ > 0 || pages_->currentWidget() != pMain_) return;
  QString start;
  const QString current = eASPName_->text();
  // The file dialog opens in the current page's folder when that folder still exists.
  if (!current.isEmpty() && NameIsDir(NameFolder(current))) start = NameFolder(current);
  const QString name = Services().file_dialogs->OpenFileName(
      this, QStringLiteral("Select ASP file to scan and process:"), start,
      QStringLiteral("Active Server Pages (*.asp);;All files (*)"));
  // Cancelling, or a name turned away by RefuseLineBreakName, leaves the current page as it was.
  if (name.isEmpty() || RefuseLineBreakName(name, this)) return;
  std::string text;
  int32_t read = 0;
  {
    BusyCursor busy;
    // The page is read whole only to prove it readable; the text is dropped here, and StartScan
    // reads the file again.
    read = wb::ReadDocumentFile(NativePath(name).toStdString(), text);
  }
  if (read != 0) {
    ShowError(name, 29);
    return;
  }
  bOptimize_->setEnabled(true);
  lNoBlocks_->clear();
  eASPName_->setText(name);
  // A chosen page is remembered in the settings file at once, not at close.
  ini::WriteString(kOptions, "LastASPFile", name);
}

void ASPWiz2::SelectOutputDirectory() {
  const QString chosen = Services().file_dialogs->ExistingDirectory(
      this, QStringLiteral("Select output directory:"), eASPout_->text());
  // The chosen folder is used for this session; only a Yes below makes it the program-wide output
  // folder as well.
  if (chosen.isEmpty() || !NameIsDir(chosen) || RefuseLineBreakName(chosen, this)) return;
  eASPout_->setText(chosen);
  const QString text =
      chosen +
      QStringLiteral(
          " selected as output directory for ASP files for this session.\n\nDo you want to make "
          "this directory your default output directory for all processed HTML documents? (Press "
          "No to use this directory only for ASP documents processed during this session.)");
  if (Services().messages->Show(this, QStringLiteral("Output directory assigned"), text,
                                BoxIcon::kQuestion, BoxButtons::kYesNo) == kAnswerYes) {
    OutputDir = chosen;
    ini::WriteString("General Options", "OutputDirectory", chosen);
  }
}

void ASPWiz2::SelectIncludeDirectory() {
  const QString chosen = Services().file_dialogs->ExistingDirectory(
      this, QStringLiteral("Select output directory:"), eSSIOut_->text());
  if (chosen.isEmpty() || !NameIsDir(chosen) || RefuseLineBreakName(chosen, this)) return;
  // The include folder is always stored in the settings file; expert mode only drops the
  // explanatory note.
  eSSIOut_->setText(chosen);
  if (!AppSettings.ExpertMode) {
    const QString text =
        chosen +
        QStringLiteral(
            " selected as output directory for Server Side Include files for this session. Note "
            "that if you intend to serve SSI's from a directory other than the directory where "
            "you store the calling ASP document, then you will need to manually modify the "
            "references to the SSI files in the optimized HTML document prior to posting that "
            "document. WebBrevix always assumes that you want SSI's to be referenced from the "
            "same directory as the calling HTML document when the files are posted.");
    Services().messages->Show(this, QStringLiteral("SSI output directory assigned"), text,
                              BoxIcon::kInformation, BoxButtons::kOk);
  }
  ini::WriteString(kOptions, "SSIOutputDir", eSSIOut_->text());
}

void ASPWiz2::BlocksizeChanged(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  // Any text that does not parse becomes 0, which StartScan refuses; no upper bound is applied
  // here.
  min_block_size_ = ok ? value : 0;
}

void ASPWiz2::BlocksizeExit() {
  const QString text = eBlocksize_->text();
  bool ok = false;
  int value = text.toInt(&ok);
  // Empty text counts as 0 here, so it draws the small-size warning too.
  if (!ok) value = 0;
  if (value < kSmallBlockSize && !AppSettings.ExpertMode) {
    Services().messages->Show(
        this, QStringLiteral("Unusually small minimum block size detected"),
        QStringLiteral(
            "You have specified a minimum block length to search for of less than 512 "
            "characters. This could produce a large number of exported script blocks, meaning a "
            "lot of extra work for you in optimizing the document that might not repay itself in "
            "improved document transfer performance.\n\nYou may wish to modify this setting to a "
            "larger value prior to optimizing ASP documents."),
        BoxIcon::kInformation, BoxButtons::kOk);
  }
  // The text is stored as typed, not as min_block_size_. For example "100" warns and then stores
  // "100"; empty text stores nothing and keeps the old value.
  if (!text.isEmpty()) ini::WriteString(kOptions, "MinBlockSize", text);
}

// Returns a message for the user, or an empty string when the folder can take the optimized copy.
QString ASPWiz2::OutputFolderProblem(const QString& page) const {
  const QString folder = eASPout_->text();
  if (folder.trimmed().isEmpty())
    return QStringLiteral(
        "No output directory is set for optimized ASP files, so the page would have nowhere to "
        "go. Select an output directory, or set the options to overwrite source files.");
  const QString page_folder = NameFolder(page);
  // Compared both resolved and merely absolute. For example, a folder of "/site/." with a page at
  // /site/a.asp resolves to /site, so it is refused.
  if (ResolvedPath(folder) == ResolvedPath(page_folder) || AbsoluteName(folder) == page_folder)
    return folder + QStringLiteral(
                        " is the folder of the page itself: saving the optimized copy there would "
                        "overwrite the page. Select another output directory for ASP files.");
  return {};
}

QString ASPWiz2::SaveTarget() const {
  // In-place mode saves over the page itself. Otherwise, for example, folder "/out" and page
  // "/site/a.asp" give "/out/a.asp".
  if (AppSettings.CompressSource) return page_;
  QString folder = eASPout_->text();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QFileInfo(page_).fileName();
}

void ASPWiz2::StartScan() {
  // The counters are reset before any check, so a refused scan still starts the next status from
  // zero.
  if (saving_ > 0) return;
  export_count_ = 0;
  bytes_saved_ = 0;
  if (min_block_size_ == 0) {
    Services().messages->Show(
        this, QStringLiteral("Scan aborted"),
        QStringLiteral("Invalid minimum byte value specified for search. Enter a minimum byte "
                       "value between 1 and 65535 and retry this operation."),
        BoxIcon::kError, BoxButtons::kOk);
    return;
  }
  const QString page = eASPName_->text();
  // Refused before any include file is written: a scan whose page cannot
  // be saved would leave include files that the page never names.
  if (!AppSettings.CompressSource) {
    QString problem = OutputFolderProblem(page);
    // Checked here only: a folder that goes away during a scan is the
    // save's own write error, and the edits wait for the next save.
    if (problem.isEmpty() && !NameIsDir(eASPout_->text()))
      problem = eASPout_->text() +
                QStringLiteral(
                    " does not exist, so the page would have nowhere to go. Select an existing "
                    "output directory for ASP files, or set the options to overwrite source "
                    "files.");
    if (!problem.isEmpty()) {
      Services().messages->Show(this, QStringLiteral("Scan aborted"), problem, BoxIcon::kError,
                                BoxButtons::kOk);
      return;
    }
  }
  std::string text;
  int32_t read = 0;
  {
    BusyCursor busy;
    read = wb::ReadDocumentFile(NativePath(page).toStdString(), text);
  }
  if (read != 0) {
    ShowError(page, 29);
    return;
  }
  // Scan state changes only after a successful read, so a failed read leaves the previous page's
  // fields alone.
  page_ = page;
  page_is_utf8_ = IsValidUtf8(text);
  // The unedited bytes are kept for MakeBackup, while asp_text_ takes every export.
  original_ = text;
  asp_text_ = std::move(text);
  block_ = {};
  scanning_ = true;
  asp_changed_ = false;
  backup_made_ = false;
  FindNextBlock(0);
}

void ASPWiz2::FindNextBlock(size_t from) {
  // Searches asp_text_ from the offset for a block of at least min_block_size_ bytes. An unclosed
  // block ends the scan with an error; no block ends it quietly.
  block_ = asp::FindBlock(asp_text_, from, min_block_size_);
  if (block_.result == asp::BlockSearch::Result::kUnclosed) {
    ShowError(page_, 30);
    EndBlockScan();
    return;
  }
  if (block_.result == asp::BlockSearch::Result::kNone) {
    EndBlockScan();
    return;
  }
  // A page that is valid UTF-8 is shown as such; any other page as Latin-1,
  // where every byte stays one character. The include file is cut from the
  // page's bytes, not from this.
  const char* shown = asp_text_.data() + block_.start;
  const auto length = static_cast<qsizetype>(block_.length);
  Memo1_->setPlainText(page_is_utf8_ ? QString::fromUtf8(shown, length)
                                     : QString::fromLatin1(shown, length));
  lMemo_->setText(QStringLiteral("Script block content (%1 bytes):").arg(block_.length));
  // Edits from the last export are written before the next block is offered, so the page on disk
  // always holds every finished export. The save can show dialogs while SaveGuard keeps the pages
  // still.
  if (asp_changed_) SaveOptimizedAsp();
  ShowBlockPage();
}

void ASPWiz2::EndBlockScan() {
  // The scan is closed before saving, so Export and Skip refuse anything clicked while the save's
  // dialogs are up.
  scanning_ = false;
  block_ = {};
  lNoBlocks_->setText(kNoMoreBlocks);
  ShowSettingsPage();
  if (asp_changed_) SaveOptimizedAsp();
}

void ASPWiz2::SkipClicked() {
  if (saving_ > 0 || !scanning_ || block_.result != asp::BlockSearch::Result::kFound) return;
  // Skipping leaves the block in the page and resumes the search right after it.
  FindNextBlock(asp::AfterBlock(block_));
}

void ASPWiz2::ExportClicked() {
  if (saving_ > 0 || !scanning_ || block_.result != asp::BlockSearch::Result::kFound) return;
  QString start = eSSIOut_->text();
  // With no include folder set, the dialog starts in the folder where the optimized page will go.
  if (start.isEmpty()) start = NameFolder(SaveTarget());
  QString name = Services().file_dialogs->SaveFileName(
      this, QStringLiteral("Filename for Server Side Include file:"), start,
      QStringLiteral("All files (*)"), QString());
  if (name.isEmpty()) return;
  // Made absolute so the comparisons below and the file write use the same full name.
  name = AbsoluteName(name);

  // The include file would take the place of the page, its backup or its
  // optimized copy, and the page's next save would destroy one of them.
  if (SameFile(name, page_) || SameFile(name, page_ + QStringLiteral(".wbbak")) ||
      SameFile(name, SaveTarget())) {
    Services().messages->Show(
        this, QStringLiteral("SSI file not saved"),
        name + QStringLiteral(" is the page being optimized, its backup or its optimized copy. "
                              "Choose another name for the Server Side Include file."),
        BoxIcon::kError, BoxButtons::kOk);
    return;
  }

  const std::string proposed =
      asp::ProposedIncludeTag(NativePath(QFileInfo(name).fileName()).toStdString());
  const QString shown = FromNativePath(proposed);
  QString edited = shown;
  std::string tag = proposed;
  // Cancelling the editor keeps the proposed tag; the export goes on. An
  // unchanged tag keeps its own bytes, which a file name that is no valid
  // text would not survive a round trip through the editor.
  if (InputQueryDialog(QStringLiteral("INCLUDE tag editor"),
                       QStringLiteral("INCLUDE tag for this file:"), edited, this) &&
      edited != shown)
    tag = NativePath(edited).toStdString();

  const std::string include =
      asp::IncludeFileBytes(std::string_view(asp_text_).substr(block_.start, block_.length));
  int32_t written = 0;
  {
    SaveGuard guard(this);
    BusyCursor busy;
    written = wb::WriteDocumentFile(NativePath(name).toStdString(), include);
  }
  // A failed write leaves asp_text_ untouched, so the block is still found by the next scan.
  if (written != 0) {
    Services().messages->Show(
        this, QStringLiteral("SSI file not saved"),
        QStringLiteral("Unable to write %1 to disk. The script block stays in the page.").arg(name),
        BoxIcon::kError, BoxButtons::kOk);
    return;
  }
  if (!AppSettings.ExpertMode) ShowInformation(name, 25);

  // Bytes saved are page length before minus after. For example 5000 before and 4430 after adds
  // 570. The sum is signed, since a tag longer than its block takes it down.
  const size_t before = asp_text_.size();
  const size_t tag_at = asp::ReplaceBlockWithTag(asp_text_, block_, tag);
  ++export_count_;
  bytes_saved_ += static_cast<int64_t>(before) - static_cast<int64_t>(asp_text_.size());
  ShowStatus();
  // Switching to the settings page first means FindNextBlock either brings the block page back or
  // leaves this page up when the scan ends.
  ShowSettingsPage();
  asp_changed_ = true;
  // The search resumes after the inserted tag, so the tag is never scanned as part of a block.
  FindNextBlock(tag_at + tag.size());
}

void ASPWiz2::ShowStatus() {
  // Shortened to 30 as native bytes and turned back afterwards, so name bytes that are not UTF-8
  // survive.
  std::string shortened = NativePath(page_).toStdString();
  wb::ShortenPath(shortened, 30);
  lNoBlocks_->setText(
      QStringLiteral("%1 bytes saved in %2 script %3\nin %4")
          .arg(bytes_saved_)
          .arg(export_count_)
          .arg(export_count_ == 1 ? QStringLiteral("block") : QStringLiteral("blocks"))
          .arg(FromNativePath(shortened)));
}

bool ASPWiz2::MakeBackup() {
  // The backup sits beside the page under the page name plus ".wbbak", the same name that
  // ExportClicked refuses for an include file.
  const QByteArray page = NativePath(page_);
  const QByteArray backup = page + ".wbbak";
  struct stat st;
  mode_t mode = 0644;
  // Keeps the page's permission bits, setuid and sticky bits included; 0644 only when the page
  // cannot be read.
  if (::stat(page.constData(), &st) == 0) mode = st.st_mode & 07777;
  // The backup is the page as the scan read it, written whole under a
  // temporary name and only then given its name, which it never takes
  // from a backup already there.
  platform::FileReplacement replacement;
  // Any failed step returns false before Finish, so no partial backup takes the backup name. The
  // size check with fstat catches a short write.
  if (replacement.Begin(backup.toStdString(), mode) != platform::ReplaceStatus::kDone ||
      !WriteAll(replacement.fd(), original_) || ::fstat(replacement.fd(), &st) != 0 ||
      static_cast<uint64_t>(st.st_size) != original_.size())
    return false;
  replacement.SetMode(mode);
  if (replacement.Finish(nullptr, false) != platform::ReplaceStatus::kDone) return false;
  // Checked again on disk after the rename, against the length of the page as read.
  return ::stat(backup.constData(), &st) == 0 &&
         static_cast<uint64_t>(st.st_size) == original_.size();
}

bool ASPWiz2::SaveOptimizedAsp() {
  // Runs after each export once the next block is found, and at scan end, so the in-place warning
  // can come up more than once per scan.
  const bool in_place = AppSettings.CompressSource;
  const QString target = SaveTarget();
  const auto not_saved = [this] {
    Services().messages->Show(
        this, QStringLiteral("Optimized ASP file not saved"),
        QStringLiteral("Save aborted. Exported SSI files still exist on your system but the "
                       "source document has not been modified."),
        BoxIcon::kError, BoxButtons::kOk);
    return false;
  };
  if (in_place) {
    const QString text = QStringLiteral("Current options specify overwriting ") + page_ +
                         QStringLiteral(
                             " with optimized file on completion of processing. This may overwrite "
                             "your original document.\n\nOK to continue?");
    if (Services().messages->Show(this, QStringLiteral("Overwrite warning"), text,
                                  BoxIcon::kWarning, BoxButtons::kYesNo) != kAnswerYes)
      return not_saved();
  } else {
    const QString problem = OutputFolderProblem(page_);
    // Both the folder rules and the exact target are checked again here, since the folder field
    // may have changed since StartScan.
    if (!problem.isEmpty() || SameFile(target, page_)) {
      Services().messages->Show(
          this, QStringLiteral("Optimized ASP file not saved"),
          problem.isEmpty() ? target + QStringLiteral(" is the page itself.") : problem,
          BoxIcon::kError, BoxButtons::kOk);
      return false;
    }
    // Asked only when the target already exists and the overwrite-prompt option is on.
    if (NameExists(target) && AppSettings.OverwritePrompt &&
        ShowQuestion(eASPout_->text(), 20) != kAnswerYes)
      return not_saved();
  }

  int32_t written = 0;
  {
    SaveGuard guard(this);
    BusyCursor busy;
    bool backup_made_now = false;
    // At most one backup per scan: backup_made_ stays set, so later saves never replace the copy
    // of the page as first read.
    if (in_place && AppSettings.CreateBackup && !backup_made_) {
      if (!MakeBackup()) {
        ShowError(page_, 31);
        return false;
      }
      backup_made_ = true;
      backup_made_now = true;
    }
    // The whole edited page is written, holding every export so far, not only the latest.
    written = wb::WriteDocumentFile(NativePath(target).toStdString(), asp_text_);
    // The page is as it was, so a backup made for this save only would
    // offer Undo for nothing.
    if (written != 0 && backup_made_now) {
      ::unlink((NativePath(page_) + ".wbbak").constData());
      backup_made_ = false;
    }
  }
  if (written != 0) {
    // The page keeps its exports here, so the next save writes them all.
    Services().messages->Show(
        this, QStringLiteral("Unable to write output file...aborting"),
        QStringLiteral("Unable to write ") + page_ +
            QStringLiteral(
                " to disk in optimized form...file may be locked or in use by another "
                "application.\n\nSSI files have been saved. The page and its backup were left as "
                "they were; the changes are kept and saved with the next exported block. If the "
                "scan has ended, optimize this file again when it becomes available for writing."),
        BoxIcon::kError, BoxButtons::kOk);
    return false;
  }
  // Cleared only after a successful write; a failed save keeps it set, so the next save writes all
  // pending exports.
  asp_changed_ = false;
  if (!AppSettings.ExpertMode) {
    const QString text =
        page_ +
        (in_place ? QStringLiteral(" saved to disk in optimized form.")
                  : QStringLiteral(" saved to disk as ") + target + QStringLiteral(".")) +
        QStringLiteral(
            " Insure that SSI files are stored to the same directory as this file when "
            "updating your web, or that #INCLUDE statements in this file reference the "
            "appropriate stored directory for these files.");
    Services().messages->Show(this, QStringLiteral("Optimized file saved to disk"), text,
                              BoxIcon::kInformation, BoxButtons::kOk);
  }
  return true;
}

// The size is stored without the small-size warning that BlocksizeExit gives.
void ASPWiz2::done(int result) {
  // A size typed just before closing still counts, as leaving the field would.
  if (eBlocksize_->hasFocus() && !eBlocksize_->text().isEmpty())
    ini::WriteString(kOptions, "MinBlockSize", eBlocksize_->text());
  // Hints are turned off program-wide whenever this window closes.
  SetHintsEnabled(false);
  QDialog::done(result);
}

void ASPWiz2::reject() {
  // Esc does nothing unless the close-on-escape option was on at open, or while a save runs;
  // otherwise it goes through bNext_ to close().
  if (close_on_escape_ && saving_ == 0) bNext_->click();
}

void ASPWiz2::closeEvent(QCloseEvent* event) {
  // Closing is refused during a save, so the window cannot go while a file write is pending.
  if (saving_ > 0) {
    event->ignore();
    return;
  }
  event->accept();
  done(QDialog::Rejected);
}

// Only the size field's focus-out is acted on, and every event is always passed on to the base
// class.
bool ASPWiz2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == eBlocksize_ && event->type() == QEvent::FocusOut) {
    // A message box or menu taking the focus for a moment is no leaving.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) BlocksizeExit();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace app
