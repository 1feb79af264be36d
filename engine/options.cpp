/*
 * Holds the engine's compression options and loads them from a settings file or a registry key.
 * ReadCompressionParams remembers the source path, resets the options through
 * InitCompressionParams, then picks the registry or the file reader. Both readers feed
 * ApplyValues, which walks one key table and converts each value by its kind. Options and error
 * fields live in the run state from Run(), so a load replaces whatever the single-field setters at
 * the end wrote before it.
 */
#include "options.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/profile.h"
#include "platform/registry.h"
#include "run_state.h"

namespace brevix {

namespace {

// Wrap widths read from a source are clamped to 30..65535; a missing or unusable one becomes 254.
constexpr uint16_t kDefaultWordWrap = 254;
constexpr uint16_t kMinWordWrap = 30;
constexpr uint16_t kMaxWordWrap = 65535;
constexpr uint8_t kMaxCharEntityLevel = 5;

// How a key's value becomes a field.
enum class Kind { kSwitch, kLevel, kWidth };

// One table row drives both readers: where the key lives, how its value converts, and which field
// receives it.
struct OptionKey {
  std::string_view section;
  std::string_view key;
  Kind kind;
  uint8_t CompressionOptions::*field;  // null for the width, which is 16-bit
};

using O = CompressionOptions;

// The 34 keys in the order the reader queries them.
constexpr OptionKey kOptionKeys[] = {
    {kTagOptions, "STRONGtoB", Kind::kSwitch, &O::STRONGtoB},
    {kTagOptions, "EMToI", Kind::kSwitch, &O::EMToI},
    {kTagOptions, "CITEToI", Kind::kSwitch, &O::CITEToI},
    {kTagOptions, "ADDRESSToI", Kind::kSwitch, &O::ADDRESSToI},
    {kTagOptions, "DFNToI", Kind::kSwitch, &O::DFNToI},
    {kTagOptions, "CODEToTT", Kind::kSwitch, &O::CODEToTT},
    {kTagOptions, "SAMPToTT", Kind::kSwitch, &O::SAMPToTT},
    {kTagOptions, "KBDToTT", Kind::kSwitch, &O::KBDToTT},
    {kTagOptions, "StripClosingP", Kind::kSwitch, &O::StripClosingP},
    {kTagOptions, "StripEmpties", Kind::kSwitch, &O::StripEmpties},
    {kTagOptions, "StripComments", Kind::kSwitch, &O::StripComments},
    {kTagOptions, "StripGenerator", Kind::kSwitch, &O::StripGenerator},
    {kTagOptions, "StripAllMeta", Kind::kSwitch, &O::StripAllMeta},
    {kTagOptions, "NoDTD", Kind::kSwitch, &O::NoDTD},
    {kTagOptions, "StripClosingLI", Kind::kSwitch, &O::StripClosingLI},
    {kTagOptions, "StandardColors", Kind::kSwitch, &O::StandardColors},
    {kTagOptions, "ShrinkFontTags", Kind::kSwitch, &O::ShrinkFontTags},
    {kTagOptions, "MSNSOnly", Kind::kSwitch, &O::MSNSOnly},
    {kFineTuning, "UseISOTag", Kind::kSwitch, &O::UseISOTag},
    {kFineTuning, "StandardizeChars", Kind::kLevel, &O::StandardizeChars},
    {kFineTuning, "StripNonHTML", Kind::kSwitch, &O::StripNonHTML},
    {kFineTuning, "StripBlankLines", Kind::kSwitch, &O::StripBlankLines},
    {kFineTuning, "OptimizeLines", Kind::kSwitch, &O::OptimizeLines},
    {kFineTuning, "StripSpaces", Kind::kSwitch, &O::StripSpaces},
    {kFineTuning, "StripQuotes", Kind::kSwitch, &O::StripQuotes},
    {kFineTuning, "CRLFToLF", Kind::kSwitch, &O::CRLFToLF},
    {kFineTuning, "OptimizeStyleSheets", Kind::kSwitch, &O::OptimizeStyleSheets},
    {kFineTuning, "WordWrap", Kind::kWidth, nullptr},
    {kFineTuning, "OptimizeScripts", Kind::kSwitch, &O::OptimizeScripts},
    {kScriptBlockOptions, "ScriptSpaces", Kind::kSwitch, &O::ScriptSpaces},
    {kScriptBlockOptions, "ScriptLines", Kind::kSwitch, &O::ScriptLines},
    {kScriptBlockOptions, "ScriptComments", Kind::kSwitch, &O::ScriptComments},
    {kScriptBlockOptions, "ScriptEOLs", Kind::kSwitch, &O::ScriptEOLs},
    {kScriptBlockOptions, "ASPBlocks", Kind::kSwitch, &O::ASPBlocks},
};

// A function-local static, so the path outlives each call and OptionSourcePath can hand out a
// reference to it.
std::string& SourcePath() {
  static std::string path;
  return path;
}

// One key's value from the option source; nullopt when it is missing.
using ValueReader =
    std::function<std::optional<int32_t>(std::string_view section, std::string_view key)>;

// Both source forms share the reading rules. Values a field cannot hold are
// treated as missing rather than truncated.
void ApplyValues(const ValueReader& read, CompressionOptions& options) {
  // Every key is queried once, in table order, and each field is written even when its key is
  // missing.
  for (const OptionKey& k : kOptionKeys) {
    std::optional<int32_t> value = read(k.section, k.key);
    switch (k.kind) {
      case Kind::kSwitch:
        // Any value of 1 or more is on: 7 stores 1, while 0, -1 or a missing key store 0.
        options.*k.field = (value && *value >= 1) ? 1 : 0;
        break;
      case Kind::kLevel:
        options.*k.field =
            (value && *value >= 0 && *value <= 255) ? static_cast<uint8_t>(*value) : 0;
        break;
      // Worked cases: 10 becomes 30, 100 stays 100, and 0, -5 or 70000 become 254. The configured
      // and the working width are both set.
      case Kind::kWidth: {
        uint16_t width = kDefaultWordWrap;
        if (value && *value > 0 && *value <= kMaxWordWrap)
          width = *value < kMinWordWrap ? kMinWordWrap : static_cast<uint16_t>(*value);
        options.WordWrap = width;
        options.WrapWidth = width;
        break;
      }
    }
  }
}

void LoadFromFile(const std::string& path, CompressionOptions& options) {
  ApplyValues(
      [&path](std::string_view section, std::string_view key) -> std::optional<int32_t> {
        std::optional<std::string> text = platform::ReadProfileValue(path, section, key);
        if (!text) return std::nullopt;
        // A missing section or key yields nullopt; otherwise the text's parse result is passed on
        // as it comes.
        return platform::ParseProfileInt(*text);
      },
      options);
}

// A value is read into a 4-byte buffer; one that does not fit counts as missing.
std::optional<int32_t> RegistryInt(const platform::registry::Key& key, std::string_view name) {
  std::optional<platform::registry::Value> value = platform::registry::QueryValue(key, name);
  // Bytes are joined low byte first, and shorter data is zero-extended: data {0x10, 0x01} gives
  // 0x0110, which is 272.
  if (!value || value->data.size() > 4) return std::nullopt;
  uint32_t bits = 0;
  for (size_t i = 0; i < value->data.size(); ++i)
    bits |= static_cast<uint32_t>(static_cast<unsigned char>(value->data[i])) << (8 * i);
  return static_cast<int32_t>(bits);
}

bool LoadFromRegistry(const std::string& path, RunState& run) {
  RegistryPath where = SplitRegistryPath(path);
  std::optional<platform::registry::Key> key;
  // With no backslash or an unknown root name, no key is opened; the options stay as just reset
  // and kRegistryFailed is recorded.
  if (where.root) key = platform::registry::OpenKey(*where.root, where.subkey);
  if (!key) {
    run.last_error = kRegistryFailed;
    return false;
  }
  ApplyValues([&key](std::string_view, std::string_view name) { return RegistryInt(*key, name); },
              run.options);
  return true;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  // The error_code overload keeps a failed lookup from throwing; any error reads as not a file.
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void InitCompressionParams() {
  RunState& run = Run();
  // The old values are copied first because three switches and WordWrap survive the reset.
  // WrapWidth always returns to 254.
  const CompressionOptions old = run.options;
  CompressionOptions& options = run.options;
  options = CompressionOptions();
  options.StripGenerator = old.StripGenerator;
  options.OptimizeStyleSheets = old.OptimizeStyleSheets;
  options.MSNSOnly = old.MSNSOnly;
  options.WordWrap = old.WordWrap;
  options.WrapWidth = kDefaultWordWrap;
  run.last_error = kOk;
  run.error_count = 0;
}

bool ReadCompressionParams(std::string_view option_path, int32_t& error) {
  error = kOk;
  RunState& run = Run();
  // The length is checked before the path is stored, so an over-long path never becomes the
  // remembered source.
  if (option_path.size() > kMaxOptionPath) {
    // Refused like a missing file; no stale path is left behind either.
    SourcePath().clear();
    InitCompressionParams();
    error = kOptionFileMissing;
    return false;
  }
  SourcePath().assign(option_path);
  InitCompressionParams();
  const std::string& path = SourcePath();
  bool loaded;
  // "HKEY_" anywhere in the path selects the registry before any file check, even for a path that
  // names a real file.
  if (path.find("HKEY_") != std::string::npos) {
    loaded = LoadFromRegistry(path, run);
  } else if (IsFile(path)) {
    LoadFromFile(path, run.options);
    loaded = true;
  } else {
    error = kOptionFileMissing;
    return false;
  }
  // The file reader never touches last_error, so a file load reports the kOk that
  // InitCompressionParams set.
  error = run.last_error;
  return loaded;
}

RegistryPath SplitRegistryPath(std::string_view path) {
  RegistryPath result;
  // Only the first backslash splits. "HKEY_CURRENT_USER\Software\X" gives the root named
  // "HKEY_CURRENT_USER" and the subkey "Software\X"; with no backslash the whole path is the
  // subkey and there is no root.
  size_t slash = path.find('\\');
  if (slash == std::string_view::npos) {
    result.subkey.assign(path);
    return result;
  }
  result.root = platform::registry::RootFromName(path.substr(0, slash));
  result.subkey.assign(path.substr(slash + 1));
  return result;
}

const std::string& OptionSourcePath() {
  return SourcePath();
}

uint8_t SetCharEntityLevel(uint8_t& level) {
  // The caller's byte is rewritten as well: 6 becomes 0, which turns the entity pass off.
  if (level > kMaxCharEntityLevel) level = 0;
  Run().options.StandardizeChars = level;
  return level;
}

int32_t SetRewrapLines(int32_t width) {
  CompressionOptions& options = Run().options;
  // A negative width only switches optimisation off; the stored widths are kept.
  options.OptimizeLines = width >= 0 ? 1 : 0;
  // WrapWidth changes only for widths below 30. Width 10 sets both fields to 30, width 100 sets
  // WordWrap alone, and 0 sets WordWrap to 254. The caller's width is returned unchanged in every
  // case.
  if (width == 0 || width > kMaxWordWrap) {
    // A width the field cannot hold falls back to the default like 0 does.
    options.WordWrap = kDefaultWordWrap;
  } else if (width > 0) {
    options.WordWrap = static_cast<uint16_t>(width);
    if (width < kMinWordWrap) {
      options.WordWrap = kMinWordWrap;
      options.WrapWidth = kMinWordWrap;
    }
  }
  return width;
}

}  // namespace brevix
