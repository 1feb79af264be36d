#include "document.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "error_log.h"
#include "pass_driver.h"
#include "report.h"
#include "run_state.h"

namespace brevix {

namespace {

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(name), ec);
}

}  // namespace

int32_t CompressHTMLFile(std::string_view source, std::string_view work, std::string_view output) {
  RunState& run = Run();
  run.current_name.assign(work);
  if (!run.batch) run.error_count = 0;

  int32_t result = kWorkFileMissing;  // LastError keeps the previous document's code
  if (FileExists(work)) {
    std::string doc(source);
    CompressDocument(doc, work, output);
    result = run.last_error;
    // A batch report names every document by its source, so a failure gets
    // an entry under that name beside the driver's entry under the work name.
    if (run.batch && run.report_on) {
      if (result == kOk)
        AppendDocumentStatistics(source);
      else
        LogError(source, result);
    }
  }

  run.document_count += 1;
  YieldToHost();
  run.current_name.assign(source);
  return result;
}

int32_t CompressHTMLBuffer(std::string_view name, char* buffer) {
  YieldToHost();
  RunState& run = Run();
  const std::string original = buffer != nullptr ? buffer : "";
  std::string text = original;
  CompressDocument(text, name, name);
  const int32_t result = run.last_error;
  // The caller's buffer is written only when the driver changed the text: a
  // failed document leaves it as it was.
  if (buffer != nullptr && text != original) std::memcpy(buffer, text.c_str(), text.size() + 1);
  run.document_count += 1;
  YieldToHost();
  return result;
}

}  // namespace brevix
