// The three live lists and their models: the server list alone on the servers model, the session
// and process lists of every server sharing the users and processes models. Applies batches of
// refresh snapshots with one transaction per model.
#pragma once

#include "WTS.LiveFeed.h"
#include "WTS.Servers.h"

#include <QHash>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

// A batch over several models, closed in reverse on every path.
class TLiveListBatches
{
public:
    explicit TLiveListBatches(std::initializer_list<TLiveListModel*> models);
    ~TLiveListBatches();
    TLiveListBatches(const TLiveListBatches&) = delete;
    TLiveListBatches& operator=(const TLiveListBatches&) = delete;

private:
    std::vector<TLiveListModel*> FModels;
};

class TWTSLiveLists;

// What PrepareSnapshots prepared. Hold it, inside the models' batch, while the batch's snapshots are
// applied, then Finish it: the servers applied count their sessions side by side and take their chart
// points. When it goes, every server prepared hands its lists' noted rows to the models, whether its
// snapshot was applied or not (another one threw); servers left unfinished keep their old counts.
class [[nodiscard]] TPreparedSnapshots
{
public:
    explicit TPreparedSnapshots(TWTSLiveLists* lists) : FLists(lists) {}
    ~TPreparedSnapshots();
    // failed(server) hears of each server whose finish threw (the others finish); without it, the throw goes on.
    void Finish(const std::function<void(TWTServer* server)>& failed = {});
    TPreparedSnapshots(const TPreparedSnapshots&) = delete;
    TPreparedSnapshots& operator=(const TPreparedSnapshots&) = delete;

private:
    TWTSLiveLists* FLists;
};

class TWTSLiveLists
{
public:
    // Without generators the entities get no series style.
    explicit TWTSLiveLists(std::shared_ptr<ISeriesStyleGenerator> processStyles = nullptr,
                           std::shared_ptr<ISeriesStyleGenerator> sessionStyles = nullptr,
                           std::shared_ptr<ISeriesStyleGenerator> serverStyles = nullptr);
    ~TWTSLiveLists();
    TWTSLiveLists(const TWTSLiveLists&) = delete;
    TWTSLiveLists& operator=(const TWTSLiveLists&) = delete;

    TLiveListModel* ServersModel() const { return FServersModel.get(); }
    TLiveListModel* UsersModel() const { return FUsersModel.get(); }
    TLiveListModel* ProcessesModel() const { return FProcessesModel.get(); }
    TWTServerList* Servers() const { return FServers.get(); }

    TWTServer* AddServer(const QString& name, const QString& description, TComputerObject* computer = nullptr);
    // Removes the server's row and its session and process rows, then frees it.
    void RemoveServer(TWTServer* server);
    // Removes every server, the last first.
    void Clear();
    // Every server monitored under the scheduler's key (trimmed, ASCII lower case) of a name.
    QList<TWTServer*> ServersForKey(const QString& key) const { return FByKey.value(key); }

    // Applies the snapshots in order: one transaction per model for the whole batch.
    void ApplySnapshots(const TSnapshotBatch& batch);
    // Before applying a batch of many snapshots one by one: the servers named once in it give their
    // entities the changed numbers side by side on the pool and note those rows changed, which
    // ApplySnapshot then takes as done.
    TPreparedSnapshots PrepareSnapshots(const TSnapshotBatch& batch);
    // Hands the models the rows noted by servers prepared and not yet applied, and forgets the servers
    // applied and not finished (see TPreparedSnapshots).
    void SettlePrepared();
    // Counts the sessions of the prepared servers applied since, side by side, then calls their Updated.
    void FinishPrepared(const std::function<void(TWTServer* server)>& failed = {});
    // Applies one snapshot to every server of its key, idle sessions counted at now, chart points at
    // seriesNow (read from the clock when not given); false when no server has the key. Inside a
    // batch of the models, or each server's lists commit on their own.
    bool ApplySnapshot(const TWTSServerSnapshot& snapshot, TDateTime now,
                       std::optional<TDateTime> seriesNow = std::nullopt);
    void ApplyFailure(const QString& key, const QList<TCollectFailure>& failures);
    // reasons: why a server is no longer reachable; they replace its failures.
    void ApplyReachability(const QString& key, bool reachable, const QList<TCollectFailure>& reasons = {});

    // New session rows are checked.
    void SetAutoCheckUsers(bool on);
    // The idle threshold of every session list, in minutes.
    void SetIdlePeriodMinutes(uint32_t minutes);
    void SetCollectUncheckedData(bool users, bool processes);

private:
    static QString KeyOf(const QString& name);
    // Gives a new server the rank of its name; when it sorts before another's, ranks every name anew and
    // re-sorts the process rows, whose tie numbers hold the ranks.
    void RankServerName(TWTServer* added);

    std::unique_ptr<TLiveListModel> FServersModel;
    std::unique_ptr<TLiveListModel> FUsersModel;
    std::unique_ptr<TLiveListModel> FProcessesModel;
    std::shared_ptr<ISeriesStyleGenerator> FSessionStyles;
    std::shared_ptr<ISeriesStyleGenerator> FProcessStyles;
    std::shared_ptr<ISeriesStyleGenerator> FServerStyles;
    std::unique_ptr<TWTServerList> FServers;
    QHash<QString, QList<TWTServer*>> FByKey;
    std::vector<TWTServer*> FPrepared; // by PrepareSnapshots (in address order), until SettlePrepared
    struct TFinishing
    {
        TWTServer* Server;
        TDateTime Now;
        TDateTime Timestamp;
        std::optional<TDateTime> SeriesNow;
    };
    std::vector<TFinishing> FFinishing; // prepared servers applied, until FinishPrepared
    bool FAutoCheckUsers = false;
    uint32_t FIdlePeriodMs = 300000;
    bool FCollectUncheckedUsers = false;
    bool FCollectUncheckedProcesses = false;
};
