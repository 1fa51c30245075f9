/*
 * Turns the state of a list of servers into summary cards. Sample plans the bands, brings the kept
 * per-server folds up to date, merges them server by server into FPass, and FinishPass writes the
 * figures, worst subjects and judged counts into one sample that joins FSamples. Readings and
 * Snapshots later build cards from those samples on demand and cache them per scope, until
 * ForgetReadings drops the cache. While building, the card methods share FSample, FGeneral,
 * FBuildingScope and FBuilt, which BuildReadings sets first. The hash set at the top counts
 * represented sessions on servers that share a name.
 */
#include "WTS.KPI.Cards.h"

#include "Common.Dialogs.TaskPrompt.h"
#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.Graphics.h"
#include "Common.Math.h"
#include "Common.TimeUtils.h"
#include "Common.UnicodeText.h"
#include "Common.WorkerPools.h"
#include "General.Manager.h"
#include "LangChanger.Core.h"
#include "WTS.KPI.Folds.h"
#include "WTS.Servers.h"
#include "WTS.TextKeys.h"
#include "WTS.Utils.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

// A set of distinct 64-bit values, kept as their finalized hashes in one array: a probe touches one
// cache line, and the slots are kept between passes, so a pass allocates nothing once the set has grown to
// the farm's size. Two values count once only when their finalized hashes are equal, which for distinct
// values happens with a chance of about 2^-63 per pair.
//
// At 100,000 values the array outgrows the caches and a probe waits for memory: each value's slot is
// prefetched when it is added and the value goes in a few values later, so the waits overlap. Flush puts
// the last ones in; Count is read after it.
class TKPIHashSet
{
public:
    void Clear()
    {
        // Zeroes the slots without releasing them, so the next pass reuses the storage. FNext may
        // stay where it is, because the queue is read relative to it and FPending.
        std::fill(FSlots.begin(), FSlots.end(), 0);
        FCount = 0;
        FPending = 0;
    }
    int32_t Count() const
    {
        // Values still in the queue are not counted yet, so reading the count before Flush would
        // give too low a number.
        Q_ASSERT(FPending == 0);
        return FCount;
    }
    void Add(uint64_t value)
    {
        const uint64_t hash = FinalizedKPIKey(value);
        // The prefetch is a mere hint: if the array grows before this hash is inserted, the hint
        // is wasted but the result is the same. An empty array has no slot to fetch.
        if (!FSlots.empty())
            __builtin_prefetch(&FSlots[hash & (FSlots.size() - 1)]);
        // The queue is a ring. Once it holds 16 hashes, FNext points at the oldest one, which must
        // be inserted before its place is overwritten below.
        if (FPending == Lookahead)
            Insert(FQueue[FNext]);
        else
            ++FPending;
        FQueue[FNext] = hash;
        FNext = (FNext + 1) % Lookahead;
    }
    void Flush()
    {
        // Goes from the oldest waiting hash to the newest. With FNext at 3 and three pending, the
        // first place is (3 + 16 - 3) % 16 = 0, then 1 and 2.
        for (; FPending > 0; --FPending)
            Insert(FQueue[(FNext + Lookahead - FPending) % Lookahead]);
    }

private:
    static constexpr int Lookahead = 16;

    // Linear probing from the hash's home slot, wrapping round through the mask. Zero marks a free
    // slot, so the set relies on hashes being non-zero.
    void Insert(uint64_t hash)
    {
        // Keeps the array at most half full, which guarantees that the probe below meets a free
        // slot and ends. With 64 slots the 32nd value still fits (2 * 32 = 64), and an insert
        // after that doubles the array first, even if its value turns out to be a duplicate.
        if (2 * (FCount + 1) > int32_t(FSlots.size()))
            Grow();
        const size_t mask = FSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask)
        {
            if (FSlots[i] == hash)
                return;
            if (FSlots[i] == 0)
            {
                FSlots[i] = hash;
                ++FCount;
                return;
            }
        }
    }

    void Grow()
    {
        std::vector<uint64_t> old;
        old.swap(FSlots);
        // The size starts at 64 and doubles, so it stays a power of two, which masking with size -
        // 1 needs.
        FSlots.assign(std::max<size_t>(64, old.size() * 2), 0);
        const size_t mask = FSlots.size() - 1;
        for (uint64_t hash : old)
        {
            if (hash == 0)
                continue;
            // The old hashes are distinct, so a free slot is all that has to be found; no
            // comparison is needed.
            size_t i = hash & mask;
            while (FSlots[i] != 0)
                i = (i + 1) & mask;
            FSlots[i] = hash;
        }
    }

    std::vector<uint64_t> FSlots;
    int32_t FCount = 0;
    std::array<uint64_t, Lookahead> FQueue{};
    int FNext = 0;
    int FPending = 0;
};

namespace WTSKPIUnit
{
// Stands for a figure without data. Figures below zero are read that way further on: CardHistory
// makes them gaps and BuildCard writes a dash.
constexpr double Missing = -1;

bool SameValue(double a, double b)
{
    // The tolerance is relative for large values and absolute near zero: around 90 it is 9e-11,
    // and below 1 it stays at 1e-12.
    return std::fabs(a - b) <= std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
}

// The offset of local time from UTC now, in days.
double LocalOffsetDays()
{
    // Two hours ahead of UTC gives 7200 / 86400, about 0.083 days.
    return LocalNow().offsetFromUtc() / 86400.0;
}

QString LocalClockText(TDateTime utc)
{
    // Uses the offset valid now, not the one valid at the given time.
    return DateTimeToQDateTime(utc + LocalOffsetDays()).toString(QStringLiteral("hh:mm"));
}

// The list a row's entities are judged in.
TWTSKPIScope JudgedScope(TKPIList list)
{
    // Sessions are judged in the users' list. A row that belongs to neither sessions nor processes
    // falls to the servers' scope.
    return list == TKPIList::klSessions
               ? TWTSKPIScope::ksUsers
               : (list == TKPIList::klProcesses ? TWTSKPIScope::ksProcesses : TWTSKPIScope::ksServers);
}

// The bands of the rows (cards by row of the card table) as the folds judge them.
TKPIJudges JudgesOf(const std::array<int, KPICardRowCount>& cards, const std::array<TWTSKPIBands, KPIScopeCount>& bands)
{
    TKPIJudges judges;
    for (size_t i = 0; i < KPICardRowCount; ++i)
    {
        const TKPICardRow& row = KPICardRows[i];
        const TGraphKPIBand& band = bands[size_t(JudgedScope(row.List))][size_t(cards[i])];
        // A row's entities are judged only if both the card table and the user's band ask for it.
        // The band comes from the scope of the row's list, so the judges follow the same
        // thresholds as that list's cards.
        judges[i] = {row.Judged && band.Judged, KPICardHigherIsBetter(cards[i]), band.Warn, band.Bad};
    }
    return judges;
}

constexpr int32_t CardSizeExponent = 4; // terabytes

// A size or speed as the whole count it is written from (bytes, or bits for a speed in bits), with the base
// of its unit steps, their texts and the decimals of the user's format.
struct TKPIScaled
{
    int64_t Count;
    int32_t Base;
    const TUnitTexts* Texts;
    int32_t Decimals;
};

// The scale is the number of bytes in one unit of the value: 1.5 with a scale of 1048576 gives
// 1572864 bytes, or 12582912 when speeds are shown in bits. Negative values count as zero.
TKPIScaled KPIScaled(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale)
{
    const int64_t count = RoundHalfEven(std::max(value, 0.0) * scale);
    if (quantity != TWTSKPIQuantity::kqSpeed)
        return {count, 1024, &SizeUnitTexts, PresetDecimals(options.SizeFormat)};
    const int32_t decimals = PresetDecimals(options.SpeedFormat);
    // Bits step by 1000 and bytes by 1024, so the base and the unit texts must be chosen together
    // with the count.
    if (options.SpeedUnit == TSpeedUnit::suBits)
        return {count * 8, 1000, &BitRateUnitTexts, decimals};
    return {count, 1024, &ByteRateUnitTexts, decimals};
}
} // namespace WTSKPIUnit

// The folds of one pass, by row of the card table.
struct TKPIPass : TKPIFolds
{
    // Filled once by the adapter's constructor; the judges below are replaced at the start of each
    // pass.
    std::array<int, KPICardRowCount> Card{}; // catalogue index
    TKPIJudges Judge{};
};

using namespace WTSKPIUnit;

QString FormatKPIFigure(double value)
{
    value = std::max(value, 0.0);
    if (value == 0)
        return QStringLiteral("0");
    // The limit is tested before rounding, so 9.96 is written with one decimal as 10.0, while 10.4
    // becomes 10.
    return Format(value < 10 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"), {value});
}

QString FormatKPIQuantity(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale)
{
    switch (quantity)
    {
    case TWTSKPIQuantity::kqSize:
        // A card holds a few digits: its size grows to the largest unit, wherever the size format stops (22.4 TB,
        // not 22,410.5 GB).
        return FormatSize(RoundHalfEven(std::max(value, 0.0) * scale), AutoUnit, PresetDecimals(options.SizeFormat),
                          CardSizeExponent);
    case TWTSKPIQuantity::kqSpeed:
    {
        // A speed grows to the largest unit as a size does (62.6 Gbps, not 62,600.0 Mbps).
        const int64_t rate = RoundHalfEven(std::max(value, 0.0) * scale);
        const int32_t decimals = PresetDecimals(options.SpeedFormat);
        return options.SpeedUnit == TSpeedUnit::suBits ? FormatSpeedBits(rate, AutoUnit, decimals, CardSizeExponent)
                                                       : FormatSpeedBytes(rate, AutoUnit, decimals, CardSizeExponent);
    }
    case TWTSKPIQuantity::kqPlain:
        break;
    }
    return FormatKPIFigure(value);
}

int KPIQuantityExponent(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale)
{
    if (quantity == TWTSKPIQuantity::kqPlain)
        return 0;
    const TKPIScaled scaled = KPIScaled(options, value, quantity, scale);
    // Capped at the tera step, so larger counts are written as many terabytes instead of moving to
    // a higher unit.
    return std::min<int>(UnitExponent(scaled.Count, scaled.Base, AutoUnit), CardSizeExponent);
}

QString ShortKPIQuantity(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale,
                         int exponent, QString* unit)
{
    if (quantity == TWTSKPIQuantity::kqPlain)
    {
        if (unit)
            unit->clear();
        return FormatKPIFigure(value);
    }
    const TKPIScaled scaled = KPIScaled(options, value, quantity, scale);
    // A negative exponent asks for the unit the value itself needs; a caller passes one to put
    // several numbers in a common unit.
    if (exponent < 0)
        exponent = KPIQuantityExponent(options, value, quantity, scale);
    // Also keeps the index into the unit texts below within 0 to 4.
    exponent = std::clamp<int>(exponent, 0, CardSizeExponent);
    if (unit)
        *unit = TLangChanger::T(Utf16Text((*scaled.Texts)[size_t(exponent)]));
    // Shows the count in the requested unit even if that unit is too large for it: 52428800 bytes
    // at exponent 3 is 52428800 / 1073741824 = 0.0488, written as 0.05.
    const double number = double(scaled.Count) / std::pow(double(scaled.Base), exponent);
    // Three digits where the number has them, no more decimals than the user's format shows, and two for a
    // number below one, which a larger unit made of a small count.
    int32_t decimals = 2;
    if (exponent == 0 || number == 0 || number >= 100)
        decimals = 0;
    else if (number >= 1)
        decimals = std::min(1, scaled.Decimals);
    return Format(NumberFormatSettings(), QStringLiteral("%.") + QString::number(decimals) + u'n', {number});
}

QString FormatKPIDuration(double minutes)
{
    // Written as a negated test so that NaN ends here as well as negative values and parts of a
    // minute.
    if (!(minutes >= 1))
        return QStringLiteral("0");
    // Rounds to whole minutes before splitting, so the parts add up: 3065 minutes become 183900000
    // ms, which is 2 days, 3 hours and 5 minutes.
    const int64_t whole = RoundHalfEven(minutes);
    return FormatDurationParts(MillisecondsToDuration(whole * 60000), dpDays | dpHours | dpMinutes, true);
}

QString Parenthesized(const QString& text)
{
    // Empty text stays empty, so no bare pair of brackets appears.
    return text.isEmpty() ? QString() : u'(' + text + u')';
}

double PercentOf(int32_t count, int32_t total)
{
    // The product is formed as a double, which avoids both integer overflow and integer division:
    // 3 of 8 gives 37.5. An empty total gives 0 instead of a division by zero.
    return total <= 0 ? 0 : double(count) * 100 / total;
}

TWTSKPIAdapter::TWTSKPIAdapter(int32_t windowMinutes)
    : FWindowMinutes(windowMinutes), FPass(std::make_unique<TKPIPass>()), FSessions(std::make_unique<TKPIHashSet>()),
      FFolds(std::make_unique<TKPIServerFolds>())
{
    // -1 means that no companion figure is known for the card.
    FCompanion.fill(-1);
    // Ties the card table to the catalogue once, so that later steps can go from row to card
    // through FPass->Card and from card to row through FRows. A card with two rows would have its
    // figures overwritten, hence the exception.
    for (size_t i = 0; i < KPICardRowCount; ++i)
    {
        const TKPICardRow& row = KPICardRows[i];
        const int card = KPICardIndexOf(QString::fromLatin1(row.Key));
        if (FRows[size_t(card)])
            throw EAssertionFailed(QStringLiteral("two KPI card rows for ") + KPICardKey(card));
        FRows[size_t(card)] = &row;
        FPass->Card[i] = card;
    }
    // The reverse check: a catalogue card without a row would be skipped silently by
    // BuildReadings.
    for (TWTSKPIScope scope : KPIScopes)
        for (int card : KPICardsInScope(scope))
            if (!FRows[size_t(card)])
                throw EAssertionFailed(QStringLiteral("no KPI card row for ") + KPICardKey(card));
}

TWTSKPIAdapter::~TWTSKPIAdapter() = default;

void TWTSKPIAdapter::Clear()
{
    // The cached readings were built from the samples and must go with them. Until the next new
    // reading, cards are built from an empty sample and show a dash.
    FSamples.clear();
    ForgetReadings();
    ForgetParts();
}

void TWTSKPIAdapter::ForgetParts()
{
    FFolds->Clear();
}

void TWTSKPIAdapter::LeaveFoldsAtExit()
{
    // Arrivals are stopped before the folds are handed over. The fresh, empty object that follows
    // matters because the other methods use FFolds without testing it for null; its counters start
    // over too.
    FFolds->StopArrivals(true);
    KeepUntilProcessEnd(std::shared_ptr<const TKPIServerFolds>(std::move(FFolds)));
    FFolds = std::make_unique<TKPIServerFolds>();
}

int64_t TWTSKPIAdapter::ListsFolded() const
{
    return FFolds->ListsFolded();
}

void TWTSKPIAdapter::SetWindowMinutes(int32_t minutes)
{
    FWindowMinutes = minutes;
    // Trims against the newest sample's time instead of the clock, so shortening the window keeps
    // at least that sample.
    if (!FSamples.empty())
        TrimWindow(FSamples.back().Time);
    ForgetReadings();
}

bool TWTSKPIAdapter::LacksFreshData(const TWTServerList* servers) const
{
    // True when a server is online now but the newest sample, if there is one, reached none. A
    // caller can tell from this that a new pass would bring data.
    if (!servers || (!FSamples.empty() && FSamples.back().ServersReachable > 0))
        return false;
    for (const auto& server : servers->Items())
        if (server->Availability() == TServerAvailability::saOnline)
            return true;
    return false;
}

bool TWTSKPIAdapter::HoldsStaleData(const TWTServerList* servers) const
{
    // The opposite case of LacksFreshData: the newest sample reached servers, but none is online
    // now. Without a server list, such a sample counts as stale too.
    if (FSamples.empty() || FSamples.back().ServersReachable == 0)
        return false;
    if (!servers)
        return true;
    for (const auto& server : servers->Items())
        if (server->Availability() == TServerAvailability::saOnline)
            return false;
    return true;
}

void TWTSKPIAdapter::TrimWindow(TDateTime time)
{
    if (FWindowMinutes > 0)
    {
        // The window is converted from minutes to days, the unit of TDateTime: 60 minutes are 3600
        // / 86400, about 0.0417. Trimming from the front relies on the samples standing oldest
        // first.
        const TDateTime cutOff = time - FWindowMinutes * 60.0 / 86400.0;
        // Compared in whole milliseconds, so that a sample exactly at the cut-off stays.
        while (!FSamples.empty() && MillisecondsBetween(FSamples.front().Time, cutOff) > 0 &&
               FSamples.front().Time < cutOff)
            FSamples.pop_front();
    }
    // Applies with a window of 0 as well, where it is the sole limit on the number of samples.
    while (int(FSamples.size()) > MaxSamples)
        FSamples.pop_front();
}

void TWTSKPIAdapter::ForgetReadings()
{
    // Empties the lists in place, so a reference obtained from Readings sees its content vanish at
    // the next pass or window change. Copy the list to keep it longer.
    for (int i = 0; i < KPIScopeCount; ++i)
    {
        FReadings[size_t(i)].clear();
        FCached[size_t(i)] = false;
        FCachedAll[size_t(i)] = false;
    }
}

void TWTSKPIAdapter::PlanPass(const TWTSKPIOptions& options)
{
    // FBands is set here and kept until the next pass, so the cards built from this sample are
    // coloured by the same thresholds its entities were counted against.
    for (TWTSKPIScope scope : KPIScopes)
        FBands[size_t(scope)] = KPIBandsForScope(options.Strip(scope), scope);
    FPass->Judge = JudgesOf(FPass->Card, FBands);
    // The judges must reach the folds before Sample refreshes them, because folding a list already
    // counts its entities against the bands.
    FFolds->SetJudges(FPass->Judge);
    FPass->Start();
}

void TWTSKPIAdapter::RefreshParts(const TWTServerList* servers)
{
    const auto start = std::chrono::steady_clock::now();
    ReadFoldJudges();
    FFolds->Refresh(servers);
    FRefreshMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void TWTSKPIAdapter::StartRefreshParts(const TWTServerList* servers)
{
    const auto start = std::chrono::steady_clock::now();
    // Comes before the refresh so that the folds started now judge with the current thresholds.
    ReadFoldJudges();
    FFolds->StartRefresh(servers);
    FRefreshMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double TWTSKPIAdapter::RefreshMs() const
{
    // FRefreshMs holds the time spent in the two refresh calls; the folds add what taking their
    // results cost as they arrived.
    return FRefreshMs + FFolds->TakeMs();
}

size_t TWTSKPIAdapter::PartsOnTheirWay() const
{
    return FFolds->FoldsOnTheirWay();
}

void TWTSKPIAdapter::ReadFoldJudges()
{
    // The bands the cards show stay the last pass's until the next pass; the folds judge with the stored ones,
    // which are read again only when the stored thresholds changed.
    const TWTSKPIOptions options = KPIOptionsManagerInstance().GetOptions();
    std::array<QString, KPIScopeCount> thresholds;
    for (TWTSKPIScope scope : KPIScopes)
        thresholds[size_t(scope)] = options.Strip(scope).Bands;
    // The flag forces the first read, when the remembered thresholds are still empty and could
    // equal the stored ones by chance.
    if (!FFoldJudgesRead || thresholds != FFoldThresholds)
    {
        std::array<TWTSKPIBands, KPIScopeCount> bands;
        for (TWTSKPIScope scope : KPIScopes)
            bands[size_t(scope)] = KPIBandsForScope(options.Strip(scope), scope);
        FFolds->SetJudges(JudgesOf(FPass->Card, bands));
        FFoldThresholds = thresholds;
        FFoldJudgesRead = true;
    }
}

void TWTSKPIAdapter::FinishPass(TWTSKPISample& s)
{
    TKPIPass& pass = *FPass;
    for (size_t i = 0; i < KPICardRowCount; ++i)
    {
        const TKPICardRow& row = KPICardRows[i];
        if (row.Fold == TKPIFold::kfNone)
            continue;
        const size_t card = size_t(pass.Card[i]);
        double figure = pass.Folded[i];
        // An average is folded as a sum and a count: 180 over 3 entities gives 60, and no entity
        // at all gives Missing instead of a division by zero. Distinct counts come from the kept
        // folds, since per-server counts cannot simply be added when servers share a value.
        if (row.Fold == TKPIFold::kfAverage)
            figure = pass.Count[i] > 0 ? figure / pass.Count[i] : Missing;
        else if (row.Fold == TKPIFold::kfDistinct)
            figure = FFolds->DistinctCount(i);
        row.Field.Set(s, figure);
        const size_t scope = size_t(JudgedScope(row.List));
        FJudged[scope][card] = pass.Judged[i];
        FOverBand[scope][card] = pass.OverBand[i];
        // The subject's text, made once for the worst entity.
        const void* worst = pass.Worst[i];
        // With no worst entity, the card keeps the empty subject and the -1 companion that Sample
        // set before the pass.
        if (!worst)
            continue;
        FCompanion[card] = pass.Companion[i];
        const QString& serverName = pass.WorstServer[i]->NameText();
        // The worst entity is an untyped pointer, and the row's list alone tells its type. The
        // casts hold as long as the folds store session data for session rows and process data for
        // process rows.
        switch (row.List)
        {
        case TKPIList::klServers:
            FWho[card] = serverName;
            break;
        case TKPIList::klSessions:
            FWho[card] = static_cast<const TWTSUserData*>(worst)->UserName + u'@' + serverName;
            break;
        case TKPIList::klProcesses:
            FWho[card] = TWTSProcess::DisplayNameOf(*static_cast<const TWTSProcessData*>(worst)) + u'@' + serverName;
            break;
        case TKPIList::klNone:
            break;
        }
    }
}

void TWTSKPIAdapter::IndexServerNames(const TWTServerList* servers)
{
    // Sorted by the hash of the case-folded name, servers named alike stand side by side; the vectors keep
    // their storage between passes.
    FServerNames.clear();
    FServersNamed.clear();
    if (!servers)
        return;
    // The place is taken before the element is added, so it equals the server's position in the
    // list; sorting then moves it along with its hash.
    for (const auto& server : servers->Items())
        FServerNames.push_back({CaseFoldedTextKey(server->NameText()), int(FServerNames.size())});
    std::sort(FServerNames.begin(), FServerNames.end());
    FServerIndexOf.resize(FServerNames.size());
    // Gives each run of equal hashes one index. For servers named A, b and a, the first and third
    // share an index with a count of 2, and b has its own with a count of 1. The numbers follow
    // the hash order and serve just to tell names apart.
    for (size_t first = 0; first < FServerNames.size();)
    {
        size_t end = first + 1;
        while (end < FServerNames.size() && FServerNames[end].first == FServerNames[first].first)
            ++end;
        for (size_t i = first; i < end; ++i)
            FServerIndexOf[size_t(FServerNames[i].second)] = int(FServersNamed.size());
        FServersNamed.push_back(int(end - first));
        first = end;
    }
}

void TWTSKPIAdapter::Sample(const TWTServerList* servers, bool newReading)
{
    // Without an earlier sample there is nothing to replace, so a mere refresh does no work and
    // keeps the earlier state.
    if (!newReading && FSamples.empty())
        return;
    // The results of the last pass are wiped first, since FinishPass writes subjects and
    // companions just for rows that found a worst entity.
    for (QString& who : FWho)
        who.clear();
    FCompanion.fill(-1);
    for (auto& counts : FOverBand)
        counts.fill(0);
    for (auto& counts : FJudged)
        counts.fill(0);
    PlanPass(KPIOptionsManagerInstance().GetOptions());
    // Only the lists that changed since they were last folded are read entity by entity; with folds ahead, a list
    // whose newer fold is on its way keeps its fold of records until it arrives.
    FFolds->Refresh(servers,
                    FFoldsAhead ? TKPIServerFolds::TRefresh::orRecordsAhead : TKPIServerFolds::TRefresh::orRows);
    FSessions->Clear();
    IndexServerNames(servers);
    int32_t sessionsRepresented = 0; // of servers whose name no other server shares

    // One clock reading serves both times: the folds are merged against local time, while the
    // sample is stamped in UTC.
    const QDateTime localNow = LocalNow();
    const TDateTime now = QDateTimeToDateTime(localNow);
    TWTSKPISample s;
    s.Time = now - localNow.offsetFromUtc() / 86400.0;
    s.DiskSpeedMBs = Missing;
    int32_t countersServers = 0;
    double userTime = 0, kernelTime = 0;
    TKPIPass& pass = *FPass;

    if (servers)
        for (const auto& serverItem : servers->Items())
        {
            const TWTServer& server = *serverItem;
            // The number of servers counted so far is the position in the list, so this must stay
            // before the increment and before the branches that skip a server. IndexServerNames
            // walks the same list in the same order.
            const int serverIndex = FServerIndexOf[size_t(s.Servers)];
            ++s.Servers;
            switch (server.Availability())
            {
            // Pending and unresponsive servers are counted but contribute no figures: totals and
            // averages cover the online ones.
            case TServerAvailability::saPending:
                ++s.ServersPending;
                continue;
            case TServerAvailability::saNotResponding:
                ++s.ServersMissing;
                continue;
            case TServerAvailability::saOnline:
                break;
            }
            ++s.ServersReachable;
            if (server.UpdateStatus() == TRetrieveStatus::rsPartialSuccess)
                ++s.ServersFailing;
            countersServers += int32_t(server.Data().CountersValid);

            FoldServerRows(pass, pass.Judge, server);
            // Find is dereferenced untested, so the refresh above must have covered this same
            // list.
            const TKPIServerFold& fold = *FFolds->Find(&server);
            MergeServerFold(pass, pass.Judge, fold, now, server);
            if (const TWTSUserList* users = server.CurrentUserList())
            {
                s.SessionsTotal += users->Count();
                s.SessionsActive += users->CountActive();
                s.SessionsIdle += users->CountIdle();
                s.SessionsDisconnected += users->CountDisconnected();
                s.SessionsQualityKnown += fold.Sessions->QualityKnown;
                s.SessionsLockKnown += fold.Sessions->LockKnown;
            }

            if (const TWTSProcessList* processes = server.CurrentProcessList())
            {
                s.Processes += processes->Count();
                userTime += fold.Processes->UserTime;
                kernelTime += fold.Processes->KernelTime;
                // Servers whose names differ only in case count as one for the represented sessions: their
                // sessions meet in the farm-wide set; a server with a name of its own counts its own.
                if (FServersNamed[size_t(serverIndex)] > 1)
                    for (uint32_t id : fold.Processes->SessionIds)
                        FSessions->Add(uint64_t(serverIndex) << 32 | id);
                else
                    sessionsRepresented += int32_t(fold.Processes->SessionIds.size());
            }
        }

    // Must precede the disk speed below, because the read and write figures reach the sample
    // through the rows' fields set here.
    FinishPass(s);
    if (countersServers > 0)
        s.DiskSpeedMBs = s.DiskReadMBs + s.DiskWriteMBs;
    // The last queued keys have to be in the set before Count is read.
    FSessions->Flush();
    s.SessionsRepresented = sessionsRepresented + FSessions->Count();
    if (userTime + kernelTime > 0)
    {
        // The kernel share is taken as the remainder, so the two add up to 100: times of 30 and 10
        // give 75 and 25. Without any measured time both stay 0.
        s.ProcessUserShare = 100 * userTime / (userTime + kernelTime);
        s.ProcessKernelShare = 100 - s.ProcessUserShare;
    }

    // A refresh overwrites the newest sample, including its time, so the history gains points at
    // the pace of new readings alone.
    if (newReading || FSamples.empty())
        FSamples.push_back(s);
    else
        FSamples.back() = s;
    TrimWindow(s.Time);
    ForgetReadings();
}

const QList<TWTSKPIReading>& TWTSKPIAdapter::Readings(TWTSKPIScope scope)
{
    const size_t i = size_t(scope);
    // A cache built for Snapshots lacks the hidden cards and does not serve here, so it is rebuilt
    // in full. The full one serves both methods, which keeps the builds per sample and list to two
    // at most.
    if (!FCached[i] || !FCachedAll[i])
    {
        const TWTSKPIOptions options = KPIOptionsManagerInstance().GetOptions();
        FReadings[i] = BuildReadings(scope, KPICardOrderForScope(options.Strip(scope), scope, true));
        FCached[i] = true;
        FCachedAll[i] = true;
    }
    return FReadings[i];
}

QList<TGraphKPICardSnapshot> TWTSKPIAdapter::Snapshots(TWTSKPIScope scope)
{
    const size_t i = size_t(scope);
    QList<TGraphKPICardSnapshot> snapshots;
    if (!FCached[i])
    {
        const TWTSKPIOptions options = KPIOptionsManagerInstance().GetOptions();
        FReadings[i] = BuildReadings(scope, KPICardOrderForScope(options.Strip(scope), scope, false));
        FCached[i] = true;
        FCachedAll[i] = false;
    }
    // The cache holds just the shown cards, already in order, so it can be passed on unfiltered.
    if (!FCachedAll[i])
    {
        for (const TWTSKPIReading& reading : FReadings[i])
            snapshots << reading.Snapshot;
        return snapshots;
    }
    // The inspector built the cache with the hidden cards: keep the shown ones, in the cached order.
    const TWTSKPIOptions options = KPIOptionsManagerInstance().GetOptions();
    const QList<int> shown = KPICardOrderForScope(options.Strip(scope), scope, false);
    const QSet<int> shownSet(shown.begin(), shown.end());
    for (const TWTSKPIReading& reading : FReadings[i])
        if (shownSet.contains(reading.Card))
            snapshots << reading.Snapshot;
    return snapshots;
}

QList<TWTSKPIReading> TWTSKPIAdapter::BuildReadings(TWTSKPIScope scope, const QList<int>& order)
{
    ++FBuildCount;
    // These members are the input of the card builders and must be set before the first BuildRow.
    // With no samples, the default one has no reachable server, which makes BuildCard write
    // dashes.
    FSample = FSamples.empty() ? TWTSKPISample{} : FSamples.back();
    FBuildingScope = scope;
    FGeneral = GeneralManager().GetOptions();
    switch (scope)
    {
    case TWTSKPIScope::ksServers:
        FListSize = FSample.Servers;
        break;
    case TWTSKPIScope::ksUsers:
        FListSize = FSample.SessionsTotal;
        break;
    case TWTSKPIScope::ksProcesses:
        FListSize = FSample.Processes;
        break;
    }
    FBuilt.clear();
    FBuilt.reserve(order.size());
    for (int card : order)
        if (const TKPICardRow* row = FRows[size_t(card)])
            BuildRow(card, *row);
    QList<TWTSKPIReading> result;
    // Hands the finished list over and leaves FBuilt empty for the next build.
    result.swap(FBuilt);
    return result;
}

TWTSKPISeries TWTSKPIAdapter::CardHistory(const TKPIField& field) const
{
    TWTSKPISeries series;
    series.Values.reserve(qsizetype(FSamples.size()));
    series.Times.reserve(qsizetype(FSamples.size()));
    for (const TWTSKPISample& sample : FSamples)
    {
        const double value = field.Get(sample);
        // Samples without data become NaN instead of being dropped, so Values and Times stay
        // parallel and one index fits both.
        series.Values << (value < 0 ? std::numeric_limits<double>::quiet_NaN() : value);
        series.Times << sample.Time;
    }
    return series;
}

QString TWTSKPIAdapter::FigureText(int card, double value, TWTSKPIQuantity quantity, double scale) const
{
    // Duration cards hold minutes and ignore quantity and scale.
    return KPICardIsDuration(card) ? FormatKPIDuration(value) : FormatKPIQuantity(FGeneral, value, quantity, scale);
}

void TWTSKPIAdapter::BuildCard(TGraphKPICardSnapshot& snapshot, int card, double value, const TWTSKPISeries& series,
                               const QString& valueText, const QString& deltaText, double bandValue,
                               TKPIVerdict& verdict, TWTSKPIQuantity quantity, double scale)
{
    snapshot = TGraphKPICardSnapshot{};
    const TWTSKPIBands& bands = FBands[size_t(FBuildingScope)];
    // The verdict is judged on bandValue, which may differ from the figure shown, and goes back to
    // the caller through the reference.
    verdict = KPIVerdictOf(bands, card, bandValue);
    snapshot.MetricName = KPICardChartMetric(card, FBuildingScope);
    const TWTSKPICardWords words = KPICardWords(card);
    snapshot.Title = words.Caption;
    snapshot.Description = words.Note;
    if (quantity == TWTSKPIQuantity::kqPlain)
        snapshot.UnitSuffix = words.UnitSuffix;
    snapshot.SubjectText = FWho[size_t(card)];
    if (!snapshot.SubjectText.isEmpty())
        snapshot.Description = Format(TLangChanger::T(QStringLiteral("%s: %s")), {snapshot.SubjectText, words.Note});
    snapshot.DeltaText = deltaText;
    // A negative value means no data, and with no reachable server even a zero says nothing. The
    // verdict is reset here so that the caller does not see a judgement of a missing figure;
    // history, thresholds and extremes stay empty.
    if (value < 0 || FSample.ServersReachable == 0)
    {
        verdict = TKPIVerdict::kvUnjudged;
        snapshot.DeltaText.clear();
        snapshot.SubjectText.clear();
        snapshot.ValueText = QStringLiteral("-");
        snapshot.AccentColor = StatusInfoColor().rgba();
        return;
    }
    snapshot.ValueText = valueText;
    snapshot.History = series.Values;
    switch (verdict)
    {
    case TKPIVerdict::kvUnjudged:
        snapshot.AccentColor = StatusInfoColor().rgba();
        break;
    case TKPIVerdict::kvOk:
        snapshot.AccentColor = StatusGoodColor().rgba();
        break;
    case TKPIVerdict::kvWarn:
        snapshot.AccentColor = StatusWarningColor().rgba();
        snapshot.AccentIsAlert = true;
        break;
    case TKPIVerdict::kvBad:
        snapshot.AccentColor = StatusBadColor().rgba();
        snapshot.AccentIsAlert = true;
        break;
    }
    const TGraphKPIBand& band = bands[size_t(card)];
    // The bands are on the scale of bandValue, so they are drawn just when that is also the value
    // shown. A card showing 3 servers but judged on 25 percent gets no threshold lines, as they
    // would not fit its history.
    if (band.Judged && SameValue(bandValue, value))
        snapshot.Thresholds = {{band.Warn, FigureText(card, band.Warn, quantity, scale), StatusWarningColor().rgba()},
                               {band.Bad, FigureText(card, band.Bad, quantity, scale), StatusBadColor().rgba()}};
    int minIndex = -1, maxIndex = -1, count = 0;
    double sum = 0;
    // NaN gaps are skipped, and the strict comparisons let the oldest of equal extremes win. For
    // 5, NaN, 2, 2, 7 the minimum is at index 2, the maximum at index 4, and the average is 16 / 4
    // = 4.
    for (int i = 0; i < series.Values.size(); ++i)
    {
        const double v = series.Values[i];
        if (std::isnan(v))
            continue;
        if (minIndex < 0 || v < series.Values[minIndex])
            minIndex = i;
        if (maxIndex < 0 || v > series.Values[maxIndex])
            maxIndex = i;
        sum += v;
        ++count;
    }
    // A history made of gaps alone leaves both indexes at -1, which must not be used to read the
    // lists.
    if (count > 0)
    {
        snapshot.MinText = FigureText(card, series.Values[minIndex], quantity, scale);
        snapshot.MaxText = FigureText(card, series.Values[maxIndex], quantity, scale);
        snapshot.AvgText = FigureText(card, sum / count, quantity, scale);
        snapshot.MinTimeText = LocalClockText(series.Times[minIndex]);
        snapshot.MaxTimeText = LocalClockText(series.Times[maxIndex]);
        if (quantity != TWTSKPIQuantity::kqPlain)
        {
            // For a narrow card: the numbers in the unit of the figure above them.
            const int exponent = KPIQuantityExponent(FGeneral, value, quantity, scale);
            snapshot.MinShortText = ShortKPIQuantity(FGeneral, series.Values[minIndex], quantity, scale, exponent);
            snapshot.MaxShortText = ShortKPIQuantity(FGeneral, series.Values[maxIndex], quantity, scale, exponent);
            snapshot.AvgShortText = ShortKPIQuantity(FGeneral, sum / count, quantity, scale, exponent);
        }
    }
}

void TWTSKPIAdapter::AddReading(int card, double value, double bandValue, const TGraphKPICardSnapshot& snapshot,
                                TKPIVerdict verdict)
{
    TWTSKPIReading reading;
    reading.Card = card;
    reading.Value = value;
    reading.BandValue = bandValue;
    reading.Verdict = verdict;
    // Excess, OverBand and Judged are looked up under the scope being built, so this works only
    // within BuildReadings, after the scope and list size are set.
    reading.Excess = KPICardExcess(FBands[size_t(FBuildingScope)], card, bandValue);
    reading.OverBand = FOverBand[size_t(FBuildingScope)][size_t(card)];
    reading.Judged = FJudged[size_t(FBuildingScope)][size_t(card)];
    reading.ListSize = FListSize;
    reading.Snapshot = snapshot;
    FBuilt << reading;
}
