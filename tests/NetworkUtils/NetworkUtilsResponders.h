// Small servers on loopback addresses that answer the probes of the name and MAC tests: a UDP
// responder that answers each datagram through a function (and can send forgeries ahead of its answer,
// or answer from another address of the host), and a TCP responder that answers each message of one
// connection in turn. Each stops by itself after its time, and its destructor joins it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

// A datagram sent to the asker ahead of the answer: from the responder's own port or from another one.
struct TForgery
{
    QByteArray Bytes;
    bool FromOtherPort = false;
};

// Answers every datagram with Reply(request); an empty reply sends nothing.
class TUdpResponder
{
public:
    using TReply = std::function<QByteArray(const QByteArray& request)>;
    using TForge = std::function<QList<TForgery>(const QByteArray& request)>;

    TUdpResponder(const char* address, TReply reply, std::chrono::milliseconds lifetime = std::chrono::seconds(120))
        : FReply(std::move(reply))
    {
        FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = LoopbackAddress(address, 0);
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
            ADD_FAILURE() << "responder cannot bind " << address;
        FPort = BoundPort(FSocket);
        FThread = std::thread([this, lifetime] { Run(lifetime); });
    }
    ~TUdpResponder()
    {
        FStop = true;
        FThread.join();
        ::close(FSocket);
        for (int handle : {FOtherPort, FAnswerSocket})
            if (handle >= 0)
                ::close(handle);
    }

    uint16_t Port() const { return FPort; }
    QList<QByteArray> Requests()
    {
        std::lock_guard lock(FLock);
        return FRequests;
    }
    // The requests once at least `count` have come: a silent responder's thread may read a datagram after the
    // sender has given up on it. Whatever came by then when `count` do not come within ten seconds.
    QList<QByteArray> RequestsOnceThereAre(qsizetype count)
    {
        std::unique_lock lock(FLock);
        FArrived.wait_for(lock, std::chrono::seconds(10), [&] { return FRequests.size() >= count; });
        return FRequests;
    }

    // Sends Forge(request) ahead of each answer; the ones marked leave from another port of the address.
    void SendFirst(const char* address, TForge forge)
    {
        const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = LoopbackAddress(address, 0);
        if (::bind(other, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
            ADD_FAILURE() << "forger cannot bind " << address;
        std::lock_guard lock(FLock);
        FOtherPort = other;
        FForge = std::move(forge);
    }
    // Answers from the same port of another address, as a responder bound to every address of its host does.
    void AnswerFrom(const char* address)
    {
        const int answer = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = LoopbackAddress(address, FPort);
        if (::bind(answer, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
            ADD_FAILURE() << "second answerer cannot bind " << address;
        std::lock_guard lock(FLock);
        FAnswerSocket = answer;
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
            TForge forge;
            int other = -1;
            int answer = FSocket;
            {
                std::lock_guard lock(FLock);
                FRequests.append(request);
                FArrived.notify_all();
                forge = FForge;
                other = FOtherPort;
                if (FAnswerSocket >= 0)
                    answer = FAnswerSocket;
            }
            const auto send = [&from, size](int handle, const QByteArray& bytes)
            { ::sendto(handle, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<sockaddr*>(&from), size); };
            if (forge)
                for (const TForgery& forgery : forge(request))
                    send(forgery.FromOtherPort ? other : answer, forgery.Bytes);
            const QByteArray reply = FReply(request);
            if (!reply.isEmpty())
                send(answer, reply);
        }
    }

    TReply FReply;
    TForge FForge;
    int FSocket = -1;
    int FOtherPort = -1;
    int FAnswerSocket = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    std::condition_variable FArrived;
    QList<QByteArray> FRequests;
    std::thread FThread;
};

// Accepts connections and answers the n-th message of each with Replies[n] (as one send, or in two
// segments 50 ms apart after SplitReply); past the list it closes the connection.
class TTcpResponder
{
public:
    TTcpResponder(const char* address, QList<QByteArray> replies,
                  std::chrono::milliseconds lifetime = std::chrono::seconds(120))
        : FReplies(std::move(replies))
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;
        ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        sockaddr_in a = LoopbackAddress(address, 0);
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
            ADD_FAILURE() << "responder cannot bind " << address;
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
    // Sends the reply at index in two segments, the first of `at` bytes.
    void SplitReply(int index, int at)
    {
        FSplitIndex = index;
        FSplitAt = at;
    }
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
            for (qsizetype index = 0; index < FReplies.size(); ++index)
            {
                const QByteArray& reply = FReplies[index];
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
                const qsizetype first =
                    index == FSplitIndex ? std::min<qsizetype>(FSplitAt, reply.size()) : reply.size();
                ::send(client, reply.constData(), size_t(first), MSG_NOSIGNAL);
                if (first < reply.size())
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    ::send(client, reply.constData() + first, size_t(reply.size() - first), MSG_NOSIGNAL);
                }
            }
            ::close(client);
        }
    }

    QList<QByteArray> FReplies;
    std::atomic<qsizetype> FSplitIndex{-1};
    std::atomic<qsizetype> FSplitAt{0};
    int FSocket = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FConnections{0};
    std::mutex FLock;
    QList<QByteArray> FRequests;
    std::thread FThread;
};

// An SNMP element: tag, BER length (short, 0x81 or 0x82 form), contents.
inline QByteArray SnmpTlv(uint8_t tag, const QByteArray& content)
{
    QByteArray out(1, char(tag));
    const qsizetype n = content.size();
    if (n < 128)
        out.append(char(n));
    else if (n < 256)
        out.append(char(0x81)).append(char(n));
    else
        out.append(char(0x82)).append(char(n >> 8)).append(char(n & 0xFF));
    return out + content;
}

// A GetResponse of community "morvex" with one binding; requestId is the INTEGER's content bytes.
inline QByteArray SnmpGetResponse(const QByteArray& requestId, uint8_t errorStatus, const QByteArray& oid,
                                  uint8_t valueTag, const QByteArray& value)
{
    const QByteArray binding = SnmpTlv(0x30, SnmpTlv(0x06, oid) + SnmpTlv(valueTag, value));
    const QByteArray pdu = SnmpTlv(0x02, requestId) + SnmpTlv(0x02, QByteArray(1, char(errorStatus))) +
                           SnmpTlv(0x02, QByteArray(1, '\0')) + SnmpTlv(0x30, binding);
    return SnmpTlv(0x30, SnmpTlv(0x02, QByteArray(1, '\1')) + SnmpTlv(0x04, "morvex") + SnmpTlv(0xA2, pdu));
}

// The request ID (the INTEGER's content bytes) and the first object identifier of an SNMP request with
// one-byte lengths throughout, found by walking the elements: the random request ID may hold any byte, so
// no byte search can find them. False for a datagram of another shape.
inline bool ReadSnmpRequest(const QByteArray& request, QByteArray& requestId, QByteArray& oid)
{
    qsizetype at = 0;
    const auto enter = [&request, &at](uint8_t tag) -> qsizetype
    {
        if (at < 0 || at + 2 > request.size() || uint8_t(request[at]) != tag || uint8_t(request[at + 1]) > 127)
            return at = -1;
        at += 2;
        return uint8_t(request[at - 1]);
    };
    const auto take = [&request, &at, &enter](uint8_t tag)
    {
        const qsizetype length = enter(tag);
        if (at < 0 || at + length > request.size())
            return QByteArray();
        at += length;
        return request.mid(at - length, length);
    };
    enter(0x30);
    take(0x02); // version
    take(0x04); // community
    if (at >= 0 && at < request.size() && (uint8_t(request[at]) == 0xA0 || uint8_t(request[at]) == 0xA1))
        enter(uint8_t(request[at]));
    requestId = take(0x02);
    take(0x02); // error status
    take(0x02); // error index
    enter(0x30);
    enter(0x30);
    oid = take(0x06);
    return at >= 0;
}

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
