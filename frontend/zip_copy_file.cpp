/*
 * Makes the file a repacked archive is written to, in the archive's own folder. OpenCopy tries an
 * unnamed O_TMPFILE file first, then a hidden random name recorded in a TemporaryName; NameCopy
 * later links an unnamed copy under such a name. Every such name shares CopyNamePrefix's prefix,
 * which is how RemoveLeftoverCopies finds them.
 */
#include "zip_copy_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstring>

namespace app::zipio {

namespace {

constexpr int kCopyNameSuffix = 6;

// Names a named copy may have; the next run on the archive removes one
// that is left. A long archive name is cut short in it, so that the copy's
// name stays within the file system's limit whatever the archive's length.
QByteArray CopyNamePrefix(const QByteArray& file_name) {
  const QByteArray tail = ".repack-";
  // With NAME_MAX at 255, the archive's name keeps at most 240 bytes, and the dot, the tail and
  // the six-letter suffix bring the copy's name to 255 at most.
  const qsizetype room = NAME_MAX - 1 - tail.size() - kCopyNameSuffix;
  return "." + file_name.left(room) + tail;
}

QByteArray RandomCopyName(const QByteArray& file_name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QByteArray name = CopyNamePrefix(file_name);
  for (int i = 0; i < kCopyNameSuffix; ++i)
    name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
  return name;
}

}  // namespace

TemporaryName::~TemporaryName() {
  if (!name_.isEmpty()) ::unlinkat(dir_, name_.constData(), 0);
}

QString SystemError(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

void RemoveLeftoverCopies(int dir, const QByteArray& file_name) {
  const QByteArray prefix = CopyNamePrefix(file_name);
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate keeps
  // `dir` open for the caller.
  const int listing = ::dup(dir);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const QByteArray name(entry->d_name);
    // Only names of exactly a copy's length match, so other files that share the prefix are left
    // alone.
    if (!name.startsWith(prefix) || name.size() != prefix.size() + kCopyNameSuffix) continue;
    struct stat st {};
    // Only regular files owned by this user are removed, and a symbolic link is judged as itself,
    // not as its target.
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid())
      ::unlinkat(dir, name.constData(), 0);
  }
  ::closedir(entries);
}

int OpenCopy(int dir, const QByteArray& file_name, TemporaryName& named, QString& detail) {
  int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only the errors by which a file system refuses unnamed files lead to the named fallback; any
  // other failure ends here.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    if (fd < 0) detail = SystemError(errno);
    return fd;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name = RandomCopyName(file_name);
    fd = ::openat(dir, name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      named.Set(dir, name);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  detail = SystemError(errno);
  return -1;
}

bool NameCopy(int fd, int dir, const QByteArray& file_name, TemporaryName& named) {
  const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
  // A name that is already taken draws a new one; any other error stops at once with errno set.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name = RandomCopyName(file_name);
    if (::linkat(AT_FDCWD, proc.constData(), dir, name.constData(), AT_SYMLINK_FOLLOW) == 0 ||
        ::linkat(fd, "", dir, name.constData(), AT_EMPTY_PATH) == 0) {
      named.Set(dir, name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace app::zipio
