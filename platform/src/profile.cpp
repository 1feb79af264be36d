#include "platform/profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "platform/atomic_file.h"
#include "text_util.h"

namespace platform {

namespace {

using internal::EqualsIgnoreCase;
using internal::TrimBlanks;

// One physical line: its text without the line end, and the line end it had
// ("" only for a last line without one), so untouched lines go back byte for
// byte.
struct Line {
  std::string text;
  std::string eol;
};

struct Document {
  std::vector<Line> lines;
  std::string eol = "\n";  // style for lines the writer adds
};

enum class LineKind { kOther, kSection, kKey };

struct LineInfo {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // trimmed, for keys
};

LineInfo Classify(std::string_view text) {
  LineInfo info;
  std::string_view t = TrimBlanks(text);
  if (t.empty() || t[0] == ';' || t[0] == '#') return info;
  if (t[0] == '[') {
    // A "[" line without its "]" is no section header, just an odd line.
    size_t close = t.find(']');
    if (close == std::string_view::npos) return info;
    info.kind = LineKind::kSection;
    info.name = TrimBlanks(t.substr(1, close - 1));
    return info;
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return info;
  info.name = TrimBlanks(t.substr(0, eq));
  if (info.name.empty()) return info;
  info.kind = LineKind::kKey;
  info.value = TrimBlanks(t.substr(eq + 1));
  return info;
}

Document Split(const std::string& content) {
  Document doc;
  bool style_known = false;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    Line line;
    if (nl == std::string::npos) {
      line.text = content.substr(pos);
      pos = content.size();
    } else {
      line.text = content.substr(pos, nl - pos);
      line.eol = "\n";
      if (!line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
        line.eol = "\r\n";
      }
      pos = nl + 1;
      if (!style_known) {
        doc.eol = line.eol;
        style_known = true;
      }
    }
    doc.lines.push_back(std::move(line));
  }
  return doc;
}

std::string Join(const Document& doc) {
  std::string out;
  for (const Line& line : doc.lines) {
    out += line.text;
    out += line.eol;
  }
  return out;
}

enum class LoadStatus { kOk, kMissing, kError };

LoadStatus Load(const std::string& path, Document* doc) {
  std::optional<std::string> content = internal::ReadWholeFile(path);
  if (content) {
    *doc = Split(*content);
    return LoadStatus::kOk;
  }
  // Only a file that is really absent may be treated as empty; an unreadable
  // one must not be replaced by a writer that never saw its contents.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return LoadStatus::kMissing;
  return LoadStatus::kError;
}

bool Save(const std::string& path, const Document& doc) {
  return ReplaceFileAtomically(path, Join(doc), 0644);
}

constexpr size_t kNone = static_cast<size_t>(-1);

size_t FindSection(const Document& doc, std::string_view section, size_t from = 0) {
  for (size_t i = from; i < doc.lines.size(); ++i) {
    LineInfo info = Classify(doc.lines[i].text);
    if (info.kind == LineKind::kSection && EqualsIgnoreCase(info.name, section)) return i;
  }
  return kNone;
}

// The line after the section's last line: the next header or the end.
size_t SectionEnd(const Document& doc, size_t header) {
  for (size_t i = header + 1; i < doc.lines.size(); ++i) {
    if (Classify(doc.lines[i].text).kind == LineKind::kSection) return i;
  }
  return doc.lines.size();
}

bool IsKeyLine(const Line& line, std::string_view key) {
  LineInfo info = Classify(line.text);
  return info.kind == LineKind::kKey && EqualsIgnoreCase(info.name, key);
}

bool IsBlank(const Line& line) {
  return TrimBlanks(line.text).empty();
}

// Appends a line, first giving a final line that lacked one its line end.
void InsertLine(Document* doc, size_t at, std::string text) {
  if (at > 0 && doc->lines[at - 1].eol.empty()) doc->lines[at - 1].eol = doc->eol;
  doc->lines.insert(doc->lines.begin() + static_cast<std::ptrdiff_t>(at),
                    Line{std::move(text), doc->eol});
}

bool HasLineEnd(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::optional<std::string> ReadProfileValue(std::string_view path, std::string_view section,
                                            std::string_view key) {
  Document doc;
  if (Load(std::string(path), &doc) != LoadStatus::kOk) return std::nullopt;
  size_t header = FindSection(doc, section);
  if (header == kNone) return std::nullopt;
  size_t end = SectionEnd(doc, header);
  for (size_t i = header + 1; i < end; ++i) {
    LineInfo info = Classify(doc.lines[i].text);
    if (info.kind == LineKind::kKey && EqualsIgnoreCase(info.name, key)) {
      return std::string(info.value);
    }
  }
  return std::nullopt;
}

std::string GetProfileString(std::string_view path, std::string_view section, std::string_view key,
                             std::string_view def) {
  std::optional<std::string> value = ReadProfileValue(path, section, key);
  return value ? *value : std::string(def);
}

int32_t GetProfileInt(std::string_view path, std::string_view section, std::string_view key,
                      int32_t def) {
  std::optional<std::string> value = ReadProfileValue(path, section, key);
  return value ? ParseProfileInt(*value) : def;
}

int32_t ParseProfileInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate the magnitude in 64 bits and stop growing it once it is past
  // every 32-bit value, so long digit runs cannot overflow.
  constexpr int64_t kCap = int64_t{1} << 32;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (magnitude < kCap) magnitude = magnitude * 10 + (text[i] - '0');
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

bool WriteProfileString(std::string_view path, std::string_view section, std::string_view key,
                        std::string_view value) {
  // A line end inside a name or value would start lines of its own: new
  // sections and keys that later reads take for real settings.
  if (HasLineEnd(section) || HasLineEnd(key) || HasLineEnd(value)) return false;
  std::string file(path);
  Document doc;
  if (Load(file, &doc) == LoadStatus::kError) return false;

  std::string text = std::string(key) + "=" + std::string(value);
  size_t header = FindSection(doc, section);
  if (header == kNone) {
    if (!doc.lines.empty() && !IsBlank(doc.lines.back())) InsertLine(&doc, doc.lines.size(), "");
    InsertLine(&doc, doc.lines.size(), "[" + std::string(section) + "]");
    InsertLine(&doc, doc.lines.size(), std::move(text));
    return Save(file, doc);
  }

  size_t end = SectionEnd(doc, header);
  for (size_t i = header + 1; i < end; ++i) {
    if (IsKeyLine(doc.lines[i], key)) {
      doc.lines[i].text = std::move(text);
      return Save(file, doc);
    }
  }
  // Blank lines at the end of a section separate it from the next one, so a
  // new key goes before them.
  size_t at = header + 1;
  for (size_t i = header + 1; i < end; ++i) {
    if (!IsBlank(doc.lines[i])) at = i + 1;
  }
  InsertLine(&doc, at, std::move(text));
  return Save(file, doc);
}

bool DeleteProfileKey(std::string_view path, std::string_view section, std::string_view key) {
  std::string file(path);
  Document doc;
  LoadStatus status = Load(file, &doc);
  if (status == LoadStatus::kMissing) return true;
  if (status == LoadStatus::kError) return false;

  size_t header = FindSection(doc, section);
  if (header == kNone) return true;
  size_t end = SectionEnd(doc, header);
  bool removed = false;
  // Twins go too, or a read would find the second one afterwards.
  for (size_t i = end; i-- > header + 1;) {
    if (IsKeyLine(doc.lines[i], key)) {
      doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    }
  }
  return removed ? Save(file, doc) : true;
}

bool DeleteProfileSection(std::string_view path, std::string_view section) {
  std::string file(path);
  Document doc;
  LoadStatus status = Load(file, &doc);
  if (status == LoadStatus::kMissing) return true;
  if (status == LoadStatus::kError) return false;

  bool removed = false;
  for (size_t header = FindSection(doc, section); header != kNone;
       header = FindSection(doc, section, header)) {
    size_t end = SectionEnd(doc, header);
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(header),
                    doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
    removed = true;
  }
  return removed ? Save(file, doc) : true;
}

}  // namespace platform
