#include "main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_settings.h"
#include "services.h"

namespace app {

MainMnu::MainMnu(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainMnu"));
  setWindowTitle(QStringLiteral("WebBrevix main menu"));
  SetMainWindowWidget(this);
  LoadSettings();

  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral("WebBrevix"), this);
  note->setTextFormat(Qt::PlainText);
  layout->addWidget(note);
  bQuit_ = new QPushButton(QStringLiteral("E&xit"), this);
  bQuit_->setObjectName(QStringLiteral("bQuit"));
  bQuit_->setAutoDefault(false);
  layout->addWidget(bQuit_);
  connect(bQuit_, &QPushButton::clicked, this, &QWidget::close);
}

MainMnu::~MainMnu() {
  if (MainWindowWidget() == this) SetMainWindowWidget(nullptr);
}

void MainMnu::closeEvent(QCloseEvent* event) {
  event->accept();
  // Dialogs hide the main window while they are open, so the program ends
  // when this window closes, not when the last visible one does.
  QCoreApplication::quit();
}

}  // namespace app
