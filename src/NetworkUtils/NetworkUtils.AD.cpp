/*
 * Answers who this machine and remote hosts are in domain terms: join state, host and domain parts
 * of names, the name behind an address, and a computer's entry in the directory. The join state is
 * read lazily and kept in variables guarded by JoinLock; the installed directory search has its
 * own SearchLock. ResolveViaADCached wraps ResolveViaAD, which turns an address into a name by
 * reverse DNS and then passes it through SearchComputer to the installed search. Platform calls
 * and searches run inside try blocks that turn an exception into an empty or partial answer.
 */
#include "NetworkUtils.AD.h"

#include "Common.AsciiText.h"
#include "Common.HostNames.h"
#include "Common.UnicodeText.h"
#include "NetworkUtils.Cache.h"
#include "NetworkUtils.DNS.h"
#include "NetworkUtils.LocalHost.h"
#include "NetworkUtils.TCP.h"
#include "NetworkUtils.Winsock.h"
#include "Platform.NetManagement.h"

#include <QStringList>

#include <atomic>
#include <mutex>

namespace NetworkUtilsAD
{
std::mutex JoinLock;
std::atomic<bool> JoinRead{false};
// Read together with JoinKnown: false with JoinKnown true means the machine is in no domain, false
// with JoinKnown false means the question could not be answered. Both are guarded by JoinLock.
bool Joined = false;
bool JoinKnown = false;
std::mutex SearchLock;

// Never destroyed: a probe still running while the process exits may read them.
QString& JoinedDomainText()
{
    static auto* const domain = new QString();
    return *domain;
}
TDirectorySearch& Search()
{
    static auto* const search = new TDirectorySearch();
    return *search;
}

// Reads the join state once, with a second check under the lock so that threads arriving together
// make one platform call. It takes JoinLock itself, so callers must call it before they lock.
void ReadJoinInformation()
{
    if (JoinRead.load())
        return;
    std::lock_guard lock(JoinLock);
    if (JoinRead.load())
        return;
    Joined = false;
    JoinKnown = false;
    JoinedDomainText().clear();
    try
    {
        std::u16string name;
        platform::NetSetupJoinStatus status = platform::NetSetupJoinStatus::Unknown;
        JoinKnown = platform::NetManagementApi()->GetJoinInformation(std::u16string(), name, status) ==
                        platform::NERR_Success &&
                    status != platform::NetSetupJoinStatus::Unknown;
        // For other join states, such as a workgroup, the returned name is dropped, so
        // JoinedDomainText is non-empty only for a domain.
        if (JoinKnown && status == platform::NetSetupJoinStatus::DomainName)
        {
            Joined = true;
            JoinedDomainText() = Utf16Text(name);
        }
    }
    catch (...)
    {
        Joined = false; // a failure is not retried: the flag below is set either way
        JoinKnown = false;
    }
    // Stored last: a thread that sees true on the unlocked check skips the read and relies on
    // finished values.
    JoinRead.store(true);
}

// Labels of letters, digits and "-": nothing in it can change the DN the base is built into.
bool IsPlainDomainName(const QString& domain)
{
    // These are the DNS limits: 255 characters for the whole name, 63 for a label. An empty label,
    // as in "corp..example" or after a trailing dot, is refused too.
    if (domain.size() > 255)
        return false;
    for (const QString& label : domain.split(u'.'))
    {
        if (label.isEmpty() || label.size() > 63)
            return false;
        for (QChar c : label)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-')
                return false;
    }
    return true;
}

// Looks up one computer by attribute and gives its cn, the first attribute requested. Empty means
// not joined, a domain name unfit for a base, no search installed, no match or an exception; the
// caller cannot tell these apart.
QString SearchComputer(const QString& attribute, const QString& value)
{
    try
    {
        const QString domain = GetJoinedDomainName();
        if (!IsDomainJoined() || domain.isEmpty() || !IsPlainDomainName(domain))
            return QString();
        // The function is copied under the lock and called after its release, so a slow directory
        // query holds up neither SetDirectorySearch nor other look-ups.
        TDirectorySearch search;
        {
            std::lock_guard lock(SearchLock);
            search = Search();
        }
        if (!search)
            return QString();
        // Both texts are put in by one arg call, so a "%1" inside the value is not replaced again.
        // For cn and "PC(1)" the filter is "(&(objectClass=computer)(cn=PC\281\29))".
        const QString filter =
            QStringLiteral("(&(objectClass=computer)(%1=%2))").arg(attribute, EscapeLdapFilterValue(value));
        return search(DomainToLdapBase(domain), filter, QStringLiteral("cn,dNSHostName"));
    }
    catch (...)
    {
        return QString();
    }
}
} // namespace NetworkUtilsAD

bool IsDomainJoined()
{
    NetworkUtilsAD::ReadJoinInformation();
    std::lock_guard lock(NetworkUtilsAD::JoinLock);
    return NetworkUtilsAD::Joined;
}

bool IsJoinInformationKnown()
{
    NetworkUtilsAD::ReadJoinInformation();
    std::lock_guard lock(NetworkUtilsAD::JoinLock);
    return NetworkUtilsAD::JoinKnown;
}

QString GetJoinedDomainName()
{
    NetworkUtilsAD::ReadJoinInformation();
    std::lock_guard lock(NetworkUtilsAD::JoinLock);
    return NetworkUtilsAD::JoinedDomainText();
}

// Flag and values are reset under the lock that ReadJoinInformation holds while reading, so a read
// in progress finishes first and is then discarded.
void ForgetJoinInformation()
{
    std::lock_guard lock(NetworkUtilsAD::JoinLock);
    NetworkUtilsAD::JoinRead.store(false);
    NetworkUtilsAD::Joined = false;
    NetworkUtilsAD::JoinKnown = false;
    NetworkUtilsAD::JoinedDomainText().clear();
}

// Two names are compared because the join information and the host's DNS settings can each give a
// different one for the domain.
bool IsLocalDomainName(const QString& name)
{
    if (!IsDomainJoined() || name.isEmpty())
        return false;
    if (SameTextAscii(name, GetJoinedDomainName()))
        return true;
    const QString dnsDomain = GetLocalHostInfo().DnsDomain;
    return !dnsDomain.isEmpty() && SameTextAscii(name, dnsDomain);
}

// NetBIOS computer names hold at most 15 characters, so "workstation-accounting.corp.example" is
// compared as "workstation-acc". The local machine uses its own computer name instead. The domain
// checks refuse a match where the text could mean the domain rather than the computer.
bool MatchesNetBIOSName(const QString& name, const QString& host)
{
    const QString shortName = IsLocalHost(host) ? GetLocalComputerName() : GetHostPart(host).left(15);
    return !shortName.isEmpty() && SameTextAscii(name, shortName) && !IsLocalDomainName(shortName) &&
           !IsLocalDomainName(host);
}

QString GetHostPart(const QString& host)
{
    // Without this test an IPv4 address would be cut at its first dot, leaving only the first
    // number.
    if (IsIPAddress(host))
        return host;
    const qsizetype dot = host.indexOf(u'.');
    return dot < 0 ? host : host.left(dot);
}

QString GetDomainPart(const QString& host)
{
    if (IsIPAddress(host))
        return QString();
    const qsizetype dot = host.indexOf(u'.');
    return dot < 0 ? QString() : host.mid(dot + 1);
}

QString MakeUncHostName(const QString& host)
{
    // A colon marks an IPv6 literal, and UNC paths cannot hold one. Colons become "-" and the
    // zone's "%" becomes "s".
    if (!host.contains(u':'))
        return QStringLiteral("\\\\") + host;
    QString literal = host;
    literal.replace(u':', u'-').replace(u'%', u's');
    return QStringLiteral("\\\\") + literal + QStringLiteral(".ipv6-literal.net");
}

// Both outputs are cleared first, so after a failure they hold no text from an earlier call. A
// true result may still come with an empty dnsDomain.
bool GetRemoteNameAndDomain(const QString& address, QString& hostName, QString& dnsDomain)
{
    hostName.clear();
    dnsDomain.clear();
    try
    {
        if (address.isEmpty())
            return false;
        QString target = address;
        // An IPv4-mapped IPv6 address loses its seven-character prefix, so the steps below work on
        // the plain IPv4 form. The dot test leaves the purely hexadecimal spelling as it is.
        if (SameTextAscii(QStringView(target).left(7), u"::ffff:") && target.contains(u'.'))
            target = target.mid(7);
        const QString name = ReverseLookupWithTimeout(target, 3000);
        if (!name.isEmpty())
        {
            hostName = name;
            dnsDomain = GetDomainPart(name);
            // A single-label answer carries no domain, so this machine's own is assumed; that is
            // empty when it is not joined.
            if (dnsDomain.isEmpty())
                dnsDomain = GetJoinedDomainName();
            return true;
        }
        // SMB listens on port 445. Probing it first, with a limit, avoids starting the workstation
        // query against a host that does not answer there.
        if (!IsPortOpen(target, 445, 1000))
            return false;
        const auto api = platform::NetManagementApi();
        platform::WkstaInfo100 info;
        if (api->WkstaGetInfo100(MakeUncHostName(target).toStdU16String(), info) != platform::NERR_Success)
            return false;
        hostName = Utf16Text(info.ComputerName);
        if (!IsValidHostName(hostName))
        {
            hostName.clear();
            return false;
        }
        // The workstation reports its group as a flat name, so a domain controller look-up
        // translates it to the DNS name. If that fails, as it does for a workgroup, the host name
        // alone still counts as success.
        const QString lanGroup = Utf16Text(info.LanGroup);
        if (!hostName.isEmpty() && !lanGroup.isEmpty())
        {
            platform::DomainControllerInfo dc;
            if (api->DsGetDcName(std::u16string(), lanGroup.toStdU16String(),
                                 platform::DS_IS_FLAT_NAME | platform::DS_RETURN_DNS_NAME,
                                 dc) == platform::NERR_Success)
                dnsDomain = Utf16Text(dc.DomainName);
        }
        return !hostName.isEmpty();
    }
    catch (...)
    {
        // An exception in the domain look-up does not lose a host name already found.
        return !hostName.isEmpty();
    }
}

// Swaps under the lock and hands back the previous search, so a caller can restore it later. An
// empty function switches the look-ups off.
TDirectorySearch SetDirectorySearch(TDirectorySearch search)
{
    std::lock_guard lock(NetworkUtilsAD::SearchLock);
    std::swap(NetworkUtilsAD::Search(), search);
    return search;
}

QString DomainToLdapBase(const QString& domain)
{
    QStringList parts;
    for (const QString& part : domain.split(u'.'))
        parts.append(QStringLiteral("DC=") + part);
    return parts.join(u',');
}

// Works character by character in a single pass, so the backslashes it adds are not escaped again.
QString EscapeLdapFilterValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (QChar c : value)
    {
        switch (c.unicode())
        {
        case u'*':
            escaped += QStringLiteral("\\2a");
            break;
        case u'(':
            escaped += QStringLiteral("\\28");
            break;
        case u')':
            escaped += QStringLiteral("\\29");
            break;
        case u'\\':
            escaped += QStringLiteral("\\5c");
            break;
        case 0:
            escaped += QStringLiteral("\\00");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString FindADComputerByDnsName(const QString& dnsHostName)
{
    return NetworkUtilsAD::SearchComputer(QStringLiteral("dNSHostName"), dnsHostName);
}

QString FindADComputerByCN(const QString& shortName)
{
    return NetworkUtilsAD::SearchComputer(QStringLiteral("cn"), shortName);
}

// Tries the full DNS name first because it is the more specific; "pc1.corp.example" is then
// retried as cn "pc1". Without a reverse DNS name there is nothing to search for.
QString ResolveViaAD(const QString& ip)
{
    if (!IsDomainJoined())
        return QString();
    const QString name = ReverseLookupCached(ip);
    if (name.isEmpty())
        return QString();
    QString result = FindADComputerByDnsName(name);
    if (result.isEmpty())
        result = FindADComputerByCN(GetHostPart(name));
    return result;
}

QString ResolveViaADCached(const QString& ip)
{
    const QString key = QStringLiteral("ad:") + ip;
    QString value;
    bool negative = false;
    // A remembered failure is also a hit, with an empty value, so it returns here without
    // repeating the look-ups. The negative flag needs no separate test.
    if (NetworkCache().TryGet(key, value, negative))
        return value;
    // Resolved without any cache lock held, so two threads missing the same address may both do
    // the work; the later answer replaces the earlier.
    value = ResolveViaAD(ip);
    if (value.isEmpty())
        NetworkCache().AddNegative(key);
    else
        NetworkCache().Add(key, value);
    return value;
}
