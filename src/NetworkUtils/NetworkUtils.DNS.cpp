/*
 * Resolves in layers: the probe responder is asked first for forward names, then the cache in the
 * cached variants, then the system's resolver. On a loopback-only network the resolver step is
 * replaced by numeric parsing and the hosts file, so no query is sent. The variants with a
 * time-out run the system look-up on the pool through TDNSResolveThread and store its answer only
 * if it came in time. Failures at any layer end as an empty text.
 */
#include "NetworkUtils.DNS.h"

#include "Common.AsciiText.h"
#include "Common.HostNames.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "NetworkUtils.DNS.Cache.h"
#include "NetworkUtils.ProbeResponder.h"
#include "NetworkUtils.Transport.h"
#include "NetworkUtils.Winsock.h"

#include <QFile>
#include <QStringList>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>

namespace NetworkUtilsDNS
{
// Where names are looked up when resolver queries may not leave the machine.
const char* const HostsFilePath = "/etc/hosts";

// The address and name fields of the hosts file, comments dropped.
QList<QStringList> ReadHostsFile()
{
    QList<QStringList> lines;
    QFile file(QString::fromLatin1(HostsFilePath));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    while (!file.atEnd())
    {
        QString line = QString::fromUtf8(file.readLine());
        const qsizetype comment = line.indexOf(u'#');
        if (comment >= 0)
            line.truncate(comment);
        const QStringList fields = line.simplified().split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 2)
            lines.append(fields);
    }
    return lines;
}

QString HostsFileForward(const QString& hostName)
{
    for (const QStringList& fields : ReadHostsFile())
    {
        in_addr v4{};
        // Lines with an IPv6 address, or with no address at all, are skipped, because a forward
        // answer must be IPv4.
        if (inet_pton(AF_INET, fields[0].toLatin1().constData(), &v4) != 1)
            continue;
        // Aliases count as much as the first name; the first matching line of the file wins.
        for (qsizetype i = 1; i < fields.size(); ++i)
            if (SameTextAscii(fields[i], hostName))
                return fields[0];
    }
    return QString();
}

QString HostsFileReverse(const TSocketAddress& address)
{
    // Both sides are compared in the form AddressText gives them, not as the file spells them.
    const QString wanted = address.AddressText();
    for (const QStringList& fields : ReadHostsFile())
    {
        TSocketAddress listed;
        if (TSocketAddress::FromText(fields[0], 0, listed) && listed.AddressText() == wanted)
            return fields[1];
    }
    return QString();
}

// AI_NUMERICHOST makes getaddrinfo parse the text without asking any name service; a real host
// name fails here and yields an empty text.
QString NumericIPv4(const QString& text)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* result = nullptr;
    // The result list is freed below on success, after the address has been copied into the text.
    if (getaddrinfo(text.toUtf8().constData(), nullptr, &hints, &result) != 0 || !result)
        return QString();
    QString address = InAddrToText(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(result);
    return address;
}

// The look-up itself, without responder or cache; what a resolve thread runs.
QString SystemResolveHostToIPv4(const QString& hostName)
{
    if (hostName.isEmpty())
        return QString();
    EnsureWinsock();
    if (IsLoopbackOnlyNetwork())
    {
        const QString numeric = NumericIPv4(hostName);
        // A numeric address needs no hosts entry, so the file is read only for text that did not
        // parse.
        return numeric.isEmpty() ? HostsFileForward(hostName) : numeric;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(hostName.toUtf8().constData(), nullptr, &hints, &result) != 0 || !result)
        return QString();
    // Takes the first entry of the list; the AF_INET hint above is what makes the cast to
    // sockaddr_in valid.
    QString address = InAddrToText(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(result);
    return address;
}

QString SystemReverseLookupUnchecked(const QString& text)
{
    EnsureWinsock();
    QString host = text;
    // The zone is cut only from text with a colon: "fe80::1%eth0" becomes "fe80::1".
    if (host.contains(u':'))
    {
        const qsizetype zone = host.indexOf(u'%');
        if (zone >= 0)
            host.truncate(zone);
    }
    TSocketAddress address;
    if (!TSocketAddress::FromText(host, 0, address))
        return QString();
    if (IsLoopbackOnlyNetwork())
        return HostsFileReverse(address);
    char node[1025] = {};
    // Without NI_NAMEREQD an address that has no name would come back as its own numeric text and
    // pass for an answer.
    if (getnameinfo(address.Data(), address.Length(), node, sizeof(node), nullptr, 0, NI_NAMEREQD) != 0)
        return QString();
    return QString::fromUtf8(node);
}

// A name from a PTR record (or the hosts file) counts only when it is a valid host name.
QString SystemReverseLookup(const QString& text)
{
    const QString name = SystemReverseLookupUnchecked(text);
    return IsValidHostName(name) ? name : QString();
}

// Farm hosts answer from the responder; they never enter the cache, so a farm change shows at once.
bool TryResponderAddress(const QString& hostName, QString& address)
{
    TProbeAnswer answer;
    if (!TryAnswerProbe(hostName, answer))
        return false;
    address = answer.Address;
    return true;
}
} // namespace NetworkUtilsDNS

QString ResolveHostToIPv4(const QString& hostName)
{
    QString address;
    if (NetworkUtilsDNS::TryResponderAddress(hostName, address))
        return address;
    return NetworkUtilsDNS::SystemResolveHostToIPv4(hostName);
}

QString ResolveHostToIPv4Cached(const QString& hostName)
{
    QString address;
    if (NetworkUtilsDNS::TryResponderAddress(hostName, address))
        return address;
    if (DNSCache().TryGetForward(hostName, address))
        return address;
    // Runs on the calling thread and blocks for as long as the system's resolver takes.
    address = NetworkUtilsDNS::SystemResolveHostToIPv4(hostName);
    DNSCache().AddForward(hostName, address);
    return address;
}

QString ResolveHostToIPv4WithTimeout(const QString& hostName, int32_t milliseconds)
{
    QString address;
    if (hostName.isEmpty())
        return address;
    if (NetworkUtilsDNS::TryResponderAddress(hostName, address))
        return address;
    // A literal address is answered before the cache and the pool are touched: it needs no look-up
    // and would only fill the cache.
    uint32_t numeric;
    if (TryParseIPv4(hostName, numeric))
        return CardinalToIPv4(numeric);
    if (DNSCache().TryGetForward(hostName, address))
        return address;
    // Leaving on time-out destroys only this waiter; the pool task keeps the shared state alive.
    // Its late answer goes into that state and not into the cache, so the next call starts a new
    // look-up.
    TDNSResolveThread lookup(hostName, true);
    if (!lookup.WaitFor(milliseconds))
        return QString();
    address = lookup.Result();
    DNSCache().AddForward(hostName, address);
    return address;
}

QString ReverseLookup(const QString& address)
{
    return NetworkUtilsDNS::SystemReverseLookup(address);
}

QString ReverseLookupCached(const QString& address)
{
    QString hostName;
    if (DNSCache().TryGetReverse(address, hostName))
        return hostName;
    hostName = ReverseLookup(address);
    DNSCache().AddReverse(address, hostName);
    return hostName;
}

QString ReverseLookupWithTimeout(const QString& address, int32_t milliseconds)
{
    QString hostName;
    // Reverse look-ups go straight to the cache; the responder is asked for forward names only.
    if (DNSCache().TryGetReverse(address, hostName))
        return hostName;
    TDNSResolveThread lookup(address, false);
    if (!lookup.WaitFor(milliseconds))
        return QString();
    hostName = lookup.Result();
    DNSCache().AddReverse(address, hostName);
    return hostName;
}

// The lambda holds its own copy of the text, because the task may outlive both the caller's string
// and this object.
TDNSResolveThread::TDNSResolveThread(const QString& ipAddress, bool forward)
    : TDNSResolveThread(
          [text = ipAddress, forward] {
              return forward ? NetworkUtilsDNS::SystemResolveHostToIPv4(text)
                             : NetworkUtilsDNS::SystemReverseLookup(text);
          })
{
}

TDNSResolveThread::TDNSResolveThread(std::function<QString()> lookup) : FState(std::make_shared<TState>())
{
    try
    {
        // The task owns a share of the state, so a waiter that gave up leaves nothing dangling.
        StartOnPool(LookupPool(),
                    [state = FState, lookup = std::move(lookup)]
                    {
                        QString result;
                        // An exception leaves the result empty and still reaches the lines below;
                        // otherwise Done would stay false and the waiter would sit out its whole
                        // time-out.
                        try
                        {
                            result = lookup();
                        }
                        catch (...)
                        {
                        }
                        // Result and Done change together under the lock, so a waiter that has
                        // just tested Done cannot miss the notification and cannot see Done
                        // without the result.
                        std::lock_guard lock(state->Lock);
                        state->Result = result;
                        state->Done = true;
                        state->Finished.notify_all();
                    });
    }
    catch (const std::exception&)
    {
        std::lock_guard lock(FState->Lock);
        // With Done set, WaitFor returns true at once and Result gives the empty text, just as
        // after a failed look-up.
        FState->Done = true; // no pool to run on: no answer
    }
}

TDNSResolveThread::~TDNSResolveThread() = default;

bool TDNSResolveThread::WaitFor(int32_t milliseconds)
{
    std::unique_lock lock(FState->Lock);
    // The predicate covers spurious wake-ups and a look-up that finished before the wait began. A
    // negative time counts as 0, which only asks whether the answer is there.
    return FState->Finished.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                                     [&] { return FState->Done; });
}

QString TDNSResolveThread::Result() const
{
    std::lock_guard lock(FState->Lock);
    return FState->Done ? FState->Result : QString();
}
