#include "blocks.h"

#include "passes/passes.h"
#include "run_state.h"
#include "shared/strings.h"
#include "passes/tag_passes.h"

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
size_t SplitPoint(const std::string& text, size_t start, size_t window_end) {
  for (const char* tag : {"<P>", "<P ", "<DIV"}) {
    const int32_t at = wb::InStrRev(text, tag, -static_cast<int32_t>(window_end));
    if (at > 0 && static_cast<size_t>(at) > start) return static_cast<size_t>(at) - 1;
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

void RunPasses(std::string& block, const PassSet& passes) {
  RunState& run = Run();
  const CompressionOptions& o = run.options;
  bool meta_stripped = false;

  if (o.StripQuotes) passes.quote_removal(block);
  if (o.STRONGtoB) passes.strong_to_b(block);
  if (o.EMToI) passes.em_to_i(block);
  if (o.CITEToI) passes.cite_to_i(block);
  if (o.ADDRESSToI) passes.address_to_i(block);
  if (o.DFNToI) passes.dfn_to_i(block);
  if (o.CODEToTT) passes.code_to_tt(block);
  if (o.SAMPToTT) passes.samp_to_tt(block);
  if (o.KBDToTT) passes.kbd_to_tt(block);
  if (o.CRLFToLF) passes.line_ends(block);
  Pump();
  if (o.StripClosingP) passes.closing_p(block);
  if (o.StripComments) passes.comments(block);
  Pump();
  // The entity pass adds the charset declaration itself when it is asked for.
  if (o.StandardizeChars > 0) {
    passes.entities(block);
  } else if (o.UseISOTag) {
    passes.charset_alone(block);
  }
  Pump();
  if (o.StandardColors) passes.colours(block);
  Pump();
  if (o.StripEmpties) passes.empty_tags(block);
  if (o.ShrinkFontTags) passes.font_sizes(block);
  // Shrinking font tags can leave new empty elements behind.
  if (o.StripEmpties) passes.empty_tags(block);
  if (o.StripAllMeta) {
    passes.meta_removal(block);
    meta_stripped = true;
  }
  if (o.StripGenerator && !meta_stripped) passes.generator_meta(block);
  if (o.NoDTD) passes.doctype(block);
  if (o.StripNonHTML) passes.non_html(block);
  if (o.StripClosingLI) passes.closing_li(block);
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
