/*
 * Trims blanks and lowers ASCII letters in UTF-16 text, independent of the locale.
 */
#include "Platform.Text.h"

namespace platform
{
bool IsBlankChar(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

std::u16string TrimBlanks(const std::u16string& text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsBlankChar(text[start]))
        ++start;
    // For an all-blank text start has already reached end, so the result is empty.
    while (end > start && IsBlankChar(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

std::u16string LowerAscii(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    return text;
}
} // namespace platform
