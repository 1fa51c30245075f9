// SNMPv2c on UDP 161: a GetRequest for sysName.0 that names a device, and the GetNextRequest and answer
// walk the MAC resolver builds on. The encoder and decoder cover these fixed message shapes only; the
// decoder reads every element through one bounded reader, so no length can reach past the element that
// holds it. Nothing here throws; every failure is an empty text.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

constexpr uint16_t SNMPPort = 161;
// The community used when the caller names none.
inline QString DefaultSnmpCommunity()
{
    return QStringLiteral("morvex");
}

// A BER length at offset (moved past it): the short form or a long form of 1 to 4 bytes whose value fits
// an int. 0 at the end, when its bytes would pass it, or for a longer, larger or indefinite form. Whether
// the contents fit what is left is the caller's check.
int ReadBerLength(const uint8_t* data, int& offset, int length);
// The GetRequest for sysName.0 in a zeroed 512-byte buffer; the message length (0 for a community
// longer than 127 bytes).
int BuildSnmpGetSysName(const QString& community, uint32_t requestId, QByteArray& buffer);
// A GetNextRequest for the encoded object identifier, one-byte lengths throughout; empty when a length
// would not fit in one byte.
QByteArray BuildSnmpGetNext(const QString& community, uint32_t requestId, const QByteArray& oid);

// The first variable binding of a GetResponse whose error status is 0.
struct TSnmpBinding
{
    int64_t RequestId = -1; // filled as soon as it was read, also for an answer that fails later
    QByteArray Name;        // the encoded object identifier
    uint8_t ValueTag = 0;
    QByteArray Value;
};
bool ParseSnmpResponse(const uint8_t* answer, int length, TSnmpBinding& binding);
// The sysName octet string of an answer: UTF-8 when its bytes are valid UTF-8, else one character per
// byte; empty for any other value and for a text that is not a host name.
QString ParseSnmpSysName(const uint8_t* answer, int length);
QString SysNameOfBinding(const TSnmpBinding& binding);

// Base-128 sub-identifiers: appended to an encoded object identifier, and read back from a run of them
// (the first byte of a whole identifier, which holds two arcs, is not split). False for a run that ends
// inside a sub-identifier or holds one above 32 bits.
void AppendSnmpSubIdentifier(QByteArray& oid, uint32_t value);
bool ReadSnmpSubIdentifiers(const QByteArray& encoded, QList<uint32_t>& values);

// Sends the request from a socket of its own and waits at most the time-out for its answer: a datagram
// from the port asked that carries the request ID. Datagrams from other ports or with another ID are
// dropped; the agent's address is not compared, as a multi-homed agent may answer from another one.
// True when the answer parses as a GetResponse with error status 0.
bool SnmpExchange(const QString& ip, const QByteArray& request, uint32_t requestId, int32_t timeoutMs, uint16_t port,
                  TSnmpBinding& binding);
QString QuerySnmpSysNameUncached(const QString& ip, const QString& community, int32_t timeoutMs,
                                 uint16_t port = SNMPPort);
// The same through the network result cache, key "snmp:" + address + ":" + community.
QString QuerySnmpSysName(const QString& ip, const QString& community, int32_t timeoutMs, uint16_t port = SNMPPort);
QString QuerySnmpSysNameDefault(const QString& ip, int32_t timeoutMs, uint16_t port = SNMPPort);
// A random request ID from 0 to 2^31 - 2.
uint32_t NewSnmpRequestId();
