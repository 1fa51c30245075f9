#include "NetworkUtils.Transport.h"

#include "Common.AsciiText.h"
#include "Logging.Logger.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace NetworkUtilsTransport
{
class TSystemSocketCreator : public ISocketCreator
{
public:
    int CreateSocket(int family, int type, int protocol) override
    {
        const int handle = ::socket(family, type | SOCK_CLOEXEC, protocol);
        return handle >= 0 ? handle : -errno;
    }
};

std::mutex CreatorLock;
std::shared_ptr<ISocketCreator> Creator;
std::atomic<uint64_t> Generation{1};

std::shared_ptr<ISocketCreator> CurrentCreator()
{
    std::lock_guard lock(CreatorLock);
    if (!Creator)
        Creator = std::make_shared<TSystemSocketCreator>();
    return Creator;
}

bool IsIPv4Loopback(uint32_t networkOrder)
{
    return (ntohl(networkOrder) >> 24) == 127;
}

// One datagram into a buffer of the largest size; 0, or the error number.
int ReceiveInto(const TProbeSocket& socket, QByteArray& datagram, TSocketAddress& sender)
{
    datagram.resize(MaxDatagramSize);
    sockaddr_storage from{};
    socklen_t fromLength = sizeof(from);
    ssize_t received;
    do
        received = ::recvfrom(socket.Handle(), datagram.data(), size_t(datagram.size()), MSG_DONTWAIT,
                              reinterpret_cast<sockaddr*>(&from), &fromLength);
    while (received < 0 && errno == EINTR);
    if (received < 0)
    {
        const int error = errno;
        datagram.clear();
        sender = TSocketAddress();
        return error;
    }
    datagram.truncate(received);
    datagram.squeeze();
    sender = TSocketAddress::FromSockaddr(from, fromLength);
    return 0;
}

void LogRefusal(const TSocketAddress& destination)
{
    LogDebug(QStringLiteral("NetworkTransport"),
             QStringLiteral("Refused %s: KORVANE_NETWORK=loopback allows loopback destinations only"),
             {destination.AddressText()});
}
} // namespace NetworkUtilsTransport

TSocketAddress::TSocketAddress()
{
    std::memset(&FStorage, 0, sizeof(FStorage));
}

TSocketAddress TSocketAddress::IPv4(uint32_t hostOrderAddress, uint16_t port)
{
    TSocketAddress result;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&result.FStorage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    v4->sin_addr.s_addr = htonl(hostOrderAddress);
    result.FLength = sizeof(sockaddr_in);
    return result;
}

bool TSocketAddress::FromText(const QString& text, uint16_t port, TSocketAddress& address)
{
    address = TSocketAddress();
    if (text.isEmpty())
        return false;
    QString host = text;
    uint32_t scope = 0;
    if (host.contains(u':'))
    {
        const qsizetype zone = host.indexOf(u'%');
        if (zone >= 0)
        {
            bool numeric = false;
            const QString zoneText = host.mid(zone + 1);
            scope = zoneText.toUInt(&numeric);
            if (!numeric)
                scope = if_nametoindex(zoneText.toLocal8Bit().constData());
            host.truncate(zone);
        }
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.FStorage);
        if (inet_pton(AF_INET6, host.toLatin1().constData(), &v6->sin6_addr) != 1)
            return false;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        v6->sin6_scope_id = scope;
        address.FLength = sizeof(sockaddr_in6);
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.toLatin1().constData(), &v4) != 1)
        return false;
    address = IPv4(ntohl(v4.s_addr), port);
    return true;
}

TSocketAddress TSocketAddress::FromSockaddr(const sockaddr_storage& storage, socklen_t length)
{
    TSocketAddress result;
    if ((storage.ss_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) ||
        (storage.ss_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))))
    {
        std::memcpy(&result.FStorage, &storage, size_t(length));
        result.FLength = length;
    }
    return result;
}

uint16_t TSocketAddress::Port() const
{
    if (FStorage.ss_family == AF_INET && FLength > 0)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&FStorage)->sin_port);
    if (FStorage.ss_family == AF_INET6 && FLength > 0)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&FStorage)->sin6_port);
    return 0;
}

bool TSocketAddress::IsLoopback() const
{
    if (FStorage.ss_family == AF_INET)
        return NetworkUtilsTransport::IsIPv4Loopback(reinterpret_cast<const sockaddr_in*>(&FStorage)->sin_addr.s_addr);
    if (FStorage.ss_family == AF_INET6)
    {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&FStorage)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&a))
            return true;
        if (IN6_IS_ADDR_V4MAPPED(&a))
        {
            uint32_t mapped;
            std::memcpy(&mapped, &a.s6_addr[12], sizeof(mapped));
            return NetworkUtilsTransport::IsIPv4Loopback(mapped);
        }
    }
    return false;
}

QString TSocketAddress::AddressText() const
{
    char buffer[INET6_ADDRSTRLEN] = {};
    if (FStorage.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&FStorage)->sin_addr, buffer, sizeof(buffer));
    else if (FStorage.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&FStorage)->sin6_addr, buffer, sizeof(buffer));
    return QString::fromLatin1(buffer);
}

bool IsLoopbackOnlyNetwork()
{
    return SameTextAscii(qEnvironmentVariable("KORVANE_NETWORK").trimmed(), u"loopback");
}

bool IsDestinationAllowed(const TSocketAddress& destination)
{
    return !IsLoopbackOnlyNetwork() || destination.IsLoopback();
}

TProbeSocket::~TProbeSocket()
{
    Close();
}

TProbeSocket::TProbeSocket(TProbeSocket&& other) noexcept : FHandle(other.FHandle)
{
    other.FHandle = -1;
}

TProbeSocket& TProbeSocket::operator=(TProbeSocket&& other) noexcept
{
    if (this != &other)
    {
        Close();
        FHandle = other.FHandle;
        other.FHandle = -1;
    }
    return *this;
}

bool TProbeSocket::SetNonBlocking()
{
    const int flags = fcntl(FHandle, F_GETFL, 0);
    return flags >= 0 && fcntl(FHandle, F_SETFL, flags | O_NONBLOCK) == 0;
}

int TProbeSocket::Connect(const TSocketAddress& destination)
{
    if (!IsDestinationAllowed(destination))
    {
        NetworkUtilsTransport::LogRefusal(destination);
        return EACCES;
    }
    int result;
    do
        result = ::connect(FHandle, destination.Data(), destination.Length());
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

ssize_t TProbeSocket::SendTo(const void* data, size_t size, const TSocketAddress& destination, int& error)
{
    error = 0;
    if (!IsDestinationAllowed(destination))
    {
        NetworkUtilsTransport::LogRefusal(destination);
        error = EACCES;
        return -1;
    }
    ssize_t sent;
    do
        sent = ::sendto(FHandle, data, size, MSG_NOSIGNAL, destination.Data(), destination.Length());
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        error = errno;
    return sent;
}

void TProbeSocket::Close()
{
    if (FHandle >= 0)
    {
        ::close(FHandle);
        FHandle = -1;
    }
}

std::shared_ptr<ISocketCreator> SetSocketCreator(std::shared_ptr<ISocketCreator> creator)
{
    std::lock_guard lock(NetworkUtilsTransport::CreatorLock);
    auto previous = std::move(NetworkUtilsTransport::Creator);
    NetworkUtilsTransport::Creator = std::move(creator);
    NetworkUtilsTransport::Generation.fetch_add(1);
    return previous;
}

uint64_t SocketCreatorGeneration()
{
    return NetworkUtilsTransport::Generation.load();
}

TProbeSocket OpenProbeSocket(int family, int type, int protocol, int& error)
{
    error = 0;
    const int handle = NetworkUtilsTransport::CurrentCreator()->CreateSocket(family, type, protocol);
    if (handle < 0)
    {
        error = -handle;
        return TProbeSocket();
    }
    return TProbeSocket(handle);
}

bool ReceiveDatagram(const TProbeSocket& socket, QByteArray& datagram, TSocketAddress& sender)
{
    return NetworkUtilsTransport::ReceiveInto(socket, datagram, sender) == 0;
}

bool AwaitDatagram(const TProbeSocket& socket, std::chrono::steady_clock::time_point deadline,
                   const TDatagramFilter& accept, QByteArray& datagram)
{
    while (WaitForSocket(socket.Handle(), POLLIN, deadline))
    {
        TSocketAddress sender;
        const int error = NetworkUtilsTransport::ReceiveInto(socket, datagram, sender);
        if (error == EAGAIN || error == EWOULDBLOCK)
            continue;
        if (error != 0)
            break; // an error queued on the socket (port unreachable): no answer will come
        if (accept(datagram, sender))
            return true;
    }
    datagram.clear();
    return false;
}

bool WaitForSocket(int handle, short events, std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    for (;;)
    {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait{handle, events, 0};
        const int ready = ::poll(&wait, 1, int(std::min<int64_t>(left, INT32_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (wait.revents & events);
    }
}

std::chrono::steady_clock::time_point DeadlineAfter(int32_t milliseconds)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
}
