#include "utilities.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QTemporaryDir>
#include <QWidget>
#include <limits>

#include "services.h"

namespace app {

QString FormatThousands(int64_t n) {
  // Unsigned, so that the most negative value has a magnitude.
  const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const QString digits = QString::number(magnitude);
  QString grouped;
  const qsizetype count = digits.size();
  for (qsizetype i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) grouped += QLatin1Char(',');
    grouped += digits[i];
  }
  return n < 0 ? QLatin1Char('-') + grouped : grouped;
}

bool IsLargeFonts() {
  return Services().display->LogicalDpiX() >= 108;
}

namespace {
// Centres `size` over the span [start, start + span) and pulls it back 20
// pixels inside the screen when it would stick out at either end.
int CenteredOrigin(int start, int span, int size, int screen) {
  int origin = start + (span - size) / 2;
  if (origin + size > screen)
    origin = screen - (size + 20);
  else if (origin < 0)
    origin = 20;
  return origin;
}
}  // namespace

void CenterOverMainForm(QWidget* main_form, QWidget* form) {
  if (main_form == nullptr || form == nullptr) return;
  const QRect main = main_form->frameGeometry();
  const QRect own = form->frameGeometry();
  const QRect screen = Services().display->ScreenGeometry();
  form->move(CenteredOrigin(main.x(), main.width(), own.width(), screen.width()),
             CenteredOrigin(main.y(), main.height(), own.height(), screen.height()));
}

bool InputQueryDialog(const QString& caption, const QString& prompt, QString& value,
                      QWidget* owner_form) {
  constexpr int kWidth = 280;
  constexpr int kHeight = 160;  // the height the dialog is placed with
  constexpr int kButtonWidth = 77;
  constexpr int kButtonHeight = 23;

  QDialog dialog(owner_form);
  dialog.setObjectName(QStringLiteral("InputQueryDialog"));
  dialog.setWindowTitle(caption);
  if (owner_form != nullptr) dialog.setFont(owner_form->font());

  auto* label = new QLabel(prompt, &dialog);
  label->setObjectName(QStringLiteral("PromptLabel"));
  label->setTextFormat(Qt::PlainText);
  label->move(10, 10);
  label->adjustSize();

  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName(QStringLiteral("ValueEdit"));
  // A cut value would be a different value.
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setText(value);
  edit->selectAll();
  edit->setGeometry(10, label->geometry().bottom() + 1 + 5, kWidth - 20, edit->sizeHint().height());
  label->setBuddy(edit);

  const int buttons_top = edit->geometry().bottom() + 1 + 10;
  const int ok_left = kWidth / 2 - (kButtonWidth + 5);
  auto* ok = new QPushButton(QStringLiteral("&OK"), &dialog);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setAutoDefault(false);
  ok->setDefault(true);
  ok->setGeometry(ok_left, buttons_top, kButtonWidth, kButtonHeight);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), &dialog);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  cancel->setAutoDefault(false);
  cancel->setGeometry(ok_left + kButtonWidth + 10, buttons_top, kButtonWidth, kButtonHeight);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  // Esc and the close box reject the dialog, as Cancel does.
  dialog.setFixedSize(kWidth, buttons_top + kButtonHeight + 10);
  if (owner_form != nullptr) {
    const QRect owner = owner_form->frameGeometry();
    dialog.move(owner.x() + (owner.width() - kWidth) / 2,
                owner.y() + (owner.height() - kHeight) / 2);
  }
  edit->setFocus();

  if (dialog.exec() != QDialog::Accepted) return false;
  value = edit->text();
  return true;
}

QString TemporaryFolderName() {
  const QString named = qEnvironmentVariable("TMPDIR");
  return named.isEmpty() ? QStringLiteral("/tmp") : named;
}

std::unique_ptr<QTemporaryDir> NewPrivateTemporaryFolder() {
  // Qt gives an empty temporary path when TMPDIR names no folder, and its
  // default template would then put the folder at the top of the file
  // system, where root may create it.
  const QString folder = QDir::tempPath();
  if (folder.isEmpty()) return nullptr;
  return std::make_unique<QTemporaryDir>(folder + QStringLiteral("/WebBrevix-XXXXXX"));
}

}  // namespace app
