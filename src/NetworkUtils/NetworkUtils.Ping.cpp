/*
 * Measures the round trip of one ICMP echo. PingHost fixes the deadline first, lets an installed
 * probe responder answer, and otherwise turns the host into an IPv4 address for Echo, which builds
 * and sends the packet and leaves the receive loop to AwaitReply. The kind of socket comes from
 * IcmpMode, which keeps the outcome of Detect under ModeLock until the socket creator's generation
 * changes.
 */
#include "NetworkUtils.Ping.h"

#include "Common.Exception.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.DNS.h"
#include "NetworkUtils.ProbeResponder.h"
#include "NetworkUtils.Transport.h"
#include "NetworkUtils.Winsock.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace NetworkUtilsPing
{
using TSteadyClock = std::chrono::steady_clock;

constexpr size_t PayloadSize = 32;
// TTL reported for a host the probe responder answers for, as no packet exists to read one from.
constexpr uint8_t FarmReplyTTL = 128;

// Guards the two fields below. It is held while Detect runs, so concurrent first callers share one
// detection and one warning.
std::mutex ModeLock;
TIcmpMode DetectedMode = TIcmpMode::imUnavailable;
uint64_t DetectedGeneration = 0; // 0: not detected yet

// Identifiers and sequence numbers of raw requests: every socket sees every reply, so concurrent pings
// tell theirs apart by both.
std::atomic<uint32_t> RequestCounter{uint32_t(::getpid()) * 2654435761u};

// The Internet checksum: the one's complement of the sum of big-endian 16-bit words, returned in
// network order so it can be stored as it is. The checksum field must be zero on entry. A zero
// payload with identifier 0 and sequence 1 sums 0x0800 + 0x0001 = 0x0801 and gives 0xF7FE.
uint16_t Checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (size % 2)
        sum += uint32_t(data[size - 1]) << 8;
    // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 0x0001.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(uint16_t(~sum));
}

int64_t ElapsedMs(TSteadyClock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TSteadyClock::now() - since).count();
}

// Only tries to open each kind of socket; nothing is sent. The ping socket comes first because the
// kernel then does the matching of replies.
TIcmpMode Detect()
{
    int error;
    if (OpenProbeSocket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP, error).IsValid())
        return TIcmpMode::imPingSocket;
    if (OpenProbeSocket(AF_INET, SOCK_RAW, IPPROTO_ICMP, error).IsValid())
        return TIcmpMode::imRawSocket;
    LogWarning(QStringLiteral("Ping"),
               TLangChanger::T(QStringLiteral(
                   "ICMP echo is not available to this program: the system allows it neither a ping socket nor "
                   "a raw socket, so every ping check reports the computer as offline. Choose the TCP connect "
                   "check in the Preferences instead.")));
    return TIcmpMode::imUnavailable;
}

// The defaults mean "no reply" and are what AwaitReply returns on each early exit.
struct TEchoReply
{
    int32_t RoundTrip = -1;
    uint8_t TTL = 0;
};

// Reads packets until the reply to our request arrives or the deadline passes.
TEchoReply AwaitReply(const TProbeSocket& socket, TIcmpMode mode, uint32_t targetNetworkOrder, uint16_t identifier,
                      uint16_t sequence, TSteadyClock::time_point sent, TSteadyClock::time_point deadline)
{
    TEchoReply reply;
    uint8_t buffer[1500];
    alignas(cmsghdr) char control[256];
    for (;;)
    {
        // Worked out anew on each turn, so unrelated packets cannot prolong the wait. A rest below
        // one millisecond truncates to 0 and counts as expired.
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TSteadyClock::now()).count();
        if (remaining <= 0)
            return reply;
        pollfd descriptor{socket.Handle(), POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, int(remaining));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return reply;
        sockaddr_in from{};
        iovec io{buffer, sizeof(buffer)};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof(from);
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        // MSG_DONTWAIT keeps a packet that is gone again after poll from blocking the read past
        // the deadline.
        const ssize_t received = ::recvmsg(socket.Handle(), &message, MSG_DONTWAIT);
        if (received < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return reply; // an ICMP error queued on the socket, or a dead socket: no echo reply
        }
        if (from.sin_addr.s_addr != targetNetworkOrder)
            continue;
        const uint8_t* icmp = buffer;
        size_t icmpSize = size_t(received);
        uint8_t ttl = 0;
        if (mode == TIcmpMode::imRawSocket)
        {
            // A raw socket hands over the IP header as well.
            if (icmpSize < sizeof(iphdr))
                continue;
            // The low four bits of the first byte give the header length in 32-bit words: 0x45
            // means 5 * 4 = 20 bytes, more when IP options are present.
            const size_t headerSize = size_t(buffer[0] & 0x0F) * 4;
            if (headerSize < sizeof(iphdr) || icmpSize < headerSize)
                continue;
            // Byte 8 of an IPv4 header is the time-to-live.
            ttl = buffer[8];
            icmp += headerSize;
            icmpSize -= headerSize;
        }
        else
        {
            // A ping socket delivers no IP header, so the TTL comes from the control message Echo
            // switched on; without one it stays 0.
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL)
                {
                    int value;
                    std::memcpy(&value, CMSG_DATA(c), sizeof(value));
                    ttl = uint8_t(value);
                }
        }
        // Shorter than an ICMP header: the copy below would pick up bytes that are not part of
        // this packet.
        if (icmpSize < 8)
            continue;
        icmphdr header;
        std::memcpy(&header, icmp, sizeof(header));
        // Our own request comes back on a raw loopback socket: only an echo reply counts.
        if (header.type != ICMP_ECHOREPLY || header.code != 0 || ntohs(header.un.echo.sequence) != sequence)
            continue;
        // Compared for raw sockets only, since on a ping socket the kernel replaces the identifier
        // we wrote.
        if (mode == TIcmpMode::imRawSocket && ntohs(header.un.echo.id) != identifier)
            continue;
        reply.RoundTrip = int32_t(std::max<int64_t>(0, ElapsedMs(sent)));
        reply.TTL = ttl;
        return reply;
    }
}

int32_t Echo(const QString& address, TSteadyClock::time_point deadline, uint8_t& ttl)
{
    TSocketAddress destination;
    if (!TSocketAddress::FromText(address, 0, destination) || destination.Family() != AF_INET)
        return -1;
    const TIcmpMode mode = IcmpMode();
    if (mode == TIcmpMode::imUnavailable)
        return -1;
    int error;
    TProbeSocket socket =
        OpenProbeSocket(AF_INET, mode == TIcmpMode::imRawSocket ? SOCK_RAW : SOCK_DGRAM, IPPROTO_ICMP, error);
    if (!socket.IsValid())
        return -1;
    if (mode == TIcmpMode::imPingSocket)
    {
        // Set before sending so that the reply already carries its TTL. The result is not checked:
        // a failure costs the TTL, not the ping.
        const int on = 1;
        ::setsockopt(socket.Handle(), IPPROTO_IP, IP_RECVTTL, &on, sizeof(on));
    }

    // The low 16 bits become the sequence, the high 16 bits, mixed with the process ID, the
    // identifier. Request 0x00012345 has sequence 0x2345 and identifier 1 ^ pid; when the sequence
    // wraps, the identifier changes.
    const uint32_t request = RequestCounter.fetch_add(1);
    const uint16_t identifier = uint16_t(request >> 16) ^ uint16_t(::getpid());
    const uint16_t sequence = uint16_t(request);
    uint8_t packet[sizeof(icmphdr) + PayloadSize] = {};
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.code = 0;
    header.un.echo.id = htons(identifier);
    header.un.echo.sequence = htons(sequence);
    std::memcpy(packet, &header, sizeof(header));
    // Computed over the packet while its checksum field is still zero; the second copy then puts
    // the finished header in place.
    header.checksum = Checksum(packet, sizeof(packet));
    std::memcpy(packet, &header, sizeof(header));

    const auto sent = TSteadyClock::now();
    if (socket.SendTo(packet, sizeof(packet), destination, error) < 0)
        return -1;
    // The cast holds because the family was checked to be AF_INET above. The address stays in
    // network order, as AwaitReply compares it.
    const uint32_t target = reinterpret_cast<const sockaddr_in*>(destination.Data())->sin_addr.s_addr;
    const TEchoReply reply = AwaitReply(socket, mode, target, identifier, sequence, sent, deadline);
    ttl = reply.TTL;
    return reply.RoundTrip;
}
} // namespace NetworkUtilsPing

TIcmpMode IcmpMode()
{
    // Read before detecting: if the creator is replaced meanwhile, the older generation is stored
    // and the next call detects again.
    const uint64_t generation = SocketCreatorGeneration();
    std::lock_guard lock(NetworkUtilsPing::ModeLock);
    if (NetworkUtilsPing::DetectedGeneration != generation)
    {
        NetworkUtilsPing::DetectedMode = NetworkUtilsPing::Detect();
        NetworkUtilsPing::DetectedGeneration = generation;
    }
    return NetworkUtilsPing::DetectedMode;
}

int32_t PingHost(const QString& host, int32_t timeoutMs, uint8_t& ttl)
{
    using namespace NetworkUtilsPing;
    ttl = 0;
    const auto start = TSteadyClock::now();
    const auto deadline = start + std::chrono::milliseconds(std::max(timeoutMs, 0));
    try
    {
        TProbeAnswer answer;
        if (TryAnswerProbe(host, answer))
        {
            // A latency equal to the time-out still counts as an answer: 50 ms passes a limit of
            // 50, 51 does not. The latency is returned without waiting for it.
            if (!answer.Reachable || answer.LatencyMs > timeoutMs)
                return -1;
            ttl = FarmReplyTTL;
            return std::max(answer.LatencyMs, 0);
        }
        // The look-up may use the whole time-out, but Echo gets the deadline set at the start: 700
        // ms of look-up out of 1000 leave 300 for the reply.
        const QString address = IsValidIPv4(host) ? host : ResolveHostToIPv4WithTimeout(host, timeoutMs);
        if (address.isEmpty())
            return -1;
        return Echo(address, deadline, ttl);
    }
    catch (const std::exception& e)
    {
        ttl = 0;
        LogDebug(QStringLiteral("Ping"), QStringLiteral("Ping exception for %s: %s"), {host, ExceptionMessage(e)});
        return -2;
    }
    catch (...)
    {
        ttl = 0;
        LogDebug(QStringLiteral("Ping"), QStringLiteral("Ping exception for %s: %s"),
                 {host, QStringLiteral("unknown exception")});
        return -2;
    }
}

int32_t PingTime(const QString& host, int32_t timeoutMs)
{
    uint8_t ttl;
    return PingHost(host, timeoutMs, ttl);
}

bool IsHostReachable(const QString& host, int32_t timeoutMs)
{
    // 0 ms is a valid answer; both -1 and -2 count as unreachable.
    return PingTime(host, timeoutMs) >= 0;
}
