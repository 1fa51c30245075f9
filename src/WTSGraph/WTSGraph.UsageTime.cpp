/*
 * Turns the checked rows of a live list into a time chart and scales its axes by the kind of
 * metric shown. UpdateFromList picks the titles, has the snapshot adapter copy the recent points
 * of each entity's series, and hands the snapshot to the chart base. RecalculateRanges fixes the
 * time window first and then calls the subclass's RecalculateKindRange, which derives the top of
 * the value axis from that window and installs a matching formatter. Times are in days, so periods
 * in minutes are divided by 1440. CreateGraphForKind chooses the subclass.
 */
#include "WTSGraph.UsageTime.h"

#include "Common.DateTime.h"
#include "General.Manager.h"
#include "General.Options.h"
#include "Graph.Axis.Formatter.h"
#include "Graph.TimeSeries.h"
#include "LangChanger.Core.h"
#include "WTS.LiveListModel.h"
#include "WTS.Processes.h"
#include "WTS.Servers.h"
#include "WTS.Users.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace WTSGraphUsageTime
{
constexpr double MinutesPerDay = 1440.0;

// The tolerance of 1e-12 treats rounding residue as zero, and both infinities count, so the
// negative infinity that ServerMemoryOf returns is caught too. NaN yields false.
bool IsZeroOrInfinite(double value)
{
    return std::abs(value) <= 1e-12 || std::isinf(value);
}

// The total memory of the server an entity belongs to (its own for a server); 0 when unknown.
double ServerMemoryOf(const TWTSEntity& entity)
{
    switch (entity.Kind())
    {
    case TEntityKind::ekServer:
        return double(static_cast<const TWTServer&>(entity).TotalMemory());
    case TEntityKind::ekUser:
        if (const TWTServer* server = static_cast<const TWTSUser&>(entity).ServerObj())
            return double(server->TotalMemory());
        break;
    case TEntityKind::ekProcess:
        if (const TWTServer* server = static_cast<const TWTSProcess&>(entity).ServerObj())
            return double(server->TotalMemory());
        break;
    }
    // Reached when a user or process has no server object. Negative infinity loses every std::max
    // in PopulateSnapshot, so any real total replaces it.
    return -std::numeric_limits<double>::infinity();
}

// A null tree or one without a selection gives an empty set, so no series is marked selected. With
// no argument selectedRows yields one index per fully selected row, in column 0.
std::unordered_set<const TWTSEntity*> SelectedEntities(const QAbstractItemView* tree)
{
    std::unordered_set<const TWTSEntity*> selected;
    const QItemSelectionModel* selection = tree ? tree->selectionModel() : nullptr;
    if (!selection || !selection->hasSelection())
        return selected;
    for (const QModelIndex& index : selection->selectedRows())
        if (const TWTSEntity* entity = TLiveListModel::EntityOf(index))
            selected.insert(entity);
    return selected;
}
} // namespace WTSGraphUsageTime

using namespace WTSGraphUsageTime;

// ---------------------------------------------------------------------------------------------------------------------
// TWTSTreeSnapshotAdapter

std::vector<TWTSEntity*> TWTSTreeSnapshotAdapter::CheckedShownEntities(const TLiveListModel& model)
{
    std::vector<std::pair<int32_t, TWTSEntity*>> rows;
    for (TWTSEntity* entity : model.CheckedEntities())
    {
        // A negative row means the entity has no place in the model's rows at present, so it is
        // left out of the chart.
        const int32_t row = entity->ModelRow();
        if (row >= 0)
            rows.emplace_back(row, entity);
    }
    // Sorting by row makes the series order follow the list instead of the order in which
    // CheckedEntities yields them. Only the row is compared, never the pointer.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TWTSEntity*> entities;
    entities.reserve(rows.size());
    for (const auto& row : rows)
        entities.push_back(row.second);
    return entities;
}

// Refills the snapshot from scratch. The early returns leave FMaxMemTotalValid false, so the
// maximum counts as valid only after a pass over at least one entity.
void TWTSTreeSnapshotAdapter::PopulateSnapshot(TGraphDataSnapshot& snapshot, const TLiveListModel* model,
                                               const QAbstractItemView* tree, TEntityType entityType,
                                               int32_t metricIndex, double timeMin)
{
    snapshot.Clear();
    FMaxMemTotalValid = false;
    if (!model)
        return;
    const std::vector<TWTSEntity*> entities = CheckedShownEntities(*model);
    if (entities.empty())
        return;
    const QString id = MetricIdOf(entityType, metricIndex);
    const std::unordered_set<const TWTSEntity*> selected = SelectedEntities(tree);
    double maxMemory = -std::numeric_limits<double>::infinity();
    for (const TWTSEntity* entity : entities)
    {
        // An entity without a series adds neither a record nor its server's memory to the maximum.
        const TTimeSeries* series = entity->Series();
        if (!series)
            continue;
        TSeriesSnapshot record;
        record.SeriesName = series->Name();
        record.SeriesStyle = entity->SeriesStyle();
        record.IsSelected = selected.count(entity) > 0;
        record.IsVisible = true;
        // When the metric id is empty or the series lacks that column, the record is still added,
        // with its name and style but no points.
        if (const TMetricColumn* column = id.isEmpty() ? nullptr : series->GetColumn(id))
        {
            // The smaller count keeps the index valid for both the times and the values: with 120
            // times and 118 values only indexes 0 to 117 are read.
            const int32_t count = std::min(series->Count(), column->Count());
            int32_t start = timeMin > 0 ? series->FindTimeIndexFrom(timeMin) : 0;
            // A negative index means no sample is recent enough; starting at count makes the loop
            // copy nothing.
            if (start < 0)
                start = count;
            const std::span<const float> values = column->Values();
            TDataPointArray points;
            points.reserve(size_t(std::max(0, count - start)));
            for (int32_t i = start; i < count; ++i)
                points.push_back({series->GetTime(i), double(values[size_t(i)])});
            record.SetPoints(std::move(points));
        }
        record.CalculateStats();
        record.InvalidateScreenPoints();
        snapshot.AddSeriesDirect(std::move(record));
        maxMemory = std::max(maxMemory, ServerMemoryOf(*entity));
    }
    FMaxMemTotal = maxMemory;
    FMaxMemTotalValid = true;
}

// ---------------------------------------------------------------------------------------------------------------------
// TWTSGraphUsageTime

TWTSGraphUsageTime::TWTSGraphUsageTime(QWidget* parent) : TGraphTime(parent)
{
    SetXAxisScrollsWithSeries(true);
}

TWTSGraphUsageTime::~TWTSGraphUsageTime() = default;

// EntityType must be set before this call, because both the column lookup and the adapter resolve
// metricIndex through it. An empty axisYTitle falls back to the column's caption, or to an empty
// title if the model or column is missing.
void TWTSGraphUsageTime::UpdateFromList(const TLiveListModel* model, const QAbstractItemView* tree, int32_t metricIndex,
                                        const QString& axisYTitle)
{
    GraphDataType = metricIndex;
    AxisXTitle = TLangChanger::T(QStringLiteral("Time"));
    if (!axisYTitle.isEmpty())
        AxisYTitle = axisYTitle;
    else
    {
        const int32_t column = MetricColumnOf(EntityType, metricIndex);
        AxisYTitle = model && column >= 0 && column < model->ColumnCount() ? model->Column(column).Caption : QString();
    }
    TGraphDataSnapshot snapshot;
    // One minute more than the shown period is copied, so samples just left of the window are
    // there for the line to enter from. For a 60-minute period the cut is 61/1440, about 0.0424
    // days, before now.
    const double timeMin = SeriesTimeNow() - (TimePeriodMin() + 1) / MinutesPerDay;
    FAdapter.PopulateSnapshot(snapshot, model, tree, EntityType, metricIndex, timeMin);
    Update(snapshot);
}

void TWTSGraphUsageTime::RecalculateRanges()
{
    const double window = TimePeriodMin() / MinutesPerDay;
    // While paused the right edge stays frozen and only the left edge is recomputed, so a changed
    // period still takes effect. An FXMax of 0 means no window has been set yet and starts it at
    // the current time.
    if (Paused())
    {
        if (FXMax == 0)
            FXMax = SeriesTimeNow();
        FXMin = FXMax - window;
    }
    else if (TimeAdvancePending() || FXMax == 0)
    {
        // Running charts move only when an advance is pending; otherwise a recalculation leaves
        // the window where it is.
        FXMax = SeriesTimeNow();
        FXMin = FXMax - window;
    }
    if (FAxisX && FXMin < FXMax)
        FAxisX->SetRange(FXMin, FXMax);
    ClearTimeAdvance();
    FYMin = 0;
    // Must come after the window is set, since RangeMax reads FXMin and FXMax.
    RecalculateKindRange();
}

// Considers only the shown window, so a peak that has scrolled out no longer holds the axis up.
// The fallback is used when the window has no valid statistics.
double TWTSGraphUsageTime::RangeMax(double fallback) const
{
    const TSeriesStats stats = GetStatsInRange(FXMin, FXMax);
    return stats.IsValid ? stats.MaxY : fallback;
}

// The floor replaces only a zero or infinite value; it is not a minimum. With a floor of 10, a
// value of 3 gives 3 and a value of 0 gives 10.
void TWTSGraphUsageTime::ApplyYMax(double value, double floor)
{
    FYMax = IsZeroOrInfinite(value) ? floor : value;
}

void TWTSGraphPercentTime::RecalculateKindRange()
{
    // Without autoscale the axis ends at 100. With it the top is the window's peak, for example
    // 37, and returns to 100 if the peak is 0 or there is no data.
    ApplyYMax(Autoscale ? RangeMax(100) : 100, 100);
    ApplyKindFormatter();
    SetValueFormatType(TValueFormatType::vftPercent);
}

void TWTSGraphPercentTime::ApplyKindFormatter()
{
    if (FAxisY && !dynamic_cast<TPercentFormatter*>(FAxisY->Formatter().get()))
        FAxisY->SetFormatter(std::make_shared<TPercentFormatter>(-1, true));
}

namespace WTSGraphUsageTime
{
// Sizes on the value axis in the user's size format; base 1024 like the tooltip and legend values and
// every other size text of the program.
void ApplySizeFormatter(TAxis* axis, int32_t decimals)
{
    if (!axis)
        return;
    const auto* current = dynamic_cast<TSizeFormatter*>(axis->Formatter().get());
    // The formatter is replaced only when its type or decimals differ, so repeated recalculations
    // keep the current object.
    if (!current || current->Decimals() != decimals)
        axis->SetFormatter(std::make_shared<TSizeFormatter>(TSizeUnit::suAuto, decimals, true));
}

void ApplySizeFormat(TGraphTime& chart)
{
    const TGeneralOptions general = GeneralManager().GetOptions();
    chart.SizeDecimals = PresetDecimals(general.SizeFormat);
    chart.SizeMaxUnitIndex = PresetMaxExponent(general.SizeFormat);
}
} // namespace WTSGraphUsageTime

void TWTSGraphMemoryTime::RecalculateKindRange()
{
    // Without autoscale the top is the largest server memory among the charted entities, so usage
    // reads against capacity. If that is zero or infinite, the window's peak is used as with
    // autoscale.
    double top = Autoscale ? 0 : MaxMemTotal();
    if (Autoscale || IsZeroOrInfinite(top))
        top = RangeMax(10);
    ApplyYMax(top, 10);
    ApplySizeFormat(*this);
    ApplyKindFormatter();
    SetValueFormatType(TValueFormatType::vftSize);
}

void TWTSGraphMemoryTime::ApplyKindFormatter()
{
    ApplySizeFormatter(FAxisY.get(), PresetDecimals(GeneralManager().GetOptions().SizeFormat));
}

// Unlike the memory chart, this one has no fixed capacity to scale to, so it follows the window's
// peak whatever Autoscale says.
void TWTSGraphSizeTime::RecalculateKindRange()
{
    ApplyYMax(RangeMax(10), 10);
    ApplySizeFormat(*this);
    ApplyKindFormatter();
    SetValueFormatType(TValueFormatType::vftSize);
}

void TWTSGraphSizeTime::ApplyKindFormatter()
{
    ApplySizeFormatter(FAxisY.get(), PresetDecimals(GeneralManager().GetOptions().SizeFormat));
}

void TWTSGraphSpeedTime::RecalculateKindRange()
{
    ApplyYMax(RangeMax(10), 10);
    const TGeneralOptions general = GeneralManager().GetOptions();
    // These fields must be set before ApplyKindFormatter, which compares the current formatter
    // with SpeedInBits and builds the new one from it.
    SpeedInBits = general.SpeedUnit == TSpeedUnit::suBits;
    SpeedDecimals = PresetDecimals(general.SpeedFormat);
    SpeedMaxUnitIndex = PresetMaxExponent(general.SpeedFormat);
    ApplyKindFormatter();
    SetValueFormatType(TValueFormatType::vftSpeed);
}

void TWTSGraphSpeedTime::ApplyKindFormatter()
{
    if (!FAxisY)
        return;
    const auto* current = dynamic_cast<TSpeedFormatter*>(FAxisY->Formatter().get());
    const int32_t decimals = PresetDecimals(GeneralManager().GetOptions().SpeedFormat);
    if (!current || current->UseBits() != SpeedInBits || current->Decimals() != decimals)
        FAxisY->SetFormatter(std::make_shared<TSpeedFormatter>(TSizeUnit::suAuto, decimals, SpeedInBits));
}

void TWTSGraphCountTime::RecalculateKindRange()
{
    // Here 10 is a true minimum: a peak of 3 gives a top of 10, a peak of 25 gives 25.
    ApplyYMax(std::max(RangeMax(10), 10.0), 10);
    ApplyKindFormatter();
}

void TWTSGraphCountTime::ApplyKindFormatter()
{
    if (!FAxisY)
        return;
    if (!dynamic_cast<TIntegerFormatter*>(FAxisY->Formatter().get()))
        FAxisY->SetFormatter(std::make_shared<TIntegerFormatter>(false));
    // The integer locator goes with the integer formatter, since ticks at fractions would show
    // rounded or repeated labels.
    if (!dynamic_cast<TIntegerLocator*>(FAxisY->Locator().get()))
        FAxisY->SetLocator(std::make_shared<TIntegerLocator>());
}

TWTSGraphUsageTime* CreateGraphForKind(TWTSGraphKind kind, QWidget* parent, TEntityType entityType)
{
    TWTSGraphUsageTime* chart = nullptr;
    switch (kind)
    {
    case TWTSGraphKind::gkMemory:
        chart = new TWTSGraphMemoryTime(parent);
        break;
    case TWTSGraphKind::gkSize:
        chart = new TWTSGraphSizeTime(parent);
        break;
    case TWTSGraphKind::gkSpeed:
        chart = new TWTSGraphSpeedTime(parent);
        break;
    case TWTSGraphKind::gkCount:
        chart = new TWTSGraphCountTime(parent);
        break;
    // Any kind not listed above, percent included, gets the percent chart, so the result is never
    // null. A non-null parent owns the chart under Qt's rules.
    default:
        chart = new TWTSGraphPercentTime(parent);
        break;
    }
    chart->EntityType = entityType;
    return chart;
}
