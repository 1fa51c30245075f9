// The seam in front of the real probes. A responder (the simulated farm) answers for the hosts it owns:
// their address, whether they are reachable and how long they take. Name look-ups, pings and port checks
// ask it first; every host it does not own goes to the real network code. The live session engine's
// scheduler reaches the same seam through the facade of NetworkUtils.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

struct TProbeAnswer
{
    QString Address;        // the IPv4 text the host name resolves to (a 127.x address for farm hosts)
    bool Reachable = false; // answers pings and accepts connections
    int32_t LatencyMs = 0;  // round-trip time; a probe whose time-out is shorter sees no answer
};

class IProbeResponder
{
public:
    virtual ~IProbeResponder() = default;
    // True when the host (a name or an address, as the caller gave it) is one of the responder's own.
    // Called from any thread.
    virtual bool TryAnswer(const QString& host, TProbeAnswer& answer) = 0;
};

// Installs a responder (nullptr: none) and returns the previous one.
std::shared_ptr<IProbeResponder> SetProbeResponder(std::shared_ptr<IProbeResponder> responder);
// Asks the installed responder; false when there is none or the host is not its own.
bool TryAnswerProbe(const QString& host, TProbeAnswer& answer);
