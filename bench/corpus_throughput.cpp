// Engine throughput over a folder of documents: every document is compressed
// in memory, in buffer mode, a number of rounds over, with a preset's
// options. Prints MB/s and the peak memory of the process; with --passes
// one more round times each pass and prints what each costs.
//
// Usage: corpus_throughput --preset safe|maximum|off [--rounds N] [--passes] FOLDER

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
#include <utility>
#include <vector>

#include "blocks.h"
#include "options.h"
#include "pipeline.h"
#include "presets.h"
#include "run_state.h"

namespace {

// Prints the usage line to standard error and returns 2, which main passes on as the exit status
// when the preset is unknown or no folder is given.
int Usage() {
  std::fprintf(stderr,
               "usage: corpus_throughput --preset safe|maximum|off [--rounds N] [--passes] "
               "FOLDER\n");
  return 2;
}

// Each pass of the sequence by name, and the time it took in the timed round.
// A rename names its entry in `rename_member`, the entity pass in
// `entities_member`, every other pass in `member`.
struct TimedPass {
  // Each constructor fills exactly one of the three member pointers and leaves the other two null.
  // The type of the pointer in each brace entry of g_timed picks the constructor, and Time<I>
  // relies on that single non-null slot to know which kind of pass to wrap.
  TimedPass(const char* n, brevix::BlockPass brevix::PassSet::*m) : name(n), member(m) {}
  TimedPass(const char* n, brevix::RenamePass brevix::PassSet::*m) : name(n), rename_member(m) {}
  TimedPass(const char* n, brevix::EntitiesPass brevix::PassSet::*m)
      : name(n), entities_member(m) {}
  const char* name;
  brevix::BlockPass brevix::PassSet::*member = nullptr;
  brevix::RenamePass brevix::PassSet::*rename_member = nullptr;
  brevix::EntitiesPass brevix::PassSet::*entities_member = nullptr;
  // The pass that Time<I> took from the set before replacing it. Only the slot matching the
  // non-null member pointer is ever filled, and the wrapper calls through it.
  brevix::BlockPass engine = nullptr;
  brevix::RenamePass rename_engine = nullptr;
  brevix::EntitiesPass entities_engine = nullptr;
  // Both totals add up over every call in the timed round and are never reset, so a second timed
  // round in the same process would add to the first.
  double seconds = 0;
  long calls = 0;
};

TimedPass g_timed[] = {
    {"quote_removal", &brevix::PassSet::quote_removal},
    {"strong_to_b", &brevix::PassSet::strong_to_b},
    {"em_to_i", &brevix::PassSet::em_to_i},
    {"cite_to_i", &brevix::PassSet::cite_to_i},
    {"address_to_i", &brevix::PassSet::address_to_i},
    {"dfn_to_i", &brevix::PassSet::dfn_to_i},
    {"code_to_tt", &brevix::PassSet::code_to_tt},
    {"samp_to_tt", &brevix::PassSet::samp_to_tt},
    {"kbd_to_tt", &brevix::PassSet::kbd_to_tt},
    {"line_ends", &brevix::PassSet::line_ends},
    {"closing_p", &brevix::PassSet::closing_p},
    {"comments", &brevix::PassSet::comments},
    {"entities", &brevix::PassSet::entities},
    {"charset_alone", &brevix::PassSet::charset_alone},
    {"colours", &brevix::PassSet::colours},
    {"empty_tags", &brevix::PassSet::empty_tags},
    {"font_sizes", &brevix::PassSet::font_sizes},
    {"meta_removal", &brevix::PassSet::meta_removal},
    {"generator_meta", &brevix::PassSet::generator_meta},
    {"doctype", &brevix::PassSet::doctype},
    {"non_html", &brevix::PassSet::non_html},
    {"closing_li", &brevix::PassSet::closing_li},
    {"join_lines", &brevix::PassSet::join_lines},
    {"space_removal", &brevix::PassSet::space_removal},
    {"squeeze_keywords", &brevix::PassSet::squeeze_keywords},
    {"wrap_lines", &brevix::PassSet::wrap_lines},
    {"blank_lines", &brevix::PassSet::blank_lines},
};
// Derived from the array, so the index sequence always covers every row: 27 entries give Time<0>
// through Time<26>, and a new entry needs no other change.
constexpr size_t kTimedCount = sizeof g_timed / sizeof g_timed[0];

// Times one call with the monotonic steady clock, then adds the elapsed seconds and one call to
// row I. The lambda's own call cost is counted as part of the pass.
template <size_t I, typename Run>
void Timed(Run&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  g_timed[I].seconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_timed[I].calls += 1;
}

// There is one instantiation per index because PassSet holds plain function pointers, which carry
// no state; the index fixed at compile time is the only way the wrapper can reach its row.
template <size_t I>
void TimedRun(std::string& block) {
  Timed<I>([&] { g_timed[I].engine(block); });
}

// The shared RenameReading goes to the saved pass unchanged, so renames behave as they would
// untimed.
template <size_t I>
void TimedRename(std::string& block, brevix::RenameReading& shared) {
  Timed<I>([&] { g_timed[I].rename_engine(block, shared); });
}

// Returns whatever the saved entities pass returns, so the pipeline sees the same result as
// without timing.
template <size_t I>
bool TimedEntities(std::string& block, bool may_hold_raw_text) {
  bool added = false;
  Timed<I>([&] { added = g_timed[I].entities_engine(block, may_hold_raw_text); });
  return added;
}

// The current pointer is saved before it is overwritten. Reversing the two steps would make the
// wrapper call itself. The entity and rename slots are tested first; any other row is a plain
// block pass.
template <size_t I>
void Time(brevix::PassSet& set) {
  TimedPass& t = g_timed[I];
  if (t.entities_member != nullptr) {
    t.entities_engine = set.*(t.entities_member);
    set.*(t.entities_member) = &TimedEntities<I>;
  } else if (t.rename_member != nullptr) {
    t.rename_engine = set.*(t.rename_member);
    set.*(t.rename_member) = &TimedRename<I>;
  } else {
    t.engine = set.*(t.member);
    set.*(t.member) = &TimedRun<I>;
  }
}

// The fold calls Time<0> through Time<N-1> in turn on one fresh engine set, so every row wraps a
// pass of that same set.
template <size_t... I>
brevix::PassSet TimedPasses(std::index_sequence<I...>) {
  brevix::PassSet set = brevix::EnginePasses();
  (Time<I>(set), ...);
  return set;
}

// One more round with every pass timed: what each pass costs, and what the
// rest of the document's way (reading, regions, splitting) costs.
void PrintPassTable(const std::vector<std::string>& docs) {
  // Each document is copied first because the pipeline rewrites it in place. The total spans the
  // whole round, so it includes the work done outside the passes.
  const brevix::PassSet timed = TimedPasses(std::make_index_sequence<kTimedCount>());
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& d : docs) {
    std::string doc = d;
    brevix::RunDocumentPipeline(doc, "bench", "", true, timed);
  }
  const double total =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Passes never called stay out of the table but still add their zero to the sum. Rows are sorted
  // with the slowest first.
  std::vector<const TimedPass*> rows;
  double passes = 0;
  for (const TimedPass& t : g_timed) {
    passes += t.seconds;
    if (t.calls > 0) rows.push_back(&t);
  }
  std::sort(rows.begin(), rows.end(),
            [](const TimedPass* a, const TimedPass* b) { return a->seconds > b->seconds; });
  // Share is a pass's time over the whole round. The outside row is the remainder: a 200 ms round
  // with 150 ms in passes shows 50 ms, 25.0%.
  std::printf("%-18s %8s %9s %6s\n", "pass", "calls", "ms", "share");
  for (const TimedPass* t : rows)
    std::printf("%-18s %8ld %9.2f %5.1f%%\n", t->name, t->calls, t->seconds * 1e3,
                100.0 * t->seconds / total);
  std::printf("%-18s %8s %9.2f %5.1f%%\n", "(outside passes)", "", (total - passes) * 1e3,
              100.0 * (total - passes) / total);
  std::printf("%-18s %8s %9.2f\n", "(one round)", "", total * 1e3);
}

// Takes regular files whose extension starts with ".htm" (".htm" and ".html" alike), compared
// case-sensitively. Sorting makes the order the same on every run. Binary reads keep each file's
// bytes exactly.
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

// Any argument that is not a recognised option becomes the folder, and a later one replaces an
// earlier one.
int main(int argc, char** argv) {
  std::string preset;
  int rounds = 5;
  bool pass_table = false;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    // A value atoi cannot read gives 0, which is raised to 1 round.
    if (std::strcmp(argv[i], "--preset") == 0 && i + 1 < argc)
      preset = argv[++i];
    else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--passes") == 0)
      pass_table = true;
    else
      folder = argv[i];
  }
  // The preset names map to 1, 2 and 3 for WriteSwitchTemplate; 0 marks an unknown or missing
  // preset.
  const uint8_t mode = preset == "off" ? 1 : preset == "safe" ? 2 : preset == "maximum" ? 3 : 0;
  if (mode == 0 || folder.empty()) return Usage();

  // The options come from a preset written to a scratch settings file, as
  // the program would have them.
  const std::filesystem::path settings =
      std::filesystem::temp_directory_path() / ("throughput-" + std::to_string(getpid()) + ".ini");
  // The scratch file name carries the process id so that runs at the same time use different
  // files. The error code is filled in by ReadCompressionParams but is not printed.
  int32_t error = 0;
  if (!brevix::WriteSwitchTemplate(settings.string(), mode) ||
      !brevix::ReadCompressionParams(settings.string(), error)) {
    std::fprintf(stderr, "cannot set up the options\n");
    return 1;
  }
  std::filesystem::remove(settings);

  // The input size, summed once, is the numerator of every MB/s figure.
  const std::vector<std::string> docs = LoadDocuments(folder);
  size_t bytes = 0;
  for (const std::string& d : docs) bytes += d.size();

  // The fastest round is the figure: on a shared machine the other rounds
  // measure the other work as well. The mean over all rounds comes with it.
  size_t out_bytes = 0;
  // These counts are reset at the start of each round, so the printed size and failure figures
  // come from the last round alone.
  int failures = 0;
  double fastest = 0;
  double seconds = 0;
  for (int r = 0; r < rounds; ++r) {
    out_bytes = 0;
    failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& d : docs) {
      std::string doc = d;
      // A nonzero last_error in the run state after the call counts the document as not
      // compressed, yet its size after the call is still added to out_bytes.
      brevix::RunDocumentPipeline(doc, "bench", "", true);
      if (brevix::Run().last_error != 0) ++failures;
      out_bytes += doc.size();
    }
    const double round =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Rounds of 0.50, 0.42 and 0.45 s give a fastest of 0.42 s. The mean rate is mb * 3 / 1.37.
    fastest = r == 0 ? round : std::min(fastest, round);
    seconds += round;
  }

  // On Linux ru_maxrss is in kilobytes, hence the division by 1024. It covers the whole process,
  // loaded documents included.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double mb = static_cast<double>(bytes) / 1e6;
  // Size reduction is 1 - out/in, so 10 MB in and 7 MB out prints 30.0%. Empty input prints 0
  // rather than dividing by zero.
  std::printf("preset %s: %zu documents, %.2f MB in, %.1f%% smaller, %d not compressed\n",
              preset.c_str(), docs.size(), static_cast<double>(bytes) / 1e6,
              bytes == 0
                  ? 0.0
                  : 100.0 * (1.0 - static_cast<double>(out_bytes) / static_cast<double>(bytes)),
              failures);
  std::printf(
      "throughput %.1f MB/s fastest of %d rounds (mean %.1f MB/s, %.3f s); peak memory %ld MB\n",
      mb / fastest, rounds, mb * rounds / seconds, seconds, usage.ru_maxrss / 1024);
  // The pass table runs only after the figures above are printed, so its wrapper cost never enters
  // them.
  if (pass_table) PrintPassTable(docs);
  return 0;
}
