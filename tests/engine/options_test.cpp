/*
 * Checks how compression options reach the shared run state. ReadCompressionParams loads a
 * settings file or a registry key into brevix::Run().options, and the tests compare whole records
 * through Fields so that a mismatch names the field. The fixture resets the options and both error
 * counters before each test, because Run() keeps them between calls; loops that need a clean
 * record for each case call SetUp again. Ini writes text into a sandbox file, and Read calls the
 * entry point with a preset error so that an unwritten result shows. Later tests run the width,
 * level and switch setters, InitCompressionParams and DebugCompressionParams against the same
 * state.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "brevix.h"
#include "platform/registry.h"
#include "run_state.h"
#include "test_env.h"

namespace {

using brevix::CompressionOptions;
namespace reg = platform::registry;

// The record as name/value pairs, so that a mismatch names the field.
std::map<std::string, int> Fields(const CompressionOptions& o) {
// Stringizes the member name so each pair reads as, for example, {"EMToI", o.EMToI}; the macro is
// undefined right after the list so it stays local to this function.
#define WB_FIELD(name) \
  { #name, o.name }
  // WrapWidth has no key of its own in the settings file, but it is listed so tests can check that
  // it follows WordWrap.
  return {
      WB_FIELD(STRONGtoB),
      WB_FIELD(EMToI),
      WB_FIELD(CITEToI),
      WB_FIELD(ADDRESSToI),
      WB_FIELD(DFNToI),
      WB_FIELD(CODEToTT),
      WB_FIELD(SAMPToTT),
      WB_FIELD(KBDToTT),
      WB_FIELD(StripClosingP),
      WB_FIELD(StripEmpties),
      WB_FIELD(StripComments),
      WB_FIELD(StripNonHTML),
      WB_FIELD(StripGenerator),
      WB_FIELD(StripAllMeta),
      WB_FIELD(NoDTD),
      WB_FIELD(StripClosingLI),
      WB_FIELD(StripBlankLines),
      WB_FIELD(OptimizeLines),
      WB_FIELD(StripSpaces),
      WB_FIELD(StripQuotes),
      WB_FIELD(CRLFToLF),
      WB_FIELD(StandardColors),
      WB_FIELD(ShrinkFontTags),
      WB_FIELD(OptimizeScripts),
      WB_FIELD(OptimizeStyleSheets),
      WB_FIELD(ScriptSpaces),
      WB_FIELD(ScriptLines),
      WB_FIELD(ScriptComments),
      WB_FIELD(ScriptEOLs),
      WB_FIELD(ASPBlocks),
      WB_FIELD(UseISOTag),
      WB_FIELD(MSNSOnly),
      WB_FIELD(StandardizeChars),
      WB_FIELD(WrapWidth),
      WB_FIELD(WordWrap),
  };
#undef WB_FIELD
}

// What a source without any of the engine's keys loads.
CompressionOptions Defaults() {
  // Both widths are 254 because a missing or unusable WordWrap falls back to 254, as the WordWrap
  // cases show; every other field keeps its constructed value.
  CompressionOptions o;
  o.WordWrap = 254;
  o.WrapWidth = 254;
  return o;
}

// Every key of a settings file under its own section, all set to `value`.
std::string FullIni(const std::string& value) {
  // Each key is listed under the section the reader looks it up in; WordWrap sets both widths, so
  // WrapWidth needs no entry.
  const std::vector<std::pair<std::string, std::vector<std::string>>> sections = {
      {"Tag Options",
       {"STRONGtoB", "EMToI", "CITEToI", "ADDRESSToI", "DFNToI", "CODEToTT", "SAMPToTT", "KBDToTT",
        "StripClosingP", "StripEmpties", "StripComments", "StripGenerator", "StripAllMeta", "NoDTD",
        "StripClosingLI", "StandardColors", "ShrinkFontTags", "MSNSOnly"}},
      {"Fine Tuning",
       {"UseISOTag", "StandardizeChars", "StripNonHTML", "StripBlankLines", "OptimizeLines",
        "StripSpaces", "StripQuotes", "CRLFToLF", "OptimizeStyleSheets", "WordWrap",
        "OptimizeScripts"}},
      {"Script block options",
       {"ScriptSpaces", "ScriptLines", "ScriptComments", "ScriptEOLs", "ASPBlocks"}},
  };
  std::string text;
  for (const auto& [section, keys] : sections) {
    text += "[" + section + "]\n";
    // With value "1", WordWrap=1 is below the minimum and loads as 30, which is why the first test
    // expects 30 for both widths.
    for (const std::string& key : keys) text += key + "=" + value + "\n";
  }
  return text;
}

class OptionsTest : public ::testing::Test {
 protected:
  // Run() is shared by every test in the process, so options and error counters left by one test
  // would otherwise change the next.
  void SetUp() override {
    brevix::Run().options = CompressionOptions();
    brevix::Run().last_error = 0;
    brevix::Run().error_count = 0;
  }

  // Each call rewrites the same file, so a loop of cases reuses one path with fresh text.
  std::string Ini(const std::string& text) {
    std::string path = sandbox_.File("options.ini");
    testenv::WriteFile(path, text);
    return path;
  }

  struct Loaded {
    bool ok;
    int32_t error;
    CompressionOptions options;
  };
  Loaded Read(const std::string& path) {
    // Presetting a value the tests never expect makes a read that leaves the error untouched fail
    // the checks.
    int32_t error = 12345;
    // The entry point reports success as a nonzero integer; the options are taken from the run
    // state only after it has run.
    bool ok = ReadCompressionParams(path.c_str(), &error) != 0;
    return {ok, error, brevix::Run().options};
  }

  testenv::Sandbox sandbox_;
};

TEST_F(OptionsTest, EveryKeyIsReadFromItsOwnSection) {
  Loaded got = Read(Ini(FullIni("1")));
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.error, 0);
  std::map<std::string, int> fields = Fields(got.options);
  for (const auto& [name, value] : fields) {
    // WordWrap=1 is raised to the minimum of 30, and WrapWidth takes the same value.
    if (name == "WordWrap" || name == "WrapWidth")
      EXPECT_EQ(value, 30) << name;
    else
      EXPECT_EQ(value, 1) << name;
  }
}

TEST_F(OptionsTest, SwitchIsOnFromOneUpwards) {
  struct Case {
    const char* text;
    int expected;
  };
  // The switch takes the number the text starts with, after leading blanks: "2" and "4x" give 1,
  // while "abc" and "-1" give 0; the stored value is 1, not the number read.
  const std::vector<Case> cases = {
      {"2", 1}, {"1", 1}, {"0", 0}, {"-1", 0}, {"abc", 0}, {" 3", 1}, {"4x", 1},
  };
  for (const Case& c : cases) {
    Loaded got = Read(Ini(std::string("[Tag Options]\nStripEmpties=") + c.text + "\n"));
    EXPECT_TRUE(got.ok) << c.text;
    EXPECT_EQ(got.options.StripEmpties, c.expected) << c.text;
  }
}

TEST_F(OptionsTest, WordWrapIsAtLeastThirtyAndDefaultsTo254) {
  struct Case {
    std::optional<std::string> text;  // nullopt: no WordWrap key
    int expected;
  };
  // Traced through the cases: 1 to 29 are raised to 30, 30 to 65535 are kept, and zero, a missing
  // key, negatives, 70000 and text all fall back to 254.
  const std::vector<Case> cases = {
      {"0", 254}, {std::nullopt, 254}, {"29", 30},     {"30", 30},       {"10", 30},   {"1", 30},
      {"80", 80}, {"-5", 254},         {"70000", 254}, {"65535", 65535}, {"abc", 254},
  };
  for (const Case& c : cases) {
    std::string text = "[Fine Tuning]\nOptimizeLines=1\n";
    if (c.text) text += "WordWrap=" + *c.text + "\n";
    Loaded got = Read(Ini(text));
    std::string label = c.text.value_or("(missing)");
    EXPECT_TRUE(got.ok) << label;
    EXPECT_EQ(got.options.WordWrap, c.expected) << label;
    // After every read WrapWidth holds the same value as WordWrap.
    EXPECT_EQ(got.options.WrapWidth, c.expected) << label;
  }
}

TEST_F(OptionsTest, StandardizeCharsKeepsAnyByteValue) {
  struct Case {
    const char* text;
    int expected;
  };
  // Values 0 to 255 are kept as read; anything outside one byte, such as 256, 300 or -1, loads as
  // 0 rather than wrapping.
  const std::vector<Case> cases = {
      {"7", 7}, {"255", 255}, {"256", 0}, {"300", 0}, {"-1", 0}, {"3", 3},
  };
  for (const Case& c : cases) {
    Loaded got = Read(Ini(std::string("[Fine Tuning]\nStandardizeChars=") + c.text + "\n"));
    EXPECT_EQ(got.options.StandardizeChars, c.expected) << c.text;
  }
}

TEST_F(OptionsTest, SectionsAndKeysMatchWithoutCase) {
  // Both the section headers and the key names differ in case from FullIni and still load.
  Loaded got = Read(Ini("[tag options]\nMSNSonly=1\n[FINE TUNING]\nuseisotag=1\n"));
  EXPECT_EQ(got.options.MSNSOnly, 1);
  EXPECT_EQ(got.options.UseISOTag, 1);
}

TEST_F(OptionsTest, OnlyFineTuningWithNarrowWidth) {
  // A file with one section still resets every field of the other sections, so the whole record
  // must equal a fresh one apart from the raised widths.
  Loaded got = Read(Ini("[Fine Tuning]\nWordWrap=10\n"));
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.error, 0);
  CompressionOptions expected;
  expected.WordWrap = 30;
  expected.WrapWidth = 30;
  EXPECT_EQ(Fields(got.options), Fields(expected));
}

TEST_F(OptionsTest, FileWithoutEngineSectionsLoadsDefaults) {
  // An empty file and a file whose only section is foreign both count as a successful read with
  // error 0, and keys in the foreign section are not picked up.
  for (const char* text : {"", "; nothing\n[Other]\nSTRONGtoB=1\nWordWrap=40\n"}) {
    brevix::Run().options.STRONGtoB = 1;
    brevix::Run().options.MSNSOnly = 1;  // kept by the reset, cleared by the read
    Loaded got = Read(Ini(text));
    EXPECT_TRUE(got.ok) << text;
    EXPECT_EQ(got.error, 0) << text;
    EXPECT_EQ(Fields(got.options), Fields(Defaults())) << text;
  }
}

TEST_F(OptionsTest, KeysOutsideTheirSectionAreIgnored) {
  // StripNonHTML belongs to Fine Tuning, StripEmpties to Tag Options.
  Loaded got = Read(Ini("[Tag Options]\nStripNonHTML=1\n[Fine Tuning]\nStripEmpties=1\n"));
  // Each key is looked up only in its own section, so both stay 0.
  EXPECT_EQ(got.options.StripNonHTML, 0);
  EXPECT_EQ(got.options.StripEmpties, 0);
}

TEST_F(OptionsTest, OptionPathChoosesTheSource) {
  // The key is created under the current user so the registry case has a source to read.
  ASSERT_TRUE(reg::CreateKey(reg::Root::kCurrentUser, "Software\\WebBrevixTest"));
  {
    auto key = reg::OpenKey(reg::Root::kCurrentUser, "Software\\WebBrevixTest");
    ASSERT_TRUE(key);
    ASSERT_TRUE(reg::SetDword(*key, "STRONGtoB", 1));
  }
  // The file exists and its name contains the upper-case root prefix; the case below expects the
  // read to take it as a registry path and fail with -19.
  std::string hkey_file = sandbox_.File("my HKEY_options.ini");
  testenv::WriteFile(hkey_file, "[Tag Options]\nSTRONGtoB=1\n");
  // Lower-case root text is not taken as a registry root, so a file at this path is read like any
  // other settings file.
  std::string lower_root_file = sandbox_.File("hkey_current_user\\Software\\WebBrevixTest");
  testenv::WriteFile(lower_root_file, "[Tag Options]\nSTRONGtoB=1\n");

  struct Case {
    std::string name;
    std::string path;
    bool ok;
    int32_t error;
    int strong;  // STRONGtoB after the read
  };
  // Registry failures report -19 and file failures report 1, including an empty path and a folder;
  // both over-long paths fail with 1, the registry one included.
  const std::vector<Case> cases = {
      {"registry key", "HKEY_CURRENT_USER\\Software\\WebBrevixTest", true, 0, 1},
      {"lower-case root is a file name", "hkey_current_user\\Software\\WebBrevixTest", false, 1, 0},
      {"lower-case root names an existing file", lower_root_file, true, 0, 1},
      {"misspelt root", "HKEY_CURRENT_USR\\Software\\WebBrevixTest", false, -19, 0},
      {"root without subkey", "HKEY_CURRENT_USER", false, -19, 0},
      {"missing key", "HKEY_CURRENT_USER\\Software\\NoSuchKey", false, -19, 0},
      {"HKEY_ inside a file name", hkey_file, false, -19, 0},
      {"missing file", sandbox_.File("missing.ini"), false, 1, 0},
      {"folder", sandbox_.dir().path().string(), false, 1, 0},
      {"empty", "", false, 1, 0},
      {"too long", std::string(brevix::kMaxOptionPath + 1, 'a'), false, 1, 0},
      {"too long registry path", "HKEY_CURRENT_USER\\" + std::string(brevix::kMaxOptionPath, 'k'),
       false, 1, 0},
  };
  for (const Case& c : cases) {
    // All cases share one test, so the state is reset by hand before each.
    SetUp();
    // A failed read is expected to clear STRONGtoB while keeping the StripGenerator set next; a
    // successful read leaves StripGenerator 0 because no source sets it.
    brevix::Run().options.STRONGtoB = 1;
    brevix::Run().options.StripGenerator = 1;  // kept when no source is found
    // The read must clear the error count, which GetOptErrors then reports as 0.
    brevix::Run().error_count = 3;
    Loaded got = Read(c.path);
    EXPECT_EQ(got.ok, c.ok) << c.name;
    EXPECT_EQ(got.error, c.error) << c.name;
    EXPECT_EQ(got.options.STRONGtoB, c.strong) << c.name;
    EXPECT_EQ(got.options.StripGenerator, c.ok ? 0 : 1) << c.name;
    EXPECT_EQ(got.options.WrapWidth, 254) << c.name;
    int32_t last_error = 99, error_count = 99;
    GetOptErrors(&last_error, &error_count);
    // Only registry failures leave -19 as the last error; file failures leave 0 even though their
    // returned error is 1.
    EXPECT_EQ(last_error, c.error == -19 ? -19 : 0) << c.name;
    EXPECT_EQ(error_count, 0) << c.name;
    // The source path is recorded whether the read succeeds or not, provided it fits
    // kMaxOptionPath; a longer path leaves it empty.
    if (c.path.size() <= brevix::kMaxOptionPath)
      EXPECT_EQ(brevix::OptionSourcePath(), c.path) << c.name;
    else
      EXPECT_EQ(brevix::OptionSourcePath(), "") << c.name;
  }
}

TEST_F(OptionsTest, SplitRegistryPathTakesTheExactRootName) {
  struct Case {
    const char* path;
    std::optional<reg::Root> root;
    const char* subkey;
  };
  // The root must be spelled exactly in upper case and followed by a backslash; a mixed-case root
  // still yields the text after the first backslash as subkey, while a path without a backslash
  // gives no root and the whole text.
  const std::vector<Case> cases = {
      {"HKEY_CLASSES_ROOT\\a", reg::Root::kClassesRoot, "a"},
      {"HKEY_CURRENT_USER\\Software\\X", reg::Root::kCurrentUser, "Software\\X"},
      {"HKEY_LOCAL_MACHINE\\b\\", reg::Root::kLocalMachine, "b\\"},
      {"HKEY_USERS\\", reg::Root::kUsers, ""},
      {"HKEY_Current_User\\a", std::nullopt, "a"},
      {"HKEY_CURRENT_USER", std::nullopt, "HKEY_CURRENT_USER"},
  };
  for (const Case& c : cases) {
    brevix::RegistryPath got = brevix::SplitRegistryPath(c.path);
    EXPECT_EQ(got.root, c.root) << c.path;
    EXPECT_EQ(got.subkey, c.subkey) << c.path;
  }
}

TEST_F(OptionsTest, RegistryValuesAreReadAsFourByteIntegers) {
  // Each value is written with its registry type so the reader meets DWORD and binary data alike.
  auto key = reg::CreateKey(reg::Root::kCurrentUser, "Software\\Values");
  ASSERT_TRUE(key);
  auto binary = [&](const char* name, std::string bytes) {
    ASSERT_TRUE(reg::SetValue(*key, name, {reg::ValueType::kBinary, std::move(bytes)}));
  };
  ASSERT_TRUE(reg::SetDword(*key, "STRONGtoB", 2));
  ASSERT_TRUE(reg::SetDword(*key, "EMToI", 0xFFFFFFFFu));   // -1
  binary("CITEToI", std::string("\x01\0\0\0\0\0\0\0", 8));  // too large: missing
  binary("ADDRESSToI", std::string("\x01\0", 2));           // short: 1
  binary("DFNToI", std::string("\0\0\0\x80", 4));           // little-endian: negative
  ASSERT_TRUE(reg::SetDword(*key, "StripGenerator", 0));
  ASSERT_TRUE(reg::SetDword(*key, "StandardizeChars", 300));  // too large: 0
  ASSERT_TRUE(reg::SetDword(*key, "WordWrap", 0));            // 254
  ASSERT_TRUE(reg::SetDword(*key, "msnsonly", 1));            // names ignore case

  int32_t error = 0;
  ASSERT_TRUE(brevix::ReadCompressionParams("HKEY_CURRENT_USER\\Software\\Values", error));
  EXPECT_EQ(error, 0);
  // Only switches whose value is 1 or more end up set; everything else matches the file defaults,
  // widths of 254 included.
  CompressionOptions expected = Defaults();
  expected.STRONGtoB = 1;
  expected.ADDRESSToI = 1;
  expected.MSNSOnly = 1;
  EXPECT_EQ(Fields(brevix::Run().options), Fields(expected));

  struct WidthCase {
    std::string bytes;
    int expected;
  };
  // A binary WordWrap longer than four bytes is ignored and falls back to 254, while a shorter one
  // is read as a smaller integer and raised to 30 when it is under thirty.
  const std::vector<WidthCase> widths = {
      {std::string("\x28\0\0\0", 4), 40},
      {std::string("\x0a\0\0\0", 4), 30},
      {std::string("\xfb\xff\xff\xff", 4), 254},  // -5
      {std::string("\x70\x11\x01\0", 4), 254},    // 70000
      {std::string("\x28\0\0\0\0", 5), 254},      // does not fit 4 bytes
      {std::string("\x07", 1), 30},
  };
  for (const WidthCase& w : widths) {
    binary("WordWrap", w.bytes);
    // StandardizeChars is rewritten as binary each round to check that a four-byte binary value
    // loads like a DWORD.
    binary("StandardizeChars", std::string("\x07\0\0\0", 4));
    ASSERT_TRUE(brevix::ReadCompressionParams("HKEY_CURRENT_USER\\Software\\Values", error));
    EXPECT_EQ(brevix::Run().options.WordWrap, w.expected) << w.expected;
    EXPECT_EQ(brevix::Run().options.WrapWidth, w.expected) << w.expected;
    EXPECT_EQ(brevix::Run().options.StandardizeChars, 7);
  }
}

TEST_F(OptionsTest, InitCompressionParamsKeepsThreeSwitchesAndTheWidth) {
  // FullIni("1") sets every switch first, so the ones InitCompressionParams keeps stay visible as
  // 1.
  ASSERT_TRUE(Read(Ini(FullIni("1"))).ok);
  brevix::Run().options.WordWrap = 77;
  brevix::Run().options.WrapWidth = 76;
  brevix::Run().last_error = -2;
  brevix::Run().error_count = 5;
  // Expected to zero every switch except StripGenerator, OptimizeStyleSheets and MSNSOnly, keep
  // WordWrap, set WrapWidth back to 254 and clear both error counters.
  InitCompressionParams();

  CompressionOptions expected;
  expected.StripGenerator = 1;
  expected.OptimizeStyleSheets = 1;
  expected.MSNSOnly = 1;
  expected.WordWrap = 77;
  expected.WrapWidth = 254;
  EXPECT_EQ(Fields(brevix::Run().options), Fields(expected));
  EXPECT_EQ(brevix::Run().last_error, 0);
  EXPECT_EQ(brevix::Run().error_count, 0);
}

TEST_F(OptionsTest, RewrapLinesSetsSwitchAndWidths) {
  struct Case {
    int32_t width;
    int optimize;
    int word_wrap;
    int wrap_width;
  };
  // A negative width turns OptimizeLines off and leaves both widths; 0 gives WordWrap 254; 12 or
  // 29 set both widths to 30; 30 to 65535 set only WordWrap; 70000 gives 254. Every call returns
  // the width it was given.
  const std::vector<Case> cases = {
      {-1, 0, 100, 99},      {0, 1, 254, 99},     {12, 1, 30, 30},
      {29, 1, 30, 30},       {30, 1, 30, 99},     {80, 1, 80, 99},
      {65535, 1, 65535, 99}, {70000, 1, 254, 99}, {-70000, 0, 100, 99},
  };
  for (const Case& c : cases) {
    // OptimizeLines is preset to the opposite of what each case expects, so the call must change
    // it.
    brevix::Run().options.OptimizeLines = c.width >= 0 ? 0 : 1;
    brevix::Run().options.WordWrap = 100;
    brevix::Run().options.WrapWidth = 99;
    EXPECT_EQ(RewrapLines(c.width), c.width);
    EXPECT_EQ(brevix::Run().options.OptimizeLines, c.optimize) << c.width;
    EXPECT_EQ(brevix::Run().options.WordWrap, c.word_wrap) << c.width;
    EXPECT_EQ(brevix::Run().options.WrapWidth, c.wrap_width) << c.width;
  }
}

TEST_F(OptionsTest, CompressCharEntitiesCorrectsLevelsAboveFive) {
  struct Case {
    uint8_t level;
    uint8_t stored;
  };
  // Levels 0 to 5 are kept; anything above 5 is stored as 0 in the caller's byte, in the return
  // value and in StandardizeChars.
  const std::vector<Case> cases = {{0, 0}, {1, 1}, {5, 5}, {6, 0}, {7, 0}, {255, 0}};
  for (const Case& c : cases) {
    // 42 shows whether the call writes StandardizeChars at all.
    brevix::Run().options.StandardizeChars = 42;
    uint8_t level = c.level;
    EXPECT_EQ(CompressCharEntities(&level), c.stored) << int{c.level};
    EXPECT_EQ(level, c.stored) << int{c.level};
    EXPECT_EQ(brevix::Run().options.StandardizeChars, c.stored) << int{c.level};
  }
}

TEST_F(OptionsTest, SettersStoreTheByteAsGiven) {
  struct Case {
    const char* name;
    BrevixBool (*setter)(BrevixBool);
    // A pointer to the member each setter writes lets one loop check all of them.
    uint8_t CompressionOptions::*field;
  };
  const std::vector<Case> cases = {
      {"CompressSTRONG2B", CompressSTRONG2B, &CompressionOptions::STRONGtoB},
      {"CompressEM2I", CompressEM2I, &CompressionOptions::EMToI},
      {"CompressCITE2I", CompressCITE2I, &CompressionOptions::CITEToI},
      {"CompressADDRESS2I", CompressADDRESS2I, &CompressionOptions::ADDRESSToI},
      {"CompressDFN2I", CompressDFN2I, &CompressionOptions::DFNToI},
      {"CompressCODE2TT", CompressCODE2TT, &CompressionOptions::CODEToTT},
      {"CompressSAMP2TT", CompressSAMP2TT, &CompressionOptions::SAMPToTT},
      {"CompressKBD2TT", CompressKBD2TT, &CompressionOptions::KBDToTT},
      {"CompressEndP", CompressEndP, &CompressionOptions::StripClosingP},
      {"CompressEmpties", CompressEmpties, &CompressionOptions::StripEmpties},
      {"CompressHTMLComments", CompressHTMLComments, &CompressionOptions::StripComments},
      {"CompressMetaTags", CompressMetaTags, &CompressionOptions::StripAllMeta},
      {"InsertISOTag", InsertISOTag, &CompressionOptions::UseISOTag},
      {"CompressDTD", CompressDTD, &CompressionOptions::NoDTD},
      {"CompressListItems", CompressListItems, &CompressionOptions::StripClosingLI},
      {"CompressColors", CompressColors, &CompressionOptions::StandardColors},
      {"CompressFontTags", CompressFontTags, &CompressionOptions::ShrinkFontTags},
      {"RemoveNonHTML", RemoveNonHTML, &CompressionOptions::StripNonHTML},
      {"RemoveBlankLines", RemoveBlankLines, &CompressionOptions::StripBlankLines},
      {"RemoveExcessSpaces", RemoveExcessSpaces, &CompressionOptions::StripSpaces},
      {"RemoveExcessQuotes", RemoveExcessQuotes, &CompressionOptions::StripQuotes},
      {"CompressEOLs", CompressEOLs, &CompressionOptions::CRLFToLF},
      {"CompressScriptBlocks", CompressScriptBlocks, &CompressionOptions::OptimizeScripts},
      {"CompressStyleSheets", CompressStyleSheets, &CompressionOptions::OptimizeStyleSheets},
      {"CompressScriptSpaces", CompressScriptSpaces, &CompressionOptions::ScriptSpaces},
      {"CompressScriptLines", CompressScriptLines, &CompressionOptions::ScriptLines},
      {"CompressScriptComments", CompressScriptComments, &CompressionOptions::ScriptComments},
      {"CompressScriptEOLs", CompressScriptEOLs, &CompressionOptions::ScriptEOLs},
      {"CompressASP", CompressASP, &CompressionOptions::ASPBlocks},
  };
  for (const Case& c : cases) {
    SetUp();
    // 2 is stored as 2, not normalised to 1, and the setter returns it.
    EXPECT_EQ(c.setter(2), 2) << c.name;
    CompressionOptions expected;
    // Only the named field may differ from a fresh record, so a setter that writes a neighbouring
    // field fails.
    expected.*c.field = 2;
    EXPECT_EQ(Fields(brevix::Run().options), Fields(expected)) << c.name;
    EXPECT_EQ(c.setter(0), 0) << c.name;
    EXPECT_EQ(brevix::Run().options.*c.field, 0) << c.name;
  }
}

TEST_F(OptionsTest, DebugCompressionParamsChangesNothing) {
  ASSERT_TRUE(Read(Ini(FullIni("1"))).ok);
  const auto before = Fields(brevix::Run().options);
  // The call returns 0 for each value tried and leaves every option as loaded.
  for (int32_t value : {0, 1, -1, 12345}) EXPECT_EQ(DebugCompressionParams(value), 0);
  EXPECT_EQ(Fields(brevix::Run().options), before);
}

}  // namespace
