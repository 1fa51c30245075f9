// Process entities and the process list of one server. A refresh updates running processes in
// place, removes ended ones, adds new ones, and replaces an entity whose process id now belongs to
// a program of another name (process ids are reused).
#pragma once

#include "WTS.Columns.h"
#include "WTS.EntityList.h"
#include "WTS.Snapshot.h"
#include "WTS.Types.h"

#include <QHash>

#include <vector>

class TWTServer;
class TWTSUser;
class TWTSProcess;
template <class TEntity> struct TWTSMetricDef;

// The quantities of a process (WTS.MetricDefs.h), one row per column of the processes list in column order:
// the list's captions, cell texts and sort keys, and the filter catalogue's fields with their getters.
const std::vector<TWTSMetricDef<TWTSProcess>>& ProcessMetricDefs();

class TWTSProcess : public TWTSEntity
{
public:
    TEntityKind Kind() const override { return TEntityKind::ekProcess; }

    // Copies the record, records a usage sample and renames the series "name [pid]@server".
    void AssignFromData(const TWTSProcessData& data);
    // The same for a record that differs from the held one only in the given columns (as the
    // snapshot diff names them): when only numbers changed, the texts are left as they are.
    void AssignChangedFromData(const TWTSProcessData& data, TColumnMask columns);
    // The numbers-only part of that: copies the numbers and records the sample when the given columns
    // are numbers only, and otherwise leaves the entity as it is and answers false. Touches nothing but
    // the entity, so the entities of different lists take their numbers side by side.
    bool AssignNumbersFromData(const TWTSProcessData& data, TColumnMask columns);
    const TWTSProcessData& Data() const { return FWTSProcessData; }
    // CaseFoldedTextKey of the image name and of the user's SID, made when the texts change.
    uint64_t ImageKey() const { return FImageKey; }
    uint64_t SidKey() const { return FSidKey; }
    // The same keys and the display name of a record (the keys on any thread).
    static uint64_t ImageKeyOf(const TWTSProcessData& data);
    static uint64_t SidKeyOf(const TWTSProcessData& data);
    static QString DisplayNameOf(const TWTSProcessData& data);

    // Texts kept for the filter, which reads views of them.
    const QString& CachedServerName() const { return FServerNameText; }
    const QString& CachedDisplayName() const { return FDisplayName; }
    TWTServer* ServerObj() const { return FServerObj; }
    bool IsStale() const override;
    void SetServer(TWTServer* serverObj, IServerInfo* server);
    QString ServerName() const;
    QString ServerDescription() const;
    QString GetServerNameAndDescription() const;
    // The session the process runs in, looked up on demand; null when there is none.
    TWTSUser* OwnerSession() const;
    bool IsSystemProcess() const;

    QString GetColumnImageName(int column) const override;
    double CPUUsage() const override { return FWTSProcessData.CPUUsage; }
    double MemoryUsagePercent() const override { return FWTSProcessData.MemoryUsagePercent; }
    void UpdateSeriesValues(TDateTime time) override;
    QString GetTextForColumn(int column) const override;
    QString DisplayName() const override;
    int Compare(const TWTSEntity& other, int column) const override;
    int CompareTie(const TWTSEntity& other, int column) const override;
    // By the name: the rank of the server's name (TWTServer::NameRank), then the process id.
    bool SortTie(int column, double& tie) const override;
    QVariant SortValue(int column) const override;
    bool SortNumber(int column, double& value) const override;
    bool SortText(int column, QString& text) const override;

protected:
    QString BuildSearchText() const override;
    QString SeriesName() const override;

private:
    int CompareNames(const TWTSProcess& other) const;

    bool FAssigned = false; // a record was assigned
    uint64_t FImageKey = 0;
    uint64_t FSidKey = 0;
    TWTSProcessData FWTSProcessData;
    QString FServerNameText;
    QString FDisplayName;
    TWTServer* FServerObj = nullptr;
    IServerInfo* FServer = nullptr;
};

class TWTSProcessList : public TWTSEntityList<TWTSProcess>
{
public:
    TWTSProcessList(TWTServer* owner, IServerInfo* ownerInfo, TLiveListModel* model,
                    std::shared_ptr<ISeriesStyleGenerator> styleGenerator);

    TWTSProcess* FindById(uint32_t processId) const { return FById.value(processId, nullptr); }
    // Brings the list up to date with a refresh's processes; nothing without a dictionary.
    void UpdateListFromData(const TWTSProcessMap* processes, const TProcessDiff* diff = nullptr, uint64_t sequence = 0);
    // Ahead of UpdateListFromData of the same snapshot, on any thread (see PrepareFromDiff).
    void PrepareListFromData(const TWTSProcessMap* processes, const TProcessDiff* diff, uint64_t sequence);

private:
    void Forget(TWTSProcess* entity) override;
    void AddProcess(const TWTSProcessData& data);

    TWTServer* FOwner;
    IServerInfo* FOwnerInfo;
    QHash<uint32_t, TWTSProcess*> FById;
};
