/*
 * Builds the confirmation dialog shown before a compression and ties each of its boxes directly to
 * one AppSettings field. The constructor builds the widgets, fills them from AppSettings and sets
 * the enabled states, and only then sets ready_. Because of that order, the toggled handlers
 * connected in BuildWidgets ignore the filling and apply each later change at once. Continue
 * accepts and Cancel rejects, but no code here puts back a setting already changed, so a change
 * made before Cancel stays in AppSettings.
 */
#include "confirm_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app_settings.h"
#include "multi_line_buttons.h"
#include "services.h"
#include "utilities.h"
#include "window_support.h"

namespace app {

namespace {

// Sets the object name and returns the same pointer, so a widget can be created and named in one
// expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// Plain text makes any markup characters show as written, and word wrap lets the label follow the
// dialog's width.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// Shifts the control 20 pixels right to show that it depends on the control above it. The stretch
// factor 1 gives it the rest of the row's width.
QHBoxLayout* Indented(QWidget* control) {
  auto* row = new QHBoxLayout;
  row->addSpacing(20);
  row->addWidget(control, 1);
  return row;
}

// With auto-default off, a button does not become the default when it has focus, so Enter goes
// only to the button that is made default explicitly.
QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = Named(new QPushButton(text, parent), name);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

Optconfirm::Optconfirm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Optconfirm"));
  setWindowTitle(QStringLiteral("WebBrevix ready to optimize..."));
  // Only a title bar and a close box: the custom hint removes the minimize and maximize buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(QApplication::windowIcon());
  BuildWidgets();
  ApplyBoldRule(this);

  // The toggled signals these calls fire arrive while ready_ is still false, so they change
  // nothing. DetReport shows the opposite of BriefReport.
  MakeReport_->setChecked(AppSettings.OutputReport);
  DetReport_->setChecked(!AppSettings.BriefReport);
  cAppend_->setChecked(AppSettings.AppendReports);
  (AppSettings.CompressSource ? rOverwrite_ : rCopy_)->setChecked(true);
  cBackup_->setChecked(AppSettings.CreateBackup);
  cOverwritePrompt_->setChecked(AppSettings.OverwritePrompt);
  // Called directly because the handlers that would otherwise call it are still inactive.
  UpdateEnabling();
  ready_ = true;

  // The wrapping check box needs the height that goes with the width.
  const int width = sizeHint().width();
  // Taking the larger of the two heights keeps the plain size hint whenever the wrapped text fits
  // in less.
  resize(width, qMax(sizeHint().height(), layout()->totalHeightForWidth(width)));
  CenterOverMainForm(MainWindowWidget(), this);
}

Optconfirm::~Optconfirm() = default;

void Optconfirm::BuildWidgets() {
  auto* heading = PlainLabel(QStringLiteral("Current compression options:"), this);
  QFont bold = heading->font();
  bold.setBold(true);
  // The heading is bold and 25% larger than the dialog's font.
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  heading->setFont(bold);
  auto* note = PlainLabel(
      QStringLiteral("Options changed from this dialog will apply only to this session. These "
                     "options are only saved to WebBrevix.ini when set from the user options "
                     "assistant."),
      this);

  MakeReport_ = Named(new QCheckBox(QStringLiteral("Report output enabled"), this), "MakeReport");
  DetReport_ = Named(new QCheckBox(QStringLiteral("Detailed reports enabled"), this), "DetReport");
  cAppend_ =
      Named(new QCheckBox(QStringLiteral("Next report will be appended to existing report"), this),
            "cAppend");
  rOverwrite_ =
      Named(new QRadioButton(QStringLiteral("Compression overwrites existing documents"), this),
            "rOverwrite");
  rCopy_ =
      Named(new QRadioButton(
                QStringLiteral("Compressed files are saved to specified output directory"), this),
            "rCopy");
  // The group makes the two radios exclusive, so exactly one target choice is checked.
  target_choice_ = new QButtonGroup(this);
  target_choice_->addButton(rOverwrite_);
  target_choice_->addButton(rCopy_);
  cBackup_ = Named(new QCheckBox(QStringLiteral("Create backup copy of original document"), this),
                   "cBackup");
  // The long caption goes in a MultiCheckBox, the box whose wrapped height the constructor's
  // resize allows for.
  cOverwritePrompt_ = Named(
      new controls::MultiCheckBox(QStringLiteral("&Prompt before overwriting either an existing "
                                                 "backup or the original copy of a document"),
                                  this),
      "cOverwritePrompt");
  bOK_ = MakeButton(QStringLiteral("&Continue"), "bOK", this);
  // Enter presses Continue.
  bOK_->setDefault(true);
  bCancel_ = MakeButton(QStringLiteral("C&ancel"), "bCancel", this);

  auto* reports = new QVBoxLayout;
  reports->addWidget(MakeReport_);
  reports->addLayout(Indented(DetReport_));
  reports->addLayout(Indented(cAppend_));
  auto* targets = new QVBoxLayout;
  targets->addWidget(rOverwrite_);
  // Backup sits under Overwrite because UpdateEnabling enables it only while the documents
  // themselves are overwritten.
  targets->addLayout(Indented(cBackup_));
  targets->addWidget(rCopy_);
  targets->addWidget(cOverwritePrompt_);
  auto* rule = new QFrame(this);
  rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bOK_);
  buttons->addWidget(bCancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(note);
  layout->addSpacing(6);
  layout->addLayout(reports);
  layout->addSpacing(6);
  layout->addLayout(targets);
  layout->addWidget(rule);
  layout->addLayout(buttons);

  // Every change of state applies, however it was made (a click, a key, an
  // assistive tool); filling the boxes (ready_ false) changes nothing. The
  // settings file is never written here: the changes hold for this run of
  // the program.
  connect(MakeReport_, &QCheckBox::toggled, this, [this](bool on) {
    if (!ready_) return;
    AppSettings.OutputReport = on;
    UpdateEnabling();
  });
  // The box reads "detailed", while the setting stores the opposite.
  connect(DetReport_, &QCheckBox::toggled, this, [this](bool detailed) {
    if (ready_) AppSettings.BriefReport = !detailed;
  });
  connect(cAppend_, &QCheckBox::toggled, this, [this](bool on) {
    if (ready_) AppSettings.AppendReports = on;
  });
  for (QRadioButton* radio : {rOverwrite_, rCopy_}) {
    // Both radios toggle; the one switched on applies the choice.
    connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
      // Example: clicking rCopy while rOverwrite is on fires rOverwrite toggled(false), which is
      // ignored, then rCopy toggled(true), which sets CompressSource to false.
      if (!ready_ || !checked) return;
      AppSettings.CompressSource = rOverwrite_->isChecked();
      UpdateEnabling();
    });
  }
  connect(cBackup_, &QCheckBox::toggled, this, [this](bool on) {
    if (ready_) AppSettings.CreateBackup = on;
  });
  connect(cOverwritePrompt_, &QCheckBox::toggled, this, [this](bool on) {
    if (ready_) AppSettings.OverwritePrompt = on;
  });
  connect(bOK_, &QPushButton::clicked, this, &QDialog::accept);
  // Cancel, like Esc and the close box, rejects: the main window then starts
  // nothing.
  connect(bCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Disabled boxes keep both their checks and their AppSettings values. They are only greyed while
// the choice they depend on is off.
void Optconfirm::UpdateEnabling() {
  DetReport_->setEnabled(MakeReport_->isChecked());
  cAppend_->setEnabled(MakeReport_->isChecked());
  cBackup_->setEnabled(rOverwrite_->isChecked());
}

}  // namespace app
