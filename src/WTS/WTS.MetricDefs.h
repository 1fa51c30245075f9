// The quantities of one kind of live entity, one definition each: the list column that shows it (caption,
// cell text, sort key, default layout), the chart series it writes and the filter field that tests it
// (stored index, id, caption, unit, getter). The live list's captions, cell texts, sort order and first-run
// layout, the chart points and the chart catalogue's series ids, the inspector's rows of those quantities,
// the filter catalogue and the filter engine's getters are all read from these rows, so a quantity is
// described once.
#pragma once

#include "Common.AsciiText.h"
#include "Common.Math.h"
#include "Filter.Engine.h"
#include "Graph.TimeSeries.h"
#include "LangChanger.Core.h"
#include "WTS.Entity.h"
#include "WTS.Filter.Fields.Base.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// Whole megabytes of a byte count, rounded half to even (the filter's size fields).
inline int64_t MetricMegabytes(double bytes)
{
    return RoundHalfEven(bytes / 1048576.0);
}

template <class TEntity> struct TWTSMetricDef
{
    using TTextOf = QString (*)(const TEntity&);
    using TNumberOf = double (*)(const TEntity&);
    using TAccess = TFilterFieldAccess<TEntity>;

    // The column: its index, English caption (translated when shown) and cell text, and its default layout:
    // the text on the right, hidden until the user shows it.
    int Column = -1;
    const char* Caption = nullptr;
    TTextOf Text = nullptr;
    bool RightAligned = false;
    bool HiddenByDefault = false;
    // The column's sort key: the number it sorts by, or else the text it sorts by first (ASCII case ignored);
    // neither: the cell text.
    TNumberOf SortNumber = nullptr;
    TTextOf SortText = nullptr;
    // The column's own order, for a number that would read the clock on every comparison: negative, 0 or
    // positive. Null: by the sort key.
    int (*Compare)(const TEntity&, const TEntity&) = nullptr;
    // The metric id of the entity's chart series that takes the sort number at each point; empty: not charted.
    // A point leaves the metric out while the condition, if any, says the number is not current.
    QString SeriesId;
    bool (*ChartedWhen)(const TEntity&) = nullptr;

    // The filter field, when the quantity has one: its index (its identity in stored queries), id, English
    // caption and display unit, unit category, and how the engine reads it.
    int FieldIndex = -1;
    const char* FieldID = nullptr;
    const char* FieldCaption = nullptr;
    const char* FieldUnit = "";
    TFilterUnitCategory FieldCategory = TFilterUnitCategory::fucNone;
    TAccess Field;

    bool HasField() const { return FieldIndex >= 0; }
};

// Builds a table row by row, in column order.
template <class TEntity> class TWTSMetricTable
{
public:
    using TDef = TWTSMetricDef<TEntity>;
    using TAccess = typename TDef::TAccess;

    TWTSMetricTable& Column(int column, const char* caption, typename TDef::TTextOf text)
    {
        TDef def;
        def.Column = column;
        def.Caption = caption;
        def.Text = text;
        FRows.push_back(def);
        return *this;
    }
    TWTSMetricTable& AlignRight()
    {
        FRows.back().RightAligned = true;
        return *this;
    }
    TWTSMetricTable& HideByDefault()
    {
        FRows.back().HiddenByDefault = true;
        return *this;
    }
    TWTSMetricTable& SortByNumber(typename TDef::TNumberOf number)
    {
        FRows.back().SortNumber = number;
        return *this;
    }
    TWTSMetricTable& SortByText(typename TDef::TTextOf text)
    {
        FRows.back().SortText = text;
        return *this;
    }
    TWTSMetricTable& CompareBy(int (*compare)(const TEntity&, const TEntity&))
    {
        FRows.back().Compare = compare;
        return *this;
    }
    TWTSMetricTable& Charted(const QString& seriesId, bool (*when)(const TEntity&) = nullptr)
    {
        FRows.back().SeriesId = seriesId;
        FRows.back().ChartedWhen = when;
        return *this;
    }
    TWTSMetricTable& TextField(int index, const char* id, const char* caption, typename TAccess::TTextGetter get,
                               typename TAccess::TTextGetter alsoTested = nullptr)
    {
        return Field(index, id, caption, "", TFilterUnitCategory::fucNone, TAccess::MakeText(get, alsoTested));
    }
    // A size, time or speed field's getter gives its value in the field's unit; other units are only shown.
    TWTSMetricTable& IntegerField(int index, const char* id, const char* caption, typename TAccess::TIntegerGetter get,
                                  TFilterUnitCategory category = TFilterUnitCategory::fucNone, const char* unit = "")
    {
        return Field(index, id, caption, unit, category, TAccess::MakeInteger(get, NativeUnit(category, unit)));
    }
    TWTSMetricTable& NumberField(int index, const char* id, const char* caption, typename TAccess::TNumberGetter get,
                                 TFilterUnitCategory category = TFilterUnitCategory::fucNone, const char* unit = "")
    {
        return Field(index, id, caption, unit, category, TAccess::MakeNumber(get, NativeUnit(category, unit)));
    }
    TWTSMetricTable& FlagField(int index, const char* id, const char* caption, typename TAccess::TFlagGetter get,
                               typename TAccess::TTextGetter textForOtherTypes)
    {
        return Field(index, id, caption, "", TFilterUnitCategory::fucNone, TAccess::MakeFlag(get, textForOtherTypes));
    }

    std::vector<TDef> Rows() const { return FRows; }

private:
    static QString NativeUnit(TFilterUnitCategory category, const char* unit)
    {
        return category == TFilterUnitCategory::fucNone ? QString() : QString::fromLatin1(unit);
    }
    TWTSMetricTable& Field(int index, const char* id, const char* caption, const char* unit,
                           TFilterUnitCategory category, const TAccess& access)
    {
        TDef& def = FRows.back();
        def.FieldIndex = index;
        def.FieldID = id;
        def.FieldCaption = caption;
        def.FieldUnit = unit;
        def.FieldCategory = category;
        def.Field = access;
        return *this;
    }

    std::vector<TDef> FRows;
};

// The row of a column; null outside the table. The rows are in column order.
template <class TEntity>
const TWTSMetricDef<TEntity>* MetricOfColumn(const std::vector<TWTSMetricDef<TEntity>>& rows, int column)
{
    return column >= 0 && size_t(column) < rows.size() ? &rows[size_t(column)] : nullptr;
}

// The English column captions, comma-separated in column order, each translated on its own.
template <class TEntity> QString MetricColumnCaptions(const std::vector<TWTSMetricDef<TEntity>>& rows)
{
    QStringList captions;
    for (const TWTSMetricDef<TEntity>& def : rows)
        captions.append(TLangChanger::T(QString::fromLatin1(def.Caption)));
    return captions.join(u',');
}

// The columns whose rows have a layout flag set (RightAligned, HiddenByDefault), in column order.
template <class TEntity>
QList<int> MetricColumnsWith(const std::vector<TWTSMetricDef<TEntity>>& rows, bool TWTSMetricDef<TEntity>::*flag)
{
    QList<int> columns;
    for (const TWTSMetricDef<TEntity>& def : rows)
        if (def.*flag)
            columns.append(def.Column);
    return columns;
}

// The filter catalogue's rows, by field index (every index below the count must be defined once).
template <class TEntity>
std::vector<TWTSFilterFieldsProviderBase::TFieldRow> MetricFieldRows(const std::vector<TWTSMetricDef<TEntity>>& rows)
{
    std::vector<TWTSFilterFieldsProviderBase::TFieldRow> fields;
    for (const TWTSMetricDef<TEntity>& def : rows)
        if (def.HasField())
        {
            if (size_t(def.FieldIndex) >= fields.size())
                fields.resize(size_t(def.FieldIndex) + 1);
            fields[size_t(def.FieldIndex)] = {def.FieldID, def.Field.Test, def.FieldCategory, def.FieldCaption,
                                              def.FieldUnit};
        }
    return fields;
}

// The filter engine's getters by field id.
template <class TEntity>
TFilterFieldGetters<TEntity> MetricFieldGetters(const std::vector<TWTSMetricDef<TEntity>>& rows)
{
    TFilterFieldGetters<TEntity> getters;
    for (const TWTSMetricDef<TEntity>& def : rows)
        if (def.HasField())
            getters.Add(def.FieldID, def.Field);
    return getters;
}

// The entity operations a list model asks for, answered from a column's row.
// The cell text; empty outside the table.
template <class TEntity>
QString MetricText(const std::vector<TWTSMetricDef<TEntity>>& rows, const TEntity& entity, int column)
{
    const TWTSMetricDef<TEntity>* metric = MetricOfColumn(rows, column);
    return metric ? metric->Text(entity) : QString();
}

// The raw sort value: the sort number, else the lower-cased sort text (or cell text); none outside the table.
template <class TEntity>
QVariant MetricSortValue(const std::vector<TWTSMetricDef<TEntity>>& rows, const TEntity& entity, int column)
{
    const TWTSMetricDef<TEntity>* metric = MetricOfColumn(rows, column);
    if (!metric)
        return QVariant();
    if (metric->SortNumber)
        return metric->SortNumber(entity);
    return LowerAscii(metric->SortText ? metric->SortText(entity) : metric->Text(entity));
}

template <class TEntity>
bool MetricSortNumber(const std::vector<TWTSMetricDef<TEntity>>& rows, const TEntity& entity, int column, double& value)
{
    const TWTSMetricDef<TEntity>* metric = MetricOfColumn(rows, column);
    if (!metric || !metric->SortNumber)
        return false;
    value = metric->SortNumber(entity);
    return true;
}

template <class TEntity>
bool MetricSortText(const std::vector<TWTSMetricDef<TEntity>>& rows, const TEntity& entity, int column, QString& text)
{
    const TWTSMetricDef<TEntity>* metric = MetricOfColumn(rows, column);
    if (!metric || !metric->SortText)
        return false;
    text = metric->SortText(entity);
    return true;
}

// Two entities by a column's order (its own, its number, its sort text, else its cell text, ASCII case
// ignored), without a tie rule; 0 outside the table.
template <class TEntity>
int MetricCompare(const std::vector<TWTSMetricDef<TEntity>>& rows, const TEntity& a, const TEntity& b, int column)
{
    const TWTSMetricDef<TEntity>* metric = MetricOfColumn(rows, column);
    if (!metric)
        return 0;
    if (metric->Compare)
        return metric->Compare(a, b);
    if (metric->SortNumber)
        return CompareValues(metric->SortNumber(a), metric->SortNumber(b));
    if (metric->SortText)
        return CompareTextAsciiCI(metric->SortText(a), metric->SortText(b));
    return CompareTextAsciiCI(metric->Text(a), metric->Text(b));
}

// One point of the entity's chart series: the sort number of every charted row whose number is current, in
// column order (the same order at every point keeps the series' fast path).
template <class TEntity>
std::vector<TMetricValue> MetricSeriesPoint(const std::vector<TWTSMetricDef<TEntity>>& rows, const TEntity& entity)
{
    std::vector<TMetricValue> point;
    for (const TWTSMetricDef<TEntity>& def : rows)
        if (!def.SeriesId.isEmpty() && (!def.ChartedWhen || def.ChartedWhen(entity)))
            point.emplace_back(def.SeriesId, def.SortNumber(entity));
    return point;
}

// The row that writes a chart series; null for an id no row charts.
template <class TEntity>
const TWTSMetricDef<TEntity>* MetricOfSeries(const std::vector<TWTSMetricDef<TEntity>>& rows, QStringView seriesId)
{
    for (const TWTSMetricDef<TEntity>& def : rows)
        if (!def.SeriesId.isEmpty() && def.SeriesId == seriesId)
            return &def;
    return nullptr;
}
