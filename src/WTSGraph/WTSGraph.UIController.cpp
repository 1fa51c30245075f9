/*
 * Gives each live list a tab bar and at most one chart, the one for the selected tab's metric.
 * Data arrivals set dirty flags and arm a shared timer; OnTimer then fills the showing charts from
 * their models. Option changes go into the two option managers first, and tabs, charts, menus and
 * action checks are then set from the managers' records. FSections holds the state of each list,
 * with TabToMetric translating tab positions into metric indexes. A list needs AddSection before
 * Initialize can give it tabs and a chart.
 */
#include "WTSGraph.UIController.h"

#include "Common.DateTime.h"
#include "Common.Prompts.h"
#include "LangChanger.Core.h"
#include "WTS.LiveListModel.h"
#include "WTSGraph.Dialogs.SelectGraphs.h"
#include "WTSGraph.Options.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace WTSGraphUIController
{
// The numeric value of a section also picks its entry in the object name tables and in the metrics
// array below, so the values must run 0, 1, 2 in this order.
constexpr TShellEntitySection AllSections[] = {TShellEntitySection::shServers, TShellEntitySection::shUsers,
                                               TShellEntitySection::shProcesses};

TEntityType EntityOfSection(TShellEntitySection kind)
{
    switch (kind)
    {
    case TShellEntitySection::shUsers:
        return TEntityType::etUser;
    case TShellEntitySection::shProcesses:
        return TEntityType::etProcess;
    default:
        return TEntityType::etServer;
    }
}

// A radio item of a chart submenu.
void AddRadioItem(QMenu* menu, QActionGroup* group, const QString& caption, bool checked,
                  const std::function<void()>& clicked)
{
    // The click is taken from triggered, which setChecked does not raise, so filling a menu runs
    // no handler.
    QAction* item = menu->addAction(caption);
    item->setCheckable(true);
    item->setChecked(checked);
    group->addAction(item);
    QObject::connect(item, &QAction::triggered, menu, [clicked] { clicked(); });
}
} // namespace WTSGraphUIController

using namespace WTSGraphUIController;

// ---------------------------------------------------------------------------------------------------------------------
// TWTSGraphUIController

TWTSGraphUIController::TWTSGraphUIController(QWidget* form, QMenu* graphPopupMenu, QTimer* graphUpdateTimer,
                                             QMenu* mnTimeWindow, QMenu* pmTimeWindow, QMenu* mnLegendPosition,
                                             QMenu* pmLegendPosition, QMenu* mnTooltipMode, QMenu* pmTooltipMode,
                                             const TWTSGraphActions& actions)
    : QObject(form), FForm(form), FGraphPopupMenu(graphPopupMenu), FGraphUpdateTimer(graphUpdateTimer),
      FTicker(std::make_unique<TGraphSectionTicker>()), FmnGraphTimeWindow(mnTimeWindow),
      FpmGraphTimeWindow(pmTimeWindow), FmnGraphLegendPosition(mnLegendPosition),
      FpmGraphLegendPosition(pmLegendPosition), FmnGraphTooltipMode(mnTooltipMode), FpmGraphTooltipMode(pmTooltipMode),
      FActions(actions)
{
    FTicker->Configure(GraphManagerInstance().GetOptions().RefreshSpeed);
    // One start gives one timeout; the next arrival has to arm the timer again.
    if (FGraphUpdateTimer)
        FGraphUpdateTimer->setSingleShot(true);
    // One menu serves the tab bars of all lists; it is filled for the clicked list just before it
    // pops up.
    FGraphTabsMenu = new QMenu(form);
    FGraphTabsMenu->setObjectName(QStringLiteral("pmGraphTabs"));
    for (TShellEntitySection kind : AllSections)
    {
        auto* menu = new QMenu(form);
        menu->setObjectName(QStringLiteral("pmGraphsButton%1").arg(int(kind)));
        // Filled on opening, so the items show the options as they are at that moment.
        connect(menu, &QMenu::aboutToShow, this, [this, kind] { FillButtonMenu(kind); });
        Section(kind).ButtonMenu = menu;
    }
    if (FGraphPopupMenu)
        connect(FGraphPopupMenu, &QMenu::aboutToShow, this, [this] { RebuildChartMenus(); });
}

TWTSGraphUIController::~TWTSGraphUIController()
{
    // The ticker goes first so that it holds no pointer to a chart being deleted; FreeSectionChart
    // tests for the missing ticker and skips the removal.
    FTicker.reset();
    for (TGraphSection& section : FSections)
        FreeSectionChart(section);
}

// Registers the widgets and the model of one list and puts the tab bar into its pane. It makes no
// tabs and no chart; RebuildGraphTabs does that later. The pane must not be null, while the menu
// may be.
void TWTSGraphUIController::AddSection(TShellEntitySection kind, QAbstractItemView* tree, const TLiveListModel* model,
                                       QWidget* card, QWidget* pane, QMenu* graphsMenu)
{
    TGraphSection& section = Section(kind);
    section.Tree = tree;
    section.Model = model;
    section.Card = card;
    section.Pane = pane;
    section.GraphsMenu = graphsMenu;
    static const char* const TabNames[] = {"TabServersGraph", "TabUsersGraph", "TabProcessesGraph"};
    section.Tab = new QTabBar(pane);
    section.Tab->setObjectName(QString::fromLatin1(TabNames[int(kind)]));
    section.Tab->setDocumentMode(true);
    section.Tab->setDrawBase(false);
    section.Tab->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = qobject_cast<QVBoxLayout*>(pane->layout());
    if (!layout)
    {
        layout = new QVBoxLayout(pane);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // Position 0 keeps the tabs at the top of the pane; CreateSectionChart appends the chart below
    // them.
    layout->insertWidget(0, section.Tab);
    // This signal also comes from tab changes made in code, which is why RebuildGraphTabs and
    // ShowMetric block it.
    connect(section.Tab, &QTabBar::currentChanged, this, [this, kind](int index) { TabGraphChange(kind, index); });
    connect(section.Tab, &QWidget::customContextMenuRequested, this,
            [this, kind](const QPoint& at)
            {
                FillTabsMenu(kind);
                FGraphTabsMenu->popup(Section(kind).Tab->mapToGlobal(at));
            });
    if (graphsMenu)
        connect(graphsMenu, &QMenu::aboutToShow, this,
                [this, kind] { FillSectionMenu(Section(kind).GraphsMenu, kind, false); });
}

// The tabs come first because rebuilding them also creates the charts that the last step then sets
// up.
void TWTSGraphUIController::Initialize()
{
    RebuildGraphTabs();
    ApplyMultiLine();
    ApplyGraphSettingsToAll();
}

void TWTSGraphUIController::ApplyMultiLine()
{
    const bool multiLine = WTSGraphManagerInstance().GetOptions().GraphTabsMultiLine;
    for (TGraphSection& section : FSections)
        if (section.Tab)
        {
            // A tab bar has one row; several rows show every tab instead of scrolling through them.
            section.Tab->setExpanding(false);
            section.Tab->setUsesScrollButtons(!multiLine);
            // Without scroll buttons long captions are cut at the right so that the tabs can fit
            // the width.
            section.Tab->setElideMode(multiLine ? Qt::ElideRight : Qt::ElideNone);
        }
}

void TWTSGraphUIController::ApplyGraphSettingsToAll()
{
    const TGraphOptionsTime options = GraphManagerInstance().GetOptions();
    for (TGraphSection& section : FSections)
        if (section.Graph)
        {
            section.Graph->ApplyTimeOptions(options);
            section.Graph->ShowPointHighlight = true;
            section.Graph->SetPaused(FGraphPaused);
            section.Graph->update();
        }
    // Checks and menus follow last, so that a setting shown in several places reads the same in
    // each.
    SyncGraphActions();
    RebuildChartMenus();
}

// A callback supplied by the host decides alone; otherwise the form's own state counts, and a
// missing form counts as not minimised.
bool TWTSGraphUIController::FormMinimized() const
{
    if (IsMinimized)
        return IsMinimized();
    return FForm && FForm->isMinimized();
}

// Tells whether the chart's page and pane are turned on within the window. It says nothing of the
// window itself, so OnTimer and UpdateTickerActivity test separately for a minimised one.
bool TWTSGraphUIController::SectionChartShowing(const TGraphSection& section) const
{
    if (!section.Graph || !section.Pane || !section.Card)
        return false;
    // The section's page is the current one of the window's pages, and its chart pane is not hidden.
    const auto* pages = qobject_cast<const QStackedWidget*>(section.Card->parentWidget());
    // A card outside a stacked widget counts as active unless it was hidden itself.
    const bool activeCard = pages ? pages->currentWidget() == section.Card : !section.Card->isHidden();
    return activeCard && !section.Pane->isHidden();
}

void TWTSGraphUIController::ArmRefresh()
{
    // With the last refresh at 1000 ms, an arrival at 1100 makes the refresh due at 1150. If
    // arrivals go on every 40 ms, the one at 1980 would move it to 2030, but the cap holds it at
    // 2000, so the delay is 20.
    const uint64_t delay = FThrottle.Arrived(TickCount());
    if (!FGraphUpdateTimer)
        return;
    // Only the due time moves; an arrival never pushes the refresh past the cap after the first one.
    FGraphUpdateTimer->start(int(delay));
}

// Marks both the data and the time axis as out of date; the charts themselves are touched later,
// in OnTimer.
void TWTSGraphUIController::HandleDataArrived()
{
    FGraphDataDirty = true;
    FNeedGraphTimeAdvance = true;
    ArmRefresh();
}

// Asks for a fresh read of the list without a time advance. An advance already requested by a data
// arrival stays requested.
void TWTSGraphUIController::HandleTreeRepaintGraph()
{
    FGraphDataDirty = true;
    ArmRefresh();
}

// Refreshes at once instead of through the throttle. Both flags are set again because OnTimer
// skips a hidden chart yet clears the flags, so the chart now shown may have missed earlier data.
void TWTSGraphUIController::HandleSectionChanged()
{
    FGraphDataDirty = true;
    FNeedGraphTimeAdvance = true;
    OnTimer();
    UpdateTickerActivity();
}

// Sets the flags without arming the timer: the charts catch up at the next OnTimer call, whatever
// causes it.
void TWTSGraphUIController::InvalidateGraphData()
{
    FGraphDataDirty = true;
    FNeedGraphTimeAdvance = true;
}

// The steps below read the managers, and the parameter supplies just the refresh speed, so the new
// options must be in the manager before this call.
void TWTSGraphUIController::HandleGraphSettingsChanged(const TGraphOptionsTime& options)
{
    RebuildGraphTabs();
    ApplyMultiLine();
    ApplyGraphSettingsToAll();
    FTicker->Configure(options.RefreshSpeed);
    UpdateTickerActivity();
}

void TWTSGraphUIController::HandlePreferencesChanged()
{
    const TGraphOptionsTime options = GraphManagerInstance().GetOptions();
    for (TGraphSection& section : FSections)
        if (section.Graph)
            section.Graph->SetTimePeriodMin(std::clamp(options.TimeWindowMinutes, 1, 60));
    FGraphDataDirty = true;
    FNeedGraphTimeAdvance = true;
    FTicker->Configure(options.RefreshSpeed);
    OnTimer();
}

// The one place where charts take over data. It is also called directly by other methods, hence
// the stop of a timer that may still be running.
void TWTSGraphUIController::OnTimer()
{
    if (FGraphUpdateTimer)
        FGraphUpdateTimer->stop();
    // Reported before the early exit, so the throttle starts a new period even when nothing is
    // drawn.
    FThrottle.Served(TickCount());
    UpdateTickerActivity();
    // While the window is minimised the dirty flags stay set, and the first call after it is
    // restored does the refresh.
    if (FormMinimized() || !FGraphDataDirty)
        return;
    FGraphDataDirty = false;
    ++FRefreshCount;
    for (TGraphSection& section : FSections)
    {
        // The flags are shared by all lists and get cleared although this chart was skipped;
        // HandleSectionChanged makes up for that.
        if (!SectionChartShowing(section))
            continue;
        // Requested before the update so that the new readings and the moved time axis go
        // together.
        if (FNeedGraphTimeAdvance)
            section.Graph->RequestTimeAdvance();
        section.Graph->UpdateFromList(section.Model, section.Tree, section.Graph->GraphDataType);
    }
    FNeedGraphTimeAdvance = false;
}

// Lets the ticker run while at least one chart is showing in a window that is not minimised.
// Called after changes to the charts, the page or the refresh state.
void TWTSGraphUIController::UpdateTickerActivity()
{
    bool showing = false;
    for (const TGraphSection& section : FSections)
        showing = showing || SectionChartShowing(section);
    FTicker->SetActive(!FormMinimized() && showing);
}

// Takes the caption of the metric's list column, so a tab reads like its column. Without a model,
// or with a column outside it, the series id is used. The metric index must lie within the table.
QString TWTSGraphUIController::MetricCaption(TShellEntitySection kind, int32_t metric) const
{
    const TWTSGraphMetricDef& def = GetMetricDef(kind, metric);
    const TLiveListModel* model = Section(kind).Model;
    if (model && def.ColumnIndex >= 0 && def.ColumnIndex < model->ColumnCount())
        return model->Column(def.ColumnIndex).Caption;
    return def.Id;
}

// Works in two passes: first the tabs of each list are made anew from the visible metrics, then
// each chart is matched to its selected tab. The selection is remembered as a metric, not as a
// position, because positions shift when charts are turned on or off.
void TWTSGraphUIController::RebuildGraphTabs()
{
    const TWTSGraphOptions options = WTSGraphManagerInstance().GetOptions();
    for (TShellEntitySection kind : AllSections)
    {
        TGraphSection& section = Section(kind);
        if (!section.Tab)
            continue;
        const int current = section.Tab->currentIndex();
        // The tab selected now wins over the stored metric, which therefore counts when the bar
        // has no tabs yet.
        const int32_t wanted = current >= 0 && current < section.TabToMetric.size() ? section.TabToMetric[current]
                                                                                    : options.ActiveGraphMetric(kind);
        // Without the block, removing and adding tabs would raise currentChanged and recreate the
        // chart along the way.
        const QSignalBlocker block(section.Tab);
        while (section.Tab->count() > 0)
            section.Tab->removeTab(section.Tab->count() - 1);
        section.TabToMetric.clear();
        for (int32_t metric = 0; metric < GetMetricCount(kind); ++metric)
            if (options.GraphVisible(kind, metric))
            {
                section.Tab->addTab(MetricCaption(kind, metric));
                section.TabToMetric.append(metric);
            }
        const qsizetype selected = section.TabToMetric.indexOf(wanted);
        // With tabs for metrics {0, 2, 3} and metric 2 selected, turning 2 off leaves {0, 3};
        // indexOf gives -1 and the maximum with 0 selects the first tab.
        section.Tab->setCurrentIndex(section.TabToMetric.isEmpty() ? -1 : int(std::max<qsizetype>(selected, 0)));
    }
    // Done by hand because the tab signals were blocked. A chart that already shows the selected
    // metric is kept; a list without tabs loses its chart.
    for (TShellEntitySection kind : AllSections)
    {
        TGraphSection& section = Section(kind);
        const int index = section.Tab ? section.Tab->currentIndex() : -1;
        if (index < 0 || index >= section.TabToMetric.size())
            FreeSectionChart(section);
        else if (!section.Graph || section.Graph->GraphDataType != section.TabToMetric[index])
            RecreateSectionChart(kind, section.TabToMetric[index]);
    }
    RebuildSectionMenus();
}

// Expects the section to have no chart, since the pointer is overwritten; RecreateSectionChart
// frees the old one first. The metric must lie within the table.
void TWTSGraphUIController::CreateSectionChart(TShellEntitySection kind, int32_t metric)
{
    TGraphSection& section = Section(kind);
    TWTSGraphUsageTime* chart =
        CreateGraphForKind(GetMetricDef(kind, metric).GraphKind, section.Pane, EntityOfSection(kind));
    static const char* const ChartNames[] = {"GraphServers", "GraphUsers", "GraphProcesses"};
    chart->setObjectName(QString::fromLatin1(ChartNames[int(kind)]));
    section.Graph = chart;
    if (auto* layout = qobject_cast<QVBoxLayout*>(section.Pane->layout()))
        layout->addWidget(chart, 1);
    // Keeps the metric index with the chart: RebuildGraphTabs compares it with the selected tab,
    // and OnTimer passes it to the update.
    chart->GraphDataType = metric;
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chart, &QWidget::customContextMenuRequested, this,
            [this, chart](const QPoint& at)
            {
                if (!FGraphPopupMenu)
                    return;
                // Records which chart the shared popup was opened on; FreeSectionChart clears the
                // entry when that chart goes.
                FGraphPopupMenu->setProperty("popupComponent", QVariant::fromValue<QObject*>(chart));
                FGraphPopupMenu->popup(chart->mapToGlobal(at));
            });
    // The chart can change its time window itself; this stores the new length in the options.
    chart->OnTimePeriodChange = [this](TGraphTime*, int32_t minutes) { TimePeriodChanged(minutes); };
    // The widget is new, so the options, the highlight and the paused state have to be given to it
    // again.
    chart->ApplyTimeOptions(GraphManagerInstance().GetOptions());
    chart->ShowPointHighlight = true;
    chart->SetPaused(FGraphPaused);
    FTicker->Add(chart);
    chart->show();
    UpdateTickerActivity();
}

void TWTSGraphUIController::FreeSectionChart(TGraphSection& section)
{
    if (!section.Graph)
        return;
    // The ticker and the popup property both hold a plain pointer to the chart, so both must let
    // go of it before the delete.
    if (FTicker)
        FTicker->Remove(section.Graph);
    if (FGraphPopupMenu && FGraphPopupMenu->property("popupComponent").value<QObject*>() == section.Graph)
        FGraphPopupMenu->setProperty("popupComponent", QVariant());
    delete section.Graph;
    section.Graph = nullptr;
}

void TWTSGraphUIController::RecreateSectionChart(TShellEntitySection kind, int32_t metric)
{
    FreeSectionChart(Section(kind));
    CreateSectionChart(kind, metric);
    // The new chart holds no data yet, so it is filled at once rather than at the next arrival. In
    // a minimised window the flags stay set for later.
    FGraphDataDirty = true;
    FNeedGraphTimeAdvance = true;
    OnTimer();
}

// An index of -1, as an empty tab bar reports, is ignored here; freeing the chart of an empty bar
// is left to RebuildGraphTabs.
void TWTSGraphUIController::TabGraphChange(TShellEntitySection kind, int index)
{
    const TGraphSection& section = Section(kind);
    if (index >= 0 && index < section.TabToMetric.size())
        RecreateSectionChart(kind, section.TabToMetric[index]);
}

// Selects the tab of a metric given by its id. False means an unknown id, a list without a tab bar
// or a metric whose tab is turned off; a hidden tab is not turned on. A tab that is already
// selected gives true with no further work.
bool TWTSGraphUIController::ShowMetric(TEntityType entity, const QString& metric)
{
    const TShellEntitySection kind = MetricTableOf(entity);
    const int32_t index = FindMetricIndex(kind, metric);
    TGraphSection& section = Section(kind);
    if (index < 0 || !section.Tab)
        return false;
    const qsizetype tab = section.TabToMetric.indexOf(index);
    if (tab < 0)
        return false;
    if (section.Tab->currentIndex() != int(tab))
    {
        // With the signal blocked the chart is recreated once, by the call below, and not a second
        // time through TabGraphChange.
        const QSignalBlocker block(section.Tab);
        section.Tab->setCurrentIndex(int(tab));
        RecreateSectionChart(kind, index);
    }
    return true;
}

// Prefers a chart that is showing. If there is none it falls back to the first existing chart in
// section order, and gives null when no list has one.
TWTSGraphUsageTime* TWTSGraphUIController::GetActiveGraph() const
{
    for (const TGraphSection& section : FSections)
        if (SectionChartShowing(section))
            return section.Graph;
    for (const TGraphSection& section : FSections)
        if (section.Graph)
            return section.Graph;
    return nullptr;
}

void TWTSGraphUIController::TimePeriodChanged(int32_t minutes)
{
    TGraphOptionsTime options = GraphManagerInstance().GetOptions();
    options.TimeWindowMinutes = minutes;
    ApplyAndPersistGraphOptions(options);
    FGraphDataDirty = true;
    FNeedGraphTimeAdvance = true;
    OnTimer();
}

// Replaces the manager's record, then saves it. Unlike ApplyAndPersistListOptions it calls no
// rebuild itself.
void TWTSGraphUIController::ApplyAndPersistGraphOptions(const TGraphOptionsTime& options)
{
    GraphManagerInstance().ApplyOptions(options);
    GraphManagerInstance().Persist();
}

void TWTSGraphUIController::ApplyAndPersistListOptions(const TWTSGraphOptions& options)
{
    WTSGraphManagerInstance().ApplyOptions(options);
    WTSGraphManagerInstance().Persist();
    // Follows the manager update because the visible metrics are read back from the manager.
    RebuildGraphTabs();
    ApplyMultiLine();
    ApplyGraphSettingsToAll();
}

void TWTSGraphUIController::HandleGraphToggleAction(QAction* action)
{
    TGraphOptionsTime options = GraphManagerInstance().GetOptions();
    TGraphOptionsBase& base = options.Base;
    // The pointers lead into the local copy of the options, so writing through one changes exactly
    // the record that is applied afterwards. SyncGraphActions holds the same pairs for the
    // opposite direction, and the two tables must stay in step.
    const std::pair<QAction*, bool*> fields[] = {
        {FActions.Autoscale, &base.Autoscale},           {FActions.ShowXGrid, &base.ShowXGrid},
        {FActions.ShowYGrid, &base.ShowYGrid},           {FActions.ShowXAxisName, &base.ShowXAxisName},
        {FActions.ShowYAxisName, &base.ShowYAxisName},   {FActions.LegendShowCurrent, &base.LegendShowCurrent},
        {FActions.LegendShowMin, &base.LegendShowMin},   {FActions.LegendShowMax, &base.LegendShowMax},
        {FActions.LegendShowAvg, &base.LegendShowAvg},   {FActions.ShowSeriesMarkers, &base.ShowSeriesMarkers},
        {FActions.ShowSeriesFill, &base.ShowSeriesFill},
    };
    // Absent actions are skipped, and an action that is not in the table changes and saves
    // nothing.
    for (const auto& [candidate, field] : fields)
        if (candidate && candidate == action)
        {
            *field = action->isChecked();
            ApplyAndPersistGraphOptions(options);
            return;
        }
}

void TWTSGraphUIController::HandlePauseAction()
{
    // The paused state lives in this controller and not in the saved options. Without a Pause
    // action the charts run.
    FGraphPaused = FActions.Pause && FActions.Pause->isChecked();
    ApplyGraphSettingsToAll();
}

void TWTSGraphUIController::CopyToClipboard()
{
    if (TWTSGraphUsageTime* chart = GetActiveGraph())
        chart->CopyToClipboard();
}

void TWTSGraphUIController::ExportToFile()
{
    if (TWTSGraphUsageTime* chart = GetActiveGraph())
        chart->ExportToFile();
}

// Carries the stored options, and the controller's own paused state, back to the check marks. It
// is the counterpart of HandleGraphToggleAction.
void TWTSGraphUIController::SyncGraphActions()
{
    const TGraphOptionsTime options = GraphManagerInstance().GetOptions();
    const TGraphOptionsBase& base = options.Base;
    const std::pair<QAction*, bool> states[] = {
        {FActions.Autoscale, base.Autoscale},           {FActions.ShowXGrid, base.ShowXGrid},
        {FActions.ShowYGrid, base.ShowYGrid},           {FActions.ShowXAxisName, base.ShowXAxisName},
        {FActions.ShowYAxisName, base.ShowYAxisName},   {FActions.LegendShowCurrent, base.LegendShowCurrent},
        {FActions.LegendShowMin, base.LegendShowMin},   {FActions.LegendShowMax, base.LegendShowMax},
        {FActions.LegendShowAvg, base.LegendShowAvg},   {FActions.ShowSeriesMarkers, base.ShowSeriesMarkers},
        {FActions.ShowSeriesFill, base.ShowSeriesFill}, {FActions.Pause, FGraphPaused},
    };
    for (const auto& [action, checked] : states)
        if (action)
            action->setChecked(checked);
}

void TWTSGraphUIController::RebuildChartMenus()
{
    const TGraphOptionsTime options = GraphManagerInstance().GetOptions();
    // The time, legend and tooltip menus exist in two sets; one lambda fills both, so their items
    // and checks agree. A null menu is skipped.
    const auto fill = [this, &options](QMenu* timeMenu, QMenu* legendMenu, QMenu* tooltipMenu)
    {
        if (timeMenu)
        {
            timeMenu->clear();
            auto* group = new QActionGroup(timeMenu);
            // A window length that is not among the presets leaves the menu with no item checked.
            for (int32_t minutes : TGraphTime::TimeWindowPresets())
                AddRadioItem(timeMenu, group,
                             QString::number(minutes) + QLatin1Char(' ') + TLangChanger::T(QStringLiteral("min")),
                             options.TimeWindowMinutes == minutes,
                             [this, minutes]
                             {
                                 // The options are read again at the click, so changes made since
                                 // the menu was filled are not overwritten.
                                 TGraphOptionsTime changed = GraphManagerInstance().GetOptions();
                                 changed.TimeWindowMinutes = minutes;
                                 ApplyAndPersistGraphOptions(changed);
                                 HandlePreferencesChanged();
                             });
        }
        if (legendMenu)
        {
            legendMenu->clear();
            auto* group = new QActionGroup(legendMenu);
            // The position of a caption is the stored value, so the order must match
            // TLegendPosition: "Top" is entry 3 and is saved as 3.
            const char* const captions[] = {"None", "Right", "Left", "Top", "Bottom"};
            for (int value = 0; value < 5; ++value)
                AddRadioItem(legendMenu, group, TLangChanger::T(QString::fromLatin1(captions[value])),
                             int(options.Base.LegendPosition) == value,
                             [this, value]
                             {
                                 TGraphOptionsTime changed = GraphManagerInstance().GetOptions();
                                 changed.Base.LegendPosition = TLegendPosition(value);
                                 ApplyAndPersistGraphOptions(changed);
                             });
        }
        if (tooltipMenu)
        {
            tooltipMenu->clear();
            auto* group = new QActionGroup(tooltipMenu);
            // Here too the position is the stored mode: "Nearest point" is saved as 2.
            const char* const captions[] = {"None", "All series", "Nearest point"};
            for (int value = 0; value < 3; ++value)
                AddRadioItem(tooltipMenu, group, TLangChanger::T(QString::fromLatin1(captions[value])),
                             options.TooltipMode == value,
                             [this, value]
                             {
                                 TGraphOptionsTime changed = GraphManagerInstance().GetOptions();
                                 changed.TooltipMode = value;
                                 ApplyAndPersistGraphOptions(changed);
                             });
        }
    };
    fill(FmnGraphTimeWindow, FmnGraphLegendPosition, FmnGraphTooltipMode);
    fill(FpmGraphTimeWindow, FpmGraphLegendPosition, FpmGraphTooltipMode);
}

// Appends the chart items of one list and its settings commands to a menu the caller has cleared.
// The handlers fetch the options when clicked, change their copy and pass it to
// ApplyAndPersistListOptions.
void TWTSGraphUIController::FillChartList(QMenu* menu, TShellEntitySection kind)
{
    const TWTSGraphOptions options = WTSGraphManagerInstance().GetOptions();
    int shown = 0;
    for (int32_t metric = 0; metric < GetMetricCount(kind); ++metric)
        shown += options.GraphVisible(kind, metric) ? 1 : 0;
    for (int32_t metric = 0; metric < GetMetricCount(kind); ++metric)
    {
        const bool checked = options.GraphVisible(kind, metric);
        QAction* item = menu->addAction(MetricCaption(kind, metric));
        item->setCheckable(true);
        item->setChecked(checked);
        // When one chart is shown, its item is disabled so that it cannot be turned off; the
        // others stay usable.
        item->setEnabled(shown > 1 || !checked);
        // Packs list and metric into one number: list 2 with metric 3 gives 131075. The two stay
        // separable while a metric index is below 65536.
        item->setData(int(kind) * 65536 + metric);
        connect(item, &QAction::triggered, this,
                [this, kind, metric]
                {
                    TWTSGraphOptions changed = WTSGraphManagerInstance().GetOptions();
                    // Flips the stored flag and does not look at the item's check mark.
                    changed.SetGraphVisible(kind, metric, !changed.GraphVisible(kind, metric));
                    ApplyAndPersistListOptions(changed);
                });
    }
    menu->addSeparator();
    QAction* settings = menu->addAction(TLangChanger::T(QStringLiteral("Chart settings")));
    connect(settings, &QAction::triggered, this,
            [this, kind]
            {
                TWTSGraphOptions changed = WTSGraphManagerInstance().GetOptions();
                QStringList captions;
                QList<bool> visible, defaults;
                // The three lists are filled in metric order, so a row number in the dialog is the
                // metric index used when the choice is written back.
                for (int32_t metric = 0; metric < GetMetricCount(kind); ++metric)
                {
                    captions << MetricCaption(kind, metric);
                    visible << changed.GraphVisible(kind, metric);
                    defaults << GetMetricDef(kind, metric).DefaultVisible;
                }
                if (!ExecuteSelectGraphsDialog(captions, visible, defaults, FForm))
                    return;
                for (int32_t metric = 0; metric < GetMetricCount(kind); ++metric)
                    changed.SetGraphVisible(kind, metric, visible[metric]);
                ApplyAndPersistListOptions(changed);
            });
    QAction* multiLine = menu->addAction(TLangChanger::T(QStringLiteral("Multi-row tabs")));
    multiLine->setCheckable(true);
    multiLine->setChecked(options.GraphTabsMultiLine);
    connect(multiLine, &QAction::triggered, this,
            [this]
            {
                TWTSGraphOptions changed = WTSGraphManagerInstance().GetOptions();
                // One flag for all lists, although the item appears in the menu of each.
                changed.GraphTabsMultiLine = !changed.GraphTabsMultiLine;
                ApplyAndPersistListOptions(changed);
            });
    menu->addSeparator();
    QAction* restore = menu->addAction(TLangChanger::T(QStringLiteral("Restore defaults")));
    connect(restore, &QAction::triggered, this,
            [this, kind]
            {
                const int answer = ShowMessagePrompt(
                    TMessageKind::mkWarning, TLangChanger::T(QStringLiteral("Restore defaults")),
                    TLangChanger::T(QStringLiteral("Restore the charts of this list to their defaults? Charts you "
                                                   "turned on or off go back to the shipped set.")),
                    pbYes | pbNo, mrNo);
                if (answer != mrYes)
                    return;
                TWTSGraphOptions changed = WTSGraphManagerInstance().GetOptions();
                // Resets the tab flags of this list alone; the other lists and the remaining
                // options are kept.
                for (int32_t metric = 0; metric < GetMetricCount(kind); ++metric)
                    changed.SetGraphVisible(kind, metric, GetMetricDef(kind, metric).DefaultVisible);
                ApplyAndPersistListOptions(changed);
            });
}

// Makes the menu anew for one list. The tab bar's menu offers a plain hide item, the other menus a
// checkable show item; both act by triggering the window's own toggle action, which may be absent.
void TWTSGraphUIController::FillSectionMenu(QMenu* menu, TShellEntitySection kind, bool hideItem)
{
    if (!menu)
        return;
    menu->clear();
    QAction* toggle = FActions.ToggleGraph[size_t(kind)];
    if (hideItem)
    {
        QAction* hide = menu->addAction(TLangChanger::T(QStringLiteral("Hide charts")));
        connect(hide, &QAction::triggered, this,
                [this, toggle]
                {
                    // Triggered just when checked, since a trigger on an unchecked toggle would
                    // bring the charts back.
                    if (toggle && toggle->isChecked())
                        toggle->trigger();
                    RebuildSectionMenus();
                });
    }
    else
    {
        QAction* show = menu->addAction(TLangChanger::T(QStringLiteral("Show charts")));
        show->setCheckable(true);
        show->setChecked(toggle && toggle->isChecked());
        connect(show, &QAction::triggered, this,
                [this, toggle]
                {
                    if (toggle)
                        toggle->trigger();
                    // Filled again so that the check mark follows the toggle's new state.
                    RebuildSectionMenus();
                });
    }
    menu->addSeparator();
    FillChartList(menu, kind);
}

// Covers the menus passed to AddSection; the button and tab menus are filled when they are opened.
void TWTSGraphUIController::RebuildSectionMenus()
{
    for (TShellEntitySection kind : AllSections)
        FillSectionMenu(Section(kind).GraphsMenu, kind, false);
}

void TWTSGraphUIController::FillButtonMenu(TShellEntitySection kind)
{
    FillSectionMenu(Section(kind).ButtonMenu, kind, false);
}

void TWTSGraphUIController::FillTabsMenu(TShellEntitySection kind)
{
    FTabsMenuSection = kind;
    FillSectionMenu(FGraphTabsMenu, kind, true);
}

// Takes the captions again after a change of language. The selected metrics stay the same, so the
// tab rebuild keeps the existing charts.
void TWTSGraphUIController::LocalizeGraphTabs()
{
    RebuildGraphTabs();
    RebuildChartMenus();
}

// Collects the selected metric of each list and hands the three to the options manager. Nothing is
// written to storage here.
void TWTSGraphUIController::SaveActiveGraphMetrics()
{
    // A list without a selected tab keeps -1. The entries are indexed by section and passed on in
    // the order server, user, process.
    int32_t metrics[3] = {-1, -1, -1};
    for (TShellEntitySection kind : AllSections)
    {
        const TGraphSection& section = Section(kind);
        const int index = section.Tab ? section.Tab->currentIndex() : -1;
        if (index >= 0 && index < section.TabToMetric.size())
            metrics[int(kind)] = section.TabToMetric[index];
    }
    WTSGraphManagerInstance().SetActiveMetrics(metrics[0], metrics[1], metrics[2]);
}
