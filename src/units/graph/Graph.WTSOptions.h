// The chart options of the live lists: behaviour flags the live view and its options page use, and
// per list the shown chart tabs and the last shown one. The metric tables that give the lists their
// length and defaults belong to the live-view charts (WTSGraph), which fill and check this record.
#pragma once

#include <QList>

#include <array>
#include <cstdint>

// The three entity lists of the live view, in the order of the main window's sections.
enum class TShellEntitySection : uint8_t
{
    shServers,
    shUsers,
    shProcesses
};

struct TWTSGraphOptions
{
    bool AutoCheckUsers = false;              // new session rows are checked
    bool CollectUncheckedUserData = false;    // unchecked sessions record their series too
    bool CollectUncheckedProcessData = false; // unchecked processes too
    bool GraphTabsMultiLine = false;
    bool ShowSeriesIcon = true;
    // Per list, one flag per metric of its table: the chart tab is shown.
    std::array<QList<bool>, 3> GraphVisibleLists;
    // Per list, the metric index of the chart tab last shown, -1 for none.
    std::array<int32_t, 3> ActiveGraphMetrics{-1, -1, -1};

    // The flags above at their defaults; the visibility lists empty until the catalogue fills them.
    void SetDefaults() { *this = TWTSGraphOptions(); }
    bool GraphVisible(TShellEntitySection list, int32_t index) const
    {
        const QList<bool>& flags = GraphVisibleLists[size_t(list)];
        return index >= 0 && index < flags.size() && flags[index];
    }
    void SetGraphVisible(TShellEntitySection list, int32_t index, bool value)
    {
        QList<bool>& flags = GraphVisibleLists[size_t(list)];
        if (index >= 0 && index < flags.size())
            flags[index] = value;
    }
    int32_t ActiveGraphMetric(TShellEntitySection list) const { return ActiveGraphMetrics[size_t(list)]; }
    void SetActiveGraphMetric(TShellEntitySection list, int32_t value) { ActiveGraphMetrics[size_t(list)] = value; }
    bool operator==(const TWTSGraphOptions&) const = default;
};
