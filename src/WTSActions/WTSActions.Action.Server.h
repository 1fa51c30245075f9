// Actions on a whole server: restart or shut down, the session sweeps, and a Remote Desktop connection.
#pragma once

#include "WTSActions.Action.Base.h"

// Restarts or shuts down the server with one request; the action value chosen at construction sets
// the flag, the caption and the key.
class TShutdownServerAction : public TWTSAction
{
public:
    // saLogOff is a caller's error (it goes through TLogOffAllUsersAction) and throws.
    TShutdownServerAction(const QString& serverName, TShutdownAction action);
    QString Key() const override;

protected:
    bool DoExecute() override;
    // Never saLogOff, because the constructor throws for it.
    TShutdownAction FShutdownAction;
};

// Sends one message to every eligible session, including the program's own.
class TSendMessageToAllUsersAction : public TWTSAction
{
public:
    TSendMessageToAllUsersAction(const QString& serverName, const TMessageParams& message);
    QString Key() const override { return QStringLiteral("send-message-all"); }

protected:
    TAuditResult DoOutcome() override;
    TMessageParams FMessage;
};

// Disconnects active sessions except the program's own; the users' sessions stay on the server.
class TDisconnectAllUsersAction : public TWTSAction
{
public:
    using TWTSAction::TWTSAction;
    QString Key() const override { return QStringLiteral("disconnect-all"); }

protected:
    TAuditResult DoOutcome() override;
};

// Logs off every eligible session except the program's own, whatever its state.
class TLogOffAllUsersAction : public TWTSAction
{
public:
    using TWTSAction::TWTSAction;
    QString Key() const override { return QStringLiteral("logoff-users"); }

protected:
    TAuditResult DoOutcome() override;
};

// Logs off only sessions that are already disconnected, leaving active users alone.
class TLogOffDisconnectedUsersAction : public TWTSAction
{
public:
    using TWTSAction::TWTSAction;
    QString Key() const override { return QStringLiteral("logoff-disconnected"); }

protected:
    TAuditResult DoOutcome() override;
};

// Logs off idle sessions in any eligible state, whereas TDisconnectIdleUsersAction takes only
// active ones.
class TLogOffIdleUsersAction : public TWTSAction
{
public:
    TLogOffIdleUsersAction(const QString& serverName, int32_t idleMinutes);
    QString Key() const override { return QStringLiteral("logoff-idle"); }

protected:
    TAuditResult DoOutcome() override;
    // Threshold in whole minutes, handed to IsSessionIdle for each session during the sweep.
    int32_t FIdleMinutes;
};

// Disconnects sessions that are both active and idle for at least the given minutes.
class TDisconnectIdleUsersAction : public TWTSAction
{
public:
    TDisconnectIdleUsersAction(const QString& serverName, int32_t idleMinutes);
    QString Key() const override { return QStringLiteral("disconnect-idle"); }

protected:
    TAuditResult DoOutcome() override;
    int32_t FIdleMinutes;
};

// Starts the local Remote Desktop client for the server and reports whether it kept running.
class TRemoteDesktopAction : public TWTSAction
{
public:
    TRemoteDesktopAction(const QString& serverName, bool admin, bool multimon, const QString& extraParams);
    QString Key() const override { return QStringLiteral("remote-desktop"); }
    // The client's argument vector (empty for an empty server name).
    QStringList ClientArguments() const;

protected:
    bool DoExecute() override;
    // The client makes its own connection, so Execute need not open the server first.
    bool NeedsServerHandle() const override { return false; }
    bool FAdmin;
    bool FMultimon;
    QString FExtraParams;
};
