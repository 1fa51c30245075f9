/*
 * Carries out the actions that concern a whole server. The restart or shutdown and the Remote
 * Desktop launch are single steps that override DoExecute and log their own result. The session
 * actions override DoOutcome instead and hand Sweep a filter and an operation; Sweep picks the
 * eligible sessions, audits them and forms the result from the counts. Their lambdas use the
 * server handle, so they are valid only while Execute holds it open.
 */
#include "WTSActions.Action.Server.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.SidCache.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "WTS.Utils.h"

// --- Restart or shut down

TShutdownServerAction::TShutdownServerAction(const QString& serverName, TShutdownAction action)
    : TWTSAction(serverName), FShutdownAction(action)
{
    // Refused at construction because Key treats every value except saReboot as a shutdown, so a
    // log-off would be recorded as shutdown-server.
    if (action == TShutdownAction::saLogOff)
        throw EArgumentException(QStringLiteral("Log off users goes through TLogOffAllUsersAction"));
}

QString TShutdownServerAction::Key() const
{
    return FShutdownAction == TShutdownAction::saReboot ? QStringLiteral("restart-server")
                                                        : QStringLiteral("shutdown-server");
}

bool TShutdownServerAction::DoExecute()
{
    // A failure here is only logged for debugging and does not stop the action: the request still
    // goes out, and the answer of ShutdownSystem decides the outcome.
    if (!EnableProcessPrivilege(QStringLiteral("SeShutdownPrivilege"), true))
        LogDebug(WTSActionCategory(), QStringLiteral("Couldn't enable SeShutdownPrivilege before %s on %s"),
                 {Title(), FServerName});
    const QString caption = ShutdownActionCaption(FShutdownAction);
    if (Api().ShutdownSystem(ServerHandle(), ShutdownActionFlag(FShutdownAction)))
    {
        // Success means that the request was accepted, not that the server has already gone down.
        LogInfo(WTSActionCategory(), TrAction("Command accepted: %s on %s. Action: %s"),
                {caption, FServerName, Title()});
        return true;
    }
    LogError(WTSActionCategory(), TrAction("Couldn't run the command: %s on %s. Action: %s. %s"),
             {caption, FServerName, Title(), LastErrorText()});
    return false;
}

// --- Sweeps

TSendMessageToAllUsersAction::TSendMessageToAllUsersAction(const QString& serverName, const TMessageParams& message)
    : TWTSAction(serverName), FMessage(message)
{
}

TAuditResult TSendMessageToAllUsersAction::DoOutcome()
{
    // The program's own session is included here, unlike in the other sweeps, since a message ends
    // nothing. The last argument false means the call does not wait for the user, so response is
    // required by the call but not read.
    return Sweep(false, nullptr,
                 [this](const TSessionEntry& entry)
                 {
                     uint32_t response = 0;
                     return Api().SendMessage(ServerHandle(), entry.SessionID, FMessage.Title.toStdU16String(),
                                              MessageTextForSession(FMessage.Text),
                                              MsgTypeToMessageBoxStyle(FMessage.MessageType),
                                              uint32_t(FMessage.Timeout), response, false);
                 });
}

TAuditResult TDisconnectAllUsersAction::DoOutcome()
{
    // Sessions that are not active are filtered out beforehand, so they count neither as done nor
    // as failed.
    return Sweep(
        true, [](const TSessionEntry& entry) { return IsActiveState(entry.State); },
        [this](const TSessionEntry& entry) { return Api().DisconnectSession(ServerHandle(), entry.SessionID, false); });
}

TAuditResult TLogOffAllUsersAction::DoOutcome()
{
    // Without a filter, disconnected sessions are logged off as well as active ones.
    return Sweep(true, nullptr,
                 [this](const TSessionEntry& entry)
                 { return Api().LogoffSession(ServerHandle(), entry.SessionID, false); });
}

TAuditResult TLogOffDisconnectedUsersAction::DoOutcome()
{
    return Sweep(
        true, [](const TSessionEntry& entry) { return IsDisconnectedState(entry.State); },
        [this](const TSessionEntry& entry) { return Api().LogoffSession(ServerHandle(), entry.SessionID, false); });
}

TLogOffIdleUsersAction::TLogOffIdleUsersAction(const QString& serverName, int32_t idleMinutes)
    : TWTSAction(serverName), FIdleMinutes(idleMinutes)
{
}

TAuditResult TLogOffIdleUsersAction::DoOutcome()
{
    // The state is not tested, so a disconnected session idle for long enough is logged off too.
    // With FIdleMinutes 30, last input 45 minutes ago qualifies and 10 minutes ago does not.
    return Sweep(
        true,
        [this](const TSessionEntry& entry)
        { return IsSessionIdle(Api(), ServerHandle(), entry.SessionID, FIdleMinutes); },
        [this](const TSessionEntry& entry) { return Api().LogoffSession(ServerHandle(), entry.SessionID, false); });
}

TDisconnectIdleUsersAction::TDisconnectIdleUsersAction(const QString& serverName, int32_t idleMinutes)
    : TWTSAction(serverName), FIdleMinutes(idleMinutes)
{
}

TAuditResult TDisconnectIdleUsersAction::DoOutcome()
{
    // The state test comes first, so the idle time is queried only for active sessions.
    return Sweep(
        true,
        [this](const TSessionEntry& entry)
        { return IsActiveState(entry.State) && IsSessionIdle(Api(), ServerHandle(), entry.SessionID, FIdleMinutes); },
        [this](const TSessionEntry& entry) { return Api().DisconnectSession(ServerHandle(), entry.SessionID, false); });
}

// --- Remote Desktop connection

TRemoteDesktopAction::TRemoteDesktopAction(const QString& serverName, bool admin, bool multimon,
                                           const QString& extraParams)
    : TWTSAction(serverName), FAdmin(admin), FMultimon(multimon), FExtraParams(extraParams)
{
}

QStringList TRemoteDesktopAction::ClientArguments() const
{
    if (FServerName.isEmpty())
        return {};
    QString switches;
    if (FAdmin)
        switches += QStringLiteral(" /admin");
    if (FMultimon)
        switches += QStringLiteral(" /multimon");
    // The base holds the names already taken, so user parameters cannot repeat or replace them.
    // For server srv1 with FAdmin set, the base is "/v:srv1 /admin"; extra "/v:other /admin
    // /w:1280" loses its first two entries, and /w:1280 stays if the whitelist accepts it.
    const QString extra = MergeMstscParams(FExtraParams, QStringLiteral("/v:") + FServerName + switches, false);
    QStringList arguments = RemoteDesktopTargetArguments(FServerName);
    // Only switches and accepted extras are translated here; the /v: entry served the merge alone,
    // as the target arguments are already in the list.
    arguments << ClientArgumentsOf(switches + QLatin1Char(' ') + extra);
    return arguments;
}

bool TRemoteDesktopAction::DoExecute()
{
    // An empty name passes this check on purpose of the condition: ClientArguments then returns an
    // empty list and the client starts without a target.
    if (!FServerName.isEmpty() && !IsLaunchableServerName(FServerName))
    {
        LogWarning(WTSActionCategory(), TrAction("Couldn't launch the Remote Desktop client for %s. %s"),
                   {FServerName, TrAction("The server name is not a valid host name.")});
        return false;
    }
    QString error;
    bool started = false;
    // With waitForIdle false, a client that exits within 2000 ms counts as failed, and started
    // then selects which warning is logged.
    if (LaunchRemoteDesktopClient(ClientArguments(), QString(), false, error, &started))
        return true;
    // A client that ran and ended at once did start: its own reason is why the connection failed.
    if (started)
        LogWarning(WTSActionCategory(), TrAction("The Remote Desktop client couldn't connect to %s. %s"),
                   {FServerName, error});
    else
        LogWarning(WTSActionCategory(), TrAction("Couldn't launch the Remote Desktop client for %s. %s"),
                   {FServerName, error});
    return false;
}
