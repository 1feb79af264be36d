// Engine throughput over a folder of documents: every document is compressed
// in memory, in buffer mode, a number of rounds over, with a preset's
// options. Prints MB/s and the peak memory of the process.
//
// Usage: corpus_throughput --preset safe|maximum|off [--rounds N] FOLDER

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "pipeline.h"
#include "presets.h"
#include "run_state.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: corpus_throughput --preset safe|maximum|off [--rounds N] FOLDER\n");
  return 2;
}

std::vector<std::string> LoadDocuments(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() != "" &&
        entry.path().extension().string().rfind(".htm", 0) == 0)
      names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  std::vector<std::string> docs;
  for (const auto& name : names) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    docs.push_back(text.str());
  }
  return docs;
}

}  // namespace

int main(int argc, char** argv) {
  std::string preset;
  int rounds = 5;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--preset") == 0 && i + 1 < argc)
      preset = argv[++i];
    else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else
      folder = argv[i];
  }
  const uint8_t mode = preset == "off" ? 1 : preset == "safe" ? 2 : preset == "maximum" ? 3 : 0;
  if (mode == 0 || folder.empty()) return Usage();

  // The options come from a preset written to a scratch settings file, as
  // the program would have them.
  const std::filesystem::path settings =
      std::filesystem::temp_directory_path() / ("throughput-" + std::to_string(getpid()) + ".ini");
  int32_t error = 0;
  if (!brevix::WriteSwitchTemplate(settings.string(), mode) ||
      !brevix::ReadCompressionParams(settings.string(), error)) {
    std::fprintf(stderr, "cannot set up the options\n");
    return 1;
  }
  std::filesystem::remove(settings);

  const std::vector<std::string> docs = LoadDocuments(folder);
  size_t bytes = 0;
  for (const std::string& d : docs) bytes += d.size();

  size_t out_bytes = 0;
  int failures = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    out_bytes = 0;
    failures = 0;
    for (const std::string& d : docs) {
      std::string doc = d;
      brevix::RunDocumentPipeline(doc, "bench", "", true);
      if (brevix::Run().last_error != 0) ++failures;
      out_bytes += doc.size();
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double mb = static_cast<double>(bytes) * rounds / 1e6;
  std::printf("preset %s: %zu documents, %.2f MB in, %.1f%% smaller, %d not compressed\n",
              preset.c_str(), docs.size(), static_cast<double>(bytes) / 1e6,
              bytes == 0
                  ? 0.0
                  : 100.0 * (1.0 - static_cast<double>(out_bytes) / static_cast<double>(bytes)),
              failures);
  std::printf("throughput %.1f MB/s over %d rounds (%.3f s); peak memory %ld MB\n", mb / seconds,
              rounds, seconds, usage.ru_maxrss / 1024);
  return 0;
}
