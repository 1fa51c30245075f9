// The summary-card adapter: one pass over every monitored server, its sessions and its processes
// condenses the live view into one aggregate sample; the samples of the chart time window are kept
// oldest first, and from them the card readings (for the inspector's overview) and the card snapshots
// (for the card strips) of each list are built once per sample and cached. What a server's sessions and
// processes fold to is kept per server and folded again only when its lists change, so a pass reads every
// server but only the sessions' times of the servers that did not change.
#pragma once

#include "Common.DateTime.h"
#include "General.Options.h"
#include "Graph.KPI.Sparkline.h"
#include "WTS.KPI.Options.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

class TWTServerList;

struct TWTSKPISample
{
    TDateTime Time = 0; // UTC
    int32_t Servers = 0;
    int32_t ServersReachable = 0;
    int32_t ServersPending = 0;
    int32_t ServersMissing = 0;
    int32_t ServersFailing = 0;
    int32_t SessionsTotal = 0;
    int32_t SessionsActive = 0;
    int32_t SessionsIdle = 0;
    int32_t SessionsDisconnected = 0;
    int32_t Processes = 0;
    double CPUPercent = 0;
    double MemoryPercent = 0;
    double BusiestServerCPU = 0;
    double BusiestServerMemory = 0;
    double DiskFreePercent = 0;
    double ConnectionQuality = 0;
    double DiskBusyPercent = 0;
    double DiskQueue = 0;
    double PagefilePercent = 0;
    double DiskSpeedMBs = 0;
    double NetworkMBs = 0;
    double MinUptimeDays = 0;
    double MaxUptimeDays = 0;
    double MemoryHeadroomGB = 0;
    double MemoryUsedGB = 0;
    double MemoryFreeGB = 0;
    double DiskFreeGB = 0;
    double WorstRttMs = 0;
    double DiskReadMBs = 0;
    double DiskWriteMBs = 0;
    double ServerRDPTrafficMBs = 0;
    double LongestIdleMin = 0;
    double LongestSessionMin = 0;
    double MostProcessesInSession = 0;
    double MostHandlesInProcess = 0;
    double MostThreadsInProcess = 0;
    double MostProcessesOnServer = 0;
    double AvgSessionHours = 0;
    int32_t PoorQualitySessions = 0;
    double WorstFrameQuality = 0;
    double MinOutputFps = 0;
    int32_t LossySessions = 0;
    int32_t RetransmittingSessions = 0;
    int32_t SessionsQualityKnown = 0;
    int32_t LockedSessions = 0;
    int32_t SessionsLockKnown = 0;
    double MostSessionsOnServer = 0;
    double WorstSessionRttMs = 0;
    double MinBandwidthKBs = 0;
    double LongestDisconnectedMin = 0;
    int32_t ClientAddresses = 0;
    double WorstEncodingMs = 0;
    double FramesDropped = 0;
    double RDPTrafficKBs = 0;
    int32_t UniqueUsers = 0;
    double BusiestSessionCPU = 0;
    double BusiestSessionMemory = 0;
    double ProcessMemoryGB = 0;
    double HeaviestProcessCPU = 0;
    double HeaviestProcessMemory = 0;
    int32_t DistinctImages = 0;
    double Threads = 0;
    double Handles = 0;
    double ProcessPagefileGB = 0;
    double PeakProcessMemory = 0;
    int32_t SessionsRepresented = 0;
    int32_t UsersRepresented = 0;
    double PeakProcessMemoryGB = 0;
    double ProcessUserShare = 0;
    double ProcessKernelShare = 0;
};

struct TWTSKPIReading
{
    int32_t Card = 0;
    double Value = -1;
    TKPIVerdict Verdict = TKPIVerdict::kvUnjudged;
    int32_t OverBand = 0;
    int32_t Judged = 0;
    double Excess = 0;
    double BandValue = 0;
    int32_t ListSize = 0;
    TGraphKPICardSnapshot Snapshot;
};

struct TWTSKPISeries
{
    QList<double> Values;
    QList<TDateTime> Times; // UTC
};

enum class TWTSKPIQuantity
{
    kqPlain,
    kqSize,
    kqSpeed
};

// 0 and below "0"; below 10 one decimal; else none (the user's decimal separator).
QString FormatKPIFigure(double value);
// A size or speed in the unit its value needs, up to terabytes and terabits; a plain figure as FormatKPIFigure.
QString FormatKPIQuantity(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale);
// The unit step (0 bytes to 4 tera) FormatKPIQuantity writes a size or speed in; 0 for a plain figure.
int KPIQuantityExponent(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale);
// The number of a size or speed for a narrow card, in the unit step given (-1: its own) and without the unit,
// whose text goes to unit: at most one decimal from 1 to 100 ("8.1", also from "8.13" when the format shows
// two), none from 100 ("150" for 149.7), two below 1 ("0.05"). A plain figure as FormatKPIFigure, unit empty.
QString ShortKPIQuantity(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale,
                         int exponent = -1, QString* unit = nullptr);
// Compact days, hours and minutes ("0h45m", "2d3h5m"); "0" below one minute.
QString FormatKPIDuration(double minutes);
QString Parenthesized(const QString& text);
double PercentOf(int32_t count, int32_t total);

class TKPIHashSet;
class TKPIServerFolds;
class TWTServer;
struct TKPICardRow;
struct TKPIField;
struct TKPIPass;

class TWTSKPIAdapter
{
public:
    // Samples older than this many minutes fall out of the window; 0 keeps every sample (up to the cap).
    explicit TWTSKPIAdapter(int32_t windowMinutes);
    ~TWTSKPIAdapter();
    TWTSKPIAdapter(const TWTSKPIAdapter&) = delete;
    TWTSKPIAdapter& operator=(const TWTSKPIAdapter&) = delete;

    // The most samples a window keeps, whatever its length and the sampling rate.
    static constexpr int MaxSamples = 4096;

    void Clear();
    bool IsEmpty() const { return FSamples.empty(); }
    int32_t WindowMinutes() const { return FWindowMinutes; }
    // A new window length: samples now outside it go at once and the cached readings are forgotten.
    void SetWindowMinutes(int32_t minutes);
    bool LacksFreshData(const TWTServerList* servers) const;
    bool HoldsStaleData(const TWTServerList* servers) const;
    // One pass over the list; a new reading is appended, otherwise it replaces the newest sample. Each
    // server's sessions and processes are folded once per change of its lists and the folds kept, so a pass
    // reads the servers, the kept folds and the sessions' times.
    void Sample(const TWTServerList* servers, bool newReading);
    // Folds the lists that changed since they were last folded, ahead of the next pass (as their refreshes
    // arrive, so that no pass meets them all at once).
    void RefreshParts(const TWTServerList* servers);
    // The same off the caller's thread: the lists that changed are folded from the records they applied on the
    // compute pool, and each finished fold is taken on the caller's (the main) thread as it arrives, unless a
    // newer one of its list was started since.
    void StartRefreshParts(const TWTServerList* servers);
    // Folds started by StartRefreshParts that have not arrived yet.
    size_t PartsOnTheirWay() const;
    // With folds ahead (the window, which folds the arrivals with StartRefreshParts), a pass merges a list's fold of
    // records until the newer fold of the list arrives rather than folding the list itself; without (at first),
    // a pass folds every list that changed since its fold.
    void SetFoldsAhead(bool ahead) { FFoldsAhead = ahead; }
    // Drops the kept folds: the next pass reads every entity.
    void ForgetParts();
    // The servers' lists folded since the adapter was made, and the time RefreshParts and StartRefreshParts took on
    // the caller's thread with the time it took their folds as they arrived (tests and benchmarks of the kept folds).
    int64_t ListsFolded() const;
    // At the program's end: the kept folds (a farm's worth of small blocks) are left to the process's end instead of
    // freed one by one; the adapter starts over with none.
    void LeaveFoldsAtExit();
    double RefreshMs() const;

    // Every card of the list, hidden ones included, in the user's order: the cached build of the last
    // sample, never a new pass over the lists.
    const QList<TWTSKPIReading>& Readings(TWTSKPIScope scope);
    // The shown cards of the list, in the user's order.
    QList<TGraphKPICardSnapshot> Snapshots(TWTSKPIScope scope);

    const std::deque<TWTSKPISample>& Samples() const { return FSamples; }
    const QString& Who(int card) const { return FWho[size_t(card)]; }
    int64_t Companion(int card) const { return FCompanion[size_t(card)]; }
    int32_t OverBand(TWTSKPIScope scope, int card) const { return FOverBand[size_t(scope)][size_t(card)]; }
    int32_t JudgedCount(TWTSKPIScope scope, int card) const { return FJudged[size_t(scope)][size_t(card)]; }
    // How many times readings were built (tests of the cache).
    int32_t BuildCount() const { return FBuildCount; }

private:
    using TScopeCounts = std::array<std::array<int32_t, KPICardCount>, KPIScopeCount>;
    void TrimWindow(TDateTime time);
    void ForgetReadings();
    // The bands of this pass, copied to the rows that judge their entities; every fold at its start.
    void PlanPass(const TWTSKPIOptions& options);
    // The bands the folds between passes judge with, read again when the stored thresholds changed.
    void ReadFoldJudges();
    // Gives every server of the list the index of its case-folded name and counts the servers per index.
    void IndexServerNames(const TWTServerList* servers);
    // The folds' figures into the sample, the judged counts into the lists', the worst entities' subject texts.
    void FinishPass(TWTSKPISample& sample);
    QList<TWTSKPIReading> BuildReadings(TWTSKPIScope scope, const QList<int>& order);
    TWTSKPISeries CardHistory(const TKPIField& field) const;
    void BuildCard(TGraphKPICardSnapshot& snapshot, int card, double value, const TWTSKPISeries& series,
                   const QString& valueText, const QString& deltaText, double bandValue, TKPIVerdict& verdict,
                   TWTSKPIQuantity quantity, double scale);
    void AddReading(int card, double value, double bandValue, const TGraphKPICardSnapshot& snapshot,
                    TKPIVerdict verdict);
    QString FigureText(int card, double value, TWTSKPIQuantity quantity, double scale) const;

    // The card builders, one per way of showing a figure (the row's Show).
    void BuildRow(int card, const TKPICardRow& row);
    void BuildQuantity(int card, const TKPIField& field, TWTSKPIQuantity quantity, double scale);
    void BuildCount(int card, const TKPIField& field, double bandValue, const QString& deltaText);
    void BuildShare(int card, const TKPIField& field, int32_t total, const QString& format);
    void BuildOfServers(int card, const TKPIField& field, int32_t count);
    void BuildInSessions(int card, const TKPIField& field);
    void BuildPair(int card, const TKPIField& first, const TKPIField& second, TWTSKPIQuantity quantity, double scale);
    void BuildDuration(int card, const TKPIField& field);

    std::deque<TWTSKPISample> FSamples;
    std::array<QString, KPICardCount> FWho;
    std::array<int64_t, KPICardCount> FCompanion{};
    TScopeCounts FOverBand{};
    TScopeCounts FJudged{};
    int32_t FWindowMinutes = 0;
    TGeneralOptions FGeneral;
    std::array<QList<TWTSKPIReading>, KPIScopeCount> FReadings;
    std::array<bool, KPIScopeCount> FCached{};
    std::array<bool, KPIScopeCount> FCachedAll{};
    std::array<TWTSKPIBands, KPIScopeCount> FBands{};
    TWTSKPIScope FBuildingScope = TWTSKPIScope::ksServers;
    std::array<const TKPICardRow*, KPICardCount> FRows{}; // by catalogue index
    std::unique_ptr<TKPIPass> FPass;                      // the folds of a pass, by row of the card table
    TWTSKPISample FSample;
    QList<TWTSKPIReading> FBuilt;
    int32_t FListSize = 0;
    int32_t FBuildCount = 0;
    // The represented sessions of a pass, kept between passes so that their storage is reused.
    std::unique_ptr<TKPIHashSet> FSessions;             // server and session id
    std::vector<std::pair<uint64_t, int>> FServerNames; // hash of the case-folded name, place in the list
    std::vector<int> FServerIndexOf;                    // name index of each server, in list order
    std::vector<int> FServersNamed;                     // how many servers share each name index
    // The folds of each server's sessions and processes, with the distinct texts of the farm they hold.
    std::unique_ptr<TKPIServerFolds> FFolds;
    // The stored thresholds the folds' judges were last read from between passes.
    std::array<QString, KPIScopeCount> FFoldThresholds;
    bool FFoldJudgesRead = false;
    bool FFoldsAhead = false;
    double FRefreshMs = 0;
};
