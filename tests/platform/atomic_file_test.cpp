/*
 * Tests platform::ReplaceFile and platform::FileReplacement in a temporary folder, checking the
 * bytes, mode bits, owner and group, file identity, and that no temporary file stays behind. Each
 * test builds its files with POSIX calls, runs the replacement, then compares stat results and the
 * folder listing. Tests that need a file owned by another user skip unless run as the superuser.
 * RunAsNobody forks a child that drops to the nobody account, so the parent keeps its rights.
 * FileIdentity values taken beforehand let a test show that a refused replacement left the very
 * same file in place.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;
using platform::FileIdentity;
using platform::ReplaceFile;
using platform::ReplaceStatus;

// Sorted, so comparisons against a fixed vector do not depend on the order the directory iterator
// yields; an empty result shows that no temporary name was left.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// If stat fails, the current test fails with the path in its message, and the zeroed struct is
// returned.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

FileIdentity IdentityOfFile(const std::string& path) {
  return platform::IdentityOf(StatOf(path));
}

// An owner and group other than the caller's, which the superuser can give.
struct OtherOwner {
  uid_t uid;
  gid_t gid;
};

// Where the system has no nobody account, a fixed id pair is used instead.
OtherOwner Nobody() {
  const passwd* user = ::getpwnam("nobody");
  return user != nullptr ? OtherOwner{user->pw_uid, user->pw_gid} : OtherOwner{65534, 65534};
}

// Runs `body` in a child process as `nobody`; its result is the exit status.
int RunAsNobody(const std::function<int()>& body) {
  const OtherOwner nobody = Nobody();
  // The child drops supplementary groups first, then the group, then the user: once the user id is
  // given up, the group ids could no longer be changed.
  const pid_t child = ::fork();
  if (child == 0) {
    // Status 100 marks a failed switch of identity, apart from the body's own result; _exit keeps
    // the child from running the parent's exit handlers.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody.gid, nobody.gid, nobody.gid) != 0 ||
        ::setresuid(nobody.uid, nobody.uid, nobody.uid) != 0)
      ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  // -1 covers a failed fork, a failed wait or a child ended by a signal; otherwise only the low
  // eight bits of the body's result come back.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Every case uses the same folder and removes its file afterwards, so the empty listing proves
// that the replacement left no temporary name.
TEST(ReplaceFileTest, NewAndReplacedFilesGetEveryByteAndKeepTheOldMode) {
  testenv::TempDir dir;
  struct Case {
    const char* what;
    std::string name;
    mode_t old_mode;  // 0: no file yet
    mode_t mode_after;
  };
  // The umask can only be read by setting it, so the old value goes straight back; under 022 the
  // new-file case expects 0666 & ~022 = 0644.
  const mode_t umask_now = ::umask(022);
  ::umask(umask_now);
  const std::vector<Case> cases = {
      {"new file: the mode asked for less the umask", "new.htm", 0, 0666 & ~umask_now},
      {"an existing file keeps its bits", "kept.htm", 0640, 0640},
      {"write for the others only is still a write bit", "others.htm", 0602, 0602},
      // The temporary name stays short whatever the final name's length.
      {"a name of the full length", std::string(255, 'n'), 0644, 0644},
      {"a name the temporary suffix would make too long", std::string(248, 'm') + ".htm", 0600,
       0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File(c.name);
    if (c.old_mode != 0) {
      testenv::WriteFile(path, "old bytes");
      ASSERT_EQ(::chmod(path.c_str(), c.old_mode), 0);
    }
    // The content holds a NUL and is built with an explicit length of 9, so a write that stopped
    // at the first zero byte would fail the read-back.
    EXPECT_EQ(ReplaceFile(path, std::string("new\0bytes", 9), 0666), ReplaceStatus::kDone);
    EXPECT_EQ(testenv::ReadFile(path), std::string("new\0bytes", 9));
    // Only permission and set-ID bits are compared; the file type bits of st_mode are masked off.
    EXPECT_EQ(StatOf(path).st_mode & 07777, c.mode_after);
    fs::remove(path);
    EXPECT_TRUE(Entries(dir.path()).empty());
  }
}

// Every mode here lacks all write bits, 0000 included; each must give kReadOnly with mode,
// identity, listing and content unchanged.
TEST(ReplaceFileTest, AFileWithoutAWriteBitIsReadOnlyForEveryone) {
  testenv::TempDir dir;
  for (const mode_t mode : {0444, 0555, 0400, 0000}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.File("page.htm");
    testenv::WriteFile(path, "read-only page");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const FileIdentity before = IdentityOfFile(path);
    EXPECT_EQ(ReplaceFile(path, "new page", 0666), ReplaceStatus::kReadOnly);
    EXPECT_EQ(StatOf(path).st_mode & 07777, mode);
    EXPECT_TRUE(platform::SameIdentity(IdentityOfFile(path), before));
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"page.htm"});
    // Write access comes back so that the read-back works and the next round's WriteFile on the
    // same name can open the file.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(testenv::ReadFile(path), "read-only page");
  }
}

// The file is given to each owner and group pairing, and the replacement must carry owner, group
// and the set-group-ID mode over to the new file.
TEST(ReplaceFileTest, TheNewFileKeepsTheOldOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
  testenv::TempDir dir;
  const OtherOwner nobody = Nobody();
  // Owner and group apart, and both changed, as a site's pages often are.
  const std::vector<OtherOwner> owners = {
      {nobody.uid, nobody.gid}, {nobody.uid, 0}, {0, nobody.gid}};
  for (const OtherOwner& owner : owners) {
    SCOPED_TRACE(std::to_string(owner.uid) + ":" + std::to_string(owner.gid));
    const std::string path = dir.File("page.htm");
    testenv::WriteFile(path, "old page");
    ASSERT_EQ(::chown(path.c_str(), owner.uid, owner.gid), 0);
    // A change of owner clears set-ID bits; the bits come back all the same.
    ASSERT_EQ(::chmod(path.c_str(), 02664), 0);
    EXPECT_EQ(ReplaceFile(path, "new page", 0666), ReplaceStatus::kDone);
    EXPECT_EQ(testenv::ReadFile(path), "new page");
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_uid, owner.uid);
    EXPECT_EQ(after.st_gid, owner.gid);
    EXPECT_EQ(after.st_mode & 07777, 02664u);
  }
}

TEST(ReplaceFileTest, AUserWhoCannotKeepTheOwnerLeavesTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "the fixture needs a file of another user";
  testenv::TempDir dir;
  // A folder and a file the user may write, owned by someone else: rename
  // would give the file to the user.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string path = dir.File("shared.htm");
  testenv::WriteFile(path, "their page");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  const FileIdentity before = IdentityOfFile(path);
  // The status comes back as the child's exit code, which holds only the low eight bits of the
  // enum value.
  EXPECT_EQ(RunAsNobody([&] { return static_cast<int>(ReplaceFile(path, "new page", 0666)); }),
            static_cast<int>(ReplaceStatus::kOwnerNotKept));
  EXPECT_EQ(testenv::ReadFile(path), "their page");
  EXPECT_TRUE(platform::SameIdentity(IdentityOfFile(path), before));
  // The owner is still the superuser who made the file, not the nobody account that tried to
  // replace it.
  EXPECT_EQ(StatOf(path).st_uid, 0u);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"shared.htm"});
}

// ReplaceFile gets the identity recorded at read time; a change before the write must give
// kChanged and leave what is there untouched. The changes are an edit in place, a rename with
// copied times, growth and removal.
TEST(ReplaceFileTest, AFileChangedSinceItWasReadIsLeftAlone) {
  testenv::TempDir dir;
  const std::string path = dir.File("page.htm");
  struct Case {
    const char* what;
    std::function<void()> change;  // what happens between the read and the write
    ReplaceStatus result;
  };
  const std::vector<Case> cases = {
      {"unchanged", [] {}, ReplaceStatus::kDone},
      {"written again in place, same size",
       [&] {
         // 'edited!!' has the same eight bytes as 'old page'; the modification time is set to a
         // fixed value, and UTIME_OMIT leaves the access time alone.
         struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
         testenv::WriteFile(path, "edited!!");
         ::utimensat(AT_FDCWD, path.c_str(), times, 0);
       },
       ReplaceStatus::kChanged},
      {"saved anew by rename, same size and time",
       [&] {
         // The saved copy gets the old file's times and size before it takes the name by rename,
         // so only the file's identity differs from what was read.
         const struct stat old = StatOf(path);
         testenv::WriteFile(dir.File("saved"), "edited!!");
         struct timespec times[2] = {old.st_atim, old.st_mtim};
         ::utimensat(AT_FDCWD, dir.File("saved").c_str(), times, 0);
         fs::rename(dir.File("saved"), path);
       },
       ReplaceStatus::kChanged},
      {"grown", [&] { testenv::WriteFile(path, "old page, edited"); }, ReplaceStatus::kChanged},
      {"gone", [&] { fs::remove(path); }, ReplaceStatus::kChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testenv::WriteFile(path, "old page");
    const FileIdentity read_as = IdentityOfFile(path);
    c.change();
    // What is there after the change is kept, so a refused replacement can be checked to have left
    // it byte for byte.
    const bool existed = fs::exists(path);
    const std::string kept = existed ? testenv::ReadFile(path) : "";
    EXPECT_EQ(ReplaceFile(path, "compressed", 0666, &read_as), c.result);
    if (c.result == ReplaceStatus::kDone)
      EXPECT_EQ(testenv::ReadFile(path), "compressed");
    else if (existed)
      EXPECT_EQ(testenv::ReadFile(path), kept);
    else
      EXPECT_FALSE(fs::exists(path));
    // One entry if a file is there and none if it was removed; no temporary file may remain either
    // way.
    EXPECT_EQ(Entries(dir.path()).size(), existed ? 1u : 0u);
  }
}

// A directory and a FIFO at the target each give kNotAFile, and both are still there afterwards.
TEST(ReplaceFileTest, OnlyRegularFilesAreReplaced) {
  testenv::TempDir dir;
  fs::create_directory(dir.File("folder"));
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0666), 0);
  for (const char* name : {"folder", "pipe"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReplaceFile(dir.File(name), "text", 0666), ReplaceStatus::kNotAFile);
  }
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));
  EXPECT_TRUE(fs::is_fifo(dir.File("pipe")));
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"folder", "pipe"}));
}

// Begin on a name that does not exist yet, then another file takes that name; Finish with false
// must fail and keep the newcomer, and the temporary file must go.
TEST(FileReplacementTest, WithoutReplacingAFileThatTookTheNameMeanwhileStays) {
  testenv::TempDir dir;
  const std::string path = dir.File("page.htm.wbbak");
  platform::FileReplacement replacement;
  ASSERT_EQ(replacement.Begin(path, 0666), ReplaceStatus::kDone);
  // Bytes go through fd() while the file at path is untouched.
  ASSERT_EQ(::write(replacement.fd(), "copy", 4), 4);
  testenv::WriteFile(path, "someone else's");
  EXPECT_EQ(replacement.Finish(nullptr, false), ReplaceStatus::kFailed);
  EXPECT_EQ(testenv::ReadFile(path), "someone else's");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"page.htm.wbbak"});
}

// Leaving scope without Finish must remove the temporary file: the listing shows two entries while
// the replacement lives and only the old page afterwards.
TEST(FileReplacementTest, ADroppedReplacementTakesItsTemporaryFileWithIt) {
  testenv::TempDir dir;
  const std::string path = dir.File("page.htm");
  testenv::WriteFile(path, "old page");
  {
    platform::FileReplacement replacement;
    ASSERT_EQ(replacement.Begin(path, 0666), ReplaceStatus::kDone);
    ASSERT_EQ(::write(replacement.fd(), "half", 4), 4);
    EXPECT_EQ(Entries(dir.path()).size(), 2u);
  }
  EXPECT_EQ(testenv::ReadFile(path), "old page");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"page.htm"});
}

}  // namespace
