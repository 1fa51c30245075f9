// The main window's charts: the chart panes' toggles, the chart menus that hold the chart feature's commands,
// the chart pane under each live list with its stored height, and the chart controller.
#include "MainForm.h"
#include "Common.DpiUtils.h"
#include "Common.EventBoundary.h"
#include "Common.Exception.h"
#include "General.Manager.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "ProgressBar.Manager.h"
#include "Shell.CardBands.h"
#include "Shell.PaneWidths.h"
#include "Tree.ListTree.h"
#include "WTS.LiveCellPainter.h"
#include "WTS.LiveListModel.h"
#include "WTSGraph.UIController.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace MainFormCharts
{
constexpr int ChartPaneMinHeight = 100;
// The rows a live list keeps on show before its chart pane and card band give up height.
constexpr int ListFloorRows = 8;

// The height of the list's header, its floor of rows and what frames them: rows of the list's own height once
// it has one, else of its font and icons.
int ListFloorHeight(const QTreeView* tree)
{
    // An empty list has no row to measure, so -1 sends it to the estimate below.
    int row = tree->model() && tree->model()->rowCount() > 0 ? tree->sizeHintForRow(0) : -1;
    if (row <= 0)
        row = std::max(tree->fontMetrics().height(), tree->iconSize().height()) + 4;
    const int header = tree->header()->isHidden() ? 0 : tree->header()->sizeHint().height();
    const QScrollBar* bar = tree->horizontalScrollBar();
    const int scrollBar = bar && bar->isVisible() ? bar->sizeHint().height() : 0;
    // With a header of 24, rows of 20, no scroll bar and a frame of 1 this is 24 + 8 * 20 + 0 + 2
    // = 186.
    return header + ListFloorRows * row + scrollBar + 2 * tree->frameWidth();
}
constexpr int GraphTimerDesignInterval = 1000;
// Both name arrays are indexed by the section number: servers 0, users 1, processes 2. The models,
// heights and flags listed further down keep the same order.
const char* const ChartPaneNames[] = {"pnlServersGraph", "pnlUsersGraph", "pnlProcessesGraph"};
const char* const ToggleGraphNames[] = {"actToggleServersGraph", "actToggleUsersGraph", "actToggleProcessesGraph"};

} // namespace MainFormCharts

using namespace MainFormCharts;

// Looks among the window's direct children only and gives null for a name no action carries, so
// the actions must have been made before the menus ask for them.
QAction* TVantorForm::GraphAction(const char* name) const
{
    return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

void TVantorForm::CreateGraphActions()
{
    for (int i = 0; i < LiveSectionCount; ++i)
    {
        QAction* toggle = NewAction(ToggleGraphNames[i], TrackedText("Charts"));
        toggle->setCheckable(true);
        toggle->setChecked(true);
        // The triggered signal comes from the user's choice and not from setChecked, so restoring
        // the layout can set the check mark without running ToggleChartPane and its save.
        connect(toggle, &QAction::triggered, this,
                Guarded(this, [this, i, toggle] { ToggleChartPane(i, toggle->isChecked()); }));
        addAction(toggle);
        FToggleGraphActions[size_t(i)] = toggle;
    }
}

// Runs late in CreateMenus: it needs the toggles from CreateGraphActions, the sections' TopMenu
// and the live lists' menus. The controller made at its end must exist before CreateCommandBars,
// which asks it for the bars' chart menus.
void TVantorForm::CreateGraphMenus(QMenu* view)
{
    using namespace FeaturePlaces;
    const auto t = [this](const char* text) { return TrackedText(text); };
    const auto a = [this](const char* name) { return GraphAction(name); };
    // The main menu's "Chart" and the chart popup share their items; the controller fills the three
    // submenus of each.
    const auto build = [&](QMenu* menu, QMenu*& timeRange, QMenu*& position, QMenu*& tooltip)
    {
        menu->addActions(Placed(ChartPause));
        menu->addSeparator();
        menu->addActions(Placed(ChartScale));
        timeRange = menu->addMenu(t("Time range"));
        menu->addSeparator();
        menu->addActions(Placed(ChartSeries));
        QMenu* grid = menu->addMenu(t("Grid"));
        grid->addActions(Placed(ChartGrid));
        QMenu* axes = menu->addMenu(t("Axis labels"));
        axes->addActions(Placed(ChartAxes));
        menu->addSeparator();
        QMenu* legend = menu->addMenu(t("Legend"));
        position = legend->addMenu(t("Position"));
        legend->addSeparator();
        legend->addActions(Placed(ChartLegend));
        tooltip = menu->addMenu(t("Tooltip"));
    };
    FGraphMenu = view->addMenu(t("Chart"));
    FGraphMenu->setObjectName(QStringLiteral("mnGraph"));
    QMenu *mnTime = nullptr, *mnPosition = nullptr, *mnTooltip = nullptr;
    build(FGraphMenu, mnTime, mnPosition, mnTooltip);
    mnTime->setObjectName(QStringLiteral("mnGraphTimeWindow"));

    FGraphPopup = new QMenu(this);
    FGraphPopup->setObjectName(QStringLiteral("pmGraph"));
    // Only the popup carries the image commands; the items it shares with the main menu follow
    // them.
    FGraphPopup->addActions(Placed(ChartImage));
    FGraphPopup->addSeparator();
    QMenu *pmTime = nullptr, *pmPosition = nullptr, *pmTooltip = nullptr;
    build(FGraphPopup, pmTime, pmPosition, pmTooltip);
    pmTime->setObjectName(QStringLiteral("pmGraphTimeWindow"));

    // Each live list's menu gets its "Charts" item before "Columns".
    for (int i = 0; i < LiveSectionCount; ++i)
    {
        // Empty for now. AttachGraphSections hands it to the controller, and CreateKPIBands uses
        // its action as the place before which "Summary cards" goes.
        auto* charts = new QMenu(t("Charts"), this);
        charts->setObjectName(QStringLiteral("mnGraphs%1").arg(i));
        FSectionChartMenus[size_t(i)] = charts;
        QMenu* top = FSections[size_t(i)].TopMenu;
        QMenu* columns = FLiveActions->ColumnsMenu(TShellSection(i));
        if (top && columns)
            top->insertMenu(columns->menuAction(), charts);
        else if (top)
            top->addMenu(charts);
    }

    FGraphUpdateTimer = new QTimer(this);
    FGraphUpdateTimer->setObjectName(QStringLiteral("GraphUpdateTimer"));
    FGraphUpdateTimer->setInterval(GraphTimerDesignInterval);
    // One start gives one tick, so ticks do not follow each other unless the timer is started
    // again. It is not started here but handed to the controller.
    FGraphUpdateTimer->setSingleShot(true);
    connect(FGraphUpdateTimer, &QTimer::timeout, this, [this] { GraphTimerTick(); });

    TWTSGraphActions actions;
    actions.Autoscale = a("actGraphAutoscale");
    actions.ShowXGrid = a("actGraphShowXGrid");
    actions.ShowYGrid = a("actGraphShowYGrid");
    actions.ShowXAxisName = a("actGraphShowXAxisName");
    actions.ShowYAxisName = a("actGraphShowYAxisName");
    actions.LegendShowCurrent = a("actGraphLegendShowCurrent");
    actions.LegendShowMin = a("actGraphLegendShowMin");
    actions.LegendShowMax = a("actGraphLegendShowMax");
    actions.LegendShowAvg = a("actGraphLegendShowAvg");
    actions.Pause = a("actGraphPause");
    actions.ShowSeriesMarkers = a("actGraphShowSeriesMarkers");
    actions.ShowSeriesFill = a("actGraphShowSeriesFill");
    actions.CopyToClipboard = a("actGraphCopyToClipboard");
    actions.ExportToFile = a("actGraphExportToFile");
    actions.ToggleGraph = FToggleGraphActions;
    FGraphController = new TWTSGraphUIController(this, FGraphPopup, FGraphUpdateTimer, mnTime, pmTime, mnPosition,
                                                 pmPosition, mnTooltip, pmTooltip, actions);
    FGraphController->setObjectName(QStringLiteral("GraphUIController"));
    // The callback holds the bare window pointer, which is sound because ReleaseGraphController
    // deletes the controller while the window is still being taken down.
    FGraphController->IsMinimized = [this] { return isMinimized(); };
}

// Needs the splitters from CreateKPIBands, which already hold the card band. CreateLiveTrees later
// inserts the list at index 0, so the final order is list 0, band 1, chart 2.
void TVantorForm::CreateChartPanes()
{
    // Each chart pane sits at the bottom of its section, below the card band, in the same splitter.
    for (int i = 0; i < LiveSectionCount; ++i)
    {
        TSectionChartPane& pane = FChartPanes[size_t(i)];
        QSplitter* splitter = FKPIBands[size_t(i)].Splitter;
        pane.Panel = new QWidget(splitter);
        pane.Panel->setObjectName(QString::fromLatin1(ChartPaneNames[i]));
        pane.Panel->setMinimumHeight(ChartPaneMinHeight);
        auto* layout = new QVBoxLayout(pane.Panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        splitter->addWidget(pane.Panel);
        // With a stretch factor of 0 here and 1 for the list, extra height goes to the list.
        splitter->setStretchFactor(splitter->indexOf(pane.Panel), 0);
        // The signal tells of dragged handles; setSizes does not raise it, so FitSection cannot
        // come back here through its own changes.
        connect(splitter, &QSplitter::splitterMoved, this,
                [this, i](int, int handle) { ChartSplitterMoved(i, handle); });
    }
}

// Runs after CreateLiveView, because the models, and the selection models that come with them,
// must be in place to be connected.
void TVantorForm::AttachGraphSections()
{
    if (!FVantor || !FGraphController)
        return;
    const TLiveListModel* models[] = {FVantor->ServersModel(), FVantor->UsersModel(), FVantor->ProcessesModel()};
    for (int i = 0; i < LiveSectionCount; ++i)
    {
        FGraphController->AddSection(TShellEntitySection(i), FLiveTrees[size_t(i)], models[i],
                                     FSections[size_t(i)].Card, FChartPanes[size_t(i)].Panel,
                                     FSectionChartMenus[size_t(i)]);
        // A checked or unchecked row changes the series at once.
        if (FLiveTrees[size_t(i)]->model())
            connect(FLiveTrees[size_t(i)]->model(), &QAbstractItemModel::dataChanged, FGraphController,
                    [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles)
                    {
                        // Refreshed values raise dataChanged too; without this test each of them
                        // would ask for a repaint on top of the one that follows the arrival of
                        // data.
                        if (roles.contains(Qt::CheckStateRole))
                            FGraphController->HandleTreeRepaintGraph();
                    });
        // The controller is the context object of this connection and the one above, so both end
        // when it is deleted and their lambdas need no null check.
        if (QItemSelectionModel* selection = FLiveTrees[size_t(i)]->selectionModel())
            connect(selection, &QItemSelectionModel::selectionChanged, FGraphController,
                    [this] { FGraphController->HandleTreeRepaintGraph(); });
    }
    // A plain callback has no context object to end it, so ReleaseGraphController has to clear
    // this one and the next by hand.
    FVantor->OnTreeRepaintGraph = [this] { FGraphController->HandleTreeRepaintGraph(); };
    GraphManagerInstance().OnOptionsChanged = [this](const TGraphOptionsTime& options)
    {
        if (FGraphController)
            FGraphController->HandleGraphSettingsChanged(options);
    };
    FGraphController->Initialize();
}

void TVantorForm::AttachCellBars()
{
    // Every list paints its percent bars with the one renderer the cell-bar options drive.
    const auto bars = std::make_shared<TRendererCellBars>(ProgressBarManagerInstance().SharedRenderer());
    // A list whose delegate is missing or of another type is passed over, so the delegates have to
    // be set before this runs.
    for (TListTree* tree : FLiveTrees)
        if (auto* painter = qobject_cast<TLiveCellPainter*>(tree->itemDelegate()))
            painter->SetBars(bars);
}

// The destructor calls this before it resets the live view, so the trees and models the controller
// was given still exist. The sources of calls are silenced first, then the metrics are saved, then
// the controller is deleted.
void TVantorForm::ReleaseGraphController()
{
    if (!FGraphController)
        return;
    FGraphUpdateTimer->stop();
    if (TGraphManager::HasInstance())
        GraphManagerInstance().OnOptionsChanged = nullptr;
    if (FVantor)
        FVantor->OnTreeRepaintGraph = nullptr;
    FGraphController->SaveActiveGraphMetrics();
    delete FGraphController;
    // The null makes a second call return at once and is what the other methods test before they
    // use the controller.
    FGraphController = nullptr;
}

void TVantorForm::GraphTimerTick()
{
    if (!FGraphController)
        return;
    // Qt's event loop does not carry exceptions out of a slot, so an error of the tick is logged
    // here and the window runs on.
    try
    {
        FGraphController->OnTimer();
    }
    catch (const Exception& error)
    {
        LogError(QStringLiteral("Graph"), TLangChanger::T(QStringLiteral("Chart timer error: %s")),
                 {ExceptionMessage(error)});
    }
}

void TVantorForm::FitSection(int section)
{
    // The chart pane at its stored height and the band at the height its cards want, whatever share of
    // the section the splitter would give them; the list takes the rest.
    QSplitter* splitter = FKPIBands[size_t(section)].Splitter;
    const TSectionChartPane& pane = FChartPanes[size_t(section)];
    QWidget* band = FKPIBands[size_t(section)].Panel;
    QWidget* tree = FBodies[size_t(section)].Tree;
    // Nothing can be shared out before the splitter has a height. The call is not lost: the
    // splitter's OnResized calls this method again at the first real size.
    if (!splitter || !pane.Panel || !band || !tree || splitter->height() <= 0)
        return;
    QList<int> sizes = splitter->sizes();
    // Positions are looked up because inserting the list at index 0 moves the band and the chart
    // down by one.
    const int treeIndex = splitter->indexOf(tree);
    const int bandIndex = splitter->indexOf(band);
    const int chartIndex = splitter->indexOf(pane.Panel);
    if (treeIndex < 0 || bandIndex < 0 || chartIndex < 0)
        return;
    // The sizes leave out the handles, so their sum is exactly what the three parts can divide;
    // with 300, 80 and 220 that is 600.
    const int available = std::accumulate(sizes.begin(), sizes.end(), 0);
    if (available <= 0)
        return;
    TSectionStackPart bandPart;
    bandPart.Shown = !band->isHidden();
    bandPart.Min = band->minimumHeight();
    const TGraphKPIBandController* controller = FCardBands ? FCardBands->Controller(section) : nullptr;
    // Cards that want 340 get 300, the band's maximum height. Without a controller the band asks
    // for the height it has now.
    bandPart.Wanted = controller ? std::min(controller->WantedHeight(), band->maximumHeight()) : sizes[bandIndex];
    TSectionStackPart chartPart;
    chartPart.Shown = !pane.Panel->isHidden();
    chartPart.Min = pane.Panel->minimumHeight();
    // A stored height of 0 means that none is known, and the pane then asks for its present
    // height. Stored heights are in design units, so they are scaled to the window's resolution
    // here.
    chartPart.Wanted =
        pane.ChartHeightDIP > 0 ? ScaleFromDesign(pane.ChartHeightDIP, logicalDpiY()) : sizes[chartIndex];
    const auto* list = qobject_cast<const QTreeView*>(tree);
    const TSectionStackHeights heights =
        FitSectionStack(available, tree->minimumHeight(), list ? ListFloorHeight(list) : 0, bandPart, chartPart);
    sizes[treeIndex] = heights.Tree;
    sizes[bandIndex] = heights.Band;
    sizes[chartIndex] = heights.Chart;
    // Setting equal sizes would lay the splitter out again for nothing, and this runs on each
    // resize.
    if (sizes != splitter->sizes())
        splitter->setSizes(sizes);
}

void TVantorForm::RestoreChartLayout(const TGeneralOptions& options)
{
    const int32_t heights[] = {options.ServersGraphHeight, options.UsersGraphHeight, options.ProcessesGraphHeight};
    const bool visible[] = {options.ServersGraphVisible, options.UsersGraphVisible, options.ProcessesGraphVisible};
    for (int i = 0; i < LiveSectionCount; ++i)
    {
        // The bounds absorb odd values from the settings: -50 becomes 0, which counts as no stored
        // height, and 9000 becomes 5000.
        FChartPanes[size_t(i)].ChartHeightDIP = std::clamp(heights[i], 0, 5000);
        FToggleGraphActions[size_t(i)]->setChecked(visible[i]);
        FChartPanes[size_t(i)].Panel->setVisible(visible[i]);
        // Comes last, because the fit reads both the height and the visibility set above.
        FitSection(i);
    }
}

void TVantorForm::SaveChartLayout(TGeneralOptions& options)
{
    options.ServersGraphVisible = FToggleGraphActions[0]->isChecked();
    options.UsersGraphVisible = FToggleGraphActions[1]->isChecked();
    options.ProcessesGraphVisible = FToggleGraphActions[2]->isChecked();
    int32_t* heights[] = {&options.ServersGraphHeight, &options.UsersGraphHeight, &options.ProcessesGraphHeight};
    // A hidden chart, or one without a known height, leaves the value already in options, so the
    // height is still there when the chart is shown again.
    for (int i = 0; i < LiveSectionCount; ++i)
        if (FToggleGraphActions[size_t(i)]->isChecked() && FChartPanes[size_t(i)].ChartHeightDIP > 0)
            *heights[i] = FChartPanes[size_t(i)].ChartHeightDIP;
}

void TVantorForm::ToggleChartPane(int section, bool visible)
{
    // Goes before the fit, which gives room according to whether the panel is hidden.
    FChartPanes[size_t(section)].Panel->setVisible(visible);
    FitSection(section);
    if (FGraphController)
    {
        if (visible)
            FGraphController->InvalidateGraphData();
        FGraphController->RebuildSectionMenus();
        // Called directly, so that the charts follow the toggle without waiting for the next timer
        // tick.
        FGraphController->OnTimer();
    }
    // Reads the toggle's check mark, which Qt has already flipped when triggered arrives.
    SaveLayout();
}

void TVantorForm::ChartSplitterMoved(int section, int handle)
{
    TSectionChartPane& pane = FChartPanes[size_t(section)];
    if (pane.Panel && !pane.Panel->isHidden())
    {
        // Recorded before the fit below, which takes this value as the height the chart wants;
        // otherwise the fit would pull the pane back to where the drag began.
        pane.ChartHeightDIP = ScaleToDesign(pane.Panel->height(), logicalDpiY());
        // The chart's handle takes its room from the band next to it; the band gets its cards' height
        // back and the list gives the room instead.
        if (handle == FKPIBands[size_t(section)].Splitter->indexOf(pane.Panel))
            FitSection(section);
    }
    // Each move restarts the 300 ms wait, so a drag is saved once, after it comes to rest.
    FLayoutSaveTimer->start();
}
