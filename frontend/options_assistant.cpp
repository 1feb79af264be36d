/*
 * Runs a five-page dialog that edits the compression options in the settings file named by
 * AppSettings.OptionSource. Most changes are written to that file the moment they are made, not
 * when the dialog closes. The constructor builds every page, loads each one from the file and only
 * then sets ready_. The check box and radio handlers test ready_, so loading does not echo writes
 * through them. Next and Back pass through the entity and font pages only when their rows on the
 * first page are checked, and ShowPage keeps the Back button, the Next caption and the help
 * context in step with the page shown. The word wrap field is stored by CommitWrapLimit on focus
 * loss, page change or closing, and every write goes through Write, which deletes a key for an
 * empty value and reports only the first failure.
 */
#include "options_assistant.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <iterator>
#include <string>

#include "app_settings.h"
#include "brevix.h"
#include "check_list_box.h"
#include "hints.h"
#include "multi_line_buttons.h"
#include "platform/profile.h"
#include "services.h"
#include "shell_services.h"
#include "utilities.h"
#include "window_support.h"

namespace app {

namespace {

using controls::CheckState;

// Section names in the option file; each key table below is written under one of them.
constexpr const char* kTagOptions = "Tag Options";
constexpr const char* kFineTuning = "Fine Tuning";
constexpr const char* kScriptOptions = "Script block options";

// One list row: the caption the list shows and the key it is stored under. A row's position in its
// array is its row index in the list, and both the loaders and the change handlers rely on that.
struct ListItem {
  const char* caption;
  const char* key;
};

// Eighteen rows, indices 0 to 17. The presets and the page routing name rows by index, so
// inserting or reordering entries shifts what SafeClicked, MaximumClicked, kEntityItem and
// kFontItem point at.
constexpr ListItem kTagItems[] = {
    {"<STRONG> to <B>", "STRONGtoB"},
    {"<EM> to <I>", "EMToI"},
    {"<CITE> to <I>", "CITEToI"},
    {"<ADDRESS> to <I>", "ADDRESSToI"},
    {"<DFN> to <I>", "DFNToI"},
    {"<CODE> to <TT>", "CODEToTT"},
    {"<SAMP> to <TT>", "SAMPToTT"},
    {"<KBD> to <TT>", "KBDToTT"},
    {"Strip </P> tags **", "StripClosingP"},
    {"Strip empty/redundant tag pairs", "StripEmpties"},
    {"Strip HTML comments", "StripComments"},
    {"Strip GENERATOR tags", "StripGenerator"},
    {"Strip unnecessary META tags", "StripAllMeta"},
    // The assistant's own key: whether the entity page is shown. The engine
    // does not read it.
    {"Shrink character entities", "ShortSpecials"},
    {"Strip DTD tags **", "NoDTD"},
    {"Strip trailing tags from list items", "StripClosingLI"},
    {"Standardize color attributes", "StandardColors"},
    {"Optimize font tags and attributes", "ShrinkFontTags"},
};
// Row 13, "Shrink character entities": while it is checked, Next and Back pass through the entity
// page.
constexpr int kEntityItem = 13;
// Row 17, "Optimize font tags and attributes": while it is checked, the font page is in the route.
constexpr int kFontItem = 17;

constexpr ListItem kFineItems[] = {
    {"Strip non-HTML content", "StripNonHTML"},    {"Remove blank lines", "StripBlankLines"},
    {"Optimize line lengths", "OptimizeLines"},    {"Strip unneeded spaces, tabs", "StripSpaces"},
    {"Strip unneeded quotes", "StripQuotes"},      {"Reduce CR/LF to LF", "CRLFToLF"},
    {"Optimize script blocks", "OptimizeScripts"}, {"Optimize style sheets", "OptimizeStyleSheets"},
};
// Row 2, "Optimize line lengths": the wrap limit controls are enabled only while it is checked.
constexpr int kLinesItem = 2;

constexpr ListItem kScriptItems[] = {
    {"Strip unneeded spaces, tabs", "ScriptSpaces"},
    {"Strip unneeded line breaks", "ScriptLines"},
    {"Strip comments", "ScriptComments"},
    {"Replace CR/LFs with LFs", "ScriptEOLs"},
    {"Compress embedded ASP script blocks", "ASPBlocks"},
};

// The engine's presets of "Tag Options" alone.
constexpr uint8_t kSafeTagPreset = 18;
// Both presets are handed to WriteSwitchTemplate with the option file path, and AfterPreset then
// brings the rest back in line.
constexpr uint8_t kMaximumTagPreset = 19;

// Widths below this are not stored: the engine then uses its own default.
constexpr int kMinimumWrap = 30;
// Upper bound of the step buttons only; the four-digit field lets typing reach the same value.
constexpr int kMaximumWrap = 9999;
// Each click of + or - changes the width by this many characters.
constexpr int kWrapStep = 5;
// Shown when the file holds no width of at least kMinimumWrap. It is only text in the field and is
// stored only if the field is later committed.
const char* const kDefaultWrap = "255";

// Help contexts of the five pages in page order. ShowPage picks one, and the Help button passes on
// the current one.
constexpr int kTagHelp = 420000;
constexpr int kEntityHelp = 421000;
constexpr int kFontHelp = 421500;
constexpr int kFineHelp = 422000;
constexpr int kScriptHelp = 423000;

// The Next button's caption on every page except the last, where kClose replaces it.
const char* const kNext = "&Next >";
const char* const kClose = "&Close";

// The path is taken from AppSettings on each call, so every read and write uses the current
// setting.
std::string OptionFile() {
  return NativePath(AppSettings.OptionSource).toStdString();
}

// A key's value as a number: 0 when it is missing or no number.
int ReadOption(const char* section, const char* key) {
  // A negative stored value is returned as it is; callers treat only values above zero as on.
  return platform::GetProfileInt(OptionFile(), section, key, 0);
}

QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  // Auto-default is off so that Enter does not press whichever button has the focus.
  button->setAutoDefault(false);
  return button;
}

QLabel* MakeLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Plain text, so captions with angle brackets such as "<B>" show as written instead of being
  // read as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A page: its title in large type, its explanation, then its controls.
QVBoxLayout* PageLayout(QWidget* page, const char* title, const char* text) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 4, 4, 4);
  QLabel* heading = MakeLabel(QLatin1String(title), page);
  QFont font = heading->font();
  // The heading is 1.4 times the label's default point size, in bold.
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setBold(true);
  heading->setFont(font);
  layout->addWidget(heading);
  QLabel* explanation = MakeLabel(QLatin1String(text), page);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  return layout;
}

controls::CheckListBox* MakeList(const char* name, QWidget* parent) {
  auto* list = new controls::CheckListBox(parent);
  list->setObjectName(QLatin1String(name));
  list->SetPixelsPerInch(Services().display->LogicalDpiX());
  return list;
}

// The picture at the left: a page of markup shrinking into a smaller one.
QPixmap AssistantPicture() {
  // A fixed 135 by 324 picture. The gradient fill below covers the whole pixmap before anything
  // else is drawn.
  QPixmap picture(135, 324);
  QPainter painter(&picture);
  QLinearGradient sky(0, 0, 0, picture.height());
  sky.setColorAt(0, QColor(0, 48, 112));
  sky.setColorAt(1, QColor(0, 120, 136));
  painter.fillRect(picture.rect(), sky);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  // From top to bottom: a white page with dark text lines, a white arrow pointing down, a smaller
  // yellow page, then "<B>" in white.
  painter.drawRect(20, 36, 80, 104);
  painter.setPen(QPen(QColor(0, 0, 128), 2));
  for (int y = 48; y < 132; y += 10) painter.drawLine(28, y, y % 20 ? 92 : 70, y);
  painter.setPen(QPen(Qt::white, 3));
  painter.drawLine(60, 150, 60, 178);
  painter.drawLine(50, 168, 60, 178);
  painter.drawLine(70, 168, 60, 178);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(QColor(255, 255, 176));
  painter.drawRect(36, 190, 48, 52);
  painter.setPen(QPen(QColor(128, 0, 0), 2));
  for (int y = 200; y < 236; y += 9) painter.drawLine(42, y, 78, y);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(20);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 256, picture.width(), 40), Qt::AlignCenter, QStringLiteral("<B>"));
  return picture;
}

}  // namespace

WizTagOpts::WizTagOpts(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("WizTagOpts"));
  setWindowTitle(QStringLiteral("WebBrevix compression options assistant"));
  setWindowIcon(QApplication::windowIcon());
  BuildWidgets();
  // Read once here, so a later change of AppSettings.CloseOnEscape does not affect a dialog that
  // is already open.
  close_on_escape_ = AppSettings.CloseOnEscape;
  ApplyBoldRule(this);

  // Every loader runs before ready_ is set. The toggled and idToggled handlers that check ready_
  // therefore write nothing for the values set here, and the loaders write those values
  // themselves.
  LoadTagPage();
  LoadEntityPage();
  LoadFontPage();
  LoadFinePage();
  LoadScriptPage();
  ready_ = true;
  // The first page, without the help context a page change would set.
  pages_->setCurrentWidget(pWiz1_);
  bBack_->setEnabled(false);
  bNext_->setText(QLatin1String(kNext));
  help_context_ = kTagHelp;

  // With the layout's fixed size constraint, adjustSize sizes the dialog to what its pages need.
  // The dialog is then centred over the main window.
  adjustSize();
  CenterOverMainForm(MainWindowWidget(), this);
}

WizTagOpts::~WizTagOpts() = default;

void WizTagOpts::BuildWidgets() {
  // The framed panel at the left, which holds the picture.
  auto* Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(1);
  auto* Image1 = new QLabel(Panel1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(AssistantPicture());
  auto* picture = new QVBoxLayout(Panel1);
  picture->setContentsMargins(1, 1, 1, 1);
  picture->addWidget(Image1);

  pages_ = new QStackedWidget(this);
  pWiz1_ = BuildTagPage();
  pWiz1a_ = BuildEntityPage();
  pWiz1b_ = BuildFontPage();
  pWiz2_ = BuildFinePage();
  pWiz3_ = BuildScriptPage();
  // The stack order matches the page order, but pages are told apart by pointer, never by stack
  // index.
  for (QWidget* page : {pWiz1_, pWiz1a_, pWiz1b_, pWiz2_, pWiz3_}) pages_->addWidget(page);
  // A fixed width, so the explanations wrap to the same width on every page.
  pages_->setFixedWidth(335);

  auto* top = new QHBoxLayout;
  top->addWidget(Panel1, 0, Qt::AlignTop);
  top->addWidget(pages_, 1);

  HintsOn_ = new QCheckBox(QStringLiteral("&Hints"), this);
  HintsOn_->setObjectName(QStringLiteral("HintsOn"));
  HintsOn_->setToolTip(QString::fromLatin1(HintsCheckBoxHint));
  // The box starts from the global hint setting and changes that setting as soon as it is toggled,
  // not on closing.
  HintsOn_->setChecked(HintsEnabled());
  bHelp_ = MakeButton(QStringLiteral("H&elp"), "bHelp", this);
  bBack_ = MakeButton(QStringLiteral("< &Back"), "bBack", this);
  bNext_ = MakeButton(QLatin1String(kNext), "bNext", this);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(HintsOn_);
  bottom->addStretch(1);
  bottom->addWidget(bHelp_);
  bottom->addSpacing(12);
  bottom->addWidget(bBack_);
  bottom->addWidget(bNext_);

  auto* rule = new QFrame(this);
  rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(rule);
  layout->addLayout(bottom);
  // SetFixedSize makes the dialog exactly its layout's size hint, so it cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  bHelp_->setToolTip(QStringLiteral("Explains the options of this page."));
  bBack_->setToolTip(QStringLiteral("Goes back to the previous page."));
  bNext_->setToolTip(QStringLiteral("Goes on to the next page; closes the assistant on the last."));

  connect(HintsOn_, &QCheckBox::toggled, this, [](bool on) { SetHintsEnabled(on); });
  // help_context_ is read at click time, so the help matches whichever page ShowPage set last.
  connect(bHelp_, &QPushButton::clicked, this, [this] { ShowHelpContext(this, help_context_); });
  connect(bBack_, &QPushButton::clicked, this, &WizTagOpts::BackClicked);
  connect(bNext_, &QPushButton::clicked, this, &WizTagOpts::NextClicked);
}

QWidget* WizTagOpts::BuildTagPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pWiz1"));
  QVBoxLayout* layout =
      PageLayout(page, "Tag replacement/removal options",
                 "Specify the tag replacement options you want to use as WebBrevix defaults. "
                 "High-risk options (may slightly alter document appearance) are marked with ** "
                 "(two asterisks).");
  QLabel* label = MakeLabel(QStringLiteral("&Tag/element compression options:"), page);
  HOpt_ = MakeList("HOpt", page);
  HOpt_->SetIntegralHeight(false);
  // Eight rows plus the frame on both sides. Integral height is off, so the list can grow past
  // that through its stretch factor.
  HOpt_->setMinimumHeight(8 * HOpt_->ItemHeight() + 2 * HOpt_->frameWidth());
  HOpt_->setToolTip(QStringLiteral(
      "This area lists all available tag replacement and removal options. Check each option you "
      "wish to apply to your files, or uncheck the options you don't want. Help for each option "
      "is available from WebBrevix's helpfile."));
  label->setBuddy(HOpt_);
  Picksafe_ = MakeButton(QStringLiteral("Select &safe options"), "Picksafe", page);
  Picksafe_->setToolTip(QStringLiteral(
      "This checks off only those options which are highly unlikely to create incompatibilities "
      "with external editors, HTML parsing software, browsing of source code, etc., but it also "
      "greatly reduces the compression factor."));
  Pickmax_ = MakeButton(QStringLiteral("Select &all options"), "Pickmax", page);
  Pickmax_->setToolTip(QStringLiteral(
      "This allows you to fast-select all non-intrusive options on the list so that you can tune "
      "the list of compression options by DEselecting the options you don't want. In most cases "
      "there will be one or two options which will be inappropriate to your needs."));
  auto* presets = new QHBoxLayout;
  presets->addWidget(Picksafe_);
  presets->addWidget(Pickmax_);
  presets->addStretch(1);
  layout->addSpacing(6);
  layout->addWidget(label);
  layout->addWidget(HOpt_, 1);
  layout->addLayout(presets);

  // Each row change is written to the file at once through TagItemChanged.
  connect(HOpt_, &controls::CheckListBox::StateChanged, this, &WizTagOpts::TagItemChanged);
  connect(Picksafe_, &QPushButton::clicked, this, &WizTagOpts::SafeClicked);
  connect(Pickmax_, &QPushButton::clicked, this, &WizTagOpts::MaximumClicked);
  return page;
}

QWidget* WizTagOpts::BuildEntityPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pWiz1a"));
  QVBoxLayout* layout = PageLayout(
      page, "Character entity options",
      "Select the character entity options appropriate to the needs of the current web.");
  layout->addSpacing(6);

  // One choice, multi-line radios included.
  entity_choice_ = new QButtonGroup(this);
  struct Choice {
    const char* name;
    const char* caption;
    bool multi_line;
    const char* hint;
  };
  // A doubled "&&" shows a literal ampersand, because a single "&" marks the shortcut letter. The
  // multi_line entries contain a line break and use the multi-line radio control.
  const Choice choices[] = {
      {"NoStd", "&Optimize (not standardize) all char. entities", false,
       "When checked, this will compress all character entities to the shortest possible length "
       "regardless of the ISO-8859-1 compatibility of the resulting entity. Recommended only when "
       "ISO compliance is not required in your web."},
      {"NoExcept", "Standardize all entities; no exceptions", false, nullptr},
      {"SingleQ", "Standardize all except &quote characters", false, nullptr},
      {"NoSpcs", "Standardize all except non-breaking spaces (&&nbsp;)", true,
       "The &nbsp; entity is used by many authors for special formatting tricks. If you don't use "
       "it this way, compressing this character could save you a lot of data if your authoring "
       "tool uses &nbsp; in places where it should be using standard space characters."},
      {"NoNeither", "Standardize all except quotes and &&nbsp;'s", false,
       "See the hints for the above two options."},
      {"StdSpaces", "&Compress &&nbsp;'s and quotes only\n(don't compress other entities)", true,
       "This is a \"lite\" option which ignores all your character entities except &nbsp; and "
       "&quot;. All other entities are left exactly as authored. These are the two most blatant "
       "offenders in terms of adding excess bloat to an HTML document."},
  };
  // Each radio's id is its entity level.
  int level = 0;
  for (const Choice& choice : choices) {
    QRadioButton* radio = nullptr;
    if (choice.multi_line)
      radio = new controls::MultiRadioButton(QLatin1String(choice.caption), page);
    else
      radio = new QRadioButton(QLatin1String(choice.caption), page);
    radio->setObjectName(QLatin1String(choice.name));
    if (choice.hint != nullptr) radio->setToolTip(QLatin1String(choice.hint));
    // Ids run from 0 to 5 in table order, so "Standardize all except non-breaking spaces" is level
    // 3. LoadEntityPage looks up its radio by the stored level.
    entity_choice_->addButton(radio, level++);
    layout->addWidget(radio);
  }

  layout->addSpacing(8);
  ISOTag_ = new controls::MultiCheckBox(
      QStringLiteral("&Insure ISO-8859-1 specification in document\n(add META tag if needed)"),
      page);
  ISOTag_->setObjectName(QStringLiteral("ISOTag"));
  ISOTag_->setToolTip(QStringLiteral(
      "In order to insure that ISO-8859-1 equivalents are all recognized and treated properly by "
      "all browsers, a <META> tag needs to be added to the document. This tag is not needed by "
      "Internet Explorer and Netscape Navigator."));
  layout->addWidget(ISOTag_);
  layout->addStretch(1);

  // Changes apply however they are made (click, key, assistive tool); the
  // loaders write what they set themselves.
  connect(entity_choice_, &QButtonGroup::idToggled, this, [this](int chosen, bool checked) {
    // Only the radio being checked writes. The radio losing its check in the same switch reports
    // checked as false and is ignored, so each switch writes one level.
    if (ready_ && checked) WriteStandardizeChars(chosen);
  });
  connect(ISOTag_, &QCheckBox::toggled, this, [this](bool on) {
    if (ready_) Write(kFineTuning, "UseISOTag", on ? "1" : "0");
  });
  return page;
}

QWidget* WizTagOpts::BuildFontPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pWiz1b"));
  QVBoxLayout* layout = PageLayout(
      page, "Font tag compression options",
      "Specify the font tag compression options you want to use as WebBrevix defaults. Use the "
      "online help as a guide to selecting appropriate settings. (Currently only the one option "
      "is available.)");
  layout->addSpacing(6);
  layout->addWidget(
      MakeLabel(QStringLiteral("Netscape-/Internet Explorer-specific options:"), page));
  NSMS_ =
      new controls::MultiCheckBox(QStringLiteral("&Use <BIG>/<SMALL> tags where applicable"), page);
  NSMS_->setObjectName(QStringLiteral("NSMS"));
  NSMS_->setToolTip(QStringLiteral(
      "When checked, all font tags that increase or decrease the current font by one size will be "
      "converted to <BIG></BIG> and <SMALL></SMALL> tagsets. This significantly reduces file size "
      "but produces compatibility problems with non-Netscape/non-MSIE browsers."));
  layout->addWidget(NSMS_);
  layout->addStretch(1);
  connect(NSMS_, &QCheckBox::toggled, this, [this](bool on) {
    // Written as "1" or "0" once loading is over; loading itself writes only the checked case.
    if (ready_) Write(kTagOptions, "MSNSonly", on ? "1" : "0");
  });
  return page;
}

QWidget* WizTagOpts::BuildFinePage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pWiz2"));
  QVBoxLayout* layout = PageLayout(
      page, "File fine tuning options",
      "Select the compression options to apply to the non-HTML characteristics of this web:");
  QLabel* label = MakeLabel(QStringLiteral("&Document fine tuning options:"), page);
  Fineopt_ = MakeList("Fineopt", page);
  Fineopt_->SetIntegralHeight(false);
  Fineopt_->setMinimumHeight(8 * Fineopt_->ItemHeight() + 2 * Fineopt_->frameWidth());
  Fineopt_->setToolTip(QStringLiteral(
      "Check the options on this list which you want to apply as defaults for WebBrevix "
      "compression. These options do not affect the HTML content, but they can dramatically "
      "affect the browsability and loadability of a document in a particular application."));
  label->setBuddy(Fineopt_);

  lWraplimit_ = MakeLabel(QStringLiteral("&Word wrap limit (max. chars. per line):"), page);
  lWraplimit_->setObjectName(QStringLiteral("lWraplimit"));
  // Free typing of up to four digits: the text is stored as typed, so a
  // number box that reformats ("0100" to 100) or clamps (25 to 30) will not do.
  WrapLimit_ = new QLineEdit(page);
  WrapLimit_->setObjectName(QStringLiteral("WrapLimit"));
  // The maximum length and the validator together allow zero to four digits, empty included.
  // CommitWrapLimit deals with empty and short values.
  WrapLimit_->setMaxLength(4);
  WrapLimit_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,4}")), WrapLimit_));
  WrapLimit_->setAlignment(Qt::AlignRight);
  // Room for five digits plus some padding, a little wider than the four digits allowed.
  WrapLimit_->setFixedWidth(WrapLimit_->fontMetrics().horizontalAdvance(QStringLiteral("99999")) +
                            12);
  WrapLimit_->setToolTip(QStringLiteral(
      "This allows you to define a custom line length for HTML content. We don't recommend line "
      "lengths shorter than 70 characters (results in file bloat) or longer than 255 characters "
      "(results in loadability problems in many editors)."));
  // The dialog's eventFilter watches this field for focus loss and stores its text then.
  WrapLimit_->installEventFilter(this);
  lWraplimit_->setBuddy(WrapLimit_);
  // The step buttons belong to the field: they leave the focus in it, so
  // the value is stored when the user leaves the field, as with typing.
  WrapLimitUp_ = MakeButton(QStringLiteral("+"), "WrapLimitUp", page);
  WrapLimitDown_ = MakeButton(QStringLiteral("-"), "WrapLimitDown", page);
  // NoFocus keeps the focus where it was, and StepWrapLimit moves it into the field itself. Each
  // button is made as wide as the field is high.
  for (QPushButton* step : {WrapLimitUp_, WrapLimitDown_}) {
    step->setFocusPolicy(Qt::NoFocus);
    step->setFixedWidth(WrapLimit_->sizeHint().height());
  }
  WrapLimitUp_->setToolTip(QStringLiteral("Makes the line length 5 characters longer."));
  WrapLimitDown_->setToolTip(QStringLiteral("Makes the line length 5 characters shorter."));
  WrapLimitUp_->setAccessibleName(QStringLiteral("Word wrap limit up"));
  WrapLimitDown_->setAccessibleName(QStringLiteral("Word wrap limit down"));
  auto* wrap = new QHBoxLayout;
  wrap->setSpacing(2);
  wrap->addWidget(WrapLimit_);
  wrap->addWidget(WrapLimitDown_);
  wrap->addWidget(WrapLimitUp_);
  wrap->addStretch(1);

  layout->addSpacing(6);
  layout->addWidget(label);
  layout->addWidget(Fineopt_, 1);
  layout->addWidget(lWraplimit_);
  layout->addLayout(wrap);

  connect(Fineopt_, &controls::CheckListBox::StateChanged, this, &WizTagOpts::FineItemChanged);
  connect(WrapLimitUp_, &QPushButton::clicked, this, [this] { StepWrapLimit(kWrapStep); });
  connect(WrapLimitDown_, &QPushButton::clicked, this, [this] { StepWrapLimit(-kWrapStep); });
  return page;
}

QWidget* WizTagOpts::BuildScriptPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pWiz3"));
  QVBoxLayout* layout =
      PageLayout(page, "Script compression options",
                 "Select the compression options to apply to script blocks found in your HTML "
                 "documents. These options are only executed when script compression is enabled.");
  QLabel* label = MakeLabel(QStringLiteral("&Script block compression options:"), page);
  SOpt_ = MakeList("SOpt", page);
  // Whole rows: five of them, so the box keeps the height it is given.
  SOpt_->setFixedHeight(5 * SOpt_->ItemHeight() + 2 * SOpt_->frameWidth());
  SOpt_->setToolTip(QStringLiteral(
      "The options list shows all available options for compressing script blocks (Java/VB "
      "Script, ASP and style sheet information) in your HTML documents. For more information on "
      "the specific options available here, consult the online help."));
  label->setBuddy(SOpt_);
  layout->addSpacing(6);
  layout->addWidget(label);
  layout->addWidget(SOpt_);
  layout->addStretch(1);
  connect(SOpt_, &controls::CheckListBox::StateChanged, this, &WizTagOpts::ScriptItemChanged);
  return page;
}

// Loading sets list items without events and writes nothing for them. The
// check boxes and radio buttons, though, write back what they show, as a
// user's click would: a level, the ISO tag and the font tag option.
void WizTagOpts::LoadTagPage() {
  // The list is new from BuildTagPage, so after this loop it holds exactly one row per entry.
  // Items().Count() then equals the array length, and kTagItems[i] stays in range.
  for (const ListItem& item : kTagItems) HOpt_->Items().Add(QLatin1String(item.caption));
  for (int i = 0; i < HOpt_->Items().Count(); ++i) {
    // Only values above zero check a row. A missing, zero or negative key leaves the row
    // unchecked, and nothing is written for it.
    if (ReadOption(kTagOptions, kTagItems[i].key) > 0) HOpt_->SetState(i, CheckState::kChecked);
  }
}

void WizTagOpts::LoadEntityPage() {
  const int level = ReadOption(kFineTuning, "StandardizeChars");
  // button() returns null for a level with no radio, such as a stored 7 or -1. No radio is then
  // checked and nothing is written.
  if (QAbstractButton* radio = entity_choice_->button(level)) {
    radio->setChecked(true);
    WriteStandardizeChars(level);
  }
  // An unset or zero value leaves the box unchecked and writes nothing.
  if (ReadOption(kFineTuning, "UseISOTag") > 0) {
    ISOTag_->setChecked(true);
    Write(kFineTuning, "UseISOTag", QStringLiteral("1"));
  }
}

void WizTagOpts::LoadFontPage() {
  if (ReadOption(kTagOptions, "MSNSOnly") > 0) {
    NSMS_->setChecked(true);
    Write(kTagOptions, "MSNSonly", QStringLiteral("1"));
  }
}

void WizTagOpts::LoadFinePage() {
  for (const ListItem& item : kFineItems) Fineopt_->Items().Add(QLatin1String(item.caption));
  for (int i = 0; i < Fineopt_->Items().Count(); ++i) {
    if (ReadOption(kFineTuning, kFineItems[i].key) > 0) Fineopt_->SetState(i, CheckState::kChecked);
  }
  const int width = ReadOption(kFineTuning, "WordWrap");
  // A stored 80 shows "80", while a stored 25, a 0 or a missing key shows "255". Only the field
  // text changes here; nothing is written until the field is committed.
  WrapLimit_->setText(width >= kMinimumWrap ? QString::number(width) : QLatin1String(kDefaultWrap));
  // The wrap controls follow the "Optimize line lengths" row that was just loaded.
  EnableWrapLimit();
}

void WizTagOpts::LoadScriptPage() {
  for (const ListItem& item : kScriptItems) SOpt_->Items().Add(QLatin1String(item.caption));
  for (int i = 0; i < SOpt_->Items().Count(); ++i) {
    if (ReadOption(kScriptOptions, kScriptItems[i].key) > 0)
      SOpt_->SetState(i, CheckState::kChecked);
  }
}

QString WizTagOpts::CurrentPage() const {
  // Returns the object name given by the builders, for example "pWiz2" for the fine tuning page.
  return pages_->currentWidget()->objectName();
}

bool WizTagOpts::EntityPageWanted() const {
  // Read from the list at the time of the call, so checking or unchecking the row on the first
  // page changes the route at once.
  return HOpt_->State(kEntityItem) == CheckState::kChecked;
}

bool WizTagOpts::FontPageWanted() const {
  return HOpt_->State(kFontItem) == CheckState::kChecked;
}

void WizTagOpts::ShowPage(QWidget* page) {
  // A width still being typed is kept when its page goes away under it.
  if (pages_->currentWidget() == pWiz2_ && page != pWiz2_ && focusWidget() == WrapLimit_)
    CommitWrapLimit();
  pages_->setCurrentWidget(page);
  // Back is disabled only on the first page, which has no branch in BackClicked.
  bBack_->setEnabled(page != pWiz1_);
  // Next reads Close on the script page, where NextClicked ends the dialog.
  bNext_->setText(QLatin1String(page == pWiz3_ ? kClose : kNext));
  if (page == pWiz1_) help_context_ = kTagHelp;
  if (page == pWiz1a_) help_context_ = kEntityHelp;
  if (page == pWiz1b_) help_context_ = kFontHelp;
  if (page == pWiz2_) help_context_ = kFineHelp;
  if (page == pWiz3_) help_context_ = kScriptHelp;
}

// The forward route runs from the first page to the entity page if row 13 is checked, then to the
// font page if row 17 is checked, then to fine tuning and script. With only row 17 checked, Next
// goes pWiz1, pWiz1b, pWiz2, pWiz3. Next on pWiz3 closes the dialog as accepted.
void WizTagOpts::NextClicked() {
  QWidget* shown = pages_->currentWidget();
  if (shown == pWiz3_) {
    done(QDialog::Accepted);
  } else if (shown == pWiz2_) {
    ShowPage(pWiz3_);
  } else if (shown == pWiz1b_) {
    ShowPage(pWiz2_);
  } else if (shown == pWiz1a_) {
    ShowPage(FontPageWanted() ? pWiz1b_ : pWiz2_);
  } else {
    // Reached from the first page.
    ShowPage(EntityPageWanted() ? pWiz1a_ : FontPageWanted() ? pWiz1b_ : pWiz2_);
  }
}

// Mirrors NextClicked and skips the same pages; on the first page it does nothing. From pWiz2,
// with row 13 checked and row 17 unchecked, Back goes to pWiz1a.
void WizTagOpts::BackClicked() {
  QWidget* shown = pages_->currentWidget();
  if (shown == pWiz1a_) {
    ShowPage(pWiz1_);
  } else if (shown == pWiz1b_) {
    ShowPage(EntityPageWanted() ? pWiz1a_ : pWiz1_);
  } else if (shown == pWiz2_) {
    ShowPage(FontPageWanted() ? pWiz1b_ : EntityPageWanted() ? pWiz1a_ : pWiz1_);
  } else if (shown == pWiz3_) {
    ShowPage(pWiz2_);
  }
}

void WizTagOpts::TagItemChanged(int index, CheckState state) {
  // Rows outside the key table are ignored instead of indexing past its end.
  if (index < 0 || index >= static_cast<int>(std::size(kTagItems))) return;
  Write(kTagOptions, kTagItems[index].key,
        state == CheckState::kChecked ? QStringLiteral("1") : QStringLiteral("0"));
}

void WizTagOpts::FineItemChanged(int index, CheckState state) {
  if (index < 0 || index >= static_cast<int>(std::size(kFineItems))) return;
  Write(kFineTuning, kFineItems[index].key,
        state == CheckState::kChecked ? QStringLiteral("1") : QStringLiteral("0"));
  // Toggling the "Optimize line lengths" row enables or disables the wrap controls at once.
  if (index == kLinesItem) EnableWrapLimit();
}

void WizTagOpts::ScriptItemChanged(int index, CheckState state) {
  if (index < 0 || index >= static_cast<int>(std::size(kScriptItems))) return;
  Write(kScriptOptions, kScriptItems[index].key,
        state == CheckState::kChecked ? QStringLiteral("1") : QStringLiteral("0"));
}

void WizTagOpts::SafeClicked() {
  // Only this preset asks first. Any answer other than Yes leaves the list and the file as they
  // were.
  const int answer = Services().messages->Show(
      this, QStringLiteral("About to reset all options"),
      QStringLiteral("Reset all options to the \"safe\" optimization set?"), BoxIcon::kQuestion,
      BoxButtons::kYesNo);
  if (answer != kAnswerYes) return;
  for (int i = 0; i < HOpt_->Items().Count(); ++i) {
    // Rows 9 (empty tag pairs), 13 (character entities) and 16 (color attributes) are checked, and
    // every other row is cleared.
    const bool on = i == 9 || i == kEntityItem || i == 16;
    HOpt_->SetState(i, on ? CheckState::kChecked : CheckState::kUnchecked);
  }
  // The list only shows the preset. The file's tag options are written by WriteSwitchTemplate from
  // the preset number, not row by row.
  WriteSwitchTemplate(NativePath(AppSettings.OptionSource).constData(), kSafeTagPreset);
  AfterPreset();
}

void WizTagOpts::MaximumClicked() {
  for (int i = 0; i < HOpt_->Items().Count(); ++i) {
    // Every row is checked except rows 8 and 14, the two marked ** as high-risk.
    const bool on = i != 8 && i != 14;
    HOpt_->SetState(i, on ? CheckState::kChecked : CheckState::kUnchecked);
  }
  WriteSwitchTemplate(NativePath(AppSettings.OptionSource).constData(), kMaximumTagPreset);
  AfterPreset();
}

// The presets write "Tag Options" but know nothing of the assistant's own
// entity item, and they turn the font tag option off: the screen and the
// file are brought back in line, so the next opening shows the same pages.
void WizTagOpts::AfterPreset() {
  // Row 13 is written from the list, where both preset loops leave it checked.
  Write(kTagOptions, kTagItems[kEntityItem].key,
        EntityPageWanted() ? QStringLiteral("1") : QStringLiteral("0"));
  // The box follows the file here; it does not write it back.
  ready_ = false;
  // ready_ is cleared only around this line, so the NSMS_ toggled handler skips its write.
  NSMS_->setChecked(ReadOption(kTagOptions, "MSNSOnly") > 0);
  ready_ = true;
}

void WizTagOpts::WriteStandardizeChars(int level) {
  // The level is the radio's id, 0 to 5, written as a decimal string.
  Write(kFineTuning, "StandardizeChars", QString::number(level));
}

void WizTagOpts::StepWrapLimit(int step) {
  // The step buttons take no focus, so the field is given the focus here. The stepped value is
  // then stored when the field loses focus, not by this call.
  WrapLimit_->setFocus(Qt::OtherFocusReason);
  // Empty or unparsable text counts as 0. For example, "" + 5 gives 5, raised to 30; "27" - 5
  // gives 22, also raised to 30; "9998" + 5 gives 10003, cut to 9999.
  const int width = WrapLimit_->text().toInt() + step;
  WrapLimit_->setText(QString::number(qBound(kMinimumWrap, width, kMaximumWrap)));
}

void WizTagOpts::CommitWrapLimit() {
  const QString text = WrapLimit_->text();
  // The text is stored as typed; a width the engine would not take leaves
  // the engine its default.
  if (!text.isEmpty() && text.toInt() >= kMinimumWrap)
    Write(kFineTuning, "WordWrap", text);
  else
    Write(kFineTuning, "WordWrap", QString());
}

void WizTagOpts::EnableWrapLimit() {
  const bool on = Fineopt_->State(kLinesItem) == CheckState::kChecked;
  // The casts give the initializer list one element type for the different widget pointers.
  for (QWidget* widget :
       {static_cast<QWidget*>(lWraplimit_), static_cast<QWidget*>(WrapLimit_),
        static_cast<QWidget*>(WrapLimitUp_), static_cast<QWidget*>(WrapLimitDown_)})
    widget->setEnabled(on);
}

void WizTagOpts::Write(const char* section, const char* key, const QString& value) {
  const std::string file = OptionFile();
  // An empty value deletes the key instead of writing an empty string; this is how CommitWrapLimit
  // clears WordWrap.
  const bool written = value.isEmpty()
                           ? platform::DeleteProfileKey(file, section, key)
                           : platform::WriteProfileString(file, section, key, value.toStdString());
  // The method stops here on success, or on a failure this dialog has already reported.
  if (written || write_failure_reported_) return;
  // Said once: the same cause fails every later write too.
  write_failure_reported_ = true;
  // An error box with OK only, naming the path as AppSettings holds it.
  Services().messages->Show(
      this, QStringLiteral("Options not saved"),
      QStringLiteral("WebBrevix could not write its settings file:\n%1\n\nThe options shown here "
                     "are not stored and will not be used.")
          .arg(AppSettings.OptionSource),
      BoxIcon::kError, BoxButtons::kOk);
}

bool WizTagOpts::eventFilter(QObject* watched, QEvent* event) {
  if (watched == WrapLimit_ && event->type() == QEvent::FocusOut) {
    // Another window taking the focus, or the field's own menu, is not
    // leaving the field.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) CommitWrapLimit();
  }
  // The event always goes on to the base class, so the field still handles its own focus loss.
  return QDialog::eventFilter(watched, event);
}

void WizTagOpts::done(int result) {
  // A width still being typed is stored before the dialog closes, whether it is accepted or
  // rejected.
  if (focusWidget() == WrapLimit_) CommitWrapLimit();
  // Hints are switched off on every close, whatever the Hints box shows.
  SetHintsEnabled(false);
  QDialog::done(result);
}

void WizTagOpts::reject() {
  // QDialog calls reject() for Esc. With close_on_escape_ set, Esc acts as Next: it moves one page
  // forward and closes only on the last page. Otherwise it closes the dialog at once as rejected.
  if (close_on_escape_)
    bNext_->click();
  else
    done(QDialog::Rejected);
}

void WizTagOpts::closeEvent(QCloseEvent* event) {
  // The close box closes on every page; QDialog's own handler would go
  // through reject(), which is Esc's rule.
  event->accept();
  done(QDialog::Rejected);
}

}  // namespace app
