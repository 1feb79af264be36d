#pragma once

#include <cstdint>
#include <string>

#include "options.h"
#include "passes/kept_whitespace.h"
#include "styled_names.h"

namespace brevix {

// Result codes of the engine: 0 success, positive for a missing option or
// Work file, negative for document, report and option store failures.
enum : int32_t {
  kOk = 0,
  kOptionFileMissing = 1,
  kWorkFileMissing = 2,
  kNotHtml = -1,
  kUnclosedPreformatted = -2,
  kStyleMarkerMissing = -3,
  kTooManyPreformatted = -6,
  kDocumentMissing = -8,
  kWriteFailed = -9,
  kUnclosedStyle = -10,
  kUnclosedScript = -12,
  kReportCreateFailed = -14,
  kReportAppendFailed = -15,
  kReportFileStatsFailed = -16,
  kNoSplitPoint = -17,
  kRegistryFailed = -19,
};

// The engine's one process-wide state. It is single-threaded and not
// reentrant: the host calls it from one thread.
struct RunState {
  CompressionOptions options;
  bool compress = true;
  bool batch = false;
  bool process_messages = false;
  int32_t last_error = 0;
  int32_t error_count = 0;
  int32_t document_count = 0;
  std::string current_name;
  bool statistics_on = false;
  bool report_on = false;

  // Per-document state of the pass driver.
  bool lf_mode = false;
  uint8_t doc_base_font = 3;
  // The empty tag pass left the block as a further run of it would: set by
  // that pass, cleared by the font size pass when it changes the block, so
  // that the run after it can be left out.
  bool empties_settled = false;
  // What the document's style sheets say that the passes must respect
  // (ReadStyleFacts, styled_names.h).
  StyleFacts doc_style;
  // The whole document, regions and all, leaves no room for the charset
  // declaration (CharsetSettled); worked out only while UseISOTag is on.
  bool doc_charset_settled = false;
  // The passes keep comments, META tags and the like that hold bytes above
  // 127: without them the document would read as another encoding.
  bool doc_keep_high_bytes = false;
  // Whether the document may hold xml:space or U+200B, for the whitespace
  // and line passes (ReadKeptWhitespaceMarks, passes/kept_whitespace.h).
  KeptWhitespaceMarks doc_marks;
  int32_t doc_size_before = 0;
  int32_t doc_size_after = 0;
  int32_t size_sum_before = 0;
  int32_t size_sum_after = 0;
  int32_t pass_len_before = 0;
};

RunState& Run();

// The host's message pump; the engine runs it during long work.
void YieldToHost();

}  // namespace brevix
