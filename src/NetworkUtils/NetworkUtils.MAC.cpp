#include "NetworkUtils.MAC.h"

#include "Common.Exception.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.Cache.h"
#include "NetworkUtils.LocalHost.h"
#include "NetworkUtils.Ping.h"
#include "NetworkUtils.Transport.h"
#include "NetworkUtils.Winsock.h"
#include "Platform.Wmi.h"

#include <QFile>
#include <QStringList>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace NetworkUtilsMAC
{
std::mutex ArpPathLock;
QString ArpPath = QStringLiteral("/proc/net/arp");

constexpr int ArpFlagComplete = 0x02;
constexpr int ArpFlagPermanent = 0x04;

QString Format6(const QByteArray& bytes, TMACFormat format, TMACCase letterCase)
{
    return FormatMAC(bytes.left(6), format, letterCase);
}

QList<TArpRow> ReadArpTable()
{
    QString path;
    {
        std::lock_guard lock(ArpPathLock);
        path = ArpPath;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseArpTable(file.readAll());
}

const QByteArray IfPhysAddress("\x2B\x06\x01\x02\x01\x02\x02\x01\x06", 9);
const QByteArray IpNetToMediaPhysAddress("\x2B\x06\x01\x02\x01\x04\x16\x01\x02", 9);

// The 6-byte OCTET STRING of a binding, formatted; empty for any other value.
QString MACOfBinding(const TSnmpBinding& binding, TMACFormat format, TMACCase letterCase)
{
    if (binding.ValueTag != 0x04 || binding.Value.size() != 6)
        return QString();
    return FormatMAC(binding.Value, format, letterCase);
}

// A router's ARP table is walked one interface at a time, so a router with many interfaces takes at most
// this many requests (two per interface with entries) within the time slice.
constexpr int MaxRouterWalkRequests = 256;

// The sub-identifiers after ipNetToMediaPhysAddress of a row's name: the interface index and the four
// address parts. False for a name outside the column or of another shape.
bool ReadRouterArpRow(const QByteArray& name, uint32_t& ifIndex, QList<uint32_t>& address)
{
    QList<uint32_t> ids;
    if (name.size() >= 32 || name.size() <= 13 || !name.startsWith(IpNetToMediaPhysAddress) ||
        !ReadSnmpSubIdentifiers(name.mid(IpNetToMediaPhysAddress.size()), ids) || ids.size() != 5)
        return false;
    ifIndex = ids[0];
    address = ids.mid(1);
    return true;
}
} // namespace NetworkUtilsMAC

TMACResolverOptions DefaultMACResolverOptions()
{
    return TMACResolverOptions();
}

bool TryParseMAC(const QString& text, TMACBytes& mac)
{
    mac.fill(0);
    QString digits = text;
    digits.remove(u':').remove(u'-').remove(u'.');
    digits = digits.trimmed();
    if (digits.size() != 12)
        return false;
    TMACBytes parsed{};
    for (int i = 0; i < 6; ++i)
    {
        bool ok = false;
        const QStringView pair = QStringView(digits).mid(i * 2, 2);
        const bool hex = std::all_of(
            pair.begin(), pair.end(),
            [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); });
        const uint value = pair.toUInt(&ok, 16);
        if (!hex || !ok)
            return false;
        parsed[size_t(i)] = uint8_t(value);
    }
    mac = parsed;
    return true;
}

void CopyMACBytes(const TMACBytes& mac, QByteArray& destination)
{
    if (destination.size() < 6)
        throw EArgumentException(TLangChanger::T(QStringLiteral("Destination array must be at least 6 bytes")));
    for (int i = 0; i < 6; ++i)
        destination[i] = char(mac[size_t(i)]);
}

bool TryParseMACToArray(const QString& text, QByteArray& destination)
{
    TMACBytes mac;
    if (destination.size() < 6 || !TryParseMAC(text, mac))
        return false;
    CopyMACBytes(mac, destination);
    return true;
}

bool IsZeroMAC(const QByteArray& bytes)
{
    if (bytes.size() < 6)
        return true;
    for (int i = 0; i < 6; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

QString FormatMAC(const QByteArray& bytes, TMACFormat format, TMACCase letterCase)
{
    if (IsZeroMAC(bytes))
        return QString();
    QStringList hex;
    for (int i = 0; i < 6; ++i)
        hex.append(QStringLiteral("%1").arg(uint8_t(bytes[i]), 2, 16, QLatin1Char('0')).toUpper());
    QString text;
    switch (format)
    {
    case TMACFormat::mfColons:
        text = hex.join(u':');
        break;
    case TMACFormat::mfDashes:
        text = hex.join(u'-');
        break;
    case TMACFormat::mfNone:
        text = hex.join(QString());
        break;
    case TMACFormat::mfCisco:
        text = hex[0] + hex[1] + u'.' + hex[2] + hex[3] + u'.' + hex[4] + hex[5];
        break;
    }
    return letterCase == TMACCase::mcLowerCase ? text.toLower() : text;
}

QList<TArpRow> ParseArpTable(const QByteArray& text)
{
    // IP address, HW type, Flags, HW address, Mask, Device; the first line is the heading.
    QList<TArpRow> rows;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
    {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 4)
            continue;
        TArpRow row;
        if (!TryParseIPv4(QString::fromLatin1(fields[0]), row.Address))
            continue;
        bool ok = false;
        const int flags = fields[2].toInt(&ok, 16);
        row.Type = !ok                                           ? 2
                   : (flags & NetworkUtilsMAC::ArpFlagPermanent) ? 4
                   : (flags & NetworkUtilsMAC::ArpFlagComplete)  ? 3
                                                                 : 2;
        TMACBytes mac;
        if (TryParseMAC(QString::fromLatin1(fields[3]), mac))
            row.Physical = QByteArray(reinterpret_cast<const char*>(mac.data()), 6);
        rows.append(row);
    }
    return rows;
}

QString SetArpTablePath(const QString& path)
{
    std::lock_guard lock(NetworkUtilsMAC::ArpPathLock);
    QString previous = NetworkUtilsMAC::ArpPath;
    NetworkUtilsMAC::ArpPath = path;
    return previous;
}

QString MACFromArpTable(const QString& ip, TMACFormat format, TMACCase letterCase)
{
    uint32_t address = 0;
    if (!TryParseIPv4(ip, address))
        return QString();
    for (const TArpRow& row : NetworkUtilsMAC::ReadArpTable())
    {
        if (row.Address != address)
            continue;
        if ((row.Type == 3 || row.Type == 4) && row.Physical.size() >= 6)
            return NetworkUtilsMAC::Format6(row.Physical, format, letterCase);
        return QString();
    }
    return QString();
}

QString MACFromSendARP(const QString& ip, int32_t sliceMs, TMACFormat format, TMACCase letterCase)
{
    // An empty datagram to the discard port makes the kernel resolve the neighbour; its answer shows up
    // in the ARP table.
    EnsureWinsock();
    TSocketAddress destination;
    if (!TSocketAddress::FromText(ip, 9, destination) || destination.Family() != AF_INET)
        return QString();
    int error = 0;
    TProbeSocket socket = OpenProbeSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP, error);
    if (!socket.IsValid() || socket.SendTo("", 0, destination, error) < 0)
        return QString();
    const auto deadline = DeadlineAfter(sliceMs);
    do
    {
        QString mac = MACFromArpTable(ip, format, letterCase);
        if (!mac.isEmpty())
            return mac;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return QString();
}

QString ParseNetBIOSStatusMAC(const uint8_t* answer, int length, TMACFormat format, TMACCase letterCase)
{
    if (!answer || length <= 60)
        return QString();
    const int at = 57 + 18 * answer[56];
    if (at + 6 > length)
        return QString();
    return FormatMAC(QByteArray(reinterpret_cast<const char*>(answer + at), 6), format, letterCase);
}

QString MACFromNetBIOS(const QString& ip, int32_t sliceMs, TMACFormat format, TMACCase letterCase, uint16_t port)
{
    const auto deadline = DeadlineAfter(sliceMs);
    const TNameQuery query = SendNetBIOSStatusQueryWithId(ip, 0x80BE, port);
    if (!query.IsValid())
        return QString();
    QByteArray answer;
    if (!AwaitDatagram(
            query.Socket, deadline,
            [&query](const QByteArray& datagram, const TSocketAddress& sender)
            { return IsAnswerToQuery(query, datagram, sender); },
            answer))
        return QString();
    return ParseNetBIOSStatusMAC(reinterpret_cast<const uint8_t*>(answer.constData()), int(answer.size()), format,
                                 letterCase);
}

QString MACFromPingARP(const QString& ip, int32_t sliceMs, TMACFormat format, TMACCase letterCase)
{
    QString mac = MACFromArpTable(ip, format, letterCase);
    if (mac.isEmpty() && PingTime(ip, sliceMs / 2) >= 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        mac = MACFromArpTable(ip, format, letterCase);
    }
    return mac;
}

QString MACFromSNMP(const QString& ip, const QString& community, int32_t sliceMs, TMACFormat format,
                    TMACCase letterCase, uint16_t port)
{
    const uint32_t requestId = NewSnmpRequestId();
    const QByteArray request = BuildSnmpGetNext(community, requestId, NetworkUtilsMAC::IfPhysAddress);
    TSnmpBinding binding;
    if (!SnmpExchange(ip, request, requestId, sliceMs, port, binding))
        return QString();
    return NetworkUtilsMAC::MACOfBinding(binding, format, letterCase);
}

QString MACFromWMI(const QString& ip, TMACFormat format, TMACCase letterCase)
{
    const QString category = QStringLiteral("NetworkUtils");
    try
    {
        std::shared_ptr<platform::IWmiServices> services;
        platform::HResult hr = platform::WmiApi()->ConnectServer(
            platform::WmiConnectParams{ip.toStdU16String(), u"root\\cimv2", {}, {}}, services);
        std::vector<platform::WmiObject> adapters;
        if (platform::Succeeded(hr) && services)
            hr = services->ExecQuery(u"SELECT MACAddress FROM Win32_NetworkAdapterConfiguration WHERE IPEnabled=True",
                                     adapters);
        if (platform::Failed(hr) || !services)
        {
            LogDebug(category, QStringLiteral("WMI OLE system error for %s: %s (code: 0x%.8X)"),
                     {ip, QString::fromStdString(platform::HResultMessage(hr)), uint32_t(hr)});
            return QString();
        }
        for (const platform::WmiObject& adapter : adapters)
        {
            const platform::WmiValue* value = adapter.Property(u"MACAddress");
            const auto* text = value ? std::get_if<std::u16string>(value) : nullptr;
            QByteArray bytes(6, '\0');
            if (text && TryParseMACToArray(Utf16Text(*text), bytes))
                return FormatMAC(bytes, format, letterCase);
        }
    }
    catch (const std::exception& error)
    {
        LogDebug(category, QStringLiteral("Unexpected error in WMI for %s: %s"),
                 {ip, QString::fromLocal8Bit(error.what())});
    }
    catch (...)
    {
        LogDebug(category, QStringLiteral("Unexpected error in WMI for %s: %s"), {ip, QStringLiteral("unknown")});
    }
    return QString();
}

QByteArray RouterArpOid(const QString& target, uint32_t ifIndex)
{
    const QStringList parts = target.split(u'.');
    if (parts.size() != 4)
        return QByteArray();
    QByteArray oid = NetworkUtilsMAC::IpNetToMediaPhysAddress;
    AppendSnmpSubIdentifier(oid, ifIndex);
    for (int i = 0; i < 4; ++i)
    {
        uint32_t value = parts[i].toUInt();
        if (i == 3 && value > 0)
            value -= 1;
        AppendSnmpSubIdentifier(oid, value);
    }
    return oid;
}

QString MACFromRouterARP(const QString& router, const QString& target, const QString& community, int32_t sliceMs,
                         TMACFormat format, TMACCase letterCase, uint16_t port)
{
    using namespace std::chrono;
    if (RouterArpOid(target).isEmpty())
        return QString();
    QList<uint32_t> wanted;
    for (const QString& part : target.split(u'.'))
        wanted.append(part.toUInt());
    // The table is ordered by interface, then address. Each GetNext asks for the row after a.b.c.(d-1) of
    // one interface: the target's own row when that interface has it, else a later one, which names the
    // next interface to ask.
    const auto deadline = DeadlineAfter(sliceMs);
    uint32_t ifIndex = 1;
    for (int request = 0; request < NetworkUtilsMAC::MaxRouterWalkRequests; ++request)
    {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            break;
        const uint32_t requestId = NewSnmpRequestId();
        TSnmpBinding binding;
        if (!SnmpExchange(router, BuildSnmpGetNext(community, requestId, RouterArpOid(target, ifIndex)), requestId,
                          int32_t(left), port, binding))
            break;
        uint32_t rowInterface = 0;
        QList<uint32_t> rowAddress;
        if (!NetworkUtilsMAC::ReadRouterArpRow(binding.Name, rowInterface, rowAddress))
            break; // past the column: no interface has the target
        if (rowAddress == wanted)
            return NetworkUtilsMAC::MACOfBinding(binding, format, letterCase);
        if (rowInterface < ifIndex)
            break; // GetNext went backwards: an agent that cannot be walked
        if (rowInterface > ifIndex)
            ifIndex = rowInterface;
        else if (ifIndex == UINT32_MAX)
            break;
        else
            ++ifIndex;
    }
    return QString();
}

QString ResolveMACWithOptions(const QString& ip, const TMACResolverOptions& options, const TMACProbePorts& ports)
{
    try
    {
        const TMACFormat format = options.Format;
        const TMACCase letterCase = options.LetterCase;
        QString mac = MACFromArpTable(ip, format, letterCase);
        if (!mac.isEmpty())
            return mac;
        const int32_t slice = std::max<int32_t>(int32_t(options.Timeout / 4), 100);
        if (IsInLocalSubnet(ip))
        {
            if (options.EnableSendARP && !(mac = MACFromSendARP(ip, slice, format, letterCase)).isEmpty())
                return mac;
            if (options.EnableNetBIOS &&
                !(mac = MACFromNetBIOS(ip, slice, format, letterCase, ports.NetBIOS)).isEmpty())
                return mac;
            if (options.EnablePingARP && !(mac = MACFromPingARP(ip, slice, format, letterCase)).isEmpty())
                return mac;
        }
        if (options.EnableSNMP &&
            !(mac = MACFromSNMP(ip, options.SNMPCommunity, slice, format, letterCase, ports.SNMP)).isEmpty())
            return mac;
        if (options.EnableWMI && !(mac = MACFromWMI(ip, format, letterCase)).isEmpty())
            return mac;
        if (options.EnableRouterARP && !options.RouterIP.isEmpty())
            return MACFromRouterARP(options.RouterIP, ip, options.SNMPCommunity, slice, format, letterCase, ports.SNMP);
        return QString();
    }
    catch (...)
    {
        return QString();
    }
}

QString ResolveMAC(const QString& ip, int32_t timeoutMs)
{
    const QString key = QStringLiteral("mac:") + ip;
    QString value;
    bool negative = false;
    if (NetworkCache().TryGet(key, value, negative))
        return value;
    TMACResolverOptions options = DefaultMACResolverOptions();
    options.Timeout = uint32_t(std::max(timeoutMs, 0));
    value = ResolveMACWithOptions(ip, options);
    if (value.isEmpty())
        NetworkCache().AddNegative(key);
    else
        NetworkCache().Add(key, value);
    return value;
}
