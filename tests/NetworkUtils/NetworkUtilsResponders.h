// Small servers on loopback addresses that answer the probes of the name and MAC tests: a UDP
// responder that answers each datagram through a function, and a TCP responder that answers each
// message of one connection in turn. Each stops by itself after its time, and its destructor joins it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace NetTest
{
inline sockaddr_in LoopbackAddress(const char* address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

inline uint16_t BoundPort(int handle)
{
    sockaddr_in a{};
    socklen_t size = sizeof(a);
    ::getsockname(handle, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

// Answers every datagram with Reply(request); an empty reply sends nothing.
class TUdpResponder
{
public:
    using TReply = std::function<QByteArray(const QByteArray& request)>;

    TUdpResponder(const char* address, TReply reply, std::chrono::milliseconds lifetime = std::chrono::seconds(5))
        : FReply(std::move(reply))
    {
        FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = LoopbackAddress(address, 0);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        FPort = BoundPort(FSocket);
        FThread = std::thread([this, lifetime] { Run(lifetime); });
    }
    ~TUdpResponder()
    {
        FStop = true;
        FThread.join();
        ::close(FSocket);
    }

    uint16_t Port() const { return FPort; }
    QList<QByteArray> Requests()
    {
        std::lock_guard lock(FLock);
        return FRequests;
    }

private:
    void Run(std::chrono::milliseconds lifetime)
    {
        const auto end = std::chrono::steady_clock::now() + lifetime;
        while (!FStop && std::chrono::steady_clock::now() < end)
        {
            pollfd wait{FSocket, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            char buffer[2048];
            sockaddr_in from{};
            socklen_t size = sizeof(from);
            const ssize_t n = ::recvfrom(FSocket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (n < 0)
                continue;
            const QByteArray request(buffer, n);
            {
                std::lock_guard lock(FLock);
                FRequests.append(request);
            }
            const QByteArray reply = FReply(request);
            if (!reply.isEmpty())
                ::sendto(FSocket, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr*>(&from), size);
        }
    }

    TReply FReply;
    int FSocket = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    QList<QByteArray> FRequests;
    std::thread FThread;
};

// Accepts connections and answers the n-th message of each with Replies[n] (as one send); past the list
// it closes the connection.
class TTcpResponder
{
public:
    TTcpResponder(const char* address, QList<QByteArray> replies,
                  std::chrono::milliseconds lifetime = std::chrono::seconds(5))
        : FReplies(std::move(replies))
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;
        ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        sockaddr_in a = LoopbackAddress(address, 0);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(FSocket, 8);
        FPort = BoundPort(FSocket);
        FThread = std::thread([this, lifetime] { Run(lifetime); });
    }
    ~TTcpResponder()
    {
        FStop = true;
        FThread.join();
        ::close(FSocket);
    }

    uint16_t Port() const { return FPort; }
    int Connections() const { return FConnections; }
    QList<QByteArray> Requests()
    {
        std::lock_guard lock(FLock);
        return FRequests;
    }

private:
    void Run(std::chrono::milliseconds lifetime)
    {
        const auto end = std::chrono::steady_clock::now() + lifetime;
        while (!FStop && std::chrono::steady_clock::now() < end)
        {
            pollfd wait{FSocket, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            const int client = ::accept(FSocket, nullptr, nullptr);
            if (client < 0)
                continue;
            ++FConnections;
            for (const QByteArray& reply : FReplies)
            {
                pollfd read{client, POLLIN, 0};
                if (::poll(&read, 1, 1000) <= 0)
                    break;
                char buffer[4096];
                const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    break;
                {
                    std::lock_guard lock(FLock);
                    FRequests.append(QByteArray(buffer, n));
                }
                ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    QList<QByteArray> FReplies;
    int FSocket = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FConnections{0};
    std::mutex FLock;
    QList<QByteArray> FRequests;
    std::thread FThread;
};

// Answer builders shared by the tests.
inline QByteArray NetBIOSStatusAnswer(const QByteArray& request,
                                      const QList<QPair<QByteArray, QPair<int, bool>>>& names, const QByteArray& mac)
{
    QByteArray answer(57, '\0');
    answer[0] = request.size() > 1 ? request[0] : '\0';
    answer[1] = request.size() > 1 ? request[1] : '\0';
    answer[2] = char(0x84);
    answer[56] = char(names.size());
    for (const auto& entry : names)
    {
        QByteArray name = entry.first.leftJustified(15, ' ', true);
        name.append(char(entry.second.first));
        name.append(char(entry.second.second ? 0x80 : 0x00)).append('\0');
        answer.append(name);
    }
    answer.append(mac);
    answer.append(QByteArray(40, '\0')); // the rest of the adapter statistics
    return answer;
}
} // namespace NetTest
