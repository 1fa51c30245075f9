// What a worker hands the main thread after a good refresh: an immutable snapshot of one server's
// data, sessions and processes, with the difference against the server's previous snapshot (keys
// added, removed and changed, and which columns changed), all computed on the worker. The main
// thread reads only snapshots, never a collector's containers.
#pragma once

#include "WTS.Entity.h"
#include "WTS.Server.DataUpdate.h"
#include "WTS.Types.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// A record changed in a text no column shows (it still has to be copied, with its texts).
constexpr TColumnMask RecordChangedBit = ColumnBit(63);
// A record changed in a number no column shows (copied with the shown numbers). A session's current
// time and traffic change at every refresh: they must not make every session a whole copy.
constexpr TColumnMask UnshownNumbersBit = ColumnBit(62);
// Changes that name no column of the list.
constexpr TColumnMask UnshownFieldBits = RecordChangedBit | UnshownNumbersBit;

// The difference of one keyed collection against the previous snapshot's. An identity change
// (another user on a session id, another program on a process id) is a removal plus an addition.
// Added and changed keys point at their records in the snapshot's own map, so applying a diff
// looks nothing up (the map is immutable and lives as long as the snapshot).
template <class TRecord> struct TEntityDiff
{
    struct TKeyRecord
    {
        uint32_t Key = 0;
        const TRecord* Record = nullptr;
    };
    struct TKeyChange
    {
        uint32_t Key = 0;
        TColumnMask Columns = 0;
        const TRecord* Record = nullptr;
    };
    uint64_t BaseSequence = 0;     // the snapshot this diff is against; 0: none (apply in full)
    std::vector<TKeyRecord> Added; // ascending
    std::vector<uint32_t> Removed; // ascending
    std::vector<TKeyChange> Changed;
};
using TUserDiff = TEntityDiff<TWTSUserData>;
using TProcessDiff = TEntityDiff<TWTSProcessData>;

struct TWTSServerSnapshot
{
    QString ServerKey;
    uint64_t Sequence = 0; // increasing over every snapshot of the program
    TRetrieveStatus Status = TRetrieveStatus::rsNone;
    TDateTime Timestamp = 0;
    TWTSServerData ServerData;
    std::shared_ptr<const TWTSUserMap> Users;        // null when the sessions were not read
    std::shared_ptr<const TWTSProcessMap> Processes; // null when the processes were not read
    TUserDiff UsersDiff;
    TProcessDiff ProcessesDiff;

    // Copies the collector's results (on the worker that ran the refresh) and diffs them against
    // the previous snapshot of the same server, when there is one.
    static std::shared_ptr<const TWTSServerSnapshot> Build(const QString& serverKey, const IWTSDataUpdate& data,
                                                           TRetrieveStatus status,
                                                           const std::shared_ptr<const TWTSServerSnapshot>& previous);
};

// Columns of the session list whose value differs between two records (UnshownNumbersBit and
// RecordChangedBit for the other fields).
TColumnMask UserColumnChanges(const TWTSUserData& a, const TWTSUserData& b);
TColumnMask ProcessColumnChanges(const TWTSProcessData& a, const TWTSProcessData& b);
// The same session or process: the new record does not make a new entity.
bool SameUserIdentity(const TWTSUserData& a, const TWTSUserData& b);
bool SameProcessIdentity(const TWTSProcessData& a, const TWTSProcessData& b);

// The records of the diffs point into after.
TUserDiff DiffUsers(const TWTSUserMap& before, const TWTSUserMap& after);
TProcessDiff DiffProcesses(const TWTSProcessMap& before, const TWTSProcessMap& after);
