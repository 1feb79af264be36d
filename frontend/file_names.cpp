/*
 * Converts file names between the bytes this system stores and QString without losing any byte,
 * and runs file tests directly on those bytes. DecodeFileName walks the bytes with SequenceLength.
 * Each run of well-formed UTF-8 goes through Qt's UTF-8 decoder, and each other byte becomes a
 * lone low surrogate, 0xDC00 plus the byte. EncodeFileName reverses this, using IsEscapeAt to tell
 * escapes from real surrogate pairs. The wrappers around stat, realpath, unlink, opendir and
 * getcwd take or return names in this form, and DisplayFileName makes them fit to show.
 */
#include "file_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QUrl>
#include <climits>
#include <cstdlib>

#include "services.h"

namespace app {

namespace {

// Escapes only cover 0x80..0xFF: bytes 0x00..0x7F are always one-byte UTF-8, so they never need an
// escape.
constexpr char16_t kEscapeBase = 0xDC00;  // + the byte, 0x80..0xFF
constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `p` (Unicode's table: no
// overlong forms, no surrogates, nothing above U+10FFFF), 0 when there is
// none.
int SequenceLength(const unsigned char* p, qsizetype left) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    // After 0xE0 the second byte must be at least 0xA0, otherwise the form is overlong. After 0xED
    // it must be at most 0x9F, otherwise it encodes a surrogate.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    // After 0xF0 the second byte must be 0x90 or more, so there is no overlong form. After 0xF4 it
    // must be at most 0x8F, which keeps the value at or below U+10FFFF.
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end counts as invalid, and so does each continuation byte after it.
  // Example: "caf" then E9 at the end needs 3 bytes but only 1 is left, so E9 becomes U+DCE9.
  if (left < length) return 0;
  // Only the second byte has a narrowed range; the bytes after it just have to be continuation
  // bytes.
  if (p[1] < low || p[1] > high) return 0;
  for (int i = 2; i < length; ++i)
    if (!IsContinuation(p[i])) return 0;
  return length;
}

bool IsEscape(char16_t c) {
  return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

// An escape is an unpaired low surrogate; the low half of a pair is a
// character of its own.
bool IsEscapeAt(const QString& name, qsizetype i) {
  // Example: U+10080 is the pair D800 DC80. DC80 lies in the escape range but follows a high
  // surrogate, so it stays part of the character.
  return IsEscape(name.at(i).unicode()) && (i == 0 || !name.at(i - 1).isHighSurrogate());
}

QWidget* ActiveOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

}  // namespace

// Text between escapes goes through toUtf8, and each escape is written as its single byte. With no
// escape at all, run stays 0 and the whole name is converted in one call.
QByteArray EncodeFileName(const QString& name) {
  QByteArray bytes;
  qsizetype run = 0;
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (!IsEscapeAt(name, i)) continue;
    bytes += name.mid(run, i - run).toUtf8();
    bytes += static_cast<char>(name.at(i).unicode() - kEscapeBase);
    run = i + 1;
  }
  if (run == 0) return name.toUtf8();
  bytes += name.mid(run).toUtf8();
  return bytes;
}

// Valid sequences are only stepped over. When an invalid byte is reached, the pending run is
// decoded in one piece and the byte becomes its escape. An all-UTF-8 name (run still 0) is decoded
// exactly as Qt decodes it.
QString DecodeFileName(const QByteArray& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  QString name;
  qsizetype run = 0;
  qsizetype i = 0;
  while (i < size) {
    const int length = SequenceLength(data + i, size - i);
    if (length > 0) {
      i += length;
      continue;
    }
    name += QString::fromUtf8(bytes.constData() + run, i - run);
    name += QChar(static_cast<char16_t>(kEscapeBase + data[i]));
    run = ++i;
  }
  if (run == 0) return QString::fromUtf8(bytes);
  name += QString::fromUtf8(bytes.constData() + run, size - run);
  return name;
}

// The path is taken still percent-encoded and turned into bytes here, so bytes that are not UTF-8
// reach DecodeFileName and not Qt's decoder.
QString LocalFileName(const QUrl& url) {
  // A URL with a host names a file elsewhere; Qt's spelling of it stands.
  if (!url.host().isEmpty() || !url.isLocalFile()) return url.toLocalFile();
  return DecodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QUrl LocalFileUrl(const QString& name) {
  // A name equals its display form only when it holds no escape, and then Qt's own URL is used.
  // Otherwise the raw bytes are percent-encoded, leaving "/" as it is.
  if (DisplayFileName(name) == name) return QUrl::fromLocalFile(name);
  return QUrl::fromEncoded("file://" + EncodeFileName(name).toPercentEncoding("/"));
}

QString DisplayFileName(const QString& name) {
  QString shown = name;
  // Each escape becomes exactly one U+FFFD, so the shown name keeps the original's length and
  // positions.
  for (qsizetype i = 0; i < shown.size(); ++i)
    if (IsEscapeAt(name, i)) shown[i] = QChar(kReplacement);
  return shown;
}

bool NameIsFile(const QString& name) {
  // stat follows links, so a dangling link counts as neither a file nor a folder. An empty name
  // returns false before any system call.
  struct stat st {};
  return !name.isEmpty() && ::stat(EncodeFileName(name).constData(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

bool NameIsDir(const QString& name) {
  struct stat st {};
  return !name.isEmpty() && ::stat(EncodeFileName(name).constData(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

int64_t NameFileSize(const QString& name, bool readable_only) {
  if (name.isEmpty()) return -1;
  const QByteArray native = EncodeFileName(name);
  struct stat st {};
  if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // access(2) checks with the real user and group IDs, not the effective ones.
  if (readable_only && ::access(native.constData(), R_OK) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

QString NameCanonicalPath(const QString& name) {
  if (name.isEmpty()) return QString();
  // realpath with a null buffer allocates its result, which is released with free below. It fails,
  // giving an empty string, when any part of the path is missing.
  char* resolved = ::realpath(EncodeFileName(name).constData(), nullptr);
  if (resolved == nullptr) return QString();
  const QString path = DecodeFileName(QByteArray(resolved));
  std::free(resolved);
  return path;
}

bool RemoveNamedFile(const QString& name) {
  return !name.isEmpty() && ::unlink(EncodeFileName(name).constData()) == 0;
}

bool NameExists(const QString& name) {
  struct stat st {};
  return !name.isEmpty() && ::stat(EncodeFileName(name).constData(), &st) == 0;
}

QString AbsoluteName(const QString& name) {
  if (name.isEmpty()) return QString();
  // cleanPath removes "." and ".." as text, without resolving links. Example: "/a/b/../c" becomes
  // "/a/c" even when b is a link.
  if (QDir::isAbsolutePath(name)) return QDir::cleanPath(name);
  QString current;
  // If getcwd fails, current stays empty and the result is "/" plus the cleaned name.
  if (char* cwd = ::getcwd(nullptr, 0)) {
    current = DecodeFileName(QByteArray(cwd));
    std::free(cwd);
  }
  return QDir::cleanPath(current + QLatin1Char('/') + name);
}

QString NameFolder(const QString& name) {
  const QString absolute = AbsoluteName(name);
  const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
  // A file directly under the root, such as "/x.htm", gives "/".
  if (slash < 0) return absolute;
  return slash == 0 ? QStringLiteral("/") : absolute.left(slash);
}

QString HomeFolder() {
  const QByteArray home = qgetenv("HOME");
  return home.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(DecodeFileName(home));
}

QStringList FolderEntries(const QString& folder, bool folders) {
  QStringList names;
  const QByteArray native = EncodeFileName(folder);
  DIR* dir = ::opendir(native.constData());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    // Testing the first character drops ".", ".." and every hidden entry.
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    // stat on the full path follows links, so a link to a folder is listed as a folder. Entries
    // that cannot be stat'ed are left out.
    if (::stat((native + '/' + entry->d_name).constData(), &st) != 0) continue;
    if (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))
      names.append(DecodeFileName(QByteArray(entry->d_name)));
  }
  ::closedir(dir);
  return names;
}

bool HasLineBreak(const QString& name) {
  return name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'));
}

bool RefuseLineBreakName(const QString& name, QWidget* owner) {
  if (!HasLineBreak(name)) return false;
  // Shown on one line, each break marked, so the box shows which name it is.
  QString shown = DisplayFileName(name);
  shown.replace(QLatin1Char('\r'), QChar(0x23CE));
  shown.replace(QLatin1Char('\n'), QChar(0x23CE));
  Services().messages->Show(owner != nullptr ? owner : ActiveOwner(),
                            QStringLiteral("Illegal file name"),
                            QStringLiteral("Sorry, but ") + shown +
                                QStringLiteral(" holds a line break. WebBrevix cannot use names "
                                               "with line breaks; rename it and select it again."),
                            BoxIcon::kError, BoxButtons::kOk);
  // True tells the caller to drop the name.
  return true;
}

}  // namespace app
