/*
 * Applies refresh snapshots to three list models and owns the servers whose rows they show. A
 * server is found by its normalised name, and one key can stand for several servers. Small batches
 * go straight through ApplySnapshot; larger ones are prepared on the pool, applied one by one on
 * the calling thread, then finished partly on the pool again. FPrepared and FFinishing carry the
 * state between these steps, so the order is prepare, apply, finish, settle, and removing a server
 * takes it out of both.
 */
#include "WTS.LiveLists.h"

#include "Common.AsciiText.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "WTS.ColumnCaptions.h"

#include <algorithm>

namespace WTSLiveLists
{
std::unique_ptr<TLiveListModel> NewModel(const QString& captions)
{
    auto model = std::make_unique<TLiveListModel>();
    model->SetColumnCaptions(captions.split(u','));
    model->SetMainColumn(0);
    model->SetCheckBoxes(true);
    return model;
}

// Batches of fewer snapshots apply on the GUI thread alone; a part of the preparation takes this many
// servers at least.
constexpr size_t ParallelPrepareSnapshots = 16;
constexpr size_t PrepareServersPerPart = 8;

// The parts of a pass over this many servers on the pool: several per thread, so that a pool thread that
// starts late (a busy machine) leaves its parts to the others.
size_t ServerParts(size_t servers)
{
    // At least one part comes back, even for no servers. With 8 threads, 20 servers give min(20 /
    // 8 + 1, 32) = 3 parts, and 1000 servers are capped at 32.
    const size_t threads = size_t(std::max(1, ComputePool().maxThreadCount()));
    return std::min(servers / PrepareServersPerPart + 1, threads * 4);
}

} // namespace WTSLiveLists

using namespace WTSLiveLists;

TLiveListBatches::TLiveListBatches(std::initializer_list<TLiveListModel*> models) : FModels(models)
{
    for (TLiveListModel* model : FModels)
        model->BeginBatch();
}

TLiveListBatches::~TLiveListBatches()
{
    for (auto it = FModels.rbegin(); it != FModels.rend(); ++it)
        (*it)->EndBatch();
}

// The server list is built from FServersModel and FServerStyles. This works because members are
// initialised in the header's order, where FServers is declared after both; keep it there.
TWTSLiveLists::TWTSLiveLists(std::shared_ptr<ISeriesStyleGenerator> processStyles,
                             std::shared_ptr<ISeriesStyleGenerator> sessionStyles,
                             std::shared_ptr<ISeriesStyleGenerator> serverStyles)
    : FServersModel(NewModel(DefaultServerColumns())), FUsersModel(NewModel(DefaultUserColumns())),
      FProcessesModel(NewModel(DefaultProcessColumns())), FSessionStyles(std::move(sessionStyles)),
      FProcessStyles(std::move(processStyles)), FServerStyles(std::move(serverStyles)),
      FServers(std::make_unique<TWTServerList>(FServersModel.get(), FServerStyles))
{
    FUsersModel->SetTimeColumns(ColumnBit(ucIdleTime) | ColumnBit(ucSessionDuration) | ColumnBit(ucConnectedTime));
}

TWTSLiveLists::~TWTSLiveLists()
{
    // The servers go while the models still exist, so whatever their lists do to the models while
    // being destroyed falls into this batch, which closes after the reset.
    TLiveListBatches batches{FServersModel.get(), FUsersModel.get(), FProcessesModel.get()};
    FServers.reset();
}

QString TWTSLiveLists::KeyOf(const QString& name)
{
    return LowerAscii(name.trimmed());
}

TWTServer* TWTSLiveLists::AddServer(const QString& name, const QString& description, TComputerObject* computer)
{
    auto server = std::make_unique<TWTServer>(name, description, computer, FServers.get(), FUsersModel.get(),
                                              FProcessesModel.get(), FProcessStyles, FSessionStyles);
    // The setters further down reach the servers already in the list, so a new one has to take the
    // current values here.
    server->UserList()->SetAutoCheck(FAutoCheckUsers);
    server->UserList()->SetIdlePeriodMs(FIdlePeriodMs);
    server->UserList()->SetCollectUncheckedData(FCollectUncheckedUsers);
    server->ProcessList()->SetCollectUncheckedData(FCollectUncheckedProcesses);
    TWTServer* added = FServers->Add(std::move(server));
    // Names that differ just in ASCII case or outer blanks share a key: " SRV1" and "srv1" both
    // land under "srv1".
    FByKey[KeyOf(name)].append(added);
    RankServerName(added);
    return added;
}

void TWTSLiveLists::RankServerName(TWTServer* added)
{
    const TWTServer* highest = nullptr;
    for (int i = 0; i < FServers->Count(); ++i)
        if (const TWTServer* server = FServers->Item(i);
            server != added && server->NameRank() >= 0 && (!highest || server->NameRank() > highest->NameRank()))
            highest = server;
    // With the highest rank at 4, an equal name also gets 4 and a later one gets 5; with no other
    // ranked server the rank is 0. A name that sorts before the highest needs the full ranking
    // below.
    const int order = highest ? CompareTextAsciiCI(added->NameText(), highest->NameText()) : 1;
    if (order >= 0)
    {
        // After every other name (servers mostly come in their names' order): no other rank changes.
        added->SetNameRank(!highest ? 0 : highest->NameRank() + (order > 0 ? 1 : 0));
        return;
    }
    std::vector<TWTServer*> servers;
    servers.reserve(size_t(FServers->Count()));
    for (int i = 0; i < FServers->Count(); ++i)
        servers.push_back(FServers->Item(i));
    std::stable_sort(servers.begin(), servers.end(),
                     [](const TWTServer* a, const TWTServer* b)
                     { return CompareTextAsciiCI(a->NameText(), b->NameText()) < 0; });
    // Equal names share a rank: a, B, b, c become 0, 1, 1, 2.
    int32_t rank = -1;
    for (size_t i = 0; i < servers.size(); ++i)
    {
        if (i == 0 || CompareTextAsciiCI(servers[i - 1]->NameText(), servers[i]->NameText()) != 0)
            ++rank;
        servers[i]->SetNameRank(rank);
    }
    // The rows keep copies of their tie numbers: they read them again (hidden rows do when they come back).
    if (FProcessesModel->SortColumn() >= 0)
        FProcessesModel->sort(FProcessesModel->SortColumn(), FProcessesModel->SortOrder());
}

void TWTSLiveLists::RemoveServer(TWTServer* server)
{
    if (!server)
        return;
    const QString key = KeyOf(server->ServerName());
    auto it = FByKey.find(key);
    if (it != FByKey.end())
    {
        it->removeAll(server);
        if (it->isEmpty())
            FByKey.erase(it);
    }
    TLiveListBatches batches{FServersModel.get(), FUsersModel.get(), FProcessesModel.get()};
    if (const auto prepared = std::find(FPrepared.begin(), FPrepared.end(), server); prepared != FPrepared.end())
    {
        // The rows noted during preparation go to the models while the server still exists.
        // Erasing one element keeps FPrepared in address order, which the binary search in
        // ApplySnapshot needs.
        server->SettlePrepared();
        FPrepared.erase(prepared);
    }
    // FinishPrepared would otherwise use the pointer after RemoveItem has freed the server.
    std::erase_if(FFinishing, [server](const TFinishing& finishing) { return finishing.Server == server; });
    FServers->RemoveItem(server);
}

void TWTSLiveLists::Clear()
{
    // RemoveServer opens its own batches inside these; the outer ones hold the whole clearing
    // together.
    TLiveListBatches batches{FServersModel.get(), FUsersModel.get(), FProcessesModel.get()};
    while (FServers->Count() > 0)
        RemoveServer(FServers->Item(FServers->Count() - 1));
}

void TWTSLiveLists::ApplySnapshots(const TSnapshotBatch& batch)
{
    TLiveListBatches batches{FServersModel.get(), FUsersModel.get(), FProcessesModel.get()};
    const TDateTime now = Now();
    const TDateTime seriesNow = SeriesTimeNow(); // reading the local clock costs a time-zone look-up
    // Declared after batches, so it is destroyed before them: the noted rows reach the models
    // inside the transaction, also when applying a snapshot throws.
    TPreparedSnapshots prepared = PrepareSnapshots(batch);
    for (const auto& snapshot : batch)
        if (snapshot)
            ApplySnapshot(*snapshot, now, seriesNow);
    prepared.Finish();
}

TPreparedSnapshots::~TPreparedSnapshots()
{
    if (FLists)
        FLists->SettlePrepared();
}

void TPreparedSnapshots::Finish(const std::function<void(TWTServer* server)>& failed)
{
    if (FLists)
        FLists->FinishPrepared(failed);
}

void TWTSLiveLists::SettlePrepared()
{
    for (TWTServer* server : FPrepared)
        server->SettlePrepared();
    FPrepared.clear();
    FFinishing.clear();
}

void TWTSLiveLists::FinishPrepared(const std::function<void(TWTServer* server)>& failed)
{
    std::vector<TFinishing> finishing;
    // Taken out of the member first, so that a throw below leaves no entries for a later call to
    // finish a second time.
    finishing.swap(FFinishing);
    std::vector<TDateTime> seriesTimes; // the local clock is read here, not on the pool
    seriesTimes.reserve(finishing.size());
    for (const TFinishing& each : finishing)
        seriesTimes.push_back(each.SeriesNow ? *each.SeriesNow : SeriesTimeNow());
    const size_t parts = ServerParts(finishing.size());
    RunPartsOnPool(ComputePool(), parts,
                   [&](size_t part)
                   {
                       // The parts share the servers out without gap or overlap: 20 servers in 3
                       // parts give 0 to 5, 6 to 12 and 13 to 19.
                       for (size_t i = finishing.size() * part / parts; i < finishing.size() * (part + 1) / parts; ++i)
                           finishing[i].Server->FinishUpdateAside(finishing[i].Now, finishing[i].Timestamp,
                                                                  seriesTimes[i]);
                   });
    // The second half of the finish runs on the calling thread, in the order in which the
    // snapshots were applied.
    for (size_t i = 0; i < finishing.size(); ++i)
        try
        {
            finishing[i].Server->FinishUpdate(seriesTimes[i]);
        }
        catch (...)
        {
            if (!failed)
                throw;
            failed(finishing[i].Server);
        }
}

TPreparedSnapshots TWTSLiveLists::PrepareSnapshots(const TSnapshotBatch& batch)
{
    SettlePrepared(); // an earlier preparation's, if its holder is still about
    // For a small batch FPrepared stays empty, so ApplySnapshot does the complete work for each
    // server and Finish finds nothing to do.
    if (batch.size() < ParallelPrepareSnapshots)
        return TPreparedSnapshots(this);
    // A server twice in the batch takes its second snapshot on what the first one leaves: it prepares
    // neither.
    QHash<QString, int> named;
    named.reserve(qsizetype(batch.size()));
    for (const auto& snapshot : batch)
        if (snapshot)
            ++named[snapshot->ServerKey];
    // A server stands in this list once at most, as its key is named once and it is filed under
    // one key; no two parts work on the same server.
    std::vector<std::pair<TWTServer*, const TWTSServerSnapshot*>> work;
    work.reserve(batch.size());
    for (const auto& snapshot : batch)
        if (snapshot && named.value(snapshot->ServerKey) == 1)
            for (TWTServer* server : FByKey.value(snapshot->ServerKey))
                work.emplace_back(server, snapshot.get());
    const size_t parts = ServerParts(work.size());
    RunPartsOnPool(ComputePool(), parts,
                   [&](size_t part)
                   {
                       for (size_t i = work.size() * part / parts; i < work.size() * (part + 1) / parts; ++i)
                           work[i].first->PrepareUpdateData(*work[i].second);
                   });
    for (const auto& [server, snapshot] : work)
        FPrepared.push_back(server);
    std::sort(FPrepared.begin(), FPrepared.end());
    return TPreparedSnapshots(this);
}

bool TWTSLiveLists::ApplySnapshot(const TWTSServerSnapshot& snapshot, TDateTime now, std::optional<TDateTime> seriesNow)
{
    const QList<TWTServer*> servers = FByKey.value(snapshot.ServerKey);
    for (TWTServer* server : servers)
    {
        server->SetUpdateStatus(snapshot.Status);
        server->SetReachable(true);
        // A prepared server counts its sessions and takes its chart points with the others at the finish.
        const bool prepared = std::binary_search(FPrepared.begin(), FPrepared.end(), server);
        server->ApplyUpdateData(snapshot, now, seriesNow, !prepared);
        // The times are kept with the server because FinishPrepared is given none.
        if (prepared)
            FFinishing.push_back({server, now, snapshot.Timestamp, seriesNow});
    }
    return !servers.isEmpty();
}

void TWTSLiveLists::ApplyFailure(const QString& key, const QList<TCollectFailure>& failures)
{
    TLiveListBatches batches{FServersModel.get()};
    for (TWTServer* server : FByKey.value(key))
    {
        server->SetUpdateStatus(TRetrieveStatus::rsAllFailed);
        // Reachability is separate from the collect status: a failure reported here also ends an
        // earlier unreachable state.
        server->SetReachable(true);
        server->SetFailures(failures);
        FServers->NotifyItemChanged(server);
        server->EndSeries();
    }
}

void TWTSLiveLists::ApplyReachability(const QString& key, bool reachable, const QList<TCollectFailure>& reasons)
{
    TLiveListBatches batches{FServersModel.get()};
    for (TWTServer* server : FByKey.value(key))
    {
        server->SetReachable(reachable);
        // A server that is reachable again keeps its earlier failures and its update status here;
        // the next snapshot or failure sets the status anew.
        if (!reachable)
            server->SetFailures(reasons);
        FServers->NotifyItemChanged(server);
        if (!reachable)
            server->EndSeries();
    }
}

void TWTSLiveLists::SetAutoCheckUsers(bool on)
{
    // Kept for servers added later as well as passed to the present ones; the two setters below
    // work the same way.
    FAutoCheckUsers = on;
    for (const auto& server : FServers->Items())
        server->UserList()->SetAutoCheck(on);
}

void TWTSLiveLists::SetIdlePeriodMinutes(uint32_t minutes)
{
    // 5 minutes make 300000 ms, the value the field starts with.
    FIdlePeriodMs = minutes * 60000;
    for (const auto& server : FServers->Items())
        server->UserList()->SetIdlePeriodMs(FIdlePeriodMs);
}

void TWTSLiveLists::SetCollectUncheckedData(bool users, bool processes)
{
    FCollectUncheckedUsers = users;
    FCollectUncheckedProcesses = processes;
    for (const auto& server : FServers->Items())
    {
        server->UserList()->SetCollectUncheckedData(users);
        server->ProcessList()->SetCollectUncheckedData(processes);
    }
}
