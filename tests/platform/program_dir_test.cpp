/*
 * Checks where platform::ProgramDirectory points on Linux. A non-empty WEBBREVIX_PROGRAM_DIR wins
 * and gets a trailing slash. An empty or unset variable falls back to the folder of the running
 * executable. Each case sets the variable through ScopedEnv, which restores it afterwards.
 */
#include "platform/program_dir.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "test_env.h"

namespace {

std::string ExecutableFolder() {
  // /proc/self/exe links to the running binary, and parent_path drops its file name. The slash is
  // appended because ProgramDirectory results always end in one.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
}

TEST(ProgramDirTest, EnvironmentOverridesTheExecutableFolder) {
  const struct {
    std::optional<std::string> env;
    std::string expected;
  } cases[] = {
      {"/tmp/some/place/", "/tmp/some/place/"},
      {"/tmp/some/place", "/tmp/some/place/"},
      {"relative", "relative/"},
      {"", ExecutableFolder()},
      {std::nullopt, ExecutableFolder()},
  };
  for (const auto& c : cases) {
    testenv::ScopedEnv env("WEBBREVIX_PROGRAM_DIR", c.env);
    EXPECT_EQ(platform::ProgramDirectory(), c.expected);
  }
}

TEST(ProgramDirTest, TheExecutableFolderHoldsTheExecutable) {
  testenv::ScopedEnv env("WEBBREVIX_PROGRAM_DIR", std::nullopt);
  std::string dir = platform::ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir.front(), '/');
  // The executable folder must contain a file named platform_tests, so renaming or moving the test
  // binary makes this check fail.
  EXPECT_TRUE(std::filesystem::exists(dir + "platform_tests"));
}

}  // namespace
