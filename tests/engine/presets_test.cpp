/*
 * Tests WriteSwitchTemplate, which writes preset compression switches to a settings file or to a
 * registry key, and checks that ReadCompressionParams loads those presets back. The fixture clears
 * the shared run record before each test and works inside a sandbox that holds the settings file.
 * Section and Headers split the written text so each test can compare entries in write order.
 * Fields flattens a CompressionOptions record into name and value pairs, so two records compare
 * field by field. Expected builds the record each loadable preset must yield, so the file and
 * registry round trips share one reference.
 */
#include "presets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "brevix.h"
#include "options.h"
#include "platform/registry.h"
#include "run_state.h"
#include "test_env.h"

namespace {

using brevix::CompressionOptions;
namespace reg = platform::registry;
using Lines = std::vector<std::string>;

// Paths that begin with a registry root name go to the registry, not to a file. kSubkey names the
// same key relative to the current-user root, which is the form OpenKey takes.
const char kRegistryPath[] = "HKEY_CURRENT_USER\\Software\\WebBrevix\\Options";
const char kSubkey[] = "Software\\WebBrevix\\Options";

// Flattens a record into name and value pairs, so EXPECT_EQ on two maps names the differing fields
// in its failure message. A field left off this list is never compared by any test here.
std::map<std::string, int> Fields(const CompressionOptions& o) {
// Stringizes the field name into the key beside its value, so a reported name always matches the
// member it reads.
#define WB_FIELD(name) \
  { #name, o.name }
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

// The lines of one section of a settings file text, in file order.
Lines Section(const std::string& text, const std::string& name) {
  // Drops empty lines and anything before the first header, and strips a trailing carriage return
  // so CRLF files read like LF ones. For "[A]\nx=1\n[B]\ny=2" and the name "A", the result is
  // {"x=1"}.
  Lines lines;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Every header decides afresh, so the section ends at the next header, and a repeated header
      // with the same name is read again.
      inside = line == "[" + name + "]";
      continue;
    }
    if (inside && !line.empty()) lines.push_back(line);
  }
  return lines;
}

// The section headers in file order.
Lines Headers(const std::string& text) {
  // Every line starting with '[' counts, kept in file order and with duplicates kept.
  Lines headers;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line.front() == '[') headers.push_back(line);
  return headers;
}

// Preset 2's Tag Options lines in write order. StandardizeChars=1 appears here and
// StandardizeChars=4 appears in Fine Tuning, and the record loaded from such a file holds 4.
const Lines kSafeTagOptions = {
    "STRONGtoB=0",      "EMToI=0",
    "CITEToI=0",        "ADDRESSToI=0",
    "DFNToI=0",         "CODEToTT=0",
    "SAMPToTT=0",       "KBDToTT=0",
    "StripClosingP=0",  "StripEmpties=1",
    "StripComments=0",  "StripGenerator=0",
    "StripAllMeta=0",   "StandardizeChars=1",
    "MSNSOnly=0",       "NoDTD=0",
    "StripClosingLI=0", "StandardColors=1",
    "ShrinkFontTags=0",
};
const Lines kSafeFineTuning = {
    "StandardizeChars=4", "UseISOTag=1",           "StripNonHTML=0",    "StripBlankLines=1",
    "OptimizeLines=1",    "WordWrap=254",          "StripSpaces=1",     "StripQuotes=1",
    "CRLFToLF=1",         "OptimizeStyleSheets=1", "OptimizeScripts=0",
};
// Script block entries are written in this order for preset 2; the maximum preset writes
// ScriptEOLs before ScriptLines.
const Lines kSafeScriptBlocks = {
    "ScriptSpaces=0", "ScriptLines=1", "ScriptEOLs=0", "ScriptComments=1", "ASPBlocks=1",
};

// What each preset loads, from either source form.
CompressionOptions Expected(uint8_t mode) {
  // Mode 1 turns every switch off and sets both width fields to 254. Mode 2 adds the safe
  // switches, UseISOTag, and a StandardizeChars of 4. Any other mode returns the maximum, which
  // adds the tag conversions and extra stripping and sets StandardizeChars to 1 without UseISOTag.
  // StripClosingP, MSNSOnly, NoDTD and ScriptEOLs stay 0 in every mode.
  CompressionOptions o;
  o.WordWrap = 254;
  o.WrapWidth = 254;
  if (mode == 1) return o;
  o.StripEmpties = o.StandardColors = o.StripBlankLines = o.OptimizeLines = 1;
  o.StripSpaces = o.StripQuotes = o.CRLFToLF = o.OptimizeStyleSheets = 1;
  o.ScriptLines = o.ScriptComments = o.ASPBlocks = 1;
  if (mode == 2) {
    o.UseISOTag = 1;
    o.StandardizeChars = 4;
    return o;
  }
  o.STRONGtoB = o.EMToI = o.CITEToI = o.ADDRESSToI = o.DFNToI = 1;
  o.CODEToTT = o.SAMPToTT = o.KBDToTT = o.StripComments = o.StripGenerator = 1;
  o.StripAllMeta = o.StripClosingLI = o.ShrinkFontTags = o.StripNonHTML = 1;
  o.OptimizeScripts = o.ScriptSpaces = 1;
  o.StandardizeChars = 1;
  return o;
}

class PresetsTest : public ::testing::Test {
 protected:
  // All tests share the run record, so options and last_error are cleared to keep one test's
  // leftovers out of the next.
  void SetUp() override {
    brevix::Run().options = CompressionOptions();
    brevix::Run().last_error = 0;
  }

  // Reads a source into the record and returns it; fails the test when the
  // source does not load.
  CompressionOptions ReadBack(const std::string& path) {
    // Clearing first makes fields the source does not set come back at their defaults, not as an
    // earlier read left them. error starts at 99, so a reader that never writes it fails the zero
    // check.
    brevix::Run().options = CompressionOptions();
    int32_t error = 99;
    EXPECT_TRUE(brevix::ReadCompressionParams(path, error)) << path;
    EXPECT_EQ(error, 0) << path;
    return brevix::Run().options;
  }

  // The settings file path inside this test's sandbox.
  std::string ini() const { return sandbox_.File("WebBrevix.ini"); }

  testenv::Sandbox sandbox_;
};

TEST_F(PresetsTest, SafePresetCreatesAFileInWriteOrder) {
  // Writing preset 2 to a missing file creates it, with the three sections in this order.
  ASSERT_TRUE(WriteSwitchTemplate(ini().c_str(), 2));
  std::string text = testenv::ReadFile(ini());
  EXPECT_EQ(Headers(text), (Lines{"[Tag Options]", "[Fine Tuning]", "[Script block options]"}));
  EXPECT_EQ(Section(text, "Tag Options"), kSafeTagOptions);
  EXPECT_EQ(Section(text, "Fine Tuning"), kSafeFineTuning);
  EXPECT_EQ(Section(text, "Script block options"), kSafeScriptBlocks);
}

TEST_F(PresetsTest, AllOffAndMaximumDifferInLayout) {
  // Mode 1 writes 18 Tag Options lines, all zero, while mode 3 writes 19. Only the maximum
  // includes the Tag Options StandardizeChars entry, at index 13.
  ASSERT_TRUE(brevix::WriteSwitchTemplate(ini(), 1));
  std::string off = testenv::ReadFile(ini());
  Lines off_tags = Section(off, "Tag Options");
  EXPECT_EQ(off_tags.size(), 18u);
  for (const std::string& line : off_tags) EXPECT_EQ(line.back(), '0') << line;
  EXPECT_EQ(Section(off, "Fine Tuning")[0], "StandardizeChars=0");
  EXPECT_EQ(Section(off, "Fine Tuning")[5], "WordWrap=254");
  EXPECT_EQ(Section(off, "Script block options"),
            (Lines{"ScriptSpaces=0", "ScriptLines=0", "ScriptEOLs=0", "ScriptComments=0",
                   "ASPBlocks=0"}));

  // Removing the file makes mode 3 create a fresh one instead of updating the all-off file.
  std::filesystem::remove(ini());
  ASSERT_TRUE(brevix::WriteSwitchTemplate(ini(), 3));
  std::string max = testenv::ReadFile(ini());
  Lines max_tags = Section(max, "Tag Options");
  ASSERT_EQ(max_tags.size(), 19u);
  EXPECT_EQ(max_tags[13], "StandardizeChars=1");
  EXPECT_EQ(Section(max, "Fine Tuning")[0], "StandardizeChars=1");
  EXPECT_EQ(Section(max, "Fine Tuning")[5], "WordWrap=254");
  // The maximum preset writes ScriptEOLs before ScriptLines, the reverse of the all-off order
  // above.
  EXPECT_EQ(Section(max, "Script block options"),
            (Lines{"ScriptSpaces=1", "ScriptEOLs=0", "ScriptLines=1", "ScriptComments=1",
                   "ASPBlocks=1"}));
}

TEST_F(PresetsTest, TagOptionsAloneLeavesOtherSections) {
  const std::string before =
      "[Tag Options]\nStripEmpties=0\nStandardizeChars=5\n"
      "[Fine Tuning]\nStandardizeChars=3\nWordWrap=80\n"
      "[Script block options]\nScriptLines=0\n";
  // Modes 17 and 18 rewrite only Tag Options, and existing keys keep their places.
  struct Case {
    uint8_t mode;
    size_t tag_keys;
    const char* standardize;  // the Tag Options entry afterwards
  };
  // The all-off Tag Options for mode 17 has no StandardizeChars, so the file's own value of 5
  // survives at index 1: 18 written keys plus that one make 19. For mode 18 the entry is rewritten
  // in place to 1, again giving 19.
  for (const Case& c : {Case{18, 19, "StandardizeChars=1"}, Case{17, 19, "StandardizeChars=5"}}) {
    testenv::WriteFile(ini(), before);
    ASSERT_TRUE(brevix::WriteSwitchTemplate(ini(), c.mode)) << int{c.mode};
    std::string text = testenv::ReadFile(ini());
    Lines tags = Section(text, "Tag Options");
    EXPECT_EQ(tags.size(), c.tag_keys) << int{c.mode};
    EXPECT_EQ(tags[1], c.standardize) << int{c.mode};
    // The other sections keep their old values, including a Fine Tuning StandardizeChars of 3.
    EXPECT_EQ(Section(text, "Fine Tuning"), (Lines{"StandardizeChars=3", "WordWrap=80"}));
    EXPECT_EQ(Section(text, "Script block options"), (Lines{"ScriptLines=0"}));
  }
  // A fresh file gets only the one section; all off has no level entry.
  std::filesystem::remove(ini());
  ASSERT_TRUE(brevix::WriteSwitchTemplate(ini(), 17));
  std::string text = testenv::ReadFile(ini());
  EXPECT_EQ(Headers(text), (Lines{"[Tag Options]"}));
  EXPECT_EQ(Section(text, "Tag Options").size(), 18u);
}

// Mode 0 erases the three preset sections but keeps foreign sections and the leading comment line.
// Reading afterwards yields the all-off record, so absent switches load as off with both widths at
// 254.
TEST_F(PresetsTest, EraseKeepsForeignSectionsAndComments) {
  testenv::WriteFile(ini(),
                     "; settings of the program\n[Program]\nLanguage=en\n"
                     "[Tag Options]\nSTRONGtoB=1\n[Fine Tuning]\nWordWrap=80\n"
                     "[Script block options]\nASPBlocks=1\n[Recent]\nFile1=a.htm\n");
  // Writing preset 2 first gives the erase sections to remove.
  ASSERT_TRUE(brevix::WriteSwitchTemplate(ini(), 2));
  ASSERT_TRUE(brevix::WriteSwitchTemplate(ini(), 0));
  std::string text = testenv::ReadFile(ini());
  EXPECT_EQ(Headers(text), (Lines{"[Program]", "[Recent]"}));
  EXPECT_NE(text.find("; settings of the program\n"), std::string::npos);
  EXPECT_EQ(Section(text, "Program"), (Lines{"Language=en"}));
  EXPECT_EQ(Section(text, "Recent"), (Lines{"File1=a.htm"}));
  EXPECT_EQ(Fields(ReadBack(ini())), Fields(Expected(1)));
}

TEST_F(PresetsTest, RegistryPresetsLoadLikeSettingsFilePresets) {
  // For each loadable preset, the file and registry forms must load into identical records, and
  // both must equal Expected.
  for (uint8_t mode : std::vector<uint8_t>{1, 2, 3}) {
    // Removing the file makes each mode write a fresh one, so no keys from the previous mode
    // remain.
    std::filesystem::remove(ini());
    ASSERT_TRUE(brevix::WriteSwitchTemplate(ini(), mode));
    CompressionOptions from_file = ReadBack(ini());
    ASSERT_TRUE(brevix::WriteSwitchTemplate(kRegistryPath, mode));
    CompressionOptions from_registry = ReadBack(kRegistryPath);
    EXPECT_EQ(Fields(from_registry), Fields(from_file)) << int{mode};
    EXPECT_EQ(Fields(from_file), Fields(Expected(mode))) << int{mode};
  }
}

TEST_F(PresetsTest, RegistryHoldsAllValuesWithWidthZero) {
  // Mode 19 means the maximum preset; the registry has no sections to limit it to.
  ASSERT_TRUE(brevix::WriteSwitchTemplate(kRegistryPath, 19));
  // The key must exist once the mode 19 write has succeeded.
  auto key = reg::OpenKey(reg::Root::kCurrentUser, kSubkey);
  ASSERT_TRUE(key);
  // Each switch is stored as a four-byte DWORD. WrapWidth is not among the stored names.
  const char* names[] = {
      "STRONGtoB",        "EMToI",          "CITEToI",
      "ADDRESSToI",       "DFNToI",         "CODEToTT",
      "SAMPToTT",         "KBDToTT",        "StripClosingP",
      "StripEmpties",     "StripComments",  "StripGenerator",
      "StripAllMeta",     "MSNSOnly",       "NoDTD",
      "StripClosingLI",   "StandardColors", "ShrinkFontTags",
      "StandardizeChars", "UseISOTag",      "StripNonHTML",
      "StripBlankLines",  "OptimizeLines",  "StripSpaces",
      "StripQuotes",      "CRLFToLF",       "OptimizeStyleSheets",
      "OptimizeScripts",  "WordWrap",       "ScriptSpaces",
      "ScriptEOLs",       "ScriptLines",    "ScriptComments",
      "ASPBlocks",
  };
  for (const char* name : names) {
    auto value = reg::QueryValue(*key, name);
    ASSERT_TRUE(value) << name;
    EXPECT_EQ(value->type, reg::ValueType::kDword) << name;
    EXPECT_EQ(value->data.size(), 4u) << name;
  }
  // The registry stores WordWrap as zero, yet the read below still yields 254 for both width
  // fields, as Expected(3) requires.
  EXPECT_EQ(reg::QueryValue(*key, "WordWrap")->data, std::string(4, '\0'));
  // DWORD data is compared as raw little-endian bytes, so the value 1 is the bytes 01 00 00 00.
  EXPECT_EQ(reg::QueryValue(*key, "StandardizeChars")->data, std::string("\x01\0\0\0", 4));
  EXPECT_EQ(Fields(ReadBack(kRegistryPath)), Fields(Expected(3)));

  // Rewriting the same key with preset 2 replaces the value, which the handle opened earlier can
  // see.
  ASSERT_TRUE(brevix::WriteSwitchTemplate(kRegistryPath, 2));
  EXPECT_EQ(reg::QueryValue(*key, "StandardizeChars")->data, std::string("\x04\0\0\0", 4));
}

TEST_F(PresetsTest, EraseDeletesTheRegistryKey) {
  // The erase removes only the Options subkey and leaves its parent. Reading the removed key then
  // fails with -19.
  ASSERT_TRUE(brevix::WriteSwitchTemplate(kRegistryPath, 3));
  ASSERT_TRUE(brevix::WriteSwitchTemplate(kRegistryPath, 0));
  EXPECT_FALSE(reg::OpenKey(reg::Root::kCurrentUser, kSubkey));
  EXPECT_TRUE(reg::OpenKey(reg::Root::kCurrentUser, "Software\\WebBrevix"));
  int32_t error = 0;
  EXPECT_FALSE(brevix::ReadCompressionParams(kRegistryPath, error));
  EXPECT_EQ(error, -19);
  // Erasing a key that is not there creates it first, so it succeeds too.
  EXPECT_TRUE(brevix::WriteSwitchTemplate(kRegistryPath, 0));
  EXPECT_FALSE(reg::OpenKey(reg::Root::kCurrentUser, kSubkey));
}

TEST_F(PresetsTest, UnsupportedModesWriteNothing) {
  // Each listed mode lies outside the modes other tests use. Each must fail without creating the
  // file or the key and without setting last_error.
  for (int mode : {4, 5, 15, 16, 20, 32, 255}) {
    EXPECT_FALSE(WriteSwitchTemplate(ini().c_str(), static_cast<uint8_t>(mode))) << mode;
    EXPECT_FALSE(std::filesystem::exists(ini())) << mode;
    EXPECT_FALSE(WriteSwitchTemplate(kRegistryPath, static_cast<uint8_t>(mode))) << mode;
    EXPECT_FALSE(reg::OpenKey(reg::Root::kCurrentUser, kSubkey)) << mode;
    EXPECT_EQ(brevix::Run().last_error, 0) << mode;
  }
}

TEST_F(PresetsTest, FailuresReturnFalse) {
  // File write failures return false and leave last_error at 0, while registry path problems
  // return false and set -19.
  const std::string no_folder = sandbox_.File("missing/WebBrevix.ini");
  struct Case {
    std::string name;
    std::string path;
    uint8_t mode;
    int32_t last_error;
  };
  // The missing folder is never created, and a path whose file name holds HKEY_ is not written as
  // a file.
  const std::vector<Case> cases = {
      {"settings file in a missing folder", no_folder, 2, 0},
      {"tag options in a missing folder", no_folder, 18, 0},
      {"unknown root", "HKEY_CURRENT_USR\\Software\\WebBrevix", 3, -19},
      {"unknown root, erase", "HKEY_CURRENT_USR\\Software\\WebBrevix", 0, -19},
      {"no subkey separator", "HKEY_CURRENT_USER", 1, -19},
      {"erase a root", "HKEY_CURRENT_USER\\", 0, -19},
      {"HKEY_ in a file name", sandbox_.File("HKEY_options.ini"), 2, -19},
  };
  for (const Case& c : cases) {
    // Reset for each case, since each case checks its own code.
    brevix::Run().last_error = 0;
    EXPECT_FALSE(brevix::WriteSwitchTemplate(c.path, c.mode)) << c.name;
    EXPECT_EQ(brevix::Run().last_error, c.last_error) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(no_folder));
  EXPECT_FALSE(std::filesystem::exists(sandbox_.File("HKEY_options.ini")));
}

TEST_F(PresetsTest, RegistryStoreThatCannotBeWritten) {
  // A store whose folder is a file can be neither read nor created.
  testenv::WriteFile(sandbox_.File("not-a-folder"), "");
  // For this scope the registry store sits at a path under a regular file, so the store can
  // neither be read nor created, and the write reports -19.
  testenv::ScopedEnv store("WEBBREVIX_REGISTRY", sandbox_.File("not-a-folder/registry.reg"));
  EXPECT_FALSE(brevix::WriteSwitchTemplate(kRegistryPath, 2));
  EXPECT_EQ(brevix::Run().last_error, -19);
}

TEST_F(PresetsTest, PresetsNeitherLoadOptionsNorClearTheLastError) {
  // Preset writes must leave the run's options and last error as set here; the values -2 and a
  // STRONGtoB of 0 would show any reset or load.
  brevix::Run().last_error = -2;
  brevix::Run().options.STRONGtoB = 0;
  ASSERT_TRUE(brevix::WriteSwitchTemplate(ini(), 3));
  ASSERT_TRUE(brevix::WriteSwitchTemplate(kRegistryPath, 3));
  EXPECT_EQ(brevix::Run().last_error, -2);
  EXPECT_EQ(brevix::Run().options.STRONGtoB, 0);
}

}  // namespace
