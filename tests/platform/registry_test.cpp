/*
 * Exercises platform::registry, a store kept as one .reg text file, through its key and value
 * calls and by reading the file itself. Each RegistryTest fixture holds a Sandbox, so StorePath
 * names a fresh registry.reg in a temporary folder and no state carries over between tests. The
 * store-path tests set the environment themselves with TempDir and ScopedEnv. RunProbe starts
 * registry_probe with the same environment to show that a second process reads and writes the same
 * store.
 */
#include "platform/registry.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_env.h"

// The environment is passed to posix_spawn so the probe inherits WEBBREVIX_REGISTRY from the
// Sandbox and opens the same file.
extern char** environ;

namespace {

namespace reg = platform::registry;
using reg::Root;
using reg::Value;
using reg::ValueType;

// Builds the raw bytes of a DWORD, least significant first. For example, Dword(0x01020304) gives
// bytes 04 03 02 01, the form QueryValue returns for kDword data.
std::string Dword(uint32_t v) {
  std::string data;
  for (int i = 0; i < 4; ++i) data += static_cast<char>((v >> (8 * i)) & 0xff);
  return data;
}

// On failure this records a non-fatal failure naming the subkey, yet still returns a Key made from
// root and subkey so the test runs on.
reg::Key MustCreate(Root root, const std::string& subkey) {
  std::optional<reg::Key> key = reg::CreateKey(root, subkey);
  EXPECT_TRUE(key.has_value()) << subkey;
  return key.value_or(reg::Key{root, subkey});
}

bool Exists(Root root, const std::string& subkey) {
  return reg::OpenKey(root, subkey).has_value();
}

struct ProbeResult {
  // Stays -1 when the pipe or spawn fails or the probe does not exit normally, so checks against 0
  // or 1 fail.
  int status = -1;
  std::string out;
};

// Runs the probe with this process's environment, so it uses the same store.
ProbeResult RunProbe(std::vector<std::string> args) {
  // posix_spawn does no PATH search, so the REGISTRY_PROBE macro must expand to a usable path to
  // the probe binary.
  args.insert(args.begin(), REGISTRY_PROBE);
  std::vector<char*> argv;
  // These pointers point into the strings held by args, which stays alive until the function
  // returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  ProbeResult result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc == 0) {
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof(buf))) > 0)
      result.out.append(buf, static_cast<size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A probe killed by a signal reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(fds[0]);
  return result;
}

class RegistryTest : public ::testing::Test {
 protected:
  testenv::Sandbox sandbox_;
};

TEST_F(RegistryTest, ValuesComeBackWithTheirFullData) {
  // The values cover CR LF and an embedded NUL (length 19 given explicitly), quotes and
  // backslashes in data and names, empty data, and the empty name. ShortDword is a kDword with
  // only two bytes, which must come back unpadded.
  const std::vector<std::pair<std::string, Value>> values = {
      {"Count", {ValueType::kDword, Dword(42)}},
      {"Max", {ValueType::kDword, Dword(0xffffffffu)}},
      {"Zero", {ValueType::kDword, Dword(0)}},
      {"Path", {ValueType::kString, "C:\\Program Files\\\"Quoted\" name"}},
      {"Lines", {ValueType::kString, std::string("one\r\ntwo\nthree\0four", 19)}},
      {"Empty", {ValueType::kString, ""}},
      {"Blob", {ValueType::kBinary, std::string("\x00\x01\xff\x7f\x80\x00\x2a\x0a", 8)}},
      {"EmptyBlob", {ValueType::kBinary, ""}},
      {"", {ValueType::kString, "default value"}},
      {"Odd \"name\" \\ =", {ValueType::kDword, Dword(7)}},
      {"ShortDword", {ValueType::kDword, "\x01\x02"}},
  };
  reg::Key key = MustCreate(Root::kCurrentUser, "Software\\WebBrevix\\Options");
  // All values are written before any is read, so each read also shows that later writes kept the
  // earlier values.
  for (const auto& [name, value] : values) ASSERT_TRUE(reg::SetValue(key, name, value)) << name;
  for (const auto& [name, value] : values) {
    SCOPED_TRACE(name);
    std::optional<Value> got = reg::QueryValue(key, name);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->type, value.type);
    EXPECT_EQ(got->data, value.data);
  }
  EXPECT_EQ(reg::QueryValue(key, "Missing"), std::nullopt);
}

TEST_F(RegistryTest, SetDwordAndSetStringStoreTheirTypes) {
  reg::Key key = MustCreate(Root::kLocalMachine, "Software\\X");
  ASSERT_TRUE(reg::SetDword(key, "N", 0x01020304u));
  ASSERT_TRUE(reg::SetString(key, "S", "a longer string"));
  std::optional<Value> n = reg::QueryValue(key, "N");
  std::optional<Value> s = reg::QueryValue(key, "S");
  ASSERT_TRUE(n && s);
  EXPECT_EQ(n->type, ValueType::kDword);
  EXPECT_EQ(n->data, std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(s->type, ValueType::kString);
  EXPECT_EQ(s->data, "a longer string");

  // The file format is checked directly: a bracketed header with the root name, dword data as
  // eight hex digits with the most significant first, and string data in quotes.
  std::string file = testenv::ReadFile(reg::StorePath());
  EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\X]\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"N\"=dword:01020304\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"S\"=\"a longer string\"\n"), std::string::npos) << file;
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
  reg::Key key = MustCreate(Root::kCurrentUser, "Software\\WebBrevix");
  ASSERT_TRUE(reg::SetDword(key, "MSNSOnly", 1));
  // Differing only in case, this name addresses the same value: the data becomes 2 while the
  // stored name keeps the spelling MSNSOnly.
  ASSERT_TRUE(reg::SetDword(key, "msnsonly", 2));

  std::optional<reg::Key> other = reg::OpenKey(Root::kCurrentUser, "SOFTWARE\\webbrevix");
  ASSERT_TRUE(other.has_value());
  // The path returned in the key is the stored spelling, not the spelling asked for.
  EXPECT_EQ(other->path, "Software\\WebBrevix");
  std::optional<Value> value = reg::QueryValue(*other, "MSNSONLY");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->data, Dword(2));

  std::optional<reg::Key> again = reg::CreateKey(Root::kCurrentUser, "software\\WEBBREVIX");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->path, "Software\\WebBrevix");

  std::string file = testenv::ReadFile(reg::StorePath());
  EXPECT_NE(file.find("\"MSNSOnly\"=dword:00000002"), std::string::npos) << file;
  EXPECT_EQ(file.find("msnsonly"), std::string::npos) << file;
  EXPECT_EQ(file.find("SOFTWARE"), std::string::npos) << file;
}

TEST_F(RegistryTest, RootsAlwaysExistAndAreSeparate) {
  for (Root root : {Root::kClassesRoot, Root::kCurrentUser, Root::kLocalMachine, Root::kUsers}) {
    // Roots exist without any store file; opening them must not create one, as the next check
    // shows.
    EXPECT_TRUE(Exists(root, "")) << reg::RootName(root);
    EXPECT_TRUE(Exists(root, "\\")) << reg::RootName(root);
  }
  EXPECT_FALSE(std::filesystem::exists(reg::StorePath()));

  MustCreate(Root::kCurrentUser, "Software\\Same");
  EXPECT_TRUE(Exists(Root::kCurrentUser, "Software\\Same"));
  // Each root is its own tree, so a key made under one root is not visible under another.
  EXPECT_FALSE(Exists(Root::kLocalMachine, "Software\\Same"));
  EXPECT_FALSE(Exists(Root::kLocalMachine, "Software"));
}

TEST_F(RegistryTest, CreateKeyMakesIntermediateKeys) {
  MustCreate(Root::kCurrentUser, "A\\B\\C");
  EXPECT_TRUE(Exists(Root::kCurrentUser, "A"));
  EXPECT_TRUE(Exists(Root::kCurrentUser, "A\\B"));
  EXPECT_TRUE(Exists(Root::kCurrentUser, "a\\b\\c"));
  // Leading, trailing and doubled backslashes do not change which key is matched.
  EXPECT_TRUE(Exists(Root::kCurrentUser, "\\A\\\\B\\C\\"));
  // Paths are matched level by level, so C exists only under A\B.
  EXPECT_FALSE(Exists(Root::kCurrentUser, "A\\C"));
  EXPECT_FALSE(Exists(Root::kCurrentUser, "B"));

  std::string file = testenv::ReadFile(reg::StorePath());
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\A]\n"), std::string::npos) << file;
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\A\\B]\n"), std::string::npos) << file;
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\A\\B\\C]\n"), std::string::npos) << file;
}

TEST_F(RegistryTest, DeleteKeyRemovesTheSubtree) {
  reg::Key c = MustCreate(Root::kCurrentUser, "A\\B\\C");
  ASSERT_TRUE(reg::SetDword(c, "v", 1));
  reg::Key b = MustCreate(Root::kCurrentUser, "A\\B");
  ASSERT_TRUE(reg::SetString(b, "w", "x"));
  reg::Key d = MustCreate(Root::kCurrentUser, "A\\D");
  ASSERT_TRUE(reg::SetDword(d, "kept", 5));

  // Deletion matches case-insensitively and removes the whole subtree, while the sibling A\D and
  // its value stay.
  EXPECT_TRUE(reg::DeleteKey(Root::kCurrentUser, "a\\b"));
  EXPECT_FALSE(Exists(Root::kCurrentUser, "A\\B"));
  EXPECT_FALSE(Exists(Root::kCurrentUser, "A\\B\\C"));
  EXPECT_TRUE(Exists(Root::kCurrentUser, "A\\D"));
  EXPECT_TRUE(reg::QueryValue(d, "kept").has_value());
  // A key handle only names a path: after deletion, writes through it fail instead of recreating
  // the key.
  EXPECT_FALSE(reg::SetDword(c, "v", 2));
  EXPECT_EQ(reg::QueryValue(c, "v"), std::nullopt);

  // A key made again after deletion starts empty.
  reg::Key again = MustCreate(Root::kCurrentUser, "A\\B\\C");
  EXPECT_EQ(reg::QueryValue(again, "v"), std::nullopt);
}

TEST_F(RegistryTest, DeleteKeyRefusesRootsAndMissingKeys) {
  MustCreate(Root::kCurrentUser, "A");
  EXPECT_FALSE(reg::DeleteKey(Root::kCurrentUser, ""));
  EXPECT_FALSE(reg::DeleteKey(Root::kCurrentUser, "\\"));
  EXPECT_FALSE(reg::DeleteKey(Root::kCurrentUser, "Missing"));
  EXPECT_FALSE(reg::DeleteKey(Root::kCurrentUser, "Missing\\A"));
  // A exists only under HKEY_CURRENT_USER, so deleting it under another root fails and leaves it
  // in place.
  EXPECT_FALSE(reg::DeleteKey(Root::kLocalMachine, "A"));
  EXPECT_TRUE(Exists(Root::kCurrentUser, "A"));
}

// Root names match exactly, with case, spelling and trailing spaces significant. RootName must
// return the same spelling RootFromName accepts.
TEST(RegistryNamesTest, RootNamesAreExact) {
  const std::vector<std::pair<std::string, std::optional<Root>>> cases = {
      {"HKEY_CLASSES_ROOT", Root::kClassesRoot},
      {"HKEY_CURRENT_USER", Root::kCurrentUser},
      {"HKEY_LOCAL_MACHINE", Root::kLocalMachine},
      {"HKEY_USERS", Root::kUsers},
      {"hkey_current_user", std::nullopt},
      {"HKEY_CURRENTUSER", std::nullopt},
      {"HKCU", std::nullopt},
      {"HKEY_CURRENT_USER ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, root] : cases) {
    EXPECT_EQ(reg::RootFromName(name), root) << name;
    if (root) {
      EXPECT_EQ(reg::RootName(*root), name);
    }
  }
}

TEST_F(RegistryTest, MalformedLinesAreSkipped) {
  // CRLF lines are accepted, as are spaces around the equals sign and the line, an @ name for the
  // default value, and dword data shorter than eight digits. Rejected are: a value before any key
  // header, non-hex dword data, dword data longer than eight digits, an unterminated string, a
  // one-digit hex byte, a line without a value, an unquoted name, and values under an unknown
  // root.
  testenv::WriteFile(reg::StorePath(),
                     "Windows Registry Editor Version 5.00\r\n"
                     "\"Orphan\"=dword:00000001\r\n"
                     "[HKEY_CURRENT_USER\\Good]\r\n"
                     "\"A\"=dword:0000002a\r\n"
                     "\"Bad1\"=dword:xyz\r\n"
                     "\"Bad2\"=dword:123456789\r\n"
                     "\"Bad3\"=\"unterminated\r\n"
                     "\"Bad4\"=hex:1,ff\r\n"
                     "\"Bad5\"\r\n"
                     "no quotes=1\r\n"
                     "  \"B\" = \"text\"  \r\n"
                     "@=hex:01,ff\r\n"
                     "[HKEY_NOWHERE\\Lost]\r\n"
                     "\"C\"=dword:00000001\r\n"
                     "[HKEY_CURRENT_USER\\Good\\Sub]\r\n"
                     "; a comment\r\n"
                     "\"D\"=dword:1\r\n");
  std::optional<reg::Key> good = reg::OpenKey(Root::kCurrentUser, "Good");
  ASSERT_TRUE(good.has_value());
  std::optional<Value> a = reg::QueryValue(*good, "A");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->data, Dword(42));
  std::optional<Value> b = reg::QueryValue(*good, "B");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->data, "text");
  std::optional<Value> def = reg::QueryValue(*good, "");
  ASSERT_TRUE(def.has_value());
  EXPECT_EQ(def->type, ValueType::kBinary);
  EXPECT_EQ(def->data, "\x01\xff");
  // C sat under the unknown HKEY_NOWHERE header, so it must not join the preceding Good key.
  for (const char* bad : {"Orphan", "Bad1", "Bad2", "Bad3", "Bad4", "Bad5", "C"}) {
    EXPECT_EQ(reg::QueryValue(*good, bad), std::nullopt) << bad;
  }
  std::optional<reg::Key> sub = reg::OpenKey(Root::kCurrentUser, "Good\\Sub");
  ASSERT_TRUE(sub.has_value());
  std::optional<Value> d = reg::QueryValue(*sub, "D");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->data, Dword(1));

  // A change rewrites the store with only what was understood.
  ASSERT_TRUE(reg::SetDword(*good, "A", 43));
  std::string file = testenv::ReadFile(reg::StorePath());
  EXPECT_EQ(file.find("Bad"), std::string::npos) << file;
  EXPECT_EQ(file.find("HKEY_NOWHERE"), std::string::npos) << file;
}

TEST_F(RegistryTest, AnUnreadableStoreFailsWithoutBeingReplaced) {
  // A folder at the store path cannot be read as the file.
  std::filesystem::create_directory(reg::StorePath());
  EXPECT_FALSE(reg::OpenKey(Root::kCurrentUser, "").has_value());
  EXPECT_FALSE(reg::CreateKey(Root::kCurrentUser, "A").has_value());
  EXPECT_FALSE(reg::SetDword(reg::Key{Root::kCurrentUser, ""}, "v", 1));
  EXPECT_FALSE(reg::DeleteKey(Root::kCurrentUser, "A"));
  // Each failing call must leave the folder in place rather than writing a new file over it.
  EXPECT_TRUE(std::filesystem::is_directory(reg::StorePath()));
}

// The precedence is WEBBREVIX_REGISTRY, then XDG_CONFIG_HOME/WebBrevix/registry.reg, then
// HOME/.config/WebBrevix/registry.reg. An empty variable counts as unset.
TEST(RegistryStoreTest, StorePathFollowsTheEnvironment) {
  testenv::TempDir dir;
  const std::string base = dir.path().string();
  struct Case {
    std::optional<std::string> registry, xdg, home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {base + "/r.reg", base + "/xdg", base + "/home", base + "/r.reg"},
      {"", base + "/xdg", base + "/home", base + "/xdg/WebBrevix/registry.reg"},
      {std::nullopt, base + "/xdg", base + "/home", base + "/xdg/WebBrevix/registry.reg"},
      {std::nullopt, "", base + "/home", base + "/home/.config/WebBrevix/registry.reg"},
      {std::nullopt, std::nullopt, base + "/home", base + "/home/.config/WebBrevix/registry.reg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    testenv::ScopedEnv registry("WEBBREVIX_REGISTRY", c.registry);
    testenv::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    testenv::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(reg::StorePath(), c.expected);
  }
}

TEST(RegistryStoreTest, FirstWriteCreatesTheFolder) {
  testenv::TempDir dir;
  testenv::ScopedEnv registry("WEBBREVIX_REGISTRY", std::nullopt);
  testenv::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
  // Reading with no store present succeeds and creates no folder; only a write does.
  EXPECT_TRUE(reg::OpenKey(Root::kCurrentUser, "").has_value());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "WebBrevix"));

  std::optional<reg::Key> key = reg::CreateKey(Root::kCurrentUser, "Software\\WebBrevix");
  ASSERT_TRUE(key.has_value());
  ASSERT_TRUE(reg::SetDword(*key, "v", 1));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "WebBrevix" / "registry.reg"));
  // After the first write the folder holds only registry.reg, with no other file left behind.
  EXPECT_EQ(std::vector<std::filesystem::path>(
                std::filesystem::directory_iterator(dir.path() / "WebBrevix"), {}),
            std::vector<std::filesystem::path>{dir.path() / "WebBrevix" / "registry.reg"});
}

TEST_F(RegistryTest, AnotherProcessSeesTheChanges) {
  reg::Key key = MustCreate(Root::kCurrentUser, "Software\\WebBrevix\\Options");
  ASSERT_TRUE(reg::SetDword(key, "Level", 1234567));

  // The probe is given a different case for the key path and the value name, so lookups in the
  // second process also ignore case.
  ProbeResult got = RunProbe({"get", "HKEY_CURRENT_USER", "software\\webbrevix\\options", "LEVEL"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "1234567\n");

  ProbeResult set =
      RunProbe({"set", "HKEY_CURRENT_USER", "Software\\WebBrevix\\Other", "Mode", "4294967295"});
  ASSERT_EQ(set.status, 0);
  std::optional<reg::Key> other = reg::OpenKey(Root::kCurrentUser, "Software\\WebBrevix\\Other");
  ASSERT_TRUE(other.has_value());
  std::optional<Value> mode = reg::QueryValue(*other, "mode");
  ASSERT_TRUE(mode.has_value());
  EXPECT_EQ(mode->data, Dword(0xffffffffu));
  // The probe's write kept what this process wrote before.
  EXPECT_TRUE(reg::QueryValue(key, "Level").has_value());

  EXPECT_EQ(RunProbe({"get", "HKEY_CURRENT_USER", "Software\\WebBrevix\\Options", "Nope"}).status,
            1);
  // Deleting from the probe removes Options with its parent WebBrevix but keeps Software. The
  // probe's later get then exits with 1 for the missing key.
  EXPECT_EQ(RunProbe({"delete", "HKEY_CURRENT_USER", "Software\\WebBrevix"}).status, 0);
  EXPECT_FALSE(Exists(Root::kCurrentUser, "Software\\WebBrevix"));
  EXPECT_TRUE(Exists(Root::kCurrentUser, "Software"));
  EXPECT_EQ(RunProbe({"get", "HKEY_CURRENT_USER", "Software\\WebBrevix\\Options", "Level"}).status,
            1);
}

}  // namespace
