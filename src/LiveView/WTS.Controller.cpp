/*
 * Keeps the live view's three lists (servers, users and processes) in step with the chosen
 * computers, the scheduler's results, the filters and the options. Choosing computers creates
 * server rows and hands their names to the scheduler; its reports come back through the feed to
 * the Handle... methods, which write them into the lists' models. Clicks on check boxes take
 * another path, from the viewport filter to HandleNodeChecking and on to a bulk check. One bundle
 * per list (FServers, FUsers, FProcesses) ties together its tree, model, filter and painter, while
 * FLists owns the models. Teardown has to stop the scheduler and close the feed before the lists
 * go, since both deliver into them.
 */
#include "WTS.Controller.h"

#include "Common.AsciiText.h"
#include "Common.EventBoundary.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.RunOnMain.h"
#include "Common.SidCache.h"
#include "Common.WorkerPools.h"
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

#include <chrono>
#include <mutex>

namespace WTSControllerUnit
{
const QString Category = QStringLiteral("WTSController");
// The options and all three lists' filter options are loaded from and saved to this one section,
// so their key names share a namespace. Renaming it would orphan the stored settings.
const QString DefaultsSection = QStringLiteral("Defaults");
// How long closing the live view waits for the refresh threads it cancelled.
constexpr std::chrono::milliseconds SchedulerEndWait{10000};

// Set at the program's end (LeaveListsAtExit); read on the main thread only.
bool LeavingListsAtExit = false;

// The source text is read as Latin-1, so a UTF-8 literal with characters beyond ASCII would be
// split into wrong characters before the lookup.
QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Rethrows the exception being handled to sort it by type, so it may be called only from a catch
// block or from something a catch block calls. With no exception in flight, the bare throw ends
// the program through std::terminate.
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

// Used as a mask, so other modifier bits don't count: Ctrl with the keypad bit is reduced to Ctrl,
// and the keypad bit alone to no modifier.
constexpr Qt::KeyboardModifiers BulkModifiers = Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier;
} // namespace WTSControllerUnit

using namespace WTSControllerUnit;

// The controller's ties to the Qt side: the mouse filter of the trees' viewports (a click with Ctrl,
// Shift or Alt on a check box becomes a bulk check) and the selection connections.
class TWTSControllerEvents : public QObject
{
public:
    explicit TWTSControllerEvents(TWTSController& owner) : FOwner(owner) {}

    // What BindTree attached to one tree, kept so that UnbindTree can undo exactly that. The
    // guarded pointers turn null by themselves if a widget is destroyed first.
    struct TBinding
    {
        QPointer<TListTree> Tree;
        QPointer<QObject> Viewport;
        // Stays a default, unconnected handle when the tree has no selection model; disconnecting
        // such a handle does nothing.
        QMetaObject::Connection Selection;
    };
    std::vector<TBinding> Bindings;

protected:
    // Returning true keeps the event from the viewport, returning false lets the tree handle it as
    // usual. Plain clicks, other buttons and clicks beside a check box all go through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        // The cast relies on the type test above: the three types let through are delivered as
        // QMouseEvent.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::KeyboardModifiers modifiers = mouse->modifiers() & BulkModifiers;
        // While a bulk check runs, further clicks are left to the tree instead of starting a
        // second one.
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
    // Gives null for an unknown viewport, and also when the binding's tree has been destroyed, so
    // the caller must test the result.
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
        // The view may show its columns in another arrangement than the model, so the index is
        // mapped to the source before its column is compared with the main column.
        const QModelIndex index = tree->indexAt(point);
        TLiveListModel* model = FOwner.ModelOf(tree);
        if (!index.isValid() || !model || tree->ToSource(index).column() != model->MainColumn())
            return nullptr;
        if (!tree->IndexCheckBoxRect(index).contains(point))
            return nullptr;
        return TLiveListModel::EntityOf(index);
    }

    // The controller owns this object and frees it at the end of its destructor, so the reference
    // holds for as long as events can arrive.
    TWTSController& FOwner;
};

// ---------------------------------------------------------------------------------------------------------------------
// Construction and teardown

TWTSController::TWTSController(TListTree* treeServers, TListTree* treeUsers, TListTree* treeProcesses,
                               uint32_t updateThreadCount, int32_t firstUpdateInterval,
                               const TSVGIconImageCollection* icons, const TSchedulerFactory& schedulerFactory)
{
    FOptions.SetDefaults();
    // Any of the trees may be null; the list then works without a view, and the code that touches
    // a tree tests for it.
    FServers.Tree = treeServers;
    FUsers.Tree = treeUsers;
    FProcesses.Tree = treeProcesses;
    // The same catalogue goes to the list's presets manager and to its filter engine, so presets
    // and filtering speak of the same fields.
    FServers.Fields = std::make_shared<TServerFilterFieldsProvider>();
    FUsers.Fields = std::make_shared<TUserFilterFieldsProvider>();
    FProcesses.Fields = std::make_shared<TProcessFilterFieldsProvider>();
    FServers.Presets = std::make_unique<TFilterPresetsManager>(TFilterType::ftServer, FServers.Fields);
    FUsers.Presets = std::make_unique<TFilterPresetsManager>(TFilterType::ftSession, FUsers.Fields);
    FProcesses.Presets = std::make_unique<TFilterPresetsManager>(TFilterType::ftProcess, FProcesses.Fields);
    FUsers.StyleGenerator = std::make_shared<TSeriesStyleFactory>();
    FProcesses.StyleGenerator = std::make_shared<TSeriesStyleFactory>();
    FServers.StyleGenerator = std::make_shared<TSeriesStyleFactory>();

    // The server list with the three models, each list filtered by its engine (bound to the fields of the
    // list's catalogue above, which the filter bar offers).
    FLists = std::make_unique<TWTSLiveLists>(FProcesses.StyleGenerator, FUsers.StyleGenerator, FServers.StyleGenerator);
    // Borrowed pointers: FLists owns the models, and the destructor clears these once it has let
    // FLists go.
    FServers.Model = FLists->ServersModel();
    FUsers.Model = FLists->UsersModel();
    FProcesses.Model = FLists->ProcessesModel();
    FServers.Engine = std::make_shared<TServerFilterEngine>(*FServers.Fields);
    FUsers.Engine = std::make_shared<TUserFilterEngine>(*FUsers.Fields);
    FProcesses.Engine = std::make_shared<TProcessFilterEngine>(*FProcesses.Fields);
    // Indexed by listIndex, so the order must be the one in which ForEachList visits the bundles:
    // index 0 goes to the first list visited. A different order would give a tree the painter of
    // another kind.
    const TEntityKind kinds[] = {TEntityKind::ekServer, TEntityKind::ekUser, TEntityKind::ekProcess};
    int listIndex = 0;
    ForEachList(
        [&](auto& list)
        {
            using TEntity = typename std::remove_reference_t<decltype(list)>::TEntityType;
            list.FilterOptions.SetDefaults();
            list.Filter = std::make_unique<TEngineFilterBinding<TEntity>>(list.Engine, list.Model);
            // Only the pointer is captured, so the icon collection must outlive the models.
            if (icons)
                list.Model->OnGetImage = [icons](const QString& name) { return icons->Icon(name); };
            if (list.Tree)
            {
                list.Tree->SetListModel(list.Model, list.Model);
                list.Painter = InstallLiveCellPainter(*list.Tree, kinds[listIndex]);
            }
            ++listIndex;
        });
    // Goes through ListChanged rather than straight to Updated, so that changes made while a batch
    // of snapshots is applied are folded into one notification.
    FLists->Servers()->OnUpdated = [this](TWTServerList*) { ListChanged(); };

    // Must exist before BindTree runs, which installs it as the event filter and uses it as the
    // context of the selection connections.
    FEvents = std::make_unique<TWTSControllerEvents>(*this);
    // Comes after the models were set: a Qt view gets a new selection model along with a new
    // model, so an earlier connection would listen to the old one.
    ForEachList([this](auto& list) { BindTree(list.Tree); });

    FSelection = std::make_unique<TWTSSelectionService>(FServers.Tree, FUsers.Tree, FProcesses.Tree, ServerList());

    // A factory may also return null. The controller then runs without refreshes, which is why
    // each use of FScheduler is guarded.
    FScheduler = schedulerFactory ? schedulerFactory(updateThreadCount, firstUpdateInterval)
                                  : TWTSUpdateScheduler::Create(updateThreadCount, firstUpdateInterval);
    FFeed = std::make_unique<TWTSLiveFeed>();
    // The handlers are in place before the scheduler gets the feed's receiver below, so the first
    // report already finds them.
    FFeed->OnSnapshots = [this](const TSnapshotBatch& batch) { HandleSnapshots(batch); };
    FFeed->OnFailure = [this](const QString& key, const QList<TCollectFailure>& failures)
    { HandleServerUpdateFailed(key, failures); };
    FFeed->OnReachability = [this](const QString& key, bool reachable, const QList<TCollectFailure>& reasons)
    { HandleServerReachabilityChanged(key, reachable, reasons); };
    // Every report travels in the feed's one stream, so a late result of an earlier refresh cannot overwrite a
    // newer one. The workers hold the feed's mailbox, not the controller: once it is closed their posts are dropped.
    if (FScheduler)
        FScheduler->SetOnReport(FFeed->Receiver());

    FActionManager = std::make_unique<TActionManager>();
    FStatistics = std::make_unique<TWTSStatisticsAggregator>(ServerList());
    // Takes the selection service and the action manager by reference, so it is built after both
    // and destroyed before both. Options changed through it come back by way of ApplyOptions.
    FActionDispatcher = std::make_unique<TWTSActionDispatcher>(
        *FSelection, *FActionManager, FOptions, [this](const TWTSOptions& options) { ApplyOptions(options); });
}

uint32_t TWTSController::CurrentSessionId() const
{
    return GetCurrentSessionId();
}

// Must be called before the controller is destroyed to have an effect. The destructor passes the
// flag to the scheduler and the feed, and with it set hands the lists over to be kept until the
// process ends instead of freeing them. Nothing here sets it back.
void TWTSController::LeaveListsAtExit()
{
    LeavingListsAtExit = true;
}

bool TWTSController::IsLeavingListsAtExit()
{
    return LeavingListsAtExit;
}

// Works from the outside in: callbacks, consumers, scheduler and feed, then the trees, and at last
// the lists with their models. Each step needs the parts that are released after it, so the order
// must be kept.
TWTSController::~TWTSController()
{
    // The outside callbacks go first, because the queued calls drained below would otherwise still
    // reach an owner that is itself closing down.
    OnUpdated = nullptr;
    OnTreeRepaintGraph = nullptr;
    OnServerReachabilityChanged = nullptr;
    OnServerUpdateFailed = nullptr;
    FStatistics.reset();
    // Released before the action manager and the selection service, both of which it was given by
    // reference.
    FActionDispatcher.reset();
    FActionManager.reset();
    std::shared_ptr<TSchedulerThreadGroup> schedulerThreads;
    if (FScheduler)
    {
        // The report target is removed before the stop, so that what the stopping scheduler still
        // produces isn't sent to the feed.
        FScheduler->SetOnReport(nullptr);
        FScheduler->StopMonitoring();
        if (LeavingListsAtExit)
            FScheduler->LeaveDataAtExit();
        // Taken now because the scheduler is released before the wait; the shared group lets the
        // wait go on without it.
        schedulerThreads = FScheduler->ThreadGroup();
    }
    // No worker reaches the feed from here on, and whatever is still queued to the main thread runs
    // now, against a controller that is still whole (and drops what the stop cancelled).
    FFeed->Close(LeavingListsAtExit);
    FFeed->OnSnapshots = nullptr;
    FFeed->OnFailure = nullptr;
    FFeed->OnReachability = nullptr;
    // Runs the calls queued under the feed, then those guarded by FEvents, while the lists and
    // both objects still exist.
    DrainMainCalls(FFeed.get());
    DrainMainCalls(FEvents.get());
    FScheduler.reset();
    // The refreshes were cancelled above: their threads end within a platform call, and the last of them
    // frees the scheduler. Nothing the live view started outlives it, unless a call ignores its cancel.
    if (schedulerThreads && !schedulerThreads->WaitUntilEnded(SchedulerEndWait))
        LogWarning(Category, Tr("The refresh threads did not end within %d ms; they end on their own"),
                   {int(SchedulerEndWait.count())});
    FFeed.reset();
    // Needs the bundles' Model pointers, the models themselves and FEvents, so it comes before all
    // of them are released.
    ForEachList([this](auto& list) { UnbindTree(list.Tree); });
    FSelection.reset();
    // Each filter binding was built on its list's model, so it goes before the models do.
    ForEachList([](auto& list) { list.Filter.reset(); });
    // The move leaves FLists empty, so the reset that follows frees nothing in this case.
    if (LeavingListsAtExit)
        KeepUntilProcessEnd(std::shared_ptr<const TWTSLiveLists>(std::move(FLists)));
    FLists.reset();
    ForEachList(
        [](auto& list)
        {
            list.Model = nullptr;
            list.Presets.reset();
            list.Fields.reset();
        });
    // Comes last, since UnbindTree reads the bindings and removes this object from the viewports.
    FEvents.reset();
}

// Attaches the viewport filter, the selection connection and the model's check callback, and
// records the first two for UnbindTree. A null tree is skipped.
void TWTSController::BindTree(TListTree* tree)
{
    if (!tree)
        return;
    TWTSControllerEvents::TBinding binding{tree, tree->viewport(), {}};
    tree->viewport()->installEventFilter(FEvents.get());
    // FEvents is the context object, so Qt drops the connection when FEvents is destroyed, even if
    // it was not disconnected before.
    if (QItemSelectionModel* selection = tree->selectionModel())
        binding.Selection = QObject::connect(selection, &QItemSelectionModel::selectionChanged, FEvents.get(),
                                             Guarded(FEvents.get(), [this] { RaiseRepaintGraph(); }));
    if (TLiveListModel* model = ModelOf(tree))
        model->OnChecked = [this](TWTSEntity* entity) { HandleNodeChecked(entity); };
    FEvents->Bindings.push_back(binding);
}

// Reverses BindTree and gives the tree its own model back. It finds the list's model through
// ModelOf, so the bundle's Model must still be set when this runs.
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
        // Erasing invalidates the iterator, so the loop has to end right here.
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
    // Null once the destructor has released the lists or moved them away.
    return FLists ? FLists->Servers() : nullptr;
}

TLiveListModel* TWTSController::ServersModel() const
{
    return FServers.Model;
}

TLiveListModel* TWTSController::UsersModel() const
{
    return FUsers.Model;
}

TLiveListModel* TWTSController::ProcessesModel() const
{
    return FProcesses.Model;
}

TLiveListModel* TWTSController::ModelOf(const TListTree* tree) const
{
    // This test matters for lists without a view: their Tree is null as well, so a null argument
    // would otherwise match the first such list and return its model.
    if (!tree)
        return nullptr;
    if (tree == FServers.Tree)
        return ServersModel();
    if (tree == FUsers.Tree)
        return UsersModel();
    if (tree == FProcesses.Tree)
        return ProcessesModel();
    return nullptr;
}

void TWTSController::Updated()
{
    if (OnUpdated)
        OnUpdated(this);
}

// During a batch the change is only noted. If one batch changes the list five times,
// FUpdatedPending is set five times and HandleSnapshots calls Updated once at the end.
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
    // The counts fall back to 0 as soon as the destructor has released the statistics.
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

void TWTSController::SetArrivalGatherMs(int milliseconds)
{
    FFeed->SetGatherMs(milliseconds);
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
    // Raises no Updated itself; the callers do so when they are done, which lets SyncServers
    // report many servers at once. Monitoring goes by name, not by entity.
    TWTServer* server = FLists->AddServer(computer->Name(), computer->Description(), computer);
    if (FScheduler)
        FScheduler->AddToMonitoring(server->ServerName());
}

void TWTSController::DeleteServerEntity(TWTServer* server)
{
    // Another server of the same name (two computers with one name) keeps the name monitored.
    const QString name = server->ServerName();
    // Counted before the removal, so this server is still included. With two servers of one name,
    // the first deletion sees 2 and keeps the name monitored, the second sees 1 and ends it.
    if (FLists->ServersForKey(TWTSUpdateScheduler::ServerKey(name)).size() <= 1 && FScheduler)
        FScheduler->RemoveFromMonitoring(name);
    // The entity goes last, because its name was needed for the steps above.
    FLists->RemoveServer(server);
}

void TWTSController::AddServer(TComputerObject* computer)
{
    if (!computer)
        return;
    // A computer already in the list is replaced rather than doubled. RemoveServer raises Updated
    // too, so listeners are told twice in this case.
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

// Brings the list in line with the checked computers in three groups: servers to remove, to
// recreate and to add. With servers for A and B and a selection of B, C, C, the wanted set is B
// and C: A is removed, C is added once, and B stays with its data. Null entries are ignored.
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
        // Has to come before any read of the computer: only an address found in the wanted set is
        // known to belong to an object the caller has just passed in.
        if (!wantedSet.contains(computer))
        {
            toRemove.append(server);
            continue;
        }
        // A changed name or description isn't edited in place: the server is deleted and created
        // anew, which also registers the new name with the scheduler.
        if (!(SameTextAscii(server->ServerName(), computer->Name()) &&
              server->ServerDescription() == computer->Description()))
            toRecreate.append(server);
        // Servers to be recreated are marked as well, otherwise their computers would also land in
        // toAdd and appear twice.
        represented.insert(computer);
    }
    QList<TComputerObject*> toAdd;
    for (TComputerObject* computer : wanted)
        if (!represented.contains(computer))
            toAdd.append(computer);
    // An unchanged selection ends here, without a log entry at info level and without raising
    // Updated.
    if (toRemove.isEmpty() && toRecreate.isEmpty() && toAdd.isEmpty())
        return;

    {
        // Covers all three lists for the whole change and ends with the block, so the models have
        // left their batch before Updated is raised.
        TLiveListBatches batches{ServersModel(), UsersModel(), ProcessesModel()};
        for (TWTServer* server : toRemove)
            DeleteServerEntity(server);
        for (TWTServer* server : toRecreate)
        {
            // Read before the deletion, after which the server must not be touched.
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

void TWTSController::RepaintStaleRows()
{
    // The sessions and processes of a server whose state flipped: greyed while it doesn't answer.
    for (TListTree* tree : {FUsers.Tree, FProcesses.Tree})
        if (tree)
            tree->viewport()->update();
}

// Applies a batch of results, keeping a failure with one server from stopping the others, and
// raises at most one Updated for all of them. Null snapshots are skipped.
void TWTSController::HandleSnapshots(const TSnapshotBatch& batch)
{
    // Looks at the servers as they are before the batch is applied; afterwards it could no longer
    // be told which of them had been marked as not responding.
    bool answersAgain = false;
    for (const auto& snapshot : batch)
        if (snapshot && !answersAgain)
            for (const TWTServer* server : FLists->ServersForKey(snapshot->ServerKey))
                answersAgain = answersAgain || server->Availability() == TServerAvailability::saNotResponding;
    // Makes ListChanged hold back its notifications. The batches below end in the inner block,
    // while the counter is still raised, so changes they report on closing are gathered too.
    ++FApplyingBatch;
    {
        TLiveListBatches batches{ServersModel(), UsersModel(), ProcessesModel()};
        const TDateTime now = Now(); // one clock reading for the batch
        const TDateTime seriesNow = SeriesTimeNow();
        // Prepared for the whole batch before the first snapshot is applied, and completed by
        // Finish after the last one, still inside the models' batches.
        TPreparedSnapshots prepared = FLists->PrepareSnapshots(batch);
        for (const auto& snapshot : batch)
        {
            if (!snapshot)
                continue;
            try
            {
                if (!FLists->ApplySnapshot(*snapshot, now, seriesNow))
                    LogWarning(Category, Tr("Server not found for update: %s"), {snapshot->ServerKey});
            }
            catch (...)
            {
                // The servers of that name not reached yet keep their old data until the next result.
                LogError(Category, Tr("Couldn't apply the new data for server %s: %s"),
                         {snapshot->ServerKey, CurrentErrorText()});
            }
        }
        prepared.Finish(
            [](TWTServer* server)
            {
                LogError(Category, Tr("Couldn't apply the new data for server %s: %s"),
                         {server->ServerName(), CurrentErrorText()});
            });
    }
    --FApplyingBatch;
    if (answersAgain)
        RepaintStaleRows();
    // Only the outermost batch notifies. The pending flag is cleared before Updated is called, so
    // a change made by a listener isn't wiped out afterwards.
    if (FApplyingBatch == 0 && FUpdatedPending)
    {
        FUpdatedPending = false;
        Updated();
    }
}

void TWTSController::HandleServerReachabilityChanged(const QString& serverName, bool isReachable,
                                                     const QList<TCollectFailure>& reasons)
{
    // A server that became reachable again waits for its next result or failure report.
    if (!isReachable)
    {
        // The lists look servers up by the scheduler's key, while the outside callback receives
        // the name as it came in. Several servers may share a key.
        const QString key = TWTSUpdateScheduler::ServerKey(serverName);
        FLists->ApplyReachability(key, false, reasons);
        if (!FLists->ServersForKey(key).isEmpty())
        {
            RepaintStaleRows();
            ServerList()->ListChanged();
        }
    }
    // Raised for both directions and also when no server in the list has this key.
    if (OnServerReachabilityChanged)
        OnServerReachabilityChanged(serverName, isReachable);
}

// Much like the loss of reachability, but the failures are stored through ApplyFailure; the rows
// are repainted only if a listed server has the key.
void TWTSController::HandleServerUpdateFailed(const QString& serverName, const QList<TCollectFailure>& failures)
{
    const QString key = TWTSUpdateScheduler::ServerKey(serverName);
    FLists->ApplyFailure(key, failures);
    if (!FLists->ServersForKey(key).isEmpty())
    {
        RepaintStaleRows();
        ServerList()->ListChanged();
    }
    if (OnServerUpdateFailed)
        OnServerUpdateFailed(serverName, failures);
}

// ---------------------------------------------------------------------------------------------------------------------
// Filters

void TWTSController::InitializeFilters(const QString& databasePath, const QString& defaultPresetsPath)
{
    if (FFiltersInitialized)
        return;
    // Set before the work starts, so a later call has no effect, even with other paths.
    FFiltersInitialized = true;
    // A long list is read behind the window; its filter bar shows its buttons once it is there.
    FProcesses.Presets->StartInitializeWithDatabase(databasePath, defaultPresetsPath);
    FUsers.Presets->StartInitializeWithDatabase(databasePath, defaultPresetsPath);
    FServers.Presets->StartInitializeWithDatabase(databasePath, defaultPresetsPath);
}

// Does nothing while the settings aren't initialized or have no storage; changed options then hold
// for this run only.
void TWTSController::SaveDefaults(const std::function<void(ISettingsStorage&)>& save)
{
    TSettingsManager& settings = SettingsManager();
    if (settings.Initialized() && settings.Storage())
        save(*settings.Storage());
}

// Remembers and stores the options but doesn't filter the rows again; that is the separate step
// done by ApplyFilterToTreeView.
template <class TBundle>
void TWTSController::ApplyFilterOptions(TBundle& list, const decltype(TBundle::FilterOptions)& options)
{
    list.FilterOptions = options;
    SaveDefaults([&](ISettingsStorage& storage) { list.FilterOptions.SaveToStorage(storage, DefaultsSection); });
}

template <class TBundle> void TWTSController::ApplyFilterToTreeView(TBundle& list)
{
    // All servers' rows of the list share the one model: one pass re-filters them all.
    list.Filter->Apply();
    // The model applies the quick search; the painter only marks its hits.
    const QString& text = list.FilterOptions.Filter.QuickSearch;
    // Repaints only when the search text differs from what the painter already marks; the filter
    // itself has been applied in either case.
    if (list.Painter && list.Tree && list.Painter->QuickSearch() != text)
    {
        list.Painter->UpdateQuickSearch(text);
        list.Tree->viewport()->update();
    }
    RaiseRepaintGraph();
}

// These plain methods, one pair per list, are what other files can call: the templates are defined
// here and couldn't be instantiated elsewhere.
void TWTSController::ApplyProcessFilterOptions(const TProcessFilterOptions& options)
{
    ApplyFilterOptions(FProcesses, options);
}

void TWTSController::ApplyUserFilterOptions(const TUserFilterOptions& options)
{
    ApplyFilterOptions(FUsers, options);
}

void TWTSController::ApplyServerFilterOptions(const TServerFilterOptions& options)
{
    ApplyFilterOptions(FServers, options);
}

void TWTSController::ApplyProcessFilterToTreeView()
{
    ApplyFilterToTreeView(FProcesses);
}

void TWTSController::ApplyUserFilterToTreeView()
{
    ApplyFilterToTreeView(FUsers);
}

void TWTSController::ApplyServerFilterToTreeView()
{
    ApplyFilterToTreeView(FServers);
}

// ---------------------------------------------------------------------------------------------------------------------
// Options

void TWTSController::LoadFromStorage(ISettingsStorage& storage)
{
    // Restores the options and filters. The update interval and operation timeout reach the
    // scheduler through ApplyOptions, not from here.
    FOptions.LoadFromStorage(storage, DefaultsSection);
    ApplyIdlePeriod();
    // The lists take the stored filters.
    ForEachList(
        [&](auto& list)
        {
            list.FilterOptions.LoadFromStorage(storage, DefaultsSection);
            list.Filter->Apply();
        });
    if (FActionDispatcher)
        FActionDispatcher->UpdateOptions(FOptions);
}

// The counterpart of LoadFromStorage: a group of options added to one has to be added to the
// other.
void TWTSController::SaveToStorage(ISettingsStorage& storage) const
{
    FOptions.SaveToStorage(storage, DefaultsSection);
    FProcesses.FilterOptions.SaveToStorage(storage, DefaultsSection);
    FUsers.FilterOptions.SaveToStorage(storage, DefaultsSection);
    FServers.FilterOptions.SaveToStorage(storage, DefaultsSection);
}

// Passes new options on to the lists, the scheduler and the dispatcher, but doesn't write them to
// storage.
void TWTSController::ApplyOptions(const TWTSOptions& options)
{
    FOptions = options;
    ApplyIdlePeriod();
    if (FScheduler)
    {
        FScheduler->SetUpdateInterval(int32_t(FOptions.AutoRefreshInterval));
        // The option is scaled by 1000 on the way, so 30 is passed as 30000, whereas the refresh
        // interval above goes through unscaled.
        FScheduler->SetOperationTimeout(int32_t(FOptions.OperationTimeout * 1000));
    }
    // The dispatcher's own callback leads here, so UpdateOptions must not raise that callback
    // again, or the two would call each other without end.
    if (FActionDispatcher)
        FActionDispatcher->UpdateOptions(FOptions);
}

// The period is raised to at least 1 before it becomes unsigned: 0 and -5 both give 1, while -5
// converted directly would turn into 4294967291 minutes.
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

void TWTSController::SetShowSeriesIcon(bool on)
{
    // Each painter is paired with its tree, so only the views whose setting really changes are
    // repainted. Either pointer may be null.
    const std::pair<TLiveCellPainter*, TListTree*> painters[] = {{FServers.Painter.data(), FServers.Tree},
                                                                 {FUsers.Painter.data(), FUsers.Tree},
                                                                 {FProcesses.Painter.data(), FProcesses.Tree}};
    for (const auto& [painter, tree] : painters)
        if (painter && painter->ShowSeriesIcon() != on)
        {
            painter->SetShowSeriesIcon(on);
            if (tree)
                tree->viewport()->update();
        }
}

// Makes column 0 the main column with check boxes again, skipping models that have no columns yet.
// Bulk clicks depend on this, as they are accepted in the main column only.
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

// The modifiers are tested in a fixed order, Alt before Shift before Ctrl, so Ctrl+Shift inverts
// and Ctrl+Alt leaves only the clicked entity checked. Returns false if nothing was started.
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
    // Keeps HandleNodeChecked quiet, so the graph is repainted once at the end and not for each
    // entity.
    FBulkChecking = true;
    try
    {
        model->SetAllChecked(newState, true);
    }
    catch (...)
    {
        // Without this reset, an exception would leave the flag set, and both HandleNodeChecking
        // and the mouse filter would refuse bulk checks from then on.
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
    // Decided once before the run, because the flags change while it goes on. With one of three
    // entities checked, all three end up unchecked; the next call finds none checked and checks
    // all three.
    const bool anyChecked = std::any_of(all.begin(), all.end(), [](const TWTSEntity* e) { return e->Checked(); });
    RunBulkCheck(tree, [anyChecked](const TWTSEntity&) { return !anyChecked; });
}

void TWTSController::InvertAllChecks(TListTree* tree)
{
    RunBulkCheck(tree, [](const TWTSEntity& entity) { return !entity.Checked(); });
}

// Compares addresses, so exactly the clicked entity ends up checked, even if it was unchecked
// before, and the others lose their check.
void TWTSController::SoloCheck(TListTree* tree, TWTSEntity* entity)
{
    RunBulkCheck(tree, [entity](const TWTSEntity& e) { return &e == entity; });
}

// Doesn't go through RunBulkCheck: the graph is repainted only if the model's result is above 0.
// Without a users tree nothing is checked.
void TWTSController::CheckAllUsers()
{
    if (!FUsers.Tree)
        return;
    if (UsersModel()->SetAllChecked([](const TWTSEntity&) { return true; }, false) > 0)
        RaiseRepaintGraph();
}
