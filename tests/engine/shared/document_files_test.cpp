/*
 * Tests reading and writing whole document files in temporary folders. ReadDocumentFile fills the
 * string with every byte, or returns -8 and leaves the string untouched. WriteDocumentFile returns
 * 0 or -9 and goes through a temporary file beside the target. It keeps the old file's
 * permissions, owner and links, and on failure it leaves the old bytes and no stray entry. A
 * counting message pump shows the pump runs before and after each write, on success and failure
 * alike, and tests that depend on permission bits or ownership skip according to the effective
 * user.
 */
#include "shared/document_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "test_env.h"

namespace wb {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Permission bits do not stop the superuser, so tests that rely on them
// are skipped there.
bool PermissionsBind() {
  return ::geteuid() != 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits, so a mode compares directly against 0604.
  return st.st_mode & 07777;
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted, so a listing compares equal whatever order the directory returns.
  std::sort(names.begin(), names.end());
  return names;
}

// Installs a counting pump for its lifetime. The destructor clears the pump, so later code never
// calls into a destroyed counter.
class PumpCounter {
 public:
  PumpCounter() {
    platform::SetMessagePump([this] { ++count; });
  }
  ~PumpCounter() { platform::SetMessagePump({}); }
  int count = 0;
};

TEST(ReadDocumentFileTest, ReadsEveryByteAsItIs) {
  testenv::TempDir dir;
  // The s suffix keeps the embedded NUL and every byte after it, which a plain literal would cut
  // off at the NUL.
  const std::string content = "<html>\r\n\0\xFE\xFF\x1A tail\r"s;
  testenv::WriteFile(dir.File("doc.htm"), content);
  // text starts non-empty, which shows the read replaces it rather than appending.
  std::string text = "old";
  EXPECT_EQ(ReadDocumentFile(dir.File("doc.htm"), text), 0);
  EXPECT_EQ(text, content);

  testenv::WriteFile(dir.File("empty.htm"), "");
  EXPECT_EQ(ReadDocumentFile(dir.File("empty.htm"), text), 0);
  EXPECT_EQ(text, "");
}

TEST(ReadDocumentFileTest, LargerThanOneReadBuffer) {
  testenv::TempDir dir;
  std::string content(200000, 'x');
  // Every seventh byte takes i % 251, spreading many byte values, NUL included at i = 0, through
  // 200000 bytes.
  for (size_t i = 0; i < content.size(); i += 7) content[i] = static_cast<char>(i % 251);
  testenv::WriteFile(dir.File("big.htm"), content);
  std::string text;
  EXPECT_EQ(ReadDocumentFile(dir.File("big.htm"), text), 0);
  EXPECT_EQ(text, content);
}

TEST(ReadDocumentFileTest, NothingReadableGivesMinus8AndKeepsTheText) {
  testenv::TempDir dir;
  fs::create_directory(dir.File("folder"));
  // A missing file, a folder, an empty name and a name with an embedded NUL must all fail the same
  // way.
  const std::vector<std::string> names = {dir.File("missing.htm"), dir.File("folder"), "",
                                          dir.File("a") + "\0b"s};
  for (const std::string& name : names) {
    std::string text = "unchanged";
    EXPECT_EQ(ReadDocumentFile(name, text), -8) << name;
    EXPECT_EQ(text, "unchanged") << name;
  }
}

TEST(ReadDocumentFileTest, ExistingButUnreadableGivesMinus8) {
  if (!PermissionsBind()) GTEST_SKIP() << "permissions do not bind the superuser";
  testenv::TempDir dir;
  testenv::WriteFile(dir.File("locked.htm"), "<html></html>");
  ASSERT_EQ(::chmod(dir.File("locked.htm").c_str(), 0), 0);
  std::string text = "unchanged";
  EXPECT_EQ(ReadDocumentFile(dir.File("locked.htm"), text), -8);
  EXPECT_EQ(text, "unchanged");
}

TEST(WriteDocumentFileTest, CreatesTheFileWithEveryByte) {
  testenv::TempDir dir;
  const std::string content = "a\r\nb\0c\xFE"s;
  PumpCounter pumps;
  EXPECT_EQ(WriteDocumentFile(dir.File("out.htm"), content), 0);
  EXPECT_EQ(testenv::ReadFile(dir.File("out.htm")), content);
  // A single call counts 2, once before and once after the write.
  EXPECT_EQ(pumps.count, 2);
  // No temporary file stays behind.
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.htm"});

  EXPECT_EQ(WriteDocumentFile(dir.File("empty.htm"), ""), 0);
  EXPECT_TRUE(fs::exists(dir.File("empty.htm")));
  EXPECT_EQ(fs::file_size(dir.File("empty.htm")), 0u);
}

TEST(WriteDocumentFileTest, ReplacesAnExistingFileAndKeepsItsPermissions) {
  testenv::TempDir dir;
  const std::string out = dir.File("out.htm");
  testenv::WriteFile(out, std::string(5000, 'o'));
  ASSERT_EQ(::chmod(out.c_str(), 0604), 0);
  EXPECT_EQ(WriteDocumentFile(out, "short"), 0);
  EXPECT_EQ(testenv::ReadFile(out), "short");
  EXPECT_EQ(ModeOf(out), 0604u);
}

TEST(WriteDocumentFileTest, AReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
  testenv::TempDir dir;
  // A site's page, owned by the site's user; the link's target is the file
  // replaced.
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "through a link" : "the file itself");
    const std::string target = dir.File(through_link ? "target.htm" : "out.htm");
    testenv::WriteFile(target, "their page");
    // Hands the file to uid and gid 65534, so a replacement that lost the owner would show up in
    // the stat below.
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    std::string name = target;
    if (through_link) {
      name = dir.File("link.htm");
      ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    }
    EXPECT_EQ(WriteDocumentFile(name, "compressed"), 0);
    EXPECT_EQ(testenv::ReadFile(target), "compressed");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}

// The temporary file beside a document has a short name of its own.
TEST(WriteDocumentFileTest, ANameOfAnyLengthThatFitsIsReplaced) {
  testenv::TempDir dir;
  for (const size_t length : {245u, 250u, 255u}) {
    SCOPED_TRACE(length);
    // length - 4 letters plus ".htm" gives a name of exactly length characters, for example 251 +
    // 4 = 255.
    const std::string out = dir.File(std::string(length - 4, 'd') + ".htm");
    testenv::WriteFile(out, "old");
    EXPECT_EQ(WriteDocumentFile(out, "new"), 0);
    EXPECT_EQ(testenv::ReadFile(out), "new");
    fs::remove(out);
    // Once the output is removed the folder must be empty, so no temporary file stayed behind.
    EXPECT_TRUE(Entries(dir.path()).empty());
  }
}

TEST(WriteDocumentFileTest, ALinkedOutputWritesItsTarget) {
  testenv::TempDir dir;
  testenv::WriteFile(dir.File("target.htm"), "old");
  ASSERT_EQ(::symlink(dir.File("target.htm").c_str(), dir.File("link.htm").c_str()), 0);
  EXPECT_EQ(WriteDocumentFile(dir.File("link.htm"), "new"), 0);
  EXPECT_TRUE(fs::is_symlink(dir.File("link.htm")));
  EXPECT_EQ(testenv::ReadFile(dir.File("target.htm")), "new");
}

TEST(WriteDocumentFileTest, UnwritableOutputGivesMinus9) {
  testenv::TempDir dir;
  fs::create_directory(dir.File("folder"));
  testenv::WriteFile(dir.File("folder/inside.htm"), "kept");
  PumpCounter pumps;
  // A missing folder is not created on the way.
  EXPECT_EQ(WriteDocumentFile(dir.File("missing/out.htm"), "text"), -9);
  EXPECT_FALSE(fs::exists(dir.File("missing")));
  EXPECT_EQ(WriteDocumentFile(dir.File("folder"), "text"), -9);
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));
  EXPECT_EQ(testenv::ReadFile(dir.File("folder/inside.htm")), "kept");
  EXPECT_EQ(WriteDocumentFile("", "text"), -9);
  // The pump runs before and after, also when writing fails.
  EXPECT_EQ(pumps.count, 6);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"folder"});
}

// Lowers the file size limit for a while, so that writes stop short.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    // SIGXFSZ is ignored, so a write past the limit fails with an error instead of ending the
    // process. The old handler and limit are saved for the destructor to restore.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST(WriteDocumentFileTest, ShortWriteGivesMinus9AndKeepsTheOldOutput) {
  testenv::TempDir dir;
  const std::string out = dir.File("out.htm");
  testenv::WriteFile(out, "old output");
  int32_t result = 0;
  {
    ScopedFileSizeLimit limit(16);
    // 1000 bytes cannot fit under the 16-byte limit, so the write comes up short.
    result = WriteDocumentFile(out, std::string(1000, 'n'));
  }
  // The limit was restored when its scope closed, so the checks read files normally.
  EXPECT_EQ(result, -9);
  EXPECT_EQ(testenv::ReadFile(out), "old output");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.htm"});
}

TEST(WriteDocumentFileTest, FolderWithoutWriteAccessKeepsTheOldOutput) {
  if (!PermissionsBind()) GTEST_SKIP() << "permissions do not bind the superuser";
  testenv::TempDir dir;
  fs::create_directory(dir.File("locked"));
  const std::string out = dir.File("locked/out.htm");
  testenv::WriteFile(out, "old output");
  // A folder without write access takes no temporary file.
  ASSERT_EQ(::chmod(dir.File("locked").c_str(), 0555), 0);
  EXPECT_EQ(WriteDocumentFile(out, "new output"), -9);
  EXPECT_EQ(testenv::ReadFile(out), "old output");
  EXPECT_EQ(Entries(dir.File("locked")), std::vector<std::string>{"out.htm"});
}

TEST(WriteDocumentFileTest, ReadOnlyOutputGivesMinus9AndKeepsItsBytes) {
  testenv::TempDir dir;
  // rename() would replace the file, or the link's target, all the same,
  // and the superuser may write any file: no write bit means read-only.
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "through a link" : "the file itself");
    const std::string target = dir.File(through_link ? "target.htm" : "out.htm");
    testenv::WriteFile(target, "read-only page");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    std::string name = target;
    if (through_link) {
      name = dir.File("link.htm");
      ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    }
    EXPECT_EQ(WriteDocumentFile(name, "new output"), -9);
    // Both the bytes and the 0444 mode survive, and a link stays a link.
    EXPECT_EQ(testenv::ReadFile(target), "read-only page");
    EXPECT_EQ(ModeOf(target), 0444u);
    EXPECT_EQ(fs::is_symlink(name), through_link);
  }
  // Only the three names the loop made remain, so no temporary file is left.
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"link.htm", "out.htm", "target.htm"}));
}

}  // namespace
}  // namespace wb
