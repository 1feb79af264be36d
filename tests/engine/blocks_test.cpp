/*
 * Tests the block stage of the engine: which tag passes RunPasses calls for given options and
 * block text, in what order, and where FindBlockStarts and SplitAndRunPasses cut a long text into
 * blocks. Recording passes fill a PassSet and append their names to a shared list. The fixture's
 * message pump appends "pump" to the same list, so one vector shows passes and pumps interleaved.
 * Each test sets options in the shared RunState, runs, and compares that list. TearDown resets the
 * pump and the RunState so no test sees another's settings.
 */
#include "blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_state.h"
#include "passes/tag_passes.h"
#include "platform/host.h"
#include "run_state.h"
#include "statistics.h"

namespace brevix {
namespace {

// What the recording passes saw, in order.
std::vector<std::string> calls;
// One entry per run of the quote-removal recorder. The split tests turn on only StripQuotes, whose
// pass runs on any block, so this vector gives the size of every block in order.
std::vector<size_t> block_sizes;

// Every recording pass funnels through here whatever its signature, so the order of names in calls
// is the order in which the engine called the passes.
template <const char* kName>
void Record(std::string& block) {
  calls.push_back(kName);
  // Builds a std::string so the texts are compared, not the pointers.
  if (std::string(kName) == "quote_removal") block_sizes.push_back(block.size());
}

// Fits the signature of the tag-renaming passes; the reading it is handed is ignored.
template <const char* kName>
void RecordRename(std::string& block, RenameReading&) {
  Record<kName>(block);
}

// Fits the entity pass's signature; the flag is ignored here, and TellsRawText further down
// records it instead.
template <const char* kName>
bool RecordEntities(std::string& block, bool) {
  Record<kName>(block);
  return false;
}

// Each name becomes a char array with static storage, which a const char* template argument
// requires, and its text is the string the recorder pushes.
#define PASS_NAME(n) constexpr char k_##n[] = #n;
PASS_NAME(quote_removal)
PASS_NAME(strong_to_b)
PASS_NAME(em_to_i)
PASS_NAME(cite_to_i)
PASS_NAME(address_to_i)
PASS_NAME(dfn_to_i)
PASS_NAME(code_to_tt)
PASS_NAME(samp_to_tt)
PASS_NAME(kbd_to_tt)
PASS_NAME(line_ends)
PASS_NAME(closing_p)
PASS_NAME(comments)
PASS_NAME(entities)
PASS_NAME(charset_alone)
PASS_NAME(colours)
PASS_NAME(empty_tags)
PASS_NAME(font_sizes)
PASS_NAME(meta_removal)
PASS_NAME(generator_meta)
PASS_NAME(doctype)
PASS_NAME(non_html)
PASS_NAME(closing_li)
PASS_NAME(join_lines)
PASS_NAME(space_removal)
PASS_NAME(squeeze_keywords)
PASS_NAME(wrap_lines)
PASS_NAME(blank_lines)
#undef PASS_NAME

const PassSet kRecording = {Record<k_quote_removal>,
                            RecordRename<k_strong_to_b>,
                            RecordRename<k_em_to_i>,
                            RecordRename<k_cite_to_i>,
                            RecordRename<k_address_to_i>,
                            RecordRename<k_dfn_to_i>,
                            RecordRename<k_code_to_tt>,
                            RecordRename<k_samp_to_tt>,
                            RecordRename<k_kbd_to_tt>,
                            Record<k_line_ends>,
                            Record<k_closing_p>,
                            Record<k_comments>,
                            RecordEntities<k_entities>,
                            Record<k_charset_alone>,
                            Record<k_colours>,
                            Record<k_empty_tags>,
                            Record<k_font_sizes>,
                            Record<k_meta_removal>,
                            Record<k_generator_meta>,
                            Record<k_doctype>,
                            Record<k_non_html>,
                            Record<k_closing_li>,
                            Record<k_join_lines>,
                            Record<k_space_removal>,
                            Record<k_squeeze_keywords>,
                            Record<k_wrap_lines>,
                            Record<k_blank_lines>};

// Every switch on, the level above 0.
CompressionOptions AllOn() {
  CompressionOptions o;
  // Walks pointers to members so each uint8_t switch is set by one statement. Because StripAllMeta
  // with StripGenerator, and OptimizeLines with StripBlankLines, are both on and the entity level
  // is above 0, the full sequence below leaves out generator_meta, blank_lines and charset_alone.
  for (uint8_t CompressionOptions::*flag :
       {&CompressionOptions::StripQuotes,    &CompressionOptions::STRONGtoB,
        &CompressionOptions::EMToI,          &CompressionOptions::CITEToI,
        &CompressionOptions::ADDRESSToI,     &CompressionOptions::DFNToI,
        &CompressionOptions::CODEToTT,       &CompressionOptions::SAMPToTT,
        &CompressionOptions::KBDToTT,        &CompressionOptions::CRLFToLF,
        &CompressionOptions::StripClosingP,  &CompressionOptions::StripComments,
        &CompressionOptions::UseISOTag,      &CompressionOptions::StandardColors,
        &CompressionOptions::StripEmpties,   &CompressionOptions::ShrinkFontTags,
        &CompressionOptions::StripAllMeta,   &CompressionOptions::StripGenerator,
        &CompressionOptions::NoDTD,          &CompressionOptions::StripNonHTML,
        &CompressionOptions::StripClosingLI, &CompressionOptions::OptimizeLines,
        &CompressionOptions::StripSpaces,    &CompressionOptions::StripBlankLines}) {
    o.*flag = 1;
  }
  // A level above 0 makes the entity pass run instead of charset_alone, as the gate cases show.
  o.StandardizeChars = 2;
  // The width that line optimisation copies into WrapWidth, per WrapWidthFollowsTheLineEnds.
  o.WordWrap = 80;
  return o;
}

class BlocksTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    calls.clear();
    block_sizes.clear();
    // The pump writes into the same list as the passes, so expectations can say between which
    // passes a pump ran. pumps_ counts pumps separately because RunOn clears calls.
    platform::SetMessagePump([this] {
      ++pumps_;
      calls.push_back("pump");
    });
  }
  void TearDown() override {
    // Clearing the hook and the shared RunState keeps this fixture's pump and options out of later
    // tests.
    platform::SetMessagePump({});
    State() = RunState{};
  }

  // The default block holds the trigger of every pass.
  std::vector<std::string> RunOn(const CompressionOptions& options,
                                 std::string block = kEveryTrigger,
                                 const PassSet& passes = kRecording) {
    // RunPasses reads the options from the shared RunState. calls is cleared afterwards so only
    // this run's calls are returned.
    State().options = options;
    calls.clear();
    RunPasses(block, passes);
    return calls;
  }

  // Each piece matches a trigger case in the skip test: the doctype, <html>, <meta, the comment,
  // </p>, <li> and &amp;, plus one tag for each rename pass.
  static constexpr const char* kEveryTrigger =
      "<!DOCTYPE html><html><head><meta name=x><!-- c --></head><p>x</p><ul><li>y</li></ul>"
      "<strong>a</strong><em>b</em><cite>c</cite><address>d</address><dfn>e</dfn>"
      "<code>f</code><samp>g</samp><kbd>h</kbd>&amp;";

  int pumps_ = 0;
};

using Calls = std::vector<std::string>;

// empty_tags runs on both sides of font_sizes. The seven pumps expected here against six with
// every switch off show that the pump count follows the options.
TEST_F(BlocksTest, FullSequenceInOrderWithItsPumps) {
  // Without this the list would hold only pass names, as the next test's first run shows.
  State().process_messages = true;
  EXPECT_EQ(RunOn(AllOn()),
            (Calls{"quote_removal",    "strong_to_b",  "em_to_i",    "cite_to_i",
                   "address_to_i",     "dfn_to_i",     "code_to_tt", "samp_to_tt",
                   "kbd_to_tt",        "line_ends",    "pump",       "closing_p",
                   "comments",         "pump",         "entities",   "pump",
                   "colours",          "pump",         "empty_tags", "font_sizes",
                   "empty_tags",       "meta_removal", "doctype",    "non_html",
                   "closing_li",       "pump",         "join_lines", "space_removal",
                   "squeeze_keywords", "pump",         "wrap_lines", "pump"}));
}

TEST_F(BlocksTest, EverythingOffRunsNoPassAndPumpsOnlyWhenAsked) {
  // With process_messages at its reset value, no options means no calls at all; turning it on
  // gives six pumps and still no pass.
  EXPECT_EQ(RunOn(CompressionOptions{}), Calls{});
  State().process_messages = true;
  EXPECT_EQ(RunOn(CompressionOptions{}), Calls(6, "pump"));
}

// Each case starts from default options, switches on only what it names, and lists exactly the
// passes that run on the full trigger block.
TEST_F(BlocksTest, GatesThatDependOnEachOther) {
  struct Case {
    const char* what;
    void (*set)(CompressionOptions&);
    Calls expected;
  };
  const std::vector<Case> cases = {
      {"one conversion alone", [](CompressionOptions& o) { o.CITEToI = 1; }, {"cite_to_i"}},
      {"entity level above 0 adds the charset itself",
       [](CompressionOptions& o) {
         // With a level above 0, the entity pass runs and charset_alone does not, even though
         // UseISOTag is on.
         o.StandardizeChars = 1;
         o.UseISOTag = 1;
       },
       {"entities"}},
      {"charset alone at level 0",
       [](CompressionOptions& o) { o.UseISOTag = 1; },
       {"charset_alone"}},
      {"empty tags twice around the font pass",
       [](CompressionOptions& o) { o.StripEmpties = 1; },
       {"empty_tags", "empty_tags"}},
      {"all META removal skips the generator pass",
       [](CompressionOptions& o) {
         // StripAllMeta wins: generator_meta is not called although its own switch is on.
         o.StripAllMeta = 1;
         o.StripGenerator = 1;
       },
       {"meta_removal"}},
      {"generator pass alone",
       [](CompressionOptions& o) { o.StripGenerator = 1; },
       {"generator_meta"}},
      {"line optimisation leaves out blank line removal",
       [](CompressionOptions& o) {
         // With OptimizeLines, join_lines and wrap_lines run and blank_lines does not, even with
         // WordWrap left at 0.
         o.OptimizeLines = 1;
         o.StripBlankLines = 1;
       },
       {"join_lines", "wrap_lines"}},
      {"spaces without line optimisation",
       [](CompressionOptions& o) {
         // Without line optimisation the blank-line pass runs, after space_removal and
         // squeeze_keywords.
         o.StripSpaces = 1;
         o.StripBlankLines = 1;
       },
       {"space_removal", "squeeze_keywords", "blank_lines"}},
  };
  // SCOPED_TRACE names the failing case; each case gets fresh default options.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompressionOptions options;
    c.set(options);
    EXPECT_EQ(RunOn(options), c.expected);
  }
}

// Text with no tag gives the passes that run on any block. Each case then adds one trigger and
// expects exactly its pass on top of those.
TEST_F(BlocksTest, PassesWithoutTheirTriggerInTheBlockAreSkipped) {
  const Calls always = {"quote_removal",    "line_ends",  "colours",    "empty_tags",
                        "font_sizes",       "empty_tags", "join_lines", "space_removal",
                        "squeeze_keywords", "wrap_lines"};
  EXPECT_EQ(RunOn(AllOn(), "plain text, no markup"), always);

  struct Case {
    const char* block;
    Calls extra;  // what runs besides the passes that always run
  };
  // Names count in any case and as the start of a longer name; a reading
  // that says too much only costs time.
  const std::vector<Case> cases = {
      {"<STRONG>x</STRONG>", {"strong_to_b"}},
      {"<Em>x</eM>", {"em_to_i"}},
      {"<kbd>x", {"kbd_to_tt"}},
      {"</p>", {"closing_p"}},
      {"<pre>", {"closing_p"}},
      {"<!-- x -->", {"comments"}},
      {"<comment></comment>", {"comments"}},
      {"a &amp; b", {"entities"}},
      {"<meta name=x>", {"meta_removal"}},
      {"<!doctype html>", {"doctype"}},
      {"<HTML>", {"non_html"}},
      {"<li>x</li>", {"closing_li"}},
  };
  // Which passes run, whatever their order (the full sequence test has it).
  const auto sorted = [](Calls c) {
    // Sorting both sides compares which passes ran, not their order. The duplicate empty_tags
    // survives sorting, so the count still matters.
    std::sort(c.begin(), c.end());
    return c;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    Calls expected = always;
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(sorted(RunOn(AllOn(), c.block)), sorted(expected));
  }
}

// Removes every empty comment, which may join a "<" before it to a name
// after it.
void DropEmptyComments(std::string& block) {
  // Records under the comments name so expected lists read as they do with the recorder.
  calls.push_back("comments");
  // Searching again from the start after each 7-character erase also removes an empty comment that
  // the previous erase formed.
  for (size_t at; (at = block.find("<!---->")) != std::string::npos;) block.erase(at, 7);
}

// "<<!---->meta name=x>" becomes "<meta name=x>" only after the comment pass, yet meta_removal
// runs. So triggers are checked against the block as earlier passes left it. "<<!---->span>"
// becomes "<span>", which triggers nothing else.
TEST_F(BlocksTest, ATriggerThatAPassMadeIsSeen) {
  PassSet passes = kRecording;
  passes.comments = DropEmptyComments;
  CompressionOptions options;
  options.StripComments = 1;
  options.StripAllMeta = 1;
  EXPECT_EQ(RunOn(options, "<<!---->meta name=x>", passes), (Calls{"comments", "meta_removal"}));
  EXPECT_EQ(RunOn(options, "<<!---->span>", passes), (Calls{"comments"}));
}

// Records what the entity pass is told about raw text in the block.
bool TellsRawText(std::string&, bool may_hold_raw_text) {
  calls.push_back(may_hold_raw_text ? "raw text" : "no raw text");
  return false;
}

// The entity pass is told that the block holds no raw text only where the
// reading is at hand and says so; where a pass ran since, it finds out
// itself.
TEST_F(BlocksTest, EntityPassIsToldOfRawTextByAFreshReading) {
  PassSet passes = kRecording;
  passes.comments = DropEmptyComments;
  passes.entities = TellsRawText;
  CompressionOptions options;
  options.StandardizeChars = 1;
  // Only the entity level is on, so no earlier pass reads the block, and the pass is told raw text
  // may be present.
  EXPECT_EQ(RunOn(options, "<em>a</em>&amp;", passes), (Calls{"raw text"})) << "never read";
  // From here every block holds <em>, so em_to_i runs before the entity pass, and the comment pass
  // runs too when the block has a comment.
  options.EMToI = 1;
  options.StripComments = 1;
  struct Case {
    const char* block;
    const char* told;
  };
  // em_to_i takes the reading by reference and the entity pass is still told "no raw text" after
  // it. Once the comment pass has run on "<!---->" or formed "<script>", the entity pass is told
  // "raw text".
  for (const Case& c : std::vector<Case>{
           {"<em>a</em>&amp;", "no raw text"},
           {"<em>a</em><STYLE>&amp;</style>", "raw text"},
           {"<em>a</em><xmp>&amp;", "raw text"},
           {"<em>a</em><!---->&amp;", "raw text"},
           {"<em>a</em><<!---->script>&amp;", "raw text"},
       }) {
    // The entity pass is the last enabled pass and pumps are off, so the last call is its report.
    EXPECT_EQ(RunOn(options, c.block, passes).back(), c.told) << c.block;
  }
}

TEST_F(BlocksTest, WrapWidthFollowsTheLineEnds) {
  CompressionOptions options;
  options.WordWrap = 80;
  options.WrapWidth = 7;
  RunOn(options);
  EXPECT_EQ(State().options.WrapWidth, 7) << "untouched without line optimisation";

  // Line optimisation rewrites WrapWidth from WordWrap: 80 stays 80 with LF line ends and becomes
  // 79 otherwise.
  options.OptimizeLines = 1;
  State().lf_mode = true;
  RunOn(options);
  EXPECT_EQ(State().options.WrapWidth, 80);
  State().lf_mode = false;
  RunOn(options);
  EXPECT_EQ(State().options.WrapWidth, 79) << "one column for the CR";
}

std::string Filler(size_t n) {
  return std::string(n, 'x');
}

// A block holds at most 65535 characters: 3+30000+3+35529 = 65535 needs no split, while 65536
// tagless characters fail. A tag counts only if it ends within the block's first 65535 characters.
// A <P> at 65533 ends at index 65535 and loses to the <DIV> at 200, while a <P> at 65532 ends at
// 65534 and wins. "<P>" beats "<P " which beats "<DIV", and the last of the best kind wins.
TEST_F(BlocksTest, SplitPoints) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    std::vector<size_t> starts;
  };
  // In the several-<P> case the <P> tags sit at 100, 60103 and 120106. The first window splits at
  // 60103, and the next window starts there and reaches 120106. In the DIV case the split falls
  // first at the <P> at 100; that <P> then starts the next window and no longer counts, so the
  // <DIV> at 65103 is taken.
  const std::vector<Case> cases = {
      {"65535 characters are one block", "<P>" + Filler(30000) + "<P>" + Filler(35529), true, {}},
      {"70000 characters split at their only <DIV",
       Filler(39999) + "<DIV>" + Filler(29996),
       true,
       {39999}},
      {"the last <P> wins over later <P and <DIV",
       Filler(100) + "<P>" + Filler(100) + "<P class=a>" + "<div>" + Filler(65381),
       true,
       {100}},
      {"<P followed by a blank when no <P>",
       Filler(100) + "<div>" + Filler(100) + "<p align=x>" + Filler(65484),
       true,
       {205}},
      {"lower case <p>", Filler(5000) + "<p>" + Filler(64997), true, {5000}},
      {"a tag must lie wholly in the window",
       Filler(200) + "<DIV>" + Filler(65328) + "<P>" + Filler(100),
       true,
       {200}},
      {"a tag that ends with the window counts",
       Filler(200) + "<DIV>" + Filler(65327) + "<P>" + Filler(100),
       true,
       {65532}},
      {"the last of several <P> in each window",
       Filler(100) + "<P>" + Filler(60000) + "<P>" + Filler(60000) + "<P>" + Filler(10000),
       true,
       {60103, 120106}},
      {"a <P> before the window is passed over for a <DIV in it",
       Filler(100) + "<P>" + Filler(65000) + "<DIV>" + Filler(10000),
       true,
       {100, 65103}},
      {"<PRE> and <P tab are no split tags",
       Filler(100) + "<PRE>" + Filler(100) + "<P\tx>" + Filler(69790),
       false,
       {}},
      {"no split tag in the first window", Filler(65536) + "<P>" + Filler(4461), false, {}},
      {"a <P> at the block's first character does not split it again",
       "<P>" + Filler(65600),
       false,
       {}},
      {"65536 characters need a split", Filler(65536), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Seeding with 12345 checks that FindBlockStarts clears the vector, on failure as well as
    // success; starts lists the offset of each block after the first.
    std::vector<size_t> starts{12345};
    EXPECT_EQ(FindBlockStarts(c.text, starts), c.ok);
    EXPECT_EQ(starts, c.starts);
  }
}

// The <DIV> at 39999 starts a second block of 30001 characters, and each block is recorded once.
// The recorders change nothing, so the joined text equals the input. The pumps are one besides six
// per block.
TEST_F(BlocksTest, SplitRunsEveryBlockByItselfAndJoinsThem) {
  State().options.StripQuotes = 1;
  State().process_messages = true;
  std::string text = Filler(39999) + "<DIV>" + Filler(29996);
  const std::string before = text;
  EXPECT_EQ(SplitAndRunPasses(text, kRecording), kOk);
  EXPECT_EQ(text, before);
  EXPECT_EQ(block_sizes, (std::vector<size_t>{39999, 30001}));
  EXPECT_EQ(pumps_, 1 + 2 * 6);
}

// No recording set is passed and both <strong> tags come out as <B>. The first block is 18+49982 =
// 50000 characters, ending just before the <P>, so each block is renamed and the results are
// joined.
TEST_F(BlocksTest, PassesChangeEachBlock) {
  State().options.STRONGtoB = 1;
  std::string text = "<strong>a</strong>" + Filler(49982) + "<P>" + Filler(19997) + "<strong>";
  EXPECT_EQ(SplitAndRunPasses(text), kOk);
  EXPECT_EQ(text, "<B>a</B>" + Filler(49982) + "<P>" + Filler(19997) + "<B>");
}

// The <P> at 60000 starts a second block of 80003 characters whose only <P> is its first
// character, so no split exists. Nothing runs and no pump fires, so the whole text is checked
// before any pass.
TEST_F(BlocksTest, NoSplitPointRunsNothingAndKeepsTheText) {
  State().options.StripQuotes = 1;
  State().process_messages = true;
  std::string text = Filler(60000) + "<P>" + Filler(80000);
  const std::string before = text;
  EXPECT_EQ(SplitAndRunPasses(text, kRecording), kNoSplitPoint);
  EXPECT_EQ(text, before);
  EXPECT_EQ(pumps_, 0);
  EXPECT_TRUE(calls.empty());
}

// Each chunk is 65003 characters, so each window that starts at a <P> reaches the next one, which
// ends 65006 characters in. That gives 300 blocks, so a count above 256 sets no limit here.
TEST_F(BlocksTest, MoreThan256BlocksAreSplitOn) {
  State().options.StripQuotes = 1;
  const std::string chunk = "<P>" + Filler(65000);
  std::string text;
  for (int i = 0; i < 300; ++i) text += chunk;
  const std::string before = text;
  EXPECT_EQ(SplitAndRunPasses(text, kRecording), kOk);
  EXPECT_EQ(block_sizes.size(), 300u);
  EXPECT_EQ(text, before);
}

}  // namespace
}  // namespace brevix
