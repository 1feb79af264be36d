#include "shared/document_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/atomic_file.h"
#include "platform/host.h"

namespace wb {

namespace {

// A name with a NUL in it would reach the system as a shorter name.
bool UsableName(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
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

}  // namespace

int32_t ReadDocumentFile(std::string_view name, std::string& text,
                         platform::FileIdentity* read_as) {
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
  if (ok && read_as != nullptr) ok = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!ok) return kDocumentUnreadable;
  text.swap(content);
  if (read_as != nullptr) *read_as = platform::IdentityOf(st);
  return 0;
}

bool NamesFile(std::string_view name, const platform::FileIdentity& id) {
  const std::string path(name);
  struct stat st;
  return UsableName(path) && ::stat(path.c_str(), &st) == 0 && st.st_dev == id.device &&
         st.st_ino == id.inode;
}

int32_t WriteDocumentFile(std::string_view name, std::string_view text,
                          const platform::FileIdentity* read_as) {
  platform::PumpMessages();
  const std::string path(name);
  const bool ok =
      UsableName(path) && platform::ReplaceFile(ResolvedTarget(path), text, 0666, read_as) ==
                              platform::ReplaceStatus::kDone;
  platform::PumpMessages();
  return ok ? 0 : kDocumentUnwritable;
}

}  // namespace wb
