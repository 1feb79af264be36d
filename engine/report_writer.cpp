/*
 * Writes the compression reports. A job summary goes into a temporary file in the program
 * directory, and each document's statistics block goes either straight into the report or into a
 * temporary file-stats file. AssembleJobReport then appends the summary, comment, file-stats and
 * error-log files to the report in that order. JobSummary, DocumentBlock and OptionTable build
 * their text as vectors of lines from the shared RunState, the Statistics counters and the
 * ReportSettings of Report(), and WriteLines writes them out. WriteJobSummary must come before
 * AssembleJobReport, which stops without the summary file and deletes it when done.
 */
#include "report_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "error_log.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/program_dir.h"
#include "report.h"
#include "run_state.h"
#include "shared/strings.h"
#include "statistics.h"
#include "text_file.h"

namespace brevix {

namespace {

// Rules 66 characters wide: asterisks separate whole blocks, and hyphens frame the sections of an
// option table.
const std::string kAsterisks(66, '*');
const std::string kHyphens(66, '-');

// Pads on the right only, so text longer than `width` is kept whole and pushes the following
// column out; for example, Pad("ab", 5) gives "ab   ".
std::string Pad(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// Callers keep `whole` away from zero: FormatOptionRow tests its base, and the summary and
// document block call this only when the size after compression is below the size before. For
// example, part 250 of whole 1000 gives 25.
std::string Percent(int64_t part, int64_t whole) {
  return platform::FormatNumber2(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

// The name is appended to the program directory exactly as given.
std::string TempPath(const char* name) { return platform::ProgramDirectory() + name; }

std::string ReportTimeText() {
  std::string time = platform::FormatLongTime(platform::Now());
  for (char& c : time) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return time;
}

// The rows of a per-option table, in print order. The document block shows
// the entity row after the style row; the job summary before the empties row.
struct Row {
  // Text printed in the first column.
  const char* label;
  // The option's flag byte, read through this member pointer.
  uint8_t CompressionOptions::*option;
  // Index into the counters of Statistics(), not a print position.
  int category;
};

// Lists only the options that are switched on. `job` picks the job counters and the job-wide
// saving as the base, so each percentage is a share of the total bytes saved: an option that saved
// 500 bytes of a 2000-byte total shows 25%.
std::vector<std::string> OptionTable(bool job) {
  const CompressionOptions& o = Run().options;
  const Savings& s = Statistics();
  const auto& counters = job ? s.job : s.document;
  const RunState& run = Run();
  const int32_t base = job ? run.size_sum_before - run.size_sum_after
                           : run.doc_size_before - run.doc_size_after;

  std::vector<std::string> lines;
  auto row = [&](const char* label, int category) {
    lines.push_back(FormatOptionRow(label, counters[category], base));
  };
  // Any nonzero byte counts as switched on.
  auto flag = [&](uint8_t CompressionOptions::*option) { return o.*option != 0; };

  lines.push_back("Option:                        Bytes saved:      Percent of total:");
  lines.push_back(kHyphens);
  lines.push_back("Tag conversions");
  lines.push_back(kHyphens);
  static constexpr Row kConversions[] = {
      {"<STRONG> to <B>", &CompressionOptions::STRONGtoB, 20},
      {"<EM> to <I>", &CompressionOptions::EMToI, 1},
      {"<CITE> to <I>", &CompressionOptions::CITEToI, 2},
      {"<ADDRESS> to <I>", &CompressionOptions::ADDRESSToI, 3},
      {"<DFN> to <I>", &CompressionOptions::DFNToI, 4},
      {"<CODE> to <TT>", &CompressionOptions::CODEToTT, 5},
      {"<SAMP> to <TT>", &CompressionOptions::SAMPToTT, 6},
      {"<KBD> to <TT>", &CompressionOptions::KBDToTT, 24},
      {"</P> tag removal", &CompressionOptions::StripClosingP, 7},
      {"</LI> tag removal", &CompressionOptions::StripClosingLI, 8},
      {"Standardized color attributes", &CompressionOptions::StandardColors, 22},
      {"<!DOCTYPE> (DTD) tag removal", &CompressionOptions::NoDTD, 14},
      {"Generator tag removal", &CompressionOptions::StripGenerator, 15},
      {"<META> tag removal", &CompressionOptions::StripAllMeta, 16},
  };
  for (const Row& r : kConversions)
    if (flag(r.option)) row(r.label, r.category);
  // StandardizeChars is a level rather than a flag, so any positive value prints the row.
  const bool entities = o.StandardizeChars > 0;
  if (job && entities) row("Character entity compression", 13);
  if (flag(&CompressionOptions::StripEmpties)) row("Empty/redundant tag removal", 9);
  if (flag(&CompressionOptions::OptimizeStyleSheets)) row("Style block compression", 26);
  if (!job && entities) row("Character entity compression", 13);
  if (flag(&CompressionOptions::StripComments)) row("Comment tag & content removal", 18);
  if (flag(&CompressionOptions::ShrinkFontTags)) row("Font tag/attribute compression", 23);

  lines.push_back(kHyphens);
  lines.push_back("General file compression");
  lines.push_back(kHyphens);
  if (o.StripQuotes) row("Redundant quote removal", 10);
  if (o.StripSpaces) row("Unneeded space removal", 11);
  // With line optimization the blank lines are already gone, so this note replaces the blank-line
  // row, which is printed only without OptimizeLines.
  if (o.StripBlankLines && o.OptimizeLines) {
    lines.push_back("  (Blank line removal not applicable;");
    lines.push_back("   blank lines were removed when line lengths were optimized)");
  }
  if (o.StripBlankLines && !o.OptimizeLines) row("Unneeded empty line removal", 25);
  if (o.OptimizeLines) row("Line length optimization", 12);
  if (o.StripNonHTML) row("Non-HTML content removal", 17);
  if (o.CRLFToLF) {
    row("CR/LF to LF replacement", 19);
    // The note follows the CR/LF row only when blank-line removal was also asked for.
    if (o.StripBlankLines) {
      lines.push_back("  (Figure may be skewed; some CR's may have been");
      lines.push_back("   removed during line length optimization)");
    }
  }
  if (o.OptimizeScripts) row("ASP/Java/VBSCript compression", 21);
  lines.push_back("");
  return lines;
}

// The header carries the date and the lowered time. The saving lines appear only when the combined
// size went down and is not zero.
std::vector<std::string> JobSummary() {
  const RunState& run = Run();
  std::vector<std::string> lines = {
      kAsterisks,
      "",
      "Compression report generated " + wb::DateText() + " at " + ReportTimeText(),
      "",
      "HTML processing totals",
      std::string(22, '='),
      "",
      Pad("Total HTML files processed:", 45) + std::to_string(run.document_count),
      Pad("Combined web size prior to compression:", 44) + std::to_string(run.size_sum_before) +
          " bytes",
      Pad("Combined web size after compression:", 44) + std::to_string(run.size_sum_after) +
          " bytes",
  };
  if (run.size_sum_after >= run.size_sum_before || run.size_sum_after == 0) {
    lines.push_back("No savings achieved in this pass.");
    lines.push_back("Compressor could not not compress this web.");
  } else {
    // Widened to 64 bits before subtracting, so the difference cannot overflow.
    const int64_t saved = int64_t{run.size_sum_before} - run.size_sum_after;
    lines.push_back(Pad("Total amount saved by compression:", 44) + std::to_string(saved) +
                    " bytes");
    lines.push_back(Pad("Percentage reduction in HTML content:", 45) +
                    Percent(saved, run.size_sum_before) + "%");
  }
  lines.push_back("");
  // The per-option section needs both collected statistics and the per_option setting; otherwise a
  // second blank line ends the summary.
  if (run.statistics_on && Report().per_option) {
    lines.push_back(kAsterisks);
    lines.push_back("");
    lines.push_back("Per-option savings (HTML)");
    lines.push_back(std::string(25, '='));
    lines.push_back("This section lists the savings achieved on a per-option basis");
    lines.push_back("for the current job. Statistics are provided only for the options");
    lines.push_back("specified for this job.");
    lines.push_back("");
    for (std::string& row : OptionTable(true)) lines.push_back(std::move(row));
  } else {
    lines.push_back("");
  }
  return lines;
}

// In batch mode the block opens with an asterisk rule, which separates it from the block before it
// in the same file.
std::vector<std::string> DocumentBlock(std::string_view name) {
  const RunState& run = Run();
  std::vector<std::string> lines;
  if (run.batch) {
    lines.push_back(kAsterisks);
    lines.push_back("");
  }
  lines.push_back("Compression statistics for: ");
  lines.emplace_back(name);
  lines.push_back("");
  lines.push_back(Pad("File size prior to compression:", 44) +
                  std::to_string(run.doc_size_before) + " bytes");
  lines.push_back(Pad("File size after compression:", 44) + std::to_string(run.doc_size_after) +
                  " bytes");
  if (run.doc_size_after >= run.doc_size_before || run.doc_size_after == 0) {
    lines.push_back("No savings achieved by compression.");
    lines.push_back("Compressor could not not reduce the size of this file.");
  } else {
    const int64_t saved = int64_t{run.doc_size_before} - run.doc_size_after;
    lines.push_back(Pad("Total amount saved by compression:", 44) + std::to_string(saved) +
                    " bytes");
    lines.push_back(Pad("Percentage reduction in file size:", 45) +
                    Percent(saved, run.doc_size_before) + "%");
  }
  lines.push_back("");
  if (run.statistics_on && Report().per_option) {
    lines.push_back("Per-option savings for this file");
    lines.push_back(std::string(32, '='));
    lines.push_back("");
    for (std::string& row : OptionTable(false)) lines.push_back(std::move(row));
  }
  return lines;
}

// Returns false at the first line that fails, without calling Close; success also needs Close to
// succeed.
bool WriteLines(TextFile& file, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (!file.WriteLine(line)) return false;
  return file.Close();
}

// Tests only that the path exists, not that it can be read or written.
bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void ShowReportError(std::string_view caption, std::string_view text) {
  platform::ShowMessageBox(caption, text, platform::MessageBoxIcon::kError);
}

}  // namespace

// The label fills 31 columns and the byte count 18, then the percentage; a count of zero or below,
// or a zero base, prints "0%". For example, 500 of 2000 gives the label, then "500", then "25%".
std::string FormatOptionRow(std::string_view label, int32_t bytes, int32_t base) {
  std::string row = Pad(label, 31) + Pad(std::to_string(bytes), 18);
  if (bytes > 0 && base != 0)
    row += Percent(bytes, base) + "%";
  else
    row += "0%";
  return row;
}

int32_t WriteJobSummary() {
  TextFile file;
  const std::string path = TempPath(kSummaryFile);
  if (!file.Open(path, TextFile::Mode::kCreate)) {
    // errno is copied at once so that building the message cannot change it; the write-failure
    // message below reports EIO instead.
    const int error = errno;
    ShowReportError("Report output failed", "Unable to write compression report (I/O error " +
                                                std::to_string(error) + ".");
    return kReportCreateFailed;
  }
  if (!WriteLines(file, JobSummary())) {
    // A half-written summary must not be assembled into a report later.
    ::unlink(path.c_str());
    ShowReportError("Report output failed",
                    "Unable to write compression report (I/O error " + std::to_string(EIO) + ".");
    return kReportCreateFailed;
  }
  return kOk;
}

// The report is opened before the temporary file, so an unavailable report is reported first. The
// temporary file is read whole into memory in 64 KiB chunks, and a read error counts as
// unavailable.
AppendStatus AppendTempFile(const std::string& temp_name) {
  TextFile report;
  if (!report.Open(Report().report_file, TextFile::Mode::kAppend))
    return AppendStatus::kReportUnavailable;
  const int fd = ::open(temp_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return AppendStatus::kTempUnavailable;
  std::string text;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  if (n < 0) return AppendStatus::kTempUnavailable;

  // Lines end at CR (with an LF after it); character 26 ends the text.
  const size_t end = std::min(text.find('\x1A'), text.size());
  size_t pos = 0;
  // For "a\r\nb" this writes "a" and "b". For "a\r\n" it writes only "a", because pos reaches end
  // after skipping the LF. Empty text writes nothing but still closes the report and deletes the
  // temporary file.
  while (pos < end) {
    size_t cr = text.find('\r', pos);
    if (cr == std::string::npos || cr > end) cr = end;
    // The result of each WriteLine is not checked here; only Close decides kWriteFailed.
    report.WriteLine(std::string_view(text).substr(pos, cr - pos));
    pos = cr + 1;
    if (cr < end && pos < end && text[pos] == '\n') ++pos;
  }
  // The temporary file is deleted only after the report closed successfully.
  if (!report.Close()) return AppendStatus::kWriteFailed;
  ::unlink(temp_name.c_str());
  return AppendStatus::kCopied;
}

int32_t AssembleJobReport() {
  RunState& run = Run();
  const ReportSettings& settings = Report();
  // With reports off, nothing is assembled and no temporary file is touched.
  if (!run.report_on) return kOk;

  // An old report is replaced only once there is a job summary to replace it with.
  const std::string summary = TempPath(kSummaryFile);
  if (!FileExists(summary)) {
    ShowReportError("Report data not found...aborting",
                    "Summary statistics for this job cannot be found. Unable to write report.");
    return kReportAppendFailed;
  }
  // An old report file is emptied where it is, so it keeps its owner, group
  // and permission bits; any other name (a link) is deleted. A report the
  // user may not write, or without a write bit, stays as it was, and opening
  // it for the summary then fails.
  struct stat old_report {};
  // Only a report that is to be overwritten is handled here; in append mode the old text stays.
  if (!settings.append && !settings.report_file.empty() &&
      ::lstat(settings.report_file.c_str(), &old_report) == 0) {
    if (S_ISREG(old_report.st_mode)) {
      TextFile emptied;
      // Opening in create mode truncates the existing file in place.
      emptied.Open(settings.report_file, TextFile::Mode::kCreate);
    } else if (::faccessat(AT_FDCWD, settings.report_file.c_str(), W_OK, AT_EACCESS) == 0) {
      ::unlink(settings.report_file.c_str());
    }
  }

  int32_t result = kOk;
  // Keeps the first error code, while later steps still run.
  auto fail = [&result](int32_t code) {
    if (result == kOk) result = code;
  };
  // An unavailable report ends the assembly at once. A missing summary is logged and the remaining
  // files are still appended.
  switch (AppendTempFile(summary)) {
    case AppendStatus::kCopied:
      break;
    case AppendStatus::kReportUnavailable:
      return kReportCreateFailed;
    case AppendStatus::kTempUnavailable:
      LogError(settings.report_file, kReportAppendFailed);
      fail(kReportAppendFailed);
      break;
    case AppendStatus::kWriteFailed:
      fail(kReportCreateFailed);
      break;
  }

  const std::string comment = TempPath(kCommentFile);
  // Only a failed write counts here, since a job may have no comment file at all.
  if (AppendTempFile(comment) == AppendStatus::kWriteFailed) fail(kReportCreateFailed);

  const std::string file_stats = TempPath(kFileStatsFile);
  // A missing file-stats file is logged but does not change the result.
  if (settings.file_stats) {
    switch (AppendTempFile(file_stats)) {
      case AppendStatus::kTempUnavailable:
        LogError(settings.report_file, kReportFileStatsFailed);
        break;
      case AppendStatus::kReportUnavailable:
      case AppendStatus::kWriteFailed:
        fail(kReportCreateFailed);
        break;
      case AppendStatus::kCopied:
        break;
    }
  } else {
    // Per-document blocks were not asked for in this report.
    ::unlink(file_stats.c_str());
  }

  // A failed copy of the error log counts only if the log still exists, because a missing log just
  // means no error was logged.
  if (AppendTempFile(ErrorLogPath()) != AppendStatus::kCopied && FileExists(ErrorLogPath()))
    fail(kReportCreateFailed);

  // A temporary file that was copied is gone already; what is left did not
  // reach the report and stays for the next one, except a summary, which
  // belongs to this job alone.
  ::unlink(summary.c_str());
  return result;
}

// With `to_report` false the block goes to the file-stats temporary file, otherwise to the report
// file, or the default name when none is set. It is appended only in batch mode to a file that
// already exists; otherwise the target is created anew. WriteCompressionReport sets batch from the
// Append setting for a single document.
int32_t WriteDocumentStatistics(std::string_view name, bool to_report) {
  const RunState& run = Run();
  std::string target;
  if (!to_report)
    target = TempPath(kFileStatsFile);
  else
    target = Report().report_file.empty() ? kDefaultReportFile : Report().report_file;
  const bool append = run.batch && FileExists(target);
  TextFile file;
  if (!file.Open(target, append ? TextFile::Mode::kAppend : TextFile::Mode::kCreate))
    return kReportCreateFailed;
  return WriteLines(file, DocumentBlock(name)) ? kOk : kReportCreateFailed;
}

}  // namespace brevix
