/*
 * Writes the engine's CR LF text files through raw descriptors, keeping one sticky success flag.
 * Open picks create or append: create empties a file only after checking it is writable, and
 * append opens or creates the file, cuts a trailing end-of-file mark and seeks to the end. Write
 * and WriteLine then add bytes while the flag holds, and Close reports whether everything
 * succeeded.
 */
#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file.h"

namespace brevix {

namespace {

constexpr char kEndOfFileMark = '\x1A';
constexpr off_t kEndOfFileWindow = 128;

// Cuts the file at the first end-of-file mark of its last 128 bytes.
bool CutAtEndOfFileMark(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  // A 300-byte file gives start 172, so the last 128 bytes are read; a 50-byte file gives start 0
  // and all 50 are read.
  const off_t start = st.st_size > kEndOfFileWindow ? st.st_size - kEndOfFileWindow : 0;
  char tail[kEndOfFileWindow];
  const ssize_t got = pread(fd, tail, static_cast<size_t>(st.st_size - start), start);
  if (got < 0) return false;
  // Only the bytes pread returned are searched, so a short read is never scanned past its end.
  for (ssize_t i = 0; i < got; ++i) {
    // A mark at i = 5 with start 172 cuts the file to 177 bytes, dropping the mark and everything
    // after it.
    if (tail[i] == kEndOfFileMark) return ftruncate(fd, start + i) == 0;
  }
  return true;
}

// A file without a write bit is read-only whoever runs the program.
bool IsReadOnly(int fd) {
  struct stat st {};
  // A file that cannot be examined counts as read-only, so Open gives it up.
  if (fstat(fd, &st) != 0) return true;
  if (!platform::HasNoWriteBit(st)) return false;
  // Sets errno so the caller can report a reason, since no system call failed here.
  errno = EACCES;
  return true;
}

}  // namespace

TextFile::~TextFile() { Close(); }

bool TextFile::Open(const std::string& path, Mode mode) {
  // Reopening closes any earlier file first, so one object holds at most one descriptor.
  Close();
  created_ = false;
  if (path.empty()) return false;
  if (mode == Mode::kCreate) {
    // Emptied only once it is known to be writable: O_TRUNC would empty a
    // read-only file for the superuser.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && (IsReadOnly(fd_) || ::ftruncate(fd_, 0) != 0)) {
      ::close(fd_);
      fd_ = -1;
    }
    created_ = fd_ >= 0;
  } else {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) {
      // O_EXCL creates the file only if it is still missing, so an existing file is never emptied
      // here.
      fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      created_ = fd_ >= 0;
    }
    if (fd_ >= 0 && !created_ && (IsReadOnly(fd_) || !CutAtEndOfFileMark(fd_))) {
      ::close(fd_);
      fd_ = -1;
    }
    // Each write then goes to the end, after any cut made above.
    if (fd_ >= 0 && lseek(fd_, 0, SEEK_END) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ok_ = fd_ >= 0;
  return ok_;
}

bool TextFile::Write(std::string_view bytes) {
  while (ok_ && !bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    // A write interrupted by a signal is retried; a short write loops on the rest.
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure so the loop cannot spin forever.
    if (n <= 0) {
      ok_ = false;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok_;
}

bool TextFile::WriteLine(std::string_view line) { return Write(line) && Write("\r\n"); }

bool TextFile::Close() {
  if (fd_ < 0) return ok_;
  if (::close(fd_) != 0) ok_ = false;
  fd_ = -1;
  return ok_;
}

}  // namespace brevix
