#include "WTS.TextKeys.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace WTSTextKeysUnit
{
char16_t Folded(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

constexpr uint64_t Multiplier = 0x9E3779B97F4A7C15ull;

uint64_t Mixed(uint64_t hash, uint64_t word)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(hash ^ word) * Multiplier;
    return uint64_t(product) ^ uint64_t(product >> 64);
}
uint64_t FoldedWord(const char16_t* units)
{
    uint64_t word;
    std::memcpy(&word, units, sizeof word);
    if ((word & 0xFF80FF80FF80FF80ull) == 0)
    {
        const uint64_t fromA = (word + 0x001F001F001F001Full) & 0x0080008000800080ull; // >= 'a'
        const uint64_t pastZ = (word + 0x0005000500050005ull) & 0x0080008000800080ull; // > 'z'
        return word - ((fromA & ~pastZ) >> 2);
    }
    uint64_t folded = 0;
    for (int lane = 0; lane < 64; lane += 16)
        folded |= uint64_t(Folded(char16_t(word >> lane))) << lane;
    return folded;
}
} // namespace WTSTextKeysUnit

using namespace WTSTextKeysUnit;

// Four UTF-16 units make one word, case-folded at once when all are below 0x80 (the high-bit trick
// cannot carry between units that small), else one by one. Alternate words go into two chains, so that
// the multiplications of one overlap those of the other; the tail, the second chain and the length
// close the hash. Each step folds the high half of a 128-bit product back onto the low half: a change
// in any unit reaches every bit of the chain, where a plain multiplication would keep a change in a
// word's upper units within the upper bits, so that two such changes could cancel.
uint64_t CaseFoldedTextKey(QStringView text)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    uint64_t even = 0x243F6A8885A308D3ull;
    uint64_t odd = 0x13198A2E03707344ull;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8)
    {
        even = Mixed(even, FoldedWord(units + i));
        odd = Mixed(odd, FoldedWord(units + i + 4));
    }
    if (i + 4 <= size)
    {
        even = Mixed(even, FoldedWord(units + i));
        i += 4;
    }
    uint64_t tail = 0;
    for (int lane = 0; i < size; ++i, lane += 16)
        tail |= uint64_t(Folded(units[i])) << lane;
    return Mixed(Mixed(even, tail) ^ odd, uint64_t(size));
}

uint64_t CaseFoldedTextKey(QStringView first, char16_t separator, QStringView second)
{
    QVarLengthArray<char16_t, 128> joined(first.size() + 1 + second.size());
    std::copy(first.utf16(), first.utf16() + first.size(), joined.begin());
    joined[first.size()] = separator;
    std::copy(second.utf16(), second.utf16() + second.size(), joined.begin() + first.size() + 1);
    return CaseFoldedTextKey(QStringView(joined.data(), joined.size()));
}
