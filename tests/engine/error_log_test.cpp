/*
 * Tests the error log that LogError appends to in the program folder. Each entry is a line naming
 * the document plus the two message lines ErrorTextOf gives for the code, and the header goes in
 * only when the file is new. Names over 60 characters shrink to their file-name part, and an
 * end-of-file mark near the end of an existing log is cut off before appending. A log that cannot
 * be written, or a missing folder, drops the entry without throwing. Each test reads the file back
 * and compares its bytes, CR LF line ends included.
 */
#include "error_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_env.h"

namespace brevix {
namespace {

// Written only when no log file exists; an existing empty log gets no header.
const std::string kHeader = "\r\nError log:\r\n==========\r\n";

std::string Entry(const std::string& name, const std::string& line1, const std::string& line2) {
  // Line two is always written with its CR LF, even when empty.
  return "Error processing " + name + ":\r\n" + line1 + "\r\n" + line2 + "\r\n";
}

class ErrorLogTest : public ::testing::Test {
 protected:
  std::string LogPath() const { return sandbox_.File("~errors.tmp"); }
  std::string Log() const { return testenv::ReadFile(LogPath()); }
  void RemoveLog() const { std::filesystem::remove(LogPath()); }

  testenv::Sandbox sandbox_;
};

TEST_F(ErrorLogTest, LivesInTheProgramFolder) {
  EXPECT_EQ(ErrorLogPath(), LogPath());
}

TEST_F(ErrorLogTest, FirstEntryWritesTheHeaderLaterEntriesFourLines) {
  LogError("page.htm", -8);
  const std::string first = kHeader + Entry("page.htm", "(file not found...unable to process)", "");
  EXPECT_EQ(Log(), first);

  // Each later entry is set off from the one before by a blank line, the "\r\n" in front of it.
  LogError("other.htm", -1);
  EXPECT_EQ(Log(), first + "\r\n" +
                       Entry("other.htm",
                             "(invalid HTML document...bad syntax or missing <HTML> tag)", ""));
}

TEST_F(ErrorLogTest, DeletedLogStartsAgainWithTheHeader) {
  LogError("a.htm", -8);
  RemoveLog();
  LogError("b.htm", -8);
  EXPECT_EQ(Log(), kHeader + Entry("b.htm", "(file not found...unable to process)", ""));
}

TEST_F(ErrorLogTest, LongNamesShrinkToTheirFileNamePart) {
  struct Case {
    const char* what;
    std::string name;
    std::string logged;
  };
  // 50 d's plus the folder part make 58, so "ab" gives 60, the longest name kept whole, and "abc"
  // gives 61.
  const std::string dir58 = std::string(50, 'd') + "\\folder\\";  // 58 characters
  // Past 60 characters the name is cut after whichever of '\', '/' or ':' comes last. Without one
  // it stays whole, with one at the end nothing is left, and what remains is at most 255
  // characters.
  const std::vector<Case> cases = {
      {"60 characters stay whole", dir58 + "ab", dir58 + "ab"},
      {"61 characters with \\", dir58 + "abc", "abc"},
      {"61 characters with :", std::string(57, 'd') + ":abc", "abc"},
      {"61 characters with /", std::string(50, 'd') + "/folder/abc", "abc"},
      {"the last of mixed separators", "C:\\" + std::string(50, 'd') + "/sub\\x:y/name.htm",
       "name.htm"},
      {"61 characters without separators", std::string(61, 'n'), std::string(61, 'n')},
      {"a separator at the end leaves nothing", std::string(60, 'd') + "\\", ""},
      {"file-name part at most 255 characters", "C:\\" + std::string(300, 'f'),
       std::string(255, 'f')},
      {"empty name", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveLog();
    LogError(c.name, -1);
    EXPECT_EQ(Log(),
              kHeader + Entry(c.logged,
                              "(invalid HTML document...bad syntax or missing <HTML> tag)", ""));
  }
}

// Codes -4, -20, 0, 1 and 2 have two empty lines, yet an entry is still written for them.
// ErrorTextOf returns the same lines the log holds.
TEST_F(ErrorLogTest, MessageLinesOfEveryCode) {
  struct Case {
    int32_t code;
    const char* line1;
    const char* line2;
  };
  const std::vector<Case> cases = {
      {-1, "(invalid HTML document...bad syntax or missing <HTML> tag)", ""},
      {-2, "(invalid HTML syntax...one or more tags which requires a",
       "closing tag does not have a corresponding closing tag)"},
      {-3, "(<STYLE> block processing failed...compressed style sheet",
       "could not be reinserted into document. Bad syntax likely.)"},
      {-4, "", ""},
      {-5, "(file contains too many script blocks; only the first 255",
       " blocks could be processed)"},
      {-6, "(file contains too many uncompressable blocks (<PRE>,<XMP>,",
       " <LISTING>,<PLAINTEXT>). First 256 blocks were processed)"},
      {-7, "(file contains overly complex formatting; unable to ",
       " process documents containing both <XMP> and <PRE> tags)"},
      {-8, "(file not found...unable to process)", ""},
      {-9, "(write error...disk full or unable to overwrite existing", " file)"},
      {-10, "(file contains an invalid <STYLE></STYLE> tag pair...",
       " processing this document is likely to damage it)"},
      {-11, "(file formatting too complex; cannot process documents with",
       " two or more different <LISTING>/<PRE>/<XMP> tagsets)"},
      {-12, "(script block found with mismatched open/close brace pairs;",
       " unable to properly parse the script for processing)"},
      {-13, "(script compression produced corrupt output; likely",
       " due to unknown formatting in non-script doc content)"},
      {-14, "(I/O error on creation of report...report output to disk",
       " failed. Hmm...if true, how could you be reading this!?)"},
      {-15, "(I/O error on addition of report data to the current",
       " report. File may be locked or may have been erased.)"},
      {-16, "(I/O error on addition of individual file stats for this",
       " report. File may be locked or may have been erased.)"},
      {-17, "(block of HTML data >64KB in size was encountered. Document",
       " must use a <P> or <DIV> tag at least once every 64KB.)"},
      {-18, "(wordwrap value of less than 30 characters discovered; wrap",
       " has been reset either to 30 characters or default 254 chars.)"},
      {-19, "(unable to access the specified registry key; read/write of",
       " compression options to registry failed.)"},
      {-20, "", ""},
      {0, "", ""},
      {1, "", ""},
      {2, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    RemoveLog();
    LogError("doc.htm", c.code);
    EXPECT_EQ(Log(), kHeader + Entry("doc.htm", c.line1, c.line2));
    EXPECT_EQ(ErrorTextOf(c.code).line1, c.line1);
    EXPECT_EQ(ErrorTextOf(c.code).line2, c.line2);
  }
}

// Only the last 128 bytes of an existing log are searched for \x1A, and the log is cut at the
// first one found there. "head", the mark and 127 bytes put the mark 128 bytes from the end, so it
// is cut; with 128 bytes after it, it sits 129 from the end and is kept. In the last case the
// first mark lies outside the window, so the cut falls at the second, 101 bytes from the end.
TEST_F(ErrorLogTest, EndOfFileMarkNearTheEndCutsTheLog) {
  // An existing log gets no header, so the entry follows with just its leading blank line.
  const std::string entry = "\r\n" + Entry("x.htm", "(file not found...unable to process)", "");
  const std::string tail100(100, 't');
  const std::string body200(200, 'b');
  struct Case {
    const char* what;
    std::string existing;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"no mark", "old\r\n", "old\r\n"},
      {"an existing empty log gets no header", "", ""},
      {"mark at the end", "old\r\n\x1A", "old\r\n"},
      {"cut at the first mark of the last bytes",
       "old\r\n\x1A"
       "junk\x1A"
       "more",
       "old\r\n"},
      {"mark as the first byte of a short log", "\x1A" + tail100, ""},
      {"mark 128 bytes from the end", "head\x1A" + std::string(127, 't'), "head"},
      {"mark 129 bytes from the end is kept", "head\x1A" + std::string(128, 't'),
       "head\x1A" + std::string(128, 't')},
      {"only marks in the window count", "\x1A" + body200 + "\x1A" + tail100, "\x1A" + body200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testenv::WriteFile(LogPath(), c.existing);
    LogError("x.htm", -8);
    EXPECT_EQ(Log(), c.kept + entry);
  }
}

TEST_F(ErrorLogTest, UnwritableLogLosesTheEntryQuietly) {
  // A folder in the log's place cannot be opened as a file; the call must neither throw nor remove
  // it.
  std::filesystem::create_directory(LogPath());
  EXPECT_NO_THROW(LogError("a.htm", -8));
  EXPECT_TRUE(std::filesystem::is_directory(LogPath()));
}

TEST_F(ErrorLogTest, MissingProgramFolderLosesTheEntryQuietly) {
  const std::string missing = sandbox_.File("no-such-folder") + "/";
  // Points the program folder at a folder that does not exist; LogError must not create it.
  testenv::ScopedEnv env("WEBBREVIX_PROGRAM_DIR", missing);
  EXPECT_NO_THROW(LogError("a.htm", -8));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace brevix
