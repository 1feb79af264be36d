#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "atomic_file.h"

namespace platform::internal {

// The process umask without changing it (umask(2) can only be read by
// setting it, which races with other threads creating files).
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

bool WriteAll(int fd, std::string_view content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace platform::internal

namespace platform {

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified = st.st_mtim;
  return id;
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

bool HasNoWriteBit(const struct stat& st) {
  return (st.st_mode & 0222) == 0;
}

FileReplacement::~FileReplacement() {
  Abandon();
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

ReplaceStatus FileReplacement::Begin(const std::string& path, mode_t new_file_mode) {
  Abandon();
  path_ = path;
  struct stat old_stat;
  const bool exists = ::stat(path.c_str(), &old_stat) == 0;
  if (exists) {
    if (!S_ISREG(old_stat.st_mode)) return ReplaceStatus::kNotAFile;
    // rename() would replace a file whatever its permission bits say.
    if (HasNoWriteBit(old_stat) || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
      return ReplaceStatus::kReadOnly;
    mode_ = old_stat.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode_ = new_file_mode & ~internal::CurrentUmask();
  } else {
    return ReplaceStatus::kFailed;
  }

  // A few bytes beside the final name's folder: the temporary name fits
  // wherever the final one does.
  const size_t slash = path.rfind('/');
  temp_ = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".wbXXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temp_.clear();
    return ReplaceStatus::kFailed;
  }
  if (exists) {
    struct stat temp_stat;
    if (::fstat(fd_, &temp_stat) != 0) {
      Abandon();
      return ReplaceStatus::kFailed;
    }
    // Checked before any byte is written: a file whose owner cannot be kept
    // is left as it is.
    if ((temp_stat.st_uid != old_stat.st_uid || temp_stat.st_gid != old_stat.st_gid) &&
        ::fchown(fd_, old_stat.st_uid, old_stat.st_gid) != 0) {
      Abandon();
      return ReplaceStatus::kOwnerNotKept;
    }
  }
  return ReplaceStatus::kDone;
}

namespace {

// Gives `from` the name `to` only when nothing has that name yet.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link also refuses an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

ReplaceStatus FileReplacement::Finish(const FileIdentity* expected, bool replace_existing) {
  if (fd_ < 0) return ReplaceStatus::kFailed;
  // The mode goes after the owner: a change of owner clears set-user-ID bits.
  bool ok = ::fchmod(fd_, mode_) == 0 && ::fsync(fd_) == 0;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (!ok) {
    Abandon();
    return ReplaceStatus::kFailed;
  }
  if (expected != nullptr) {
    struct stat now;
    if (::stat(path_.c_str(), &now) != 0 || !SameIdentity(IdentityOf(now), *expected)) {
      Abandon();
      return ReplaceStatus::kChanged;
    }
  }
  ok = replace_existing ? ::rename(temp_.c_str(), path_.c_str()) == 0
                        : RenameNoReplace(temp_, path_);
  if (!ok) {
    Abandon();
    return ReplaceStatus::kFailed;
  }
  temp_.clear();
  return ReplaceStatus::kDone;
}

ReplaceStatus ReplaceFile(const std::string& path, std::string_view content, mode_t new_file_mode,
                          const FileIdentity* expected) {
  FileReplacement replacement;
  const ReplaceStatus begun = replacement.Begin(path, new_file_mode);
  if (begun != ReplaceStatus::kDone) return begun;
  if (!internal::WriteAll(replacement.fd(), content)) return ReplaceStatus::kFailed;
  return replacement.Finish(expected);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                           mode_t new_file_mode) {
  return ReplaceFile(path, content, new_file_mode) == ReplaceStatus::kDone;
}

}  // namespace platform
