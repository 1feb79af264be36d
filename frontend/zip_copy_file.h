#pragma once

// The file a repacked archive is written to before it takes the archive's
// place: unnamed in the archive's folder where the file system allows it, so
// the final rename stays on one file system and a killed run leaves nothing
// beside the archive. Every name here is the file system's own bytes.

#include <unistd.h>

#include <QByteArray>
#include <QString>

namespace app::zipio {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The copy's name beside the archive, once it has one, goes away on every
// path but the one that renames it into place.
class TemporaryName {
 public:
  TemporaryName() = default;
  ~TemporaryName();
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  void Set(int dir, const QByteArray& name) {
    dir_ = dir;
    name_ = name;
  }
  void Release() { name_.clear(); }
  bool Active() const { return !name_.isEmpty(); }
  const QByteArray& Name() const { return name_; }

 private:
  int dir_ = -1;
  QByteArray name_;
};

QString SystemError(int error);

// Removes the named copies a run that died between naming its copy and
// renaming it left beside `file_name` in the folder `dir`.
void RemoveLeftoverCopies(int dir, const QByteArray& file_name);

// Opens the copy for `file_name` in the folder `dir`: unnamed, or named (in
// `named`) where the file system has no unnamed files. -1 with `detail` on
// failure.
int OpenCopy(int dir, const QByteArray& file_name, TemporaryName& named, QString& detail);

// Gives the unnamed copy a name of its own beside the archive; errno tells
// why it could not.
bool NameCopy(int fd, int dir, const QByteArray& file_name, TemporaryName& named);

}  // namespace app::zipio
