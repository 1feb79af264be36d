// Script, ASP and style block optimisation on single-line blocks of 256 KB
// and 1 MB with every step on: the time per byte must not grow with the
// block (one line means the per-line state never resets).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "block_optimizers.h"
#include "passes/passes.h"
#include "run_state.h"

namespace {

// Resets the global run state to its defaults, then turns on every script, ASP, style, comment,
// line and space step. Each benchmark therefore starts from the same state, whatever ran before
// it.
void AllStepsOn() {
  brevix::RunState& run = brevix::Run();
  run = brevix::RunState{};
  run.lf_mode = true;
  run.statistics_on = true;
  brevix::CompressionOptions& o = run.options;
  o.OptimizeScripts = o.ScriptSpaces = o.ScriptComments = o.ScriptLines = o.ScriptEOLs = 1;
  o.ASPBlocks = o.OptimizeStyleSheets = 1;
  o.StripComments = o.OptimizeLines = o.StripSpaces = o.CRLFToLF = 1;
  o.WrapWidth = 254;
}

// Appends whole units until the size is reached, so the result can overshoot by less than one
// unit. The reserve covers that overshoot.
std::string Repeat(std::string_view unit, size_t size) {
  std::string s;
  s.reserve(size + unit.size());
  while (s.size() < size) s += unit;
  return s;
}

// The copy is made inside the loop because the optimisers change the string in place, so each
// iteration's time includes one copy. The complexity N is the block size that Complexity() fits
// the timings against.
void RunOn(benchmark::State& state, const std::string& block, void (*optimize)(std::string&)) {
  AllStepsOn();
  for (auto _ : state) {
    std::string copy = block;
    optimize(copy);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
  state.SetComplexityN(static_cast<int64_t>(block.size()));
}

// Strings, a regular expression, comments, operators and tabs, all on one line.
void BM_JavaScriptLine(benchmark::State& state) {
  const std::string code = Repeat(
      "var a = b / c;\tif (x == 1) { f('s//', \"t/*\") } /* c */ r = /x\\/y/g; u = `t ${v}`; ",
      static_cast<size_t>(state.range(0)));
  RunOn(state, "<script language=\"JavaScript\">" + code + "// end</script>",
        brevix::OptimizeScriptBlock);
}
// A multiplier of 4 over this range gives exactly two sizes, 262144 and 1048576 bytes.
BENCHMARK(BM_JavaScriptLine)->RangeMultiplier(4)->Range(256 << 10, 1 << 20)->Complexity();

// Every "/" stands where a regular expression may start and none closes.
void BM_JavaScriptOpenRegexes(benchmark::State& state) {
  // No regular expression ever closes, so any search for a closing "/" runs on to the end of the
  // one line.
  const std::string code = Repeat("x = (/ 2, [/ 3; ", static_cast<size_t>(state.range(0)));
  RunOn(state, "<script type=\"text/javascript\">" + code + "</script>",
        brevix::OptimizeScriptBlock);
}
BENCHMARK(BM_JavaScriptOpenRegexes)->RangeMultiplier(4)->Range(256 << 10, 1 << 20)->Complexity();

// Colon-separated statements and quoted operators, so the string handling and the operator
// handling both run on every unit.
void BM_VbScriptLine(benchmark::State& state) {
  const std::string code = Repeat("x = a + b : y = \"s + t\" & z : If (a <> b) Then c = 1 : ",
                                  static_cast<size_t>(state.range(0)));
  RunOn(state, "<script language=\"VBScript\">" + code + "' end</script>",
        brevix::OptimizeScriptBlock);
}
BENCHMARK(BM_VbScriptLine)->RangeMultiplier(4)->Range(256 << 10, 1 << 20)->Complexity();

// The content is passed without any delimiters, so the whole block counts as ASP code.
void BM_AspContentLine(benchmark::State& state) {
  RunOn(state, Repeat(" Dim a : a = \"x\" & b : REM c : ", static_cast<size_t>(state.range(0))),
        brevix::OptimizeAspBlock);
}
BENCHMARK(BM_AspContentLine)->RangeMultiplier(4)->Range(256 << 10, 1 << 20)->Complexity();

void BM_StyleLine(benchmark::State& state) {
  const std::string sheet =
      Repeat("P.a  :first-child { color : red ; background : url(data:x;y) } /* c */ ",
             static_cast<size_t>(state.range(0)));
  RunOn(state, "<style type=\"text/css\">" + sheet + "</style>", brevix::OptimizeStyleBlock);
}
BENCHMARK(BM_StyleLine)->RangeMultiplier(4)->Range(256 << 10, 1 << 20)->Complexity();

// Unlike the others, this input holds newlines: each unit has one inline block and one multi-line
// block.
void BM_AspDelimiters(benchmark::State& state) {
  const std::string doc =
      Repeat("<p>a <% x %> b <%\nDim y\n%> c</p>\n", static_cast<size_t>(state.range(0)));
  RunOn(state, doc, brevix::CompressAspDelimiters);
}
BENCHMARK(BM_AspDelimiters)->RangeMultiplier(4)->Range(256 << 10, 1 << 20)->Complexity();

}  // namespace
