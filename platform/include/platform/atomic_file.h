#pragma once

// The one way our files are replaced: documents, backups, lists, settings
// files and the registry file alike.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <string>
#include <string_view>

#include "platform/export.h"

namespace platform {

// What a file was when it was read: a file saved anew since then differs in
// at least one of these.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
};

PLATFORM_API FileIdentity IdentityOf(const struct stat& st);
PLATFORM_API bool SameIdentity(const FileIdentity& a, const FileIdentity& b);

// A file with no write bit at all is read-only for whoever runs the
// program, the superuser included, as rm and editors treat it.
PLATFORM_API bool HasNoWriteBit(const struct stat& st);

enum class ReplaceStatus {
  kDone,
  kFailed,        // the system refused: a full disk, a folder the user may not write
  kNotAFile,      // a folder, device or pipe holds the name
  kReadOnly,      // the old file has no write bit, or the user may not write it
  kOwnerNotKept,  // the new file could not be given the old file's owner and group
  kChanged,       // the file is no longer the one that was read
};

// The steps of replacing a file by one written beside it. Begin checks the
// old file and opens a temporary file with a short name in the same folder
// (rename is only atomic within one file system, and the name fits the
// folder whatever the length of the final name); the caller writes to fd();
// Finish gives the new file the old file's owner, group and permission
// bits, puts it on disk and renames it over the old one. Until Finish
// succeeds the old file is untouched, and a replacement that is dropped
// takes its temporary file with it.
class PLATFORM_API FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // `new_file_mode` less the umask is the mode of a file that did not exist.
  ReplaceStatus Begin(const std::string& path, mode_t new_file_mode);
  int fd() const { return fd_; }
  // Permission bits for the new file in place of the old file's: a copy
  // keeps those of its source.
  void SetMode(mode_t mode) { mode_ = mode; }
  // With `expected`, a file at the name that is not that one any more (or
  // is gone) is left alone. Without `replace_existing`, a file that took
  // the name meanwhile is never replaced.
  ReplaceStatus Finish(const FileIdentity* expected = nullptr, bool replace_existing = true);
  // Drops the temporary file.
  void Abandon();

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  mode_t mode_ = 0;
};

// Replaces the file `path` by `content`, or creates it with `new_file_mode`
// less the umask, through a FileReplacement. An existing file keeps its
// owner, group and permission bits; a folder or device under the name, a
// file the caller may not write or without a write bit, and a file whose
// owner cannot be kept are never replaced, nor (with `expected`) a file
// that changed since it was read.
PLATFORM_API ReplaceStatus ReplaceFile(const std::string& path, std::string_view content,
                                       mode_t new_file_mode,
                                       const FileIdentity* expected = nullptr);

// ReplaceFile without the reason: true when the file was replaced.
PLATFORM_API bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                                        mode_t new_file_mode);

}  // namespace platform
