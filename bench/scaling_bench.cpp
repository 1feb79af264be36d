// How the engine's time grows with the input on shapes that once took time
// quadratic in their length: each shape is built at 1, 2 and 4 MB and
// compressed under the safe and the maximum preset, and the time per MB is
// printed next to the 4 MB time over the 1 MB time. Linear work shows a
// ratio near 4 (a 4 MB text no longer fits the caches, which adds some);
// a quadratic shape gives some 16. The check fails a shape above 5.
//
// Usage: scaling_bench [--rounds N] [SHAPE...]   (exit 1 when a ratio is above 5)

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "pipeline.h"
#include "presets.h"

namespace {

// A shape repeats `unit` after `head` up to the size asked for; a shape of
// two halves repeats `unit` for the first half and `second` for the rest.
struct Shape {
  const char* name;
  std::string_view head;
  std::string_view unit;
  std::string_view second;
};

constexpr Shape kShapes[] = {
    // Plain markup: the growth of linear work on this machine (caches,
    // page faults), to read the other ratios against. Every shape holds
    // "html>": a document without it is not read further.
    {"flat-tags", "<html><body>", "<p>x</p>", ""},
    // Escaped script text: every inner script once searched to the end for
    // the "-->" that would end it.
    {"escaped-script", "<html><script><!--", "<script></script>", ""},
    // Scripts of their own, each with escaped text that nothing ends: each
    // once searched the rest of the document for "-->".
    {"escaped-scripts", "<html>", "<script><!--</script>", ""},
    // Scripts in escaped text again and again, and no end tag: each once
    // searched the rest of the document for "</script".
    {"inner-scripts", "<html><script>", "<!--<script>-->", ""},
    // XML declarations without an end: the charset check once read each to
    // the end of the document.
    {"xml-declarations", "<html><head></head><body>", "<?xml encoding", ""},
    // Preformatted elements left open, then end tags of another kind: each
    // end tag once looked through every open element.
    {"pre-then-listing", "<html><body>", "<pre>", "</listing>"},
    // A sheet nested as deep as the size allows: once read by recursion.
    {"nested-sheet", "<html><head><style>", "@media x{", ""},
};

std::string Build(const Shape& shape, size_t size) {
  std::string doc(shape.head);
  doc.reserve(size + shape.unit.size() + shape.second.size());
  const size_t half = shape.second.empty() ? size : size / 2;
  while (doc.size() < half) doc += shape.unit;
  while (doc.size() < size) doc += shape.second;
  return doc;
}

bool SetPreset(uint8_t mode) {
  const std::filesystem::path settings =
      std::filesystem::temp_directory_path() / ("scaling-" + std::to_string(getpid()) + ".ini");
  int32_t error = 0;
  const bool ok = brevix::WriteSwitchTemplate(settings.string(), mode) &&
                  brevix::ReadCompressionParams(settings.string(), error);
  std::filesystem::remove(settings);
  return ok;
}

// The fastest of `rounds` compressions of `doc`, in seconds.
double Time(const std::string& doc, int rounds) {
  double fastest = 0;
  for (int r = 0; r < rounds; ++r) {
    std::string copy = doc;
    const auto start = std::chrono::steady_clock::now();
    brevix::RunDocumentPipeline(copy, "bench", "", true);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fastest = r == 0 ? seconds : std::min(fastest, seconds);
  }
  return fastest;
}

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process: otherwise every round maps each
  // large string anew, and the page faults of a 4 MB text outweigh the
  // engine's own growth.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  int rounds = 5;
  std::vector<std::string_view> only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      only.push_back(argv[i]);
    }
  }
  constexpr size_t kMb = 1000 * 1000;
  constexpr size_t kSizes[] = {1 * kMb, 2 * kMb, 4 * kMb};
  bool linear = true;
  std::printf("%-18s %-8s %10s %10s %10s %8s\n", "shape", "preset", "1 MB ms/MB", "2 MB ms/MB",
              "4 MB ms/MB", "4MB/1MB");
  for (const auto& [preset, mode] :
       {std::pair{"safe", uint8_t{2}}, std::pair{"maximum", uint8_t{3}}}) {
    if (!SetPreset(mode)) {
      std::fprintf(stderr, "cannot set up the options\n");
      return 2;
    }
    for (const Shape& shape : kShapes) {
      if (!only.empty() && std::find(only.begin(), only.end(), shape.name) == only.end()) continue;
      double seconds[std::size(kSizes)] = {};
      for (size_t s = 0; s < std::size(kSizes); ++s)
        seconds[s] = Time(Build(shape, kSizes[s]), rounds);
      const double ratio = seconds[0] > 0 ? seconds[2] / seconds[0] : 0;
      // Below a millisecond the clock tells little about the growth.
      const bool ok = ratio <= 5 || seconds[2] < 1e-3;
      linear = linear && ok;
      std::printf("%-18s %-8s %10.2f %10.2f %10.2f %7.1f%s\n", shape.name, preset, seconds[0] * 1e3,
                  seconds[1] * 1e3 / 2, seconds[2] * 1e3 / 4, ratio, ok ? "" : "  NOT LINEAR");
      std::fflush(stdout);
    }
  }
  return linear ? 0 : 1;
}
