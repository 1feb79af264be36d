// Random documents through the whole pipeline in buffer mode, with random
// options. Beyond crashes, sanitizer reports and hangs, it checks that no
// region marker is ever left in a result.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "options.h"
#include "pipeline.h"
#include "regions.h"
#include "run_state.h"
#include "statistics.h"

namespace {

using brevix::CompressionOptions;

constexpr uint8_t CompressionOptions::*kSwitches[] = {
    &CompressionOptions::STRONGtoB,      &CompressionOptions::EMToI,
    &CompressionOptions::CITEToI,        &CompressionOptions::ADDRESSToI,
    &CompressionOptions::DFNToI,         &CompressionOptions::CODEToTT,
    &CompressionOptions::SAMPToTT,       &CompressionOptions::KBDToTT,
    &CompressionOptions::StripClosingP,  &CompressionOptions::StripEmpties,
    &CompressionOptions::StripComments,  &CompressionOptions::StripNonHTML,
    &CompressionOptions::StripGenerator, &CompressionOptions::StripAllMeta,
    &CompressionOptions::NoDTD,          &CompressionOptions::StripClosingLI,
    &CompressionOptions::StripBlankLines, &CompressionOptions::OptimizeLines,
    &CompressionOptions::StripSpaces,    &CompressionOptions::StripQuotes,
    &CompressionOptions::CRLFToLF,       &CompressionOptions::StandardColors,
    &CompressionOptions::ShrinkFontTags, &CompressionOptions::OptimizeScripts,
    &CompressionOptions::OptimizeStyleSheets, &CompressionOptions::ScriptSpaces,
    &CompressionOptions::ScriptLines,    &CompressionOptions::ScriptComments,
    &CompressionOptions::ScriptEOLs,     &CompressionOptions::ASPBlocks,
    &CompressionOptions::UseISOTag,      &CompressionOptions::MSNSOnly,
};
static_assert(sizeof(kSwitches) / sizeof(kSwitches[0]) == 32);

constexpr size_t kOptionBytes = 7;

// The first bytes choose the options, the rest is the document.
void ChooseOptions(const uint8_t* data) {
  CompressionOptions& o = brevix::Run().options;
  o = CompressionOptions{};
  uint32_t bits = 0;
  std::memcpy(&bits, data, 4);
  for (size_t i = 0; i < 32; ++i) o.*kSwitches[i] = (bits >> i) & 1u;
  o.StandardizeChars = static_cast<uint8_t>(data[4] % 6);
  o.WordWrap = static_cast<uint16_t>(30 + (data[5] | (data[6] << 8)) % 300);
  o.WrapWidth = o.WordWrap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kOptionBytes) return 0;
  brevix::RunState& run = brevix::Run();
  run = brevix::RunState{};
  run.statistics_on = (data[0] & 0x80) != 0;
  ChooseOptions(data);

  const std::string input(reinterpret_cast<const char*>(data + kOptionBytes),
                          size - kOptionBytes);
  // The marker form the pipeline picks for this document.
  const std::string prefix = brevix::RegionStore(input).marker_prefix();

  std::string doc = input;
  brevix::RunDocumentPipeline(doc, "fuzz", "", true);

  if (run.last_error != 0 && doc != input) {
    // A failed document must come back as it was.
    std::abort();
  }
  if (doc.find(prefix) != std::string::npos) std::abort();
  return 0;
}
