// Checks the shared library as a host sees it: the names it exports and the
// state it starts in. The library is loaded into a fresh child process,
// because this test binary links the engine's objects directly and its own
// engine state is not the library's.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_env.h"

namespace {

std::set<std::string> ExpectedNames() {
  std::ifstream in(EXPORTED_NAMES_FILE);
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) names.insert(line);
  }
  return names;
}

// The functions the library defines in its dynamic symbol table.
std::set<std::string> DefinedFunctions() {
  const std::string command =
      std::string("nm -D --defined-only '") + WEBBREVIX_LIBRARY + "' 2>/dev/null";
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (!(fields >> address >> type >> name)) continue;
    if (type == "T" || type == "W") names.insert(name.substr(0, name.find('@')));
  }
  pclose(pipe);
  return names;
}

TEST(ExportsTest, LibraryExportsExactlyTheInterface) {
  const std::set<std::string> expected = ExpectedNames();
  ASSERT_EQ(expected.size(), 44u);
  EXPECT_EQ(DefinedFunctions(), expected);
}

using BoolSetter = uint8_t (*)(uint8_t);

const char* const kSwitchSetters[] = {
    "CompressSTRONG2B",     "CompressEM2I",        "CompressCITE2I",         "CompressADDRESS2I",
    "CompressDFN2I",        "CompressCODE2TT",     "CompressSAMP2TT",        "CompressKBD2TT",
    "CompressEndP",         "CompressEmpties",     "CompressHTMLComments",   "CompressMetaTags",
    "InsertISOTag",         "CompressDTD",         "CompressListItems",      "CompressColors",
    "CompressFontTags",     "RemoveNonHTML",       "RemoveBlankLines",       "RemoveExcessSpaces",
    "RemoveExcessQuotes",   "CompressEOLs",        "CompressScriptBlocks",   "CompressStyleSheets",
    "CompressScriptSpaces", "CompressScriptLines", "CompressScriptComments", "CompressScriptEOLs",
    "CompressASP",
};

// The checks the child runs on the freshly loaded library, in order; the
// child exits with the number of the first that fails.
const char* const kLoadChecks[] = {
    "",
    "the library loads",
    "every export resolves",
    "GetOptErrors reads 0 and 0",
    "CompressionSavings reads 0 for every index",
    "CompressionSavings percentages read 0.00",
    "CompressionBaseStats reads 0",
    "switch setters return the byte they are given",
    "a null option path reads as an empty one",
    "reports are off: a failed batch document is not logged",
};

template <typename Fn>
Fn Resolve(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

// Runs in the child; returns 0 or the number of the failed check.
int CheckFreshLibrary(const std::string& folder) {
  void* library = dlopen(WEBBREVIX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 1;

  auto get_opt_errors = Resolve<void (*)(int32_t*, int32_t*)>(library, "GetOptErrors");
  auto savings = Resolve<const char* (*)(uint8_t, uint8_t, uint8_t)>(library, "CompressionSavings");
  auto base_stats = Resolve<int32_t (*)(uint8_t, uint8_t)>(library, "CompressionBaseStats");
  auto read_params = Resolve<uint8_t (*)(const char*, int32_t*)>(library, "ReadCompressionParams");
  auto set_mode = Resolve<void (*)(uint8_t, uint8_t, uint8_t)>(library, "SetCompressionMode");
  auto compress_file =
      Resolve<int32_t (*)(const char*, const char*, const char*)>(library, "CompressHTMLFile");
  if (!get_opt_errors || !savings || !base_stats || !read_params || !set_mode || !compress_file)
    return 2;

  int32_t last_error = -99, error_count = -99;
  get_opt_errors(&last_error, &error_count);
  if (last_error != 0 || error_count != 0) return 3;

  for (int index = 0; index <= 255; ++index) {
    for (uint8_t job = 0; job <= 1; ++job) {
      const char* text = savings(static_cast<uint8_t>(index), job, 0);
      if (text == nullptr || std::strcmp(text, "0") != 0) return 4;
    }
  }
  for (uint8_t job = 0; job <= 1; ++job) {
    const char* text = savings(0, job, 1);
    if (text == nullptr || std::strcmp(text, "0.00") != 0) return 5;
  }

  for (uint8_t per_file = 0; per_file <= 1; ++per_file) {
    for (uint8_t percent = 0; percent <= 1; ++percent) {
      if (base_stats(per_file, percent) != 0) return 6;
    }
  }

  for (const char* name : kSwitchSetters) {
    auto setter = Resolve<BoolSetter>(library, name);
    if (setter == nullptr || setter(2) != 2 || setter(0) != 0) return 7;
  }

  int32_t error = -99;
  if (read_params(nullptr, &error) != 0 || error != 1) return 8;

  // A document that exists but holds no HTML fails; with reports on, a batch
  // job would log it under its source name.
  const std::string source = folder + "source.txt";
  testenv::WriteFile(source, "plain text");
  set_mode(1, 1, 0);
  if (compress_file(source.c_str(), source.c_str(), (folder + "out.htm").c_str()) == 0) return 9;
  if (std::filesystem::exists(folder + "~errors.tmp")) return 9;

  get_opt_errors(nullptr, nullptr);
  return 0;
}

TEST(ExportsTest, FreshLibraryStartsWithEverythingOffAndZero) {
  testenv::Sandbox sandbox;
  const std::string folder = sandbox.dir().path().string() + "/";
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) _exit(CheckFreshLibrary(folder));

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended abnormally, status " << status;
  const int failed = WEXITSTATUS(status);
  const int known = static_cast<int>(std::size(kLoadChecks));
  EXPECT_EQ(failed, 0) << "failed check: "
                       << (failed < known ? kLoadChecks[failed] : "unknown exit code");
}

}  // namespace
