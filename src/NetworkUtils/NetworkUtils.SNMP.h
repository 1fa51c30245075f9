// SNMPv2c on UDP 161: a GetRequest for sysName.0 that names a device, and the GetNextRequest and answer
// walk the MAC resolver builds on. The encoder and decoder cover these fixed message shapes only.
// Nothing here throws; every failure is an empty text.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

constexpr uint16_t SNMPPort = 161;
// The community used when the caller names none.
inline QString DefaultSnmpCommunity()
{
    return QStringLiteral("morvex");
}

// A BER length at offset (moved past it); 0 at the end or when its bytes would pass it.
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
    QByteArray Name; // the encoded object identifier
    uint8_t ValueTag = 0;
    QByteArray Value;
};
bool ParseSnmpResponse(const uint8_t* answer, int length, TSnmpBinding& binding);
// The sysName octet string of an answer, one character per byte; empty for any other value.
QString ParseSnmpSysName(const uint8_t* answer, int length);

// One request and one datagram back within the time-out; the reply from any sender is taken.
QByteArray SnmpExchange(const QString& ip, const QByteArray& request, int32_t timeoutMs, int maxReply, uint16_t port);
QString QuerySnmpSysNameUncached(const QString& ip, const QString& community, int32_t timeoutMs,
                                 uint16_t port = SNMPPort);
// The same through the network result cache, key "snmp:" + address + ":" + community.
QString QuerySnmpSysName(const QString& ip, const QString& community, int32_t timeoutMs, uint16_t port = SNMPPort);
QString QuerySnmpSysNameDefault(const QString& ip, int32_t timeoutMs, uint16_t port = SNMPPort);
// A random request ID from 0 to 2^31 - 2.
uint32_t NewSnmpRequestId();
