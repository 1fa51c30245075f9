#include "NetworkUtils.SNMP.h"

#include "NetworkUtils.Cache.h"
#include "NetworkUtils.Transport.h"
#include "NetworkUtils.Winsock.h"

#include <QRandomGenerator>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace NetworkUtilsSNMP
{
QByteArray CommunityBytes(const QString& community)
{
    QByteArray bytes;
    bytes.reserve(community.size());
    for (QChar c : community)
        bytes.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return bytes;
}

void AppendRequestId(QByteArray& out, uint32_t requestId)
{
    out.append(char(0x02)).append(char(0x04));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((requestId >> shift) & 0xFF));
}

// Moves into the element at offset when it carries the tag: the offset lands on its contents.
bool Enter(const uint8_t* data, int length, int& offset, uint8_t tag, int& contentLength)
{
    if (offset >= length || data[offset] != tag)
        return false;
    ++offset;
    contentLength = ReadBerLength(data, offset, length);
    return true;
}

bool Skip(const uint8_t* data, int length, int& offset, uint8_t tag)
{
    int contentLength = 0;
    if (!Enter(data, length, offset, tag, contentLength))
        return false;
    offset += contentLength;
    return true;
}
} // namespace NetworkUtilsSNMP

int ReadBerLength(const uint8_t* data, int& offset, int length)
{
    if (!data || offset < 0 || offset >= length)
        return 0;
    const uint8_t first = data[offset++];
    if (first < 128)
        return first;
    const int count = first & 0x7F;
    if (offset + count > length)
        return 0;
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | data[offset++];
    return value < 0 ? 0 : value;
}

int BuildSnmpGetSysName(const QString& community, uint32_t requestId, QByteArray& buffer)
{
    using namespace NetworkUtilsSNMP;
    buffer = QByteArray(512, '\0');
    const QByteArray name = CommunityBytes(community);
    if (name.size() > 127)
        return 0;
    QByteArray body;
    body.append("\x02\x01\x01", 3).append(char(0x04)).append(char(name.size())).append(name);
    body.append(char(0xA0)).append(char(0x1C));
    AppendRequestId(body, requestId);
    body.append("\x02\x01\x00\x02\x01\x00\x30\x0E\x30\x0C\x06\x08\x2B\x06\x01\x02\x01\x01\x05\x00\x05\x00", 22);
    QByteArray message(1, char(0x30));
    if (body.size() < 128)
        message.append(char(body.size()));
    else
        message.append(char(0x81)).append(char(body.size()));
    message.append(body);
    buffer.replace(0, message.size(), message);
    return int(message.size());
}

QByteArray BuildSnmpGetNext(const QString& community, uint32_t requestId, const QByteArray& oid)
{
    using namespace NetworkUtilsSNMP;
    const QByteArray name = CommunityBytes(community);
    const qsizetype messageContent = 27 + name.size() + oid.size();
    if (name.size() > 127 || oid.size() > 127 || messageContent > 127)
        return QByteArray();
    QByteArray out;
    out.append(char(0x30)).append(char(messageContent));
    out.append("\x02\x01\x01", 3).append(char(0x04)).append(char(name.size())).append(name);
    out.append(char(0xA1)).append(char(20 + oid.size()));
    AppendRequestId(out, requestId);
    out.append("\x02\x01\x00\x02\x01\x00", 6);
    out.append(char(0x30)).append(char(oid.size() + 6));
    out.append(char(0x30)).append(char(oid.size() + 4));
    out.append(char(0x06)).append(char(oid.size())).append(oid);
    out.append("\x05\x00", 2);
    return out;
}

bool ParseSnmpResponse(const uint8_t* answer, int length, TSnmpBinding& binding)
{
    using namespace NetworkUtilsSNMP;
    binding = TSnmpBinding();
    if (!answer || length <= 0)
        return false;
    int offset = 0;
    int content = 0;
    if (!Enter(answer, length, offset, 0x30, content) || content == 0)
        return false;
    if (!Skip(answer, length, offset, 0x02) || !Skip(answer, length, offset, 0x04))
        return false;
    if (!Enter(answer, length, offset, 0xA2, content) || !Skip(answer, length, offset, 0x02))
        return false;
    if (!Enter(answer, length, offset, 0x02, content))
        return false;
    if (content > 0 && (offset >= length || answer[offset] != 0))
        return false;
    offset += content;
    if (!Skip(answer, length, offset, 0x02))
        return false;
    if (!Enter(answer, length, offset, 0x30, content) || content == 0)
        return false;
    if (!Enter(answer, length, offset, 0x30, content))
        return false;
    if (!Enter(answer, length, offset, 0x06, content) || offset + content > length)
        return false;
    binding.Name = QByteArray(reinterpret_cast<const char*>(answer + offset), content);
    offset += content;
    if (offset >= length)
        return false;
    binding.ValueTag = answer[offset++];
    content = ReadBerLength(answer, offset, length);
    if (offset + content > length)
        return false;
    binding.Value = QByteArray(reinterpret_cast<const char*>(answer + offset), content);
    return true;
}

QString ParseSnmpSysName(const uint8_t* answer, int length)
{
    TSnmpBinding binding;
    if (!ParseSnmpResponse(answer, length, binding) || binding.ValueTag != 0x04 || binding.Value.isEmpty())
        return QString();
    return QString::fromLatin1(binding.Value);
}

uint32_t NewSnmpRequestId()
{
    return QRandomGenerator::global()->bounded(0x7FFFFFFFu);
}

QByteArray SnmpExchange(const QString& ip, const QByteArray& request, int32_t timeoutMs, int maxReply, uint16_t port)
{
    EnsureWinsock();
    TSocketAddress destination;
    if (request.isEmpty() || !TSocketAddress::FromText(ip, port, destination) || destination.Family() != AF_INET)
        return QByteArray();
    int error = 0;
    TProbeSocket socket = OpenProbeSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP, error);
    if (!socket.IsValid() || !socket.SetNonBlocking())
        return QByteArray();
    if (socket.SendTo(request.constData(), size_t(request.size()), destination, error) < 0)
        return QByteArray();
    pollfd wait{socket.Handle(), POLLIN, 0};
    if (::poll(&wait, 1, std::max(timeoutMs, 0)) <= 0 || !(wait.revents & POLLIN))
        return QByteArray();
    QByteArray reply(maxReply, '\0');
    const ssize_t received = ::recv(socket.Handle(), reply.data(), size_t(maxReply), 0);
    if (received <= 0)
        return QByteArray();
    reply.truncate(received);
    return reply;
}

QString QuerySnmpSysNameUncached(const QString& ip, const QString& community, int32_t timeoutMs, uint16_t port)
{
    try
    {
        QByteArray request;
        const int length = BuildSnmpGetSysName(community, NewSnmpRequestId(), request);
        if (length == 0)
            return QString();
        request.truncate(length);
        const QByteArray reply = SnmpExchange(ip, request, timeoutMs, 512, port);
        return ParseSnmpSysName(reinterpret_cast<const uint8_t*>(reply.constData()), int(reply.size()));
    }
    catch (...)
    {
        return QString();
    }
}

QString QuerySnmpSysName(const QString& ip, const QString& community, int32_t timeoutMs, uint16_t port)
{
    const QString key = QStringLiteral("snmp:") + ip + u':' + community;
    QString value;
    bool negative = false;
    if (NetworkCache().TryGet(key, value, negative))
        return value;
    value = QuerySnmpSysNameUncached(ip, community, timeoutMs, port);
    if (value.isEmpty())
        NetworkCache().AddNegative(key);
    else
        NetworkCache().Add(key, value);
    return value;
}

QString QuerySnmpSysNameDefault(const QString& ip, int32_t timeoutMs, uint16_t port)
{
    return QuerySnmpSysName(ip, DefaultSnmpCommunity(), timeoutMs, port);
}
