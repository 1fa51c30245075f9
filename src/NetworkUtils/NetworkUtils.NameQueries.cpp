#include "NetworkUtils.NameQueries.h"

#include "Common.AsciiText.h"
#include "Common.HostNames.h"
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

TNameQuery SendPtrQuery(const QString& ip, bool unicastResponse, int multicastTtl,
                        std::initializer_list<QString> destinations, uint16_t port)
{
    EnsureWinsock();
    TNameQuery query;
    query.Socket = OpenUdpSocket(multicastTtl);
    if (!query.IsValid())
        return query;
    QByteArray message;
    const int length = BuildPtrQuery(ip, message, unicastResponse);
    if (length == 0)
        return TNameQuery();
    query.TransactionId = ReadU16(reinterpret_cast<const uint8_t*>(message.constData()), 0);
    query.Port = port;
    for (const QString& destination : destinations)
        SendDatagram(query.Socket, message, length, destination, port); // a refused send still leaves the socket
    return query;
}

// Code page 850 from 0x80 to 0xFF; below it is ASCII.
constexpr char16_t OemHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};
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
    // Only a name that reaches its closing zero byte is a name: one cut by the end of the message, by
    // a pointer loop or by the length limit is refused whole, never returned in part.
    bool complete = false;
    bool tooLong = false;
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
            complete = true;
            break;
        }
        ++position;
        if (position + byte > length)
            break;
        if (name.size() + (name.isEmpty() ? 0 : 1) + byte > 255)
        {
            tooLong = true;
            break;
        }
        if (!name.isEmpty())
            name.append('.');
        name.append(reinterpret_cast<const char*>(message + position), byte);
        position += byte;
    }
    offset = resumeAt >= 0 ? resumeAt : position;
    return complete && !tooLong ? QString::fromUtf8(name) : QString();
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
            QString name = ReadDnsName(message, length, offset);
            if (IsValidHostName(name))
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
        int start = 0;
        while (start < size && answer[entry + start] <= 0x20)
            ++start;
        while (size > start && answer[entry + size - 1] <= 0x20)
            --size;
        QString name = DecodeOemText(QByteArray(reinterpret_cast<const char*>(answer + entry + start), size - start));
        if (IsValidHostName(name))
            return name;
    }
    return QString();
}

QString DecodeOemText(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
    {
        const uint8_t byte = uint8_t(bytes[i]);
        text[i] = QChar(byte < 0x80 ? char16_t(byte) : NetworkUtilsNameQueries::OemHighHalf[byte - 0x80]);
    }
    return text;
}

bool IsAnswerToQuery(const TNameQuery& query, const QByteArray& datagram, const TSocketAddress& sender)
{
    return sender.Port() == query.Port && datagram.size() >= 2 &&
           NetworkUtilsNameQueries::ReadU16(reinterpret_cast<const uint8_t*>(datagram.constData()), 0) ==
               query.TransactionId;
}

TNameQuery SendNetBIOSStatusQuery(const QString& ip, uint16_t port)
{
    return SendNetBIOSStatusQueryWithId(ip, uint16_t(QRandomGenerator::global()->bounded(65536)), port);
}

TNameQuery SendNetBIOSStatusQueryWithId(const QString& ip, uint16_t transactionId, uint16_t port)
{
    using namespace NetworkUtilsNameQueries;
    EnsureWinsock();
    TNameQuery query;
    query.Socket = OpenUdpSocket(0);
    if (!query.IsValid())
        return query;
    const QByteArray request = BuildNetBIOSStatusRequest(transactionId);
    if (!SendDatagram(query.Socket, request, int(request.size()), ip, port))
        return TNameQuery();
    query.TransactionId = transactionId;
    query.Port = port;
    return query;
}

TNameQuery SendLLMNRQuery(const QString& ip, uint16_t port)
{
    return NetworkUtilsNameQueries::SendPtrQuery(ip, false, 1, {QStringLiteral("224.0.0.252"), ip}, port);
}

TNameQuery SendMDNSQuery(const QString& ip, uint16_t port)
{
    return NetworkUtilsNameQueries::SendPtrQuery(ip, true, 255, {QStringLiteral("224.0.0.251")}, port);
}
