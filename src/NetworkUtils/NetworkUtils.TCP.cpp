#include "NetworkUtils.TCP.h"

#include "Logging.Logger.h"
#include "NetworkUtils.DNS.h"
#include "NetworkUtils.ProbeResponder.h"
#include "NetworkUtils.Transport.h"
#include "NetworkUtils.Winsock.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace NetworkUtilsTCP
{
using TSteadyClock = std::chrono::steady_clock;

int64_t MsUntil(TSteadyClock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TSteadyClock::now()).count();
}

int32_t MsSince(TSteadyClock::time_point start)
{
    return int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(TSteadyClock::now() - start).count());
}

// A connection that failed shows as writable too; the socket's pending error tells the two apart.
bool ConnectSucceeded(const TProbeSocket& socket, short events)
{
    int error = 0;
    socklen_t size = sizeof(error);
    if (::getsockopt(socket.Handle(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return false;
    return error == 0 && (events & POLLOUT) && !(events & (POLLERR | POLLHUP));
}
} // namespace NetworkUtilsTCP

TPortScanner::TPortScanner(QString host, QList<uint16_t> ports, int32_t timeoutMs,
                           std::shared_ptr<ICancellationToken> token)
    : FHost(std::move(host)), FPorts(std::move(ports)), FTimeoutMs(std::max(timeoutMs, 0)), FToken(std::move(token))
{
}

QList<TPortResult> TPortScanner::Run()
{
    using namespace NetworkUtilsTCP;
    const qsizetype count = FPorts.size();
    QList<TPortResult> results(count);
    if (count == 0)
        return results;
    const auto deadline = TSteadyClock::now() + std::chrono::milliseconds(FTimeoutMs);

    TProbeAnswer answer;
    if (TryAnswerProbe(FHost, answer))
    {
        if (answer.Reachable && answer.LatencyMs <= FTimeoutMs)
            for (qsizetype i = 0; i < count; ++i)
                if (FPorts[i] != 0)
                    results[i] = TPortResult{TPortOutcome::poOpen, std::max(answer.LatencyMs, 0)};
        return results;
    }

    EnsureWinsock();
    const QString address = IsValidIPv4(FHost) ? FHost : ResolveHostToIPv4WithTimeout(FHost, FTimeoutMs);
    TSocketAddress destination;
    if (address.isEmpty() || !TSocketAddress::FromText(address, 0, destination) || destination.Family() != AF_INET)
    {
        LogDebug(QStringLiteral("NetworkUtils"), QStringLiteral("CheckPorts: %s is not an address this can dial"),
                 {FHost});
        return results;
    }
    const uint32_t hostOrder = ntohl(reinterpret_cast<const sockaddr_in*>(destination.Data())->sin_addr.s_addr);
    const auto start = TSteadyClock::now();

    std::vector<TProbeSocket> sockets(count);
    std::vector<bool> pending(count, false);
    qsizetype pendingCount = 0;
    for (qsizetype i = 0; i < count; ++i)
    {
        if (FPorts[i] == 0)
            continue;
        int error;
        sockets[i] = OpenProbeSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, error);
        if (!sockets[i].IsValid())
        {
            LogDebug(QStringLiteral("NetworkUtils"), QStringLiteral("CheckPorts: no socket for %s port %d, error %d"),
                     {address, FPorts[i], error});
            continue;
        }
        sockets[i].SetNonBlocking();
        const int result = sockets[i].Connect(TSocketAddress::IPv4(hostOrder, FPorts[i]));
        if (result == 0)
            results[i] = TPortResult{TPortOutcome::poOpen, 0};
        else if (result == EINPROGRESS || result == EWOULDBLOCK)
        {
            pending[i] = true;
            ++pendingCount;
        }
        else if (result == ECONNREFUSED)
            results[i].Outcome = TPortOutcome::poRefused;
    }

    const int64_t slice = (FToken || count > BatchLimit) ? SliceMs : FTimeoutMs;
    qsizetype cursor = 0;
    std::vector<pollfd> batch;
    std::vector<qsizetype> batchIndexes;
    while (pendingCount > 0)
    {
        if (FToken && FToken->IsCancelled())
            break;
        const int64_t remaining = MsUntil(deadline);
        if (remaining < 1)
            break;
        const int64_t wait = std::min(remaining, slice);
        if (cursor >= count)
            cursor = 0;
        batch.clear();
        batchIndexes.clear();
        while (cursor < count && int(batch.size()) < BatchLimit)
        {
            if (pending[cursor])
            {
                batch.push_back(pollfd{sockets[cursor].Handle(), POLLOUT, 0});
                batchIndexes.push_back(cursor);
            }
            ++cursor;
        }
        if (batch.empty())
            continue;
        if (OnBatch)
            OnBatch(int(batch.size()));
        const int ready = ::poll(batch.data(), nfds_t(batch.size()), int(wait));
        if (ready <= 0)
            continue;
        for (size_t b = 0; b < batch.size(); ++b)
        {
            const short events = batch[b].revents;
            if (!(events & (POLLOUT | POLLERR | POLLHUP)))
                continue;
            const qsizetype i = batchIndexes[b];
            if (ConnectSucceeded(sockets[i], events))
                results[i] = TPortResult{TPortOutcome::poOpen, MsSince(start)};
            else
                results[i] = TPortResult{TPortOutcome::poRefused, -1};
            pending[i] = false;
            --pendingCount;
        }
    }
    return results; // the sockets close here; ports still pending stay silent
}

QList<TPortResult> CheckPorts(const QString& host, const QList<uint16_t>& ports, int32_t timeoutMs,
                              const std::shared_ptr<ICancellationToken>& token)
{
    try
    {
        return TPortScanner(host, ports, timeoutMs, token).Run();
    }
    catch (...)
    {
        return QList<TPortResult>(ports.size()); // probes never raise: all silent
    }
}

QList<int32_t> CheckPortsRTT(const QString& host, const QList<uint16_t>& ports, int32_t timeoutMs,
                             const std::shared_ptr<ICancellationToken>& token)
{
    QList<int32_t> rtts;
    for (const TPortResult& result : CheckPorts(host, ports, timeoutMs, token))
        rtts.append(result.RTTms);
    return rtts;
}

int32_t PortRTT(const QString& host, uint16_t port, int32_t timeoutMs)
{
    return CheckPorts(host, {port}, timeoutMs).value(0).RTTms;
}

bool IsPortOpen(const QString& host, uint16_t port, int32_t timeoutMs)
{
    return PortRTT(host, port, timeoutMs) >= 0;
}
