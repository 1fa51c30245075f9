// Actions on one session (disconnect, reset, message, shadow, connect) and the bookkeeping that puts
// a server's stored Remote Desktop credential back after a connect.
#pragma once

#include "Common.ClockWait.h"
#include "WTSActions.Action.Base.h"
#include "Winapi.CredentialManager.h"

#include <QHash>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

class TDisconnectSessionAction : public TSessionAction
{
public:
    using TSessionAction::TSessionAction;
    QString Key() const override { return QStringLiteral("disconnect-session"); }

protected:
    bool DoExecute() override;
};

// Logs the session off.
class TResetSessionAction : public TSessionAction
{
public:
    using TSessionAction::TSessionAction;
    QString Key() const override { return QStringLiteral("reset-session"); }

protected:
    bool DoExecute() override;
};

class TSendMessageToSessionAction : public TSessionAction
{
public:
    TSendMessageToSessionAction(const QString& serverName, uint32_t sessionId, const QString& userName,
                                const TMessageParams& message);
    QString Key() const override { return QStringLiteral("send-message-session"); }

protected:
    bool DoExecute() override;
    TMessageParams FMessage;
};

// The Remote Desktop client of this system cannot shadow another session: the action fails with a
// clear message and starts nothing.
class TShadowSessionAction : public TSessionAction
{
public:
    TShadowSessionAction(const QString& serverName, uint32_t sessionId, const QString& userName,
                         const TShadowParams& params);
    QString Key() const override { return QStringLiteral("shadow-session"); }
    // The classic client's arguments the shadow asks for (logged, never run).
    QString ShadowArguments() const;

protected:
    bool DoExecute() override;
    bool NeedsServerHandle() const override { return false; }
    TShadowParams FParams;
};

class TConnectToSessionAction : public TSessionAction
{
public:
    TConnectToSessionAction(const QString& serverName, uint32_t sessionId, const QString& userName,
                            const TConnectParams& params);
    ~TConnectToSessionAction() override;
    QString Key() const override { return QStringLiteral("connect-session"); }

protected:
    bool DoExecute() override;
    bool NeedsServerHandle() const override { return false; }
    TConnectParams FParams;
};

// Remembers a target's credential before the first of overlapping connects writes the temporary one,
// and puts it back once the last of them released it (after its delay, on the program's clock).
class TCredentialRestores
{
public:
    TCredentialRestores();
    ~TCredentialRestores();
    TCredentialRestores(const TCredentialRestores&) = delete;
    TCredentialRestores& operator=(const TCredentialRestores&) = delete;

    // False once closed.
    bool Take(const QString& target);
    void Release(const QString& target, uint32_t delayMs);
    // Restores every pending target at once; every later Take answers false.
    void Close();
    // Targets taken or waiting for their restore (tests).
    int PendingCount() const;

private:
    struct TPendingCredential
    {
        QString Target; // as the first Take gave it
        bool HadSaved = false;
        TCredential Saved;
        int32_t InFlight = 0;
        uint32_t DelayMs = 0;
        uint64_t TimerId = 0; // 0: no armed restore
    };
    struct TRestoreTimer
    {
        QString Target;
        uint64_t Id = 0;
    };

    void RestoreNow(const QString& key);
    void TimerFired(const TRestoreTimer& timer);
    void RunTimers();

    mutable std::mutex FLock;
    QHash<QString, TPendingCredential> FPending;    // by the target in lower case
    std::multimap<uint64_t, TRestoreTimer> FTimers; // by due tick
    uint64_t FNextTimerId = 1;
    bool FClosed = false;
    std::atomic<bool> FStopTimers{false};
    std::shared_ptr<TClockSignal> FSignal;
    std::thread FTimerThread;
};

// The program's one instance (closed when the program ends).
TCredentialRestores& CredentialRestores();

// "TERMSRV/" and the server name: where the client looks for the logon of a server.
QString RemoteDesktopCredentialTarget(const QString& serverName);
