/*
 * Filters the watched widget's events so that drags carrying local file URLs are accepted, and
 * drops are answered inside the event while FilesDropped or FilesRefused is emitted later through
 * the event loop. Hook and Unhook work as a pair: Hook records the widget's own acceptDrops before
 * turning drops on, and Unhook gives that value back. setWatchControl always unhooks the old
 * widget before hooking the new one.
 */
#include "drop_watch.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <utility>

namespace controls {

namespace {

// Only URLs that name local files count; an empty list means the drag is left to the widget.
QStringList LocalFiles(const QMimeData* data, const std::function<QString(const QUrl&)>& decoder) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  const QList<QUrl> urls = data->urls();
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) files.append(decoder ? decoder(url) : url.toLocalFile());
  }
  return files;
}

}  // namespace

DropWatch::DropWatch(QObject* parent) : QObject(parent) {}

DropWatch::~DropWatch() {
  Unhook();
}

void DropWatch::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  ApplyAcceptDrops();
}

void DropWatch::setWatchControl(QWidget* control) {
  // Hooking the same widget twice would record the acceptDrops this watcher set as if it were the
  // widget's own.
  if (control == watched_) return;
  Unhook();
  watched_ = control;
  Hook();
}

void DropWatch::setFileNameDecoder(std::function<QString(const QUrl&)> decoder) {
  decoder_ = std::move(decoder);
}

void DropWatch::setAcceptTest(std::function<bool(const QStringList& files)> test) {
  accept_test_ = std::move(test);
}

void DropWatch::Hook() {
  if (watched_ == nullptr) return;
  // Read before ApplyAcceptDrops overwrites it.
  own_accept_drops_ = watched_->acceptDrops();
  watched_->installEventFilter(this);
  ApplyAcceptDrops();
}

void DropWatch::Unhook() {
  if (watched_ == nullptr) return;
  watched_->removeEventFilter(this);
  watched_->setAcceptDrops(own_accept_drops_);
  watched_ = nullptr;
}

void DropWatch::ApplyAcceptDrops() {
  if (watched_ != nullptr) watched_->setAcceptDrops(enabled_ || own_accept_drops_);
}

bool DropWatch::eventFilter(QObject* watched, QEvent* event) {
  if (watched != watched_ || !enabled_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      // A drag with no local files falls through to the widget's own handling.
      if (LocalFiles(drag->mimeData(), decoder_).isEmpty()) break;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = LocalFiles(drop->mimeData(), decoder_);
      if (files.isEmpty()) break;
      const QPoint pos = drop->position().toPoint();
      const bool taken = !accept_test_ || accept_test_(files);
      if (taken) {
        drop->acceptProposedAction();
      } else {
        drop->setDropAction(Qt::IgnoreAction);
        drop->ignore();
      }
      // Queued, so the signals run only after the drop event has returned and the drag source has
      // its answer; the lambda captures pos and files by value.
      QMetaObject::invokeMethod(
          this,
          [this, pos, files, taken] {
            if (taken)
              emit FilesDropped(pos, files);
            else
              emit FilesRefused(pos, files);
          },
          Qt::QueuedConnection);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace controls
