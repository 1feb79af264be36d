/*
 * Table-driven checks of the substring helpers CopyLeft and CopyMid, of ShortenPath, and of
 * GetTempDir. Positions are 1-based. In the CopyMid rows a start below 1 acts as 1, a start past
 * the end gives "", and a count at or below zero gives "". ShortenPath edits its argument and
 * returns whether the result fits max_len. The temp-dir fixture saves TMPDIR in SetUp and restores
 * or unsets it in TearDown, so a test that sets it leaves the environment as it found it.
 */
#include "shared/paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb {
namespace {

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();

struct CopyCase {
  std::string_view s;
  int32_t start;
  int32_t n;
  std::string_view want;
};

// Rows starting at 1 hold for CopyLeft as well.
TEST(PathsTest, CopyLeftAndCopyMid) {
  // The kMaxInt and kMinInt rows probe the extremes: start 3 with n = kMaxInt still gives the
  // rest, "cdef", and start kMinInt acts as 1.
  const std::vector<CopyCase> cases = {
      {"abcdef", 1, 2, "ab"},         {"abcdef", 1, 0, ""},
      {"abcdef", 1, -1, ""},          {"abcdef", 1, 6, "abcdef"},
      {"abcdef", 1, 7, "abcdef"},     {"abcdef", 1, kMaxInt, "abcdef"},
      {"abcdef", 1, kMinInt, ""},     {"", 1, 3, ""},
      {"abcdef", 2, 3, "bcd"},        {"abcdef", 5, 10, "ef"},
      {"abcdef", 6, 1, "f"},          {"abcdef", 7, 1, ""},
      {"abcdef", 0, 2, "ab"},         {"abcdef", -5, 2, "ab"},
      {"abcdef", kMinInt, 1, "a"},    {"abcdef", kMaxInt, 1, ""},
      {"abcdef", 3, kMaxInt, "cdef"},
  };
  for (const CopyCase& c : cases) {
    // Labels each row so a failure names its text, start and count.
    SCOPED_TRACE(testing::Message() << '"' << c.s << "\" " << c.start << ' ' << c.n);
    EXPECT_EQ(CopyMid(c.s, c.start, c.n), c.want);
    if (c.start == 1) {
      EXPECT_EQ(CopyLeft(c.s, c.n), c.want);
    }
  }
}

struct ShortenCase {
  std::string_view path;
  int32_t max_len;
  std::string_view want;
  bool exact;
};

TEST(PathsTest, ShortenPath) {
  // With 15 the result is "C:/" + "..." + "/file.htm", 3 + 3 + 9 = 15. With 12, "C:/.../" takes 7,
  // leaving 5 for "fi" plus "...". The flag is true when the result is at most max_len, including
  // when the path is left untouched because it already fits.
  const std::vector<ShortenCase> cases = {
      // Long enough already, or too little room for "...": untouched.
      {"C:/dir/sub/file.htm", 19, "C:/dir/sub/file.htm", true},
      {"C:/dir/sub/file.htm", 40, "C:/dir/sub/file.htm", true},
      {"C:/dir/sub/file.htm", 3, "C:/dir/sub/file.htm", false},
      {"C:/dir/sub/file.htm", 0, "C:/dir/sub/file.htm", false},
      // The folders before the name give way.
      {"C:/dir/sub/file.htm", 15, "C:/.../file.htm", true},
      {"/home/user/docs/report.htm", 20, "/home/.../report.htm", true},
      // Not enough between the first and last "/": the name is cut as well.
      {"C:/dir/sub/file.htm", 12, "C:/.../fi...", true},
      // ... and with less room still the result misses the length.
      {"C:/dir/sub/file.htm", 8, "C:/.../f...", false},
      {"C:/a/x", 5, "C:/.../x...", false},
      // No "/" or only one: the end is cut.
      {"file.htm", 6, "fil...", true},
      {"file.htm", 4, "f...", true},
      {"dir/file.htm", 8, "dir/f...", true},
  };
  for (const ShortenCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.path << "\" to " << c.max_len);
    // Copied into a std::string because ShortenPath rewrites the path in place.
    std::string path(c.path);
    EXPECT_EQ(ShortenPath(path, c.max_len), c.exact);
    EXPECT_EQ(path, c.want);
  }
}

class PathsTempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    // A null getenv means TMPDIR was unset; saved_ then stays empty, so TearDown unsets the
    // variable instead of setting it to an empty value.
    if (const char* env = std::getenv("TMPDIR")) saved_ = env;
  }
  void TearDown() override {
    if (saved_)
      setenv("TMPDIR", saved_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(PathsTempDirTest, FollowsTmpdirWithOneTrailingSlash) {
  setenv("TMPDIR", "/var/scratch", 1);
  EXPECT_EQ(GetTempDir(), "/var/scratch/");
  setenv("TMPDIR", "/var/scratch/", 1);
  EXPECT_EQ(GetTempDir(), "/var/scratch/");
  // An empty TMPDIR falls back to "/tmp/", the same as an unset one.
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(GetTempDir(), "/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(GetTempDir(), "/tmp/");
}

}  // namespace
}  // namespace wb
