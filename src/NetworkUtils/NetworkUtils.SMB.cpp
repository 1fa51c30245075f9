#include "NetworkUtils.SMB.h"

#include "Common.HostNames.h"
#include "NetworkUtils.Cache.h"
#include "NetworkUtils.Transport.h"
#include "NetworkUtils.Winsock.h"

#include <QRandomGenerator>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <iterator>

namespace NetworkUtilsSMB
{
const char Signature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};

// SMB 2.0.2 and 2.1 for older servers, 3.0, 3.0.2 and 3.1.1 for those that allow only SMB 3.
constexpr uint16_t NegotiateDialects[] = {0x0202, 0x0210, 0x0300, 0x0302, 0x0311};
// The dialects end at byte 114; the negotiate context starts 8-byte aligned to the SMB2 header.
constexpr int PreauthContextAt = 116;
constexpr int Smb2NegotiateLength = PreauthContextAt + 8 + 38;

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

using TDeadline = std::chrono::steady_clock::time_point;

// A CHALLENGE or a NEGOTIATE answer is a few hundred bytes; a longer stated length is not read.
constexpr int MaxSmbMessage = 65536;

// Sends or receives exactly count bytes at data on the non-blocking socket; false when the peer closes
// first, the socket fails or the deadline passes.
bool TransferExactly(int handle, char* data, int count, bool sending, TDeadline deadline)
{
    int done = 0;
    while (done < count)
    {
        const size_t want = size_t(count - done);
        const ssize_t n =
            sending ? ::send(handle, data + done, want, MSG_NOSIGNAL) : ::recv(handle, data + done, want, 0);
        if (n > 0)
            done += int(n);
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            if (!WaitForSocket(handle, sending ? POLLOUT : POLLIN, deadline))
                return false;
        }
        else
            return false;
    }
    return true;
}

bool SendAll(int handle, QByteArray& buffer, int length, TDeadline deadline)
{
    return TransferExactly(handle, buffer.data(), length, true, deadline);
}

// Appends exactly count bytes to out.
bool ReceiveExactly(int handle, QByteArray& out, int count, TDeadline deadline)
{
    const qsizetype start = out.size();
    out.resize(start + count);
    return TransferExactly(handle, out.data() + start, count, false, deadline);
}

// One framed message: the transport header (a zero byte and a 24-bit length) and the whole message it
// announces, which may arrive in several segments; empty when it is not complete by the deadline.
QByteArray ReceiveFramedMessage(int handle, TDeadline deadline)
{
    QByteArray message;
    if (!ReceiveExactly(handle, message, 4, deadline) || message[0] != 0)
        return QByteArray();
    const int length = (uint8_t(message[1]) << 16) | (uint8_t(message[2]) << 8) | uint8_t(message[3]);
    if (length > MaxSmbMessage || !ReceiveExactly(handle, message, length, deadline))
        return QByteArray();
    return message;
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
    if (!WaitForSocket(socket.Handle(), POLLOUT, DeadlineAfter(timeoutMs)))
        return QString();
    int pending = 0;
    socklen_t size = sizeof(pending);
    if (::getsockopt(socket.Handle(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0)
        return QString();

    // Each exchange has the time-out for its request and its whole answer.
    QByteArray request;
    auto deadline = DeadlineAfter(timeoutMs);
    if (!SendAll(socket.Handle(), request, BuildSmb2Negotiate(request), deadline))
        return QString();
    const QByteArray negotiated = ReceiveFramedMessage(socket.Handle(), deadline);
    if (negotiated.size() < 8 || std::memcmp(negotiated.constData() + 4, "\xFESMB", 4) != 0)
        return QString();
    deadline = DeadlineAfter(timeoutMs);
    if (!SendAll(socket.Handle(), request, BuildSmb2SessionSetup(request), deadline))
        return QString();
    const QByteArray reply = ReceiveFramedMessage(socket.Handle(), deadline);
    return FindNtlmTargetName(reinterpret_cast<const uint8_t*>(reply.constData()), int(reply.size()));
}
} // namespace NetworkUtilsSMB

int BuildSmb2Negotiate(QByteArray& buffer)
{
    using namespace NetworkUtilsSMB;
    // Offsets below are of the buffer; the context offset counts from the SMB2 header at byte 4.
    PutHeaders(buffer, Smb2NegotiateLength - 4, 0x0000, 0);
    PutU16(buffer, 68, 36);
    PutU16(buffer, 70, uint16_t(std::size(NegotiateDialects)));
    PutU16(buffer, 72, 0x0001);
    // A client GUID and a salt of their own per request, as 3.x servers expect.
    QRandomGenerator& random = *QRandomGenerator::system();
    for (int i = 0; i < 16; ++i)
        buffer[80 + i] = char(random.bounded(256));
    PutU32(buffer, 96, uint32_t(PreauthContextAt - 4));
    PutU16(buffer, 100, 1);
    int at = 104;
    for (const uint16_t dialect : NegotiateDialects)
    {
        PutU16(buffer, at, dialect);
        at += 2;
    }
    // The pre-authentication integrity context 3.1.1 requires: SHA-512 and a 32-byte salt.
    PutU16(buffer, PreauthContextAt, 0x0001);
    PutU16(buffer, PreauthContextAt + 2, 38);
    PutU16(buffer, PreauthContextAt + 8, 1);
    PutU16(buffer, PreauthContextAt + 10, 32);
    PutU16(buffer, PreauthContextAt + 12, 0x0001);
    for (int i = 0; i < 32; ++i)
        buffer[PreauthContextAt + 14 + i] = char(random.bounded(256));
    return Smb2NegotiateLength;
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
        QString name = ReadNtlmTargetName(data, offset, length - offset);
        if (IsValidHostName(name))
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
