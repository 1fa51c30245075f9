// The chart area under each of the three live lists: per list a strip of tabs, one per chosen metric,
// with the live chart of the selected tab below it, the chart and tab menus, and what the chart
// commands of the main window do. It refreshes the showing charts shortly after new data (at most
// once per refresh delay, however often data arrives), scrolls them with one section ticker, and
// keeps the choice of charts in the live-chart options.
#pragma once

#include "Graph.Options.h"
#include "Graph.SectionTicker.h"
#include "WTSGraph.DataProvider.h"
#include "WTSGraph.RefreshThrottle.h"
#include "WTSGraph.UsageTime.h"

#include <QList>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTabBar;
class QTimer;
class QWidget;
class QAbstractItemView;
class TLiveListModel;

// The main window's chart actions the controller gives meaning to.
struct TWTSGraphActions
{
    QAction* Autoscale = nullptr;
    QAction* ShowXGrid = nullptr;
    QAction* ShowYGrid = nullptr;
    QAction* ShowXAxisName = nullptr;
    QAction* ShowYAxisName = nullptr;
    QAction* LegendShowCurrent = nullptr;
    QAction* LegendShowMin = nullptr;
    QAction* LegendShowMax = nullptr;
    QAction* LegendShowAvg = nullptr;
    QAction* Pause = nullptr;
    QAction* ShowSeriesMarkers = nullptr;
    QAction* ShowSeriesFill = nullptr;
    QAction* CopyToClipboard = nullptr;
    QAction* ExportToFile = nullptr;
    std::array<QAction*, 3> ToggleGraph{}; // shows or hides a section's chart pane
};

// The chart part of one live section.
struct TGraphSection
{
    QTabBar* Tab = nullptr;
    QAbstractItemView* Tree = nullptr;
    const TLiveListModel* Model = nullptr;
    QWidget* Card = nullptr; // the section's page; its charts show only while it is the current one
    QWidget* Pane = nullptr; // holds the tabs and the chart
    QMenu* GraphsMenu = nullptr;
    QMenu* ButtonMenu = nullptr;
    TWTSGraphUsageTime* Graph = nullptr;
    QList<int32_t> TabToMetric;
};

class TWTSGraphUIController : public QObject
{
    Q_OBJECT

public:
    // The menus named are the "Time range", legend "Position" and "Tooltip" submenus of the main menu
    // and of the chart context menu; the timer is the one-shot refresh timer the controller drives.
    TWTSGraphUIController(QWidget* form, QMenu* graphPopupMenu, QTimer* graphUpdateTimer, QMenu* mnTimeWindow,
                          QMenu* pmTimeWindow, QMenu* mnLegendPosition, QMenu* pmLegendPosition, QMenu* mnTooltipMode,
                          QMenu* pmTooltipMode, const TWTSGraphActions& actions);
    ~TWTSGraphUIController() override;

    // The pane gets the tab strip at its top and the chart below it.
    void AddSection(TShellEntitySection kind, QAbstractItemView* tree, const TLiveListModel* model, QWidget* card,
                    QWidget* pane, QMenu* graphsMenu);
    QMenu* GraphsMenuFor(TShellEntitySection kind) const { return Section(kind).ButtonMenu; }
    QTabBar* TabFor(TShellEntitySection kind) const { return Section(kind).Tab; }
    void Initialize();
    void ApplyGraphSettingsToAll();

    void HandleDataArrived();
    void HandleTreeRepaintGraph();
    void HandleSectionChanged();
    void InvalidateGraphData();
    void HandleGraphSettingsChanged(const TGraphOptionsTime& options);
    void HandlePreferencesChanged();
    // The refresh: the update timer's tick.
    void OnTimer();
    void UpdateTickerActivity();

    bool ShowMetric(TEntityType entity, const QString& metric);
    TWTSGraphUsageTime* GetActiveGraph() const;
    void HandleGraphToggleAction(QAction* action);
    void HandlePauseAction();
    void CopyToClipboard();
    void ExportToFile();
    void LocalizeGraphTabs();
    void SaveActiveGraphMetrics();
    void GraphPopupMenuPopup() { RebuildChartMenus(); }
    void RebuildSectionMenus();

    TWTSGraphUsageTime* GraphServers() const { return Section(TShellEntitySection::shServers).Graph; }
    TWTSGraphUsageTime* GraphUsers() const { return Section(TShellEntitySection::shUsers).Graph; }
    TWTSGraphUsageTime* GraphProcesses() const { return Section(TShellEntitySection::shProcesses).Graph; }
    const TGraphSection& Section(TShellEntitySection kind) const { return FSections[size_t(kind)]; }
    const TGraphSection& GetSection(TShellEntitySection kind) const { return Section(kind); }
    TGraphSectionTicker& Ticker() { return *FTicker; }
    bool Paused() const { return FGraphPaused; }
    bool DataDirty() const { return FGraphDataDirty; }
    const TGraphRefreshThrottle& Throttle() const { return FThrottle; }
    // How many chart refreshes ran (tests and measurements).
    int64_t RefreshCount() const { return FRefreshCount; }
    // The menu of the three tab strips, filled each time it opens.
    QMenu* TabsMenu() const { return FGraphTabsMenu; }
    void FillTabsMenu(TShellEntitySection kind);
    void FillButtonMenu(TShellEntitySection kind);

    // Whether the main window is minimized (the charts then rest); the form's own state when unset.
    std::function<bool()> IsMinimized;

private:
    TGraphSection& Section(TShellEntitySection kind) { return FSections[size_t(kind)]; }
    bool SectionChartShowing(const TGraphSection& section) const;
    bool FormMinimized() const;
    void ArmRefresh();
    void RebuildGraphTabs();
    void ApplyMultiLine();
    void CreateSectionChart(TShellEntitySection kind, int32_t metric);
    void FreeSectionChart(TGraphSection& section);
    void RecreateSectionChart(TShellEntitySection kind, int32_t metric);
    void TabGraphChange(TShellEntitySection kind, int index);
    void TimePeriodChanged(int32_t minutes);
    QString MetricCaption(TShellEntitySection kind, int32_t metric) const;
    void ApplyAndPersistGraphOptions(const TGraphOptionsTime& options);
    void ApplyAndPersistListOptions(const TWTSGraphOptions& options);
    void SyncGraphActions();
    void RebuildChartMenus();
    void FillChartList(QMenu* menu, TShellEntitySection kind);
    void FillSectionMenu(QMenu* menu, TShellEntitySection kind, bool hideItem);

    QWidget* FForm;
    bool FGraphPaused = false;
    bool FGraphDataDirty = false;
    bool FNeedGraphTimeAdvance = false;
    QMenu* FGraphTabsMenu = nullptr;
    std::array<TGraphSection, 3> FSections{};
    QPointer<QMenu> FGraphPopupMenu;
    QPointer<QTimer> FGraphUpdateTimer;
    std::unique_ptr<TGraphSectionTicker> FTicker;
    QMenu* FmnGraphTimeWindow;
    QMenu* FpmGraphTimeWindow;
    QMenu* FmnGraphLegendPosition;
    QMenu* FpmGraphLegendPosition;
    QMenu* FmnGraphTooltipMode;
    QMenu* FpmGraphTooltipMode;
    TWTSGraphActions FActions;
    TGraphRefreshThrottle FThrottle;
    int64_t FRefreshCount = 0;
    TShellEntitySection FTabsMenuSection = TShellEntitySection::shServers;
};
