// The C interface of libWebBrevix.so. Each export checks its pointers, calls
// into the engine and stops every exception here: a C caller cannot handle
// one, and a failure must come back as a result code.

#include <exception>
#include <string_view>

#include "brevix.h"
#include "document.h"
#include "options.h"
#include "presets.h"
#include "report.h"
#include "run_state.h"
#include "statistics.h"

namespace {

// Null becomes an empty view, so the engine never receives a null name.
std::string_view Text(const char* s) { return s == nullptr ? std::string_view() : s; }

// Hands back the body's result, or `on_failure` when anything is thrown; being noexcept, nothing
// can reach the C caller.
template <typename Result, typename Body>
Result Guarded(Result on_failure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return on_failure;
  }
}

// For bodies with no result: any exception is swallowed and the call simply returns.
template <typename Body>
void Guarded(Body body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// Writes one option in the shared run state through a pointer to member and echoes the value; it
// is stored unchanged, so passing 2 stores 2, not 1.
BrevixBool SetSwitch(uint8_t brevix::CompressionOptions::*field, BrevixBool value) noexcept {
  brevix::Run().options.*field = value;
  return value;
}

// The library start: the options take their initial state and reports are off.
__attribute__((constructor)) void LibraryStart() {
  // Runs when the library is loaded, before any export can be called, so the options are
  // initialised and reports switched off from the start.
  Guarded([] {
    brevix::InitCompressionParams();
    brevix::Run().report_on = false;
  });
}

}  // namespace

using brevix::CompressionOptions;

extern "C" {

// The switch setters are not guarded: each is one assignment of a byte.
BrevixBool CompressSTRONG2B(BrevixBool v) { return SetSwitch(&CompressionOptions::STRONGtoB, v); }
BrevixBool CompressEM2I(BrevixBool v) { return SetSwitch(&CompressionOptions::EMToI, v); }
BrevixBool CompressCITE2I(BrevixBool v) { return SetSwitch(&CompressionOptions::CITEToI, v); }
BrevixBool CompressADDRESS2I(BrevixBool v) {
  return SetSwitch(&CompressionOptions::ADDRESSToI, v);
}
BrevixBool CompressDFN2I(BrevixBool v) { return SetSwitch(&CompressionOptions::DFNToI, v); }
BrevixBool CompressCODE2TT(BrevixBool v) { return SetSwitch(&CompressionOptions::CODEToTT, v); }
BrevixBool CompressSAMP2TT(BrevixBool v) { return SetSwitch(&CompressionOptions::SAMPToTT, v); }
BrevixBool CompressKBD2TT(BrevixBool v) { return SetSwitch(&CompressionOptions::KBDToTT, v); }
BrevixBool CompressEndP(BrevixBool v) { return SetSwitch(&CompressionOptions::StripClosingP, v); }
BrevixBool CompressEmpties(BrevixBool v) {
  return SetSwitch(&CompressionOptions::StripEmpties, v);
}
BrevixBool CompressHTMLComments(BrevixBool v) {
  return SetSwitch(&CompressionOptions::StripComments, v);
}
BrevixBool CompressMetaTags(BrevixBool v) {
  return SetSwitch(&CompressionOptions::StripAllMeta, v);
}
BrevixBool InsertISOTag(BrevixBool v) { return SetSwitch(&CompressionOptions::UseISOTag, v); }
BrevixBool CompressDTD(BrevixBool v) { return SetSwitch(&CompressionOptions::NoDTD, v); }
BrevixBool CompressListItems(BrevixBool v) {
  return SetSwitch(&CompressionOptions::StripClosingLI, v);
}
BrevixBool CompressColors(BrevixBool v) {
  return SetSwitch(&CompressionOptions::StandardColors, v);
}
BrevixBool CompressFontTags(BrevixBool v) {
  return SetSwitch(&CompressionOptions::ShrinkFontTags, v);
}
BrevixBool RemoveNonHTML(BrevixBool v) { return SetSwitch(&CompressionOptions::StripNonHTML, v); }
BrevixBool RemoveBlankLines(BrevixBool v) {
  return SetSwitch(&CompressionOptions::StripBlankLines, v);
}
BrevixBool RemoveExcessSpaces(BrevixBool v) {
  return SetSwitch(&CompressionOptions::StripSpaces, v);
}
BrevixBool RemoveExcessQuotes(BrevixBool v) {
  return SetSwitch(&CompressionOptions::StripQuotes, v);
}
BrevixBool CompressEOLs(BrevixBool v) { return SetSwitch(&CompressionOptions::CRLFToLF, v); }
BrevixBool CompressScriptBlocks(BrevixBool v) {
  return SetSwitch(&CompressionOptions::OptimizeScripts, v);
}
BrevixBool CompressStyleSheets(BrevixBool v) {
  return SetSwitch(&CompressionOptions::OptimizeStyleSheets, v);
}
BrevixBool CompressScriptSpaces(BrevixBool v) {
  return SetSwitch(&CompressionOptions::ScriptSpaces, v);
}
BrevixBool CompressScriptLines(BrevixBool v) {
  return SetSwitch(&CompressionOptions::ScriptLines, v);
}
BrevixBool CompressScriptComments(BrevixBool v) {
  return SetSwitch(&CompressionOptions::ScriptComments, v);
}
BrevixBool CompressScriptEOLs(BrevixBool v) {
  return SetSwitch(&CompressionOptions::ScriptEOLs, v);
}
BrevixBool CompressASP(BrevixBool v) { return SetSwitch(&CompressionOptions::ASPBlocks, v); }

// The engine gets the caller's variable itself, or a local 0 when `level` is null; 0 is returned
// if anything throws.
uint8_t CompressCharEntities(uint8_t* level) {
  return Guarded<uint8_t>(0, [&]() -> uint8_t {
    uint8_t scratch = 0;
    return brevix::SetCharEntityLevel(level != nullptr ? *level : scratch);
  });
}

// On an exception the width passed in comes back unchanged.
int32_t RewrapLines(int32_t width) {
  return Guarded<int32_t>(width, [&] { return brevix::SetRewrapLines(width); });
}

void InitCompressionParams(void) {
  Guarded([] { brevix::InitCompressionParams(); });
}

// `error` is written only when non-null and only after the read returns; if the read throws, it is
// left as it was and 0 is returned.
BrevixBool ReadCompressionParams(const char* option_path, int32_t* error) {
  return Guarded<BrevixBool>(0, [&]() -> BrevixBool {
    int32_t code = 0;
    bool loaded = brevix::ReadCompressionParams(Text(option_path), code);
    if (error != nullptr) *error = code;
    return loaded ? 1 : 0;
  });
}

// Ignores its argument and always returns 0.
int32_t DebugCompressionParams(int32_t) { return 0; }

BrevixBool WriteSwitchTemplate(const char* option_path, uint8_t mode) {
  return Guarded<BrevixBool>(0, [&]() -> BrevixBool {
    return brevix::WriteSwitchTemplate(Text(option_path), mode) ? 1 : 0;
  });
}

// Any nonzero value counts as true; these flags steer later CompressHTMLFile and
// CompressHTMLBuffer calls (batch error counting, message pumping).
void SetCompressionMode(BrevixBool compress, BrevixBool batch, BrevixBool process_messages) {
  brevix::RunState& run = brevix::Run();
  run.compress = compress != 0;
  run.batch = batch != 0;
  run.process_messages = process_messages != 0;
}

// A thrown exception is reported as a write failure.
int32_t CompressHTMLFile(const char* source, const char* work, const char* output) {
  return Guarded<int32_t>(brevix::kWriteFailed, [&] {
    return brevix::CompressHTMLFile(Text(source), Text(work), Text(output));
  });
}

// The buffer goes to the engine as given; a null one is read there as empty text.
int32_t CompressHTMLBuffer(const char* name, char* buffer) {
  return Guarded<int32_t>(brevix::kWriteFailed,
                          [&] { return brevix::CompressHTMLBuffer(Text(name), buffer); });
}

// Reads the results the last call left in the run state; either pointer may be null to skip that
// value.
void GetOptErrors(int32_t* last_error, int32_t* error_count) {
  const brevix::RunState& run = brevix::Run();
  if (last_error != nullptr) *last_error = run.last_error;
  if (error_count != nullptr) *error_count = run.error_count;
}

int32_t CompressionBaseStats(BrevixBool per_file, BrevixBool percent) {
  return Guarded<int32_t>(0, [&] { return brevix::BaseStats(per_file != 0, percent != 0); });
}

// The static string keeps the returned text alive until the next call; on an exception the literal
// "0" is returned instead.
const char* CompressionSavings(uint8_t index, BrevixBool job, BrevixBool percent) {
  static std::string savings_text;
  return Guarded<const char*>("0", [&] {
    savings_text = brevix::SavingsText(index, job != 0, percent != 0);
    return savings_text.c_str();
  });
}

// Nonzero resets the per-document statistics; zero resets the job's.
void ResetCompressionStatistics(BrevixBool per_file) {
  if (per_file != 0)
    brevix::ResetDocumentStatistics();
  else
    brevix::ResetJobStatistics();
}

// `report_file` is passed on as the raw pointer, not through Text.
void SetReportParameters(const char* report_file, BrevixBool append, BrevixBool per_option,
                         BrevixBool file_stats) {
  Guarded([&] {
    brevix::SetReportParameters(report_file, append != 0, per_option != 0, file_stats != 0);
  });
}

// A thrown exception is reported as a failure to create the report.
int32_t WriteCompressionReport(BrevixBool batch) {
  return Guarded<int32_t>(brevix::kReportCreateFailed,
                          [&] { return brevix::WriteCompressionReport(batch != 0); });
}

}  // extern "C"
