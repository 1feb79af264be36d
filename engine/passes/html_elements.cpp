#include "html_elements.h"

#include <algorithm>

#include "fast_search.h"
#include "tag_starts.h"

namespace brevix {

namespace {

constexpr size_t kNone = std::string_view::npos;

// What ends a tag's name, and so what must follow "</name" for an end tag.
bool EndsName(std::string_view text, size_t at) {
  constexpr uint8_t kStop = tag_bytes::kSpace | tag_bytes::kSlash | tag_bytes::kGt;
  return at < text.size() && (tag_bytes::Class(text[at]) & kStop) != 0;
}

bool IsScriptEndTag(std::string_view text, size_t lt) {
  return MatchesNoCase(text, lt + 1, "/script") &&
         (lt + 8 == text.size() || EndsName(text, lt + 8));
}

// SCRIPT's text: a "<!--" starts its escaped text, which "-->" ends; inside
// it a "<script" starts doubly escaped text, in which "</script" does not
// end the element but only that text.
size_t ScriptTextEnd(std::string_view text, size_t from) {
  const size_t n = text.size();
  enum class State { kText, kEscaped, kDoublyEscaped };
  State state = State::kText;
  size_t at = from;
  while (true) {
    const size_t lt = FindByteWide(text, '<', at);
    // "-->" holds no "<": one that begins before the next "<" ends before
    // it. Each search for it stops there, so no byte is searched twice and
    // a script of many escapes takes linear time.
    if (state != State::kText) {
      const size_t dashes = FindExactWide(text.substr(0, std::min(lt, n)), "-->", at);
      if (dashes != kNone) {
        state = State::kText;
        at = dashes + 3;
        continue;
      }
    }
    if (lt >= n) return kNone;
    at = lt + 1;
    if (IsScriptEndTag(text, lt)) {
      if (state != State::kDoublyEscaped) return lt;
      state = State::kEscaped;
      at = std::min(lt + 9, n);
    } else if (state == State::kText && MatchesNoCase(text, lt + 1, "!--")) {
      // The dashes of "<!--" may end the escape at once ("<!-->").
      state = State::kEscaped;
      at = lt + 2;
    } else if (state == State::kEscaped && MatchesNoCase(text, lt + 1, "script") &&
               EndsName(text, lt + 7)) {
      state = State::kDoublyEscaped;
      at = lt + 8;
    }
  }
}

}  // namespace

const ElementInfo* FindElement(std::string_view name) {
  using element_table::kElements;
  constexpr size_t kLongest = 10;
  if (name.empty() || name.size() > kLongest) return nullptr;
  char lower[kLongest];
  for (size_t i = 0; i < name.size(); ++i) lower[i] = LowerAscii(name[i]);
  const std::string_view key(lower, name.size());
  const auto it =
      std::lower_bound(std::begin(kElements), std::end(kElements), key,
                       [](const ElementInfo& e, std::string_view k) { return e.name < k; });
  return it != std::end(kElements) && it->name == key ? &*it : nullptr;
}

size_t FindEndTag(std::string_view text, std::string_view lower, size_t from) {
  for (size_t at = FindNoCase(text, lower, from); at != kNone;
       at = FindNoCase(text, lower, at + 1)) {
    const size_t after = at + lower.size();
    if (after == text.size() || EndsName(text, after)) return at;
  }
  return kNone;
}

size_t TextContentEnd(std::string_view text, size_t from, const ElementInfo& e) {
  if ((e.properties & element::kEndlessText) != 0) return kNone;
  if ((e.properties & element::kScriptText) != 0) return ScriptTextEnd(text, from);
  // "</" and the name, which is at most ten bytes.
  char end_tag[12] = {'<', '/'};
  for (size_t i = 0; i < e.name.size(); ++i) end_tag[2 + i] = e.name[i];
  return FindEndTag(text, std::string_view(end_tag, 2 + e.name.size()), from);
}

bool MayStartTextContent(std::string_view text, size_t from, size_t to, uint16_t properties) {
  bool any = false;
  ForEachTagStart(text.substr(from, to - from), [&](size_t at) {
    const size_t lt = from + at;
    if (lt + 1 >= text.size() ||
        !element_table::kTextFirstLetter[static_cast<unsigned char>(text[lt + 1])]) {
      return true;
    }
    size_t name_end = lt + 2;
    constexpr uint8_t kStop = tag_bytes::kSpace | tag_bytes::kSlash | tag_bytes::kGt;
    while (name_end < text.size() && (tag_bytes::Class(text[name_end]) & kStop) == 0) ++name_end;
    const ElementInfo* e = TextElementNamed(text, lt + 1, name_end);
    any = e != nullptr && (e->properties & properties) != 0;
    return !any;
  });
  return any;
}

std::vector<TextContent> TextContents(std::string_view text, uint16_t properties) {
  std::vector<TextContent> contents;
  // Most texts hold no such element: the tags are read only from where one
  // may start.
  if (!MayStartTextContent(text, 0, text.size(), properties)) return contents;
  size_t at = 0;
  HtmlTag tag;
  while (NextTag(text, &at, &tag)) {
    if (tag.is_end_tag) continue;
    const ElementInfo* e = TextElementNamed(text, tag.name, tag.name_end);
    if (e == nullptr || (e->properties & properties) == 0) continue;
    // NextTag passed over the text of what every browser reads as text;
    // NOSCRIPT's content ends, where it is text, at the first end tag.
    size_t end = at;
    if (!HoldsText(e)) end = std::min(TextContentEnd(text, tag.end, *e), text.size());
    contents.push_back({tag.end, end});
  }
  return contents;
}

}  // namespace brevix
