#pragma once

// Drives the program's real save dialog the way a user types a name into
// it: once the dialog is up, the name goes into its file name box and Save
// is pressed. A dialog that refuses the name stays open; it is then
// cancelled and the refusal recorded.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <memory>

namespace fakes {

struct SaveDialogAnswer {
  bool shown = false;    // the dialog came up
  bool refused = false;  // it stayed open after Save and was cancelled
};

inline std::shared_ptr<SaveDialogAnswer> TypeIntoNextSaveDialog(const QString& name) {
  auto answer = std::make_shared<SaveDialogAnswer>();
  auto* poll = new QTimer(qApp);
  poll->setInterval(20);
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, tries, name] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      if (++*tries > 250) poll->deleteLater();
      return;
    }
    poll->stop();
    poll->deleteLater();
    answer->shown = true;
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit == nullptr) {
      dialog->reject();
      return;
    }
    edit->setText(name);
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    if (dialog->isVisible()) {
      answer->refused = true;
      dialog->reject();
    }
  });
  poll->start();
  return answer;
}

}  // namespace fakes
