/*
 * Turns a focused process, session or server, or a whole list when none is focused, into the texts
 * an inspector shows: sections of rows plus a hero card with metrics, trends and pills. Build
 * picks the kind of subject and fills the sections; for an entity the rows hold callbacks that
 * read it live. Refresh then runs these callbacks again, or for a list fetches the card readings
 * and passes them to ApplyOverview. Both paths compare new texts with the cached ones and record
 * differing cells in FChanges, so that a caller can repaint little. The row callbacks keep raw
 * entity pointers, so Clear or Build must come before any Refresh once the entity is gone.
 */
#include "WTS.Inspector.Model.h"

#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.Math.h"
#include "Common.TimeUtils.h"
#include "General.Manager.h"
#include "Inspector.Tree.h"
#include "LangChanger.Core.h"
#include "WTS.Columns.h"
#include "WTS.KPI.Options.h"
#include "WTS.MetricDefs.h"
#include "WTS.Servers.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace InspectorModelUnit
{
// Looks up a caption in the current language. The text is read as Latin-1, so a caption passed
// here must not hold characters outside that set.
QString T(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Reads the options anew on each call, so a hero built after a change of the limits is judged by
// the new ones without rebuilding the rows.
TWTSKPIBands BandsFor(TWTSKPIScope scope)
{
    return KPIBandsForScope(KPIOptionsManagerInstance().GetOptions().Strip(scope), scope);
}

// The catalogue index of a fixed card key, looked up once per key: the overview asks on every refresh.
int CardIndex(const char* key)
{
    // The hash compares the addresses of the keys, not their characters. Equal literals at two
    // addresses merely get two entries with the same index, but a key in a reused buffer would
    // return the index of an earlier text.
    static auto* indexes = new QHash<const char*, int>(); // the keys are literals of this unit
    auto it = indexes->constFind(key);
    if (it == indexes->constEnd())
        it = indexes->insert(key, KPICardIndexOf(QString::fromLatin1(key)));
    return *it;
}

// Returns the first reading of the card, or null when the list has none. The pointer leads into
// the caller's list and holds only while that list stays unchanged.
const TWTSKPIReading* FindReading(const QList<TWTSKPIReading>& readings, const char* key)
{
    const int card = CardIndex(key);
    for (const TWTSKPIReading& reading : readings)
        if (reading.Card == card)
            return &reading;
    return nullptr;
}

// A missing card, a zero and a negative value all give 0, so callers can print or test the count
// without asking whether the card was there.
int32_t ReadingCount(const QList<TWTSKPIReading>& readings, const char* key)
{
    const TWTSKPIReading* reading = FindReading(readings, key);
    return reading && reading->Value > 0 ? int32_t(RoundHalfEven(reading->Value)) : 0;
}

// Same rule as ReadingCount, but for the figure the card is judged by instead of the one it shows.
// The servers overview takes its number of servers not responding from here.
int32_t ReadingBandCount(const QList<TWTSKPIReading>& readings, const char* key)
{
    const TWTSKPIReading* reading = FindReading(readings, key);
    return reading && reading->BandValue > 0 ? int32_t(RoundHalfEven(reading->BandValue)) : 0;
}

// The size is taken from the first reading alone, which stands for the whole fetch; an empty fetch
// counts as a list of 0.
int32_t ReadingsListSize(const QList<TWTSKPIReading>& readings)
{
    return readings.isEmpty() ? 0 : readings.first().ListSize;
}

// Keeps the newest end of a history: with 100 values and a count of 30, mid(70) leaves the last
// 30. A shorter history is returned whole, without padding.
QList<double> LastValues(const QList<double>& values, int count)
{
    return values.size() <= count ? values : values.mid(values.size() - count);
}

// Two excesses count as equal within a relative 1e-12.
bool SameExcess(double a, double b)
{
    // The tolerance has an absolute floor of 1e-12, which decides while the smaller magnitude is
    // below 1. Above that it grows with the values: near 2000 a difference of up to about 2e-9
    // still counts as equal.
    return std::fabs(a - b) <= std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
}

// The unit written after a range figure: "%" directly, other units after a blank.
QString WithUnit(const QString& figure, const QString& suffix)
{
    // An empty figure stays empty, so a range without a number does not show a lone unit.
    // Otherwise "12" becomes "12%" or "12 MB".
    if (figure.isEmpty() || suffix.isEmpty())
        return figure;
    if (suffix == QLatin1String("%"))
        return figure + suffix;
    return figure + QLatin1Char(' ') + suffix;
}

// A row that shows a list column's quantity: the column's caption, number and chart series from its metric
// row; the inspector writes the number in its own format.
struct TColumnQuantity
{
    QString Caption;
    std::function<double()> Number;
    QString SeriesId;
};

// The column constant is used directly as an index into the metric rows, unchecked, so the table
// must keep the order of the constants. The returned function copies the row's number function but
// holds the entity by pointer, so it must not be called after the entity is gone.
template <class TEntity>
TColumnQuantity ColumnQuantity(const std::vector<TWTSMetricDef<TEntity>>& rows, const TEntity* entity, int column)
{
    const TWTSMetricDef<TEntity>& row = rows[size_t(column)];
    return {T(row.Caption), [entity, number = row.SortNumber] { return number(*entity); }, row.SeriesId};
}

// The planned shape of one overview section. ApplyOverview first collects these plans and compares
// them with the sections on show, which lets it keep the existing rows when the shape is the same.
struct TOverviewSection
{
    TWTSKPIDockSection Kind = TWTSKPIDockSection::kdsAttention;
    QString Caption;
    QList<int> Rows; // reading indexes; -1 for the "and %d more" row
};
} // namespace InspectorModelUnit

using namespace InspectorModelUnit;

// ---- value texts

QString PercentText(double value)
{
    return FormatPercent(value, true, true);
}

// The percent form of the hero card, using the figure format of the KPI cards; the detail rows use
// PercentText instead.
QString FigurePercentText(double value)
{
    return FormatKPIFigure(value) + QLatin1Char('%');
}

// The size options are asked on each call, so a changed unit setting reaches the rows with the
// next Refresh, which compares the new text with the cached one.
QString ByteSizeText(double value, int32_t decimals)
{
    return GeneralManager().GetOptions().SizeText(value, decimals, true);
}

QString RateText(double value)
{
    return GeneralManager().GetOptions().SpeedText(value, true);
}

// Zero and negative counts give an empty text, which RangeHint reports as no value. Rows where a
// real 0 must be visible need another format.
QString CountText(double value)
{
    return value > 0 ? FormatThousands(RoundHalfEven(value)) : QString();
}

QString MillisecondsText(double value)
{
    return value > 0 ? Format(QStringLiteral("%.0f ms"), {value}) : QString();
}

QString FramesPerSecondText(double value)
{
    return value > 0 ? Format(QStringLiteral("%.1f fps"), {value}) : QString();
}

// Only an exact zero is blank. Short queues are fractions, so 0.25 is written as "0.25" and not
// rounded away.
QString QueueLengthText(double value)
{
    return value == 0 ? QString() : Format(QStringLiteral("%.2f"), {value});
}

// Takes milliseconds and leaves out seconds. The day part joins only from one full day on:
// 5,400,000 ms gives 1 hour and 30 minutes, while 90,000,000 ms (25 hours) gives 1 day, 1 hour and
// 0 minutes. Zero or less means unknown and gives an empty text.
QString DurationText(int64_t milliseconds)
{
    if (milliseconds <= 0)
        return QString();
    const TDurationParts parts = MillisecondsToDuration(milliseconds);
    TDurationPartMask mask = dpHours | dpMinutes;
    if (parts.Days >= 1)
        mask |= dpDays;
    return FormatDurationParts(parts, mask, true);
}

QString EncryptionLevelText(uint8_t level)
{
    switch (level)
    {
    case 0:
        return T("None");
    case 1:
        return T("Low");
    case 2:
        return T("Client compatible");
    case 3:
        return T("High");
    case 4:
        return T("FIPS compliant");
    // A level without a name here is shown as its number, so an unexpected value stays visible.
    default:
        return QString::number(level);
    }
}

// A date of zero or less counts as not set and leaves the cell blank instead of showing the start
// of the calendar.
QString InspectorDateText(TDateTime value)
{
    return value > 0 ? EntityDateTimeText(value) : QString();
}

// ---- building machinery

void TInspectorModel::SetOverviewSource(TWTSKPIScope scope, TInspectorFetchReadings fetch)
{
    // Only stores the scope and the source; nothing is fetched until the next Build or overview
    // Refresh.
    FScope = scope;
    FOnFetchReadings = std::move(fetch);
}

void TInspectorModel::Clear()
{
    FSections.clear();
    FReadings.clear();
    // Two empty lists can count as sharing their data. Without this reset, the first empty fetch
    // could be taken for an unchanged one and the card would not get its "No readings yet" text.
    FOverviewApplied = false;
    FChanges.clear();
    FEntity = nullptr;
    FHero = TInspectorHero();
}

// Merges with the last entry only, which is enough because the callers walk sections and rows in
// order. A label change and then a value change of the same row leave one entry with both flags
// set. Row -1 stands for the section's own caption.
void TInspectorModel::NoteChange(int section, int row, bool label, bool value)
{
    if (!FChanges.isEmpty() && FChanges.last().Section == section && FChanges.last().Row == row)
    {
        FChanges.last().Label |= label;
        FChanges.last().Value |= value;
        return;
    }
    FChanges << TInspectorChange{section, row, label, value};
}

// Makes all sections anew, which also starts the minimum, average and maximum of the metric rows
// afresh. The hero comes last for an entity, while for a list ApplyOverview makes rows and hero
// together.
void TInspectorModel::Build(TWTSEntity* entity)
{
    Clear();
    FShortCaptions.clear(); // a build follows a change of language
    FEntity = entity;
    if (auto* process = dynamic_cast<TWTSProcess*>(entity))
        DefineProcess(process);
    else if (auto* user = dynamic_cast<TWTSUser*>(entity))
        DefineUser(user);
    else if (auto* server = dynamic_cast<TWTServer*>(entity))
        DefineServer(server);
    else
    {
        // Reached for null and for an entity of another kind. The pointer is dropped in both
        // cases, so that Refresh takes the overview path and EntityTrend finds nothing to ask.
        FEntity = nullptr;
        FEntityType = FScope == TWTSKPIScope::ksServers ? TEntityType::etServer
                      : FScope == TWTSKPIScope::ksUsers ? TEntityType::etUser
                                                        : TEntityType::etProcess;
        ApplyOverview(FetchReadings());
        return;
    }
    BuildHero();
}

// For an entity the rows are fixed since Build, so the result is irNone or irValues, not irRows.
// The hero is made anew on each call but its changes are not part of the result; a caller has to
// compare the card itself.
TInspectorRefresh TInspectorModel::Refresh()
{
    if (!FEntity)
        return ApplyOverview(FetchReadings());
    BuildHero();
    FChanges.clear();
    TInspectorRefresh result = TInspectorRefresh::irNone;
    for (int s = 0; s < FSections.size(); ++s)
        for (int r = 0; r < FSections[s].Rows.size(); ++r)
        {
            TInspectorRow& row = FSections[s].Rows[r];
            QString text;
            if (row.NumericFunc && row.FormatFunc)
            {
                const double v = row.NumericFunc();
                // The sample is counted before the texts are compared. Otherwise a steady value
                // would be missing from the average just because its text did not change.
                row.Stats.Update(v);
                text = row.FormatFunc(v);
            }
            else if (row.ValueFunc)
                text = row.ValueFunc();
            else
                continue;
            // The shown text decides, not the number: 12.31 and 12.34 are one and the same value
            // in a format with one decimal, and the cell needs no repaint.
            if (text != row.CachedValue)
            {
                row.CachedValue = std::move(text);
                NoteChange(s, r, false, true);
                result = TInspectorRefresh::irValues;
            }
        }
    return result;
}

// The order of the tests matters. Overview rows have no callbacks and must be recognised by their
// reading first; for an entity FReadings is empty after Clear, so its rows fall through to the
// tests below. Indexes outside the model give an empty hint.
QString TInspectorModel::RangeHint(int section, int row) const
{
    if (section < 0 || row < 0 || section >= FSections.size() || row >= FSections[section].Rows.size())
        return QString();
    const TInspectorRow& r = FSections[section].Rows[row];
    if (r.ReadingIndex >= 0 && r.ReadingIndex < FReadings.size())
        return ReadingHint(FReadings[r.ReadingIndex], r.CachedValue);
    // The "and %d more" row ends here: it has neither a reading nor a callback, so its name is all
    // there is to say.
    if (!r.ValueFunc && !r.NumericFunc)
        return r.Name;
    if (r.CachedValue.isEmpty() || r.CachedValue == QLatin1String("-"))
        return JoinNonEmptyLines({r.Name, T("No value reported")});
    if (r.NumericFunc && r.FormatFunc)
    {
        QStringList lines{r.Name, Format(T("Current %s"), {r.CachedValue})};
        // The range is written with the row's own format, so its figures match the cell. It covers
        // the samples taken since the last Build.
        if (!r.Stats.IsEmpty())
            lines << Format(T("Min %s, avg %s, max %s"),
                            {r.FormatFunc(r.Stats.Min), r.FormatFunc(r.Stats.Avg()), r.FormatFunc(r.Stats.Max)});
        return JoinNonEmptyLines(lines);
    }
    return JoinNonEmptyLines({r.Name, r.CachedValue});
}

// Gives back an index instead of a reference, because adding the next section can move the earlier
// ones in memory.
int TInspectorModel::BeginSection(const QString& name)
{
    TInspectorSection section;
    section.Name = name;
    FSections << section;
    return int(FSections.size()) - 1;
}

int TInspectorModel::AppendRow(int section, const QString& name)
{
    TInspectorRow row;
    row.Name = name;
    FSections[section].Rows << row;
    return int(FSections[section].Rows.size()) - 1;
}

void TInspectorModel::AddTextRow(int section, const QString& name, std::function<QString()> valueFunc)
{
    // The reference is taken after the row was added and is not kept beyond this method, since the
    // next append to the section can move the rows.
    TInspectorRow& row = FSections[section].Rows[AppendRow(section, name)];
    row.ValueFunc = std::move(valueFunc);
    row.CachedValue = row.ValueFunc();
}

// Both functions must be set, as they are called at once: the first reading is already part of the
// statistics and the first text is there before any Refresh. An empty metric name makes a row
// without a chart.
void TInspectorModel::AddMetricRow(int section, const QString& name, std::function<double()> numericFunc,
                                   std::function<QString(double)> formatFunc, const QString& metricName)
{
    TInspectorRow& row = FSections[section].Rows[AppendRow(section, name)];
    row.NumericFunc = std::move(numericFunc);
    row.FormatFunc = std::move(formatFunc);
    row.MetricName = metricName;
    const double v = row.NumericFunc();
    row.Stats.Update(v);
    row.CachedValue = row.FormatFunc(v);
}

void TInspectorModel::SetHeroTitle(const QString& title, const QString& subtitle)
{
    FHero.Title = title;
    FHero.Subtitle = subtitle;
}

// The shown value and the judged one are separate: a session's memory is shown in bytes but judged
// by its percentage, so 800 MB can be fine on one server and too much on another. Without a value
// the metric shows "-" and stays unjudged, yet still gets its trend.
void TInspectorModel::AddHeroMetric(const QString& caption, double value, const std::function<QString(double)>& format,
                                    const QString& metricName, const TWTSKPIBands& bands, const char* cardKey,
                                    double bandValue, bool hasValue)
{
    TInspectorMetric metric;
    metric.Caption = caption;
    if (hasValue)
        metric.ValueText = format(value);
    // Also catches a format that returned an empty text, so the metric is not left without a
    // figure.
    if (metric.ValueText.isEmpty())
        metric.ValueText = QStringLiteral("-");
    metric.Verdict = hasValue ? KPIVerdictOf(bands, CardIndex(cardKey), bandValue) : TKPIVerdict::kvUnjudged;
    metric.Trend = EntityTrend(metricName);
    FHero.Metrics << metric;
}

// Returns at most the last TrendLength values of the metric's column, and an empty list when there
// is no name, no series or no such column.
QList<double> TInspectorModel::EntityTrend(const QString& metricName) const
{
    // An entity that was never charted has no series: asking for one would make it.
    if (metricName.isEmpty() || !FEntity || !FEntity->HasSeries())
        return {};
    const TMetricColumn* column = FEntity->Series()->GetColumn(metricName);
    if (!column)
        return {};
    const std::vector<double> tail = column->Tail(TrendLength);
    return QList<double>(tail.begin(), tail.end());
}

// An empty text adds nothing, so callers can pass a field that may be blank, such as a process's
// user name. A count of -1 is passed for pills without a number; 0 is a real count.
void TInspectorModel::AddPill(const QString& text, TInspectorPillKind kind, int32_t count)
{
    if (!text.isEmpty())
        FHero.Pills << TInspectorPill{text, kind, count};
}

// Works on the metrics already added, so it has to run after AddHeroMetric. The figures stay on
// the card and lose only their judgement.
void TInspectorModel::ClearHeroVerdicts()
{
    for (TInspectorMetric& metric : FHero.Metrics)
        metric.Verdict = TKPIVerdict::kvUnjudged;
}

// Starts from an empty hero, because the methods below append metrics and pills; without the reset
// each Refresh would add them once more.
void TInspectorModel::BuildHero()
{
    FHero = TInspectorHero();
    if (auto* process = dynamic_cast<const TWTSProcess*>(FEntity))
        HeroForProcess(process);
    else if (auto* user = dynamic_cast<const TWTSUser*>(FEntity))
        HeroForUser(user);
    else if (auto* server = dynamic_cast<const TWTServer*>(FEntity))
        HeroForServer(server);
}

// Without a source the list is empty, which the overview shows in the same way as a list that has
// no readings yet.
QList<TWTSKPIReading> TInspectorModel::FetchReadings() const
{
    return FOnFetchReadings ? FOnFetchReadings(FScope) : QList<TWTSKPIReading>();
}

// ---- server

void TInspectorModel::DefineServer(TWTServer* s)
{
    FEntityType = TEntityType::etServer;
    // Asks the server for its data on each call instead of holding one reference for the life of
    // the rows, so a row reads whatever data the server has at that moment.
    auto d = [s]() -> const TWTSServerData& { return s->Data(); };
    // A column's quantity; the user-state counts and the sessions show no chart here.
    auto column =
        [this, s](int section, int index, QString (*format)(double), bool charted = true, const char* caption = nullptr)
    {
        // A row that is not charted gets an empty series name, which is what marks it as having no
        // chart to open. A given caption replaces the one of the column.
        TColumnQuantity quantity = ColumnQuantity(ServerMetricDefs(), s, index);
        AddMetricRow(section, caption ? T(caption) : quantity.Caption, std::move(quantity.Number), format,
                     charted ? quantity.SeriesId : QString());
    };
    auto bytes = [](double v) { return ByteSizeText(v); };

    int sec = BeginSection(T("Server"));
    AddTextRow(sec, T("Name"), [s] { return s->ServerNameAndDescription(); });
    column(sec, scUsers, CountText);
    column(sec, scActiveUsers, CountText, false);
    column(sec, scIdleUsers, CountText, false);
    column(sec, scDisconnectedUsers, CountText, false);
    column(sec, scSessions, CountText, false);
    column(sec, scProcesses, CountText);
    // The uptime is in seconds and DurationText wants milliseconds: 93,600 s become 93,600,000 ms,
    // shown as 1 day and 2 hours.
    AddTextRow(sec, T("Uptime"), [d] { return DurationText(RoundHalfEven(d().SystemUptime * 1000)); });

    sec = BeginSection(T("Performance"));
    column(sec, scCPUUsage, PercentText);
    AddMetricRow(
        sec, T("Memory total"), [d] { return double(d().MemoryTotal); }, bytes, QString());
    column(sec, scMemoryUsage, bytes);
    column(sec, scMemoryPercent, PercentText);
    column(sec, scMemoryAvailable, bytes, true, "Memory available");
    column(sec, scPagefilePercent, PercentText);

    sec = BeginSection(T("Disk"));
    column(sec, scDiskFreePercent, PercentText);
    // The data holds megabytes while the size format takes bytes: 512 becomes 536,870,912. The
    // conversion to double comes first, so the product cannot overflow an integer.
    AddMetricRow(
        sec, T("Disk free"), [d] { return double(d().DiskFreeMB) * 1048576.0; }, bytes, QString());
    column(sec, scDiskBusy, PercentText);
    column(sec, scDiskQueue, QueueLengthText);
    column(sec, scDiskRead, RateText);
    column(sec, scDiskWrite, RateText);

    sec = BeginSection(T("Network"));
    column(sec, scRdpReceived, RateText);
    column(sec, scRdpSent, RateText);
    column(sec, scNetworkReceived, RateText);
    column(sec, scNetworkSent, RateText);
    column(sec, scAvgTcpRtt, MillisecondsText);
    column(sec, scAvgOutputFps, FramesPerSecondText);
    column(sec, scAvgInputFps, FramesPerSecondText);
    column(sec, scAvgFrameQuality, PercentText);
    column(sec, scConnectionQuality, PercentText);
}

void TInspectorModel::HeroForServer(const TWTServer* s)
{
    const TWTSServerData& d = s->Data();
    QString subtitle;
    // An unknown uptime leaves the subtitle empty instead of writing "Up" with nothing after it.
    if (d.SystemUptime > 0)
        subtitle = Format(T("Up %s"), {DurationText(RoundHalfEven(d.SystemUptime * 1000))});
    SetHeroTitle(s->DisplayName(), subtitle);
    const TWTSKPIBands bands = BandsFor(TWTSKPIScope::ksServers);
    // A server without current counters shows "-" here. Its CPU field may still hold a number,
    // which would otherwise pass for a measured load.
    AddHeroMetric(T("CPU"), d.CPUUsage, FigurePercentText, QStringLiteral("cpu"), bands, "CPU", d.CPUUsage,
                  s->HasCurrentCounters());
    // A total of 0 means that no memory figures arrived, so the percentage is not shown or judged.
    AddHeroMetric(T("Memory"), d.MemoryUsagePercent, FigurePercentText, QStringLiteral("memory_percent"), bands,
                  "Memory", d.MemoryUsagePercent, d.MemoryTotal != 0);
    // Comes after the metrics because two of the cases take back their verdicts. A pending server
    // gets no state pill, and neither it nor one that does not respond is judged by figures that
    // may be old.
    switch (s->Availability())
    {
    case TServerAvailability::saPending:
        ClearHeroVerdicts();
        break;
    case TServerAvailability::saNotResponding:
        AddPill(T("Not responding"), TInspectorPillKind::ipkBad, -1);
        ClearHeroVerdicts();
        break;
    case TServerAvailability::saOnline:
        if (s->UpdateStatus() == TRetrieveStatus::rsPartialSuccess)
            AddPill(T("Partial data"), TInspectorPillKind::ipkWarn, -1);
        else
            AddPill(T("Online"), TInspectorPillKind::ipkOk, -1);
        break;
    }
    // Without a user list there are no session pills at all, while an empty list still shows
    // "Sessions" with 0.
    if (const TWTSUserList* users = s->CurrentUserList())
    {
        AddPill(T("Sessions"), TInspectorPillKind::ipkAccent, users->Count());
        if (users->CountDisconnected() > 0)
            AddPill(T("Disconnected"), TInspectorPillKind::ipkWarn, users->CountDisconnected());
    }
    // Unlike the sessions, an empty process list adds no pill.
    if (const TWTSProcessList* processes = s->CurrentProcessList(); processes && processes->Count() > 0)
        AddPill(T("Processes"), TInspectorPillKind::ipkNeutral, processes->Count());
}

// ---- session

void TInspectorModel::DefineUser(TWTSUser* u)
{
    // A focused session has its own type here; the overview of the users list uses etUser instead.
    FEntityType = TEntityType::etSession;
    // The readers are lambdas without captures, passed as plain function pointers. The row
    // therefore stores just the session pointer and the reader, and reads the session again on
    // each Refresh.
    auto text = [this, u](int section, const char* caption, QString (*read)(const TWTSUser&))
    { AddTextRow(section, T(caption), [u, read] { return read(*u); }); };
    // For quantities taken straight from the session's data instead of a list column; they have no
    // series name and so no chart.
    auto metric =
        [this, u](int section, const char* caption, double (*read)(const TWTSUserData&), QString (*format)(double))
    {
        AddMetricRow(
            section, T(caption), [u, read] { return read(u->Data()); }, format, QString());
    };
    auto column = [this, u](int section, int index, QString (*format)(double))
    {
        TColumnQuantity quantity = ColumnQuantity(UserMetricDefs(), u, index);
        AddMetricRow(section, quantity.Caption, std::move(quantity.Number), format, quantity.SeriesId);
    };

    int sec = BeginSection(T("Session"));
    text(sec, "User", [](const TWTSUser& x) { return x.Data().UserName; });
    text(sec, "Domain", [](const TWTSUser& x) { return x.Data().DomainName; });
    text(sec, "Session ID", [](const TWTSUser& x) { return QString::number(x.Data().SessionId); });
    text(sec, "Session", [](const TWTSUser& x) { return x.Data().SessionName; });
    // Uses the list's own column text, so the inspector and the list name a state in the same
    // words.
    text(sec, "State", [](const TWTSUser& x) { return x.GetTextForColumn(ucState); });
    text(sec, "Locked", [](const TWTSUser& x) { return x.GetTextForColumn(ucLocked); });
    text(sec, "Server", [](const TWTSUser& x) { return x.ServerNameAndDescription(); });
    text(sec, "Host", [](const TWTSUser& x) { return x.Data().HostName; });
    text(sec, "Farm", [](const TWTSUser& x) { return x.Data().FarmName; });

    sec = BeginSection(T("Client"));
    text(sec, "Client name", [](const TWTSUser& x) { return x.Data().ClientName; });
    text(sec, "Client address", [](const TWTSUser& x) { return x.Data().ClientAddress; });
    text(sec, "Client build", [](const TWTSUser& x) { return x.Data().ClientBuildNumberStr; });
    text(sec, "Client display", [](const TWTSUser& x) { return x.Data().ClientDisplay; });
    text(sec, "Client directory", [](const TWTSUser& x) { return x.Data().ClientDirectory; });
    text(sec, "Work directory", [](const TWTSUser& x) { return x.Data().WorkDirectory; });
    text(sec, "Initial program", [](const TWTSUser& x) { return x.Data().InitialProgram; });

    sec = BeginSection(T("Timing"));
    text(sec, "Logon time", [](const TWTSUser& x) { return InspectorDateText(x.Data().LogonTime); });
    text(sec, "Connect time", [](const TWTSUser& x) { return InspectorDateText(x.Data().ConnectTime); });
    text(sec, "Disconnect time", [](const TWTSUser& x) { return InspectorDateText(x.Data().DisconnectTime); });
    text(sec, "Last input time", [](const TWTSUser& x) { return InspectorDateText(x.Data().LastInputTime); });
    text(sec, "Idle time", [](const TWTSUser& x) { return DurationText(x.IdleTime()); });
    text(sec, "Session duration", [](const TWTSUser& x) { return DurationText(x.SessionDuration()); });
    text(sec, "Connected time", [](const TWTSUser& x) { return DurationText(x.ConnectedTime()); });

    sec = BeginSection(T("Performance"));
    auto bytes = [](double v) { return ByteSizeText(v); };
    column(sec, ucCPUUsage, PercentText);
    column(sec, ucMemoryUsage, bytes);
    column(sec, ucMemoryPercent, PercentText);
    column(sec, ucProcessCount, CountText);
    column(sec, ucHandles, CountText);
    column(sec, ucThreads, CountText);

    sec = BeginSection(T("Remote Desktop"));
    column(sec, ucRdpReceived, RateText);
    column(sec, ucRdpSent, RateText);
    column(sec, ucTcpRtt, MillisecondsText);
    column(sec, ucTcpBandwidth, RateText);
    column(sec, ucOutputFps, FramesPerSecondText);
    column(sec, ucInputFps, FramesPerSecondText);
    column(sec, ucFrameQuality, PercentText);
    column(sec, ucConnectionQuality, PercentText);
    column(sec, ucLossRate, PercentText);
    column(sec, ucRetransmissionRate, PercentText);
    column(sec, ucFecRate, PercentText);
    column(sec, ucSkippedClient, CountText);
    column(sec, ucSkippedNetwork, CountText);
    column(sec, ucSkippedServer, CountText);
    column(sec, ucEncodingTime, MillisecondsText);
    metric(
        sec, "Frames received", [](const TWTSUserData& x) { return double(x.IncomingFrames); }, CountText);
    metric(
        sec, "Frames sent", [](const TWTSUserData& x) { return double(x.OutgoingFrames); }, CountText);
    text(sec, "Encryption level", [](const TWTSUser& x) { return EncryptionLevelText(x.Data().EncryptionLevel); });
}

void TInspectorModel::HeroForUser(const TWTSUser* u)
{
    const TWTSUserData& d = u->Data();
    SetHeroTitle(u->DisplayName(), u->ServerNameAndDescription());
    const TWTSKPIBands bands = BandsFor(TWTSKPIScope::ksUsers);
    // A single session is judged by the limits of the "busiest session" card, so it gets the same
    // verdict here as when it leads the overview.
    AddHeroMetric(T("CPU"), d.CPUUsage, FigurePercentText, QStringLiteral("cpu"), bands, "BusiestSessionCPU",
                  d.CPUUsage, true);
    AddHeroMetric(
        T("Memory"), double(d.MemoryUsage), [](double v) { return ByteSizeText(v, 0); }, QStringLiteral("memory"),
        bands, "BusiestSessionMemory", d.MemoryUsagePercent, true);
    // The state is written as the list shows it, but the colour depends only on whether the
    // session is disconnected.
    AddPill(u->GetTextForColumn(ucState), u->IsDisconnected() ? TInspectorPillKind::ipkWarn : TInspectorPillKind::ipkOk,
            -1);
    AddPill(Format(T("Session %d"), {int64_t(d.SessionId)}), TInspectorPillKind::ipkAccent, -1);
    AddPill(T("Processes"), TInspectorPillKind::ipkNeutral, int32_t(d.CountProcesses));
}

// ---- process

void TInspectorModel::DefineProcess(TWTSProcess* p)
{
    FEntityType = TEntityType::etProcess;
    auto text = [this, p](int section, const char* caption, QString (*read)(const TWTSProcess&))
    { AddTextRow(section, T(caption), [p, read] { return read(*p); }); };
    auto column = [this, p](int section, int index, QString (*format)(double))
    {
        TColumnQuantity quantity = ColumnQuantity(ProcessMetricDefs(), p, index);
        AddMetricRow(section, quantity.Caption, std::move(quantity.Number), format, quantity.SeriesId);
    };
    // A time of zero or less gives an empty text, so a process whose times could not be read shows
    // blank cells instead of zeros.
    auto ticks = [](int64_t value) { return value > 0 ? FormatTicksDuration(value) : QString(); };
    auto bytes = [](double v) { return ByteSizeText(v); };

    int sec = BeginSection(T("Process"));
    text(sec, "Name", [](const TWTSProcess& x) { return x.DisplayName(); });
    text(sec, "PID", [](const TWTSProcess& x) { return QString::number(x.Data().ProcessId); });
    text(sec, "Server", [](const TWTSProcess& x) { return x.GetServerNameAndDescription(); });
    text(sec, "Session ID", [](const TWTSProcess& x) { return QString::number(x.Data().SessionId); });
    text(sec, "User", [](const TWTSProcess& x) { return x.Data().UserName; });
    text(sec, "User SID", [](const TWTSProcess& x) { return x.Data().UserSidString; });

    sec = BeginSection(T("Performance"));
    column(sec, pcCPUUsage, PercentText);
    // The formatter is captured by value because the row outlives this method; a captured
    // reference would dangle at the next Refresh.
    AddTextRow(sec, T("CPU time"), [p, ticks] { return ticks(p->Data().CPUTime); });
    AddTextRow(sec, T("User time"), [p, ticks] { return ticks(p->Data().UserTime); });
    AddTextRow(sec, T("Kernel time"), [p, ticks] { return ticks(p->Data().KernelTime); });
    column(sec, pcMemoryUsage, bytes);
    column(sec, pcMemoryPercent, PercentText);
    AddMetricRow(
        sec, T("Peak memory"), [p] { return double(p->Data().PeakWorkingSetSize); }, bytes, QString());
    column(sec, pcPagefile, bytes);
    AddMetricRow(
        sec, T("Peak pagefile"), [p] { return double(p->Data().PeakPagefileUsage); }, bytes, QString());
    column(sec, pcThreads, CountText);
    column(sec, pcHandles, CountText);
}

void TInspectorModel::HeroForProcess(const TWTSProcess* p)
{
    const TWTSProcessData& d = p->Data();
    SetHeroTitle(p->DisplayName(), p->GetServerNameAndDescription());
    const TWTSKPIBands bands = BandsFor(TWTSKPIScope::ksProcesses);
    // As for sessions, the limits come from the card of the heaviest process, so the focused
    // process and the overview are judged alike.
    AddHeroMetric(T("CPU"), d.CPUUsage, FigurePercentText, QStringLiteral("cpu"), bands, "HeaviestProcessCPU",
                  d.CPUUsage, true);
    AddHeroMetric(
        T("Memory"), double(d.MemoryUsage), [](double v) { return ByteSizeText(v, 0); }, QStringLiteral("memory"),
        bands, "HeaviestProcessMemory", d.MemoryUsagePercent, true);
    AddPill(Format(T("PID %d"), {int64_t(d.ProcessId)}), TInspectorPillKind::ipkAccent, -1);
    AddPill(d.UserName, TInspectorPillKind::ipkNeutral, -1);
    AddPill(Format(T("Session %d"), {int64_t(d.SessionId)}), TInspectorPillKind::ipkNeutral, -1);
    // The count belongs to the session that owns the process, not to the process. It is left out
    // when no owner is known or its count is still 0.
    if (const TWTSUser* owner = p->OwnerSession(); owner && owner->Data().CountProcesses != 0)
        AddPill(T("Processes"), TInspectorPillKind::ipkNeutral, int32_t(owner->Data().CountProcesses));
}

// ---- list overview

QList<int> TInspectorModel::CollectAlerts(const QList<TWTSKPIReading>& readings) const
{
    // Holds indexes into the readings, not copies, so the result is valid only together with the
    // list it was made from.
    QList<int> alerts;
    for (int i = 0; i < readings.size(); ++i)
    {
        const TWTSKPIReading& r = readings[i];
        if ((r.Verdict == TKPIVerdict::kvWarn || r.Verdict == TKPIVerdict::kvBad) && KPICardCanAlert(r.Card))
            alerts << i;
    }
    // The worse verdict goes first, whatever the excess: a bad card with an excess of 0.1 stands
    // before a warning with 2.0. This relies on the numeric order of TKPIVerdict. Within one
    // verdict the larger excess leads, and a difference within rounding noise does not count.
    std::sort(alerts.begin(), alerts.end(),
              [&readings](int a, int b)
              {
                  const TWTSKPIReading& ra = readings[a];
                  const TWTSKPIReading& rb = readings[b];
                  if (ra.Verdict != rb.Verdict)
                      return int(ra.Verdict) > int(rb.Verdict);
                  if (SameExcess(ra.Excess, rb.Excess))
                      return false;
                  return ra.Excess > rb.Excess;
              });
    return alerts;
}

void TInspectorModel::OverviewRowTexts(const QList<TWTSKPIReading>& readings, TWTSKPIDockSection kind, int reading,
                                       int alertCount, QString& name, QString& owner, QString& value) const
{
    name.clear();
    owner.clear();
    value.clear();
    if (reading < 0)
    {
        // With 8 alerts and a limit of 5 this reads "and 3 more". The number is part of the name,
        // so a further alert changes a text but not the number of rows.
        name = Format(T("and %d more"), {int64_t(alertCount - MaxAlertRows)});
        return;
    }
    const TWTSKPIReading& r = readings[reading];
    const TGraphKPICardSnapshot& s = r.Snapshot;
    // Alert rows stay short: caption, subject and value, without the change and the band counts
    // that the card's row in its own section can carry.
    if (kind == TWTSKPIDockSection::kdsAttention)
    {
        name = ShortCaption(r.Card);
        owner = s.SubjectText;
        value = s.ValueText;
        return;
    }
    name = s.Title;
    value = s.ValueText;
    // A card about one particular subject is named by its short caption, since the subject gets a
    // place of its own beside it.
    if (!s.SubjectText.isEmpty())
    {
        name = ShortCaption(r.Card);
        owner = s.SubjectText;
    }
    if (!s.DeltaText.isEmpty())
        value = Format(QStringLiteral("%s %s"), {value, s.DeltaText});
    // The count makes sense only when several things were judged; for a single one the verdict
    // says it all. A value can grow to "87% +2, 3 of 12 over", and cards where higher is better
    // say "under".
    if (r.OverBand > 0 && r.Judged > 1)
        value = Format(KPICardHigherIsBetter(r.Card) ? T("%s, %d of %d under") : T("%s, %d of %d over"),
                       {value, int64_t(r.OverBand), int64_t(r.Judged)});
}

// Filled on demand and emptied by Build, so the captions follow a change of language. The
// reference points into the cache and should be copied before the next lookup, which may move the
// entries.
const QString& TInspectorModel::ShortCaption(int card) const
{
    auto it = FShortCaptions.constFind(card);
    if (it == FShortCaptions.constEnd())
        it = FShortCaptions.insert(card, KPICardShortCaption(card));
    return *it;
}

// Plans the sections first, then compares their shape with the current one. A different shape
// makes blank rows and gives irRows; the same shape keeps the rows and rewrites only texts that
// differ. Changes of the hero are not part of the result.
TInspectorRefresh TInspectorModel::ApplyOverview(const QList<TWTSKPIReading>& readings)
{
    // The cards' cache hands out the same shared list until their next sampling: nothing moved.
    if (FOverviewApplied && readings.isSharedWith(FReadings))
    {
        FChanges.clear();
        return TInspectorRefresh::irNone;
    }
    FOverviewApplied = true;
    FChanges.clear();
    TInspectorRefresh result = TInspectorRefresh::irNone;
    // The result can only rise, from irNone over irValues to irRows, so a later text change cannot
    // hide that the rows were replaced. This needs the enum values to stay in that order.
    auto raise = [&result](TInspectorRefresh to) { result = std::max(result, to); };
    if (readings.isEmpty())
    {
        // Rows have to go from the view only if there were any; a list that stays empty reports
        // nothing.
        if (!FSections.isEmpty())
            raise(TInspectorRefresh::irRows);
        FSections.clear();
        FReadings.clear();
        FHero = TInspectorHero();
        OverviewHero(readings);
        return result;
    }

    const QList<int> alerts = CollectAlerts(readings);
    QList<TOverviewSection> layout;
    {
        TOverviewSection attention;
        attention.Kind = TWTSKPIDockSection::kdsAttention;
        attention.Caption = KPIDockSectionName(TWTSKPIDockSection::kdsAttention);
        // The alerts are an extra view of the readings: the loop below does not leave them out, so
        // a card can stand here and in its own section as well.
        attention.Rows = alerts.mid(0, MaxAlertRows);
        if (alerts.size() > MaxAlertRows)
            attention.Rows << -1;
        if (!attention.Rows.isEmpty())
            layout << attention;
    }
    for (TWTSKPIDockSection kind : KPIDockSectionOrder(FScope == TWTSKPIScope::ksUsers))
    {
        TOverviewSection section;
        section.Kind = kind;
        section.Caption = KPIDockSectionName(kind);
        for (int i = 0; i < readings.size(); ++i)
        {
            const TWTSKPIReading& r = readings[i];
            // A card that hides at zero adds or removes a row when its value reaches or leaves 0,
            // and so changes the shape of the section.
            if (KPICardDockSection(r.Card) == kind && (!KPICardHidesAtZero(r.Card) || r.Value != 0))
                section.Rows << i;
        }
        // The count goes into the caption, as in "Sessions 12", and is not part of the shape
        // compared below, so a new count repaints one caption and leaves the tree alone. A count
        // of 0 leaves the plain name.
        int32_t count = 0;
        if (kind == TWTSKPIDockSection::kdsServers)
            count = ReadingsListSize(readings);
        else if (kind == TWTSKPIDockSection::kdsSessions)
            count = ReadingCount(readings, "TotalSessions");
        if (count > 0)
            section.Caption = Format(QStringLiteral("%s %d"), {section.Caption, int64_t(count)});
        if (!section.Rows.isEmpty())
            layout << section;
    }

    // The shape is the kinds in their order and the number of rows of each. If one card takes the
    // place of another and the number stays the same, the row object is reused and gets the new
    // texts.
    bool same = layout.size() == FSections.size();
    for (int i = 0; same && i < layout.size(); ++i)
        same = layout[i].Kind == FSections[i].Kind && layout[i].Rows.size() == FSections[i].Rows.size();
    if (!same)
    {
        FSections.clear();
        for (const TOverviewSection& section : layout)
        {
            TInspectorSection s;
            s.Kind = section.Kind;
            s.FoldKey = section.Kind == TWTSKPIDockSection::kdsTotals ? TInspectorFoldKey::ifkTotals
                                                                      : TInspectorFoldKey::ifkNone;
            // The new rows are blank on purpose: the comparison below finds their texts different
            // and fills them, so new and kept rows share one path.
            s.Rows.resize(section.Rows.size());
            FSections << s;
        }
        raise(TInspectorRefresh::irRows);
    }

    for (int i = 0; i < layout.size(); ++i)
    {
        TInspectorSection& section = FSections[i];
        if (section.Name != layout[i].Caption)
        {
            section.Name = layout[i].Caption;
            NoteChange(i, -1, true, false);
            raise(TInspectorRefresh::irValues);
        }
        for (int j = 0; j < layout[i].Rows.size(); ++j)
        {
            const int r = layout[i].Rows[j];
            TInspectorRow& row = section.Rows[j];
            // Set even when no text differs, because a hint looks its reading up by this index in
            // the list stored below, and a click uses the metric name. Both must match the new
            // readings.
            row.ReadingIndex = r;
            row.MetricName = r < 0 ? QString() : readings[r].Snapshot.MetricName;
            const TKPIVerdict verdict = r < 0 ? TKPIVerdict::kvUnjudged : readings[r].Verdict;
            QString name, owner, value;
            OverviewRowTexts(readings, section.Kind, r, int(alerts.size()), name, owner, value);
            // A new verdict is reported as a change of the label cell, even when the name and the
            // owner are the same.
            const bool label = row.Name != name || row.Owner != owner || row.Verdict != verdict;
            const bool valueChanged = row.CachedValue != value;
            row.Verdict = verdict;
            if (label)
            {
                row.Name = name;
                row.Owner = owner;
            }
            if (valueChanged)
                row.CachedValue = value;
            if (label || valueChanged)
            {
                NoteChange(i, j, label, valueChanged);
                raise(TInspectorRefresh::irValues);
            }
        }
    }
    // Keeps a shared copy, which is what the test at the top compares with. Changing FReadings in
    // place would detach it, and each later refresh would then do the full work.
    FReadings = readings;
    FHero = TInspectorHero();
    OverviewHero(readings);
    if (result == TInspectorRefresh::irRows)
        FChanges.clear(); // the tree is built anew
    return result;
}

// Whether there is a value is decided by the card's snapshot, but the current line prefers the
// row's text, which can also hold the change and the band count.
QString TInspectorModel::ReadingHint(const TWTSKPIReading& reading, const QString& cachedValue) const
{
    const TGraphKPICardSnapshot& s = reading.Snapshot;
    if (s.ValueText.isEmpty() || s.ValueText == QLatin1String("-"))
        return JoinNonEmptyLines({s.Title, s.SubjectText, T("No value reported")});
    QStringList lines{s.Title, s.SubjectText,
                      Format(T("Current %s"), {cachedValue.isEmpty() ? s.ValueText : cachedValue})};
    // A card without a minimum has no range to show, so the whole line is dropped.
    if (!s.MinText.isEmpty())
        lines << Format(
            T("Min %s, avg %s, max %s"),
            {WithUnit(s.MinText, s.UnitSuffix), WithUnit(s.AvgText, s.UnitSuffix), WithUnit(s.MaxText, s.UnitSuffix)});
    return JoinNonEmptyLines(lines);
}

// Appends to FHero and therefore needs a fresh one, which both branches of ApplyOverview assign
// just before the call.
void TInspectorModel::OverviewHero(const QList<TWTSKPIReading>& readings)
{
    FHero.Title = KPIScopeName(FScope);
    if (readings.isEmpty())
    {
        FHero.Subtitle = T("No readings yet");
        // Both metrics are kept as placeholders, so the card has the same layout before and after
        // the first readings.
        FHero.Metrics << TInspectorMetric{T("CPU max"), QStringLiteral("-"), TKPIVerdict::kvUnjudged, {}}
                      << TInspectorMetric{T("Memory max"), QStringLiteral("-"), TKPIVerdict::kvUnjudged, {}};
        return;
    }
    auto addMetric = [this, &readings](const char* caption, const char* key)
    {
        // A card missing from the readings adds no metric at all, unlike the empty list above with
        // its two placeholders.
        if (const TWTSKPIReading* r = FindReading(readings, key))
            FHero.Metrics << TInspectorMetric{T(caption), r->Snapshot.ValueText, r->Verdict,
                                              LastValues(r->Snapshot.History, TrendLength)};
    };
    // Tells whether a pill is shown with a count of 0. The basic figures of a list are, while
    // pills for a special state appear only when something is in that state.
    enum TPillWhen
    {
        pwAlways,
        pwIfAny
    };
    auto cardPill = [this, &readings](const char* key, TInspectorPillKind kind, TPillWhen when)
    {
        const int32_t count = ReadingCount(readings, key);
        if (when == pwAlways || count > 0)
            AddPill(KPICardPillCaption(CardIndex(key)), kind, count);
    };
    switch (FScope)
    {
    case TWTSKPIScope::ksServers:
    {
        addMetric("CPU max", "BusiestServerCPU");
        addMetric("Memory max", "BusiestServerMemory");
        FHero.Subtitle = Format(T("%d sessions on %d servers"), {int64_t(ReadingCount(readings, "TotalSessions")),
                                                                 int64_t(ReadingsListSize(readings))});
        cardPill("ServersOnline", TInspectorPillKind::ipkOk, pwAlways);
        // The card shows the servers online and keeps those missing in its band value: with 12
        // online and a band value of 2, the pills read 12 and "Not responding" 2.
        if (const int32_t missing = ReadingBandCount(readings, "ServersOnline"); missing > 0)
            AddPill(T("Not responding"), TInspectorPillKind::ipkBad, missing);
        cardPill("ServersFailing", TInspectorPillKind::ipkWarn, pwIfAny);
        cardPill("DisconnectedSessions", TInspectorPillKind::ipkWarn, pwIfAny);
        break;
    }
    case TWTSKPIScope::ksUsers:
        addMetric("CPU max", "BusiestSessionCPU");
        addMetric("Memory max", "BusiestSessionMemory");
        FHero.Subtitle = Format(T("%d users in %d sessions"), {int64_t(ReadingCount(readings, "UniqueUsers")),
                                                               int64_t(ReadingCount(readings, "TotalSessions"))});
        cardPill("ActiveSessions", TInspectorPillKind::ipkOk, pwAlways);
        cardPill("DisconnectedSessions", TInspectorPillKind::ipkWarn, pwIfAny);
        cardPill("PoorQualitySessions", TInspectorPillKind::ipkBad, pwIfAny);
        cardPill("LockedSessions", TInspectorPillKind::ipkNeutral, pwIfAny);
        cardPill("IdleSessions", TInspectorPillKind::ipkNeutral, pwIfAny);
        break;
    case TWTSKPIScope::ksProcesses:
        addMetric("CPU max", "HeaviestProcessCPU");
        addMetric("Memory max", "HeaviestProcessMemory");
        FHero.Subtitle = Format(T("%d images in %d processes"), {int64_t(ReadingCount(readings, "DistinctImages")),
                                                                 int64_t(ReadingCount(readings, "Processes"))});
        cardPill("SessionsRepresented", TInspectorPillKind::ipkAccent, pwAlways);
        cardPill("UsersRepresented", TInspectorPillKind::ipkNeutral, pwAlways);
        cardPill("Handles", TInspectorPillKind::ipkNeutral, pwAlways);
        cardPill("Threads", TInspectorPillKind::ipkNeutral, pwAlways);
        break;
    }
    // False also when no metric was added at all. In both cases the counts gathered above would
    // read as real zeros, so the subtitle is replaced and the pills are removed; the metrics
    // themselves stay.
    const bool anyValue = std::any_of(FHero.Metrics.begin(), FHero.Metrics.end(),
                                      [](const TInspectorMetric& m) { return m.ValueText != QLatin1String("-"); });
    if (!anyValue)
    {
        FHero.Subtitle = T("No readings yet");
        FHero.Pills.clear();
    }
}
