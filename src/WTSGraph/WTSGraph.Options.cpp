/*
 * Fills, repairs, loads and saves the options of the live lists, and lets the options manager call
 * these steps through its overrides. Each list has two stored keys: the active metric index and a
 * row of 1 and 0 separated by commas, one per metric. The flags are stored by position, so the
 * order of the metric table is part of the saved format. Loading starts from the defaults and does
 * not check the active index; the manager normalises afterwards.
 */
#include "WTSGraph.Options.h"

#include "Settings.Storage.h"
#include "WTSGraph.DataProvider.h"

#include <QStringList>

namespace WTSGraphOptions
{
// The numeric value of a section indexes the per-list arrays, and SetActiveMetrics fills them in
// the order server, user, process, so the section values must follow that order.
constexpr TShellEntitySection Lists[] = {TShellEntitySection::shServers, TShellEntitySection::shUsers,
                                         TShellEntitySection::shProcesses};

// Changing a key name makes loading miss the saved value and keep the default.
QString VisibleKey(TShellEntitySection list)
{
    switch (list)
    {
    case TShellEntitySection::shServers:
        return QStringLiteral("ServerGraphTabs");
    case TShellEntitySection::shUsers:
        return QStringLiteral("UserGraphTabs");
    default:
        return QStringLiteral("ProcessGraphTabs");
    }
}

QString ActiveKey(TShellEntitySection list)
{
    switch (list)
    {
    case TShellEntitySection::shServers:
        return QStringLiteral("ActiveServerGraphMetric");
    case TShellEntitySection::shUsers:
        return QStringLiteral("ActiveUserGraphMetric");
    default:
        return QStringLiteral("ActiveProcessGraphMetric");
    }
}

QList<bool> DefaultFlags(TShellEntitySection list)
{
    QList<bool> flags;
    for (int32_t i = 0; i < GetMetricCount(list); ++i)
        flags.append(GetMetricDef(list, i).DefaultVisible);
    return flags;
}

// Blanks and control characters (code points up to the space) around an item.
QString TrimItem(const QString& item)
{
    // The first loop stops at the end and the second at start, so an item of blanks alone gives an
    // empty text; " 1 " gives "1".
    qsizetype start = 0, end = item.size();
    while (start < end && item[start].unicode() <= 0x20)
        ++start;
    while (end > start && item[end - 1].unicode() <= 0x20)
        --end;
    return item.mid(start, end - start);
}
} // namespace WTSGraphOptions

using namespace WTSGraphOptions;

void WTSGraphOptionsSetDefaults(TWTSGraphOptions& options)
{
    options.SetDefaults();
    // Comes after the record's own defaults so that the metric table decides the tab flags.
    for (TShellEntitySection list : Lists)
        options.GraphVisibleLists[size_t(list)] = DefaultFlags(list);
}

void WTSGraphOptionsNormalize(TWTSGraphOptions& options)
{
    for (TShellEntitySection list : Lists)
    {
        const int32_t count = GetMetricCount(list);
        int32_t& active = options.ActiveGraphMetrics[size_t(list)];
        // With five metrics, 4 stays and 5 becomes -1, which stands for no stored choice.
        if (active < -1 || active >= count)
            active = -1;
        QList<bool>& flags = options.GraphVisibleLists[size_t(list)];
        const QList<bool> defaults = DefaultFlags(list);
        // Missing flags take the default of their own metric: three flags for five metrics get the
        // defaults of metrics 3 and 4. The resize then cuts any surplus.
        while (flags.size() < count)
            flags.append(defaults[flags.size()]);
        flags.resize(count);
    }
}

void WTSGraphOptionsLoad(TWTSGraphOptions& options, ISettingsStorage& storage, const QString& section)
{
    // Must come first, because each read below passes the current value as its fallback.
    WTSGraphOptionsSetDefaults(options);
    options.AutoCheckUsers = storage.ReadBool(section, QStringLiteral("AutoCheckUsers"), options.AutoCheckUsers);
    options.CollectUncheckedUserData =
        storage.ReadBool(section, QStringLiteral("CollectUncheckedUserData"), options.CollectUncheckedUserData);
    options.CollectUncheckedProcessData =
        storage.ReadBool(section, QStringLiteral("CollectUncheckedProcessData"), options.CollectUncheckedProcessData);
    options.GraphTabsMultiLine =
        storage.ReadBool(section, QStringLiteral("GraphTabsMultiLine"), options.GraphTabsMultiLine);
    options.ShowSeriesIcon = storage.ReadBool(section, QStringLiteral("ShowSeriesIcon"), options.ShowSeriesIcon);
    for (TShellEntitySection list : Lists)
    {
        int32_t& active = options.ActiveGraphMetrics[size_t(list)];
        active = storage.ReadInteger(section, ActiveKey(list), active);
        const QString text = storage.ReadString(section, VisibleKey(list), QString());
        // No stored text leaves the default flags in place.
        if (text.isEmpty())
            continue;
        const QStringList items = text.split(u',');
        QList<bool>& flags = options.GraphVisibleLists[size_t(list)];
        // "1,0" for four metrics sets the first two flags and leaves the others at their defaults.
        // Surplus items are ignored, and an item other than 1 turns its tab off.
        for (qsizetype i = 0; i < flags.size() && i < items.size(); ++i)
            flags[i] = TrimItem(items[i]) == u"1";
    }
}

void WTSGraphOptionsSave(const TWTSGraphOptions& options, ISettingsStorage& storage, const QString& section)
{
    storage.WriteBool(section, QStringLiteral("AutoCheckUsers"), options.AutoCheckUsers);
    storage.WriteBool(section, QStringLiteral("CollectUncheckedUserData"), options.CollectUncheckedUserData);
    storage.WriteBool(section, QStringLiteral("CollectUncheckedProcessData"), options.CollectUncheckedProcessData);
    storage.WriteBool(section, QStringLiteral("GraphTabsMultiLine"), options.GraphTabsMultiLine);
    storage.WriteBool(section, QStringLiteral("ShowSeriesIcon"), options.ShowSeriesIcon);
    for (TShellEntitySection list : Lists)
    {
        storage.WriteInteger(section, ActiveKey(list), options.ActiveGraphMetrics[size_t(list)]);
        QStringList items;
        for (bool flag : options.GraphVisibleLists[size_t(list)])
            items.append(flag ? QStringLiteral("1") : QStringLiteral("0"));
        storage.WriteString(section, VisibleKey(list), items.join(u','));
    }
}

void TWTSGraphManager::DoSetDefaults()
{
    WTSGraphOptionsSetDefaults(FOptions);
}

// Normalising has to follow the load, which takes the active index as it was stored.
void TWTSGraphManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    WTSGraphOptionsLoad(FOptions, storage, Section);
    WTSGraphOptionsNormalize(FOptions);
}

void TWTSGraphManager::DoSaveToStorage(ISettingsStorage& storage)
{
    WTSGraphOptionsSave(FOptions, storage, Section);
}

void TWTSGraphManager::DoValidate(TWTSGraphOptions& options)
{
    WTSGraphOptionsNormalize(options);
}

void TWTSGraphManager::SetActiveMetrics(int32_t server, int32_t user, int32_t process)
{
    // Held over both steps, so code that takes the same lock does not see an index before it is
    // normalised.
    std::lock_guard guard(FLock);
    FOptions.ActiveGraphMetrics = {server, user, process};
    WTSGraphOptionsNormalize(FOptions);
}

TWTSGraphManager& WTSGraphManagerInstance()
{
    return TWTSGraphManager::GetInstance();
}
