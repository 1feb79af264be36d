#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace brevix {

// The engine's switches select the passes; a switch is on when non-zero.
struct CompressionOptions {
  uint8_t STRONGtoB = 0;
  uint8_t EMToI = 0;
  uint8_t CITEToI = 0;
  uint8_t ADDRESSToI = 0;
  uint8_t DFNToI = 0;
  uint8_t CODEToTT = 0;
  uint8_t SAMPToTT = 0;
  uint8_t KBDToTT = 0;
  uint8_t StripClosingP = 0;
  uint8_t StripEmpties = 0;
  uint8_t StripComments = 0;
  uint8_t StripNonHTML = 0;
  uint8_t StripGenerator = 0;
  uint8_t StripAllMeta = 0;
  uint8_t NoDTD = 0;
  uint8_t StripClosingLI = 0;
  uint8_t StripBlankLines = 0;
  uint8_t OptimizeLines = 0;
  uint8_t StripSpaces = 0;
  uint8_t StripQuotes = 0;
  uint8_t CRLFToLF = 0;
  uint8_t StandardColors = 0;
  uint8_t ShrinkFontTags = 0;
  uint8_t OptimizeScripts = 0;
  uint8_t OptimizeStyleSheets = 0;
  uint8_t ScriptSpaces = 0;
  uint8_t ScriptLines = 0;
  uint8_t ScriptComments = 0;
  uint8_t ScriptEOLs = 0;
  uint8_t ASPBlocks = 0;
  uint8_t UseISOTag = 0;
  uint8_t MSNSOnly = 0;
  uint8_t StandardizeChars = 0;  // entity level; 0 = pass off
  uint16_t WrapWidth = 0;        // the width the wrapping code uses now
  uint16_t WordWrap = 0;         // the configured width
};

// The option sections of a settings file.
inline constexpr std::string_view kTagOptions = "Tag Options";
inline constexpr std::string_view kFineTuning = "Fine Tuning";
inline constexpr std::string_view kScriptBlockOptions = "Script block options";

// Longest option source path kept; a longer one is refused as missing.
inline constexpr size_t kMaxOptionPath = 4095;

// Turns off every switch but StripGenerator, OptimizeStyleSheets and
// MSNSOnly, sets the level to 0 and WrapWidth to 254, and clears the run
// state's LastError and ErrorCount.
void InitCompressionParams();

// Resets the options and loads them from a settings file or, when the path
// holds "HKEY_", a registry key. `error` gets 0, 1 (file missing) or -19.
bool ReadCompressionParams(std::string_view option_path, int32_t& error);

// Splits "ROOT\sub\key" into its predefined root (nullopt when the root name
// is unknown) and the subkey.
struct RegistryPath {
  std::optional<platform::registry::Root> root;
  std::string subkey;
};
RegistryPath SplitRegistryPath(std::string_view path);

// The last option source path given to ReadCompressionParams.
const std::string& OptionSourcePath();

uint8_t SetCharEntityLevel(uint8_t& level);
int32_t SetRewrapLines(int32_t width);

}  // namespace brevix
