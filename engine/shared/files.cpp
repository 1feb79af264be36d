#include "shared/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>

namespace wb {

int32_t FileSizeOf(std::string_view name) {
  const std::string path(name);
  // A name with a NUL in it cannot name a file; the system call would see
  // a shorter one.
  if (path.empty() || path.find('\0') != std::string::npos) return -1;

  // Refuse anything but a regular file before opening it: opening a FIFO
  // can block and opening a device can act on it.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;

  // Opening proves read access; no mode or attribute is changed for it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!ok || st.st_size < 0 || st.st_size > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(st.st_size);
}

}  // namespace wb
