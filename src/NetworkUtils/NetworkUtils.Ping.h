// ICMP echo: one request of 32 zero bytes, the round-trip time of the matching reply. The process needs
// either an unprivileged ping socket or the right to open a raw socket; which one it has is learned once
// (and again when the socket creator is replaced). Without either, every ping answers -1 and one warning
// says so. Nothing here throws.
#pragma once

#include <QString>

#include <cstdint>

enum class TIcmpMode
{
    imPingSocket, // SOCK_DGRAM/IPPROTO_ICMP: the kernel fills in the identifier and filters replies
    imRawSocket,  // SOCK_RAW/IPPROTO_ICMP: every ICMP packet arrives, our own requests on loopback too
    imUnavailable
};

// How this process sends echo requests; the first call finds out.
TIcmpMode IcmpMode();

// Round-trip time in ms (0 or more); -1 without a reply or an address; -2 when an exception occurred.
// The time-out covers the name look-up as well. ttl is the reply's IP time-to-live (0 without a reply).
int32_t PingHost(const QString& host, int32_t timeoutMs, uint8_t& ttl);
int32_t PingTime(const QString& host, int32_t timeoutMs);
bool IsHostReachable(const QString& host, int32_t timeoutMs);
