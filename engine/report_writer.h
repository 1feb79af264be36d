#pragma once

// The pieces of the compression report. A job report is assembled from
// temporary files in the host program's folder; a document block goes to
// "~fileinf.tmp" during a batch job or straight into the report file.

#include <cstdint>
#include <string>
#include <string_view>

namespace brevix {

inline constexpr char kSummaryFile[] = "~htmlwrk.tmp";
inline constexpr char kCommentFile[] = "~comment.tmp";
inline constexpr char kFileStatsFile[] = "~fileinf.tmp";
inline constexpr char kDefaultReportFile[] = "optrpt.txt";

// Writes the job summary to "~htmlwrk.tmp": 0, or -14 when it cannot be written.
int32_t WriteJobSummary();

// Builds the job report from the temporary files: 0, -14 when the report
// file cannot be written, -15 when the summary is missing or unreadable.
int32_t AssembleJobReport();

// Writes one document block to "~fileinf.tmp" or to the report file: 0, or
// -14 when it cannot be written.
int32_t WriteDocumentStatistics(std::string_view name, bool to_report);

// Copies a temporary file to the end of the report file and deletes it.
enum class AppendStatus { kCopied, kReportUnavailable, kTempUnavailable, kWriteFailed };
AppendStatus AppendTempFile(const std::string& temp_name);

// One row of a per-option table: label to column 31, bytes to column 49,
// then the share of `base`.
std::string FormatOptionRow(std::string_view label, int32_t bytes, int32_t base);

}  // namespace brevix
