// Character entities and the charset declaration.

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "html_elements.h"
#include "pass_saving.h"
#include "passes.h"
#include "run_state.h"
#include "statistics.h"
#include "tag_passes.h"
#include "tag_scan.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr int kEntityCategory = 13;

constexpr std::string_view kCharsetMeta =
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">";

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

struct Entity {
  std::string_view named;
  std::string_view numeric;
};

// Latin-1 names whose numeric reference is shorter; every other name stays.
constexpr Entity kNamedEntities[] = {
    {"&trade;", "&#153;"},  {"&iexcl;", "&#161;"},  {"&pound;", "&#163;"},  {"&curren;", "&#164;"},
    {"&brvbar;", "&#166;"}, {"&laquo;", "&#171;"},  {"&plusmn;", "&#177;"}, {"&acute;", "&#180;"},
    {"&micro;", "&#181;"},  {"&middot;", "&#183;"}, {"&cedil;", "&#184;"},  {"&raquo;", "&#187;"},
    {"&frac14;", "&#188;"}, {"&frac12;", "&#189;"}, {"&frac34;", "&#190;"}, {"&iquest;", "&#191;"},
    {"&Aacute;", "&#193;"}, {"&Agrave;", "&#192;"}, {"&Atilde;", "&#195;"}, {"&Aring;", "&#197;"},
    {"&AElig;", "&#198;"},  {"&Ccedil;", "&#199;"}, {"&Eacute;", "&#201;"}, {"&Egrave;", "&#200;"},
    {"&Ecirc;", "&#202;"},  {"&Iacute;", "&#205;"}, {"&Igrave;", "&#204;"}, {"&Icirc;", "&#206;"},
    {"&Ntilde;", "&#209;"}, {"&Oacute;", "&#211;"}, {"&Ograve;", "&#210;"}, {"&Ocirc;", "&#212;"},
    {"&Otilde;", "&#213;"}, {"&Oslash;", "&#216;"}, {"&Uacute;", "&#218;"}, {"&Ugrave;", "&#217;"},
    {"&Ucirc;", "&#219;"},  {"&Yacute;", "&#221;"}, {"&THORN;", "&#222;"},  {"&szlig;", "&#223;"},
    {"&aacute;", "&#225;"}, {"&agrave;", "&#224;"}, {"&acirc;", "&#226;"},  {"&atilde;", "&#227;"},
    {"&aring;", "&#229;"},  {"&aelig;", "&#230;"},  {"&ccedil;", "&#231;"}, {"&eacute;", "&#233;"},
    {"&egrave;", "&#232;"}, {"&ecirc;", "&#234;"},  {"&iacute;", "&#237;"}, {"&igrave;", "&#236;"},
    {"&icirc;", "&#238;"},  {"&ntilde;", "&#241;"}, {"&oacute;", "&#243;"}, {"&ograve;", "&#242;"},
    {"&ocirc;", "&#244;"},  {"&otilde;", "&#245;"}, {"&oslash;", "&#248;"}, {"&uacute;", "&#250;"},
    {"&ugrave;", "&#249;"}, {"&ucirc;", "&#251;"},  {"&yacute;", "&#253;"}, {"&thorn;", "&#254;"}};
static_assert(sizeof(kNamedEntities) / sizeof(kNamedEntities[0]) == 64);

// The name of an entity, between "&" and ";".
constexpr std::string_view NameOf(std::string_view entity) {
  return entity.substr(1, entity.size() - 2);
}

// The table's indexes in the order of the names, for a binary search.
constexpr auto kByName = [] {
  std::array<uint8_t, std::size(kNamedEntities)> order{};
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint8_t>(i);
  std::sort(order.begin(), order.end(), [](uint8_t a, uint8_t b) {
    return NameOf(kNamedEntities[a].named) < NameOf(kNamedEntities[b].named);
  });
  return order;
}();
constexpr size_t kLongestName = 6;
constexpr size_t kShortestName = 4;  // "nbsp", "quot"
static_assert(std::all_of(std::begin(kNamedEntities), std::end(kNamedEntities),
                          [](const Entity& e) { return NameOf(e.named).size() >= kShortestName; }));

// The first letters of the names replaced: most "&" in a page ("&amp;",
// "&#...;", "&copy;") fail this test at once.
constexpr auto kFirstLetters = [] {
  std::array<bool, 256> first{};
  for (const Entity& e : kNamedEntities) first[static_cast<unsigned char>(e.named[1])] = true;
  for (char c : {'n', 'q', 'T'}) first[static_cast<unsigned char>(c)] = true;
  return first;
}();
static_assert(std::all_of(std::begin(kNamedEntities), std::end(kNamedEntities),
                          [](const Entity& e) { return NameOf(e.named).size() <= kLongestName; }));

// The replacement for the entity at `at`, or an empty view; `length` gets
// the length of the entity replaced.
std::string_view Replacement(std::string_view text, size_t at, uint8_t level, size_t& length) {
  // Every name replaced runs from "&" to the first ";" after it.
  const size_t limit = std::min(text.size(), at + kLongestName + 2);
  size_t semicolon = at + 1;
  while (semicolon < limit && text[semicolon] != ';') ++semicolon;
  if (semicolon >= limit) return {};
  const std::string_view name = text.substr(at + 1, semicolon - at - 1);
  if (name.size() < kShortestName || !kFirstLetters[static_cast<unsigned char>(name[0])]) return {};
  length = name.size() + 2;
  if (level != 3 && level != 4 && name == "nbsp") return "&#32;";
  // The numeric form keeps the quotation mark the page shows.
  if (level != 2 && level != 4 && name == "quot") return "&#34;";
  if (level == 5) return {};
  // Browsers know the trade mark only as "&trade;" and "&TRADE;"; a name in
  // mixed case shows as written and so stays.
  if (name == "TRADE") return "&#153;";
  const auto it = std::lower_bound(
      kByName.begin(), kByName.end(), name,
      [](uint8_t i, std::string_view n) { return NameOf(kNamedEntities[i].named) < n; });
  if (it != kByName.end() && NameOf(kNamedEntities[*it].named) == name) {
    return kNamedEntities[*it].numeric;
  }
  return {};
}

// The first "<name" (as `lower_start` gives it) whose name does not go on in
// a longer one, such as "<header"; an unfinished tag at the end counts.
size_t FindStartTag(std::string_view text, std::string_view lower_start) {
  for (size_t at = SearchNoCase(text, lower_start); at != kNone;
       at = SearchNoCase(text, lower_start, at + 1)) {
    const size_t end = at + lower_start.size();
    if (end == text.size() || !IsAsciiAlnum(text[end])) return at;
  }
  return kNone;
}

// Whether the text declares a charset: "charset=" or "charset =".
bool DeclaresCharset(std::string_view text) {
  constexpr std::string_view kCharset = "charset";
  for (size_t at = SearchNoCase(text, kCharset); at != kNone;
       at = SearchNoCase(text, kCharset, at + 1)) {
    const std::string_view rest = text.substr(at + kCharset.size());
    if (rest.starts_with('=') || rest.starts_with(" =")) return true;
  }
  return false;
}

// Whether `word` stands at `at` followed by "=", blanks allowed between,
// as a browser reads an attribute.
bool NamesValueAt(std::string_view text, size_t at, std::string_view word) {
  size_t i = at + word.size();
  while (i < text.size() && IsHtmlSpace(text[i])) ++i;
  return i < text.size() && text[i] == '=';
}

// Whether the document names its encoding anywhere: a "charset" attribute
// or parameter (blanks around the "=" as the browser allows them), or the
// "encoding" of an XML declaration.
bool DocumentDeclaresCharset(std::string_view document) {
  constexpr std::string_view kCharset = "charset";
  for (size_t at = SearchNoCase(document, kCharset); at != kNone;
       at = SearchNoCase(document, kCharset, at + 1)) {
    if (NamesValueAt(document, at, kCharset)) return true;
  }
  constexpr std::string_view kEncoding = "encoding";
  // A "<?xml" inside a declaration read already ends at the same ">": what
  // it holds was read with the one before, so the search goes on after it.
  for (size_t at = SearchNoCase(document, "<?xml"); at != kNone;) {
    const size_t close = document.find('>', at);
    const std::string_view declaration = document.substr(at, close == kNone ? kNone : close - at);
    for (size_t e = SearchNoCase(declaration, kEncoding); e != kNone;
         e = SearchNoCase(declaration, kEncoding, e + 1)) {
      if (NamesValueAt(declaration, e, kEncoding)) return true;
    }
    if (close == kNone) break;
    at = SearchNoCase(document, "<?xml", close);
  }
  return false;
}

}  // namespace

bool IsAscii(std::string_view text) {
  const char* data = text.data();
  const size_t n = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  // Sixty-four bytes at a time: the whole document is read once, and a
  // byte above 127 in most pages ends the loop early.
  for (; i + 64 <= n; i += 64) {
    auto load = [&](size_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    };
    const __m128i all =
        _mm_or_si128(_mm_or_si128(load(i), load(i + 16)), _mm_or_si128(load(i + 32), load(i + 48)));
    if (_mm_movemask_epi8(all) != 0) return false;
  }
#endif
  // No early exit, so that the loop runs many bytes at a time.
  unsigned char rest = 0;
  for (; i < n; ++i) rest |= static_cast<unsigned char>(data[i]);
  return rest <= 0x7F;
}

bool EntityPass(std::string& block, bool may_hold_raw_text) {
  RunState& run = Run();
  if (run.statistics_on) run.pass_len_before = static_cast<int32_t>(block.size());
  size_t amp = block.find('&');
  if (amp == kNone) return false;

  const uint8_t level = run.options.StandardizeChars;
  // No replacement makes or breaks another entity, so one walk does them all
  // in the table's order.
  std::string out;
  size_t done = 0;
  // In the content of STYLE, IFRAME and the other elements a browser reads
  // as raw text, "&pound;" is no entity and shows as written; where the
  // block may hold one, they are looked for once a replacement is due. Most
  // blocks hold none: up to the first that begins, only the tags in front
  // of each replacement are looked at.
  constexpr uint16_t kRaw = element::kRawText | element::kScriptText | element::kEndlessText;
  std::vector<TextContent> raw;
  bool raw_read = !may_hold_raw_text;
  size_t none_before = 0;
  size_t next_raw = 0;
  for (; amp != kNone; amp = block.find('&', amp + 1)) {
    size_t length = 0;
    const std::string_view numeric = Replacement(block, amp, level, length);
    if (numeric.empty()) continue;
    if (!raw_read) {
      if (MayStartTextContent(block, none_before, amp, kRaw)) {
        raw = TextContents(block, kRaw);
        raw_read = true;
      } else {
        none_before = amp;
      }
    }
    while (next_raw < raw.size() && raw[next_raw].end <= amp) ++next_raw;
    if (next_raw < raw.size() && raw[next_raw].begin <= amp) continue;
    if (done == 0) out.reserve(block.size());
    out.append(block, done, amp - done);
    out += numeric;
    done = amp + length;
    amp = done - 1;
  }
  if (done != 0) {
    out.append(block, done);
    block.swap(out);
  }

  const bool declared = run.options.UseISOTag && InsertCharsetMeta(block, false);
  if (run.statistics_on) RecordSaving(block, kEntityCategory, run.pass_len_before);
  return declared;
}

bool InsertCharsetMeta(std::string& block, bool own_stats) {
  PassSaving saving(block, kEntityCategory, own_stats);
  if (!Run().options.UseISOTag) return false;
  // What the rest of the document says counts as much as this block.
  if (Run().doc_charset_settled) return false;
  if (DeclaresCharset(block)) return false;
  // Without a declaration a browser guesses the encoding of bytes above 127
  // (UTF-8, Cyrillic, ...), and a byte-order mark settles it; declaring
  // ISO-8859-1 would overrule either. Plain ASCII reads the same whatever
  // the guess, so only such a block gets the declaration.
  if (!IsAscii(block)) return false;
  // "<header" is no HEAD: the declaration belongs before the body.
  size_t start = FindStartTag(block, "<head");
  if (start == kNone) start = FindStartTag(block, "<html");
  if (start == kNone) return false;
  const size_t close = block.find('>', start);
  if (close == kNone) return false;
  block.insert(close + 1, kCharsetMeta);
  return true;
}

bool GuessesEncoding(std::string_view document) {
  // A byte-order mark or a declaration settles the encoding, and plain
  // ASCII reads the same whatever the guess.
  return !document.starts_with("\xEF\xBB\xBF") && !document.starts_with("\xFE\xFF") &&
         !document.starts_with("\xFF\xFE") && !IsAscii(document) &&
         !DocumentDeclaresCharset(document);
}

bool CharsetSettled(std::string_view document) {
  // Bytes above 127 anywhere, in a protected region too, are read by the
  // browser's own choice of encoding, which a declaration would overrule.
  return !IsAscii(document) || DocumentDeclaresCharset(document);
}

}  // namespace brevix
