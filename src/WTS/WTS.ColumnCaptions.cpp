#include "WTS.ColumnCaptions.h"

#include "LangChanger.Core.h"
#include "WTS.MetricDefs.h"
#include "WTS.Servers.h"

#include <QList>

namespace WTSColumnCaptions
{
QList<int> Range(int first, int last)
{
    QList<int> result;
    for (int i = first; i <= last; ++i)
        result.append(i);
    return result;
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
    using WTSColumnCaptions::Range;
    return {QStringLiteral("Main.Servers.Columns"), DefaultServerColumns, 28, Range(1, 26),
            QList<int>{2, 4, 8, 9, 12, 14, 19, 20, 21, 22, 23, 24, 25, 26}};
}

TColumnListTable UserColumnTable()
{
    using WTSColumnCaptions::Range;
    return {QStringLiteral("Main.Users.Columns"), DefaultUserColumns, 44,
            QList<int>{2, 3, 4, 5, 6} + Range(12, 18) + QList<int>{21} + Range(26, 39),
            QList<int>{1, 6, 7, 10, 11, 13, 14, 15, 22, 23, 24, 25, 29, 30} + Range(32, 37)};
}

TColumnListTable ProcessColumnTable()
{
    using WTSColumnCaptions::Range;
    return {QStringLiteral("Main.Processes.Columns"), DefaultProcessColumns, 15, QList<int>{1, 3} + Range(6, 14),
            QList<int>{5, 7, 10, 12}};
}

TColumnListTable LogColumnTable()
{
    return {QStringLiteral("Main.Log.Columns"), LogColumnCaptions, 4, {}, {}};
}

QString LogColumnCaptions()
{
    return TLangChanger::T(QStringLiteral("Time,Level,Category,Message"));
}
