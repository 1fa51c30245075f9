/*
 * Finds a name for an IPv4 address by trying sources in turn and stopping at the first name.
 * Resolve checks the cache and the machine's own addresses, runs QueryLocalNameServices for subnet
 * neighbours, then falls back to the slower probes of ResolveFallback, caching what it learns.
 * Counters are atomic, whereas options and ports are plain fields without a lock of their own.
 * ResolveHostName wraps the shared instance and holds its monitor while it changes the options for
 * a call.
 */
#include "NetworkUtils.Resolver.h"

#include "NetworkUtils.AD.h"
#include "NetworkUtils.Cache.h"
#include "NetworkUtils.DNS.h"
#include "NetworkUtils.LocalHost.h"
#include "NetworkUtils.Winsock.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <vector>

namespace NetworkUtilsResolver
{
std::mutex DefaultLock;
// Atomic so that Default can skip the lock once the instance exists.
std::atomic<TNameResolver*> DefaultInstance{nullptr};

enum class TService
{
    sNetBIOS,
    sLLMNR,
    smDNS
};

// Ties a sent query to the service whose parser must read its answer.
struct TRaceQuery
{
    TService Service;
    TNameQuery Query;
};
} // namespace NetworkUtilsResolver

TNameResolver::TNameResolver() = default;

TNameResolver& TNameResolver::Default()
{
    using namespace NetworkUtilsResolver;
    TNameResolver* instance = DefaultInstance.load();
    if (!instance)
    {
        std::lock_guard lock(DefaultLock);
        // Checked again under the lock: another thread may have created the instance while this
        // one waited.
        instance = DefaultInstance.load();
        if (!instance)
        {
            // Lives to the end of the process: pool tasks may still resolve while the program winds down.
            instance = new TNameResolver();
            DefaultInstance.store(instance);
        }
    }
    return *instance;
}

// Counters are read one after another, so a snapshot taken during look-ups may not add up exactly.
TResolverStatistics TNameResolver::Statistics() const
{
    TResolverStatistics s;
    s.TotalQueries = FCounters[cTotal].load();
    s.CacheHits = FCounters[cCacheHits].load();
    s.CacheMisses = FCounters[cCacheMisses].load();
    s.DNSResolutions = FCounters[cDNS].load();
    s.NetBIOSResolutions = FCounters[cNetBIOS].load();
    s.LLMNRResolutions = FCounters[cLLMNR].load();
    s.mDNSResolutions = FCounters[cmDNS].load();
    s.SMBResolutions = FCounters[cSMB].load();
    s.SNMPResolutions = FCounters[cSNMP].load();
    s.ADResolutions = FCounters[cAD].load();
    s.FailedResolutions = FCounters[cFailed].load();
    return s;
}

void TNameResolver::ResetStatistics()
{
    for (auto& counter : FCounters)
        counter.store(0);
}

QString TNameResolver::Resolve(const QString& ip)
{
    QString method;
    return Resolve(ip, method);
}

QString TNameResolver::Resolve(const QString& ip, QString& method)
{
    method.clear();
    try
    {
        Count(cTotal);
        const QString key = QStringLiteral("name:") + ip;
        if (FOptions.CacheResults)
        {
            QString cached;
            bool negative = false;
            // The negative flag is not looked at: any entry found ends the look-up and counts as a
            // hit.
            if (NetworkCache().TryGet(key, cached, negative))
            {
                Count(cCacheHits);
                return cached;
            }
            Count(cCacheMisses);
        }
        // An empty computer name is returned uncached, so the next call asks again.
        if (IsLocalAddress(ip))
        {
            QString name = GetLocalComputerName();
            if (FOptions.CacheResults && !name.isEmpty())
                NetworkCache().Add(key, name);
            return name;
        }
        QString name;
        if (IsInLocalSubnet(ip))
        {
            name = QueryLocalNameServices(ip, method);
            if (!name.isEmpty())
            {
                if (FOptions.CacheResults)
                    NetworkCache().Add(key, name);
                return name;
            }
        }
        name = ResolveFallback(ip, method);
        if (name.isEmpty())
            Count(cFailed);
        if (FOptions.CacheResults)
        {
            // Remembering the failure spares later look-ups of a silent address the full row of
            // time-outs.
            if (name.isEmpty())
                NetworkCache().AddNegative(key);
            else
                NetworkCache().Add(key, name);
        }
        return name;
    }
    catch (...)
    {
        method.clear();
        return QString();
    }
}

// Sends all three queries at once and returns the first usable name. Datagrams that do not match
// or hold no valid name are dropped without ending the race. Sets method and its counter only on
// success.
QString TNameResolver::QueryLocalNameServices(const QString& ip, QString& method)
{
    using namespace NetworkUtilsResolver;
    using TClock = std::chrono::steady_clock;
    EnsureWinsock();
    const auto start = TClock::now();
    std::vector<TRaceQuery> queries;
    const auto add = [&queries](TService service, TNameQuery query)
    {
        // A query that could not be sent is left out; the others still race.
        if (query.IsValid())
            queries.push_back(TRaceQuery{service, std::move(query)});
    };
    add(TService::sNetBIOS, SendNetBIOSStatusQuery(ip, FPorts.NetBIOS));
    add(TService::sLLMNR, SendLLMNRQuery(ip, FPorts.LLMNR));
    add(TService::smDNS, SendMDNSQuery(ip, FPorts.MDNS));

    const auto limit = std::chrono::milliseconds(FOptions.LANUDPTimeout);
    std::vector<pollfd> waits;
    // Tested between waits of up to 50 ms, so the race can run over its limit by about one wait.
    while (TClock::now() - start < limit)
    {
        if (queries.empty())
        {
            // Nothing to listen to: the race still lasts its time, in the same 50 ms steps.
            ::poll(nullptr, 0, 50);
            continue;
        }
        waits.clear();
        // Built in the order of queries, because the loop below uses one index for both lists.
        for (const TRaceQuery& q : queries)
            waits.push_back(pollfd{q.Query.Socket.Handle(), POLLIN, 0});
        if (::poll(waits.data(), nfds_t(waits.size()), 50) <= 0)
            continue;
        // When several answers are ready in the same round, the order of sending decides: NetBIOS,
        // then LLMNR, then mDNS.
        for (size_t i = 0; i < queries.size(); ++i)
        {
            if (!(waits[i].revents & POLLIN))
                continue;
            QByteArray datagram;
            TSocketAddress sender;
            // Reads one datagram per socket and round; further ones stay queued and wake the next
            // poll.
            if (!ReceiveDatagram(queries[i].Query.Socket, datagram, sender) ||
                !IsAnswerToQuery(queries[i].Query, datagram, sender))
                continue; // not the answer to this query: dropped, the race goes on
            const auto* answer = reinterpret_cast<const uint8_t*>(datagram.constData());
            const int received = int(datagram.size());
            QString name;
            switch (queries[i].Service)
            {
            case TService::sNetBIOS:
                name = ParseNetBIOSStatusName(answer, received);
                if (!name.isEmpty())
                {
                    method = QStringLiteral("NetBIOS");
                    Count(cNetBIOS);
                }
                break;
            case TService::sLLMNR:
                name = ParseLLMNRAnswer(answer, received);
                if (!name.isEmpty())
                {
                    method = QStringLiteral("LLMNR");
                    Count(cLLMNR);
                }
                break;
            case TService::smDNS:
                name = ParseMDNSAnswer(answer, received);
                if (!name.isEmpty())
                {
                    method = QStringLiteral("mDNS");
                    Count(cmDNS);
                }
                break;
            }
            if (!name.isEmpty())
                return name; // the sockets close here
        }
    }
    return QString();
}

// Runs its probes one after another, so their time-outs add up: with the defaults, SMB and DNS may
// take 2000 ms each before the directory is asked. The first name wins and sets method and its
// counter.
QString TNameResolver::ResolveFallback(const QString& ip, QString& method)
{
    QString name;
    if (FOptions.EnableSMB)
    {
        name = ProbeSmbNameCached(ip, int32_t(FOptions.SMBTimeout), FPorts.SMB);
        if (!name.isEmpty())
        {
            method = QStringLiteral("SMB");
            Count(cSMB);
            return name;
        }
    }
    // Reverse DNS is the one step here without a switch in the options.
    name = ReverseLookupWithTimeout(ip, int32_t(FOptions.DNSTimeout));
    if (!name.isEmpty())
    {
        method = QStringLiteral("DNS");
        Count(cDNS);
        return name;
    }
    if (FOptions.EnableSNMP)
    {
        name = QuerySnmpSysNameDefault(ip, int32_t(FOptions.SNMPTimeout), FPorts.SNMP);
        if (!name.isEmpty())
        {
            method = QStringLiteral("SNMP");
            Count(cSNMP);
            return name;
        }
    }
    // The directory is asked last, and only on a machine that is joined to a domain.
    if (FOptions.EnableAD && IsDomainJoined())
    {
        name = ResolveViaADCached(ip);
        if (!name.isEmpty())
        {
            method = QStringLiteral("AD");
            Count(cAD);
            return name;
        }
    }
    return QString();
}

QString ResolveHostName(const QString& ip, int32_t timeoutMs)
{
    TNameResolver& resolver = TNameResolver::Default();
    // Held to the end, so that setting the time-out, resolving and restoring cannot interleave
    // with another caller of this function.
    std::lock_guard lock(resolver.Monitor());
    const TNameResolverOptions saved = resolver.Options();
    const bool changeTimeout = uint32_t(timeoutMs) != saved.Timeout;
    if (changeTimeout)
    {
        TNameResolverOptions options = saved;
        options.Timeout = uint32_t(timeoutMs);
        resolver.SetOptions(options);
    }
    QString name = resolver.Resolve(ip);
    if (changeTimeout)
    {
        // Options are read again so that only Timeout is put back and other settings changed in
        // the meantime survive. Resolve catches exceptions from its steps, so this restore is
        // still reached when one fails.
        TNameResolverOptions options = resolver.Options();
        options.Timeout = saved.Timeout;
        resolver.SetOptions(options);
    }
    return name;
}
