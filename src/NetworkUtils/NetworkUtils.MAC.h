// Hardware (MAC) addresses: parsing and formatting in four text forms, and finding the address behind an
// IPv4 address through a chain of methods, from this machine's ARP table through ARP and NetBIOS
// requests to SNMP, WMI and a router's ARP table. Resolution never throws; no answer is the empty text.
#pragma once

#include "NetworkUtils.NameQueries.h"
#include "NetworkUtils.SNMP.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

enum class TMACFormat
{
    mfColons,
    mfDashes,
    mfNone,
    mfCisco
};

enum class TMACCase
{
    mcUpperCase,
    mcLowerCase
};

struct TMACResolverOptions
{
    uint32_t Timeout = 3000; // overall budget; each network method gets a slice of it
    TMACFormat Format = TMACFormat::mfColons;
    TMACCase LetterCase = TMACCase::mcUpperCase;
    bool EnableSendARP = true;
    bool EnableNetBIOS = true;
    bool EnablePingARP = true;
    bool EnableSNMP = false;
    bool EnableWMI = false;
    bool EnableRouterARP = false;
    bool CacheResults = true; // carried; ResolveMAC always uses the cache
    QString SNMPCommunity = DefaultSnmpCommunity();
    QString RouterIP;
};

TMACResolverOptions DefaultMACResolverOptions();

// The ports the methods talk to; only tests change them, to reach responders on loopback ports.
struct TMACProbePorts
{
    uint16_t NetBIOS = NetBIOSNamePort;
    uint16_t SNMP = SNMPPort;
};

using TMACBytes = std::array<uint8_t, 6>;

// ":", "-" and "." removed, then exactly 12 hexadecimal digits; false with all bytes 0 otherwise.
bool TryParseMAC(const QString& text, TMACBytes& mac);
// Raises EArgumentException for a destination shorter than 6 bytes.
void CopyMACBytes(const TMACBytes& mac, QByteArray& destination);
bool TryParseMACToArray(const QString& text, QByteArray& destination);
bool IsZeroMAC(const QByteArray& bytes);
// Empty for fewer than 6 bytes or an all-zero address.
QString FormatMAC(const QByteArray& bytes, TMACFormat format, TMACCase letterCase);

// One row of this machine's ARP table; Type as the system reports it: 2 invalid, 3 dynamic, 4 static.
struct TArpRow
{
    uint32_t Address = 0; // host order
    int Type = 2;
    QByteArray Physical;
};
// The rows of a Linux ARP table file ("/proc/net/arp"): a complete entry is dynamic, a permanent one
// static, any other invalid.
QList<TArpRow> ParseArpTable(const QByteArray& text);
// The file the ARP table is read from; tests point it at a fixture. Returns the previous path.
QString SetArpTablePath(const QString& path);

QString MACFromArpTable(const QString& ip, TMACFormat format, TMACCase letterCase);
QString MACFromSendARP(const QString& ip, int32_t sliceMs, TMACFormat format, TMACCase letterCase);
QString MACFromNetBIOS(const QString& ip, int32_t sliceMs, TMACFormat format, TMACCase letterCase,
                       uint16_t port = NetBIOSNamePort);
// The adapter address after the name table of a node-status answer, or empty.
QString ParseNetBIOSStatusMAC(const uint8_t* answer, int length, TMACFormat format, TMACCase letterCase);
QString MACFromPingARP(const QString& ip, int32_t sliceMs, TMACFormat format, TMACCase letterCase);
QString MACFromSNMP(const QString& ip, const QString& community, int32_t sliceMs, TMACFormat format,
                    TMACCase letterCase, uint16_t port = SNMPPort);
QString MACFromWMI(const QString& ip, TMACFormat format, TMACCase letterCase);
// ipNetToMediaPhysAddress.ifIndex.a.b.c.(d-1) for a.b.c.d (d itself when it is 0); empty unless the text
// has four parts.
QByteArray RouterArpOid(const QString& target, uint32_t ifIndex = 1);
// The target's row in the router's ARP table, on whichever interface it is: the table is walked from
// interface 1 on, skipping to the next interface that has entries, within the time slice.
QString MACFromRouterARP(const QString& router, const QString& target, const QString& community, int32_t sliceMs,
                         TMACFormat format, TMACCase letterCase, uint16_t port = SNMPPort);

QString ResolveMACWithOptions(const QString& ip, const TMACResolverOptions& options,
                              const TMACProbePorts& ports = TMACProbePorts());
// Cached ("mac:" + address) with the default options and the given time-out.
QString ResolveMAC(const QString& ip, int32_t timeoutMs);
