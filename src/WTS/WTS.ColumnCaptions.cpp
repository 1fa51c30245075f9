/*
 * Supplies the main window's lists with their captions and column tables. For the three live
 * lists, captions, column count, right alignment and first-run hiding all derive from the same
 * metric rows, so a change to those rows reaches them together. The log list has no metric rows
 * and states its layout by hand.
 */
#include "WTS.ColumnCaptions.h"

#include "LangChanger.Core.h"
#include "WTS.MetricDefs.h"
#include "WTS.Servers.h"

#include <QList>

namespace WTSColumnCaptions
{
// A live list's columns as its metric rows lay them out.
template <class TEntity>
TColumnListTable MetricColumnTable(const QString& section, QString (*captions)(),
                                   const std::vector<TWTSMetricDef<TEntity>>& rows)
{
    // The captions go in as a function, not as text, so building the table translates nothing.
    return {section, captions, int(rows.size()), MetricColumnsWith(rows, &TWTSMetricDef<TEntity>::RightAligned),
            MetricColumnsWith(rows, &TWTSMetricDef<TEntity>::HiddenByDefault)};
}
} // namespace WTSColumnCaptions

QString DefaultServerColumns()
{
    return MetricColumnCaptions(ServerMetricDefs());
}

QString DefaultUserColumns()
{
    return MetricColumnCaptions(UserMetricDefs());
}

QString DefaultProcessColumns()
{
    return MetricColumnCaptions(ProcessMetricDefs());
}

TColumnListTable ServerColumnTable()
{
    return WTSColumnCaptions::MetricColumnTable(QStringLiteral("Main.Servers.Columns"), DefaultServerColumns,
                                                ServerMetricDefs());
}

TColumnListTable UserColumnTable()
{
    return WTSColumnCaptions::MetricColumnTable(QStringLiteral("Main.Users.Columns"), DefaultUserColumns,
                                                UserMetricDefs());
}

TColumnListTable ProcessColumnTable()
{
    return WTSColumnCaptions::MetricColumnTable(QStringLiteral("Main.Processes.Columns"), DefaultProcessColumns,
                                                ProcessMetricDefs());
}

TColumnListTable LogColumnTable()
{
    // The 4 must match the number of captions in LogColumnCaptions; the empty lists mark no column
    // as right-aligned or hidden.
    return {QStringLiteral("Main.Log.Columns"), LogColumnCaptions, 4, {}, {}};
}

QString LogColumnCaptions()
{
    // Translated as one string, so a translation must keep the four comma-separated parts in this
    // order.
    return TLangChanger::T(QStringLiteral("Time,Level,Category,Message"));
}
