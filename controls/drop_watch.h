#pragma once

// Lets a widget take files dropped from the desktop and reports them. The
// watched widget keeps its own drop handling for anything that is not a
// drop of local files, or while the watcher is disabled.
//
// The program that started the drag waits until the drop is answered, and
// the drop target's window must outlive the drop; so a drop is taken or
// refused at once and reported only after the drop event has returned,
// where a handler may open a box or a dialog.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QUrl;

namespace controls {

class DropWatch : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
  Q_PROPERTY(QWidget* WatchControl READ WatchControl WRITE setWatchControl)

 public:
  explicit DropWatch(QObject* parent = nullptr);
  ~DropWatch() override;

  bool Enabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // Not owned; watching stops by itself when the widget is destroyed.
  QWidget* WatchControl() const { return watched_.data(); }
  void setWatchControl(QWidget* control);

  // How a local-file URL becomes the name reported; QUrl::toLocalFile when
  // none is set.
  void setFileNameDecoder(std::function<QString(const QUrl&)> decoder);

  // Whether a drop of these files is taken; every drop of local files is
  // when none is set.
  void setAcceptTest(std::function<bool(const QStringList& files)> test);

 signals:
  // Files dropped on the watched widget: pos in its coordinates, the local
  // file names in the order the drag carried them.
  void FilesDropped(QPoint pos, QStringList files);
  // A drop the accept test turned down, so that the owner can say why.
  void FilesRefused(QPoint pos, QStringList files);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Hook();
  void Unhook();
  void ApplyAcceptDrops();

  bool enabled_ = false;
  QPointer<QWidget> watched_;
  // The watched widget's own acceptDrops, given back when watching ends.
  bool own_accept_drops_ = false;
  std::function<QString(const QUrl&)> decoder_;
  std::function<bool(const QStringList&)> accept_test_;
};

}  // namespace controls
