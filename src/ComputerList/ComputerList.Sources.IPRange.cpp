/*
 * Scans a range of IPv4 addresses in parallel and reports the hosts found. StartDiscovery turns
 * the range into numbers, copies the options and starts a run; its body spreads the addresses over
 * the probe pool with ParallelFor. For each address IsAlive probes, the resolver may add a name,
 * and IPRangeGroupName picks the group. Iterations run side by side, so hosts are reported in no
 * fixed address order.
 */
#include "ComputerList.Sources.IPRange.h"

#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.Ping.h"
#include "NetworkUtils.Resolver.h"
#include "NetworkUtils.TCP.h"
#include "NetworkUtils.Transport.h"
#include "NetworkUtils.Winsock.h"

#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"

#include <atomic>
#include <exception>
#include <limits>
#include <mutex>

namespace ComputerListSourcesIPRange
{
// Everything a scan reads, copied when it starts.
struct TScanOptions
{
    // The first octet is the highest byte, so consecutive addresses are consecutive numbers.
    uint32_t Start = 0;
    uint32_t Stop = 0;
    // The range as typed, kept for the log and for the group name of gnRange.
    QString StartText;
    QString StopText;
    bool ResolveNames = true;
    bool OnlyLive = true;
    TIPRangeGroupNaming GroupNaming = TIPRangeGroupNaming::gnSubnet;
    TIPRangeSubnetMask SubnetMask = TIPRangeSubnetMask::smClass24;
    TIPRangeSubnetFormat SubnetFormat = TIPRangeSubnetFormat::sfWildcard;
    TCheckStateType CheckState = TCheckStateType::cstPing;
    int32_t CheckTimeout = 300;
    int32_t CheckTCPPort = 139;
};

// Runs iteration(0 .. count - 1) on as many probe-pool threads as the pool is wide, the calling thread
// included, and returns when all have ended. An iteration returning false stops the loop: no
// further iteration starts.
void ParallelFor(int32_t count, const std::function<bool(int32_t)>& iteration)
{
    if (count <= 0)
        return;
    // Seen by parts that have not begun their iteration; one already inside a probe runs to its
    // end.
    std::atomic<bool> stop{false};
    // A part must not throw on the pool: the first failure stops the loop and is raised here once every part ended.
    std::mutex failureLock;
    std::exception_ptr failure;
    RunPartsOnPool(ProbePool(), size_t(count),
                   [&](size_t k)
                   {
                       if (stop.load())
                           return;
                       try
                       {
                           if (!iteration(static_cast<int32_t>(k)))
                               stop = true;
                       }
                       catch (...)
                       {
                           stop = true;
                           // Several parts can fail at the same time; the lock lets the first
                           // exception stay and the later ones be dropped.
                           std::lock_guard guard(failureLock);
                           if (!failure)
                               failure = std::current_exception();
                       }
                   });
    // Raised on the calling thread, so it reaches the handlers of the run in ExecuteDiscovery.
    if (failure)
        std::rethrow_exception(failure);
}

bool IsAlive(const QString& address, const TScanOptions& options)
{
    switch (options.CheckState)
    {
    case TCheckStateType::cstPing:
        return IsHostReachable(address, options.CheckTimeout);
    case TCheckStateType::cstTCPConnect:
        // The range check comes before the cast, which would wrap a port such as 65536 to 0. A
        // port out of range makes the host count as not responding, without a probe.
        return options.CheckTCPPort >= 0 && options.CheckTCPPort <= 65535 &&
               IsPortOpen(address, static_cast<uint16_t>(options.CheckTCPPort), options.CheckTimeout);
    // Without a check the address counts as alive, so OnlyLive filters nothing out.
    case TCheckStateType::cstNone:
        break;
    }
    return true;
}
} // namespace ComputerListSourcesIPRange

using namespace ComputerListSourcesIPRange;

QString IPRangeGroupName(const QString& address, const QString& startText, const QString& stopText,
                         TIPRangeGroupNaming naming, TIPRangeSubnetMask mask, TIPRangeSubnetFormat format)
{
    switch (naming)
    {
    case TIPRangeGroupNaming::gnNone:
        return QString();
    case TIPRangeGroupNaming::gnRange:
        return startText + QStringLiteral(" - ") + stopText;
    case TIPRangeGroupNaming::gnSubnet:
        break;
    }
    const QStringList parts = address.split(u'.');
    if (parts.size() != 4)
        return QString();
    const bool cidr = format == TIPRangeSubnetFormat::sfCIDR;
    switch (mask)
    {
    case TIPRangeSubnetMask::smClass24:
        return Format(cidr ? QStringLiteral("%s.%s.%s.0/24") : QStringLiteral("%s.%s.%s.x"),
                      {parts[0], parts[1], parts[2]});
    case TIPRangeSubnetMask::smClass16:
        return Format(cidr ? QStringLiteral("%s.%s.0.0/16") : QStringLiteral("%s.%s.x.x"), {parts[0], parts[1]});
    case TIPRangeSubnetMask::smClass8:
        break;
    }
    return Format(cidr ? QStringLiteral("%s.0.0.0/8") : QStringLiteral("%s.x.x.x"), {parts[0]});
}

QString TComputerSourceIPRange::GetDisplayName()
{
    return TLangChanger::T(QStringLiteral("IP Range"));
}

QString TComputerSourceIPRange::ReachNote() const
{
    if (!IsLoopbackOnlyNetwork() || !IsValidIPv4(FStartIP) || !IsValidIPv4(FStopIP))
        return QString();
    // 127.0.0.0/8, the only addresses the loopback rule lets a probe reach.
    constexpr uint32_t LoopbackFirst = 0x7F000000u;
    constexpr uint32_t LoopbackLast = 0x7FFFFFFFu;
    const uint32_t start = IPv4ToCardinal(FStartIP);
    const uint32_t stop = IPv4ToCardinal(FStopIP);
    if (start > stop || (start >= LoopbackFirst && stop <= LoopbackLast))
        return QString();
    return Format(
        TLangChanger::T(QStringLiteral(
            "This run reaches only this computer (KORVANE_NETWORK=loopback), and the addresses of %s - %s "
            "outside 127.0.0.0/8 are not on it. Scan a range of 127.x.x.x addresses, or start Korvane without "
            "KORVANE_NETWORK=loopback.")),
        {FStartIP, FStopIP});
}

void TComputerSourceIPRange::StartDiscovery()
{
    TScanOptions options;
    options.Start = IPv4ToCardinal(FStartIP);
    options.Stop = IPv4ToCardinal(FStopIP);
    // Fails before a run exists, so the completion event fires directly, before StartDiscovery
    // returns.
    if (options.Start > options.Stop)
    {
        DoComplete(0, TLangChanger::T(QStringLiteral("Invalid IP range")));
        return;
    }
    options.StartText = FStartIP;
    options.StopText = FStopIP;
    options.ResolveNames = FResolveNames;
    options.OnlyLive = FOnlyLive;
    options.GroupNaming = FGroupNaming;
    options.SubnetMask = FSubnetMask;
    options.SubnetFormat = FSubnetFormat;
    options.CheckState = CheckState();
    options.CheckTimeout = CheckTimeout();
    options.CheckTCPPort = CheckTCPPort();

    // The body touches only the copied options and its run.
    ExecuteDiscovery(
        [options](TDiscoveryRun& run)
        {
            const std::shared_ptr<ICancellationToken>& token = run.Token();
            const uint64_t width = uint64_t(options.Stop) - options.Start + 1;
            // A range wider than a signed 32-bit count has no iterations.
            const int32_t count =
                width > uint64_t(std::numeric_limits<int32_t>::max()) ? 0 : static_cast<int32_t>(width);
            LogDebug(QStringLiteral("Discovery"), QStringLiteral("IP range scan: %s - %s (%d addresses)"),
                     {options.StartText, options.StopText, count});
            // The iterations may hold references to the body's locals because ParallelFor returns
            // after all of them have ended.
            ParallelFor(count,
                        [&options, &token, &run](int32_t k)
                        {
                            if (token->IsCancelled())
                                return false;
                            const uint32_t address = options.Start + static_cast<uint32_t>(k);
                            const uint32_t lastOctet = address & 0xFF;
                            if (lastOctet == 0 || lastOctet == 255)
                                return true;
                            const QString text = CardinalToIPv4(address);
                            const bool alive = IsAlive(text, options);
                            QString name;
                            // A host that did not answer is not looked up, so with OnlyLive off it
                            // is reported without a name.
                            if (alive && options.ResolveNames)
                                name = ResolveHostName(text, options.CheckTimeout);
                            if (!alive && options.OnlyLive)
                                return true;
                            // Asked again because the probe and the name lookup can take a while;
                            // a host found after a cancellation is then not counted.
                            if (token->IsCancelled())
                                return false;
                            // The address serves as the computer's name, and the resolved host
                            // name goes into the description.
                            TDiscoveredComputer computer = TDiscoveredComputer::Create(
                                text, name,
                                IPRangeGroupName(text, options.StartText, options.StopText, options.GroupNaming,
                                                 options.SubnetMask, options.SubnetFormat));
                            computer.IPAddress = text;
                            run.ComputerDiscovered(computer);
                            return true;
                        });
        });
}
