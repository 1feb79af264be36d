#include "report.h"

#include "report_writer.h"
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

int32_t WriteCompressionReport(bool batch) {
  if (batch) {
    const int32_t result = WriteJobSummary();
    return result != kOk ? result : AssembleJobReport();
  }
  // A single-document block goes straight into the report; with Append the
  // block is added after what the report held, led by its rule.
  RunState& run = Run();
  run.batch = Report().append;
  return WriteDocumentStatistics(run.current_name, true);
}

void AppendDocumentStatistics(std::string_view name) { WriteDocumentStatistics(name, false); }

}  // namespace brevix
