#include "report.h"

#include "run_state.h"

namespace brevix {

ReportSettings& Report() {
  static ReportSettings settings;
  return settings;
}

void SetReportParameters(const char* report_file, bool append, bool per_option, bool file_stats) {
  RunState& run = Run();
  ReportSettings& report = Report();
  run.report_on = report_file != nullptr;
  report.report_file = report_file != nullptr ? report_file : "";
  report.append = append;
  report.per_option = per_option;
  report.file_stats = file_stats;
}

int32_t WriteCompressionReport(bool /*batch*/) {
  // The report writer comes with the document pipeline; until then no
  // report is claimed as written.
  return kReportCreateFailed;
}

}  // namespace brevix
