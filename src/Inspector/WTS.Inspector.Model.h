// The data behind one inspector frame: for the focused server, session or process the property rows in
// sections and a hero record (title, subtitle, headline metrics with trends, pills); with nothing focused
// an overview of the whole list built from its summary-card readings. Rows keep closures over the live
// entity, so a refresh re-reads the same entity and reports only whether a shown text changed.
// Main thread only; the model never touches a control.
#pragma once

#include "Inspector.Types.h"
#include "WTS.Entity.h"
#include "WTS.KPI.h"
#include "WTSGraph.DataProvider.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

enum class TInspectorRefresh
{
    irNone,
    irValues,
    irRows
};

enum class TInspectorPillKind
{
    ipkNeutral,
    ipkOk,
    ipkWarn,
    ipkBad,
    ipkAccent
};

struct TInspectorPill
{
    QString Text;
    TInspectorPillKind Kind = TInspectorPillKind::ipkNeutral;
    int32_t Count = -1; // -1: no number
};

struct TInspectorMetric
{
    QString Caption;
    QString ValueText; // "-": no value
    TKPIVerdict Verdict = TKPIVerdict::kvUnjudged;
    QList<double> Trend; // oldest first, at most 90
};

struct TInspectorHero
{
    QString Title;
    QString Subtitle;
    QList<TInspectorMetric> Metrics;
    QList<TInspectorPill> Pills;
};

struct TInspectorRow
{
    QString Name;
    QString Owner; // overview rows: whom the reading is about
    std::function<QString()> ValueFunc;
    std::function<double()> NumericFunc;
    std::function<QString(double)> FormatFunc;
    QString MetricName;
    TRunningStats Stats;
    QString CachedValue;
    TKPIVerdict Verdict = TKPIVerdict::kvUnjudged;
    int32_t ReadingIndex = -1;
};

struct TInspectorSection
{
    QString Name;
    QList<TInspectorRow> Rows;
    TWTSKPIDockSection Kind = TWTSKPIDockSection::kdsAttention;
    TInspectorFoldKey FoldKey = TInspectorFoldKey::ifkNone;
};

// One shown text that the last refresh changed: a section's caption (Row -1) or a row's label (name, owner,
// mark) or value. The frame repaints these cells alone.
struct TInspectorChange
{
    int32_t Section = 0;
    int32_t Row = -1;
    bool Label = false;
    bool Value = false;
};

using TInspectorFetchReadings = std::function<QList<TWTSKPIReading>(TWTSKPIScope scope)>;

class TWTServer;
class TWTSUser;
class TWTSProcess;

class TInspectorModel
{
public:
    // The most trend values a hero metric keeps.
    static constexpr int TrendLength = 90;
    // The most alert rows of the overview before "and %d more".
    static constexpr int MaxAlertRows = 5;

    void SetOverviewSource(TWTSKPIScope scope, TInspectorFetchReadings fetch);
    // Rebuilds everything for a subject; null builds the list overview.
    void Build(TWTSEntity* entity);
    void Clear();
    // Re-reads the values; an entity model never answers irRows.
    TInspectorRefresh Refresh();
    // The cells that the last Refresh or ApplyOverview changed (none when it answered irNone or irRows).
    const QList<TInspectorChange>& Changes() const { return FChanges; }
    // The multi-line hint of a row; empty for indexes out of range.
    QString RangeHint(int section, int row) const;
    // The overview from these readings (what Build and Refresh do without a subject).
    TInspectorRefresh ApplyOverview(const QList<TWTSKPIReading>& readings);

    const QList<TInspectorSection>& Sections() const { return FSections; }
    const TInspectorHero& Hero() const { return FHero; }
    TEntityType EntityType() const { return FEntityType; }
    TWTSEntity* Entity() const { return FEntity; }
    TWTSKPIScope Scope() const { return FScope; }
    const QList<TWTSKPIReading>& Readings() const { return FReadings; }

private:
    int BeginSection(const QString& name);
    int AppendRow(int section, const QString& name);
    void AddTextRow(int section, const QString& name, std::function<QString()> valueFunc);
    void AddMetricRow(int section, const QString& name, std::function<double()> numericFunc,
                      std::function<QString(double)> formatFunc, const QString& metricName);
    void SetHeroTitle(const QString& title, const QString& subtitle);
    void AddHeroMetric(const QString& caption, double value, const std::function<QString(double)>& format,
                       const QString& metricName, const TWTSKPIBands& bands, const char* cardKey, double bandValue,
                       bool hasValue);
    QList<double> EntityTrend(const QString& metricName) const;
    void AddPill(const QString& text, TInspectorPillKind kind, int32_t count);
    void ClearHeroVerdicts();
    void BuildHero();
    QList<TWTSKPIReading> FetchReadings() const;

    void DefineServer(TWTServer* server);
    void HeroForServer(const TWTServer* server);
    void DefineUser(TWTSUser* user);
    void HeroForUser(const TWTSUser* user);
    void DefineProcess(TWTSProcess* process);
    void HeroForProcess(const TWTSProcess* process);

    void NoteChange(int section, int row, bool label, bool value);

    QList<int> CollectAlerts(const QList<TWTSKPIReading>& readings) const;
    void OverviewRowTexts(const QList<TWTSKPIReading>& readings, TWTSKPIDockSection kind, int reading, int alertCount,
                          QString& name, QString& owner, QString& value) const;
    void OverviewHero(const QList<TWTSKPIReading>& readings);
    // The card's short caption in the current language, kept until the next Build.
    const QString& ShortCaption(int card) const;
    QString ReadingHint(const TWTSKPIReading& reading, const QString& cachedValue) const;

    QList<TInspectorSection> FSections;
    TInspectorHero FHero;
    TEntityType FEntityType = TEntityType::etServer;
    TWTSEntity* FEntity = nullptr; // not owned
    TWTSKPIScope FScope = TWTSKPIScope::ksServers;
    QList<TWTSKPIReading> FReadings;
    // The overview was built from FReadings: the same shared list again changes nothing.
    bool FOverviewApplied = false;
    QList<TInspectorChange> FChanges;
    TInspectorFetchReadings FOnFetchReadings;
    mutable QHash<int, QString> FShortCaptions;
};

// Value texts of the rows; "empty" for zero or missing values.
QString PercentText(double value);
QString FigurePercentText(double value);
// Bytes in the user's size format; decimals -1 takes the format's own, 0 forces none. Empty at 0 or less.
QString ByteSizeText(double value, int32_t decimals = -1);
QString RateText(double value);
QString CountText(double value);
QString MillisecondsText(double value);
QString FramesPerSecondText(double value);
QString QueueLengthText(double value);
// Compact days (when any), hours and minutes of milliseconds ("3d4h5m", "0h7m"); empty at 0 or less.
QString DurationText(int64_t milliseconds);
QString EncryptionLevelText(uint8_t level);
QString InspectorDateText(TDateTime value);
