/*
 * Tests the document entry points CompressHTMLFile and CompressHTMLBuffer against the shared
 * RunState: which counters and names they change, when the message pump runs, and when a failure
 * is written to the error log. The fixture resets RunState around each test and hooks the pump to
 * count its runs and note current_name at each. That shows which name the engine held while it
 * worked. The log is read from the sandbox's "~errors.tmp", the path that error_log_test checks
 * ErrorLogPath against.
 */
#include "document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "run_state.h"
#include "test_env.h"

namespace brevix {
namespace {

// The fixtures' own Run() would hide the engine's.
RunState& State() {
  return Run();
}

// Counts the pump's runs and notes the document name the engine showed then.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    State() = RunState{};
    // Noting current_name at each pump shows which name the engine had set at that moment.
    platform::SetMessagePump([this] {
      ++pumps_;
      names_at_pump_.push_back(State().current_name);
    });
  }
  void TearDown() override {
    platform::SetMessagePump({});
    State() = RunState{};
  }

  bool LogExists() const { return std::filesystem::exists(sandbox_.File("~errors.tmp")); }
  std::string Log() const { return testenv::ReadFile(sandbox_.File("~errors.tmp")); }

  testenv::Sandbox sandbox_;
  int pumps_ = 0;
  std::vector<std::string> names_at_pump_;
};

// A missing work file returns kWorkFileMissing without storing it in last_error. document_count
// still goes from 4 to 5 and current_name ends as the source.
TEST_F(DocumentTest, MissingWorkFileGivesTwoAndKeepsLastError) {
  RunState& run = State();
  run.last_error = -12;
  run.document_count = 4;
  const std::string source = sandbox_.File("source.htm");
  testenv::WriteFile(source, "<html></html>");

  EXPECT_EQ(CompressHTMLFile(source, sandbox_.File("missing.tmp"), sandbox_.File("out.htm")),
            kWorkFileMissing);

  EXPECT_EQ(run.last_error, -12);
  EXPECT_EQ(run.document_count, 5);
  EXPECT_EQ(run.current_name, source);
  EXPECT_FALSE(std::filesystem::exists(sandbox_.File("out.htm")));
  EXPECT_FALSE(LogExists());
}

// Even in batch mode with reports on, this failure adds no error and writes no log.
TEST_F(DocumentTest, MissingWorkFileIsNeverLoggedNorCounted) {
  RunState& run = State();
  run.batch = true;
  run.report_on = true;
  run.error_count = 3;
  EXPECT_EQ(CompressHTMLFile("src.htm", sandbox_.File("missing.tmp"), "out.htm"), kWorkFileMissing);
  EXPECT_EQ(run.error_count, 3);
  EXPECT_FALSE(LogExists());
}

// Both a folder path and an empty path count as a missing work file.
TEST_F(DocumentTest, ADirectoryIsNoWorkFile) {
  EXPECT_EQ(CompressHTMLFile("src.htm", sandbox_.dir().path().string(), "out.htm"),
            kWorkFileMissing);
  EXPECT_EQ(CompressHTMLFile("src.htm", "", "out.htm"), kWorkFileMissing);
}

// Outside batch mode error_count starts again at 0 for each document; in batch mode it keeps its
// 7.
TEST_F(DocumentTest, ErrorCountRestartsOnlyOutsideBatchMode) {
  struct Case {
    bool batch;
    int32_t count_after;
  };
  for (const Case& c : std::vector<Case>{{false, 0}, {true, 7}}) {
    SCOPED_TRACE(c.batch ? "batch" : "single document");
    State().batch = c.batch;
    State().error_count = 7;
    CompressHTMLFile("src.htm", sandbox_.File("missing.tmp"), "out.htm");
    EXPECT_EQ(State().error_count, c.count_after);
  }
}

// current_name holds the work path during the single pump and the source path once the call
// returns.
TEST_F(DocumentTest, PumpRunsOnceWhileTheWorkNameIsCurrent) {
  State().process_messages = false;  // the document entry pumps whatever this says
  const std::string source = sandbox_.File("source.htm");
  const std::string work = sandbox_.File("missing.tmp");
  CompressHTMLFile(source, work, "out.htm");
  EXPECT_EQ(pumps_, 1);
  EXPECT_EQ(names_at_pump_, std::vector<std::string>{work});
  EXPECT_EQ(State().current_name, source);
}

// A source that exists but holds no HTML fails with -1 in the driver, which
// logs nothing itself; only a batch job with reports on gets an entry, and
// that one names the source.
TEST_F(DocumentTest, FailedBatchDocumentIsLoggedUnderItsSource) {
  const std::string source = sandbox_.File("source.txt");
  const std::string work = sandbox_.File("work.tmp");
  testenv::WriteFile(source, "plain text");
  testenv::WriteFile(work, "plain text");
  struct Case {
    bool batch;
    bool report_on;
    bool logged;
  };
  const std::vector<Case> cases = {
      {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.batch ? "batch" : "single") + (c.report_on ? ", report" : ""));
    // Removing the log first lets each case check whether it alone wrote an entry.
    std::filesystem::remove(sandbox_.File("~errors.tmp"));
    State().batch = c.batch;
    State().report_on = c.report_on;
    pumps_ = 0;
    const int32_t count = State().document_count;

    // The work file exists but holds no HTML, so kNotHtml comes back and is also stored in
    // last_error.
    const int32_t result = CompressHTMLFile(source, work, sandbox_.File("out.htm"));

    EXPECT_EQ(result, kNotHtml);
    EXPECT_EQ(State().last_error, kNotHtml);
    EXPECT_EQ(State().document_count, count + 1);
    EXPECT_EQ(State().current_name, source);
    EXPECT_GE(pumps_, 1);
    EXPECT_FALSE(std::filesystem::exists(sandbox_.File("out.htm")));
    // Header plus one entry that names the source, not the work file.
    if (c.logged) {
      EXPECT_EQ(Log(), "\r\nError log:\r\n==========\r\nError processing " + source +
                           ":\r\n(invalid HTML document...bad syntax or missing <HTML> tag)"
                           "\r\n\r\n");
    } else {
      EXPECT_FALSE(LogExists());
    }
  }
}

// A text without "<HTML" names a file; whatever becomes of it, a failure
// leaves the caller's buffer as it was.
TEST_F(DocumentTest, BufferFailureLeavesTheBufferAlone) {
  // The failure code ends up in last_error, the buffer keeps its text, document_count rises from 2
  // to 3, and the pump runs at least twice with process_messages off.
  State().document_count = 2;
  State().process_messages = false;
  char buffer[] = "no such document";
  const int32_t result = CompressHTMLBuffer(sandbox_.File("named.htm"), buffer);
  EXPECT_NE(result, kOk);
  EXPECT_EQ(result, State().last_error);
  EXPECT_STREQ(buffer, "no such document");
  EXPECT_EQ(State().document_count, 3);
  EXPECT_GE(pumps_, 2);
}

TEST_F(DocumentTest, BufferModeResetsNothing) {
  State().error_count = 5;
  State().batch = false;
  State().current_name = "earlier.htm";
  // A text holding "<HTML" takes the buffer path, which leaves error_count and current_name as
  // they were set.
  char buffer[] = "<HTML";
  CompressHTMLBuffer("name.htm", buffer);
  EXPECT_EQ(State().error_count, 5);
  EXPECT_EQ(State().current_name, "earlier.htm");
}

}  // namespace
}  // namespace brevix
