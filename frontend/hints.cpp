#include "hints.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include "balloon_hint.h"

namespace app {

namespace {

// How long a hint stays up when nothing else takes it down.
constexpr int kHintDisplayTime = 30000;
// How long the pointer rests on a control before its hint comes up.
constexpr int kHintPause = 100;

// The desktop's own style, but for the pause before a hint.
class HintPauseStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return kHintPause;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

bool g_hints = false;

class HintFilter;
HintFilter* g_filter = nullptr;

bool AnyMouseButtonDown() {
  return (QGuiApplication::mouseButtons() &
          (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) != Qt::NoButton;
}

// Decides when a hint is due and when it ends; while a window holds an
// active balloon the hint is shown as that balloon, otherwise as a plain
// tooltip.
class HintFilter : public QObject {
 public:
  explicit HintFilter(QObject* parent) : QObject(parent) {
    display_timer_.setSingleShot(true);
    connect(&display_timer_, &QTimer::timeout, this, [this] { Cancel(); });
  }
  // The balloon window belongs to the window that holds the balloon hint (or
  // is dropped when hints go off), so it never outlives the application.
  ~HintFilter() override {
    if (g_filter == this) g_filter = nullptr;
  }

  void Cancel() {
    display_timer_.stop();
    if (balloon_ != nullptr) balloon_->CancelHint();
  }

  // With hints off no hint window exists.
  void DropBalloon() {
    Cancel();
    delete balloon_;
    balloon_ = nullptr;
    hinted_ = nullptr;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ToolTip:
        if (!g_hints) return true;
        return ShowBalloon(watched, static_cast<QHelpEvent*>(event));
      case QEvent::Leave:
        if (watched == hinted_) {
          hinted_ = nullptr;
          Cancel();
        }
        break;
      case QEvent::Hide:
        if (hinted_ != nullptr && (watched == hinted_ || watched == hinted_->window())) Cancel();
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::KeyPress:
      case QEvent::Wheel:
      case QEvent::ApplicationStateChange:
        if (balloon_ != nullptr && balloon_->isVisible()) Cancel();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // True when the hint was dealt with here; false leaves it to the widget
  // (or, for a widget without a hint, to its parent).
  bool ShowBalloon(QObject* watched, QHelpEvent* help) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->toolTip().isEmpty()) return false;
    controls::BalloonHint* settings = controls::BalloonHint::ActiveBalloon();
    if (settings == nullptr || !settings->Active()) return false;
    if (AnyMouseButtonDown()) {
      Cancel();
      return true;
    }
    const QString text = widget->toolTip();
    // One hint per visit to a control: resting again in it shows nothing new.
    if (widget == hinted_ && balloon_ != nullptr && balloon_->Text() == text) return true;
    if (balloon_ != nullptr && balloon_->Settings() != settings) {
      delete balloon_;
      balloon_ = nullptr;
    }
    if (balloon_ == nullptr)
      balloon_ = new controls::BalloonWindow(settings, qobject_cast<QWidget*>(settings->parent()));
    if (balloon_->ActivateHint(text, help->globalPos())) {
      hinted_ = widget;
      display_timer_.start(kHintDisplayTime);
    }
    return true;
  }

  QPointer<controls::BalloonWindow> balloon_;
  QPointer<QWidget> hinted_;
  QTimer display_timer_;
};

}  // namespace

void InstallHintFilter() {
  if (g_filter != nullptr) return;
  QApplication::setStyle(new HintPauseStyle(QApplication::style()->name()));
  g_filter = new HintFilter(qApp);
  qApp->installEventFilter(g_filter);
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_filter, [] { g_filter->DropBalloon(); });
}

void SetHintsEnabled(bool enabled) {
  g_hints = enabled;
  if (enabled) return;
  QToolTip::hideText();
  if (g_filter != nullptr) g_filter->DropBalloon();
}

bool HintsEnabled() {
  return g_hints;
}

}  // namespace app
