#pragma once

#include <QWidget>

class QPushButton;

namespace app {

// The program's main window. For now it loads the settings and offers Exit;
// closing it ends the program.
class MainMnu : public QWidget {
  Q_OBJECT

 public:
  explicit MainMnu(QWidget* parent = nullptr);
  ~MainMnu() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QPushButton* bQuit_ = nullptr;
};

}  // namespace app
