/*
 * Turns selections in the live lists into queued actions or opened dialogs. A command reads its
 * targets from IActionSelection before a dialog opens, describes them in a TActionTarget for the
 * confirmation, and on consent puts actions into the shared TActionManager. Session commands for
 * log off, disconnect and reset share RunForSessions, and server commands queue one action per
 * server name. FOptions supplies the defaults of the idle and connection commands; idle limits
 * chosen in a dialog go back into it and into the settings before the actions are queued. The tool
 * and event-log commands at the end queue nothing and only open dialogs through FDialogs.
 */
#include "WTS.ActionDispatcher.h"

#include "Common.Format.h"
#include "Common.Prompts.h"
#include "LangChanger.Core.h"
#include "SendMessage.Dialogs.EditMessage.h"
#include "SendMessage.Manager.h"
#include "Settings.Manager.h"
#include "WTSActions.Action.Process.h"
#include "WTSActions.Action.Server.h"
#include "WTSActions.Action.User.h"
#include "WTSActions.Dialogs.Action.h"
#include "Winapi.CredentialManager.h"

#include <QSet>

namespace ActionDispatcher
{
// Gives one name per target, repeats included; CountDistinctNames does the merging afterwards.
QStringList ServersOf(const QList<TSessionTarget>& targets)
{
    QStringList names;
    for (const TSessionTarget& target : targets)
        names << target.ServerName;
    return names;
}
} // namespace ActionDispatcher

// --- Target builders

int CountDistinctNames(const QStringList& names)
{
    // Names are folded to lower case before they enter the set, so "SRV1", "srv1" and "SRV2" count
    // as 2.
    QSet<QString> distinct;
    for (const QString& name : names)
        distinct.insert(name.toLower());
    return int(distinct.size());
}

TActionTarget TargetFromServers(const QStringList& names)
{
    TActionTarget target;
    target.Lines = names;
    // One name stands for itself, and three give "3 servers". first() is reached only with exactly
    // one name, so an empty list is no problem here and reads "0 servers".
    target.Summary = names.size() == 1 ? names.first() : Format(TrAction("%d servers"), {int64_t(names.size())});
    return target;
}

TActionTarget TargetFromSessions(const QList<TSessionTarget>& targets)
{
    TActionTarget result;
    // One line per session, in the order given. A session without a user name is described by its
    // number, such as "Session 3 on SRV1"; otherwise the line reads like "anna@SRV1 (session 3)".
    for (const TSessionTarget& t : targets)
        result.Lines << (t.UserName.isEmpty()
                             ? Format(TrAction("Session %d on %s"), {int64_t(t.SessionID), t.ServerName})
                             : Format(TrAction("%s@%s (session %d)"),
                                      {t.UserName, t.ServerName, int64_t(t.SessionID)}));
    // Must come before first() below, which needs at least one element. An empty list yields no
    // lines and no summary.
    if (targets.isEmpty())
        return result;
    const int servers = CountDistinctNames(ActionDispatcher::ServersOf(targets));
    const TSessionTarget& first = targets.first();
    // The summary depends on the number of targets and then of servers: two sessions on SRV1 give
    // "2 users on SRV1", three spread over SRV1 and SRV2 give "3 users on 2 servers". Sessions
    // without a user name are counted as users too.
    if (targets.size() == 1)
        result.Summary = first.UserName.isEmpty()
                             ? Format(TrAction("session %d on %s"), {int64_t(first.SessionID), first.ServerName})
                             : first.UserName + QLatin1Char('@') + first.ServerName;
    else if (servers == 1)
        result.Summary = Format(TrAction("%d users on %s"), {int64_t(targets.size()), first.ServerName});
    else
        result.Summary = Format(TrAction("%d users on %d servers"), {int64_t(targets.size()), servers});
    return result;
}

TActionTarget TargetFromProcesses(const QList<TProcessTarget>& targets)
{
    TActionTarget result;
    QStringList servers;
    for (const TProcessTarget& t : targets)
    {
        // Server names are gathered in the same pass, with repeats, for the distinct count below.
        result.Lines << Format(TrAction("%s (PID %d) on %s"), {t.DisplayName, int64_t(t.ProcessID), t.ServerName});
        servers << t.ServerName;
    }
    // Leaves before first() is called on an empty list, with lines and summary both empty.
    if (targets.isEmpty())
        return result;
    const int distinct = CountDistinctNames(servers);
    // A single process needs no separate wording, as its detail line already names process, PID
    // and server. Four processes on "SRV1" and "srv1" count as one server and read "4 processes
    // on" followed by the first target's spelling.
    if (targets.size() == 1)
        result.Summary = result.Lines.first();
    else if (distinct == 1)
        result.Summary = Format(TrAction("%d processes on %s"), {int64_t(targets.size()), targets.first().ServerName});
    else
        result.Summary = Format(TrAction("%d processes on %d servers"), {int64_t(targets.size()), distinct});
    return result;
}

// --- Dispatcher

TWTSActionDispatcher::TWTSActionDispatcher(const IActionSelection& selection, TActionManager& actionManager,
                                           const TWTSOptions& options, TApplyOptions onApplyOptions)
    : FSelection(selection), FActionManager(actionManager), FOptions(options),
      FOnApplyOptions(std::move(onApplyOptions))
{
}

void TWTSActionDispatcher::StoreDialogOptions(const TWTSOptions& options)
{
    // The dispatcher's own copy changes first, so the handler and the save below both work from
    // FOptions and the next command sees the new values.
    FOptions = options;
    if (FOnApplyOptions)
        FOnApplyOptions(FOptions);
    // A choice made in a confirmation dialog is the new default at once.
    TSettingsManager& settings = SettingsManager();
    // Without initialized settings or a storage the choice still holds in memory and has reached
    // the handler; it is just not written.
    if (settings.Initialized() && settings.Storage())
    {
        FOptions.SaveToStorage(*settings.Storage(), QStringLiteral("Defaults"));
        settings.Flush();
    }
}

// Common path of log off, disconnect and reset: filter the targets, ask once for all of them, then
// call perTarget for each one kept. The message is taken by value because a note may be appended
// to it.
void TWTSActionDispatcher::RunForSessions(const QList<TSessionTarget>& targets, const QString& title, QString message,
                                          const TPerSession& perTarget)
{
    QList<TSessionTarget> kept;
    bool leftOut = false;
    // The size tested is that of the full list, not of what has been kept so far. Own session plus
    // two others leaves the two others; the own session as the sole target is kept and goes on to
    // the confirmation.
    for (const TSessionTarget& target : targets)
    {
        // The program's own session goes only when it is chosen on its own.
        if (targets.size() > 1 && IsOwnSession(target.ServerName, target.SessionID))
        {
            leftOut = true;
            continue;
        }
        kept << target;
    }
    // Nothing is asked when there were no targets, or when several were given and each was the
    // program's own session.
    if (kept.isEmpty())
        return;
    if (leftOut)
        message += QStringLiteral("\r\n\r\n") +
                   TrAction("The session this program runs in is left out. Select it on its own to act on it.");
    // The dialog is given kept, not targets, so it lists exactly the sessions that will be acted
    // on. Declining queues nothing for any of them.
    if (!ConfirmAction(title, message, title, TargetFromSessions(kept)))
        return;
    for (const TSessionTarget& target : kept)
        perTarget(target);
}

void TWTSActionDispatcher::LogOffUsers(const QList<TSessionTarget>& targets, const QString& message)
{
    // RunForSessions calls the lambda before it returns, so capturing this needs no lifetime care.
    // The caller supplies the message because the same action serves selected users and owners of
    // selected processes.
    RunForSessions(
        targets, TrAction("Log off"), message,
        [this](const TSessionTarget& t)
        { FActionManager.QueueAction(std::make_unique<TLogOffUserAction>(t.ServerName, t.SessionID, t.UserName)); });
}

void TWTSActionDispatcher::DisconnectUsers(const QList<TSessionTarget>& targets, const QString& message)
{
    RunForSessions(targets, TrAction("Disconnect"), message,
                   [this](const TSessionTarget& t) {
                       FActionManager.QueueAction(
                           std::make_unique<TDisconnectUserAction>(t.ServerName, t.SessionID, t.UserName));
                   });
}

void TWTSActionDispatcher::ResetUsers(const QList<TSessionTarget>& targets, const QString& message)
{
    // The action carries server, session number and user name. They come from the target read at
    // the start, not from the selection as it stands after the dialog.
    RunForSessions(
        targets, TrAction("Reset"), message,
        [this](const TSessionTarget& t)
        { FActionManager.QueueAction(std::make_unique<TResetUserAction>(t.ServerName, t.SessionID, t.UserName)); });
}

void TWTSActionDispatcher::LogOffSelectedUsers()
{
    LogOffUsers(FSelection.SelectedSessions(),
                TrAction("This will log off the selected users. Unsaved work in their sessions is lost."));
}

void TWTSActionDispatcher::LogOffSelectedProcessesUser()
{
    // The targets are whole sessions: the owner's other programs end as well, not just the
    // selected processes. The warning text says so, and the disconnect and reset variants for
    // processes have wording of their own for the same reason.
    LogOffUsers(
        FSelection.OwnersOfSelectedProcesses(),
        TrAction(
            "This will log off the users who own the selected processes. Unsaved work in their sessions is lost."));
}

void TWTSActionDispatcher::DisconnectSelectedUsers()
{
    DisconnectUsers(FSelection.SelectedSessions(),
                    TrAction("This will disconnect the selected users. Their sessions keep running on the server."));
}

void TWTSActionDispatcher::DisconnectSelectedProcessesUser()
{
    DisconnectUsers(
        FSelection.OwnersOfSelectedProcesses(),
        TrAction("This will disconnect the users who own the selected processes. Their sessions keep running on "
                 "the server."));
}

void TWTSActionDispatcher::ResetSelectedUsersSession()
{
    ResetUsers(
        FSelection.SelectedSessions(),
        TrAction("This will reset the selected users' sessions. Programs in those sessions close and unsaved work is "
                 "lost."));
}

void TWTSActionDispatcher::ResetSelectedProcessesSession()
{
    ResetUsers(FSelection.OwnersOfSelectedProcesses(),
               TrAction("This will reset the sessions of the users who own the selected processes. Programs in those "
                        "sessions close and unsaved work is lost."));
}

// --- Messages

bool TWTSActionDispatcher::EditMessage(const QString& label, const QString& caption, TMessageParams& message)
{
    // Only the type and time-out are filled in from the stored options; title and text start empty
    // for each message.
    const TSendMessageOptions defaults = SendMessageManagerInstance().GetOptions();
    int typeIndex = int(defaults.MessageType);
    int timeout = defaults.Timeout;
    QString title;
    QString text;
    // On cancel neither the stored options nor the caller's message has been touched, so callers
    // can simply return.
    if (!ExecuteSendMessageDialog(title, text, typeIndex, timeout, label, caption))
        return false;
    // The options are read again after the dialog, and only two fields are replaced. Other fields
    // keep the value they have now, not the one from before the dialog opened.
    TSendMessageOptions stored = SendMessageManagerInstance().GetOptions();
    stored.MessageType = MsgTypeFromInteger(typeIndex);
    stored.Timeout = timeout;
    SendMessageManagerInstance().ApplyOptions(stored);
    // Uses the converted type from stored rather than the raw index, so the message sent and the
    // default kept agree.
    message = TMessageParams::Create(title, text, stored.MessageType, timeout);
    return true;
}

// Does not go through RunForSessions: the program's own session is not left out here, and there is
// no further confirmation, because sending from the editor already is the consent.
void TWTSActionDispatcher::SendMessageToSessions(const QList<TSessionTarget>& targets, const QString& label)
{
    if (targets.isEmpty())
        return;
    const TSessionTarget& first = targets.first();
    // Only needed for the caption, which tells one session, several on one server and several
    // servers apart. Five sessions on two servers give "Send message to 5 users - 2 servers".
    const int servers = CountDistinctNames(ActionDispatcher::ServersOf(targets));
    QString caption;
    if (targets.size() == 1)
        caption =
            first.UserName.isEmpty()
                ? Format(TrAction("Send message to session %d - %s"), {int64_t(first.SessionID), first.ServerName})
                : Format(TrAction("Send message to user - %s@%s"), {first.UserName, first.ServerName});
    else if (servers == 1)
        caption = Format(TrAction("Send message to %d users - %s"), {int64_t(targets.size()), first.ServerName});
    else
        caption = Format(TrAction("Send message to %d users - %d servers"), {int64_t(targets.size()), servers});
    TMessageParams message;
    if (!EditMessage(label, caption, message))
        return;
    // The editor ran once, so all sessions receive the same title, text, type and time-out.
    for (const TSessionTarget& t : targets)
        FActionManager.QueueAction(
            std::make_unique<TSendMessageToUserAction>(t.ServerName, t.SessionID, t.UserName, message));
}

void TWTSActionDispatcher::SendMessageToSelectedUsers()
{
    SendMessageToSessions(FSelection.SelectedSessions(), TrAction("Send message to the selected users"));
}

void TWTSActionDispatcher::SendMessageToSelectedProcessesUsers()
{
    SendMessageToSessions(FSelection.OwnersOfSelectedProcesses(),
                          TrAction("Send message to users for all selected processes"));
}

// Queues one action per server and passes no session list; which users are reached is left to the
// action.
void TWTSActionDispatcher::SendMessageToAllUsersOnSelectedServers()
{
    const QStringList names = FSelection.SelectedServerNames();
    if (names.isEmpty())
        return;
    const QString caption = names.size() == 1
                                ? Format(TrAction("Send message to all users - %s"), {names.first()})
                                : Format(TrAction("Send message to all users - %d servers"), {int64_t(names.size())});
    TMessageParams message;
    if (!EditMessage(TrAction("Send message to all users logged on to the selected servers"), caption, message))
        return;
    for (const QString& name : names)
        FActionManager.QueueAction(std::make_unique<TSendMessageToAllUsersAction>(name, message));
}

// --- Server-wide

void TWTSActionDispatcher::LogOffIdleUsersOnSelectedServers()
{
    const QStringList names = FSelection.SelectedServerNames();
    if (names.isEmpty())
        return;
    // Starts from the stored limit, is handed to the dialog for editing, and is then used for both
    // the new default and the actions.
    int32_t minutes = FOptions.IdleTimeLogOff;
    if (!ConfirmLogOffIdleUsers(minutes, TargetFromServers(names)))
        return;
    // Works on a copy in which only this one limit changes. With a default of 30 and 45 entered,
    // FOptions and the saved defaults become 45, and the action for each server carries 45.
    TWTSOptions options = FOptions;
    options.IdleTimeLogOff = minutes;
    StoreDialogOptions(options);
    for (const QString& name : names)
        FActionManager.QueueAction(std::make_unique<TLogOffIdleUsersAction>(name, minutes));
}

void TWTSActionDispatcher::DisconnectIdleUsersOnSelectedServers()
{
    const QStringList names = FSelection.SelectedServerNames();
    if (names.isEmpty())
        return;
    // Disconnecting idle users has its own limit, so changing it here leaves the log-off limit as
    // it was.
    int32_t minutes = FOptions.IdleTimeDisconnect;
    if (!ConfirmDisconnectIdleUsers(minutes, TargetFromServers(names)))
        return;
    TWTSOptions options = FOptions;
    options.IdleTimeDisconnect = minutes;
    StoreDialogOptions(options);
    for (const QString& name : names)
        FActionManager.QueueAction(std::make_unique<TDisconnectIdleUsersAction>(name, minutes));
}

void TWTSActionDispatcher::LogOffDisconnectedUsersOnSelectedServers()
{
    const QStringList names = FSelection.SelectedServerNames();
    // The empty test stands first, so no confirmation opens when no server is selected. There is
    // no value to choose in this dialog and so nothing to store.
    if (names.isEmpty() || !ConfirmLogOffDisconnectedUsers(TargetFromServers(names)))
        return;
    for (const QString& name : names)
        FActionManager.QueueAction(std::make_unique<TLogOffDisconnectedUsersAction>(name));
}

void TWTSActionDispatcher::DisconnectAllUsersOnSelectedServers()
{
    const QStringList names = FSelection.SelectedServerNames();
    // The names were read before the question is asked, and the loop below uses that same list
    // even if the selection changes meanwhile.
    if (names.isEmpty() || !ConfirmDisconnectAllUsers(TargetFromServers(names)))
        return;
    for (const QString& name : names)
        FActionManager.QueueAction(std::make_unique<TDisconnectAllUsersAction>(name));
}

// Shared by the server list and the process list. forProcesses only picks which confirmation is
// shown; the queued actions are the same either way.
void TWTSActionDispatcher::ShutdownServers(const QStringList& names, TShutdownAction action, bool forProcesses)
{
    if (names.isEmpty())
        return;
    const TActionTarget target = TargetFromServers(names);
    const bool confirmed = forProcesses ? ConfirmShutdownForProcesses(int(names.size()), action, target)
                                        : ConfirmServerShutdown(int(names.size()), action, target);
    if (!confirmed)
        return;
    // saLogOff travels with the shutdown choices but shuts nothing down, so it becomes a log-off
    // action for all users. The other values are passed on unchanged in the shutdown action.
    for (const QString& name : names)
        if (action == TShutdownAction::saLogOff)
            FActionManager.QueueAction(std::make_unique<TLogOffAllUsersAction>(name));
        else
            FActionManager.QueueAction(std::make_unique<TShutdownServerAction>(name, action));
}

void TWTSActionDispatcher::ShutdownSelectedServers(TShutdownAction action)
{
    ShutdownServers(FSelection.SelectedServerNames(), action, false);
}

void TWTSActionDispatcher::ShutdownServersForSelectedProcess(TShutdownAction action)
{
    // Takes the servers the selected processes run on; the shutdown affects these servers as a
    // whole, hence the separate confirmation.
    ShutdownServers(FSelection.ServerNamesOfSelectedProcesses(), action, true);
}

// --- Remote Desktop client

void TWTSActionDispatcher::ShadowSession(const std::optional<TSessionTarget>& target)
{
    // No target means nothing was selected, and then not even the notice appears.
    if (!target)
        return;
    // The client on this system has no shadow mode: say so instead of asking for the shadow options.
    ShowMessagePrompt(
        TMessageKind::mkInformation, TrAction("Shadow"),
        TrAction("Shadowing another session is not available: the Remote Desktop client on this system cannot "
                 "shadow sessions."));
}

void TWTSActionDispatcher::ShadowSelectedUser()
{
    const QList<TSessionTarget> selected = FSelection.SelectedSessions();
    // Of several selected sessions the first in list order counts. The empty test guards first(),
    // and nullopt carries "nothing selected" onward.
    ShadowSession(selected.isEmpty() ? std::nullopt : std::optional<TSessionTarget>(selected.first()));
}

void TWTSActionDispatcher::ShadowSelectedProcessSession()
{
    ShadowSession(FSelection.ShadowTargetOfSelectedProcesses());
}

void TWTSActionDispatcher::ConnectToSelectedUser()
{
    const QList<TSessionTarget> selected = FSelection.SelectedSessions();
    if (selected.isEmpty())
        return;
    // Refers into the local list, which is not changed and lives to the end of the method, so the
    // target stays valid while the dialogs run.
    const TSessionTarget& target = selected.first();
    // Checked before the password is asked for, so the user does not type one for a connection
    // that would be refused here.
    if (!FSelection.AllowConnectToUser(target))
    {
        ShowMessagePrompt(
            TMessageKind::mkError, TrAction("Connect"),
            TrAction("Couldn't connect to the selected user session. Check your permissions and try again."));
        return;
    }
    QString password;
    // Filled in by the dialog, which shows the single session as its target; nothing is queued if
    // the user declines.
    if (!ConfirmConnect(target.UserName, password, TargetFromSessions({target})))
        return;
    FActionManager.QueueAction(std::make_unique<TConnectToUserAction>(
        target.ServerName, target.SessionID, target.UserName,
        TConnectParams::Create(password, FOptions.ConnectWithMultimon, FOptions.ConnectExtraParams)));
    // Has to follow the queueing, since building the connection parameters above still reads the
    // password.
    WipeString(password);
}

void TWTSActionDispatcher::RemoteDesktopTo(const QString& serverName)
{
    // An empty name is how both callers below say that nothing is selected, so they need no test
    // of their own. Unlike connecting to a session, this asks for no confirmation and uses the
    // stored connection options as they are.
    if (serverName.isEmpty())
        return;
    FActionManager.QueueAction(std::make_unique<TRemoteDesktopAction>(
        serverName, FOptions.ConnectWithAdmin, FOptions.ConnectWithMultimon, FOptions.ConnectExtraParams));
}

void TWTSActionDispatcher::RemoteDesktopToSelectedServer()
{
    const QStringList names = FSelection.SelectedServerNames();
    // Only the first selected server is opened, even when several are selected.
    RemoteDesktopTo(names.isEmpty() ? QString() : names.first());
}

void TWTSActionDispatcher::RemoteDesktopToSelectedProcess()
{
    RemoteDesktopTo(FSelection.ServerOfFirstSelectedProcess());
}

// --- End task

void TWTSActionDispatcher::TerminateSelectedProcesses()
{
    const QList<TProcessTarget> selected = FSelection.SelectedProcesses();
    if (selected.isEmpty())
        return;
    // The set holds display names exactly as spelled, and the search below compares letter case
    // too.
    QSet<QString> names;
    for (const TProcessTarget& process : selected)
        names.insert(process.DisplayName);
    QList<TProcessTarget> sameName;
    QStringList servers;
    // Finds every listed process that shares a name with a selected one, on all monitored servers,
    // including the selected ones that are still listed. This happens before the dialog, so
    // processes that start while it is open are not added.
    for (const TProcessTarget& process : FSelection.AllProcesses())
        if (names.contains(process.DisplayName))
        {
            sameName << process;
            servers << process.ServerName;
        }
    // Stays with the selected processes unless the dialog turns this on. With 2 selected and 5 of
    // the same name on two servers, the dialog receives 2, 5 and 2; the queue then gets 2 actions,
    // or 5 when widened.
    bool widen = false;
    if (!ConfirmEndTask(int(selected.size()), int(sameName.size()), CountDistinctNames(servers), widen,
                        TargetFromProcesses(selected)))
        return;
    // The display name takes the place of the image name only where the latter is empty. The
    // session number goes along, so the action has both values that are compared on the server
    // before the process is ended.
    for (const TProcessTarget& process : widen ? sameName : selected)
        FActionManager.QueueAction(std::make_unique<TTerminateProcessAction>(
            process.ServerName, process.ProcessID,
            process.ProcessName.isEmpty() ? process.DisplayName : process.ProcessName, process.SessionID));
}

// --- Dialogs for the selected rows

// The dialogs are modal: what they are opened with stays alive while they run, whatever happens to the dispatcher
// meanwhile.
void TWTSActionDispatcher::ForFirstServer(const std::function<void(IWTSDialogs&, const QString& server)>& show)
{
    const std::shared_ptr<IWTSDialogs> dialogs = FDialogs;
    const QStringList names = FSelection.SelectedServerNames();
    // Does nothing when no dialogs were set or no server is selected. The name passed to show
    // belongs to the local list, so a change of selection during the dialog does not affect it.
    if (dialogs && !names.isEmpty())
        show(*dialogs, names.first());
}

void TWTSActionDispatcher::ForFirstSession(const std::function<void(IWTSDialogs&, const TSessionTarget& session)>& show)
{
    const std::shared_ptr<IWTSDialogs> dialogs = FDialogs;
    const QList<TSessionTarget> sessions = FSelection.SelectedSessions();
    // Same rule for sessions: the reference given to show points into the local list, which lasts
    // until show returns.
    if (dialogs && !sessions.isEmpty())
        show(*dialogs, sessions.first());
}

void TWTSActionDispatcher::EnableDisableRDPForSelectedServers()
{
    // The lambda captures nothing, so no code after the modal dialog reaches back into the
    // dispatcher. The commands below that use these helpers keep to the same form.
    ForFirstServer([](IWTSDialogs& dialogs, const QString& server) { dialogs.ShowEnableDisableRDPDialog(server); });
}

void TWTSActionDispatcher::ManageUserProfilesForSelectedServers()
{
    // Every selected server, joined and in capitals, as the selection's text of them gives them.
    const std::shared_ptr<IWTSDialogs> dialogs = FDialogs;
    // "srv1" and "srv2" become "SRV1,SRV2". An empty selection joins to an empty string, so the
    // one test below covers it.
    const QString names = FSelection.SelectedServerNames().join(u',').toUpper();
    if (dialogs && !names.isEmpty())
        dialogs->ShowUserProfilesDialog(names);
}

void TWTSActionDispatcher::ShowRDSSettingsForSelectedServers()
{
    // User name and password are left empty: the selection supplies only a server, and no
    // credentials are looked up here.
    ForFirstServer([](IWTSDialogs& dialogs, const QString& server)
                   { dialogs.ShowRDSPropertiesDialog(server, QString(), QString()); });
}

void TWTSActionDispatcher::ShowRDSLicensingForSelectedServers()
{
    ForFirstServer([](IWTSDialogs& dialogs, const QString& server)
                   { dialogs.ShowRDSLicensingDialog(server, QString(), QString()); });
}

void TWTSActionDispatcher::ShowLogForSelectedServers()
{
    ForFirstServer([](IWTSDialogs& dialogs, const QString& server) { dialogs.ShowServerActivitiesDialog(server); });
}

void TWTSActionDispatcher::ShowLogForSelectedUsers()
{
    // Passes server and user name but not the session number, so the request is about the user on
    // that server rather than one particular session.
    ForFirstSession([](IWTSDialogs& dialogs, const TSessionTarget& session)
                    { dialogs.ShowUserActivitiesDialog(session.ServerName, session.UserName); });
}

void TWTSActionDispatcher::ShowFailedLogonsForSelectedServers()
{
    ForFirstServer([](IWTSDialogs& dialogs, const QString& server)
                   { dialogs.ShowFailedLogonsDialog(server, QString()); });
}

void TWTSActionDispatcher::ShowFailedLogonsForSelectedUsers()
{
    // Opens the same dialog as the server command, narrowed by the user name. A session without a
    // user name passes an empty one and so asks for every failed logon of the server.
    ForFirstSession([](IWTSDialogs& dialogs, const TSessionTarget& session)
                    { dialogs.ShowFailedLogonsDialog(session.ServerName, session.UserName); });
}

void TWTSActionDispatcher::ShowSessionHistoryForSelectedServers()
{
    ForFirstServer([](IWTSDialogs& dialogs, const QString& server)
                   { dialogs.ShowSessionHistoryDialog(server, QString()); });
}

void TWTSActionDispatcher::ShowSessionHistoryForSelectedUsers()
{
    // Only the first selected session is used, and its number is not passed on; server and user
    // name identify what is shown.
    ForFirstSession([](IWTSDialogs& dialogs, const TSessionTarget& session)
                    { dialogs.ShowSessionHistoryDialog(session.ServerName, session.UserName); });
}
