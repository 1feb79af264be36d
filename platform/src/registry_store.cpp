/*
 * Reads and writes the store's text form: bracketed key paths that begin with a root name, each
 * followed by "name"=data or @=data lines. Parse merges lines into the Node tree under roots_,
 * creating keys as needed and letting later values replace earlier ones. Serialize walks the roots
 * in a fixed order through Emit, writing each key before its children. Data is written as a dword,
 * a quoted string, a hex byte list, or typed hex. Load treats an absent file as an empty store;
 * Save creates the folder and replaces the file atomically.
 */
#include "registry_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "atomic_file.h"
#include "platform/atomic_file.h"
#include "text_util.h"

namespace platform::registry::internal {

namespace {

using platform::internal::EqualsIgnoreCase;
using platform::internal::TrimBlanks;

constexpr Root kAllRoots[] = {Root::kClassesRoot, Root::kCurrentUser, Root::kLocalMachine,
                              Root::kUsers};

// Besides the export's \\ and \", line ends and NUL get escapes so that any
// string survives a line-based file.
std::string Quote(std::string_view s) {
  // Unquote reverses each of these escapes.
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

// Reads a quoted string starting at text[*pos] == '"'; leaves *pos after the
// closing quote.
bool Unquote(std::string_view text, size_t* pos, std::string* out) {
  // On failure *pos is left unchanged, but out may hold a partial string.
  if (*pos >= text.size() || text[*pos] != '"') return false;
  out->clear();
  for (size_t i = *pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c == '\\') {
      // A backslash as the last character means the string is unterminated.
      if (++i == text.size()) return false;
      c = text[i];
      if (c == 'n') c = '\n';
      if (c == 'r') c = '\r';
      if (c == '0') c = '\0';
    }
    *out += c;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to eight hex digits and nothing else.
bool ParseHexNumber(std::string_view text, uint32_t* out) {
  // At most eight digits always fits 32 bits: "ffffffff" gives 0xffffffff.
  if (text.empty() || text.size() > 8) return false;
  uint32_t value = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  *out = value;
  return true;
}

// "01,ff,2a"; an empty list is no bytes.
bool ParseHexBytes(std::string_view text, std::string* out) {
  // Each item must be exactly two hex digits with optional blanks around it: "01, ff" is accepted,
  // while "1" or a trailing comma fails.
  out->clear();
  text = TrimBlanks(text);
  if (text.empty()) return true;
  size_t pos = 0;
  while (true) {
    size_t comma = text.find(',', pos);
    std::string_view item = TrimBlanks(
        text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0) return false;
    *out += static_cast<char>(HexDigit(item[0]) * 16 + HexDigit(item[1]));
    if (comma == std::string_view::npos) return true;
    pos = comma + 1;
  }
}

// Writes lowercase bytes separated by commas with no spaces; bytes 0x01 and 0xFF give "01,ff". buf
// fits ",ff" plus its terminator.
std::string HexBytes(std::string_view data) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof(buf), i == 0 ? "%02x" : ",%02x",
                  static_cast<unsigned>(static_cast<unsigned char>(data[i])));
    out += buf;
  }
  return out;
}

bool ParseData(std::string_view text, Value* value) {
  constexpr std::string_view kDwordTag = "dword:";
  constexpr std::string_view kHexTag = "hex:";
  constexpr std::string_view kTypedHexTag = "hex(";
  // "hex(" cannot be taken for "hex:" because their fourth characters differ.
  if (text.substr(0, kDwordTag.size()) == kDwordTag) {
    uint32_t number;
    if (!ParseHexNumber(text.substr(kDwordTag.size()), &number)) return false;
    value->type = ValueType::kDword;
    value->data.clear();
    for (int i = 0; i < 4; ++i) value->data += static_cast<char>((number >> (8 * i)) & 0xff);
    return true;
  }
  if (!text.empty() && text[0] == '"') {
    size_t pos = 0;
    // The closing quote must end the text, so anything after it is rejected.
    if (!Unquote(text, &pos, &value->data) || pos != text.size()) return false;
    value->type = ValueType::kString;
    return true;
  }
  if (text.substr(0, kHexTag.size()) == kHexTag) {
    value->type = ValueType::kBinary;
    return ParseHexBytes(text.substr(kHexTag.size()), &value->data);
  }
  if (text.substr(0, kTypedHexTag.size()) == kTypedHexTag) {
    size_t close = text.find("):");
    uint32_t type;
    if (close == std::string_view::npos ||
        !ParseHexNumber(text.substr(kTypedHexTag.size(), close - kTypedHexTag.size()), &type)) {
      return false;
    }
    // Any number is accepted as the type; FormatData writes unknown types back unchanged.
    value->type = static_cast<ValueType>(type);
    // close + 2 skips the "):".
    return ParseHexBytes(text.substr(close + 2), &value->data);
  }
  return false;
}

std::string FormatData(const Value& value) {
  // Reverses SetDword's byte order: bytes 04 03 02 01 give "dword:01020304".
  if (value.type == ValueType::kDword && value.data.size() == 4) {
    uint32_t number = 0;
    for (int i = 3; i >= 0; --i) {
      number = (number << 8) | static_cast<unsigned char>(value.data[static_cast<size_t>(i)]);
    }
    char buf[16];
    std::snprintf(buf, sizeof(buf), "dword:%08x", static_cast<unsigned>(number));
    return buf;
  }
  if (value.type == ValueType::kString) return Quote(value.data);
  if (value.type == ValueType::kBinary) return "hex:" + HexBytes(value.data);
  // Any other type, or a DWORD of the wrong size, keeps its exact bytes.
  char buf[24];
  // The type is written in hex, so type 16 gives "hex(10):".
  std::snprintf(buf, sizeof(buf), "hex(%x):", static_cast<unsigned>(value.type));
  return buf + HexBytes(value.data);
}

// `"Name"=data` or `@=data`.
bool ParseValueLine(std::string_view line, std::string* name, Value* value) {
  size_t pos = 0;
  // Parse passes only non-empty, trimmed lines, so line[0] exists.
  if (line[0] == '@') {
    name->clear();
    pos = 1;
  } else if (!Unquote(line, &pos, name)) {
    return false;
  }
  std::string_view rest = TrimBlanks(line.substr(pos));
  if (rest.empty() || rest[0] != '=') return false;
  return ParseData(TrimBlanks(rest.substr(1)), value);
}

void Emit(const Node& node, const std::string& path, bool is_root, std::string* out) {
  // Every key is written, even one without values, so that it still exists
  // after a reload; a root exists anyway and needs a line only for values.
  if (!is_root || !node.values.empty()) {
    *out += "[" + path + "]\n";
    for (const auto& [name, value] : node.values) {
      *out += (name.empty() ? std::string("@") : Quote(name)) + "=" + FormatData(value) + "\n";
    }
    *out += "\n";
  }
  // Keys are written depth-first, parents before children, and child paths are joined with a
  // backslash.
  for (const Node& child : node.children) Emit(child, path + "\\" + child.name, false, out);
}

}  // namespace

Node* Node::Child(std::string_view child_name) {
  for (Node& child : children) {
    // Returns the first child whose name matches case-insensitively.
    if (EqualsIgnoreCase(child.name, child_name)) return &child;
  }
  return nullptr;
}

void Node::SetValue(std::string_view value_name, const Value& value) {
  for (auto& entry : values) {
    // An existing name is replaced in place, keeping its position and original spelling; a new
    // name is appended.
    if (EqualsIgnoreCase(entry.first, value_name)) {
      entry.second = value;
      return;
    }
  }
  values.emplace_back(std::string(value_name), value);
}

// Empty parts are dropped: "a\\\\b\\" gives {"a","b"}, and "" gives no parts.
std::vector<std::string_view> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  // The <= lets the final segment be read; pos then passes the end.
  while (pos <= path.size()) {
    size_t sep = path.find('\\', pos);
    if (sep == std::string_view::npos) sep = path.size();
    if (sep > pos) parts.push_back(path.substr(pos, sep - pos));
    pos = sep + 1;
  }
  return parts;
}

// Parsed lines merge into whatever roots_ already holds; nothing is cleared first.
void Store::Parse(std::string_view text) {
  Node* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    // Accepts both "\n" and "\r\n" line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line[0] == ';') continue;

    // line is non-empty here, so front() and back() are valid; a lone "[" fails the ']' test.
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      std::string_view path = line.substr(1, line.size() - 2);
      size_t sep = path.find('\\');
      // With no backslash, the whole bracketed text must be a root name.
      std::optional<Root> root = RootFromName(path.substr(0, sep));
      // Values under an unknown key line are skipped with it.
      current = nullptr;
      if (!root) continue;
      current = &RootNode(*root);
      // A line naming only a root selects the root node itself.
      if (sep == std::string_view::npos) continue;
      // Missing keys along the path are created, so a child line may come before its parent.
      for (std::string_view part : SplitKeyPath(path.substr(sep + 1))) {
        Node* child = current->Child(part);
        if (child == nullptr) {
          current->children.push_back(Node{std::string(part), {}, {}});
          child = &current->children.back();
        }
        current = child;
      }
      continue;
    }

    std::string name;
    Value value;
    // Value lines before any valid key line, and lines that fail to parse, are dropped without
    // notice; for a repeated name, the later value wins.
    if (current != nullptr && ParseValueLine(line, &name, &value)) current->SetValue(name, value);
  }
}

std::string Store::Serialize() const {
  std::string out;
  // roots_ is indexed by each Root's integer value.
  for (Root root : kAllRoots) Emit(roots_[static_cast<int>(root)], RootName(root), true, &out);
  return out;
}

bool Store::Load(const std::string& path) {
  std::optional<std::string> content = platform::internal::ReadWholeFile(path);
  if (content) {
    Parse(*content);
    return true;
  }
  // Only an absent store is empty; an unreadable one must not be overwritten
  // by a change made without its contents.
  struct stat st;
  // A missing file gives true with the store left empty; any other failure gives false.
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool Store::Save(const std::string& path) const {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent, so no folder is created for it.
  if (!folder.empty()) {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing.
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
  }
  return platform::ReplaceFileAtomically(path, Serialize(), 0644);
}

}  // namespace platform::registry::internal
