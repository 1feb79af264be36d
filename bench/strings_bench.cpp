// The replace and search routines on one full block of 65535 characters
// with tens of thousands of matches, the worst that a pass hands them.

#include <benchmark/benchmark.h>

#include <string>

#include "shared/strings.h"

namespace {

constexpr size_t kBlockSize = 65535;

// "<p>" and "<P>" alternating: 21845 tags, all of them matches when case
// is folded.
std::string TagBlock() {
  std::string block;
  block.reserve(kBlockSize);
  for (size_t i = 0; block.size() + 3 <= kBlockSize; ++i) block += (i % 2 == 0) ? "<p>" : "<P>";
  return block;
}

void BM_ReplaceAll(benchmark::State& state) {
  const std::string block = TagBlock();
  int32_t count = 0;
  for (auto _ : state) {
    std::string s = block;
    count = wb::ReplaceAll(s, "<p>", "<br>");
    benchmark::DoNotOptimize(s.data());
  }
  state.counters["replacements"] = count;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_ReplaceAll);

void BM_ReplaceAllExCaseInsensitive(benchmark::State& state) {
  const std::string block = TagBlock();
  int32_t count = 0;
  for (auto _ : state) {
    std::string s = block;
    count = wb::ReplaceAllEx(s, "<p>", "<br>", true);
    benchmark::DoNotOptimize(s.data());
  }
  state.counters["replacements"] = count;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_ReplaceAllExCaseInsensitive);

// Steps through every match of a wildcard pattern, as the passes do.
void BM_InStrWildcard(benchmark::State& state) {
  const std::string block = TagBlock();
  int32_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (int32_t p = wb::InStr(block, "<?>", 1); p > 0; p = wb::InStr(block, "<?>", p + 1)) {
      ++matches;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = matches;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_InStrWildcard);

}  // namespace
