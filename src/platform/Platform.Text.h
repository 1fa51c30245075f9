// Small text helpers of the platform layer (no Qt here): blanks and ASCII letter case.
#pragma once

#include <string>

namespace platform
{
// Blanks are space, tab, carriage return and line feed.
bool IsBlankChar(char16_t c);
// The text without leading and trailing blanks.
std::u16string TrimBlanks(const std::u16string& text);
// A-Z lowered; every other character kept.
std::u16string LowerAscii(std::u16string text);
} // namespace platform
