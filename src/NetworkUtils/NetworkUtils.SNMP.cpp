#include "NetworkUtils.SNMP.h"

#include "Common.HostNames.h"
#include "NetworkUtils.Cache.h"
#include "NetworkUtils.Transport.h"
#include "NetworkUtils.Winsock.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <netinet/in.h>
#include <sys/socket.h>

#include <climits>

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

// A length field at data with left bytes available: its value and the bytes it takes. Forms longer than
// four bytes, values that do not fit an int and the indefinite form (0x80) are refused.
bool ReadLengthField(const uint8_t* data, int left, int& used, int& value)
{
    if (left < 1)
        return false;
    const uint8_t first = data[0];
    if (first < 0x80)
    {
        used = 1;
        value = first;
        return true;
    }
    const int count = first & 0x7F;
    if (count < 1 || count > 4 || count > left - 1)
        return false;
    uint32_t wide = 0;
    for (int i = 1; i <= count; ++i)
        wide = (wide << 8) | data[i];
    if (wide > uint32_t(INT_MAX))
        return false;
    used = 1 + count;
    value = int(wide);
    return true;
}

// A run of BER elements bounded by the element that holds it: every length is checked against the bytes
// left, by subtraction, before the reader moves.
class TBerReader
{
public:
    TBerReader() = default;
    TBerReader(const uint8_t* data, int size) : FData(data), FLeft(data && size > 0 ? size : 0) {}

    // The next element, which must carry the tag; its contents become a reader of their own, and this
    // reader moves past the element.
    bool Read(uint8_t tag, TBerReader& contents)
    {
        uint8_t actual = 0;
        TBerReader found;
        if (!Peek(actual, found) || actual != tag)
            return false;
        contents = found;
        Advance(found);
        return true;
    }
    bool ReadAny(uint8_t& tag, TBerReader& contents)
    {
        if (!Peek(tag, contents))
            return false;
        Advance(contents);
        return true;
    }
    bool Skip(uint8_t tag)
    {
        TBerReader ignored;
        return Read(tag, ignored);
    }
    // An INTEGER's value: the two's complement of 1 to 8 content bytes.
    bool ReadInteger(int64_t& value)
    {
        TBerReader contents;
        if (!Read(0x02, contents) || contents.FLeft < 1 || contents.FLeft > 8)
            return false;
        uint64_t bits = (contents.FData[0] & 0x80) ? ~uint64_t(0) : 0;
        for (int i = 0; i < contents.FLeft; ++i)
            bits = (bits << 8) | contents.FData[i];
        value = int64_t(bits);
        return true;
    }
    bool IsEmpty() const { return FLeft == 0; }
    QByteArray Bytes() const { return QByteArray(reinterpret_cast<const char*>(FData), FLeft); }

private:
    bool Peek(uint8_t& tag, TBerReader& contents) const
    {
        int used = 0;
        int length = 0;
        if (FLeft < 2 || !ReadLengthField(FData + 1, FLeft - 1, used, length) || length > FLeft - 1 - used)
            return false;
        tag = FData[0];
        contents = TBerReader(FData + 1 + used, length);
        return true;
    }
    // Moves past the element whose contents are given (they end where the element ends).
    void Advance(const TBerReader& contents)
    {
        const int consumed = int(contents.FData - FData) + contents.FLeft;
        FData += consumed;
        FLeft -= consumed;
    }

    const uint8_t* FData = nullptr;
    int FLeft = 0;
};
} // namespace NetworkUtilsSNMP

int ReadBerLength(const uint8_t* data, int& offset, int length)
{
    if (!data || offset < 0 || offset >= length)
        return 0;
    int used = 0;
    int value = 0;
    if (!NetworkUtilsSNMP::ReadLengthField(data + offset, length - offset, used, value))
    {
        ++offset;
        return 0;
    }
    offset += used;
    return value;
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
    using NetworkUtilsSNMP::TBerReader;
    binding = TSnmpBinding();
    TBerReader datagram(answer, length);
    TBerReader message, pdu, bindings, first;
    if (!datagram.Read(0x30, message) || message.IsEmpty())
        return false;
    if (!message.Skip(0x02) || !message.Skip(0x04) || !message.Read(0xA2, pdu))
        return false;
    int64_t requestId = 0;
    int64_t errorStatus = 0;
    if (!pdu.ReadInteger(requestId))
        return false;
    binding.RequestId = requestId;
    if (!pdu.ReadInteger(errorStatus) || errorStatus != 0 || !pdu.Skip(0x02))
        return false;
    if (!pdu.Read(0x30, bindings) || bindings.IsEmpty() || !bindings.Read(0x30, first))
        return false;
    TBerReader name, value;
    if (!first.Read(0x06, name) || !first.ReadAny(binding.ValueTag, value))
        return false;
    binding.Name = name.Bytes();
    binding.Value = value.Bytes();
    return true;
}

QString SysNameOfBinding(const TSnmpBinding& binding)
{
    if (binding.ValueTag != 0x04 || binding.Value.isEmpty())
        return QString();
    // Agents send UTF-8; older ones a single-byte code page, read one character per byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(binding.Value);
    if (utf8.hasError())
        name = QString::fromLatin1(binding.Value);
    return IsValidHostName(name) ? name : QString();
}

QString ParseSnmpSysName(const uint8_t* answer, int length)
{
    TSnmpBinding binding;
    if (!ParseSnmpResponse(answer, length, binding))
        return QString();
    return SysNameOfBinding(binding);
}

void AppendSnmpSubIdentifier(QByteArray& oid, uint32_t value)
{
    QByteArray groups;
    groups.prepend(char(value & 0x7F));
    value >>= 7;
    while (value > 0)
    {
        groups.prepend(char(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    oid.append(groups);
}

bool ReadSnmpSubIdentifiers(const QByteArray& encoded, QList<uint32_t>& values)
{
    values.clear();
    uint64_t value = 0;
    bool inside = false;
    for (char c : encoded)
    {
        const uint8_t byte = uint8_t(c);
        value = (value << 7) | (byte & 0x7F);
        if (value > UINT32_MAX)
            return false;
        inside = byte & 0x80;
        if (!inside)
        {
            values.append(uint32_t(value));
            value = 0;
        }
    }
    return !inside;
}

uint32_t NewSnmpRequestId()
{
    return QRandomGenerator::global()->bounded(0x7FFFFFFFu);
}

bool SnmpExchange(const QString& ip, const QByteArray& request, uint32_t requestId, int32_t timeoutMs, uint16_t port,
                  TSnmpBinding& binding)
{
    binding = TSnmpBinding();
    EnsureWinsock();
    TSocketAddress destination;
    if (request.isEmpty() || !TSocketAddress::FromText(ip, port, destination) || destination.Family() != AF_INET)
        return false;
    int error = 0;
    TProbeSocket socket = OpenProbeSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP, error);
    if (!socket.IsValid() || !socket.SetNonBlocking())
        return false;
    const auto deadline = DeadlineAfter(timeoutMs);
    if (socket.SendTo(request.constData(), size_t(request.size()), destination, error) < 0)
        return false;
    bool parsed = false;
    QByteArray datagram;
    AwaitDatagram(
        socket, deadline,
        [&](const QByteArray& answer, const TSocketAddress& sender)
        {
            if (sender.Port() != port)
                return false;
            TSnmpBinding candidate;
            const bool ok =
                ParseSnmpResponse(reinterpret_cast<const uint8_t*>(answer.constData()), int(answer.size()), candidate);
            if (candidate.RequestId != int64_t(requestId))
                return false;
            binding = candidate;
            parsed = ok;
            return true;
        },
        datagram);
    return parsed;
}

QString QuerySnmpSysNameUncached(const QString& ip, const QString& community, int32_t timeoutMs, uint16_t port)
{
    try
    {
        QByteArray request;
        const uint32_t requestId = NewSnmpRequestId();
        const int length = BuildSnmpGetSysName(community, requestId, request);
        if (length == 0)
            return QString();
        request.truncate(length);
        TSnmpBinding binding;
        if (!SnmpExchange(ip, request, requestId, timeoutMs, port, binding))
            return QString();
        return SysNameOfBinding(binding);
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
