// The live-view metric charts: a time chart that fills its snapshot from the checked, shown rows of
// a live list (one series per row, in the list's order), and one kind per value kind of the metric
// catalogue that picks the value range and the value-axis formatter.
#pragma once

#include "Graph.Time.h"
#include "WTSGraph.DataProvider.h"

#include <limits>
#include <vector>

class QAbstractItemView;
class TLiveListModel;
class TWTSEntity;

// Turns the checked rows a live list shows into series snapshots.
class TWTSTreeSnapshotAdapter
{
public:
    // The entities to chart: checked and shown by the model (not filtered out), in the list's row
    // order. Reads the model's list of checked entities, so the cost is a sort of the checked ones,
    // whatever the size of the list.
    static std::vector<TWTSEntity*> CheckedShownEntities(const TLiveListModel& model);

    // Clears the snapshot, then adds one series per checked, shown entity with a time series: its
    // points of the metric from timeMin on (all when timeMin <= 0), selected as the tree's selection
    // says. The tree may be null (nothing selected), the model too (an empty snapshot).
    void PopulateSnapshot(TGraphDataSnapshot& snapshot, const TLiveListModel* model, const QAbstractItemView* tree,
                          TEntityType entityType, int32_t metricIndex, double timeMin);
    // The largest total memory of the servers of the rows last charted; -inf when not known.
    double MaxMemTotal() const { return FMaxMemTotalValid ? FMaxMemTotal : -std::numeric_limits<double>::infinity(); }

private:
    double FMaxMemTotal = 0;
    bool FMaxMemTotalValid = false;
};

class TWTSGraphUsageTime : public TGraphTime
{
    Q_OBJECT

public:
    explicit TWTSGraphUsageTime(QWidget* parent = nullptr);
    ~TWTSGraphUsageTime() override;

    TEntityType EntityType = TEntityType::etServer;
    double MaxMemTotal() const { return FAdapter.MaxMemTotal(); }

    // Refills the chart from the list: the metric's series of every checked, shown row over the
    // window plus one minute, so lines enter the plot from its left edge. An empty title takes the
    // caption of the metric's column.
    void UpdateFromList(const TLiveListModel* model, const QAbstractItemView* tree, int32_t metricIndex,
                        const QString& axisYTitle = QString());

protected:
    void RecalculateRanges() override;
    // The largest value of the visible series between XMin and XMax, or the fallback.
    double RangeMax(double fallback) const;
    // YMax = value, or the floor when the value is zero or infinite.
    void ApplyYMax(double value, double floor);
    virtual void RecalculateKindRange() = 0;
    virtual void ApplyKindFormatter() = 0;

private:
    TWTSTreeSnapshotAdapter FAdapter;
};

#define KORVANE_WTS_GRAPH_KIND(Name)                                                                                   \
    class Name : public TWTSGraphUsageTime /* NOLINT(bugprone-macro-parentheses): a class name */                      \
    {                                                                                                                  \
    public:                                                                                                            \
        using TWTSGraphUsageTime::TWTSGraphUsageTime;                                                                  \
                                                                                                                       \
    protected:                                                                                                         \
        void RecalculateKindRange() override;                                                                          \
        void ApplyKindFormatter() override;                                                                            \
    };

KORVANE_WTS_GRAPH_KIND(TWTSGraphPercentTime)
KORVANE_WTS_GRAPH_KIND(TWTSGraphMemoryTime)
KORVANE_WTS_GRAPH_KIND(TWTSGraphSizeTime)
KORVANE_WTS_GRAPH_KIND(TWTSGraphSpeedTime)
KORVANE_WTS_GRAPH_KIND(TWTSGraphCountTime)
#undef KORVANE_WTS_GRAPH_KIND

// A new chart of the class for the kind (any unknown kind gives a percent chart).
TWTSGraphUsageTime* CreateGraphForKind(TWTSGraphKind kind, QWidget* parent, TEntityType entityType);
