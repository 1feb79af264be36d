#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevix {

// What SetReportParameters asked for; kept until its next call.
struct ReportSettings {
  std::string report_file;
  bool append = false;
  bool per_option = false;
  bool file_stats = false;
};

ReportSettings& Report();

// Switches reports on (a non-null file name) or off and keeps the settings.
void SetReportParameters(const char* report_file, bool append, bool per_option, bool file_stats);

int32_t WriteCompressionReport(bool batch);

// Appends the statistics block of the batch document `name` (its source
// file) to the report being assembled.
void AppendDocumentStatistics(std::string_view name);

}  // namespace brevix
