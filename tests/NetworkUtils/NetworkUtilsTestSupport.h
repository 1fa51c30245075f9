// Fixtures of the network probe tests: loopback endpoints that accept, refuse or never answer,
// and a manual clock for one scope.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

#include "Common.DateTime.h"

namespace NetTest
{
enum class TEndpointKind
{
    ekListening, // accepts connections
    ekClosed,    // bound but not listening: connections are refused
    ekSilent     // listening with a full queue: connection attempts are never answered
};

// A TCP endpoint on 127.0.0.1 with a port of its own, held until destroyed.
class TLoopbackEndpoint
{
public:
    explicit TLoopbackEndpoint(TEndpointKind kind)
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ADD_FAILURE() << "loopback endpoint cannot bind";
        socklen_t size = sizeof(address);
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size);
        FPort = ntohs(address.sin_port);
        if (kind == TEndpointKind::ekClosed)
            return;
        ::listen(FSocket, kind == TEndpointKind::ekListening ? 128 : 0);
        if (kind == TEndpointKind::ekSilent)
        {
            // The one connection a queue of length 0 takes fills it; later attempts are dropped.
            FFiller = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(FFiller, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
                ADD_FAILURE() << "the filler connection was refused";
        }
    }
    ~TLoopbackEndpoint()
    {
        if (FFiller >= 0)
            ::close(FFiller);
        ::close(FSocket);
    }
    TLoopbackEndpoint(const TLoopbackEndpoint&) = delete;
    TLoopbackEndpoint& operator=(const TLoopbackEndpoint&) = delete;

    uint16_t Port() const { return FPort; }

private:
    int FSocket = -1;
    int FFiller = -1;
    uint16_t FPort = 0;
};

// Installs a manual clock for one scope.
class TClockScope
{
public:
    TClockScope() : FClock(std::make_shared<TManualClock>()), FPrevious(SetClock(FClock)) {}
    ~TClockScope() { SetClock(FPrevious); }
    TManualClock& operator*() { return *FClock; }
    TManualClock* operator->() { return FClock.get(); }

private:
    std::shared_ptr<TManualClock> FClock;
    std::shared_ptr<IClock> FPrevious;
};
} // namespace NetTest
