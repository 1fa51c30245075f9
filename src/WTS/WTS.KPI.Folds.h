// What the summary cards read of each server's sessions and processes, folded by row of the card table and kept
// per server and list. A list is folded again only when its key moves: its revision (which every added, removed or
// changed entity moves), the server's gates its rows read through, or the bands its rows judge with; so the
// sampling pass reads each server's own figures and its kept folds instead of every session and process, and a
// server whose processes moved is not read session by session.
//
// Two ways to fold: Refresh folds the lists whose keys moved at once, from their rows (side by side on the compute
// pool while the caller waits); StartRefresh folds them on the compute pool from the immutable records the lists
// applied last, while the caller goes on, and the caller's thread takes each finished fold when it arrives (through
// a main-thread mailbox) unless a newer fold of the list was started or taken meanwhile. A fold of records keeps
// them and points only into them, so it stays whole when the list moves on: a pass may merge it until its newer
// fold arrives.
#pragma once

#include "Common.DateTime.h"
#include "WTS.KPI.Cards.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QObject;
class TWTServer;
class TWTServerList;
class TKPIFarmTexts;
struct TKPIFoldBatch;
struct TWTSUserData;
template <typename T> class TMainMailbox;

// The avalanche step of MurmurHash3, so that the low bits a table indexes by depend on every input bit; never 0,
// which marks an empty slot. The distinct texts are kept as their case-folded keys finalized so.
inline uint64_t FinalizedKPIKey(uint64_t hash)
{
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash | 1;
}

// A card's band as the folds judge it: the verdict rule of the catalogue on plain fields, so that judging an
// entity is two comparisons and no call.
struct TKPIJudge
{
    bool Judged = false;
    bool HigherIsBetter = false;
    double Warn = 0;
    double Bad = 0;

    bool operator==(const TKPIJudge&) const = default;

    // Whether a judged value is past the band, by KPIVerdictOf's rule (a value below 0 is unjudged, a NaN is never
    // past a threshold).
    bool Past(double value) const
    {
        return value >= 0 && (HigherIsBetter ? (value <= Bad || value <= Warn) : (value >= Bad || value >= Warn));
    }
};
using TKPIJudges = std::array<TKPIJudge, KPICardRowCount>;

// Folds by row of the card table: a pass's over the farm, or one list's of one server.
struct TKPIFolds
{
    std::array<double, KPICardRowCount> Folded{};
    std::array<int32_t, KPICardRowCount> Count{}; // the entities the read applied to
    std::array<int32_t, KPICardRowCount> Judged{};
    std::array<int32_t, KPICardRowCount> OverBand{};
    std::array<const void*, KPICardRowCount> Worst{};
    std::array<const TWTServer*, KPICardRowCount> WorstServer{};
    std::array<int64_t, KPICardRowCount> Companion{};

    void Start();
};

// Whether a kept fold of a list is current: equal keys say that folding the list again would give the same folds.
// The revision is unique over every list of the program, so it also tells another list (a server made anew at a
// freed one's address) from the one folded.
struct TKPIFoldKey
{
    uint64_t Revision = 0; // the list's; 0: the server has no current list (offline, or the list not read)
    uint64_t Bands = 0;    // the stamp of the bands the list's rows judge with (never 0 once the folds have bands)
    uint8_t Gates = 0;     // the server's gates the list's rows read through (TKPIGate)

    bool operator==(const TKPIFoldKey&) const = default;
};

// A server's sessions that have one kind of time, sorted by it, oldest first and in list order among equal
// times. Each keeps the least list place of itself and every session before it, and the column the sums of
// its times in whole milliseconds, so that a head of the column yields its first session in list order and
// its sessions' summed ages without a look at each.
class TKPITimeColumn
{
public:
    struct TEntry
    {
        TDateTime Time = 0;
        uint32_t Index = 0;      // the session's place in its list
        uint32_t FirstIndex = 0; // the least place of this entry and those before it
    };

    void Clear()
    {
        FEntries.clear();
        FSumsMs.clear();
    }
    void Reserve(size_t count) { FEntries.reserve(count); }
    void Add(TDateTime time, uint32_t index) { FEntries.push_back({time, index, index}); }
    void Finish();

    size_t Size() const { return FEntries.size(); }
    TDateTime Time(size_t k) const { return FEntries[k].Time; }
    uint32_t FirstIndexOfHead(size_t count) const { return FEntries[count - 1].FirstIndex; }
    // The ages at now, in milliseconds, of the first count entries together.
    double HeadAgesMs(size_t count, TDateTime now) const
    {
        return double(count) * std::round(now * MSecsPerDay) - FSumsMs[count];
    }
    // The length of the head of the first end entries whose times hold(time) is true of; it must be true
    // of a head and false after it.
    template <class THolds> size_t HeadWhere(size_t end, THolds&& holds) const
    {
        const auto first = FEntries.begin();
        return size_t(
            std::partition_point(first, first + ptrdiff_t(end), [&](const TEntry& e) { return holds(e.Time); }) -
            first);
    }

private:
    std::vector<TEntry> FEntries;
    // FSumsMs[k]: the first k times summed, in whole milliseconds (kept as a double: whatever times a server
    // gives, the sum never overflows, and a few milliseconds in a sum of many sessions do not count).
    std::vector<double> FSumsMs;
};

// The three times the clock-moving reads count from: the last input of a connected session, the logon, the
// disconnection of a disconnected one.
enum class TKPITimeKind : uint8_t
{
    tkLastInput,
    tkLogon,
    tkDisconnect
};
constexpr size_t KPITimeKindCount = 3;

// The index of each distinct-text row among the distinct-text rows.
constexpr std::array<int, KPICardRowCount> KPIDistinctSlots = []
{
    std::array<int, KPICardRowCount> places{};
    int next = 0;
    for (size_t i = 0; i < KPICardRowCount; ++i)
        places[i] = KPICardTable::Rows[i].Fold == TKPIFold::kfDistinct ? next++ : -1;
    return places;
}();
constexpr int KPIDistinctRowCount = []
{
    int count = 0;
    for (const TKPICardRow& row : KPICardTable::Rows)
        count += int(row.Fold == TKPIFold::kfDistinct);
    return count;
}();

// One list of one server folded in the rows that stay while its entities do, with its key and the distinct texts
// it holds (finalized keys, sorted, distinct; the other list's slots stay empty).
struct TKPIListFold
{
    TKPIFoldKey Key;
    TKPIFolds Folds;
    std::array<std::vector<uint64_t>, KPIDistinctRowCount> Texts;
    uint64_t Issue = 0; // when its entities were taken to fold (a larger one is newer); 0: never folded
    // The records a fold of records read and points into (its worst entities); null for a fold of the rows,
    // which points into the entities and holds only while its key does.
    std::shared_ptr<const void> Records;
};

// The sessions' fold, with what the pass needs of them besides: the sessions whose quality and lock state are
// known, and their times by kind for the rows that move with the clock.
struct TKPISessionsFold : TKPIListFold
{
    int32_t QualityKnown = 0;
    int32_t LockKnown = 0;
    std::array<TKPITimeColumn, KPITimeKindCount> Times;
    std::vector<const TWTSUserData*> Sessions; // in the order folded, which the columns' places count in
};

// The processes' fold, with their summed user and kernel times and the distinct sessions they run in.
struct TKPIProcessesFold : TKPIListFold
{
    double UserTime = 0;
    double KernelTime = 0;
    std::vector<uint32_t> SessionIds;
};

struct TKPIServerFold
{
    // Held apart, so that a fold arriving takes its list's place by a pointer.
    std::unique_ptr<TKPISessionsFold> Sessions = std::make_unique<TKPISessionsFold>();
    std::unique_ptr<TKPIProcessesFold> Processes = std::make_unique<TKPIProcessesFold>();
    uint64_t Seen = 0; // the refresh that last met the server
    // The folds of records started last for each list and not yet taken (0: none), and the keys they fold to.
    uint64_t SessionsStarted = 0;
    uint64_t ProcessesStarted = 0;
    TKPIFoldKey SessionsStartedKey;
    TKPIFoldKey ProcessesStartedKey;
};

// The folds of every server of a list, kept between refreshes, with the distinct texts of the farm they hold.
class TKPIServerFolds
{
public:
    TKPIServerFolds();
    ~TKPIServerFolds();
    TKPIServerFolds(const TKPIServerFolds&) = delete;
    TKPIServerFolds& operator=(const TKPIServerFolds&) = delete;

    // The bands the rows judge with: the folds of a list whose rows' bands change are folded again.
    void SetJudges(const TKPIJudges& judges);
    const TKPIJudges& Judges() const { return FJudges; }
    // Every server of the list gets current folds (the lists whose keys moved are folded again from their rows,
    // side by side on the compute pool when there are many); the folds of servers no longer in the list are
    // dropped. With orRecordsAhead (a pass of the window, while StartRefresh folds the arrivals), a list whose
    // revision alone moved keeps its fold of records until its newer fold arrives, and a list folded now is folded
    // from its records where it has them.
    enum class TRefresh : uint8_t
    {
        orRows,
        orRecordsAhead
    };
    void Refresh(const TWTServerList* servers, TRefresh how = TRefresh::orRows);
    // Starts folds of the records of the lists whose keys moved, on the compute pool, and returns: each arrives on
    // the caller's (the main) thread with a later turn of its event loop. A list whose fold of the same key is on
    // its way is not started again; a list without records keeps its fold (the next Refresh folds its rows).
    void StartRefresh(const TWTServerList* servers);
    // Folds started and not yet arrived (arrived ones are taken or, superseded, dropped).
    size_t FoldsOnTheirWay() const { return FOnTheirWay; }
    // The time the caller's thread spent taking arrived folds (benchmarks).
    double TakeMs() const { return FTakeMs; }
    // Nothing started arrives any more (at teardown, and at the program's end, where what waited and the records of
    // replaced folds are left to the process's end).
    void StopArrivals(bool leaveAtExit = false);
    // The server's folds as the last Refresh left them; null for a server it did not meet.
    const TKPIServerFold* Find(const TWTServer* server) const;
    // The distinct texts of the farm in a distinct-text row of the card table, as every fold installed before the
    // call holds them (the counting follows the folds on the compute pool; the call waits for what it has left).
    int32_t DistinctCount(size_t row) const;
    // Drops every fold: the next refresh folds every list.
    void Clear();
    // The lists folded since the folds were made (a refresh that finds every fold current folds none).
    int64_t ListsFolded() const { return FListsFolded; }

    // The keys a server's lists have now, under the given bands' stamps.
    static TKPIFoldKey SessionsKey(const TWTServer& server, uint64_t bands);
    static TKPIFoldKey ProcessesKey(const TWTServer& server, uint64_t bands);

private:
    // The folds of records that arrived: each taken where it is the list's latest started and newer than its fold.
    void TakeArrived(std::vector<std::shared_ptr<TKPIFoldBatch>>& batches);
    // A new fold in place of the list's kept one: the farm's distinct texts follow, and the kept one goes to the pool
    // to be freed (with the records it may hold last: a server's worth of blocks).
    template <class TFold> void Install(std::unique_ptr<TFold>& kept, std::unique_ptr<TFold> folded);
    void FreeRetired();
    // The server's folds (made when it is new), marked as met by this refresh.
    TKPIServerFold* MeetServer(const TWTServer& server, uint64_t refresh);
    // The folds of servers the refresh did not meet give their texts back and go.
    void DropUnseen(const TWTServerList* servers, uint64_t refresh);

    TKPIJudges FJudges{};
    uint64_t FSessionsBands = 0; // the stamps of the bands of the sessions' and the processes' rows
    uint64_t FProcessesBands = 0;
    uint64_t FRefreshes = 0;
    int64_t FListsFolded = 0;
    std::unordered_map<const TWTServer*, std::unique_ptr<TKPIServerFold>> FFolds;
    std::shared_ptr<TKPIFarmTexts> FTexts; // the farm's distinct texts, by distinct-text row
    uint64_t FIssues = 0;                  // the last issue given to a fold
    size_t FOnTheirWay = 0;
    // Replaced folds and what else holds records, to free on the pool.
    std::vector<std::shared_ptr<const void>> FRetired;
    std::vector<std::unique_ptr<TKPISessionsFold>> FRetiredSessions;
    std::vector<std::unique_ptr<TKPIProcessesFold>> FRetiredProcesses;
    double FTakeMs = 0;
    std::unique_ptr<QObject> FArrivalContext; // the main-thread object the arrivals are delivered on
    std::shared_ptr<TMainMailbox<std::shared_ptr<TKPIFoldBatch>>> FArrivals;
};

// The pass's side of the rows. A server's own rows (its figures, judged and folded) into the pass's folds.
void FoldServerRows(TKPIFolds& pass, const TKPIJudges& judges, const TWTServer& server);
// A server's kept folds into the pass's, as if the pass had met its entities itself, with the clock-moving rows of
// its sessions read from their kept times at now.
void MergeServerFold(TKPIFolds& pass, const TKPIJudges& judges, const TKPIServerFold& fold, TDateTime now,
                     const TWTServer& server);
