// brevix_driver: compresses every document of a folder into another folder
// through the engine's exported C interface, the way a batch host would, and
// prints one line per document. The render check and the figures scripts use
// it; it is not part of the product.
//
//   brevix_driver --preset safe|maximum|off [--option KEY[=VALUE]]... IN_DIR OUT_DIR
//
// Output: "NAME<TAB>SIZE_BEFORE<TAB>SIZE_AFTER<TAB>CODE" per document ("-" as
// SIZE_AFTER when the engine returned a non-zero code), then a "total" line.
// A document's code is data, not a failure of the driver: the exit status is
// non-zero only for usage and setup errors.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "brevix.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUsageError = 2;

struct OptionKey {
  std::string_view key;
  std::string_view section;
};

// Every key the option reader takes, with its settings-file section.
constexpr OptionKey kOptionKeys[] = {
    {"STRONGtoB", "Tag Options"},
    {"EMToI", "Tag Options"},
    {"CITEToI", "Tag Options"},
    {"ADDRESSToI", "Tag Options"},
    {"DFNToI", "Tag Options"},
    {"CODEToTT", "Tag Options"},
    {"SAMPToTT", "Tag Options"},
    {"KBDToTT", "Tag Options"},
    {"StripClosingP", "Tag Options"},
    {"StripEmpties", "Tag Options"},
    {"StripComments", "Tag Options"},
    {"StripGenerator", "Tag Options"},
    {"StripAllMeta", "Tag Options"},
    {"NoDTD", "Tag Options"},
    {"StripClosingLI", "Tag Options"},
    {"StandardColors", "Tag Options"},
    {"ShrinkFontTags", "Tag Options"},
    {"MSNSOnly", "Tag Options"},
    {"UseISOTag", "Fine Tuning"},
    {"StandardizeChars", "Fine Tuning"},
    {"StripNonHTML", "Fine Tuning"},
    {"StripBlankLines", "Fine Tuning"},
    {"OptimizeLines", "Fine Tuning"},
    {"StripSpaces", "Fine Tuning"},
    {"StripQuotes", "Fine Tuning"},
    {"CRLFToLF", "Fine Tuning"},
    {"OptimizeStyleSheets", "Fine Tuning"},
    {"WordWrap", "Fine Tuning"},
    {"OptimizeScripts", "Fine Tuning"},
    {"ScriptSpaces", "Script block options"},
    {"ScriptLines", "Script block options"},
    {"ScriptComments", "Script block options"},
    {"ScriptEOLs", "Script block options"},
    {"ASPBlocks", "Script block options"},
};

struct Setting {
  const OptionKey* key;
  std::string value;
};

struct Args {
  uint8_t preset_mode = 0;
  std::vector<Setting> settings;
  fs::path in_dir;
  fs::path out_dir;
};

void PrintUsage() {
  std::fprintf(stderr,
               "usage: brevix_driver --preset safe|maximum|off [--option KEY[=VALUE]]... "
               "IN_DIR OUT_DIR\n");
}

const OptionKey* FindKey(std::string_view name) {
  for (const OptionKey& k : kOptionKeys) {
    if (k.key == name) return &k;
  }
  return nullptr;
}

bool ParsePreset(std::string_view name, uint8_t* mode) {
  if (name == "off")
    *mode = 1;
  else if (name == "safe")
    *mode = 2;
  else if (name == "maximum")
    *mode = 3;
  else
    return false;
  return true;
}

bool ParseOption(std::string_view text, Setting* setting) {
  const size_t eq = text.find('=');
  const std::string_view name = text.substr(0, eq);
  setting->key = FindKey(name);
  if (setting->key == nullptr) {
    std::fprintf(stderr, "brevix_driver: unknown option key '%.*s'\n",
                 static_cast<int>(name.size()), name.data());
    return false;
  }
  setting->value = eq == std::string_view::npos ? "1" : std::string(text.substr(eq + 1));
  if (setting->value.empty() || !std::all_of(setting->value.begin(), setting->value.end(),
                                             [](char c) { return c >= '0' && c <= '9'; })) {
    std::fprintf(stderr, "brevix_driver: option value must be a number: '%.*s'\n",
                 static_cast<int>(text.size()), text.data());
    return false;
  }
  return true;
}

bool ParseArgs(int argc, char** argv, Args* args) {
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--preset" || arg == "--option") {
      if (i + 1 >= argc) return false;
      const std::string_view value = argv[++i];
      if (arg == "--preset") {
        if (!ParsePreset(value, &args->preset_mode)) return false;
      } else {
        Setting s;
        if (!ParseOption(value, &s)) return false;
        args->settings.push_back(std::move(s));
      }
    } else if (arg.starts_with("--")) {
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (args->preset_mode == 0 || positional.size() != 2) return false;
  args->in_dir = positional[0];
  args->out_dir = positional[1];
  return true;
}

// A fresh folder under the system's temporary folder, removed on destruction.
class ScratchDir {
 public:
  ScratchDir() {
    std::string templ = (fs::temp_directory_path() / "brevix-driver-XXXXXX").string();
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The documents: regular files directly in the folder, by name; hidden files
// (such as a cache's marker) are not documents.
std::vector<std::string> ListDocuments(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".")) continue;
    if (e.is_regular_file(ec)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

uintmax_t SizeOf(const fs::path& p) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(p, ec);
  return ec ? 0 : size;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!ParseArgs(argc, argv, &args)) {
    PrintUsage();
    return kUsageError;
  }
  std::error_code ec;
  if (!fs::is_directory(args.in_dir, ec)) {
    std::fprintf(stderr, "brevix_driver: no such folder: %s\n", args.in_dir.c_str());
    return kUsageError;
  }
  fs::create_directories(args.out_dir, ec);
  if (!fs::is_directory(args.out_dir, ec)) {
    std::fprintf(stderr, "brevix_driver: cannot create folder: %s\n", args.out_dir.c_str());
    return kUsageError;
  }

  ScratchDir scratch;
  if (!scratch.ok()) {
    std::fprintf(stderr, "brevix_driver: cannot create a temporary folder\n");
    return kUsageError;
  }
  // The engine writes its error log into the program folder, which would
  // otherwise be the folder of this binary inside the build tree.
  const char* program_dir = std::getenv("WEBBREVIX_PROGRAM_DIR");
  if (program_dir == nullptr || *program_dir == '\0') {
    const fs::path dir = scratch.path() / "program";
    fs::create_directory(dir, ec);
    setenv("WEBBREVIX_PROGRAM_DIR", dir.c_str(), 1);
  }

  const std::string settings = (scratch.path() / "options.ini").string();
  if (!WriteSwitchTemplate(settings.c_str(), args.preset_mode)) {
    std::fprintf(stderr, "brevix_driver: cannot write the preset to %s\n", settings.c_str());
    return kUsageError;
  }
  for (const Setting& s : args.settings) {
    if (!platform::WriteProfileString(settings, s.key->section, s.key->key, s.value)) {
      std::fprintf(stderr, "brevix_driver: cannot write %s\n", settings.c_str());
      return kUsageError;
    }
  }
  int32_t read_error = 0;
  if (!ReadCompressionParams(settings.c_str(), &read_error)) {
    std::fprintf(stderr, "brevix_driver: the engine did not read %s (error %d)\n", settings.c_str(),
                 read_error);
    return kUsageError;
  }

  SetCompressionMode(1, 1, 0);
  ResetCompressionStatistics(0);

  uintmax_t total_before = 0, total_after = 0;
  size_t compressed = 0, failed = 0;
  const std::vector<std::string> names = ListDocuments(args.in_dir);
  for (const std::string& name : names) {
    const fs::path src = args.in_dir / name;
    const fs::path out = args.out_dir / name;
    const uintmax_t before = SizeOf(src);
    const int32_t code = CompressHTMLFile(src.c_str(), src.c_str(), out.c_str());
    if (code == 0) {
      const uintmax_t after = SizeOf(out);
      ++compressed;
      total_before += before;
      total_after += after;
      std::printf("%s\t%ju\t%ju\t%d\n", name.c_str(), before, after, code);
    } else {
      // Whatever a failed run left behind is not a compressed document; the
      // folder holds exactly the documents that compressed.
      fs::remove(out, ec);
      ++failed;
      std::printf("%s\t%ju\t-\t%d\n", name.c_str(), before, code);
    }
  }
  const double saved =
      total_before == 0
          ? 0.0
          : 100.0 * (static_cast<double>(total_before) - static_cast<double>(total_after)) /
                static_cast<double>(total_before);
  std::printf(
      "total\tdocuments=%zu\tcompressed=%zu\tfailed=%zu\tbefore=%ju\tafter=%ju\t"
      "saved=%.1f%%\n",
      names.size(), compressed, failed, total_before, total_after, saved);
  return 0;
}
