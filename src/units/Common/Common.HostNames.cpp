/*
 * Decides by character class and position whether text has the form of a host name or an IPv6
 * address. Names are checked in one walk over their labels, addresses by a character filter
 * followed by Qt's parser. The two forms cannot overlap, since an address needs a colon and a name
 * refuses it.
 */
#include "Common.HostNames.h"

#include <QChar>
#include <QHostAddress>
#include <QString>

namespace CommonHostNames
{
// Compared with the count of UTF-16 units, whereas the label limit counts code points: a letter
// stored as a surrogate pair weighs two here and one there.
constexpr qsizetype MaxNameLength = 253;
constexpr qsizetype MaxLabelLength = 63;

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(char16_t c)
{
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsZoneChar(char16_t c)
{
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.' || c == u'-' ||
           c == u'_';
}

// Where a hyphen may stand is left to IsValidLabelSequence.
bool IsNameCodePoint(char32_t c, bool labelStart)
{
    if (c == U'-' || c == U'_')
        return true;
    switch (QChar::category(c))
    {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
        return true;
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
        return !labelStart; // a mark combines with the character before it
    default:
        return false;
    }
}

// Walks the code points; a lone surrogate fails the name.
bool IsValidLabelSequence(QStringView name)
{
    qsizetype labelLength = 0;
    char32_t previous = 0;
    for (qsizetype i = 0; i < name.size(); ++i)
    {
        char32_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c))
        {
            if (i + 1 >= name.size() || !name[i + 1].isLowSurrogate())
                return false;
            c = QChar::surrogateToUcs4(name[i].unicode(), name[i + 1].unicode());
            ++i;
        }
        else if (QChar::isLowSurrogate(c))
            return false;
        if (c == U'.')
        {
            // Refuses an empty label and one ending in a hyphen, as in "a..b", ".a" or "a-.b".
            if (labelLength == 0 || previous == U'-')
                return false;
            labelLength = 0;
        }
        else
        {
            if (!IsNameCodePoint(c, labelLength == 0) || (labelLength == 0 && c == U'-'))
                return false;
            if (++labelLength > MaxLabelLength)
                return false;
        }
        previous = c;
    }
    // The last label has no dot behind it, so the same test is repeated here.
    return labelLength > 0 && previous != U'-';
}

bool IsIPv6Literal(QStringView text)
{
    QStringView address = text;
    const qsizetype zone = text.indexOf(u'%');
    if (zone >= 0)
    {
        // Splits at the first "%"; a second one lands in the zone text and fails there.
        const QStringView zoneText = text.mid(zone + 1);
        if (zoneText.isEmpty())
            return false;
        for (QChar c : zoneText)
            if (!IsZoneChar(c.unicode()))
                return false;
        address = text.left(zone);
    }
    // Keeps dotted IPv4 text and plain words away from the parser.
    if (!address.contains(u':'))
        return false;
    // Dots are let through for an embedded IPv4 tail; the parser judges the structure.
    for (QChar c : address)
        if (!IsHexDigit(c.unicode()) && c != u':' && c != u'.')
            return false;
    QHostAddress parsed;
    return parsed.setAddress(address.toString()) && parsed.protocol() == QAbstractSocket::IPv6Protocol;
}
} // namespace CommonHostNames

bool IsValidHostName(QStringView name)
{
    using namespace CommonHostNames;
    // Shortens the local view by one dot, so "host.." still fails on its empty label and "."
    // becomes empty.
    if (name.endsWith(u'.'))
        name.chop(1);
    return !name.isEmpty() && name.size() <= MaxNameLength && IsValidLabelSequence(name);
}

bool IsValidHostNameOrAddress(QStringView text)
{
    using namespace CommonHostNames;
    return IsValidHostName(text) || IsIPv6Literal(text);
}
