/*
 * Checks FileSizeOf, which returns a path's size in bytes or -1. The cases cover regular, empty
 * and NUL-holding files, a symlink to a file, paths that are not measurable regular files, sizes
 * on both sides of the 32-bit limit, and files whose permission modes must stay as they were. Each
 * test builds its files in its own testenv::TempDir. ModeOf and MakeSparseFile are local helpers.
 */
#include "shared/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>

#include "test_env.h"

namespace wb {
namespace {

using namespace std::string_literals;

// Masks off the file-type bits so the result compares directly with chmod-style values such as
// 0444. If stat fails, the zero-initialized struct makes it return 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A file of the given length without writing its bytes.
void MakeSparseFile(const std::string& path, off_t length) {
  // ASSERT_GE leaves the helper early when open fails, so close only runs on a valid descriptor.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::ftruncate(fd, length), 0);
  ::close(fd);
}

TEST(FileSizeOfTest, RegularFiles) {
  testenv::TempDir dir;
  testenv::WriteFile(dir.File("five"), "hello");
  testenv::WriteFile(dir.File("empty"), "");
  // The s suffix keeps the embedded NUL, so the file holds three bytes.
  testenv::WriteFile(dir.File("nul"), "a\0b"s);
  ASSERT_EQ(::symlink(dir.File("five").c_str(), dir.File("link").c_str()), 0);

  EXPECT_EQ(FileSizeOf(dir.File("five")), 5);
  EXPECT_EQ(FileSizeOf(dir.File("empty")), 0);
  EXPECT_EQ(FileSizeOf(dir.File("nul")), 3);
  // The link is followed, so it reports its target's five bytes.
  EXPECT_EQ(FileSizeOf(dir.File("link")), 5);
}

TEST(FileSizeOfTest, NotAMeasurableFile) {
  testenv::TempDir dir;
  testenv::WriteFile(dir.File("five"), "hello");
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(dir.File("gone").c_str(), dir.File("dangling").c_str()), 0);

  EXPECT_EQ(FileSizeOf(dir.File("missing")), -1);
  // The directory itself is not a regular file.
  EXPECT_EQ(FileSizeOf(dir.path().string()), -1);
  // Must neither block waiting for a writer nor count as a file.
  EXPECT_EQ(FileSizeOf(dir.File("fifo")), -1);
  EXPECT_EQ(FileSizeOf(dir.File("dangling")), -1);
  EXPECT_EQ(FileSizeOf(""), -1);
  // The name ends at the NUL for the system, but not for the caller.
  EXPECT_EQ(FileSizeOf(dir.File("five") + "\0junk"s), -1);
}

TEST(FileSizeOfTest, SizesAroundThe32BitLimit) {
  testenv::TempDir dir;
  const int64_t max = std::numeric_limits<int32_t>::max();
  MakeSparseFile(dir.File("largest"), static_cast<off_t>(max));
  // max is int64_t, so max + 1 is computed in 64 bits before the cast to off_t.
  MakeSparseFile(dir.File("too_large"), static_cast<off_t>(max + 1));

  EXPECT_EQ(FileSizeOf(dir.File("largest")), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(FileSizeOf(dir.File("too_large")), -1);
}

TEST(FileSizeOfTest, ReadOnlyFileIsMeasuredAndKeepsItsMode) {
  testenv::TempDir dir;
  const std::string path = dir.File("readonly");
  testenv::WriteFile(path, "abcd");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

  EXPECT_EQ(FileSizeOf(path), 4);
  EXPECT_EQ(ModeOf(path), 0444u);
}

TEST(FileSizeOfTest, UnreadableFileGivesMinusOneAndKeepsItsMode) {
  // Root passes permission checks, so the -1 case could not be produced.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  testenv::TempDir dir;
  const std::string path = dir.File("secret");
  testenv::WriteFile(path, "abcd");
  // 0200 leaves only write permission for the owner. The expected -1 shows that FileSizeOf needs
  // read access, and the mode check shows it does not change permissions to get it.
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);

  EXPECT_EQ(FileSizeOf(path), -1);
  EXPECT_EQ(ModeOf(path), 0200u);
}

}  // namespace
}  // namespace wb
