#pragma once

// The rewriting passes that the pass sequence runs on each block, besides
// the tag conversions of tag_passes.h. Each rewrites its block in place and
// records its saving while the statistics are on.

#include <string>
#include <string_view>

namespace brevix {

void QuoteRemovalPass(std::string& block);
void LineEndPass(std::string& block);
void CommentRemovalPass(std::string& block);
// `may_hold_raw_text` false: the block holds no start tag of an element
// whose content is raw text (BlockReading's TagName::kRawText), which the
// pass then need not look for. Whether it added a tag: the charset
// declaration, under UseISOTag.
bool EntityPass(std::string& block, bool may_hold_raw_text = true);
// The charset declaration; `own_stats` when it runs without EntityPass.
// Whether it was added.
bool InsertCharsetMeta(std::string& block, bool own_stats);
// Whether the whole `document` leaves no room for the charset declaration:
// it names an encoding (a charset, an XML declaration's encoding) or holds
// bytes above 127, which only the encoding the browser picks shows right.
bool CharsetSettled(std::string_view document);
// Whether a browser guesses the encoding of `document`: it holds bytes
// above 127 and declares no encoding, by a byte-order mark or otherwise.
bool GuessesEncoding(std::string_view document);
// Whether `text` holds no byte above 127.
bool IsAscii(std::string_view text);
void ColourPass(std::string& block);
void EmptyTagPass(std::string& block);
void FontSizePass(std::string& block);
void MetaRemovalPass(std::string& block);
void GeneratorMetaPass(std::string& block);
void DoctypePass(std::string& block);
void NonHtmlPass(std::string& block);
void JoinLines(std::string& block);
void SpaceRemovalPass(std::string& block);
void SqueezeKeywords(std::string& block);
void WrapLines(std::string& block);
void BlankLinePass(std::string& block);

// Runs on the whole document after the regions are back.
void CompressAspDelimiters(std::string& doc);

}  // namespace brevix
