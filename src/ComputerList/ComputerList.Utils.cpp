/*
 * Builds captions, checks item names and orders computer names. CompareComputerNames first tries
 * both names as IPv4 addresses and otherwise leaves them to NaturalCompareText, which walks the
 * two texts in step and turns digit runs into numbers. The functions keep no state.
 */
#include "ComputerList.Utils.h"
#include "Common.StrUtils.h"

#include "Common.AsciiText.h"
#include "NetworkUtils.Winsock.h"

namespace ComputerListUtils
{
bool IsReservedNameChar(char16_t c)
{
    switch (c)
    {
    case u'"':
    case u'*':
    case u'/':
    case u':':
    case u'<':
    case u'>':
    case u'?':
    case u'\\':
    case u'|':
        return true;
    default:
        return false;
    }
}

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// A run that does not fit 64 signed bits counts as 0.
int64_t DigitRunValue(QStringView run)
{
    int64_t value = 0;
    for (const QChar c : run)
    {
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined. After
        // 922337203685477580 a digit 7 still fits, while an 8 makes the whole run count as 0.
        if (value > (INT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}
} // namespace ComputerListUtils

QString FormatCaption(const QString& name, const QString& description, TCaptionStyle style)
{
    if (description.isEmpty())
        return name;
    // An empty or identical name leaves a single text, so "PC1" described as "PC1" does not become
    // "PC1 (PC1)".
    if (name.isEmpty() || name == description)
        return name.isEmpty() ? description : name;
    switch (style)
    {
    case TCaptionStyle::csNameDescription:
        // The two-argument arg fills both places in one pass, so a name that contains "%2" stays
        // as typed.
        return QStringLiteral("%1 (%2)").arg(name, description);
    case TCaptionStyle::csDescriptionName:
        return QStringLiteral("%1 (%2)").arg(description, name);
    case TCaptionStyle::csName:
        return name;
    case TCaptionStyle::csDescription:
        return description;
    }
    return name;
}

bool IsValidItemName(const QString& name, bool allowEmpty)
{
    // Only a trimmed view is tested. A name with outer blanks can pass, and the caller still holds
    // it untrimmed.
    const QStringView trimmed = TrimBlanks(name);
    if (trimmed.isEmpty())
        return allowEmpty;
    if (trimmed.size() > MaxItemNameLength)
        return false;
    for (const QChar c : trimmed)
    {
        if (ComputerListUtils::IsReservedNameChar(c.unicode()))
            return false;
    }
    return true;
}

bool TryStrToIPv4(QStringView text, uint32_t& value)
{
    // The order of names asks this of both names at every comparison, so a text that cannot be an address
    // (one not starting with a digit, or longer than "255.255.255.255") is answered without the parser.
    const QStringView trimmed = TrimBlanks(text);
    if (trimmed.isEmpty() || trimmed.size() > 15 || !ComputerListUtils::IsAsciiDigit(trimmed[0]))
    {
        value = 0;
        return false;
    }
    return TryParseIPv4(trimmed, value);
}

int NaturalCompareText(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size())
    {
        if (ComputerListUtils::IsAsciiDigit(a[i]) && ComputerListUtils::IsAsciiDigit(b[j]))
        {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && ComputerListUtils::IsAsciiDigit(a[i]))
                ++i;
            while (j < b.size() && ComputerListUtils::IsAsciiDigit(b[j]))
                ++j;
            const int64_t numberA = ComputerListUtils::DigitRunValue(a.mid(startA, i - startA));
            const int64_t numberB = ComputerListUtils::DigitRunValue(b.mid(startB, j - startB));
            // Leading zeros do not count: "PC007" and "PC7" compare as equal, so a result of 0
            // does not mean identical texts.
            if (numberA != numberB)
                return numberA < numberB ? -1 : 1;
            continue;
        }
        const int ca = UpperAsciiChar(a[i].unicode());
        const int cb = UpperAsciiChar(b[j].unicode());
        if (ca != cb)
            return ca - cb;
        ++i;
        ++j;
    }
    // At least one text is used up here, and the one with characters left sorts later: "PC"
    // against "PC1" gives 0 - 1 = -1.
    return int((a.size() - i) - (b.size() - j));
}

int CompareComputerNames(QStringView a, QStringView b)
{
    uint32_t addressA, addressB;
    const bool isAddressA = TryStrToIPv4(a, addressA);
    const bool isAddressB = TryStrToIPv4(b, addressB);
    if (isAddressA && isAddressB)
        return addressA < addressB ? -1 : (addressA > addressB ? 1 : 0);
    if (isAddressA)
        return -1;
    if (isAddressB)
        return 1;
    return NaturalCompareText(a, b);
}
