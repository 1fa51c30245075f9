// TCP connection attempts to any number of ports of one host at once: every port gets a non-blocking
// connect, then the pending ones are watched together, so a whole set costs one time-out. Nothing here
// throws: an unreachable host, a filtered port and an unresolvable name all stay silent.
#pragma once

#include "Common.CancellationToken.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

enum class TPortOutcome
{
    poSilent, // no answer within the time, or no attempt
    poOpen,   // the connection was accepted
    poRefused // the connection failed
};

struct TPortResult
{
    TPortOutcome Outcome = TPortOutcome::poSilent;
    int32_t RTTms = -1; // ms from the start of the probe until the connection was seen accepted; -1 unless open
};

// One run of CheckPorts. Pending sockets are watched in batches of at most BatchLimit; with more ports,
// or with a cancellation token, each wait lasts at most SliceMs so the batches rotate (and cancellation
// is noticed) until the one deadline.
class TPortScanner
{
public:
    static constexpr int BatchLimit = 64;
    static constexpr int SliceMs = 50;

    TPortScanner(QString host, QList<uint16_t> ports, int32_t timeoutMs,
                 std::shared_ptr<ICancellationToken> token = nullptr);

    QList<TPortResult> Run();

    // Called with the number of sockets of every batch before it is waited on (for diagnostics and tests).
    std::function<void(int batchSize)> OnBatch;

private:
    QString FHost;
    QList<uint16_t> FPorts;
    int32_t FTimeoutMs;
    std::shared_ptr<ICancellationToken> FToken;
};

// One result per port, in the order of the ports.
QList<TPortResult> CheckPorts(const QString& host, const QList<uint16_t>& ports, int32_t timeoutMs,
                              const std::shared_ptr<ICancellationToken>& token = nullptr);
QList<int32_t> CheckPortsRTT(const QString& host, const QList<uint16_t>& ports, int32_t timeoutMs,
                             const std::shared_ptr<ICancellationToken>& token = nullptr);
int32_t PortRTT(const QString& host, uint16_t port, int32_t timeoutMs);
bool IsPortOpen(const QString& host, uint16_t port, int32_t timeoutMs);
