// The one place the program's own probes get their sockets from. It decides where probe traffic may go:
// with the environment variable KORVANE_NETWORK=loopback (set by the test and run scripts) every
// destination outside 127.0.0.0/8 and ::1 is refused before a packet leaves, multicast and broadcast
// included. Sockets are created through a replaceable creator, so tests can describe what the process is
// allowed to open (ping sockets, raw sockets) without changing the machine.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// An IPv4 or IPv6 socket address.
class TSocketAddress
{
public:
    TSocketAddress();
    // hostOrderAddress as IPv4ToCardinal gives it.
    static TSocketAddress IPv4(uint32_t hostOrderAddress, uint16_t port);
    // A numeric IPv4 or IPv6 text (an IPv6 zone suffix is accepted); false for anything else.
    static bool FromText(const QString& text, uint16_t port, TSocketAddress& address);
    // The address a receive call filled in; invalid for a family other than IPv4 and IPv6.
    static TSocketAddress FromSockaddr(const sockaddr_storage& storage, socklen_t length);

    int Family() const { return FStorage.ss_family; }
    const sockaddr* Data() const { return reinterpret_cast<const sockaddr*>(&FStorage); }
    socklen_t Length() const { return FLength; }
    bool IsValid() const { return FLength > 0; }
    // The port in host order; 0 for an invalid address.
    uint16_t Port() const;
    // 127.0.0.0/8, ::1 and the IPv4-mapped form of 127.0.0.0/8.
    bool IsLoopback() const;
    // The address without port, "127.0.0.1" or "::1".
    QString AddressText() const;

private:
    sockaddr_storage FStorage;
    socklen_t FLength = 0;
};

// True while KORVANE_NETWORK is "loopback": the probes then talk to loopback only, and names are
// resolved from the hosts file alone (a resolver query would leave the machine).
bool IsLoopbackOnlyNetwork();
// Whether the policy above lets a packet go to the address.
bool IsDestinationAllowed(const TSocketAddress& destination);

// A socket handed out by OpenProbeSocket; closed when destroyed. Destinations go through Connect and
// SendTo, which apply the policy; Handle() is for polling, receiving and socket options.
class TProbeSocket
{
public:
    TProbeSocket() = default;
    explicit TProbeSocket(int handle) : FHandle(handle) {}
    ~TProbeSocket();
    TProbeSocket(TProbeSocket&& other) noexcept;
    TProbeSocket& operator=(TProbeSocket&& other) noexcept;
    TProbeSocket(const TProbeSocket&) = delete;
    TProbeSocket& operator=(const TProbeSocket&) = delete;

    bool IsValid() const { return FHandle >= 0; }
    int Handle() const { return FHandle; }
    bool SetNonBlocking();
    // 0 when connected at once, else the error number (EINPROGRESS for a pending non-blocking connect).
    // A destination the policy refuses gives EACCES and sends nothing.
    int Connect(const TSocketAddress& destination);
    // The number of bytes sent, or -1 with the error number in error (EACCES for a refused destination).
    ssize_t SendTo(const void* data, size_t size, const TSocketAddress& destination, int& error);
    void Close();

private:
    int FHandle = -1;
};

// Creates the raw descriptors behind the probe sockets: the system's socket() by default.
class ISocketCreator
{
public:
    virtual ~ISocketCreator() = default;
    // A descriptor, or the negated error number (-EACCES when the process may not open this kind).
    virtual int CreateSocket(int family, int type, int protocol) = 0;
};

// Installs a creator (nullptr: the system's) and returns the previous one. Every installation counts
// in SocketCreatorGeneration, so whatever was learned about the process's rights is learned again.
std::shared_ptr<ISocketCreator> SetSocketCreator(std::shared_ptr<ISocketCreator> creator);
uint64_t SocketCreatorGeneration();

// The factory: a close-on-exec socket of the given kind; invalid with the error number in error.
TProbeSocket OpenProbeSocket(int family, int type, int protocol, int& error);

// The largest UDP payload. Datagrams are received into a buffer of this size, so no answer is cut short.
constexpr int MaxDatagramSize = 65535;

// One queued datagram, whole, with its sender; false when none could be read.
bool ReceiveDatagram(const TProbeSocket& socket, QByteArray& datagram, TSocketAddress& sender);

using TDatagramFilter = std::function<bool(const QByteArray& datagram, const TSocketAddress& sender)>;
// Waits until the deadline for a datagram the filter accepts (an answer from the port asked, carrying the
// request's ID); the filter sees every datagram that arrives, and the ones it refuses are dropped.
bool AwaitDatagram(const TProbeSocket& socket, std::chrono::steady_clock::time_point deadline,
                   const TDatagramFilter& accept, QByteArray& datagram);
// Waits until the descriptor is ready for the poll events (POLLIN, POLLOUT) or the deadline passes.
bool WaitForSocket(int handle, short events, std::chrono::steady_clock::time_point deadline);
// The deadline that lies the given number of milliseconds ahead (a negative number counts as 0).
std::chrono::steady_clock::time_point DeadlineAfter(int32_t milliseconds);
