// Whole jobs through the exported interface, in the order the program calls it.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "brevix.h"
#include "platform/clock.h"
#include "run_state.h"
#include "statistics.h"
#include "test_env.h"

namespace {

using brevix::RunState;
using brevix::Savings;

// Each test starts from default run state and statistics, default locale formats, a fixed clock so
// report timestamps are reproducible, and a fresh settings file in a sandbox directory.
class BatchJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    brevix::Run() = RunState{};
    brevix::Statistics() = Savings{};
    platform::SetFormats(platform::LocaleFormats{});
    platform::SetFixedTime(platform::LocalTime{2026, 12, 15, 15, 45, 12});
    settings_ = sandbox_.File("WebBrevix.ini");
    ASSERT_TRUE(WriteSwitchTemplate(settings_.c_str(), 1));
  }
  void TearDown() override {
    // Restores the real clock, clears report parameters and resets the shared run state and
    // statistics so nothing carries into the next test.
    platform::SetFixedTime(std::nullopt);
    SetReportParameters(nullptr, 0, 0, 0);
    brevix::Run() = RunState{};
    brevix::Statistics() = Savings{};
  }

  // Writes a document into the sandbox and returns its path.
  std::string Doc(const std::string& name, const std::string& text) {
    const std::string path = sandbox_.File(name);
    testenv::WriteFile(path, text);
    return path;
  }

  testenv::Sandbox sandbox_;
  std::string settings_;
};

TEST_F(BatchJobTest, GoldenReportForSuccessMissingAndNonHtmlDocuments) {
  const std::string good = Doc("good.html", "<html><body><strong>a</strong></body></html>");
  const std::string missing = sandbox_.File("missing.html");
  const std::string plain = Doc("plain.txt", "no markup here");
  const std::string report = sandbox_.File("optrpt.txt");
  const std::string out = sandbox_.File("out");
  std::filesystem::create_directory(out);

  int32_t error = -99;
  // The settings must be read first, setting error to 0; the switch and report calls that follow
  // build on them.
  ASSERT_TRUE(ReadCompressionParams(settings_.c_str(), &error));
  ASSERT_EQ(error, 0);
  CompressSTRONG2B(1);
  SetCompressionMode(1, 1, 1);
  ResetCompressionStatistics(0);
  SetReportParameters(report.c_str(), 0, 1, 1);

  // Source and Work file are the same path here; the result goes to a separate output directory.
  EXPECT_EQ(CompressHTMLFile(good.c_str(), good.c_str(), (out + "/good.html").c_str()), 0);
  // 10 bytes saved: good.html is 44 bytes and becomes 34 once <strong> becomes <B>.
  EXPECT_STREQ(CompressionSavings(0, 1, 0), "10");
  // A missing source with an existing Work file fails in the driver: one
  // entry under the Work name from the driver, one under the source name
  // from the batch job. A document without HTML gets only the second.
  EXPECT_EQ(CompressHTMLFile(missing.c_str(), good.c_str(), (out + "/missing.html").c_str()), -8);
  EXPECT_EQ(CompressHTMLFile(plain.c_str(), plain.c_str(), (out + "/plain.txt").c_str()), -1);
  // These match the report totals below: 10 bytes saved, and 17 as the whole part of 10/58 ≈
  // 17.24%.
  EXPECT_EQ(CompressionBaseStats(0, 0), 10);
  EXPECT_EQ(CompressionBaseStats(0, 1), 17);
  ASSERT_EQ(WriteCompressionReport(1), 0);

  // Only the converted document is written; the non-HTML one gets no output.
  EXPECT_EQ(testenv::ReadFile(out + "/good.html"), "<html><body><B>a</B></body></html>");
  EXPECT_FALSE(std::filesystem::exists(out + "/plain.txt"));

  const std::string stars(66, '*');
  const std::string rule(66, '-');
  // Totals count all 3 calls; the 58 bytes are 44 from good.html plus 14 from plain.txt, and 48 is
  // 34 + 14. The per-file section is for good.html only, and the error log lists three entries in
  // call order.
  const std::string expected =
      stars +
      "\r\n\r\n"
      "Compression report generated Dec. 15, 2026 at 3:45:12 pm\r\n\r\n"
      "HTML processing totals\r\n"
      "======================\r\n\r\n"
      "Total HTML files processed:                  3\r\n"
      "Combined web size prior to compression:     58 bytes\r\n"
      "Combined web size after compression:        48 bytes\r\n"
      "Total amount saved by compression:          10 bytes\r\n"
      "Percentage reduction in HTML content:        17.24%\r\n\r\n" +
      stars +
      "\r\n\r\n"
      "Per-option savings (HTML)\r\n"
      "=========================\r\n"
      "This section lists the savings achieved on a per-option basis\r\n"
      "for the current job. Statistics are provided only for the options\r\n"
      "specified for this job.\r\n\r\n"
      "Option:                        Bytes saved:      Percent of total:\r\n" +
      rule + "\r\nTag conversions\r\n" + rule + "\r\n" +
      "<STRONG> to <B>                10                100.00%\r\n" + rule +
      "\r\nGeneral file compression\r\n" + rule + "\r\n\r\n" + stars + "\r\n\r\n" +
      "Compression statistics for: \r\n" + good + "\r\n\r\n" +
      "File size prior to compression:             44 bytes\r\n"
      "File size after compression:                34 bytes\r\n"
      "Total amount saved by compression:          10 bytes\r\n"
      "Percentage reduction in file size:           22.73%\r\n\r\n"
      "Per-option savings for this file\r\n"
      "================================\r\n\r\n"
      "Option:                        Bytes saved:      Percent of total:\r\n" +
      rule + "\r\nTag conversions\r\n" + rule + "\r\n" +
      "<STRONG> to <B>                10                100.00%\r\n" + rule +
      "\r\nGeneral file compression\r\n" + rule + "\r\n\r\n" +
      "\r\nError log:\r\n==========\r\n"
      "Error processing " +
      good +
      ":\r\n"
      "(file not found...unable to process)\r\n\r\n"
      "\r\nError processing " +
      missing +
      ":\r\n"
      "(file not found...unable to process)\r\n\r\n"
      "\r\nError processing " +
      plain +
      ":\r\n"
      "(invalid HTML document...bad syntax or missing <HTML> tag)\r\n\r\n";
  EXPECT_EQ(testenv::ReadFile(report), expected);
}

TEST_F(BatchJobTest, SourceIsAlwaysAFileNameEvenWhenItLooksLikeHtml) {
  // The name begins with "<html>", yet the first argument is still opened as a path.
  const std::string odd = Doc("<html>.htm", "<html><body><em>x</em></body></html>");
  const std::string out = sandbox_.File("out.htm");
  int32_t error = 0;
  ASSERT_TRUE(ReadCompressionParams(settings_.c_str(), &error));
  CompressEM2I(1);
  EXPECT_EQ(CompressHTMLFile(odd.c_str(), odd.c_str(), out.c_str()), 0);
  EXPECT_EQ(testenv::ReadFile(out), "<html><body><I>x</I></body></html>");
}

TEST_F(BatchJobTest, BufferHoldingADocumentGetsTheResult) {
  int32_t error = 0;
  ASSERT_TRUE(ReadCompressionParams(settings_.c_str(), &error));
  CompressSTRONG2B(1);
  // Markup in the buffer is converted in place; the result is shorter than the array, and the name
  // passed in creates no file.
  char buffer[] = "<HTML><strong>bold</strong></HTML>";
  EXPECT_EQ(CompressHTMLBuffer("buffer.htm", buffer), 0);
  EXPECT_STREQ(buffer, "<HTML><B>bold</B></HTML>");
  EXPECT_FALSE(std::filesystem::exists("buffer.htm"));
}

TEST_F(BatchJobTest, BufferNamingADocumentFileWritesTheNamedOutput) {
  const std::string doc = Doc("in.html", "<html><kbd>k</kbd></html>");
  const std::string out = sandbox_.File("named-out.html");
  int32_t error = 0;
  ASSERT_TRUE(ReadCompressionParams(settings_.c_str(), &error));
  CompressKBD2TT(1);
  // The buffer holds a path, so that document is read and the result goes to the file named by the
  // first argument.
  std::string text = doc;
  EXPECT_EQ(CompressHTMLBuffer(out.c_str(), text.data()), 0);
  EXPECT_EQ(text, doc) << "the file name stays as it was";
  EXPECT_EQ(testenv::ReadFile(out), "<html><TT>k</TT></html>");
}

}  // namespace
