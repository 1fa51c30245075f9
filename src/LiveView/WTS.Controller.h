// The coordinator of the live view. It owns the server list with the three list models (every server,
// session and process entity), the refresh scheduler whose reports it applies on the main thread,
// the live-view options, one bundle of parts per list (filter engine, field catalogue, presets,
// stored filter, cell painter, series styles), the selection service, the statistics, the action manager and the action
// dispatcher. It keeps the monitored servers equal to the checked computers the computer-list bridge hands it, and
// keeps the entities' checked flags equal to the check boxes of the three trees (with the bulk checks of Ctrl, Shift
// and Alt clicks). Main thread only.
#pragma once

#include "Filter.Fields.Base.h"
#include "WTS.ColumnCaptions.h"
#include "WTS.Options.h"
#include "WTS.Server.UpdateScheduler.h"
#include "WTS.Servers.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QItemSelectionModel;
class TActionManager;
class TComputerObject;
class TFilterPresetsManager;
class TListTree;
class TLiveCellPainter;
class TSVGIconImageCollection;
class TWTSActionDispatcher;
class TWTSLiveLists;
class TWTSLiveFeed;
class TWTSSelectionService;
class TWTSStatisticsAggregator;
class TWTSControllerEvents;
class ISettingsStorage;
template <class T> class TFilterEngineBase;
class TWTSUser;
class TWTSProcess;
class TWTServer;
template <class TEntity> class TEngineFilterBinding;

// One live list's parts, held once per list: its tree (not owned) and model (owned by the server list), the
// filter engine the model filters with, the filter's field catalogue, presets and stored options, the cell
// painter of the tree (owned by the tree; it draws the bars) and the style generator of the list's chart
// series (none for servers).
template <class TEntity, class TFilterOptions> struct TLiveListBundle
{
    using TEntityType = TEntity;
    TListTree* Tree = nullptr;
    TLiveListModel* Model = nullptr;
    IFilterFieldsProviderPtr Fields;
    std::unique_ptr<TFilterPresetsManager> Presets;
    TFilterOptions FilterOptions;
    std::shared_ptr<TFilterEngineBase<TEntity>> Engine;
    std::unique_ptr<TEngineFilterBinding<TEntity>> Filter;
    std::shared_ptr<ISeriesStyleGenerator> StyleGenerator;
    QPointer<TLiveCellPainter> Painter;
};

class TWTSController
{
public:
    using TNotifyEvent = std::function<void(TWTSController* sender)>;
    using TRepaintGraphEvent = std::function<void()>;
    // Makes the scheduler (tests give one over a farm with a manual clock); null: a TWTSUpdateScheduler.
    using TSchedulerFactory = std::function<std::shared_ptr<IUpdateScheduler>(uint32_t threads, int32_t interval)>;

    // The trees are not owned and may be null; each shows its list's model. icons may be null.
    TWTSController(TListTree* treeServers, TListTree* treeUsers, TListTree* treeProcesses, uint32_t updateThreadCount,
                   int32_t firstUpdateInterval, const TSVGIconImageCollection* icons = nullptr,
                   const TSchedulerFactory& schedulerFactory = nullptr);
    ~TWTSController();
    TWTSController(const TWTSController&) = delete;
    TWTSController& operator=(const TWTSController&) = delete;

    // At the program's end: freeing hundreds of thousands of rows one by one (each leaving its model) only
    // delays the exit, so controllers closed from then on leave their lists to the process's end (still
    // reachable, so no leak checker counts them). Their refreshes are stopped and their views unbound as ever.
    static void LeaveListsAtExit();
    // Whether the program is ending so: what else holds a farm's worth of data leaves it too.
    static bool IsLeavingListsAtExit();

    // --- Parts the main window and the filter bar read directly.
    TWTServerList* ServerList() const;
    TLiveListModel* ServersModel() const;
    TLiveListModel* UsersModel() const;
    TLiveListModel* ProcessesModel() const;
    const std::shared_ptr<IUpdateScheduler>& Scheduler() const { return FScheduler; }
    TWTSSelectionService* Selection() const { return FSelection.get(); }
    TWTSStatisticsAggregator* Statistics() const { return FStatistics.get(); }
    TWTSActionDispatcher* ActionDispatcher() const { return FActionDispatcher.get(); }
    TActionManager* ActionManager() const { return FActionManager.get(); }
    const TWTSOptions& Options() const { return FOptions; }
    // Asked of the platform when needed: the farm that answers it may still be loading while the window is made.
    uint32_t CurrentSessionId() const;

    const IFilterFieldsProviderPtr& GetFieldsProvider() const { return FProcesses.Fields; }
    const IFilterFieldsProviderPtr& UserFieldsProvider() const { return FUsers.Fields; }
    const IFilterFieldsProviderPtr& ServerFieldsProvider() const { return FServers.Fields; }
    TFilterPresetsManager* PresetsManager() const { return FProcesses.Presets.get(); }
    TFilterPresetsManager* UserPresetsManager() const { return FUsers.Presets.get(); }
    TFilterPresetsManager* ServerPresetsManager() const { return FServers.Presets.get(); }
    const TProcessFilterOptions& ProcessFilterOptions() const { return FProcesses.FilterOptions; }
    const TUserFilterOptions& UserFilterOptions() const { return FUsers.FilterOptions; }
    const TServerFilterOptions& ServerFilterOptions() const { return FServers.FilterOptions; }
    bool FiltersInitialized() const { return FFiltersInitialized; }

    // --- Events (one listener each).
    // After a server's result, failure or unreachability was recorded and after the set of servers
    // changed. A batch of results that arrived in one event-loop turn raises it once.
    TNotifyEvent OnUpdated;
    // The checked rows, the selection or a filter changed: the charts redraw.
    TRepaintGraphEvent OnTreeRepaintGraph;
    // Passed on after the controller handled the scheduler's report.
    TServerReachabilityChangedEvent OnServerReachabilityChanged;
    TServerUpdateFailedEvent OnServerUpdateFailed;
    void Updated();

    // --- Counts (from the statistics).
    int32_t CountServers() const;
    int32_t CountUsers() const;
    int32_t CountProcesses() const;

    // --- Scheduler.
    // Milliseconds; 0 without scheduler. Setting it logs the new interval.
    int32_t UpdateInterval() const;
    void SetUpdateInterval(int32_t milliseconds);
    void ForceUpdate(const QString& serverName);
    void ForceUpdateAll();
    // Snapshots that arrive within this many milliseconds of the last ones applied wait for the rest of it and are
    // applied with what follows them (TWTSLiveFeed::SetGatherMs); 0, at first: each as it arrives.
    void SetArrivalGatherMs(int milliseconds);

    // --- The monitored servers (the computer-list bridge calls these).
    // A computer that already has a server gets a new one (its chart line and statistics restart).
    void AddServer(TComputerObject* computer);
    // Nothing for a computer without a server. The computer is used only as a key.
    void RemoveServer(const TComputerObject* computer);
    void Clear();
    // Makes the monitored set equal to the computers: drops servers of computers not given, recreates
    // those whose computer's name (ASCII case ignored) or description (exactly) changed, adds the
    // missing ones. Nothing changes and nothing is raised when all match.
    void SyncServers(const QList<TComputerObject*>& checkedComputers);

    // --- Filters.
    // Once only: opens the three preset managers on the database (processes, sessions, servers).
    void InitializeFilters(const QString& databasePath, const QString& defaultPresetsPath);
    // Store the filter and write it to "Defaults" at once; the trees change only with the matching
    // ApplyXFilterToTreeView.
    void ApplyProcessFilterOptions(const TProcessFilterOptions& options);
    void ApplyUserFilterOptions(const TUserFilterOptions& options);
    void ApplyServerFilterOptions(const TServerFilterOptions& options);
    void ApplyProcessFilterToTreeView();
    void ApplyUserFilterToTreeView();
    void ApplyServerFilterToTreeView();

    // --- Options.
    // The live-view options and the three filters from section "Defaults"; not the scheduler (the
    // caller sets UpdateInterval and the operation time-out from the options right after).
    void LoadFromStorage(ISettingsStorage& storage);
    void SaveToStorage(ISettingsStorage& storage) const;
    // Options changed in an action dialog (the dispatcher's callback): the idle period, the
    // scheduler's interval and time-out, the dispatcher's copy.
    void ApplyOptions(const TWTSOptions& options);
    void UpdateCollectUncheckedData(bool sessions, bool processes);
    // New session rows are checked (the chart option "Show all users on the chart").
    void SetAutoCheckUsers(bool on);
    // The series icon before each name in the main column of the three lists.
    void SetShowSeriesIcon(bool on);
    // Column 0 of the three lists is the main column with check boxes.
    void ReapplyMainColumnFlags();

    // --- Check boxes.
    // Ctrl: when any row of the tree is checked every row becomes unchecked, otherwise checked.
    void ToggleAllChecks(TListTree* tree);
    // Shift: every checked row becomes unchecked, every other one checked.
    void InvertAllChecks(TListTree* tree);
    // Alt: only the entity's row stays checked.
    void SoloCheck(TListTree* tree, TWTSEntity* entity);
    // Every session row checked at once, without a check event; a chart request only when one changed.
    void CheckAllUsers();
    bool BulkChecking() const { return FBulkChecking; }

private:
    friend class TWTSControllerEvents;

    TLiveListModel* ModelOf(const TListTree* tree) const;
    void CreateServerEntity(TComputerObject* computer);
    void DeleteServerEntity(TWTServer* server);
    void ApplyIdlePeriod();
    void RaiseRepaintGraph();
    template <class TBundle> void ApplyFilterOptions(TBundle& list, const decltype(TBundle::FilterOptions)& options);
    template <class TBundle> void ApplyFilterToTreeView(TBundle& list);
    // Runs fn on each list's bundle: servers, sessions, processes.
    template <class Fn> void ForEachList(Fn&& fn)
    {
        fn(FServers);
        fn(FUsers);
        fn(FProcesses);
    }
    void ListChanged();

    // Scheduler reports, on the main thread.
    void RepaintStaleRows();
    void HandleSnapshots(const std::vector<std::shared_ptr<const TWTSServerSnapshot>>& batch);
    void HandleServerReachabilityChanged(const QString& serverName, bool isReachable,
                                         const QList<TCollectFailure>& reasons = {});
    void HandleServerUpdateFailed(const QString& serverName, const QList<TCollectFailure>& failures);

    // Check boxes.
    void HandleNodeChecked(TWTSEntity* entity);
    // A click with Ctrl, Shift or Alt on a check box: true when it ran a bulk operation instead.
    bool HandleNodeChecking(TListTree* tree, TWTSEntity* entity, Qt::KeyboardModifiers modifiers);
    void RunBulkCheck(TListTree* tree, const std::function<bool(const TWTSEntity&)>& newState);
    void BindTree(TListTree* tree);
    void UnbindTree(TListTree* tree);

    void SaveDefaults(const std::function<void(ISettingsStorage&)>& save);

    bool FBulkChecking = false;
    std::unique_ptr<TWTSLiveLists> FLists; // the models and the server list
    std::shared_ptr<IUpdateScheduler> FScheduler;
    std::unique_ptr<TWTSLiveFeed> FFeed;
    std::unique_ptr<TWTSSelectionService> FSelection;
    std::unique_ptr<TActionManager> FActionManager;
    std::unique_ptr<TWTSActionDispatcher> FActionDispatcher;
    std::unique_ptr<TWTSStatisticsAggregator> FStatistics;
    TWTSOptions FOptions;
    TLiveListBundle<TWTServer, TServerFilterOptions> FServers;
    TLiveListBundle<TWTSUser, TUserFilterOptions> FUsers;
    TLiveListBundle<TWTSProcess, TProcessFilterOptions> FProcesses;
    bool FFiltersInitialized = false;
    bool FCollectUncheckedUserData = false;
    bool FCollectUncheckedProcessData = false;
    // The event filters and signal connections bound to the trees; the context of queued calls.
    std::unique_ptr<TWTSControllerEvents> FEvents;
    // Inside a batch of results: OnUpdated waits for the batch's end.
    int32_t FApplyingBatch = 0;
    bool FUpdatedPending = false;
};
