#pragma once

// The notice shown once after a new install. Making it records that the
// program has been used, so it never comes back, however it is closed.

#include <QDialog>

namespace app {

class FirstTime : public QDialog {
  Q_OBJECT

 public:
  explicit FirstTime(QWidget* parent = nullptr);
  ~FirstTime() override;
};

}  // namespace app
