#include "hints.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>

namespace app {

namespace {

bool g_hints = false;

class HintFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTip && !g_hints) return true;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void InstallHintFilter() {
  static HintFilter* filter = nullptr;
  if (filter != nullptr) return;
  filter = new HintFilter(qApp);
  qApp->installEventFilter(filter);
}

void SetHintsEnabled(bool enabled) {
  g_hints = enabled;
  if (!enabled) QToolTip::hideText();
}

bool HintsEnabled() { return g_hints; }

}  // namespace app
