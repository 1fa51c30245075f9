// Where a command of the main window becomes actions: read the selection, build the targets, confirm,
// keep the dialog's choices as defaults, and queue one action per target.
#pragma once

#include "WTS.Options.h"
#include "WTSActions.Manager.h"
#include "WTSActions.Types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct TSessionTarget
{
    QString ServerName;
    uint32_t SessionID = 0;
    QString UserName;
};

struct TProcessTarget
{
    QString ServerName;
    uint32_t ProcessID = 0;
    QString DisplayName;
    // Checked on the server right before the process is ended: its image name and session.
    QString ProcessName;
    uint32_t SessionID = 0;
};

// What the dispatcher reads of the live lists; the live-view controller's selection service answers it.
class IActionSelection
{
public:
    virtual ~IActionSelection() = default;
    virtual QList<TSessionTarget> SelectedSessions() const = 0;          // the users list, in list order
    virtual QList<TSessionTarget> OwnersOfSelectedProcesses() const = 0; // the sessions owning them
    virtual QStringList SelectedServerNames() const = 0;
    virtual QStringList ServerNamesOfSelectedProcesses() const = 0;
    virtual QList<TProcessTarget> SelectedProcesses() const = 0; // in selection order
    // Every process of every monitored server that has a process list, servers in list order.
    virtual QList<TProcessTarget> AllProcesses() const = 0;
    virtual std::optional<TSessionTarget> ShadowTargetOfSelectedProcesses() const = 0;
    virtual QString ServerOfFirstSelectedProcess() const = 0; // empty: none
    virtual bool AllowConnectToUser(const TSessionTarget& target) const = 0;
};

// The dialogs the dispatcher opens for the selected servers or sessions. They belong to families the live view
// does not include; the program's composition root gives the dispatcher their openers.
class IWTSDialogs
{
public:
    virtual ~IWTSDialogs() = default;
    virtual void ShowEnableDisableRDPDialog(const QString& serverName) = 0;
    // serverNames: the names joined by ",".
    virtual void ShowUserProfilesDialog(const QString& serverNames) = 0;
    virtual void ShowRDSPropertiesDialog(const QString& serverName, const QString& userName,
                                         const QString& password) = 0;
    virtual void ShowRDSLicensingDialog(const QString& serverName, const QString& userName,
                                        const QString& password) = 0;
    virtual void ShowServerActivitiesDialog(const QString& serverName) = 0;
    virtual void ShowUserActivitiesDialog(const QString& serverName, const QString& userName) = 0;
    // An empty user name: every failed logon of the server.
    virtual void ShowFailedLogonsDialog(const QString& serverName, const QString& userName) = 0;
    virtual void ShowSessionHistoryDialog(const QString& serverName, const QString& userName) = 0;
};

// Distinct names, letter case ignored.
int CountDistinctNames(const QStringList& names);
TActionTarget TargetFromServers(const QStringList& names);
TActionTarget TargetFromSessions(const QList<TSessionTarget>& targets);
TActionTarget TargetFromProcesses(const QList<TProcessTarget>& targets);

class TWTSActionDispatcher
{
public:
    // Receives the options changed in a dialog, before they are saved to section "Defaults".
    using TApplyOptions = std::function<void(const TWTSOptions&)>;

    TWTSActionDispatcher(const IActionSelection& selection, TActionManager& actionManager, const TWTSOptions& options,
                         TApplyOptions onApplyOptions);

    void UpdateOptions(const TWTSOptions& options) { FOptions = options; }
    // Where the dialog operations below open their dialogs; without it they open nothing.
    void SetDialogs(std::shared_ptr<IWTSDialogs> dialogs) { FDialogs = std::move(dialogs); }
    const TWTSOptions& Options() const { return FOptions; }
    TActionFailedEvent OnActionFailed() const { return FActionManager.OnActionFailed(); }
    void SetOnActionFailed(TActionFailedEvent handler) { FActionManager.SetOnActionFailed(std::move(handler)); }
    TActionFinishedEvent OnActionFinished() const { return FActionManager.OnActionFinished(); }
    void SetOnActionFinished(TActionFinishedEvent handler) { FActionManager.SetOnActionFinished(std::move(handler)); }

    void LogOffSelectedUsers();
    void LogOffSelectedProcessesUser();
    void DisconnectSelectedUsers();
    void DisconnectSelectedProcessesUser();
    void ResetSelectedUsersSession();
    void ResetSelectedProcessesSession();

    void SendMessageToSelectedUsers();
    void SendMessageToSelectedProcessesUsers();
    void SendMessageToAllUsersOnSelectedServers();

    void LogOffIdleUsersOnSelectedServers();
    void DisconnectIdleUsersOnSelectedServers();
    void LogOffDisconnectedUsersOnSelectedServers();
    void DisconnectAllUsersOnSelectedServers();
    void ShutdownSelectedServers(TShutdownAction action);
    void ShutdownServersForSelectedProcess(TShutdownAction action);

    void ShadowSelectedUser();
    void ShadowSelectedProcessSession();
    void ConnectToSelectedUser();
    void RemoteDesktopToSelectedServer();
    void RemoteDesktopToSelectedProcess();
    void TerminateSelectedProcesses();

    // Dialogs for the selected rows; nothing happens without a selection. The server tools and the event-log
    // dialogs of a server open for the first selected server, those of a session for the first selected session
    // (its server and user); the user profiles for every selected server.
    void EnableDisableRDPForSelectedServers();
    void ManageUserProfilesForSelectedServers();
    void ShowRDSSettingsForSelectedServers();
    void ShowRDSLicensingForSelectedServers();
    void ShowLogForSelectedServers();
    void ShowLogForSelectedUsers();
    void ShowFailedLogonsForSelectedServers();
    void ShowFailedLogonsForSelectedUsers();
    void ShowSessionHistoryForSelectedServers();
    void ShowSessionHistoryForSelectedUsers();

private:
    using TPerSession = std::function<void(const TSessionTarget&)>;

    void StoreDialogOptions(const TWTSOptions& options);
    void RunForSessions(const QList<TSessionTarget>& targets, const QString& title, QString message,
                        const TPerSession& perTarget);
    void LogOffUsers(const QList<TSessionTarget>& targets, const QString& message);
    void DisconnectUsers(const QList<TSessionTarget>& targets, const QString& message);
    void ResetUsers(const QList<TSessionTarget>& targets, const QString& message);
    void SendMessageToSessions(const QList<TSessionTarget>& targets, const QString& label);
    // Shows the message editor from the stored defaults; on Send keeps the type and time-out as defaults.
    bool EditMessage(const QString& label, const QString& caption, TMessageParams& message);
    void ShutdownServers(const QStringList& names, TShutdownAction action, bool forProcesses);
    void ShadowSession(const std::optional<TSessionTarget>& target);
    void RemoteDesktopTo(const QString& serverName);
    // Runs show with the dialogs and the first selected server, or the first selected session; nothing without
    // the dialogs or a selection.
    void ForFirstServer(const std::function<void(IWTSDialogs&, const QString& server)>& show);
    void ForFirstSession(const std::function<void(IWTSDialogs&, const TSessionTarget& session)>& show);

    const IActionSelection& FSelection;
    TActionManager& FActionManager;
    TWTSOptions FOptions;
    TApplyOptions FOnApplyOptions;
    std::shared_ptr<IWTSDialogs> FDialogs;
};
