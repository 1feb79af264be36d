/*
 * Tests for the writer of the compression report. They cover the fixed-width option rows, job
 * summaries and per-document blocks, and how a batch report is assembled from temporary files. The
 * ReportTest fixture clears the report settings, sets default locale formats and fixes the clock.
 * It also captures message-box captions so a test can check which messages appeared, and TearDown
 * resets the run state, statistics and settings. Most tests follow the driver's order:
 * SetReportParameters, reset statistics, record savings or finish documents, then
 * WriteCompressionReport or AssembleJobReport. The written file is compared line by line.
 */
#include "report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_state.h"
#include "error_log.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "report_writer.h"
#include "run_state.h"
#include "statistics.h"
#include "test_env.h"

namespace brevix {
namespace {

// Splits only on CR LF, so a lone CR or LF stays inside a line. A trailing CR LF adds no empty
// last element, because the loop stops once pos reaches the end: "a\r\nb\r\n" gives {"a", "b"},
// and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

class ReportTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    // Settings are global, so each test starts from defaults instead of inheriting the previous
    // test's report file or flags.
    Report() = ReportSettings{};
    platform::SetFormats(platform::LocaleFormats{});
    // A fixed clock keeps the "Compression report generated" line the same on every run.
    platform::SetFixedTime(platform::LocalTime{2026, 12, 15, 15, 45, 12});
    // The hook keeps only the caption and answers OK, so no dialog waits for input and tests can
    // compare boxes_ with the expected captions.
    platform::SetMessageBoxHook([this](std::string_view caption, std::string_view,
                                       platform::MessageBoxIcon, platform::MessageBoxButtons) {
      boxes_.emplace_back(caption);
      return platform::MessageBoxResult::kOk;
    });
    report_ = sandbox_.File("report.txt");
  }
  void TearDown() override {
    // An empty hook and std::nullopt restore the normal message box and the real clock for
    // whatever runs next.
    platform::SetMessageBoxHook({});
    platform::SetFixedTime(std::nullopt);
    State() = RunState{};
    Statistics() = Savings{};
    Report() = ReportSettings{};
  }

  std::string Temp(const char* name) const { return sandbox_.File(name); }
  bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

  // A finished batch document as the driver leaves it.
  void FinishBatchDocument(const std::string& name, int32_t before, int32_t after) {
    ResetDocumentStatistics();
    RunState& run = State();
    run.doc_size_before = before;
    run.size_sum_before += before;
    run.doc_size_after = after;
    run.size_sum_after += after;
    FinishDocumentStatistics();
    run.document_count += 1;
    AppendDocumentStatistics(name);
  }

  testenv::Sandbox sandbox_;
  std::string report_;
  std::vector<std::string> boxes_;
};

// The label is padded to 31 columns and the count to 18. The percent is bytes over base times 100
// with two decimals and thousands separators, so 25 of 100 gives 25.00% and 3 of 4 gives 75.00%. A
// negative count, a zero count or a zero base each print 0%.
TEST(FormatOptionRowTest, Columns) {
  platform::SetFormats(platform::LocaleFormats{});
  struct Case {
    const char* label;
    int32_t bytes;
    int32_t base;
    const char* row;
  };
  const std::vector<Case> cases = {
      {"<EM> to <I>", 25, 100, "<EM> to <I>                    25                25.00%"},
      // The longest label keeps exactly one blank before the count.
      {"Font tag/attribute compression", 3, 4,
       "Font tag/attribute compression 3                 75.00%"},
      {"<EM> to <I>", -7, 100, "<EM> to <I>                    -7                0%"},
      {"<EM> to <I>", 0, 100, "<EM> to <I>                    0                 0%"},
      {"<EM> to <I>", 5, 0, "<EM> to <I>                    5                 0%"},
      // No overflow at the 32-bit limits.
      {"x", 2147483647, 1, "x                              2147483647        214,748,364,700.00%"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatOptionRow(c.label, c.bytes, c.base), c.row);
}

TEST_F(ReportTest, JobWithoutDocumentsSaysNothingWasSaved) {
  // Judging by these tests, the arguments after the file name are append, the per-option table and
  // the per-document blocks.
  SetReportParameters(report_.c_str(), false, false, false);
  ResetJobStatistics();
  // true asks for the job report; false, used further down, writes one document's block.
  ASSERT_EQ(WriteCompressionReport(true), kOk);
  const std::vector<std::string> expected = {
      std::string(66, '*'),
      "",
      "Compression report generated Dec. 15, 2026 at 3:45:12 pm",
      "",
      "HTML processing totals",
      std::string(22, '='),
      "",
      "Total HTML files processed:                  0",
      "Combined web size prior to compression:     0 bytes",
      "Combined web size after compression:        0 bytes",
      "No savings achieved in this pass.",
      "Compressor could not not compress this web.",
      "",
      "",
  };
  // The two trailing empty strings mean the file ends with three CR LF pairs after the last text
  // line.
  EXPECT_EQ(Lines(testenv::ReadFile(report_)), expected);
  // The assembly leaves no temporary file behind.
  for (const char* name : {kSummaryFile, kCommentFile, kFileStatsFile, "~errors.tmp"})
    EXPECT_FALSE(Exists(Temp(name))) << name;
}

// Option numbers 1, 13, 9 and 19 record savings for EM-to-I, entities, empties and CR/LF, as the
// comments on each call say. Savings total 200 - 160 = 40 bytes, a 20.00% reduction. Each row's
// share is taken of 40, so 30 gives 75.00% and 10 gives 25.00%. Empties is left out because its
// option is off at writing time.
TEST_F(ReportTest, JobSummaryWithPerOptionTableShowsOnlyOptionsOnAtWritingTime) {
  SetReportParameters(report_.c_str(), false, true, false);
  ResetJobStatistics();
  ResetDocumentStatistics();
  std::string text(10, 'x');
  RecordSaving(text, 1, 40);   // EM to I: 30
  RecordSaving(text, 13, 20);  // entities: 10
  RecordSaving(text, 9, 10);   // empties: 0, option off below
  RecordSaving(text, 19, 5);   // CR LF: -5
  State().doc_size_before = 200;
  State().size_sum_before = 200;
  State().doc_size_after = 160;
  State().size_sum_after = 160;
  State().batch = true;
  FinishDocumentStatistics();
  State().document_count = 1;
  CompressionOptions& o = State().options;
  o.EMToI = 1;
  // A value of 2 still counts as on, since the entity row is printed.
  o.StandardizeChars = 2;
  o.CRLFToLF = 1;
  // With OptimizeLines also on, blank-line removal gets a note instead of a row, and the CR/LF row
  // gets a warning that its figure may be skewed.
  o.StripBlankLines = 1;
  o.OptimizeLines = 1;

  ASSERT_EQ(WriteCompressionReport(true), kOk);
  const std::vector<std::string> lines = Lines(testenv::ReadFile(report_));
  // Skips the header and the first three totals lines, so the tail starts at the savings total.
  const std::vector<std::string> tail(lines.begin() + 10, lines.end());
  const std::vector<std::string> expected = {
      "Total amount saved by compression:          40 bytes",
      "Percentage reduction in HTML content:        20.00%",
      "",
      std::string(66, '*'),
      "",
      "Per-option savings (HTML)",
      std::string(25, '='),
      "This section lists the savings achieved on a per-option basis",
      "for the current job. Statistics are provided only for the options",
      "specified for this job.",
      "",
      "Option:                        Bytes saved:      Percent of total:",
      std::string(66, '-'),
      "Tag conversions",
      std::string(66, '-'),
      "<EM> to <I>                    30                75.00%",
      "Character entity compression   10                25.00%",
      std::string(66, '-'),
      "General file compression",
      std::string(66, '-'),
      "  (Blank line removal not applicable;",
      "   blank lines were removed when line lengths were optimized)",
      "Line length optimization       0                 0%",
      "CR/LF to LF replacement        -5                0%",
      "  (Figure may be skewed; some CR's may have been",
      "   removed during line length optimization)",
      "",
  };
  EXPECT_EQ(tail, expected);
}

// Options are set in a different order from the rows expected below, so the row order is the
// writer's own. Style block compression comes before character entity compression.
TEST_F(ReportTest, DocumentBlockPutsEntitiesAfterStyleBlock) {
  SetReportParameters(report_.c_str(), false, true, false);
  ResetDocumentStatistics();
  State().doc_size_before = 100;
  State().doc_size_after = 90;
  CompressionOptions& o = State().options;
  o.StripEmpties = 1;
  o.OptimizeStyleSheets = 1;
  o.StandardizeChars = 1;
  o.StripComments = 1;
  State().current_name = "/site/index.html";
  ASSERT_EQ(WriteCompressionReport(false), kOk);
  const std::vector<std::string> lines = Lines(testenv::ReadFile(report_));
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[0], "Compression statistics for: ");
  EXPECT_EQ(lines[1], "/site/index.html");
  EXPECT_EQ(lines[3], "File size prior to compression:             100 bytes");
  EXPECT_EQ(lines[4], "File size after compression:                90 bytes");
  // 10 bytes saved out of 100 is printed as 10.00%.
  EXPECT_EQ(lines[6], "Percentage reduction in file size:           10.00%");
  EXPECT_EQ(lines[8], "Per-option savings for this file");
  // Rows 15 to 18 are the table body after the block header, the column heading and the rules.
  const std::vector<std::string> rows(lines.begin() + 15, lines.begin() + 19);
  EXPECT_EQ(rows[0].substr(0, 27), "Empty/redundant tag removal");
  EXPECT_EQ(rows[1].substr(0, 23), "Style block compression");
  EXPECT_EQ(rows[2].substr(0, 28), "Character entity compression");
  EXPECT_EQ(rows[3].substr(0, 29), "Comment tag & content removal");
}

TEST_F(ReportTest, SingleDocumentReportReplacesOrAppends) {
  // Not appending replaces this content, so the first block must start at offset 0.
  testenv::WriteFile(report_, "old report\r\n");
  SetReportParameters(report_.c_str(), false, false, false);
  State().current_name = "a.html";
  ASSERT_EQ(WriteCompressionReport(false), kOk);
  std::string text = testenv::ReadFile(report_);
  EXPECT_EQ(text.rfind("Compression statistics for: \r\na.html\r\n", 0), 0u) << text;

  SetReportParameters(report_.c_str(), true, false, false);
  State().current_name = "b.html";
  ASSERT_EQ(WriteCompressionReport(false), kOk);
  EXPECT_TRUE(State().batch) << "a single-document report leaves Batch at Append";
  text = testenv::ReadFile(report_);
  // An appended document block is preceded by a CR LF, a rule of 66 asterisks and a blank line.
  EXPECT_NE(text.find("\r\n" + std::string(66, '*') +
                      "\r\n\r\nCompression statistics for: \r\n"
                      "b.html\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.rfind("Compression statistics for: \r\na.html", 0), 0u);
}

TEST_F(ReportTest, SingleDocumentReportWithoutFileNameGoesToTheCurrentFolder) {
  // The working directory is restored before the existence check, so a failed write does not leave
  // the process in the sandbox.
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(sandbox_.dir().path());
  // An empty file name makes the writer use kDefaultReportFile in the working directory.
  SetReportParameters("", false, false, false);
  State().current_name = "a.html";
  EXPECT_EQ(WriteCompressionReport(false), kOk);
  std::filesystem::current_path(old);
  EXPECT_TRUE(Exists(Temp(kDefaultReportFile)));
}

TEST_F(ReportTest, UnwritableSingleDocumentReportIsAFailure) {
  const std::string report = sandbox_.File("missing-folder/report.txt");
  SetReportParameters(report.c_str(), false, false, false);
  EXPECT_EQ(WriteCompressionReport(false), kReportCreateFailed);
}

// In the finished report the summary comes first, then the comment file's text, then document
// blocks in finishing order, and the error log last.
TEST_F(ReportTest, BatchReportCollectsBlocksCommentsAndErrorsInOrder) {
  SetReportParameters(report_.c_str(), false, false, true);
  ResetJobStatistics();
  State().batch = true;
  testenv::WriteFile(Temp(kCommentFile), "first comment\r\nsecond comment\r\n");
  FinishBatchDocument("one.html", 100, 80);
  // A logged error does not count as a processed document, so the total stays 2.
  LogError("two.html", kDocumentMissing);
  FinishBatchDocument("three.html", 50, 50);
  ASSERT_EQ(WriteCompressionReport(true), kOk);

  const std::string text = testenv::ReadFile(report_);
  const size_t summary = text.find("HTML processing totals");
  const size_t comment = text.find("first comment\r\nsecond comment\r\n");
  const size_t one = text.find("Compression statistics for: \r\none.html");
  const size_t three = text.find("Compression statistics for: \r\nthree.html");
  const size_t errors = text.find("Error log:\r\n==========\r\nError processing two.html:");
  EXPECT_LT(summary, comment);
  EXPECT_LT(comment, one);
  EXPECT_LT(one, three);
  EXPECT_LT(three, errors);
  EXPECT_NE(errors, std::string::npos);
  EXPECT_NE(text.find("Total HTML files processed:                  2\r\n"), std::string::npos);
  for (const char* name : {kSummaryFile, kCommentFile, kFileStatsFile, "~errors.tmp"})
    EXPECT_FALSE(Exists(Temp(name))) << name;
}

// With per-document blocks off, the blocks file is still written while documents finish but is
// deleted at writing time without being copied.
TEST_F(ReportTest, FileStatsOffDeletesTheBlocksUnseen) {
  SetReportParameters(report_.c_str(), false, false, false);
  ResetJobStatistics();
  State().batch = true;
  FinishBatchDocument("one.html", 100, 80);
  ASSERT_TRUE(Exists(Temp(kFileStatsFile)));
  ASSERT_EQ(WriteCompressionReport(true), kOk);
  EXPECT_EQ(testenv::ReadFile(report_).find("one.html"), std::string::npos);
  EXPECT_FALSE(Exists(Temp(kFileStatsFile)));
}

// With blocks requested but none recorded, the missing blocks file is reported in the error log
// under the report's own name.
TEST_F(ReportTest, FileStatsWithoutAnyFinishedDocumentLogsTheMissingStatistics) {
  SetReportParameters(report_.c_str(), false, false, true);
  ResetJobStatistics();
  ASSERT_EQ(WriteCompressionReport(true), kOk);
  const std::vector<std::string> lines = Lines(testenv::ReadFile(report_));
  ASSERT_GE(lines.size(), 3u);
  const std::vector<std::string> tail(lines.end() - 3, lines.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{"Error processing " + report_ + ":",
                                      "(I/O error on addition of individual file stats for this",
                                      " report. File may be locked or may have been erased.)"}));
}

// Both appended job reports begin with the same rule and header. The first sits at offset 0, and a
// second one is found further on.
TEST_F(ReportTest, TwoAppendedJobsBothStayInTheReport) {
  SetReportParameters(report_.c_str(), true, false, false);
  ResetJobStatistics();
  ASSERT_EQ(WriteCompressionReport(true), kOk);
  ASSERT_EQ(WriteCompressionReport(true), kOk);
  const std::string text = testenv::ReadFile(report_);
  const std::string rule = std::string(66, '*') + "\r\n\r\nCompression report generated";
  const size_t first = text.find(rule);
  EXPECT_EQ(first, 0u);
  EXPECT_NE(text.find(rule, first + 1), std::string::npos);
}

// No ResetJobStatistics call comes before the write here, and the table is left out even though
// the table flag and an option are on.
TEST_F(ReportTest, StatisticsOffMeansNoPerOptionTable) {
  SetReportParameters(report_.c_str(), false, true, false);
  State().options.EMToI = 1;
  ASSERT_EQ(WriteCompressionReport(true), kOk);
  const std::string text = testenv::ReadFile(report_);
  EXPECT_NE(text.find("HTML processing totals"), std::string::npos);
  EXPECT_EQ(text.find("Per-option savings"), std::string::npos);
}

// A job whose summary is missing when the report is assembled must neither
// claim success nor destroy the report that was there.
TEST_F(ReportTest, MissingSummaryKeepsTheOldReportAndFails) {
  testenv::WriteFile(report_, "old report\r\n");
  SetReportParameters(report_.c_str(), false, false, false);
  // Without a summary file the assembly stops before touching the report and shows the abort
  // message.
  EXPECT_EQ(AssembleJobReport(), kReportAppendFailed);
  EXPECT_EQ(testenv::ReadFile(report_), "old report\r\n");
  EXPECT_EQ(boxes_, std::vector<std::string>{"Report data not found...aborting"});
}

TEST_F(ReportTest, UnwritableReportFails) {
  const std::string report = sandbox_.File("missing-folder/report.txt");
  SetReportParameters(report.c_str(), false, false, false);
  LogError("x.html", kDocumentMissing);
  // An error that never reached a report stays in ~errors.tmp for the next one.
  EXPECT_EQ(WriteCompressionReport(true), kReportCreateFailed);
  // What did not reach a report waits for the next one.
  EXPECT_TRUE(Exists(Temp("~errors.tmp")));
}

// The ways a report is written: a job's or a document's, new or appended.
struct ReportWrite {
  const char* what;
  bool job;
  bool append;
};
const ReportWrite kReportWrites[] = {
    {"job report, new", true, false},
    {"job report, appended", true, true},
    {"document report, new", false, false},
    {"document report, appended", false, true},
};

// Deleting is no way round a report the user may not write: it stays as it
// was, and the job's report fails as it would on opening it. A report
// without a write bit is read-only for the superuser too.
TEST_F(ReportTest, ReadOnlyReportIsKeptAndFails) {
  for (const ReportWrite& write : kReportWrites) {
    SCOPED_TRACE(write.what);
    testenv::WriteFile(report_, "old report\r\n");
    // Mode 0444 removes every write bit, and the end of each pass restores 0644 so the next pass
    // can rewrite the file.
    ASSERT_EQ(::chmod(report_.c_str(), 0444), 0);
    SetReportParameters(report_.c_str(), write.append, false, false);
    State().current_name = "a.html";
    EXPECT_EQ(WriteCompressionReport(write.job), kReportCreateFailed);
    EXPECT_EQ(testenv::ReadFile(report_), "old report\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(report_.c_str(), &st), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // The job's summary waits for the next report.
    if (write.job) {
      EXPECT_TRUE(Exists(Temp(kSummaryFile)));
    }
    ASSERT_EQ(::chmod(report_.c_str(), 0644), 0);
  }
}

TEST_F(ReportTest, AReportWrittenAnewKeepsItsOwnerGroupAndMode) {
  // Giving the file to another user needs the superuser; otherwise the test is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
  for (const ReportWrite& write : kReportWrites) {
    SCOPED_TRACE(write.what);
    testenv::WriteFile(report_, "old report\r\n");
    ASSERT_EQ(::chown(report_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(report_.c_str(), 0660), 0);
    SetReportParameters(report_.c_str(), write.append, false, false);
    State().current_name = "a.html";
    ASSERT_EQ(WriteCompressionReport(write.job), kOk);
    const std::string text = testenv::ReadFile(report_);
    // Appending keeps the old text at the start, and replacing removes it. In both cases the
    // owner, group and mode checked below stay as set.
    EXPECT_EQ(text.rfind("old report\r\n", 0) == 0, write.append) << text;
    struct stat st {};
    ASSERT_EQ(::stat(report_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
  }
}

TEST_F(ReportTest, SummaryThatCannotBeCreatedShowsAMessage) {
  // A directory at the summary's path makes creating the summary fail before any report is opened.
  std::filesystem::create_directory(Temp(kSummaryFile));  // a folder in its place
  SetReportParameters(report_.c_str(), false, false, false);
  EXPECT_EQ(WriteCompressionReport(true), kReportCreateFailed);
  EXPECT_EQ(boxes_, std::vector<std::string>{"Report output failed"});
  EXPECT_FALSE(Exists(report_));
}

TEST_F(ReportTest, ReportOffAssemblesNothing) {
  // Only report_file is set, without SetReportParameters; in that case assembly returns kOk and
  // creates no report.
  Report().report_file = report_;
  EXPECT_EQ(AssembleJobReport(), kOk);
  EXPECT_FALSE(Exists(report_));
}

TEST_F(ReportTest, AppendingCutsAtAnEndOfFileMark) {
  // The report is cut at its end-of-file mark, and the appended text stops at the temporary file's
  // mark. A lone CR becomes CR LF, and the temporary file is deleted once it has been copied.
  testenv::WriteFile(report_, "kept\r\n\x1A garbage");
  testenv::WriteFile(Temp(kCommentFile), "line one\rline two\r\n\x1Ahidden\r\n");
  Report().report_file = report_;
  EXPECT_EQ(AppendTempFile(Temp(kCommentFile)), AppendStatus::kCopied);
  EXPECT_EQ(testenv::ReadFile(report_), "kept\r\nline one\r\nline two\r\n");
  EXPECT_FALSE(Exists(Temp(kCommentFile)));
}

}  // namespace
}  // namespace brevix
