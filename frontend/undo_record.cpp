/*
 * Keeps a fingerprint (size and SHA-256) of each document a job left behind, keyed by the
 * document's resolved path, and holds the set in a line-per-entry file in the program folder. Load
 * fills the map, NoteJobResult, NoteNotWritten and Forget change it and raise `changed_`, and
 * Compare and LeftUnchanged check a document on disk against its entry. Save writes only when
 * `changed_` is set, so a Load with no later change leaves the file untouched.
 */
#include "undo_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QList>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "file_names.h"
#include "platform/atomic_file.h"
#include "platform/program_dir.h"

namespace app {

namespace {

// One line per document: "C" (compressed, backup kept) or "U" (left as it
// was, backup dropped), the size, the SHA-256 in hex and the resolved path
// in hex, so that no byte of a name can break a line.
constexpr char kRecordName[] = "UndoRecord.dat";

std::string RecordPath() {
  return platform::ProgramDirectory() + kRecordName;
}

struct Print {
  int64_t size = 0;
  QByteArray digest;
};

// Hashes the whole file in 64 KiB reads, retrying a read cut short by a signal. Any other read
// error gives no print, so a partial hash is never kept. The size counts the bytes actually read,
// not what stat reported.
std::optional<Print> PrintOf(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  Print print;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    hash.addData(QByteArrayView(buffer, n));
    print.size += n;
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  print.digest = hash.result();
  return print;
}

// realpath follows links and relative parts; it returns empty when the document does not exist or
// cannot be resolved, and every caller treats empty as "no entry".
QByteArray ResolvedPath(const QString& document) {
  char* resolved = ::realpath(EncodeFileName(document).constData(), nullptr);
  if (resolved == nullptr) return {};
  QByteArray path(resolved);
  std::free(resolved);
  return path;
}

std::optional<QByteArray> ReadRecordFile() {
  const int fd = ::open(RecordPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QByteArray data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, n);
  }
  ::close(fd);
  return data;
}

}  // namespace

// A line that does not split into exactly four fields, has another tag, a bad number, a digest
// that is not 32 bytes or an empty path is skipped. A later line for the same path replaces an
// earlier one. Example: "U 1234 <64 hex> <hex path>" gives an entry of 1234 bytes with
// left_unchanged set.
UndoRecord UndoRecord::Load() {
  UndoRecord record;
  const std::optional<QByteArray> data = ReadRecordFile();
  if (!data) return record;
  for (const QByteArray& line : data->split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 4 || (fields[0] != "C" && fields[0] != "U")) continue;
    bool number = false;
    Entry entry;
    entry.left_unchanged = fields[0] == "U";
    entry.size = fields[1].toLongLong(&number);
    entry.digest = QByteArray::fromHex(fields[2]);
    const QByteArray path = QByteArray::fromHex(fields[3]);
    if (!number || entry.digest.size() != 32 || path.isEmpty()) continue;
    record.entries_[path] = entry;
  }
  return record;
}

// A document that cannot be resolved now is not noted, and any older entry for it stays.
// `backup_dropped` is stored as left_unchanged.
void UndoRecord::NoteJobResult(const QString& document, bool backup_dropped) {
  const QByteArray path = ResolvedPath(document);
  if (path.isEmpty()) return;
  const std::optional<Print> print = PrintOf(path);
  changed_ = true;
  // A document that cannot be read now cannot be compared later either:
  // an older entry for it would only mislead.
  if (!print) {
    entries_.erase(path);
    return;
  }
  entries_[path] = Entry{backup_dropped, print->size, print->digest};
}

// The fingerprint is taken from the backup, not the document, so Compare later reports kAsLeft
// only while the document holds the backup's bytes.
void UndoRecord::NoteNotWritten(const QString& document, const QString& backup) {
  const QByteArray path = ResolvedPath(document);
  if (path.isEmpty()) return;
  const QByteArray backup_path = ResolvedPath(backup);
  const std::optional<Print> print = backup_path.isEmpty() ? std::nullopt : PrintOf(backup_path);
  changed_ = true;
  if (!print) {
    entries_.erase(path);
    return;
  }
  entries_[path] = Entry{false, print->size, print->digest};
}

// Resolves again on each call, so a document reached through another link to the same target finds
// the same entry.
const UndoRecord::Entry* UndoRecord::Find(const QString& document) const {
  const QByteArray path = ResolvedPath(document);
  if (path.isEmpty()) return nullptr;
  const auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : &it->second;
}

// The size is checked again after hashing because the document may change between the stat and the
// read.
bool UndoRecord::Matches(const Entry& entry, const QString& document) {
  const QByteArray path = ResolvedPath(document);
  struct stat st {};
  // The size tells most edits apart without reading the document.
  if (path.isEmpty() || ::stat(path.constData(), &st) != 0 || st.st_size != entry.size)
    return false;
  const std::optional<Print> print = PrintOf(path);
  return print && print->size == entry.size && print->digest == entry.digest;
}

// A document that is gone cannot be resolved, so Find gives nothing and the result is kUnknown,
// not kChanged.
SinceJob UndoRecord::Compare(const QString& document) const {
  const Entry* entry = Find(document);
  if (entry == nullptr) return SinceJob::kUnknown;
  return Matches(*entry, document) ? SinceJob::kAsLeft : SinceJob::kChanged;
}

bool UndoRecord::LeftUnchanged(const QString& document) const {
  const Entry* entry = Find(document);
  return entry != nullptr && entry->left_unchanged && Matches(*entry, document);
}

// `changed_` is raised only when an entry was actually removed.
void UndoRecord::Forget(const QString& document) {
  const QByteArray path = ResolvedPath(document);
  if (!path.isEmpty() && entries_.erase(path) > 0) changed_ = true;
}

QString UndoRecord::FileName() {
  return DecodeFileName(QByteArray::fromStdString(RecordPath()));
}

// On failure `changed_` stays set, so a later Save tries again.
bool UndoRecord::Save() {
  if (!changed_) return true;
  const std::string path = RecordPath();
  // With no entries the record file is removed; a file that is already missing counts as success.
  if (entries_.empty()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    changed_ = false;
    return true;
  }
  QByteArray content;
  // The map's order gives the lines sorted by path bytes.
  for (const auto& [name, entry] : entries_) {
    content += entry.left_unchanged ? "U " : "C ";
    content += QByteArray::number(static_cast<qlonglong>(entry.size)) + ' ';
    content += entry.digest.toHex() + ' ' + name.toHex() + '\n';
  }
  if (!platform::ReplaceFileAtomically(path, std::string_view(content.constData(), content.size()),
                                       0644))
    return false;
  changed_ = false;
  return true;
}

}  // namespace app
