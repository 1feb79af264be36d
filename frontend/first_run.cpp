/*
 * Builds the welcome notice shown after a new install: a bold heading, a sunken rule, one wrapped
 * plain-text label per entry of a fixed paragraph table, and a centred OK button. Everything is
 * set up in the constructor, which also records in the settings that the program has been used.
 * The dialog therefore only needs to be created and shown.
 */
#include "first_run.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_settings.h"
#include "services.h"
#include "utilities.h"
#include "window_support.h"

namespace app {

namespace {

// Each entry becomes one label, named in table order Paragraph1 onward; adding an entry adds a
// label and needs no other change.
const char* const kParagraphs[] = {
    "This introductory message will only appear the first time the software is run after a new "
    "install. Please take the time to read it through completely.",
    "Since this is the first time you have run WebBrevix, we'd like to take a moment to point out "
    "some important features of the program. Because this program acts directly on the content "
    "of HTML documents, it is important that you recognize the limitations and risks involved in "
    "using the program.",
    "First of all, while WebBrevix comes ready to use with a preset selection of compression "
    "options and safety features, note that selection of certain features can have adverse "
    "effects on some types of HTML documents. Always make backups of documents before "
    "compressing!",
    "Also note that this is a tool designed both for casual authors and professional HTML "
    "developers. The helpfiles contain a wealth of technical data. You don't need to study the "
    "whole helpfile to use the program, but we strongly recommend browsing the introductory and "
    "how-to topics.",
    "Finally, if you come across a document that WebBrevix does not compress correctly, please "
    "report it to us and include a copy of the document, so that the problem can be found and "
    "fixed.",
};

}  // namespace

FirstTime::FirstTime(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FirstTime"));
  setWindowTitle(QStringLiteral("Welcome to WebBrevix"));
  // Customizing the hints down to just a title leaves a title bar without the close, minimize or
  // maximize buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  auto* heading =
      new QLabel(QStringLiteral("A few important notes about the application..."), this);
  heading->setTextFormat(Qt::PlainText);
  QFont bold = heading->font();
  bold.setBold(true);
  // Scales whatever size the label inherited, e.g. a 9-point font becomes 11.25 points.
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  heading->setFont(bold);
  auto* rule = new QFrame(this);
  rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(rule);
  int number = 0;
  for (const char* paragraph : kParagraphs) {
    auto* label = new QLabel(QString::fromUtf8(paragraph), this);
    // Pre-increment makes the names start at 1, so the five entries give Paragraph1 through
    // Paragraph5.
    label->setObjectName(QStringLiteral("Paragraph%1").arg(++number));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
  }

  // OK is both the default and the cancel button: Return and Esc close.
  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(QStringLiteral("bOK"));
  // With auto-default off, focus landing on another button cannot take the Return key away from
  // OK.
  ok->setAutoDefault(false);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addStretch();
  layout->addLayout(buttons);

  ApplyBoldRule(this);
  setMinimumWidth(460);
  // Sized after the minimum width is set, so the wrapped labels are laid out at 460 pixels or
  // more.
  adjustSize();
  // Centring comes after the final size is known; done before adjustSize, the dialog would sit
  // off-centre.
  CenterOverMainForm(MainWindowWidget(), this);

  // Recorded before the user reads a word: a notice closed in any way, or a
  // program that ends while it is up, must not show it again.
  ini::WriteBool("General Options", "UsedOnce", true);
}

FirstTime::~FirstTime() = default;

}  // namespace app
