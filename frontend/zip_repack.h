#pragma once

// Repacking one ZIP archive at the highest deflate level, entry by entry,
// without unpacking anything to disk. The archive is replaced only by a
// smaller copy that has been read back and found to hold the same entries,
// with their names, flags and time fields byte for byte; in every other case
// the file is left exactly as it was. The copy is written to an unnamed file
// that gets a name only to be renamed into place, so a run that is killed
// leaves nothing beside the archive.

#include <QString>
#include <cstdint>
#include <functional>

namespace app {

enum class RepackOutcome {
  kReplaced,       // the smaller copy took the archive's place
  kNotSmaller,     // the copy was no smaller; the archive is as it was
  kBackupExists,   // a ".zbk" beside it tells of an interrupted run
  kEncrypted,      // an entry is encrypted
  kDamaged,        // not a readable ZIP archive, or its data is corrupt
  kUnsafeEntries,  // an entry named with "..", an absolute name, or a link
  kOutsideData,    // bytes outside the entries: a self-extracting program, added bytes
  kChanged,        // the archive was saved again while it was repacked; the newer one stays
  kFailed,         // the copy could not be written, verified or put in place
};

struct RepackResult {
  RepackOutcome outcome = RepackOutcome::kFailed;
  // Sizes in bytes; -1 where not known.
  int64_t old_size = -1;
  int64_t new_size = -1;
  // For the user: why the archive was left as it was.
  QString detail;
  // For the user, beside a replaced archive: its folder could not be
  // flushed, so the change may not be on disk yet. Empty otherwise.
  QString note;
};

struct RepackHooks {
  // Called now and then while an archive is read or written, so the window
  // can repaint and take an Abort click.
  std::function<void()> pump;
  // Called twice per archive: once the copy is written, once it is checked.
  std::function<void()> step;
};

// The name an interrupted run leaves the original under: the extension
// replaced by ".zbk", or ".zbk" appended to a name without one.
QString ZipBackupName(const QString& archive);

// The archive is opened once and read only through that descriptor; the
// copy takes its place only while the name still leads to that file with
// its size and modification time.
RepackResult RepackZipArchive(const QString& archive, const RepackHooks& hooks = {});

// How the archive's folder is flushed once the copy took its place (fsync(2)
// unless a test put a failing stand-in there; null puts fsync back).
// Returns the one in force before.
using FolderSync = int (*)(int folder);
FolderSync SetFolderSync(FolderSync sync);

}  // namespace app
