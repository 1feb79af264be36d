#include "detached_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <vector>

#include "file_names.h"

namespace app {

namespace {

// In the forked processes only calls that are safe after fork() in a
// threaded program: everything is prepared before.
[[noreturn]] void ReportAndExit(int fd, int error) {
  ssize_t written;
  do {
    written = ::write(fd, &error, sizeof error);
  } while (written < 0 && errno == EINTR);
  ::_exit(127);
}

}  // namespace

bool StartDetachedProcess(const QString& program, const QStringList& arguments) {
  std::vector<QByteArray> bytes;
  bytes.push_back(EncodeFileName(program));
  for (const QString& argument : arguments) bytes.push_back(EncodeFileName(argument));
  std::vector<char*> argv;
  for (QByteArray& item : bytes) argv.push_back(item.data());
  argv.push_back(nullptr);
  const bool search_path = !bytes.front().contains('/');

  // The started program's exec failure comes back through the pipe; a
  // successful exec closes it empty.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    // The grandchild is handed to init at once, so nobody has to wait for it.
    const pid_t grandchild = ::fork();
    if (grandchild < 0) ReportAndExit(report[1], errno);
    if (grandchild > 0) ::_exit(0);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (search_path)
      ::execvp(argv.front(), argv.data());
    else
      ::execv(argv.front(), argv.data());
    ReportAndExit(report[1], errno);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace app
