// The link-local name services a subnet neighbour answers: NetBIOS node status (UDP 137) and reverse
// PTR queries over LLMNR (UDP 5355) and multicast DNS (UDP 5353). The message builders and parsers are
// pure and bounds-checked, and a name they return is a valid host name; the senders open one non-blocking
// socket each through the probe transport and leave the waiting to the caller. Nothing here throws: a
// malformed message gives an empty name.
#pragma once

#include "NetworkUtils.Transport.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

constexpr int DnsQueryBufferSize = 512;
constexpr int NetBIOSStatusRequestSize = 50;
constexpr uint16_t NetBIOSNamePort = 137;
constexpr uint16_t LLMNRPort = 5355;
constexpr uint16_t MDNSPort = 5353;

// "d.c.b.a.in-addr.arpa" for a.b.c.d; empty unless the text has exactly four dot-separated parts.
QString PtrNameForIPv4(const QString& ip);
// A PTR query in a zeroed 512-byte buffer; the query length, or 0 for an unusable address.
int BuildPtrQuery(const QString& ip, QByteArray& buffer, bool unicastResponse);
// The name at offset (compression pointers followed, at most 128 steps); offset moves past the name.
// Empty unless the name ends with its zero byte within those steps and stays within 255 bytes.
QString ReadDnsName(const uint8_t* message, int length, int& offset);
// The first PTR name of the answer section that is a valid host name, or empty.
QString ParsePtrAnswer(const uint8_t* message, int length);
// name without the suffix when it ends with it, ASCII case ignored.
QString StripNameSuffix(const QString& name, const QString& suffix);
QString ParseLLMNRAnswer(const uint8_t* message, int length);
QString ParseMDNSAnswer(const uint8_t* message, int length);

// The 50-byte node-status request for the wildcard name with the given transaction ID.
QByteArray BuildNetBIOSStatusRequest(uint16_t transactionId);
// The first unique workstation name (suffix 0x00) of a node-status answer that is a valid host name, or
// empty. Name bytes are OEM text, decoded from code page 850.
QString ParseNetBIOSStatusName(const uint8_t* answer, int length);
// Text in code page 850, the OEM code page NetBIOS names are written in.
QString DecodeOemText(const QByteArray& bytes);

// A query on its way: the open non-blocking UDP socket that sent it (and receives the answer), its
// transaction ID and the port the answer must come from.
struct TNameQuery
{
    TProbeSocket Socket;
    uint16_t TransactionId = 0;
    uint16_t Port = 0;

    bool IsValid() const { return Socket.IsValid(); }
};
// Whether a datagram answers the query: it came from the port asked and carries the query's transaction
// ID. The sender's address is not compared: a responder bound to every address of its host may answer a
// query to one of them from another.
bool IsAnswerToQuery(const TNameQuery& query, const QByteArray& datagram, const TSocketAddress& sender);

// Each returns the query with a socket that has sent it, or one with an invalid socket.
TNameQuery SendNetBIOSStatusQuery(const QString& ip, uint16_t port = NetBIOSNamePort);
TNameQuery SendNetBIOSStatusQueryWithId(const QString& ip, uint16_t transactionId, uint16_t port = NetBIOSNamePort);
TNameQuery SendLLMNRQuery(const QString& ip, uint16_t port = LLMNRPort);
TNameQuery SendMDNSQuery(const QString& ip, uint16_t port = MDNSPort);
