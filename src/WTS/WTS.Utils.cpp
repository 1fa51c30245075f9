/*
 * Turns the raw numbers a session reports about its client into display text, and takes account
 * names apart and joins them again. The address text branches on the address family, and IPv6 goes
 * on to a helper that shortens runs of zeros. The protocol text tries a table of exact builds
 * before a table of ranges. Input that has no text gives an empty string instead of an error, and
 * the functions share nothing but constant tables.
 */
#include "WTS.Utils.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Logging.Logger.h"
#include "Platform.Errors.h"
#include "Platform.Security.h"

namespace WTSUtils
{
// Build is read in two ways: ExactBuilds compares it for equality, BuildRanges takes it as the
// lowest build the text applies to.
struct TBuildText
{
    uint32_t Build;
    const char* Text;
};

// Builds whose text stands alone.
const TBuildText ExactBuilds[] = {
    {419, "RDP 4.0, Windows NT 4.0 TSE"},
    {2195, "RDP 5.0, Windows 2000"},
    {2600, "RDP 5.1, Windows XP"},
    {3790, "RDP 5.2, Windows XP x64 / Server 2003"},
    {6000, "RDP 6.0, Windows Vista"},
    {6001, "RDP 6.1, Windows Vista SP1-SP2 / Server 2008"},
    {6002, "RDP 6.1, Windows Vista SP1-SP2 / Server 2008"},
    {7600, "RDP 7.0, Windows 7 / Server 2008 R2"},
    {7601, "RDP 7.1, Windows 7 SP1 / Server 2008 R2 SP1"},
    {9200, "RDP 8.0, Windows 8 / Server 2012"},
    {9600, "RDP 8.1, Windows 8.1 / Server 2012 R2"},
};

// Lowest build of each release, highest first.
const TBuildText BuildRanges[] = {
    {26100, "RDP 10.12, Windows 11 24H2 / 25H2 / Server 2025"},
    {22631, "RDP 10.11, Windows 11 23H2"},
    {22621, "RDP 10.10, Windows 11 22H2"},
    {22000, "RDP 10.9, Windows 11 21H2"},
    {20348, "RDP 10.9, Windows Server 2022"},
    {19045, "RDP 10.8, Windows 10 22H2"},
    {19044, "RDP 10.7, Windows 10 21H2"},
    {19043, "RDP 10.7, Windows 10 21H1"},
    {19042, "RDP 10.7, Windows 10 20H2"},
    {19041, "RDP 10.6, Windows 10 2004"},
    {18363, "RDP 10.3, Windows 10 1909"},
    {18362, "RDP 10.3, Windows 10 1903"},
    {17763, "RDP 10.2, Windows 10 1809 / Server 2019"},
    {17134, "RDP 10.2, Windows 10 1803"},
    {16299, "RDP 10.2, Windows 10 1709"},
    {15063, "RDP 10.1, Windows 10 1703"},
    {14393, "RDP 10.1, Windows 10 1607 / Server 2016"},
    {10586, "RDP 10.0, Windows 10 1511"},
    {10240, "RDP 10.0, Windows 10 1507"},
};

// Expects eight groups as plain numbers. For 2001:db8:0:0:0:0:0:1 the run starts at 2 with length
// 5, so the result is "2001:db8" + "::" + "1".
QString FormatIPv6(const uint16_t* groups)
{
    // The longest run of at least two zero groups (the first of equally long ones) becomes "::".
    int bestStart = -1;
    int bestLength = 0;
    for (int i = 0; i < 8;)
    {
        if (groups[i] != 0)
        {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i >= 2 && j - i > bestLength)
        {
            bestStart = i;
            bestLength = j - i;
        }
        // Continues behind the run just measured; j is past i here because groups[i] was zero, so
        // the loop moves on.
        i = j;
    }
    auto join = [&](int from, int to)
    {
        QStringList parts;
        for (int i = from; i < to; ++i)
            parts << QString::number(groups[i], 16);
        return parts.join(u':');
    };
    if (bestStart < 0)
        return join(0, 8);
    // A run at either end makes that join empty, which leaves "::1" or "2001:db8::" without a
    // stray colon.
    return join(0, bestStart) + QStringLiteral("::") + join(bestStart + bestLength, 8);
}
} // namespace WTSUtils

void SplitDomainUser(const QString& text, QString& domain, QString& user)
{
    const qsizetype slash = text.lastIndexOf(u'\\');
    // text must not be the same object as domain, which is written before user is taken from text.
    if (slash < 0)
    {
        domain.clear();
        user = text;
        return;
    }
    domain = text.left(slash);
    user = text.mid(slash + 1);
}

QString JoinDomainUser(const QString& domain, const QString& user)
{
    return domain.isEmpty() ? user : domain + u'\\' + user;
}

bool EnableProcessPrivilege(const QString& privilegeName, bool enable)
{
    const bool adjusted = platform::SecurityApi()->EnablePrivilege(privilegeName.toStdU16String(), enable);
    // Windows reports success even when the token does not hold the privilege and tells so only
    // through the last error, so that is read at once, before another call replaces it.
    return adjusted && platform::GetLastError() == platform::ERROR_SUCCESS;
}

QString GetFormattedIPAddress(const platform::WtsClientInfo& client)
{
    try
    {
        const auto& a = client.ClientAddress;
        if (client.ClientAddressFamily == platform::WtsAddressFamilyInet)
        {
            if (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0)
                return {};
            {
                // Every user's address, every refresh: four numbers joined by hand, one allocation.
                QString text;
                // Room for the longest result: four 16-bit numbers of five digits and three dots,
                // 4 * 5 + 3 = 23.
                text.reserve(23);
                for (int i = 0; i < 4; ++i)
                {
                    if (i > 0)
                        text += u'.';
                    char16_t digits[5];
                    int n = 0;
                    // Digits come out lowest first, 192 as 2, 9, 1, and are appended backwards
                    // below. The n == 0 test lets a zero still produce one digit.
                    for (uint16_t value = a[i]; n == 0 || value != 0; value = uint16_t(value / 10))
                        digits[n++] = char16_t(u'0' + value % 10);
                    while (n > 0)
                        text += QChar(digits[--n]);
                }
                return text;
            }
        }
        if (client.ClientAddressFamily == platform::WtsAddressFamilyInet6)
        {
            // Without this an unset address would show as "::".
            if (std::all_of(a.begin(), a.begin() + 8, [](uint16_t g) { return g == 0; }))
                return {};
            return WTSUtils::FormatIPv6(a.data());
        }
        return {};
    }
    catch (const std::exception& e)
    {
        LogDebug(QStringLiteral("WTS.Utils"), QStringLiteral("GetFormattedIPAddress error: %s"), {ExceptionMessage(e)});
        return {};
    }
}

// The code is not a bit count: 4 means 16 bits, while 16 means 15 bits.
QString ColorDepthToStr(uint16_t code)
{
    switch (code)
    {
    case 1:
        return QStringLiteral("4 bits");
    case 2:
        return QStringLiteral("8 bits");
    case 4:
        return QStringLiteral("16 bits");
    case 8:
        return QStringLiteral("24 bits");
    case 16:
        return QStringLiteral("15 bits");
    case 24:
        return QStringLiteral("24 bits");
    case 32:
        return QStringLiteral("32 bits");
    default:
        return {};
    }
}

QString ClientBuildToProtocolText(uint32_t build)
{
    if (build == 0)
        return {};
    // Exact builds go first: 7601 returns its text alone, without the "Build" prefix.
    for (const auto& exact : WTSUtils::ExactBuilds)
        if (exact.Build == build)
            return QString::fromLatin1(exact.Text);
    QString text = QStringLiteral("<Unknown>");
    // The first hit is the nearest release only because the table descends; a new row must keep
    // that order. 22635 stops at 22631, and 8000 finds no row and stays "<Unknown>".
    for (const auto& range : WTSUtils::BuildRanges)
        if (range.Build <= build)
        {
            text = QString::fromLatin1(range.Text);
            break;
        }
    return Format(QStringLiteral("Build %d (%s)"), {build, text});
}
