#include "blocks.h"

#include <string.h>

#include "passes/block_reading.h"
#include "passes/passes.h"
#include "passes/tag_passes.h"
#include "passes/tag_scan.h"
#include "run_state.h"
#include "shared/strings.h"

namespace brevix {

namespace {

void CharsetAlone(std::string& block) {
  InsertCharsetMeta(block, true);
}

// The caller's messages run between the longer steps when it asks for it.
void Pump() {
  if (Run().process_messages) YieldToHost();
}

// The last split tag that lies wholly within the window ending at the
// 1-based position `window_end` and begins after the 1-based `start`, as a
// 0-based index; 0 when there is none. Split tags in order of preference.
// Only the window is searched: a tag before it would not be taken, and
// searching back to the text's start for each window would make a long
// document cost the square of its length.
size_t SplitPoint(const std::string& text, size_t start, size_t window_end) {
  for (std::string_view tag : {"<p>", "<p ", "<div"}) {
    if (window_end < tag.size()) continue;
    // 0-based: a match at `at` > start - 1, ending at or before window_end.
    for (size_t at = window_end - tag.size() + 1; at-- > start;) {
      const void* lt = memrchr(text.data() + start, '<', at + 1 - start);
      if (lt == nullptr) break;
      at = static_cast<size_t>(static_cast<const char*>(lt) - text.data());
      if (MatchesNoCase(text, at, tag)) return at;
    }
  }
  return 0;
}

}  // namespace

const PassSet& EnginePasses() {
  static const PassSet passes = {
      QuoteRemovalPass, StrongToB,          EmToI,           CiteToI,           AddressToI,
      DfnToI,           CodeToTT,           SampToTT,        KbdToTT,           LineEndPass,
      RemoveClosingP,   CommentRemovalPass, EntityPass,      CharsetAlone,      ColourPass,
      EmptyTagPass,     FontSizePass,       MetaRemovalPass, GeneratorMetaPass, DoctypePass,
      NonHtmlPass,      RemoveClosingLI,    JoinLines,       SpaceRemovalPass,  SqueezeKeywords,
      WrapLines,        BlankLinePass};
  return passes;
}

bool FindBlockStarts(const std::string& text, std::vector<size_t>& starts) {
  starts.clear();
  // Positions here are 1-based, as the window rule counts them.
  const size_t length = text.size();
  size_t start = 1;
  while (start + kBlockSize < length) {
    const size_t split = SplitPoint(text, start, start + kBlockSize);
    if (split == 0) {
      starts.clear();
      return false;
    }
    starts.push_back(split);
    start = split + 1;
  }
  return true;
}

int32_t SplitAndRunPasses(std::string& text, const PassSet& passes) {
  std::vector<size_t> starts;
  if (!FindBlockStarts(text, starts)) return kNoSplitPoint;
  Pump();
  if (starts.empty()) {
    RunPasses(text, passes);
    return kOk;
  }
  // Only a block's length is limited (kBlockSize); the number of blocks is
  // not, so a long document is split as far as it needs and still
  // compressed whole.
  std::string joined;
  joined.reserve(text.size());
  size_t begin = 0;
  starts.push_back(text.size());
  for (size_t end : starts) {
    std::string block = text.substr(begin, end - begin);
    RunPasses(block, passes);
    joined += block;
    begin = end;
  }
  text.swap(joined);
  return kOk;
}

namespace {

// The block's reading, made when a pass first asks. A pass that ran may
// have changed what it found, but only where the reading says "absent"
// does that matter: a name it holds at worst runs a pass that finds
// nothing. So the block is read again only then.
class Triggers {
 public:
  explicit Triggers(const std::string& block) : block_(block) {}

  bool Holds(TagName name) {
    return Ask([&] { return reading_.Holds(name); });
  }
  bool HoldsComment() {
    return Ask([&] { return reading_.HoldsComment(); });
  }
  bool HoldsDeclaration() {
    return Ask([&] { return reading_.HoldsDeclaration(); });
  }
  // Holds() where the reading is at hand; true where it would have to be
  // read first, for a pass that can find out itself at no greater cost.
  bool MayHold(TagName name) const { return !(read_ && fresh_) || reading_.Holds(name); }
  // A pass ran: removing text can join a "<" to a name that follows.
  void Changed() { fresh_ = false; }

 private:
  template <typename Question>
  bool Ask(Question&& question) {
    if (read_ && question()) return true;
    if (fresh_) return false;
    reading_.Read(block_);
    read_ = fresh_ = true;
    return question();
  }

  const std::string& block_;
  BlockReading reading_;
  bool read_ = false;
  bool fresh_ = false;
};

}  // namespace

void RunPasses(std::string& block, const PassSet& passes) {
  RunState& run = Run();
  const CompressionOptions& o = run.options;
  bool meta_stripped = false;
  Triggers triggers(block);

  // Each pass below runs only where its trigger is in the block: without
  // it the pass would leave the block, and its statistics, as they are.
  auto run_pass = [&](BlockPass pass) {
    pass(block);
    triggers.Changed();
  };
  // A renamed tag keeps its place and its neighbours, so the reading stays
  // true for every name but the renamed one, which no later pass looks for.
  // The renames share one reading of the block's tags.
  RenameReading reading;
  auto rename = [&](bool option, TagName name, RenamePass pass) {
    if (option && triggers.Holds(name)) pass(block, reading);
  };

  if (o.StripQuotes) run_pass(passes.quote_removal);
  rename(o.STRONGtoB, TagName::kStrong, passes.strong_to_b);
  rename(o.EMToI, TagName::kEm, passes.em_to_i);
  rename(o.CITEToI, TagName::kCite, passes.cite_to_i);
  rename(o.ADDRESSToI, TagName::kAddress, passes.address_to_i);
  rename(o.DFNToI, TagName::kDfn, passes.dfn_to_i);
  rename(o.CODEToTT, TagName::kCode, passes.code_to_tt);
  rename(o.SAMPToTT, TagName::kSamp, passes.samp_to_tt);
  rename(o.KBDToTT, TagName::kKbd, passes.kbd_to_tt);
  // Line ends lose only a CR before their LF, which joins nothing to a "<".
  if (o.CRLFToLF) passes.line_ends(block);
  Pump();
  if (o.StripClosingP && triggers.Holds(TagName::kP)) run_pass(passes.closing_p);
  if (o.StripComments && (triggers.HoldsComment() || triggers.Holds(TagName::kComment))) {
    run_pass(passes.comments);
  }
  Pump();
  // The entity pass adds the charset declaration itself when it is asked for.
  if (o.StandardizeChars > 0) {
    if (block.find('&') != std::string::npos) {
      // An entity becomes another entity, which leaves every tag start as
      // it was; the charset declaration adds a tag.
      if (passes.entities(block, triggers.MayHold(TagName::kRawText))) triggers.Changed();
    }
  } else if (o.UseISOTag) {
    if (triggers.Holds(TagName::kHead) || triggers.Holds(TagName::kHtml)) {
      run_pass(passes.charset_alone);
    }
  }
  Pump();
  if (o.StandardColors) run_pass(passes.colours);
  Pump();
  if (o.StripEmpties) run_pass(passes.empty_tags);
  if (o.ShrinkFontTags) run_pass(passes.font_sizes);
  // Shrinking font tags can leave new empty elements behind.
  if (o.StripEmpties && !run.empties_settled) run_pass(passes.empty_tags);
  if (o.StripAllMeta) {
    if (triggers.Holds(TagName::kMeta)) run_pass(passes.meta_removal);
    meta_stripped = true;
  }
  if (o.StripGenerator && !meta_stripped && triggers.Holds(TagName::kMeta)) {
    run_pass(passes.generator_meta);
  }
  if (o.NoDTD && triggers.HoldsDeclaration()) run_pass(passes.doctype);
  if (o.StripNonHTML && triggers.Holds(TagName::kHtml)) run_pass(passes.non_html);
  if (o.StripClosingLI && triggers.Holds(TagName::kLi)) run_pass(passes.closing_li);
  Pump();
  if (o.OptimizeLines) {
    // With CR LF line ends one column is left for the CR.
    run.options.WrapWidth =
        run.lf_mode ? o.WordWrap : static_cast<uint16_t>(o.WordWrap > 0 ? o.WordWrap - 1 : 0);
    passes.join_lines(block);
    if (o.StripSpaces) {
      passes.space_removal(block);
      passes.squeeze_keywords(block);
    }
    Pump();
    passes.wrap_lines(block);
  } else {
    if (o.StripSpaces) {
      passes.space_removal(block);
      passes.squeeze_keywords(block);
    }
    if (o.StripBlankLines) passes.blank_lines(block);
  }
  Pump();
}

}  // namespace brevix
