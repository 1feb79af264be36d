#pragma once

// Text routines on 8-bit strings with 1-based positions; 0 means "not
// found". A negative Start asks the substring searches to fold ASCII letter
// case; "?" in a pattern matches any character. Shared by the engine and the
// program.

#include <cstdint>
#include <string>
#include <string_view>

namespace wb {

int32_t InStr(std::string_view text, std::string_view pattern, int32_t start);
int32_t InStrRev(std::string_view text, std::string_view pattern, int32_t start);
int32_t CharPos(std::string_view s, char ch, int32_t start);
int32_t CharPosRev(std::string_view s, char ch, int32_t start);
int32_t FirstNotChar(std::string_view s, char ch);
int32_t LastNotChar(std::string_view s, char ch);
int32_t CountChar(std::string_view s, char ch, int32_t start);
int32_t CountCharN(std::string_view s, char ch, int32_t n);
int32_t ReplaceAll(std::string& s, std::string_view find, std::string_view repl);
int32_t ReplaceAllEx(std::string& s, std::string_view find, std::string_view repl,
                     bool case_insensitive);
void ReplaceChar(std::string& s, char from, char to);
int32_t StripChar(std::string& s, char ch);
std::string TrimLeftChar(std::string_view s, char ch);
std::string TrimRightChar(std::string_view s, char ch);
// "Dec. 15, 2026": today's local date as reports print it.
std::string DateText();

}  // namespace wb
