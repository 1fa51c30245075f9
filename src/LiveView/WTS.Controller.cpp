#include "WTS.Controller.h"

#include "Common.AsciiText.h"
#include "Common.EventBoundary.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.RunOnMain.h"
#include "Common.SidCache.h"
#include "ComputerList.Model.h"
#include "Filter.Presets.Manager.h"
#include "Graph.SeriesStyles.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "SVGIconImageCollection.h"
#include "Settings.Manager.h"
#include "Tree.ListTree.h"
#include "WTS.ActionDispatcher.h"
#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.Fields.Server.h"
#include "WTS.Filter.Fields.User.h"
#include "WTS.FilterEngines.h"
#include "WTS.LiveCellPainter.h"
#include "WTS.LiveFeed.h"
#include "WTS.LiveLists.h"
#include "WTS.Selection.h"
#include "WTSActions.Manager.h"

#include <QMouseEvent>
#include <QPointer>
#include <QSet>

#include <mutex>

namespace WTSControllerUnit
{
const QString Category = QStringLiteral("WTSController");
const QString DefaultsSection = QStringLiteral("Defaults");

QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

QString CurrentErrorText()
{
    try
    {
        throw;
    }
    catch (const Exception& e)
    {
        return e.Message();
    }
    catch (const std::exception& e)
    {
        return ExceptionMessage(e);
    }
    catch (...)
    {
        return QStringLiteral("unknown error");
    }
}

// Where the scheduler's workers hand their snapshots: closed (no feed) once the controller begins
// its teardown, so that a worker that already holds the handler cannot reach a freed feed.
struct TSnapshotGate
{
    std::mutex Lock;
    TWTSLiveFeed* Feed = nullptr;

    void Post(const std::shared_ptr<const TWTSServerSnapshot>& snapshot)
    {
        std::lock_guard guard(Lock);
        if (Feed)
            Feed->Post(snapshot);
    }
    void Close()
    {
        std::lock_guard guard(Lock);
        Feed = nullptr;
    }
};

constexpr Qt::KeyboardModifiers BulkModifiers = Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier;
} // namespace WTSControllerUnit

using namespace WTSControllerUnit;

// The controller's ties to the Qt side: the mouse filter of the trees' viewports (a click with Ctrl,
// Shift or Alt on a check box becomes a bulk check), the selection connections and the snapshot gate.
class TWTSControllerEvents : public QObject
{
public:
    explicit TWTSControllerEvents(TWTSController& owner) : FOwner(owner) {}

    struct TBinding
    {
        QPointer<TListTree> Tree;
        QPointer<QObject> Viewport;
        QMetaObject::Connection Selection;
    };
    std::vector<TBinding> Bindings;
    std::shared_ptr<TSnapshotGate> Gate = std::make_shared<TSnapshotGate>();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::KeyboardModifiers modifiers = mouse->modifiers() & BulkModifiers;
        if (mouse->button() != Qt::LeftButton || modifiers == Qt::NoModifier || FOwner.BulkChecking())
            return false;
        TListTree* tree = TreeOfViewport(watched);
        TWTSEntity* entity = tree ? CheckBoxEntityAt(tree, mouse->position().toPoint()) : nullptr;
        if (!entity)
            return false;
        // The press and the double click are swallowed too, so the normal toggle never starts.
        if (type == QEvent::MouseButtonRelease)
            CallAtEventBoundary(this, [&] { FOwner.HandleNodeChecking(tree, entity, modifiers); });
        return true;
    }

private:
    TListTree* TreeOfViewport(QObject* viewport) const
    {
        for (const TBinding& binding : Bindings)
            if (binding.Viewport == viewport)
                return binding.Tree;
        return nullptr;
    }

    // The entity whose check box lies under the point (viewport coordinates); null elsewhere.
    TWTSEntity* CheckBoxEntityAt(TListTree* tree, const QPoint& point) const
    {
        const QModelIndex index = tree->indexAt(point);
        TLiveListModel* model = FOwner.ModelOf(tree);
        if (!index.isValid() || !model || tree->ToSource(index).column() != model->MainColumn())
            return nullptr;
        if (!tree->IndexCheckBoxRect(index).contains(point))
            return nullptr;
        return TLiveListModel::EntityOf(index);
    }

    TWTSController& FOwner;
};

// ---------------------------------------------------------------------------------------------------------------------
// Construction and teardown

TWTSController::TWTSController(TListTree* treeServers, TListTree* treeUsers, TListTree* treeProcesses,
                               uint32_t updateThreadCount, int32_t firstUpdateInterval,
                               const TSVGIconImageCollection* icons, TSchedulerFactory schedulerFactory)
    : FTreeServers(treeServers), FTreeProcesses(treeProcesses), FTreeUsers(treeUsers)
{
    FCurrentSessionId = GetCurrentSessionId();
    FOptions.SetDefaults();
    FProcessFilterOptions.SetDefaults();
    FUserFilterOptions.SetDefaults();
    FServerFilterOptions.SetDefaults();

    FFieldsProvider = std::make_shared<TProcessFilterFieldsProvider>();
    FPresetsManager = std::make_unique<TFilterPresetsManager>(TFilterType::ftProcess, FFieldsProvider);
    FUserFieldsProvider = std::make_shared<TUserFilterFieldsProvider>();
    FUserPresetsManager = std::make_unique<TFilterPresetsManager>(TFilterType::ftSession, FUserFieldsProvider);
    FServerFieldsProvider = std::make_shared<TServerFilterFieldsProvider>();
    FServerPresetsManager = std::make_unique<TFilterPresetsManager>(TFilterType::ftServer, FServerFieldsProvider);

    FProcessStyleGenerator = std::make_shared<TSeriesStyleFactory>();
    FUserStyleGenerator = std::make_shared<TSeriesStyleFactory>();

    // The server list with the three models, each list filtered by its engine.
    FLists = std::make_unique<TWTSLiveLists>(FProcessStyleGenerator, FUserStyleGenerator);
    FProcessEngine = std::make_shared<TProcessFilterEngine>();
    FUserEngine = std::make_shared<TUserFilterEngine>();
    FServerEngine = std::make_shared<TServerFilterEngine>();
    FProcessFilter = std::make_unique<TEngineFilterBinding<TWTSProcess>>(FProcessEngine, ProcessesModel());
    FUserFilter = std::make_unique<TEngineFilterBinding<TWTSUser>>(FUserEngine, UsersModel());
    FServerFilter = std::make_unique<TEngineFilterBinding<TWTServer>>(FServerEngine, ServersModel());
    for (TLiveListModel* model : {ServersModel(), UsersModel(), ProcessesModel()})
        if (icons)
            model->OnGetImage = [icons](const QString& name) { return icons->Icon(name); };
    FLists->Servers()->OnUpdated = [this](TWTServerList*) { ListChanged(); };
    if (FTreeServers)
    {
        FTreeServers->SetListModel(ServersModel(), ServersModel());
        FServerPainter = InstallLiveCellPainter(*FTreeServers, TEntityKind::ekServer);
    }
    if (FTreeUsers)
    {
        FTreeUsers->SetListModel(UsersModel(), UsersModel());
        FUserPainter = InstallLiveCellPainter(*FTreeUsers, TEntityKind::ekUser);
    }
    if (FTreeProcesses)
    {
        FTreeProcesses->SetListModel(ProcessesModel(), ProcessesModel());
        FProcessPainter = InstallLiveCellPainter(*FTreeProcesses, TEntityKind::ekProcess);
    }

    FEvents = std::make_unique<TWTSControllerEvents>(*this);
    for (TListTree* tree : {FTreeServers, FTreeUsers, FTreeProcesses})
        BindTree(tree);

    FSelection = std::make_unique<TWTSSelectionService>(FTreeServers, FTreeUsers, FTreeProcesses, ServerList());

    FScheduler = schedulerFactory ? schedulerFactory(updateThreadCount, firstUpdateInterval)
                                  : TWTSUpdateScheduler::Create(updateThreadCount, firstUpdateInterval);
    FFeed = std::make_unique<TWTSLiveFeed>();
    FFeed->OnSnapshots = [this](const TSnapshotBatch& batch) { HandleSnapshots(batch); };
    FEvents->Gate->Feed = FFeed.get();
    if (FScheduler)
    {
        std::shared_ptr<TSnapshotGate> gate = FEvents->Gate;
        FScheduler->SetOnServerSnapshot([gate](const std::shared_ptr<const TWTSServerSnapshot>& snapshot)
                                        { gate->Post(snapshot); });
        FScheduler->SetOnServerUpdated([this](const QString& name, const std::shared_ptr<IWTSDataUpdate>& data,
                                              TRetrieveStatus status) { HandleServerUpdated(name, data, status); });
        FScheduler->SetOnServerReachabilityChanged([this](const QString& name, bool reachable)
                                                   { HandleServerReachabilityChanged(name, reachable); });
        FScheduler->SetOnServerUpdateFailed([this](const QString& name, const QList<TCollectFailure>& failures)
                                            { HandleServerUpdateFailed(name, failures); });
    }

    FActionManager = std::make_unique<TActionManager>();
    FStatistics = std::make_unique<TWTSStatisticsAggregator>(ServerList());
    FActionDispatcher = std::make_unique<TWTSActionDispatcher>(*FSelection, *FActionManager, FOptions,
                                                               [this](const TWTSOptions& options) { ApplyOptions(options); });
}

TWTSController::~TWTSController()
{
    OnUpdated = nullptr;
    OnTreeRepaintGraph = nullptr;
    OnServerReachabilityChanged = nullptr;
    OnServerUpdateFailed = nullptr;
    FStatistics.reset();
    FActionDispatcher.reset();
    FActionManager.reset();
    if (FScheduler)
    {
        FScheduler->SetOnServerSnapshot(nullptr);
        FScheduler->SetOnServerUpdated(nullptr);
        FScheduler->SetOnServerReachabilityChanged(nullptr);
        FScheduler->SetOnServerUpdateFailed(nullptr);
        FScheduler->StopMonitoring();
    }
    // No worker reaches the feed from here on, and whatever is still queued to the main thread runs
    // now, against a controller that is still whole (and drops what the stop cancelled).
    FEvents->Gate->Close();
    FFeed->OnSnapshots = nullptr;
    if (FScheduler)
        DrainMainCalls(FScheduler->NotificationContext());
    DrainMainCalls(FFeed.get());
    DrainMainCalls(FEvents.get());
    FScheduler.reset();
    FFeed.reset();
    for (TListTree* tree : {FTreeServers, FTreeUsers, FTreeProcesses})
        UnbindTree(tree);
    FSelection.reset();
    FLists.reset();
    FPresetsManager.reset();
    FUserPresetsManager.reset();
    FServerPresetsManager.reset();
    FFieldsProvider.reset();
    FUserFieldsProvider.reset();
    FServerFieldsProvider.reset();
    FEvents.reset();
}

void TWTSController::BindTree(TListTree* tree)
{
    if (!tree)
        return;
    TWTSControllerEvents::TBinding binding{tree, tree->viewport(), {}};
    tree->viewport()->installEventFilter(FEvents.get());
    if (QItemSelectionModel* selection = tree->selectionModel())
        binding.Selection = QObject::connect(selection, &QItemSelectionModel::selectionChanged, FEvents.get(),
                                             Guarded(FEvents.get(), [this] { RaiseRepaintGraph(); }));
    if (TLiveListModel* model = ModelOf(tree))
        model->OnChecked = [this](TWTSEntity* entity) { HandleNodeChecked(entity); };
    FEvents->Bindings.push_back(binding);
}

void TWTSController::UnbindTree(TListTree* tree)
{
    if (!tree)
        return;
    auto& bindings = FEvents->Bindings;
    for (auto it = bindings.begin(); it != bindings.end(); ++it)
    {
        if (it->Tree != tree)
            continue;
        QObject::disconnect(it->Selection);
        if (it->Viewport)
            it->Viewport->removeEventFilter(FEvents.get());
        bindings.erase(it);
        break;
    }
    if (TLiveListModel* model = ModelOf(tree))
    {
        model->OnChecked = nullptr;
        // The tree goes back to its own model before the list's model is freed.
        if (tree->model() == model)
            tree->SetListModel(tree->Model(), nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Parts and counts

TWTServerList* TWTSController::ServerList() const
{
    return FLists ? FLists->Servers() : nullptr;
}

TLiveListModel* TWTSController::ServersModel() const
{
    return FLists ? FLists->ServersModel() : nullptr;
}

TLiveListModel* TWTSController::UsersModel() const
{
    return FLists ? FLists->UsersModel() : nullptr;
}

TLiveListModel* TWTSController::ProcessesModel() const
{
    return FLists ? FLists->ProcessesModel() : nullptr;
}

TLiveListModel* TWTSController::ModelOf(const TListTree* tree) const
{
    if (!tree)
        return nullptr;
    if (tree == FTreeServers)
        return ServersModel();
    if (tree == FTreeUsers)
        return UsersModel();
    if (tree == FTreeProcesses)
        return ProcessesModel();
    return nullptr;
}

void TWTSController::Updated()
{
    if (OnUpdated)
        OnUpdated(this);
}

void TWTSController::ListChanged()
{
    if (FApplyingBatch > 0)
        FUpdatedPending = true;
    else
        Updated();
}

void TWTSController::RaiseRepaintGraph()
{
    if (OnTreeRepaintGraph)
        OnTreeRepaintGraph();
}

int32_t TWTSController::CountServers() const
{
    return FStatistics ? FStatistics->GetServerCount() : 0;
}

int32_t TWTSController::CountUsers() const
{
    return FStatistics ? FStatistics->GetUserCount() : 0;
}

int32_t TWTSController::CountProcesses() const
{
    return FStatistics ? FStatistics->GetProcessCount() : 0;
}

// ---------------------------------------------------------------------------------------------------------------------
// Scheduler

int32_t TWTSController::UpdateInterval() const
{
    return FScheduler ? FScheduler->UpdateInterval() : 0;
}

void TWTSController::SetUpdateInterval(int32_t milliseconds)
{
    if (!FScheduler)
        return;
    FScheduler->SetUpdateInterval(milliseconds);
    LogInfo(Category, Tr("Update interval changed to %d ms"), {milliseconds});
}

void TWTSController::ForceUpdate(const QString& serverName)
{
    if (!FScheduler)
        return;
    FScheduler->ForceUpdate(serverName);
    LogInfo(Category, Tr("Force update requested for server: %s"), {serverName});
}

void TWTSController::ForceUpdateAll()
{
    if (!FScheduler)
        return;
    FScheduler->ForceUpdateAll();
    LogInfo(Category, Tr("Force update requested for all servers"));
}

// ---------------------------------------------------------------------------------------------------------------------
// The monitored servers

void TWTSController::CreateServerEntity(TComputerObject* computer)
{
    TWTServer* server = FLists->AddServer(computer->Name(), computer->Description(), computer);
    if (FScheduler)
        FScheduler->AddToMonitoring(server->ServerName());
}

void TWTSController::DeleteServerEntity(TWTServer* server)
{
    // Another server of the same name (two computers with one name) keeps the name monitored.
    const QString name = server->ServerName();
    if (FLists->ServersForKey(TWTSUpdateScheduler::ServerKey(name)).size() <= 1 && FScheduler)
        FScheduler->RemoveFromMonitoring(name);
    FLists->RemoveServer(server);
}

void TWTSController::AddServer(TComputerObject* computer)
{
    if (!computer)
        return;
    if (ServerList()->FindByComputerObject(computer))
        RemoveServer(computer);
    CreateServerEntity(computer);
    Updated();
}

void TWTSController::RemoveServer(const TComputerObject* computer)
{
    TWTServer* server = computer ? ServerList()->FindByComputerObject(computer) : nullptr;
    if (!server)
        return;
    DeleteServerEntity(server);
    Updated();
}

void TWTSController::Clear()
{
    if (FScheduler)
        FScheduler->Clear();
    FLists->Clear();
    LogInfo(Category, Tr("All servers removed from monitoring"));
    Updated();
}

void TWTSController::SyncServers(const QList<TComputerObject*>& checkedComputers)
{
    TWTServerList* servers = ServerList();
    LogDebug(Category, Format(QStringLiteral("SyncServers called: %d checked computers, %d existing servers"),
                              {int64_t(checkedComputers.size()), int64_t(servers->Count())}));
    QList<TComputerObject*> wanted; // each computer once, in the order given
    QSet<const TComputerObject*> wantedSet;
    for (TComputerObject* computer : checkedComputers)
        if (computer && !wantedSet.contains(computer))
        {
            wantedSet.insert(computer);
            wanted.append(computer);
        }

    // A removed server's computer may be gone: it is compared by address only, never read.
    QList<TWTServer*> toRemove;
    QList<TWTServer*> toRecreate;
    QSet<const TComputerObject*> represented;
    for (int i = servers->Count() - 1; i >= 0; --i)
    {
        TWTServer* server = servers->Item(i);
        const TComputerObject* computer = server->Computer();
        if (!wantedSet.contains(computer))
        {
            toRemove.append(server);
            continue;
        }
        if (!(SameTextAscii(server->ServerName(), computer->Name()) &&
              server->ServerDescription() == computer->Description()))
            toRecreate.append(server);
        represented.insert(computer);
    }
    QList<TComputerObject*> toAdd;
    for (TComputerObject* computer : wanted)
        if (!represented.contains(computer))
            toAdd.append(computer);
    if (toRemove.isEmpty() && toRecreate.isEmpty() && toAdd.isEmpty())
        return;

    {
        TLiveListBatches batches{ServersModel(), UsersModel(), ProcessesModel()};
        for (TWTServer* server : toRemove)
            DeleteServerEntity(server);
        for (TWTServer* server : toRecreate)
        {
            TComputerObject* computer = server->Computer();
            DeleteServerEntity(server);
            CreateServerEntity(computer);
        }
        for (TComputerObject* computer : toAdd)
            CreateServerEntity(computer);
    }
    LogInfo(Category, Tr("Server list synced: %d removed, %d recreated, %d added"),
            {int64_t(toRemove.size()), int64_t(toRecreate.size()), int64_t(toAdd.size())});
    Updated();
}

// ---------------------------------------------------------------------------------------------------------------------
// Scheduler reports

void TWTSController::HandleSnapshots(const TSnapshotBatch& batch)
{
    ++FApplyingBatch;
    {
        TLiveListBatches batches{ServersModel(), UsersModel(), ProcessesModel()};
        const TDateTime now = Now(); // one clock reading for the batch
        for (const auto& snapshot : batch)
        {
            if (!snapshot)
                continue;
            try
            {
                if (!FLists->ApplySnapshot(*snapshot, now))
                    LogWarning(Category, Tr("Server not found for update: %s"), {snapshot->ServerKey});
            }
            catch (...)
            {
                // The servers of that name not reached yet keep their old data until the next result.
                LogError(Category, Tr("Couldn't apply the new data for server %s: %s"),
                         {snapshot->ServerKey, CurrentErrorText()});
            }
        }
    }
    --FApplyingBatch;
    if (FApplyingBatch == 0 && FUpdatedPending)
    {
        FUpdatedPending = false;
        Updated();
    }
}

void TWTSController::HandleServerUpdated(const QString& serverName, const std::shared_ptr<IWTSDataUpdate>& data,
                                         TRetrieveStatus status)
{
    // Only a scheduler without a snapshot hand-off reports this way: read the collector during the call.
    if (!data)
        return;
    HandleSnapshots({TWTSServerSnapshot::Build(TWTSUpdateScheduler::ServerKey(serverName), *data, status, nullptr)});
}

void TWTSController::HandleServerReachabilityChanged(const QString& serverName, bool isReachable)
{
    // A server that became reachable again waits for its next result or failure report.
    if (!isReachable)
    {
        const QString key = TWTSUpdateScheduler::ServerKey(serverName);
        FLists->ApplyReachability(key, false);
        if (!FLists->ServersForKey(key).isEmpty())
            ServerList()->ListChanged();
    }
    if (OnServerReachabilityChanged)
        OnServerReachabilityChanged(serverName, isReachable);
}

void TWTSController::HandleServerUpdateFailed(const QString& serverName, const QList<TCollectFailure>& failures)
{
    const QString key = TWTSUpdateScheduler::ServerKey(serverName);
    FLists->ApplyFailure(key, failures);
    if (!FLists->ServersForKey(key).isEmpty())
        ServerList()->ListChanged();
    if (OnServerUpdateFailed)
        OnServerUpdateFailed(serverName, failures);
}

// ---------------------------------------------------------------------------------------------------------------------
// Filters

void TWTSController::InitializeFilters(const QString& databasePath, const QString& defaultPresetsPath)
{
    if (FFiltersInitialized)
        return;
    FFiltersInitialized = true;
    FPresetsManager->InitializeWithDatabase(databasePath, defaultPresetsPath);
    FUserPresetsManager->InitializeWithDatabase(databasePath, defaultPresetsPath);
    FServerPresetsManager->InitializeWithDatabase(databasePath, defaultPresetsPath);
}

void TWTSController::SaveDefaults(const std::function<void(ISettingsStorage&)>& save)
{
    TSettingsManager& settings = SettingsManager();
    if (settings.Initialized() && settings.Storage())
        save(*settings.Storage());
}

void TWTSController::ApplyProcessFilterOptions(const TProcessFilterOptions& options)
{
    FProcessFilterOptions = options;
    SaveDefaults([&](ISettingsStorage& storage) { FProcessFilterOptions.SaveToStorage(storage, DefaultsSection); });
}

void TWTSController::ApplyUserFilterOptions(const TUserFilterOptions& options)
{
    FUserFilterOptions = options;
    SaveDefaults([&](ISettingsStorage& storage) { FUserFilterOptions.SaveToStorage(storage, DefaultsSection); });
}

void TWTSController::ApplyServerFilterOptions(const TServerFilterOptions& options)
{
    FServerFilterOptions = options;
    SaveDefaults([&](ISettingsStorage& storage) { FServerFilterOptions.SaveToStorage(storage, DefaultsSection); });
}

void TWTSController::ApplyProcessFilterToTreeView()
{
    // Every server's process list shares the one model: one pass re-filters them all.
    FProcessFilter->Apply();
    MarkQuickSearch(FProcessPainter, FTreeProcesses, FProcessFilterOptions.Filter.QuickSearch);
    RaiseRepaintGraph();
}

void TWTSController::ApplyUserFilterToTreeView()
{
    FUserFilter->Apply();
    MarkQuickSearch(FUserPainter, FTreeUsers, FUserFilterOptions.Filter.QuickSearch);
    RaiseRepaintGraph();
}

void TWTSController::ApplyServerFilterToTreeView()
{
    FServerFilter->Apply();
    MarkQuickSearch(FServerPainter, FTreeServers, FServerFilterOptions.Filter.QuickSearch);
    RaiseRepaintGraph();
}

void TWTSController::MarkQuickSearch(TLiveCellPainter* painter, TListTree* tree, const QString& text)
{
    if (!painter || !tree || painter->QuickSearch() == text)
        return;
    painter->UpdateQuickSearch(text);
    tree->viewport()->update();
}

// ---------------------------------------------------------------------------------------------------------------------
// Options

void TWTSController::LoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage, DefaultsSection);
    ApplyIdlePeriod();
    FProcessFilterOptions.LoadFromStorage(storage, DefaultsSection);
    FUserFilterOptions.LoadFromStorage(storage, DefaultsSection);
    FServerFilterOptions.LoadFromStorage(storage, DefaultsSection);
    // The lists take the stored filters.
    FProcessFilter->Apply();
    FUserFilter->Apply();
    FServerFilter->Apply();
    if (FActionDispatcher)
        FActionDispatcher->UpdateOptions(FOptions);
}

void TWTSController::SaveToStorage(ISettingsStorage& storage) const
{
    FOptions.SaveToStorage(storage, DefaultsSection);
    FProcessFilterOptions.SaveToStorage(storage, DefaultsSection);
    FUserFilterOptions.SaveToStorage(storage, DefaultsSection);
    FServerFilterOptions.SaveToStorage(storage, DefaultsSection);
}

void TWTSController::ApplyOptions(const TWTSOptions& options)
{
    FOptions = options;
    ApplyIdlePeriod();
    if (FScheduler)
    {
        FScheduler->SetUpdateInterval(int32_t(FOptions.AutoRefreshInterval));
        FScheduler->SetOperationTimeout(int32_t(FOptions.OperationTimeout * 1000));
    }
    if (FActionDispatcher)
        FActionDispatcher->UpdateOptions(FOptions);
}

void TWTSController::ApplyIdlePeriod()
{
    // The idle counters follow at each list's next update.
    FLists->SetIdlePeriodMinutes(uint32_t(std::max(FOptions.IdlePeriod, 1)));
}

void TWTSController::UpdateCollectUncheckedData(bool sessions, bool processes)
{
    FCollectUncheckedUserData = sessions;
    FCollectUncheckedProcessData = processes;
    FLists->SetCollectUncheckedData(sessions, processes);
}

void TWTSController::SetAutoCheckUsers(bool on)
{
    FLists->SetAutoCheckUsers(on);
}

void TWTSController::ReapplyMainColumnFlags()
{
    for (TLiveListModel* model : {ServersModel(), UsersModel(), ProcessesModel()})
        if (model->ColumnCount() > 0)
        {
            model->SetMainColumn(0);
            model->SetCheckBoxes(true);
        }
}

// ---------------------------------------------------------------------------------------------------------------------
// Check boxes

void TWTSController::HandleNodeChecked(TWTSEntity*)
{
    // The model has set the entity's flag and repainted its check box.
    if (!FBulkChecking)
        RaiseRepaintGraph();
}

bool TWTSController::HandleNodeChecking(TListTree* tree, TWTSEntity* entity, Qt::KeyboardModifiers modifiers)
{
    if (FBulkChecking || !tree || !entity)
        return false;
    if (modifiers.testFlag(Qt::AltModifier))
        SoloCheck(tree, entity);
    else if (modifiers.testFlag(Qt::ShiftModifier))
        InvertAllChecks(tree);
    else if (modifiers.testFlag(Qt::ControlModifier))
        ToggleAllChecks(tree);
    else
        return false;
    return true;
}

void TWTSController::RunBulkCheck(TListTree* tree, const std::function<bool(const TWTSEntity&)>& newState)
{
    TLiveListModel* model = ModelOf(tree);
    if (!model)
        return;
    FBulkChecking = true;
    try
    {
        model->SetAllChecked(newState, true);
    }
    catch (...)
    {
        FBulkChecking = false;
        throw;
    }
    FBulkChecking = false;
    RaiseRepaintGraph();
}

void TWTSController::ToggleAllChecks(TListTree* tree)
{
    TLiveListModel* model = ModelOf(tree);
    if (!model)
        return;
    const auto& all = model->Entities();
    const bool anyChecked = std::any_of(all.begin(), all.end(), [](const TWTSEntity* e) { return e->Checked(); });
    RunBulkCheck(tree, [anyChecked](const TWTSEntity&) { return !anyChecked; });
}

void TWTSController::InvertAllChecks(TListTree* tree)
{
    RunBulkCheck(tree, [](const TWTSEntity& entity) { return !entity.Checked(); });
}

void TWTSController::SoloCheck(TListTree* tree, TWTSEntity* entity)
{
    RunBulkCheck(tree, [entity](const TWTSEntity& e) { return &e == entity; });
}

void TWTSController::CheckAllUsers()
{
    if (!FTreeUsers)
        return;
    if (UsersModel()->SetAllChecked([](const TWTSEntity&) { return true; }, false) > 0)
        RaiseRepaintGraph();
}
