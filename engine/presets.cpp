#include "presets.h"

#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "options.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "run_state.h"

namespace brevix {

namespace {

enum Preset { kAllOff = 0, kSafe = 1, kMaximum = 2 };

constexpr int kNotWritten = -1;

struct PresetValue {
  std::string_view key;
  std::array<int, 3> value;  // all off, safe, maximum
};

// Each section's keys in the order they are written: a key new to the file
// is added at the end of its section, so this order is the order a fresh
// settings file shows.
constexpr PresetValue kTagOptionValues[] = {
    {"STRONGtoB", {0, 0, 1}},
    {"EMToI", {0, 0, 1}},
    {"CITEToI", {0, 0, 1}},
    {"ADDRESSToI", {0, 0, 1}},
    {"DFNToI", {0, 0, 1}},
    {"CODEToTT", {0, 0, 1}},
    {"SAMPToTT", {0, 0, 1}},
    {"KBDToTT", {0, 0, 1}},
    {"StripClosingP", {0, 0, 0}},
    {"StripEmpties", {0, 1, 1}},
    {"StripComments", {0, 0, 1}},
    {"StripGenerator", {0, 0, 1}},
    {"StripAllMeta", {0, 0, 1}},
    // Only safe and maximum write this entry; the reader ignores it and
    // takes the level from "Fine Tuning".
    {"StandardizeChars", {kNotWritten, 1, 1}},
    {"MSNSOnly", {0, 0, 0}},
    {"NoDTD", {0, 0, 0}},
    {"StripClosingLI", {0, 0, 1}},
    {"StandardColors", {0, 1, 1}},
    {"ShrinkFontTags", {0, 0, 1}},
};

constexpr PresetValue kFineTuningValues[] = {
    {"StandardizeChars", {0, 4, 1}}, {"UseISOTag", {0, 1, 0}},
    {"StripNonHTML", {0, 0, 1}},     {"StripBlankLines", {0, 1, 1}},
    {"OptimizeLines", {0, 1, 1}},    {"WordWrap", {254, 254, 254}},
    {"StripSpaces", {0, 1, 1}},      {"StripQuotes", {0, 1, 1}},
    {"CRLFToLF", {0, 1, 1}},         {"OptimizeStyleSheets", {0, 1, 1}},
    {"OptimizeScripts", {0, 0, 1}},
};

constexpr PresetValue kScriptBlockValues[] = {
    {"ScriptSpaces", {0, 0, 1}},   {"ScriptLines", {0, 1, 1}}, {"ScriptEOLs", {0, 0, 0}},
    {"ScriptComments", {0, 1, 1}}, {"ASPBlocks", {0, 1, 1}},
};

// The maximum preset writes ScriptEOLs before ScriptLines.
constexpr std::array<std::array<size_t, 5>, 3> kScriptBlockOrder = {{
    {0, 1, 2, 3, 4},
    {0, 1, 2, 3, 4},
    {0, 2, 1, 3, 4},
}};

// The registry key holds all 34 values, in this order.
constexpr std::string_view kRegistryOrder[] = {
    "STRONGtoB",        "EMToI",          "CITEToI",
    "ADDRESSToI",       "DFNToI",         "CODEToTT",
    "SAMPToTT",         "KBDToTT",        "StripClosingP",
    "StripEmpties",     "StripComments",  "StripGenerator",
    "StripAllMeta",     "MSNSOnly",       "NoDTD",
    "StripClosingLI",   "StandardColors", "ShrinkFontTags",
    "StandardizeChars", "UseISOTag",      "StripNonHTML",
    "StripBlankLines",  "OptimizeLines",  "StripSpaces",
    "StripQuotes",      "CRLFToLF",       "OptimizeStyleSheets",
    "OptimizeScripts",  "WordWrap",       "ScriptSpaces",
    "ScriptEOLs",       "ScriptLines",    "ScriptComments",
    "ASPBlocks",
};

bool WriteKey(const std::string& path, std::string_view section, std::string_view key, int value) {
  return platform::WriteProfileString(path, section, key, std::to_string(value));
}

// Every key is written even after a failure; the result says whether all were.
bool WriteIniPreset(Preset preset, bool all_sections, const std::string& path) {
  bool ok = true;
  for (const PresetValue& v : kTagOptionValues) {
    if (v.value[preset] == kNotWritten) continue;
    ok &= WriteKey(path, kTagOptions, v.key, v.value[preset]);
  }
  if (!all_sections) return ok;
  for (const PresetValue& v : kFineTuningValues)
    ok &= WriteKey(path, kFineTuning, v.key, v.value[preset]);
  for (size_t i : kScriptBlockOrder[preset]) {
    const PresetValue& v = kScriptBlockValues[i];
    ok &= WriteKey(path, kScriptBlockOptions, v.key, v.value[preset]);
  }
  return ok;
}

// The registry keeps the settings-file values under the same names, but the
// level only from "Fine Tuning", and WordWrap as 0 (which reads as 254).
uint32_t RegistryValue(std::string_view name, Preset preset) {
  if (name == "WordWrap") return 0;
  for (const PresetValue& v : kFineTuningValues)
    if (v.key == name) return static_cast<uint32_t>(v.value[preset]);
  for (const PresetValue& v : kTagOptionValues)
    if (v.key == name) return static_cast<uint32_t>(v.value[preset]);
  for (const PresetValue& v : kScriptBlockValues)
    if (v.key == name) return static_cast<uint32_t>(v.value[preset]);
  return 0;
}

std::optional<platform::registry::Key> CreateOptionKey(const std::string& path) {
  RegistryPath where = SplitRegistryPath(path);
  std::optional<platform::registry::Key> key;
  if (where.root) key = platform::registry::CreateKey(*where.root, where.subkey);
  if (!key) Run().last_error = kRegistryFailed;
  return key;
}

bool WriteRegistryPreset(Preset preset, const std::string& path) {
  std::optional<platform::registry::Key> key = CreateOptionKey(path);
  if (!key) return false;
  // A store that refuses the first value is not written at all.
  if (!platform::registry::SetDword(*key, kRegistryOrder[0],
                                    RegistryValue(kRegistryOrder[0], preset)))
    return false;
  bool ok = true;
  for (size_t i = 1; i < std::size(kRegistryOrder); ++i)
    ok &= platform::registry::SetDword(*key, kRegistryOrder[i],
                                       RegistryValue(kRegistryOrder[i], preset));
  return ok;
}

bool EraseIni(const std::string& path) {
  bool ok = true;
  ok &= platform::DeleteProfileSection(path, kTagOptions);
  ok &= platform::DeleteProfileSection(path, kFineTuning);
  ok &= platform::DeleteProfileSection(path, kScriptBlockOptions);
  return ok;
}

bool EraseRegistry(const std::string& path) {
  if (!CreateOptionKey(path)) return false;
  RegistryPath where = SplitRegistryPath(path);
  if (!platform::registry::DeleteKey(*where.root, where.subkey)) {
    Run().last_error = kRegistryFailed;
    return false;
  }
  return true;
}

}  // namespace

bool WriteSwitchTemplate(std::string_view option_path, uint8_t mode) {
  bool all_sections = true;
  if (mode >= 17) {
    mode = static_cast<uint8_t>(mode - 16);
    all_sections = false;
  }
  const std::string path(option_path);
  const bool registry = path.find("HKEY_") != std::string::npos;
  switch (mode) {
    case 0:
      return registry ? EraseRegistry(path) : EraseIni(path);
    case 1:
    case 2:
    case 3: {
      Preset preset = static_cast<Preset>(mode - 1);
      return registry ? WriteRegistryPreset(preset, path)
                      : WriteIniPreset(preset, all_sections, path);
    }
    default:
      return false;
  }
}

}  // namespace brevix
