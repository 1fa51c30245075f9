// Session entities and the session list of one server. A refresh updates the sessions that are
// still there in place, removes vanished ones, adds new ones, and replaces a session whose user or
// domain changed (a new entity, so its chart line and statistics start over). The list counts the
// server's active, idle and disconnected sessions.
#pragma once

#include "WTS.Columns.h"
#include "WTS.EntityList.h"
#include "WTS.Snapshot.h"
#include "WTS.Types.h"

#include <QHash>

#include <optional>
#include <vector>

class TWTServer;
class TWTSUser;
template <class TEntity> struct TWTSMetricDef;

// The quantities of a session (WTS.MetricDefs.h), one row per column of the sessions list in column order:
// the list's captions, cell texts and sort keys, and the filter catalogue's fields with their getters.
const std::vector<TWTSMetricDef<TWTSUser>>& UserMetricDefs();

// Remote Desktop Services connect states.
enum : uint32_t
{
    WTSActive = 0,
    WTSConnected,
    WTSConnectQuery,
    WTSShadow,
    WTSDisconnected,
    WTSIdle,
    WTSListen,
    WTSReset,
    WTSDown,
    WTSInit
};

class TWTSUser : public TWTSEntity
{
public:
    TEntityKind Kind() const override { return TEntityKind::ekUser; }

    // Copies the record, records a usage sample and renames the series "user@server".
    void AssignFromData(const TWTSUserData& data);
    // The same for a record that differs from the held one only in the given columns (as the
    // snapshot diff names them): when only numbers changed, the texts are left as they are.
    void AssignChangedFromData(const TWTSUserData& data, TColumnMask columns);
    // The numbers-only part of that: copies the statistics and times and records the sample when the
    // given columns are those only, and otherwise leaves the entity as it is and answers false. Touches
    // nothing but the entity (and reads the translations), so the entities of different lists take
    // their numbers side by side.
    bool AssignNumbersFromData(const TWTSUserData& data, TColumnMask columns);
    const TWTSUserData& Data() const { return FWTSUserData; }
    // CaseFoldedTextKey of "domain\\user" (of the user name alone without a domain) and of the client
    // address, made when the texts change.
    uint64_t UserKey() const { return FUserKey; }
    uint64_t AddressKey() const { return FAddressKey; }
    // The same keys and states of a record (any thread).
    static uint64_t UserKeyOf(const TWTSUserData& data);
    static uint64_t AddressKeyOf(const TWTSUserData& data);
    static bool IsConnected(const TWTSUserData& data);
    static bool IsDisconnected(const TWTSUserData& data);

    TWTServer* ServerObj() const { return FServerObj; }
    bool IsStale() const override;
    void SetServer(TWTServer* serverObj, IServerInfo* server);
    QString ServerName() const;
    // Texts kept for the filter, which reads views of them: the server's name (fixed with the
    // server), the English name of the connect state and the Locked column's text.
    const QString& CachedServerName() const { return FServerNameText; }
    const QString& StateName() const { return FStateName; }
    const QString& LockedText() const { return FLockedText; }
    QString ServerDescription() const;
    QString ServerNameAndDescription() const;

    // Milliseconds since the last input, the logon and the connection; 0 when that time is 0 or lies
    // in the future (the connected time also while disconnected).
    int64_t IdleTime() const;
    // IdleTime against a given now, for many sessions with one clock reading.
    int64_t IdleTimeAt(TDateTime now) const;
    int64_t SessionDuration() const;
    int64_t ConnectedTime() const;
    bool IsConnected() const;
    bool IsDisconnected() const;
    bool IsLocked() const;
    bool IsIdle(uint32_t thresholdMs) const;
    // IsIdle against a given now, for counting many sessions with one clock reading.
    bool IsIdleAt(uint32_t thresholdMs, TDateTime now) const;

    QString GetColumnImageName(int column) const override;
    QString GetColumnStateImageName(int column) const override;
    double CPUUsage() const override { return FWTSUserData.CPUUsage; }
    double MemoryUsagePercent() const override { return FWTSUserData.MemoryUsagePercent; }
    void UpdateSeriesValues(TDateTime time) override;
    QString GetTextForColumn(int column) const override;
    QString DisplayName() const override;
    int Compare(const TWTSEntity& other, int column) const override;
    QVariant SortValue(int column) const override;
    bool SortNumber(int column, double& value) const override;
    bool SortText(int column, QString& text) const override;
    bool SortTextDecides(int column) const override { return column == ucUserName; }

protected:
    QString BuildSearchText() const override;
    QString SeriesName() const override;

private:
    bool FAssigned = false; // a record was assigned
    uint64_t FUserKey = 0;
    uint64_t FAddressKey = 0;
    TWTSUserData FWTSUserData;
    QString FServerNameText;
    QString FStateName;
    QString FLockedText;
    TWTServer* FServerObj = nullptr;
    IServerInfo* FServer = nullptr;
};

class TWTSUserList : public TWTSEntityList<TWTSUser>
{
public:
    TWTSUserList(TWTServer* owner, IServerInfo* ownerInfo, TLiveListModel* model,
                 std::shared_ptr<ISeriesStyleGenerator> styleGenerator);

    TWTSUser* FindById(uint32_t sessionId) const;
    // Brings the list up to date with a refresh's sessions; nothing without a dictionary. With a
    // diff against the snapshot the list applied last, only the keys it names are looked at.
    // recount false leaves the idle, active and disconnected counts to a Recount after.
    void UpdateListFromData(const TWTSUserMap* sessions, const TUserDiff* diff = nullptr, uint64_t sequence = 0,
                            std::optional<TDateTime> now = std::nullopt, bool recount = true);
    // Ahead of UpdateListFromData of the same snapshot, on any thread (see PrepareFromDiff).
    void PrepareListFromData(const TWTSUserMap* sessions, const TUserDiff* diff, uint64_t sequence);

    uint32_t IdlePeriodMs() const { return FIdlePeriodMs; }
    void SetIdlePeriodMs(uint32_t ms) { FIdlePeriodMs = ms; }
    // New rows are checked (the chart option that checks new users).
    void SetAutoCheck(bool on) { FAutoCheck = on; }
    int32_t CountIdle() const { return FCountIdle; }
    int32_t CountActive() const { return FCountActive; }
    int32_t CountDisconnected() const { return FCountDisconnected; }
    // Sets the three counters again from the entities. Lists of different servers count side by side.
    void Recount(std::optional<TDateTime> now = std::nullopt);

private:
    void Forget(TWTSUser* entity) override;
    void AddSession(const TWTSUserData& data);

    TWTServer* FOwner;
    IServerInfo* FOwnerInfo;
    QHash<uint32_t, TWTSUser*> FById; // the first entity in list order with that id
    uint32_t FIdlePeriodMs = 300000;
    bool FAutoCheck = false;
    int32_t FCountIdle = 0;
    int32_t FCountActive = 0;
    int32_t FCountDisconnected = 0;
};
