// Names an IPv4 address by every means the program has, cheapest and most local first: the result
// cache, the machine's own addresses, a race of NetBIOS, LLMNR and mDNS for local-subnet addresses, then
// SMB, reverse DNS, SNMP and the directory. Nothing here throws; no answer is the empty text.
#pragma once

#include "NetworkUtils.NameQueries.h"
#include "NetworkUtils.SMB.h"
#include "NetworkUtils.SNMP.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

struct TNameResolverOptions
{
    uint32_t Timeout = 3000; // set by ResolveHostName; the steps use their own time-outs below
    bool EnableSNMP = false;
    bool EnableAD = true;
    bool EnableSMB = true;
    bool CacheResults = true;
    uint32_t LANUDPTimeout = 1000;
    uint32_t DNSTimeout = 2000;
    uint32_t TCPTimeout = 3000; // carried, not read by any step
    uint32_t SMBTimeout = 2000;
    uint32_t SNMPTimeout = 2000;

    static TNameResolverOptions Default() { return TNameResolverOptions(); }
};

// The ports the probes talk to; only tests change them, to reach responders on loopback ports.
struct TNameResolverPorts
{
    uint16_t NetBIOS = NetBIOSNamePort;
    uint16_t LLMNR = LLMNRPort;
    uint16_t MDNS = MDNSPort;
    uint16_t SMB = SMBPort;
    uint16_t SNMP = SNMPPort;
};

struct TResolverStatistics
{
    int64_t TotalQueries = 0;
    int64_t CacheHits = 0;
    int64_t CacheMisses = 0;
    int64_t DNSResolutions = 0;
    int64_t NetBIOSResolutions = 0;
    int64_t LLMNRResolutions = 0;
    int64_t mDNSResolutions = 0;
    int64_t SMBResolutions = 0;
    int64_t SNMPResolutions = 0;
    int64_t ADResolutions = 0;
    int64_t FailedResolutions = 0;

    double CacheHitRatio() const { return TotalQueries == 0 ? 0.0 : double(CacheHits) / double(TotalQueries); }
    void Reset() { *this = TResolverStatistics(); }
};

class TNameResolver
{
public:
    TNameResolver();
    TNameResolver(const TNameResolver&) = delete;
    TNameResolver& operator=(const TNameResolver&) = delete;

    // The process-wide instance.
    static TNameResolver& Default();

    QString Resolve(const QString& ip);
    // method: "NetBIOS", "LLMNR", "mDNS", "SMB", "DNS", "SNMP" or "AD"; empty for a cache hit, the local
    // machine and no answer.
    QString Resolve(const QString& ip, QString& method);
    void ResetStatistics();

    TNameResolverOptions Options() const { return FOptions; }
    void SetOptions(const TNameResolverOptions& options) { FOptions = options; }
    TNameResolverPorts Ports() const { return FPorts; }
    void SetPorts(const TNameResolverPorts& ports) { FPorts = ports; }
    TResolverStatistics Statistics() const;

    // Serialises the callers of ResolveHostName.
    std::mutex& Monitor() { return FMonitor; }

private:
    enum TCounter
    {
        cTotal,
        cCacheHits,
        cCacheMisses,
        cDNS,
        cNetBIOS,
        cLLMNR,
        cmDNS,
        cSMB,
        cSNMP,
        cAD,
        cFailed,
        cCount
    };

    QString QueryLocalNameServices(const QString& ip, QString& method);
    QString ResolveFallback(const QString& ip, QString& method);
    void Count(TCounter counter) { FCounters[counter].fetch_add(1, std::memory_order_relaxed); }

    TNameResolverOptions FOptions;
    TNameResolverPorts FPorts;
    std::atomic<int64_t> FCounters[cCount] = {};
    std::mutex FMonitor;
};

// Resolve on the default instance, one caller at a time, with Timeout set for the call.
QString ResolveHostName(const QString& ip, int32_t timeoutMs);
