#include "trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <cerrno>
#include <climits>

namespace app {

namespace {

QByteArray DataHome() {
  const QByteArray data = qgetenv("XDG_DATA_HOME");
  if (data.startsWith('/')) return data;
  const QByteArray home = qgetenv("HOME");
  if (!home.startsWith('/')) return {};
  return home + "/.local/share";
}

// A folder made with `mode` when missing; a name that is taken by anything
// but a folder (a link included) will not do.
bool MakeFolder(const QByteArray& path, mode_t mode) {
  if (::mkdir(path.constData(), mode) == 0) return true;
  struct stat st {};
  return errno == EEXIST && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const QByteArray& path) {
  for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
    struct stat st {};
    const QByteArray step = path.left(slash);
    if (::stat(step.constData(), &st) != 0 && !MakeFolder(step, 0777)) return false;
  }
  struct stat st {};
  return (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) || MakeFolder(path, 0700);
}

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n =
        ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += n;
  }
  return true;
}

// The highest folder above `folder` that is still on its file system.
QByteArray TopOfFileSystem(const QByteArray& folder, dev_t device) {
  QByteArray top = folder;
  while (top != "/") {
    const qsizetype slash = top.lastIndexOf('/');
    const QByteArray parent = slash <= 0 ? QByteArray("/") : top.left(slash);
    struct stat st {};
    if (::stat(parent.constData(), &st) != 0 || st.st_dev != device) break;
    top = parent;
  }
  return top;
}

// Moves `absolute` into the trash folder `trash`. The info file is made
// first and exclusively: it claims the name, so two programs trashing
// files of one name never take the same place.
bool MoveInto(const QByteArray& trash, const QByteArray& absolute) {
  if (!MakeFolder(trash + "/files", 0700) || !MakeFolder(trash + "/info", 0700)) return false;
  const QByteArray base = absolute.mid(absolute.lastIndexOf('/') + 1);
  const QByteArray info =
      "[Trash Info]\nPath=" + absolute.toPercentEncoding("/") + "\nDeletionDate=" +
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() +
      "\n";
  for (int n = 1; n < 1000; ++n) {
    const QByteArray name = n == 1 ? base : base + '.' + QByteArray::number(n);
    const QByteArray info_name = trash + "/info/" + name + ".trashinfo";
    const int fd = ::open(info_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    const QByteArray target = trash + "/files/" + name;
    struct stat st {};
    const bool taken = ::lstat(target.constData(), &st) == 0;
    bool ok = !taken && WriteAll(fd, info);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(absolute.constData(), target.constData()) == 0;
    if (ok) return true;
    ::unlink(info_name.constData());
    if (!taken) return false;
  }
  return false;
}

}  // namespace

bool MoveToTrash(const QByteArray& path) {
  if (path.isEmpty()) return false;
  QByteArray absolute = path;
  if (!absolute.startsWith('/')) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
    absolute = QByteArray(cwd) + '/' + path;
  }
  const qsizetype slash = absolute.lastIndexOf('/');
  const QByteArray folder = slash == 0 ? QByteArray("/") : absolute.left(slash);
  struct stat file_st {};
  struct stat folder_st {};
  if (::lstat(absolute.constData(), &file_st) != 0 || S_ISDIR(file_st.st_mode) ||
      ::stat(folder.constData(), &folder_st) != 0)
    return false;

  const QByteArray data = DataHome();
  if (data.isEmpty() || !MakeFolders(data)) return false;
  const QByteArray home_trash = data + "/Trash";
  struct stat trash_st {};
  if (!MakeFolder(home_trash, 0700) || ::stat(home_trash.constData(), &trash_st) != 0) return false;
  if (trash_st.st_dev == folder_st.st_dev) return MoveInto(home_trash, absolute);

  // Across file systems a rename cannot reach the home trash; the file goes
  // to the trash at the top of its own file system instead.
  QByteArray top = TopOfFileSystem(folder, folder_st.st_dev);
  if (top == "/") top.clear();
  const QByteArray top_trash = top + "/.Trash-" + QByteArray::number(::getuid());
  return MakeFolder(top_trash, 0700) && MoveInto(top_trash, absolute);
}

}  // namespace app
