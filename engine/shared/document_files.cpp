#include "shared/document_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>

#include "platform/host.h"

namespace wb {

namespace {

// A name with a NUL in it would reach the system as a shorter name.
bool UsableName(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

// The process umask, read without setting it (umask(2) can only be read by
// changing it, which would race with files created meanwhile).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  return 022;
}

bool WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The file that writing `name` must replace: an existing symbolic link keeps
// pointing at its target, which gets the new text.
std::string ResolvedTarget(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* real = ::realpath(name.c_str(), nullptr);
  if (real == nullptr) return name;
  std::string target(real);
  ::free(real);
  return target;
}

bool ReplaceFile(const std::string& path, std::string_view text) {
  mode_t mode;
  struct stat old_stat;
  if (::stat(path.c_str(), &old_stat) == 0) {
    // A folder or device under the output's name is not overwritten.
    if (!S_ISREG(old_stat.st_mode)) return false;
    mode = old_stat.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode = 0666 & ~CurrentUmask();
  } else {
    return false;
  }

  // The temporary file lies beside the output: rename is atomic only within
  // one file system.
  std::string temp = path + ".wb-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

int32_t ReadDocumentFile(std::string_view name, std::string& text) {
  const std::string path(name);
  if (!UsableName(path)) return kDocumentUnreadable;

  // Only regular files: opening a FIFO could block and a device could act.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kDocumentUnreadable;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return kDocumentUnreadable;

  // Positions in a document are 32-bit, so a larger file is refused.
  constexpr size_t kMaxLength = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  std::string content;
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= kMaxLength) {
    content.reserve(static_cast<size_t>(st.st_size));
  }
  // Read to the end rather than to the size measured: a file that grows or
  // shrinks meanwhile still comes in whole and consistent with its end.
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
    if (content.size() > kMaxLength) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) return kDocumentUnreadable;
  text.swap(content);
  return 0;
}

int32_t WriteDocumentFile(std::string_view name, std::string_view text) {
  platform::PumpMessages();
  const std::string path(name);
  const bool ok = UsableName(path) && ReplaceFile(ResolvedTarget(path), text);
  platform::PumpMessages();
  return ok ? 0 : kDocumentUnwritable;
}

}  // namespace wb
