#include "NetworkUtils.Winsock.h"
#include "Common.StrUtils.h"

#include "Settings.Storage.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <mutex>

namespace NetworkUtilsWinsock
{
std::atomic<bool> Started{false};
std::mutex StartLock;

// inet_pton reads a C string: a text with an embedded NUL must not pass on its first part.
bool InetPton4(QStringView text, uint32_t& networkOrder)
{
    if (text.contains(QChar(0)))
        return false;
    const QByteArray bytes = text.toUtf8();
    in_addr address{};
    if (inet_pton(AF_INET, bytes.constData(), &address) != 1)
        return false;
    networkOrder = address.s_addr;
    return true;
}

bool TryParseStrictParts(const QString& text, uint32_t& value)
{
    value = 0;
    if (text.isEmpty())
        return false;
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    uint32_t result = 0;
    for (const QString& part : parts)
    {
        int32_t octet;
        if (!TryParseSettingsInteger(part, octet) || octet < 0 || octet > 255)
            return false;
        result = (result << 8) | uint32_t(octet);
    }
    value = result;
    return true;
}
} // namespace NetworkUtilsWinsock

void EnsureWinsock()
{
    if (NetworkUtilsWinsock::Started.load(std::memory_order_acquire))
        return;
    std::lock_guard guard(NetworkUtilsWinsock::StartLock);
    if (NetworkUtilsWinsock::Started.load(std::memory_order_relaxed))
        return;
    // Sockets need no library start-up here. What the process does need once is to stop a write to
    // a peer that has gone from killing it: with SIGPIPE ignored the write fails with EPIPE instead.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR)
        return;
    NetworkUtilsWinsock::Started.store(true, std::memory_order_release);
}

bool IsIPv6Literal(const QString& text)
{
    if (text.isEmpty() || text.contains(QChar(0)))
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* result = nullptr;
    const int rc = getaddrinfo(text.toUtf8().constData(), nullptr, &hints, &result);
    if (result)
        freeaddrinfo(result);
    return rc == 0;
}

bool IsValidIPv4(const QString& text)
{
    uint32_t value;
    return NetworkUtilsWinsock::TryParseStrictParts(text, value);
}

bool IsIPAddress(const QString& text)
{
    if (IsValidIPv4(text))
        return true;
    if (!text.contains(u':'))
        return false;
    EnsureWinsock();
    return IsIPv6Literal(text);
}

uint32_t IPv4ToCardinal(const QString& text)
{
    uint32_t value;
    return NetworkUtilsWinsock::TryParseStrictParts(text, value) ? value : 0;
}

QString CardinalToIPv4(uint32_t value)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((value >> 24) & 0xFF)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg(value & 0xFF);
}

QString InAddrToText(uint32_t networkOrder)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(networkOrder & 0xFF)
        .arg((networkOrder >> 8) & 0xFF)
        .arg((networkOrder >> 16) & 0xFF)
        .arg((networkOrder >> 24) & 0xFF);
}

bool TryParseIPv4(QStringView text, uint32_t& value)
{
    value = 0;
    const QStringView trimmed = TrimBlanks(text);
    uint32_t networkOrder;
    if (trimmed.isEmpty() || !NetworkUtilsWinsock::InetPton4(trimmed, networkOrder))
        return false;
    value = ntohl(networkOrder);
    return true;
}

uint32_t ParseIPv4Loose(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return 0;
    uint32_t numbers[4];
    for (int i = 0; i < 4; ++i)
    {
        int32_t number;
        numbers[i] = TryParseSettingsInteger(parts[i], number) ? uint32_t(number) : 0;
    }
    // Out-of-range parts are not masked: their high bits spill into the neighbouring bytes.
    return (numbers[0] << 24) | (numbers[1] << 16) | (numbers[2] << 8) | numbers[3];
}

bool GetSubnetHostRange(const QString& address, const QString& mask, QString& first, QString& last)
{
    first.clear();
    last.clear();
    uint32_t addressOrder, maskOrder;
    if (!NetworkUtilsWinsock::InetPton4(address, addressOrder) || !NetworkUtilsWinsock::InetPton4(mask, maskOrder))
        return false;
    const uint32_t host = ntohl(addressOrder);
    const uint32_t bits = ntohl(maskOrder);
    const uint32_t network = host & bits;
    const uint32_t broadcast = network + ~bits;
    first = CardinalToIPv4(network + 1);
    last = CardinalToIPv4(broadcast - 1);
    return true;
}

QString FormatIPRange(const QString& a, const QString& b)
{
    uint32_t va, vb;
    TryParseIPv4(a, va);
    TryParseIPv4(b, vb);
    return va <= vb ? a + u'-' + b : b + u'-' + a;
}
