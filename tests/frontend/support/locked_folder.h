#pragma once

// A test's guard over a folder in which nothing can be created, removed or
// renamed while it lives. Permission bits do that for ordinary users; root
// ignores them, so under root the folder is made immutable instead (needs
// CAP_LINUX_IMMUTABLE and a file system that keeps the flag). active() is
// false when neither works on this machine.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QString>

namespace fakes {

class LockedFolder {
 public:
  explicit LockedFolder(const QString& dir) : dir_(dir) {
    if (::geteuid() != 0) {
      QFile::setPermissions(dir_, QFile::ReadOwner | QFile::ExeOwner);
      mode_ = kPermissions;
    } else if (SetImmutable(true)) {
      mode_ = kImmutable;
    }
    if (mode_ != kNone && !Locked()) Unlock();
  }
  ~LockedFolder() { Unlock(); }
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;

  // False when the folder could not be locked on this machine.
  bool active() const { return mode_ != kNone; }

 private:
  enum Mode { kNone, kPermissions, kImmutable };

  bool SetImmutable(bool on) {
    const int fd = ::open(QFile::encodeName(dir_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }
  // A probe file must not appear.
  bool Locked() const {
    QFile probe(dir_ + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly)) return true;
    probe.remove();
    return false;
  }
  void Unlock() {
    if (mode_ == kPermissions)
      QFile::setPermissions(dir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    else if (mode_ == kImmutable)
      SetImmutable(false);
    mode_ = kNone;
  }

  QString dir_;
  Mode mode_ = kNone;
};

}  // namespace fakes
