#include "NetworkUtils.SMB.h"

#include "NetworkUtils.Cache.h"
#include "NetworkUtils.Transport.h"
#include "NetworkUtils.Winsock.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>

namespace NetworkUtilsSMB
{
const char Signature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};

void PutU16(QByteArray& buffer, int offset, uint16_t value)
{
    buffer[offset] = char(value & 0xFF);
    buffer[offset + 1] = char(value >> 8);
}

void PutU32(QByteArray& buffer, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        buffer[offset + i] = char((value >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const uint8_t* data, int offset)
{
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 |
           uint32_t(data[offset + 3]) << 24;
}

// Transport header and SMB2 header; the rest of the buffer stays zero.
void PutHeaders(QByteArray& buffer, int smbLength, uint16_t command, uint64_t messageId)
{
    buffer = QByteArray(SmbBufferSize, '\0');
    buffer[1] = char((smbLength >> 16) & 0xFF);
    buffer[2] = char((smbLength >> 8) & 0xFF);
    buffer[3] = char(smbLength & 0xFF);
    buffer.replace(4, 4, QByteArray("\xFESMB", 4));
    PutU16(buffer, 8, 64);
    PutU16(buffer, 16, command);
    PutU16(buffer, 18, 1);
    PutU32(buffer, 28, uint32_t(messageId));
}

bool SendAll(int handle, const QByteArray& buffer, int length)
{
    int sent = 0;
    while (sent < length)
    {
        const ssize_t n = ::send(handle, buffer.constData() + sent, size_t(length - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += int(n);
    }
    return true;
}

int Receive(int handle, QByteArray& buffer)
{
    buffer = QByteArray(SmbBufferSize, '\0');
    const ssize_t n = ::recv(handle, buffer.data(), SmbBufferSize, 0);
    return n > 0 ? int(n) : 0;
}

QString Probe(const QString& ip, int32_t timeoutMs, uint16_t port)
{
    EnsureWinsock();
    TSocketAddress destination;
    if (!TSocketAddress::FromText(ip, port, destination) || destination.Family() != AF_INET)
        return QString();
    int error = 0;
    TProbeSocket socket = OpenProbeSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, error);
    if (!socket.IsValid() || !socket.SetNonBlocking())
        return QString();
    const int connected = socket.Connect(destination);
    if (connected != 0 && connected != EINPROGRESS)
        return QString();
    pollfd wait{socket.Handle(), POLLOUT, 0};
    if (::poll(&wait, 1, std::max(timeoutMs, 0)) <= 0 || !(wait.revents & POLLOUT))
        return QString();
    int pending = 0;
    socklen_t size = sizeof(pending);
    if (::getsockopt(socket.Handle(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0)
        return QString();
    const int flags = fcntl(socket.Handle(), F_GETFL, 0);
    fcntl(socket.Handle(), F_SETFL, flags & ~O_NONBLOCK);
    timeval receiveTimeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(socket.Handle(), SOL_SOCKET, SO_RCVTIMEO, &receiveTimeout, sizeof(receiveTimeout));

    QByteArray request;
    if (!SendAll(socket.Handle(), request, BuildSmb2Negotiate(request)))
        return QString();
    QByteArray reply;
    const int negotiated = Receive(socket.Handle(), reply);
    if (negotiated < 8 || std::memcmp(reply.constData() + 4, "\xFESMB", 4) != 0)
        return QString();
    if (!SendAll(socket.Handle(), request, BuildSmb2SessionSetup(request)))
        return QString();
    const int received = Receive(socket.Handle(), reply);
    if (received <= 0)
        return QString();
    return FindNtlmTargetName(reinterpret_cast<const uint8_t*>(reply.constData()), received);
}
} // namespace NetworkUtilsSMB

int BuildSmb2Negotiate(QByteArray& buffer)
{
    using namespace NetworkUtilsSMB;
    PutHeaders(buffer, 104, 0x0000, 0);
    PutU16(buffer, 68, 36);
    PutU16(buffer, 70, 2);
    PutU16(buffer, 72, 0x0001);
    PutU16(buffer, 104, 0x0202);
    PutU16(buffer, 106, 0x0210);
    return 108;
}

int BuildSmb2SessionSetup(QByteArray& buffer)
{
    using namespace NetworkUtilsSMB;
    PutHeaders(buffer, 154, 0x0001, 1);
    PutU16(buffer, 68, 25);
    PutU16(buffer, 80, 88);
    PutU16(buffer, 82, 66);
    static const unsigned char spnego[] = {0x60, 0x40, 0x06, 0x06, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x02, 0xA0, 0x36,
                                           0x30, 0x34, 0xA0, 0x0E, 0x30, 0x0C, 0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04,
                                           0x01, 0x82, 0x37, 0x02, 0x02, 0x0A, 0xA2, 0x22, 0x04, 0x20};
    buffer.replace(92, sizeof(spnego), QByteArray(reinterpret_cast<const char*>(spnego), sizeof(spnego)));
    const int ntlm = 92 + int(sizeof(spnego));
    buffer.replace(ntlm, 8, QByteArray(Signature, 8));
    PutU32(buffer, ntlm + 8, 1);
    PutU32(buffer, ntlm + 12, 0xA2088207);
    return 158;
}

QString ReadNtlmTargetName(const uint8_t* data, int offset, int remaining)
{
    using namespace NetworkUtilsSMB;
    if (!data || remaining < 32 || std::memcmp(data + offset, Signature, 8) != 0 || GetU32(data, offset + 8) != 2)
        return QString();
    const int nameLength = data[offset + 12] | (data[offset + 13] << 8);
    const uint32_t nameOffset = GetU32(data, offset + 16);
    if (nameLength == 0 || uint64_t(nameOffset) + uint64_t(nameLength) > uint64_t(remaining))
        return QString();
    QString name;
    for (int i = 0; i + 1 < nameLength; i += 2)
    {
        const int at = offset + int(nameOffset) + i;
        name.append(QChar(char16_t(data[at] | (data[at + 1] << 8))));
    }
    return name;
}

QString FindNtlmTargetName(const uint8_t* data, int length)
{
    if (!data)
        return QString();
    for (int offset = 0; offset + 8 <= length; ++offset)
    {
        if (std::memcmp(data + offset, NetworkUtilsSMB::Signature, 8) != 0)
            continue;
        const QString name = ReadNtlmTargetName(data, offset, length - offset);
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

QString ProbeSmbName(const QString& ip, int32_t timeoutMs, uint16_t port)
{
    try
    {
        return NetworkUtilsSMB::Probe(ip, timeoutMs, port);
    }
    catch (...)
    {
        return QString();
    }
}

QString ProbeSmbNameCached(const QString& ip, int32_t timeoutMs, uint16_t port)
{
    const QString key = QStringLiteral("smb:") + ip;
    QString value;
    bool negative = false;
    if (NetworkCache().TryGet(key, value, negative))
        return value;
    value = ProbeSmbName(ip, timeoutMs, port);
    if (value.isEmpty())
        NetworkCache().AddNegative(key);
    else
        NetworkCache().Add(key, value);
    return value;
}
