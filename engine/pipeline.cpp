#include "pipeline.h"

#include "blocks.h"
#include "error_log.h"
#include "heap_policy.h"
#include "passes/fast_search.h"
#include "passes/kept_whitespace.h"
#include "passes/passes.h"
#include "regions.h"
#include "run_state.h"
#include "shared/document_files.h"
#include "shared/strings.h"
#include "statistics.h"
#include "styled_names.h"

namespace brevix {

namespace {

constexpr uint8_t kDefaultBaseFont = 3;

void Pump() {
  if (Run().process_messages) YieldToHost();
}

// Sizes are signed 32-bit and their sums wrap like the host's integers.
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Ends a document that was read but will not be written.
void Stop(int32_t code, std::string_view log_name, bool log) {
  RunState& run = Run();
  run.last_error = code;
  if (log) LogError(log_name, code);
  CountStoppedDocumentAsUnchanged();
}

}  // namespace

void RunDocumentPipeline(std::string& doc, std::string_view log_name, std::string_view dest_name,
                         bool buffer_mode, const PassSet& passes) {
  KeepHeapBetweenDocuments();
  RunState& run = Run();
  run.last_error = kOk;
  run.pass_len_before = 0;
  if (run.statistics_on) ResetDocumentStatistics();

  std::string text;
  // A document compressed in place is replaced only while it is still the
  // file that was read: one saved anew meanwhile keeps the user's edit.
  platform::FileIdentity read_as;
  bool in_place = false;
  if (buffer_mode) {
    text = doc;
  } else {
    if (wb::ReadDocumentFile(doc, text, &read_as) != 0) {
      // A missing or unreadable document is always logged.
      run.last_error = kDocumentMissing;
      run.error_count += 1;
      LogError(log_name, kDocumentMissing);
      return;
    }
    in_place = wb::NamesFile(dest_name, read_as);
    Pump();
  }

  run.doc_size_before = static_cast<int32_t>(text.size());
  run.size_sum_before = Add32(run.size_sum_before, run.doc_size_before);
  run.doc_base_font = BaseFontSize(text);
  const RegionTags tags(text);
  // Linked sheets are found beside a document read from a file.
  run.doc_style = ReadStyleFacts(text, buffer_mode ? std::string_view() : std::string_view(doc),
                                 {tags.HoldsLink(), tags.HoldsStyle(), tags.HoldsScript()});
  // Where text keeps its whitespace anyway, the passes ask nothing more.
  run.doc_marks = run.doc_style.whitespace_kept ? KeptWhitespaceMarks{false, false}
                                                : ReadKeptWhitespaceMarks(text);
  run.lf_mode = text.find("\r\n") == std::string::npos;
  // Decided before any region is cut out: the blocks see only themselves.
  run.doc_charset_settled = run.options.UseISOTag && CharsetSettled(text);

  if (!tags.HoldsHtmlEnd() && !HoldsNoCase(text, "html>")) {
    Stop(kNotHtml, log_name, false);
    return;
  }

  // A browser guesses the encoding of bytes above 127 that nothing
  // declares; should the passes leave none, it would read the document, and
  // the sheets it links, in its default encoding instead. The document then
  // runs again, keeping what holds such bytes.
  run.doc_keep_high_bytes = false;
  const bool guessed = GuessesEncoding(text);
  const std::string original = guessed ? text : std::string();
  for (;;) {
    // Each document has its own regions and its own marker form.
    RegionStore regions(text, &tags);
    int32_t code = regions.CutRegions(text, &tags);
    if (code == kOk) code = SplitAndRunPasses(text, passes);
    if (code != kOk) {
      if (code == kNoSplitPoint) run.error_count += 1;
      Stop(code, log_name, run.report_on);
      return;
    }
    // A STYLE block whose marker a pass removed is lost with it. The ASP
    // blocks that a preformatted element shows come back after the ASP
    // delimiters are compacted, as they were written.
    regions.RestoreRegions(text, true);
    if (run.options.ASPBlocks) CompressAspDelimiters(text);
    regions.RestoreHeldAspBlocks(text);
    if (!guessed || run.doc_keep_high_bytes || !IsAscii(text)) break;
    run.doc_keep_high_bytes = true;
    text = original;
    if (run.statistics_on) ResetDocumentStatistics();
  }

  run.doc_size_after = static_cast<int32_t>(text.size());
  run.size_sum_after = Add32(run.size_sum_after, run.doc_size_after);
  if (run.statistics_on) FinishDocumentStatistics();
  Pump();

  if (buffer_mode) {
    doc.swap(text);
  } else {
    run.last_error = wb::WriteDocumentFile(dest_name, text, in_place ? &read_as : nullptr);
    Pump();
  }
}

uint8_t BaseFontSize(std::string_view text) {
  // Hardly any document has one: the fast search first.
  if (!HoldsNoCase(text, "basefont")) return kDefaultBaseFont;
  const int32_t basefont = wb::InStr(text, "basefont", -1);
  if (basefont == 0) return kDefaultBaseFont;
  const int32_t size = wb::InStr(text, "size", -basefont);
  if (size == 0) return kDefaultBaseFont;
  const int32_t tag_end = wb::CharPos(text, '>', basefont);
  if (tag_end == 0 || size > tag_end) return kDefaultBaseFont;

  // One blank, one "=", one blank and one double quote may stand before the
  // digit, each at most once and in this order.
  size_t at = static_cast<size_t>(size) - 1 + 4;
  for (char optional : {' ', '=', ' ', '"'}) {
    if (at < text.size() && text[at] == optional) ++at;
  }
  if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    return static_cast<uint8_t>(text[at] - '0');
  }
  return kDefaultBaseFont;
}

}  // namespace brevix
