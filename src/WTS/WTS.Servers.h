// Server entities and the server list. A server holds the data of its last applied refresh, its
// reachability and the outcome of that refresh, owns the session and process lists of the server,
// and answers IServerInfo for them.
#pragma once

#include "WTS.Columns.h"
#include "WTS.EntityList.h"
#include "WTS.Processes.h"
#include "WTS.Snapshot.h"
#include "WTS.Users.h"

#include <QList>

class TComputerObject;
class TWTServer;
class TWTServerList;

// What a server's hint says of it: answering, waiting for its first answer, or why it does not answer.
enum class TServerState
{
    ssOnline,
    ssPartial,
    ssPending,
    ssNoAnswer,     // does not answer the probe: shut down or out of reach
    ssNameNotFound, // the name does not resolve
    ssAccessDenied,
    ssRefused, // answers, but its service refuses the connection
    ssTimedOut,
    ssFailed
};
// What the user can do about a server in that state (for the states of a server that does not answer).
QString ServerStateAdvice(TServerState state);

// The quantities of a server (WTS.MetricDefs.h), one row per column of the servers list in column order:
// the list's captions, cell texts and sort keys, and the filter catalogue's fields with their getters.
const std::vector<TWTSMetricDef<TWTServer>>& ServerMetricDefs();

class TWTServer : public TWTSEntity, public IServerInfo
{
public:
    // Name and description are fixed at creation (a computer whose name or description changes gets
    // a new server). The session and process rows go into the two shared models.
    TWTServer(const QString& name, const QString& description, TComputerObject* computer, TWTServerList* ownerList,
              TLiveListModel* usersModel, TLiveListModel* processesModel,
              std::shared_ptr<ISeriesStyleGenerator> processStyles,
              std::shared_ptr<ISeriesStyleGenerator> sessionStyles);
    ~TWTServer() override;

    TEntityKind Kind() const override { return TEntityKind::ekServer; }

    // IServerInfo.
    QString ServerName() const override { return FServerName; }
    const QString& NameText() const { return FServerName; }
    // The place of the name among the names of the servers of its lists (ASCII case ignored; equal names
    // share it), so that rows of one program sort by their servers' names on numbers; -1 when not ranked.
    int32_t NameRank() const { return FNameRank; }
    void SetNameRank(int32_t rank) { FNameRank = rank; }
    QString ServerDescription() const override { return FServerDescription; }
    uint64_t TotalMemory() const override { return FWTSServerData.MemoryTotal; }

    TComputerObject* Computer() const { return FComputer; }
    void ForgetComputer() { FComputer = nullptr; }
    const TWTSServerData& Data() const { return FWTSServerData; }
    TWTSUserList* UserList() const { return FWTSUserList.get(); }
    TWTSProcessList* ProcessList() const { return FWTSProcessList.get(); }
    TDateTime LastUpdateTime() const { return FLastUpdateTime; }
    bool IsReachable() const { return FIsReachable; }
    void SetReachable(bool reachable) { FIsReachable = reachable; }
    TRetrieveStatus UpdateStatus() const { return FUpdateStatus; }
    void SetUpdateStatus(TRetrieveStatus status) { FUpdateStatus = status; }

    QString ServerNameAndDescription() const;
    void AssignFromData(const TWTSServerData& data);
    void SetFailures(const QList<TCollectFailure>& failures);
    bool IsActive() const;
    bool HasAnswered() const { return FUpdateStatus != TRetrieveStatus::rsNone; }
    TServerAvailability Availability() const;
    TServerState State() const;
    bool HasCurrentCounters() const;
    TWTSUserList* CurrentUserList() const;
    TWTSProcessList* CurrentProcessList() const;
    // seriesNow: the time of the chart points (read from the clock when not given).
    void Updated(TDateTime time, std::optional<TDateTime> seriesNow = std::nullopt);
    // Applies a refresh: the server record, then the sessions and processes (when they were read),
    // then Updated. The caller sets the status and reachability before.
    // now: the time idle sessions are counted at, seriesNow the time of the chart points (each read
    // from the clock when not given); a batch of snapshots reads the clock once for all.
    // finish false leaves the session counts and Updated to FinishUpdate: a batch finishes its servers together.
    void ApplyUpdateData(const TWTSServerSnapshot& snapshot, std::optional<TDateTime> now = std::nullopt,
                         std::optional<TDateTime> seriesNow = std::nullopt, bool finish = true);
    // What ApplyUpdateData(..., false) left, in place of Updated: FinishUpdateAside on any thread, servers
    // side by side (the session counts at now, the update time, the server's own chart point at
    // seriesTime), then FinishUpdate on the GUI thread (the row, the list, the session and process
    // chart points, the series' change notice).
    void FinishUpdateAside(TDateTime now, TDateTime time, TDateTime seriesTime);
    void FinishUpdate(TDateTime seriesTime);
    // Ahead of ApplyUpdateData of the same snapshot, on any thread: the session and process lists
    // that will take it assign the changes that are numbers only (see PrepareFromDiff).
    void PrepareUpdateData(const TWTSServerSnapshot& snapshot);
    // Hands the models the rows PrepareUpdateData noted changed, if ApplyUpdateData has not (on the GUI thread).
    void SettlePrepared();
    QString StatusHint() const;

    QString GetColumnImageName(int column) const override;
    QString GetColumnStateImageName(int column) const override;
    double CPUUsage() const override { return FWTSServerData.CPUUsage; }
    double MemoryUsagePercent() const override { return FWTSServerData.MemoryUsagePercent; }
    bool ShowsBars() const override { return Availability() == TServerAvailability::saOnline; }
    void UpdateSeriesValues(TDateTime time) override;
    // After a failure or lost reachability: a point without values ends the server's lines (and those of
    // its checked sessions and processes) where their data ends, instead of the charts drawing the last
    // values on to the present. Once per outage.
    void EndSeries(std::optional<TDateTime> seriesNow = std::nullopt);
    bool IsStale() const override { return Availability() == TServerAvailability::saNotResponding; }
    QString GetTextForColumn(int column) const override;
    QString DisplayName() const override { return ServerNameAndDescription(); }
    int Compare(const TWTSEntity& other, int column) const override;
    QVariant SortValue(int column) const override;
    bool SortNumber(int column, double& value) const override;
    QString GetHint(int column) const override;
    // "Last values read at ..." while the server does not answer and has answered before; empty otherwise.
    QString LastValuesText() const;

protected:
    QString BuildSearchText() const override;

private:
    void RecountSessions(TDateTime now);
    void UpdateListSeries(TDateTime time);
    void AddServerPoint(TDateTime time); // quietly: the caller notifies
    TComputerObject* FComputer;
    TWTServerList* FOwnerList;
    TWTSServerData FWTSServerData;
    QString FServerDescription;
    QString FServerName;
    int32_t FNameRank = -1;
    TDateTime FLastUpdateTime = 0;
    bool FSeriesEnded = false;
    bool FIsReachable = true;
    TRetrieveStatus FUpdateStatus = TRetrieveStatus::rsNone;
    std::unique_ptr<TWTSProcessList> FWTSProcessList;
    std::unique_ptr<TWTSUserList> FWTSUserList;
};

class TWTServerList : public TWTSEntityList<TWTServer>
{
public:
    explicit TWTServerList(TLiveListModel* model, std::shared_ptr<ISeriesStyleGenerator> styleGenerator = nullptr);

    // Adds a server row (checked).
    TWTServer* Add(std::unique_ptr<TWTServer> server) { return Append(std::move(server), true); }
    TWTServer* FindByComputerObject(const TComputerObject* computer) const;
    // Every server of that name (ASCII case ignored), in list order.
    QList<TWTServer*> FindAllByName(const QString& name) const;

    // Repaints the server's row; ListChanged raises OnUpdated.
    void NotifyItemChanged(TWTServer* server);
    void ListChanged();
    std::function<void(TWTServerList* sender)> OnUpdated;
};

// The cell texts and hint lines of a failed data group.
QString CollectFailureText(const TCollectFailure& failure);
