#include "document.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "error_log.h"
#include "pipeline.h"
#include "report.h"
#include "run_state.h"
#include "shared/strings.h"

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
    // Source is always a file name: a Linux file name may well hold "<html".
    std::string doc(source);
    RunDocumentPipeline(doc, work, output, false);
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
  std::string text = buffer != nullptr ? buffer : "";
  // A text that holds "<HTML" is the document; any other names its file.
  const bool buffer_mode = wb::InStr(text, "<HTML", -1) != 0;
  const size_t capacity = text.size();
  RunDocumentPipeline(text, name, name, buffer_mode);
  if (buffer_mode && run.last_error == kOk) {
    // The caller gave no capacity: only what fits in the text it handed
    // over may be written back, so a longer result leaves the buffer alone.
    if (text.size() > capacity)
      run.last_error = kWriteFailed;
    else
      std::memcpy(buffer, text.c_str(), text.size() + 1);
  }
  const int32_t result = run.last_error;
  run.document_count += 1;
  YieldToHost();
  return result;
}

}  // namespace brevix
