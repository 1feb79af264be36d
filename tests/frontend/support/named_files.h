#pragma once

// Writing and reading files under their exact name bytes: QFile would spell
// a name that is no UTF-8 its own way and reach a different file.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace fakes {

inline void WriteNamed(const QByteArray& path, const QByteArray& bytes) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  QVERIFY(fd >= 0);
  QCOMPARE(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())),
           static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

inline QByteArray ReadNamed(const QByteArray& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

// The names in a folder as the file system stores them, sorted.
inline QList<QByteArray> NamesIn(const QByteArray& dir) {
  QList<QByteArray> names;
  DIR* listing = ::opendir(dir.constData());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names << name;
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fakes
