#include "NetworkUtils.NameQueries.h"

#include "Common.AsciiText.h"
#include "NetworkUtils.Winsock.h"

#include <QRandomGenerator>
#include <QStringList>

#include <netinet/in.h>

namespace NetworkUtilsNameQueries
{
uint16_t ReadU16(const uint8_t* data, int offset)
{
    return uint16_t((data[offset] << 8) | data[offset + 1]);
}

void WriteU16(QByteArray& buffer, int offset, uint16_t value)
{
    buffer[offset] = char(value >> 8);
    buffer[offset + 1] = char(value & 0xFF);
}

TProbeSocket OpenUdpSocket(int multicastTtl)
{
    int error = 0;
    TProbeSocket socket = OpenProbeSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP, error);
    if (!socket.IsValid())
        return socket;
    if (multicastTtl > 0)
    {
        const int reuse = 1;
        ::setsockopt(socket.Handle(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        const unsigned char ttl = static_cast<unsigned char>(multicastTtl);
        ::setsockopt(socket.Handle(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl));
    }
    socket.SetNonBlocking();
    return socket;
}

bool SendDatagram(TProbeSocket& socket, const QByteArray& data, int length, const QString& ip, uint16_t port)
{
    TSocketAddress destination;
    if (!TSocketAddress::FromText(ip, port, destination))
        return false;
    int error = 0;
    return socket.SendTo(data.constData(), size_t(length), destination, error) >= 0;
}

TProbeSocket SendPtrQuery(const QString& ip, bool unicastResponse, int multicastTtl,
                          std::initializer_list<QString> destinations, uint16_t port)
{
    EnsureWinsock();
    TProbeSocket socket = OpenUdpSocket(multicastTtl);
    if (!socket.IsValid())
        return socket;
    QByteArray query;
    const int length = BuildPtrQuery(ip, query, unicastResponse);
    if (length == 0)
        return TProbeSocket();
    for (const QString& destination : destinations)
        SendDatagram(socket, query, length, destination, port); // a refused send still leaves the socket
    return socket;
}
} // namespace NetworkUtilsNameQueries

QString PtrNameForIPv4(const QString& ip)
{
    const QStringList parts = ip.split(u'.');
    if (parts.size() != 4)
        return QString();
    return QStringLiteral("%1.%2.%3.%4.in-addr.arpa").arg(parts[3], parts[2], parts[1], parts[0]);
}

int BuildPtrQuery(const QString& ip, QByteArray& buffer, bool unicastResponse)
{
    using namespace NetworkUtilsNameQueries;
    buffer = QByteArray(DnsQueryBufferSize, '\0');
    const QString name = PtrNameForIPv4(ip);
    if (name.isEmpty())
        return 0;
    WriteU16(buffer, 0, uint16_t(QRandomGenerator::global()->bounded(65535)));
    WriteU16(buffer, 4, 1);
    int offset = 12;
    for (const QString& label : name.split(u'.'))
    {
        const QByteArray bytes = label.toLocal8Bit();
        if (bytes.isEmpty() || bytes.size() > 63 || offset + 1 + bytes.size() + 5 > DnsQueryBufferSize)
            return 0;
        buffer[offset++] = char(bytes.size());
        buffer.replace(offset, bytes.size(), bytes);
        offset += int(bytes.size());
    }
    buffer[offset++] = 0;
    WriteU16(buffer, offset, 0x000C);
    WriteU16(buffer, offset + 2, unicastResponse ? 0x8001 : 0x0001);
    return offset + 4;
}

QString ReadDnsName(const uint8_t* message, int length, int& offset)
{
    QByteArray name;
    int position = offset;
    int resumeAt = -1;
    for (int step = 0; step < 128 && position >= 0 && position < length; ++step)
    {
        const uint8_t byte = message[position];
        if ((byte & 0xC0) == 0xC0)
        {
            if (position + 1 >= length)
                break;
            const int target = ((byte & 0x3F) << 8) | message[position + 1];
            if (resumeAt < 0)
                resumeAt = position + 2;
            position = target;
            continue;
        }
        if (byte == 0)
        {
            ++position;
            break;
        }
        ++position;
        if (position + byte > length)
            break;
        if (!name.isEmpty())
        {
            if (name.size() + 1 > 255)
                break;
            name.append('.');
        }
        if (name.size() + byte > 255)
            break;
        name.append(reinterpret_cast<const char*>(message + position), byte);
        position += byte;
    }
    offset = resumeAt >= 0 ? resumeAt : position;
    return QString::fromUtf8(name);
}

QString ParsePtrAnswer(const uint8_t* message, int length)
{
    using namespace NetworkUtilsNameQueries;
    if (!message || length < 12 || !(ReadU16(message, 2) & 0x8000))
        return QString();
    const int questions = ReadU16(message, 4);
    const int answers = ReadU16(message, 6);
    int offset = 12;
    for (int i = 0; i < questions; ++i)
    {
        ReadDnsName(message, length, offset);
        offset += 4;
        if (offset >= length)
            return QString();
    }
    for (int i = 0; i < answers; ++i)
    {
        if (offset >= length)
            return QString();
        ReadDnsName(message, length, offset);
        if (length - offset < 10)
            return QString();
        const uint16_t type = ReadU16(message, offset);
        const uint16_t klass = ReadU16(message, offset + 2) & 0x7FFF;
        const uint16_t dataLength = ReadU16(message, offset + 8);
        offset += 10;
        if (offset + dataLength > length)
            return QString(); // a truncated record: its name would be cut short
        if (type == 12 && klass == 1)
        {
            const QString name = ReadDnsName(message, length, offset);
            if (!name.isEmpty())
                return name;
        }
        else
            offset += dataLength;
    }
    return QString();
}

QString StripNameSuffix(const QString& name, const QString& suffix)
{
    if (suffix.isEmpty() || name.size() < suffix.size())
        return name;
    if (SameTextAscii(QStringView(name).right(suffix.size()), suffix))
        return name.left(name.size() - suffix.size());
    return name;
}

QString ParseLLMNRAnswer(const uint8_t* message, int length)
{
    return StripNameSuffix(ParsePtrAnswer(message, length), QStringLiteral(".local"));
}

QString ParseMDNSAnswer(const uint8_t* message, int length)
{
    return ParseLLMNRAnswer(message, length);
}

QByteArray BuildNetBIOSStatusRequest(uint16_t transactionId)
{
    QByteArray request(NetBIOSStatusRequestSize, '\0');
    NetworkUtilsNameQueries::WriteU16(request, 0, transactionId);
    NetworkUtilsNameQueries::WriteU16(request, 4, 1);
    request[12] = 0x20;
    request[13] = 'C';
    request[14] = 'K';
    for (int i = 15; i < 45; ++i)
        request[i] = 'A';
    NetworkUtilsNameQueries::WriteU16(request, 46, 0x0021);
    NetworkUtilsNameQueries::WriteU16(request, 48, 0x0001);
    return request;
}

QString ParseNetBIOSStatusName(const uint8_t* answer, int length)
{
    if (!answer || length <= 56 || !(answer[2] & 0x80))
        return QString();
    const int count = answer[56];
    for (int i = 0; i < count; ++i)
    {
        const int entry = 57 + 18 * i;
        if (entry + 18 > length)
            break;
        const uint8_t suffix = answer[entry + 15];
        const bool group = answer[entry + 16] & 0x80;
        if (suffix != 0x00 || group)
            continue;
        int size = 0;
        while (size < 15 && answer[entry + size] != 0)
            ++size;
        // OEM code page: the bytes of a NetBIOS name are single-byte characters.
        const QString name = QString::fromLatin1(reinterpret_cast<const char*>(answer + entry), size).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

TProbeSocket SendNetBIOSStatusQuery(const QString& ip, uint16_t port)
{
    using namespace NetworkUtilsNameQueries;
    EnsureWinsock();
    TProbeSocket socket = OpenUdpSocket(0);
    if (!socket.IsValid())
        return socket;
    const QByteArray request = BuildNetBIOSStatusRequest(uint16_t(QRandomGenerator::global()->bounded(65536)));
    if (!SendDatagram(socket, request, int(request.size()), ip, port))
        return TProbeSocket();
    return socket;
}

TProbeSocket SendLLMNRQuery(const QString& ip, uint16_t port)
{
    return NetworkUtilsNameQueries::SendPtrQuery(ip, false, 1, {QStringLiteral("224.0.0.252"), ip}, port);
}

TProbeSocket SendMDNSQuery(const QString& ip, uint16_t port)
{
    return NetworkUtilsNameQueries::SendPtrQuery(ip, true, 255, {QStringLiteral("224.0.0.251")}, port);
}
