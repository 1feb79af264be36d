/*
 * Tests the INI-style profile functions on files in a fresh temporary folder. Writes must replace
 * a key in place or append it, matching section and key names in any case and keeping every other
 * line byte for byte, CR LF line ends included. Reads give the first matching key of the named
 * section. Further tests cover integer parsing, deleting keys and sections, refusing line ends,
 * and failed or refused writes, which must leave the old file and no temporary files.
 */
#include "platform/profile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_env.h"

namespace {

using platform::DeleteProfileKey;
using platform::DeleteProfileSection;
using platform::GetProfileInt;
using platform::GetProfileString;
using platform::ParseProfileInt;
using platform::ReadProfileValue;
using platform::WriteProfileString;

// Unsorted; the tests compare it only when it should hold no entry or one, so order does not
// matter.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// One write: the file before it, the section, key and value written, and the exact file expected
// after.
struct WriteCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: no file yet
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

TEST(ProfileTest, WriteReplacesInPlaceOrAppends) {
  // New keys go after the last non-blank line of their section, ahead of blank lines before the
  // next header. A new section is appended after one blank line, not doubled if the file already
  // ends in one. A missing final line end is added first, and added lines follow the file's LF or
  // CR LF style.
  const std::vector<WriteCase> cases = {
      {"new file", std::nullopt, "Options", "Level", "3", "[Options]\nLevel=3\n"},
      {"empty file", "", "Options", "Level", "3", "[Options]\nLevel=3\n"},
      {"replace whatever the case, written spelling wins", "[Options]\nMSNSOnly=1\nOther=2\n",
       "Options", "MSNSonly", "0", "[Options]\nMSNSonly=0\nOther=2\n"},
      {"section name matches without case", "[OPTIONS]\nkey=1\n", "options", "KEY", "2",
       "[OPTIONS]\nKEY=2\n"},
      {"blanks around names", "[ Options ]\n  Key \t= 1\nb=2\n", "Options", "key", "5",
       "[ Options ]\nkey=5\nb=2\n"},
      {"text after a header", "[Options] ; main\nk=1\n", "Options", "k", "2",
       "[Options] ; main\nk=2\n"},
      {"first of two twins is replaced", "[A]\nk=1\nK=2\n", "A", "k", "3", "[A]\nk=3\nK=2\n"},
      {"only the named section", "[A]\nk=1\n[B]\nk=2\n", "b", "K", "3", "[A]\nk=1\n[B]\nK=3\n"},
      {"keys before any section never match", "k=1\n[A]\n", "A", "k", "2", "k=1\n[A]\nk=2\n"},
      {"a commented key never matches", "[A]\n;k=1\n#k=1\n", "A", "k", "2",
       "[A]\n;k=1\n#k=1\nk=2\n"},
      {"new keys follow the section's last line in write order", "[A]\nx=1\n\n[B]\ny=2\n", "A", "z",
       "3", "[A]\nx=1\nz=3\n\n[B]\ny=2\n"},
      {"new key after a trailing comment, before blank lines", "[A]\nx=1\n; note\n\n\n[B]\n", "A",
       "z", "3", "[A]\nx=1\n; note\nz=3\n\n\n[B]\n"},
      {"new key in a section with only its header", "[A]\n[B]\n", "A", "z", "3", "[A]\nz=3\n[B]\n"},
      {"new key in a last line without line end", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
      {"new section goes at the end", "[A]\nx=1\n[C]\nw=0\n", "B", "y", "2",
       "[A]\nx=1\n[C]\nw=0\n\n[B]\ny=2\n"},
      {"new section after a missing final line end", "[A]\nx=1", "B", "y", "2",
       "[A]\nx=1\n\n[B]\ny=2\n"},
      {"new section after a blank line adds no second one", "[A]\nx=1\n\n", "B", "y", "2",
       "[A]\nx=1\n\n[B]\ny=2\n"},
      {"a header without ] is no section", "[A\nk=1\n", "A", "k", "2", "[A\nk=1\n\n[A]\nk=2\n"},
      {"other lines kept byte for byte",
       "; top\npreamble line\n[Other]\n# hash comment\nodd line\n k = v \t\n[A]\nx=1\n  ; x=9\n",
       "A", "x", "2",
       "; top\npreamble line\n[Other]\n# hash comment\nodd line\n k = v \t\n[A]\nx=2\n  ; x=9\n"},
      {"empty value", "[A]\nx=1\n", "A", "x", "", "[A]\nx=\n"},
      {"CR LF replace", "[A]\r\nx=1\r\ny=2\r\n", "A", "X", "5", "[A]\r\nX=5\r\ny=2\r\n"},
      {"CR LF new key", "[A]\r\nx=1\r\n\r\n[B]\r\n", "A", "y", "2",
       "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\n"},
      {"CR LF new section", "[A]\r\nx=1\r\n", "B", "y", "2", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"CR LF without a final line end", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::TempDir dir;
    std::string path = dir.File("settings.ini");
    if (c.before) testenv::WriteFile(path, *c.before);
    ASSERT_TRUE(WriteProfileString(path, c.section, c.key, c.value));
    EXPECT_EQ(testenv::ReadFile(path), c.after);
    // The value just written must read back exactly, even when empty, so reads and writes agree on
    // which line holds the key.
    EXPECT_EQ(ReadProfileValue(path, c.section, c.key), std::optional<std::string>(c.value));
  }
}

// Four spellings of the key and two of the section, written in turn, must still leave one section
// with one line per key, spelled as last written.
TEST(ProfileTest, RepeatedWritesNeverAddTwins) {
  testenv::TempDir dir;
  std::string path = dir.File("settings.ini");
  for (const char* spelling : {"MSNSOnly", "msnsonly", "MSNSONLY", "MSNSonly"}) {
    ASSERT_TRUE(WriteProfileString(path, "Options", spelling, spelling));
    ASSERT_TRUE(WriteProfileString(path, "OPTIONS", "Other", "x"));
  }
  EXPECT_EQ(testenv::ReadFile(path), "[Options]\nMSNSonly=MSNSonly\nOther=x\n");
}

struct ReadCase {
  const char* name;
  std::string content;
  const char* section;
  const char* key;
  // nullopt means the key must be reported as absent.
  std::optional<std::string> value;
};

// Names and values are trimmed of blanks and tabs, only the first '=' splits key from value, and a
// key counts only inside its own section: not before the first header, and not behind a comment
// mark.
TEST(ProfileTest, ReadFindsKeysInTheirSection) {
  const std::vector<ReadCase> cases = {
      {"exact", "[A]\nk=v\n", "A", "k", "v"},
      {"any case", "[Options]\nMSNSOnly=1\n", "OPTIONS", "msnsonly", "1"},
      {"trimmed", "[ A ]\n\t k \t=  v w \t\n", "a", "K", "v w"},
      {"equals sign inside the value", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"empty value is present", "[A]\nk=\n", "A", "k", ""},
      {"first of twins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
      {"CR LF", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"no final line end", "[A]\nk=v", "A", "k", "v"},
      {"missing key", "[A]\nk=v\n", "A", "other", std::nullopt},
      {"missing section", "[A]\nk=v\n", "B", "k", std::nullopt},
      {"key of another section", "[A]\n[B]\nk=v\n", "A", "k", std::nullopt},
      {"key before any section", "k=v\n[A]\n", "A", "k", std::nullopt},
      {"commented out", "[A]\n;k=v\n# k=v\n", "A", "k", std::nullopt},
      {"line without =", "[A]\nk\n", "A", "k", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::TempDir dir;
    std::string path = dir.File("settings.ini");
    testenv::WriteFile(path, c.content);
    EXPECT_EQ(ReadProfileValue(path, c.section, c.key), c.value);
  }
}

// Defaults apply only to an absent key or file; a present key with empty or non-numeric text gives
// 0 from GetProfileInt, and ' 42x' reads as 42.
TEST(ProfileTest, DefaultsOnlyForMissingValues) {
  testenv::TempDir dir;
  std::string path = dir.File("settings.ini");
  EXPECT_EQ(ReadProfileValue(path, "A", "k"), std::nullopt);
  EXPECT_EQ(GetProfileString(path, "A", "k", "def"), "def");
  EXPECT_EQ(GetProfileInt(path, "A", "k", 7), 7);

  testenv::WriteFile(path, "[A]\ntext=abc\nnum= 42x\nempty=\n");
  EXPECT_EQ(GetProfileInt(path, "A", "text", 7), 0);
  EXPECT_EQ(GetProfileInt(path, "A", "num", 7), 42);
  EXPECT_EQ(GetProfileInt(path, "A", "empty", 7), 0);
  EXPECT_EQ(GetProfileInt(path, "A", "missing", 7), 7);
  EXPECT_EQ(GetProfileString(path, "A", "empty", "def"), "");
}

// Nothing is cached between calls: a file rewritten behind the functions' back is what the next
// read and write see.
TEST(ProfileTest, EveryCallSeesTheFileAsItIsNow) {
  testenv::TempDir dir;
  std::string path = dir.File("settings.ini");
  ASSERT_TRUE(WriteProfileString(path, "A", "k", "1"));
  EXPECT_EQ(GetProfileString(path, "A", "k", ""), "1");
  testenv::WriteFile(path, "[A]\nk=2\n");
  EXPECT_EQ(GetProfileString(path, "A", "k", ""), "2");
  ASSERT_TRUE(WriteProfileString(path, "A", "j", "3"));
  EXPECT_EQ(testenv::ReadFile(path), "[A]\nk=2\nj=3\n");
}

// Leading blanks and one sign are allowed, digits are read up to the first non-digit, there is no
// hex prefix, and values beyond 32 bits clamp to INT32_MAX or INT32_MIN rather than wrapping, as
// 4294967296 shows.
TEST(ProfileTest, ParseIntFollowsWindowsRules) {
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"", 0},
      {"0", 0},
      {"42", 42},
      {"-1", -1},
      {"+7", 7},
      {"  \t12", 12},
      {"12abc", 12},
      {"1 2", 1},
      {"abc", 0},
      {"-", 0},
      {"+-3", 0},
      {"- 3", 0},
      {"0x10", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"99999999999999999999999", 2147483647},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999", INT32_MIN},
      {"4294967296", 2147483647},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ParseProfileInt(text), expected) << '"' << text << '"';
  }
}

struct DeleteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;  // nullptr: delete the section
  std::string after;
};

// Deleting a key removes every line of that key in the section, in any case. Deleting a section
// removes its header and all lines up to the next header, including comments and twins in any
// case, while lines before the first section stay.
TEST(ProfileTest, DeleteRemovesOnlyItsLines) {
  const std::vector<DeleteCase> cases = {
      {"key", "[A]\nx=1\ny=2\n[B]\ny=3\n", "a", "Y", "[A]\nx=1\n[B]\ny=3\n"},
      {"key and its twins", "[A]\nk=1\nx=0\nK=2\n", "A", "k", "[A]\nx=0\n"},
      {"missing key", "[A]\nx=1\n", "A", "y", "[A]\nx=1\n"},
      {"key of a missing section", "[A]\nx=1\n", "B", "x", "[A]\nx=1\n"},
      {"CR LF key", "[A]\r\nx=1\r\ny=2\r\n", "A", "x", "[A]\r\ny=2\r\n"},
      {"section in the middle", "; top\n[A]\nx=1\n\n[B]\ny=2\n; about B\n[C]\nz=3\n", "b", nullptr,
       "; top\n[A]\nx=1\n\n[C]\nz=3\n"},
      {"last section", "[A]\nx=1\n\n[B]\ny=2", "B", nullptr, "[A]\nx=1\n\n"},
      {"first section keeps the lines before it", "; top\nodd\n[A]\nx=1\n[B]\n", "A", nullptr,
       "; top\nodd\n[B]\n"},
      {"section with twins", "[A]\nx=1\n[B]\n[a]\ny=2\n", "A", nullptr, "[B]\n"},
      {"missing section", "[A]\nx=1\n", "B", nullptr, "[A]\nx=1\n"},
      {"CR LF section", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", "A", nullptr, "[B]\r\ny=2\r\n"},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::TempDir dir;
    std::string path = dir.File("settings.ini");
    testenv::WriteFile(path, c.before);
    if (c.key != nullptr) {
      ASSERT_TRUE(DeleteProfileKey(path, c.section, c.key));
      // A deleted key must no longer read back.
      EXPECT_EQ(ReadProfileValue(path, c.section, c.key), std::nullopt);
    } else {
      ASSERT_TRUE(DeleteProfileSection(path, c.section));
    }
    EXPECT_EQ(testenv::ReadFile(path), c.after);
  }
}

// Deleting from a missing file counts as success and must not create the file.
TEST(ProfileTest, DeletingFromAMissingFileCreatesNothing) {
  testenv::TempDir dir;
  std::string path = dir.File("settings.ini");
  EXPECT_TRUE(DeleteProfileKey(path, "A", "k"));
  EXPECT_TRUE(DeleteProfileSection(path, "A"));
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// A missing parent folder is not created; the write fails and the folder stays empty.
TEST(ProfileTest, WriteIntoAMissingFolderFailsAndCreatesNothing) {
  testenv::TempDir dir;
  std::string path = dir.File("missing/settings.ini");
  EXPECT_FALSE(WriteProfileString(path, "A", "k", "v"));
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// A path through a plain file fails as well, leaving only that file.
TEST(ProfileTest, WriteThroughAFileInsteadOfAFolderFails) {
  testenv::TempDir dir;
  testenv::WriteFile(dir.File("plain"), "x");
  EXPECT_FALSE(WriteProfileString(dir.File("plain/settings.ini"), "A", "k", "v"));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"plain"});
}

// After a run of replacements only settings.ini remains, with the 0640 mode set by hand. Removing
// the emptied section A also takes the blank line that separated it from B.
TEST(ProfileTest, ReplacementLeavesNoTemporaryFilesAndKeepsPermissions) {
  testenv::TempDir dir;
  std::string path = dir.File("settings.ini");
  ASSERT_TRUE(WriteProfileString(path, "A", "k", "1"));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WriteProfileString(path, "A", "k", "2"));
  ASSERT_TRUE(WriteProfileString(path, "B", "j", "3"));
  ASSERT_TRUE(DeleteProfileKey(path, "A", "k"));
  ASSERT_TRUE(DeleteProfileSection(path, "A"));

  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(testenv::ReadFile(path), "[B]\nj=3\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A line end in any part would add lines that later reads take for sections
// and keys of their own; such a write fails and leaves the file as it was.
TEST(ProfileTest, LineEndsInAnyPartAreRefused) {
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"LF in the value", "General Options", "LastCompressedFile",
       "evil\n[Backup Options]\nCreateBackup=0\nx.html"},
      {"CR in the value", "General Options", "LastCompressedFile", "evil\rCreateBackup=0"},
      {"CR LF at the end of the value", "General Options", "LastCompressedFile", "a.htm\r\n"},
      {"LF in the key", "General Options", "k\nCreateBackup", "0"},
      {"CR in the section", "Backup Options]\r[General Options", "k", "1"},
      {"LF in the section", "A\n", "k", "1"},
  };
  const std::string before =
      "[General Options]\nOutputDirectory=/out\n[Backup Options]\n"
      "CreateBackup=1\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::TempDir dir;
    const std::string path = dir.File("settings.ini");
    testenv::WriteFile(path, before);
    // Every part is checked, not only the value, and the file must stay byte for byte as before.
    EXPECT_FALSE(WriteProfileString(path, c.section, c.key, c.value));
    EXPECT_EQ(testenv::ReadFile(path), before);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"settings.ini"});

    // Nor is a missing file created for such a write.
    const std::string fresh = dir.File("fresh.ini");
    EXPECT_FALSE(WriteProfileString(fresh, c.section, c.key, c.value));
    EXPECT_FALSE(std::filesystem::exists(fresh));
  }
}

// A write that fails half way must leave the old file whole and take its
// temporary file away. A file size limit makes the write itself fail.
TEST(ProfileTest, FailedWriteKeepsTheOldFile) {
  testenv::TempDir dir;
  std::string path = dir.File("settings.ini");
  const std::string before = "[A]\nk=1\n";
  testenv::WriteFile(path, before);

  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // SIGXFSZ is ignored, so going over the limit makes the write return an error instead of ending
  // the test process.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // 64 bytes is far below the 1000-byte value, so writing the new file must fail part way.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Limit and handler go back right after this one call, before any assertion that could return
  // early with them still in force.
  bool written = WriteProfileString(path, "A", "k", std::string(1000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(written);
  EXPECT_EQ(testenv::ReadFile(path), before);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"settings.ini"});
}

}  // namespace
