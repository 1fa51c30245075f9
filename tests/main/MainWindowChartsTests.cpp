// The charts under the three live lists in the real main window, against the demo farm: metric tabs per
// section, checked rows as series, the all-series tooltip, pause, the shared time range, and the
// choices kept across a restart.
#include "MainWindowFarmSupport.h"

#include "Appearance.System.h"
#include "Common.DateTime.h"
#include "Common.FileDlgUtils.h"
#include "Common.Notice.h"
#include "Common.PlatformClock.h"
#include "Common.ProgramOptions.h"
#include "Common.Prompts.h"
#include "Common.SidCache.h"
#include "DialogPreferences.h"
#include "Graph.Options.h"
#include "NetworkUtils.FarmResponder.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "Tree.ListTree.h"
#include "WTS.LiveListModel.h"
#include "WTS.Servers.h"
#include "WTSActions.Dialogs.Action.h"
#include "WTSActions.Manager.h"
#include "WTSGraph.Dialogs.SelectGraphs.h"
#include "WTSGraph.Options.h"
#include "WTSGraph.UIController.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

using namespace MainWindowTestsUnit;
using namespace platform::sim;

namespace MainWindowChartsTestsUnit
{
constexpr int WaitMs = 20000;

class MainWindowCharts : public MainWindowOnTheDemoFarm
{
protected:
    void SetUp() override
    {
        MainWindowOnTheDemoFarm::SetUp();
        FPreviousHook = SetActionDialogHook([](TActionDialog&) { return int(QDialog::Accepted); });
    }
    void TearDown() override
    {
        Window.reset();
        TestSupport::WaitForPoolOrAbort(TActionManager::Pool(), "the action pool");
        SetActionDialogHook(std::move(FPreviousHook));
        MainWindowOnTheDemoFarm::TearDown();
    }

    TWTSController* Live() const { return Window->LiveController(); }
    TWTSGraphUIController* Charts() const { return Window->GraphController(); }
    bool WaitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, WaitMs); }
    bool Answered(int servers) const
    {
        if (Live()->CountServers() != servers)
            return false;
        const TWTServerList* list = Live()->ServerList();
        for (int i = 0; i < list->Count(); ++i)
            if (!list->Item(i)->HasAnswered())
                return false;
        return true;
    }
    void OpenOnFarm()
    {
        Open({QStringLiteral("-s"), QStringLiteral("LON-RDSH01,LON-RDSH02,MUC-RDSH01,NYC-RDSH01")});
        ASSERT_TRUE(WaitUntil([&] { return Answered(4); }));
        Window->resize(1280, 860);
    }
    // Refreshes every server a few times, 10 s of the farm's time apart, so the series have lines.
    void Refresh(int rounds)
    {
        for (int i = 0; i < rounds; ++i)
        {
            FClock->Advance(10000);
            Window->StatusPanel(1)->clear();
            Window->LiveActions()->Action("actWTSServerRefreshAll")->trigger();
            ASSERT_TRUE(WaitUntil([&] { return !Window->StatusPanel(1)->text().isEmpty(); }));
        }
        QTest::qWait(300);
    }
    // Checks every row of a list through its model, as the check boxes do.
    void CheckAll(TShellSection section)
    {
        QAbstractItemModel* model = Window->SectionTree(section)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    }
    void ShowSection(const char* action) { Window->findChild<QAction*>(QString::fromLatin1(action))->trigger(); }

private:
    TActionDialogHook FPreviousHook;
};

int DefaultVisibleCount(TShellEntitySection list)
{
    int count = 0;
    for (int i = 0; i < GetMetricCount(list); ++i)
        count += GetMetricDef(list, i).DefaultVisible ? 1 : 0;
    return count;
}
} // namespace MainWindowChartsTestsUnit

using namespace MainWindowChartsTestsUnit;

TEST_F(MainWindowCharts, EachSectionShowsItsMetricTabsAndCheckedRowsBecomeSeries)
{
    OpenOnFarm();
    const TShellEntitySection lists[] = {TShellEntitySection::shServers, TShellEntitySection::shUsers,
                                         TShellEntitySection::shProcesses};
    for (TShellEntitySection list : lists)
    {
        ASSERT_NE(Charts()->TabFor(list), nullptr);
        EXPECT_EQ(Charts()->TabFor(list)->count(), DefaultVisibleCount(list));
        EXPECT_NE(Charts()->GetSection(list).Graph, nullptr);
        EXPECT_FALSE(Window->ChartPane(int(list)).Panel->isHidden());
    }
    // The servers command bar offers its charts menu.
    auto* button = Window->Section(TShellSection::shServers).Bar->findChild<QToolButton*>(QStringLiteral("tbGraphs"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->menu(), Charts()->GraphsMenuFor(TShellEntitySection::shServers));

    CheckAll(TShellSection::shServers);
    Refresh(3);
    TWTSGraphUsageTime* chart = Charts()->GraphServers();
    // Four series, each with the points of the three refreshes (the last arrives with the chart's next refresh).
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            if (chart->Snapshot().SeriesCount() != 4)
                return false;
            for (int i = 0; i < 4; ++i)
                if (chart->Snapshot().Series(i).Points().size() < 3u)
                    return false;
            return true;
        }));
    // In the list's order, each with the points of the refreshes.
    const TLiveListModel* model = Live()->ServersModel();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(chart->Snapshot().Series(i).SeriesName, model->EntityAt(i)->Series()->Name());
        EXPECT_GE(chart->Snapshot().Series(i).Points().size(), 3u);
        EXPECT_NE(chart->Snapshot().Series(i).SeriesStyle, nullptr) << "each series is drawn in a style of its own";
    }
    // Unchecking a row takes its series away with the next refresh.
    QAbstractItemModel* view = Window->SectionTree(TShellSection::shServers)->model();
    view->setData(view->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    ASSERT_TRUE(WaitUntil([&] { return chart->Snapshot().SeriesCount() == 3; }));
    // Rows the filter hides are left out.
    Live()->ServersModel()->SetQuickSearch(QStringLiteral("NYC"));
    Charts()->HandleTreeRepaintGraph();
    ASSERT_TRUE(WaitUntil([&] { return chart->Snapshot().SeriesCount() == 1; }));
    EXPECT_EQ(chart->Snapshot().Series(0).SeriesName, QStringLiteral("NYC-RDSH01"));
    Live()->ServersModel()->SetQuickSearch(QString());
    // Another tab is another metric's chart.
    Charts()->TabFor(TShellEntitySection::shServers)->setCurrentIndex(2);
    EXPECT_NE(Charts()->GraphServers(), nullptr);
    EXPECT_EQ(Charts()->GraphServers()->GraphDataType,
              Charts()->GetSection(TShellEntitySection::shServers).TabToMetric[2]);
}

TEST_F(MainWindowCharts, TooltipListsValidEntriesLargestFirstAndPauseShowsTheBadge)
{
    OpenOnFarm();
    ShowSection("actSectionProcesses");
    CheckAll(TShellSection::shProcesses);
    Refresh(3);
    TWTSGraphUsageTime* chart = Charts()->GraphProcesses();
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return chart->Snapshot().SeriesCount() > 20; }));
    chart->grab();
    const QRectF plot = chart->GetPlotRect();
    ASSERT_GT(plot.width(), 50);
    // The mouse near the right end of the plot, where the last readings are. The move goes to the chart
    // itself: QTest::mouseMove goes through the cursor, which sends nothing when it already stands there (an
    // earlier run of this test left it there).
    const QPointF point(plot.right() - 3, plot.top() + 20);
    QMouseEvent move(QEvent::MouseMove, point, chart->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
    chart->grab();
    ASSERT_TRUE(chart->MouseInPlot());
    const TTooltipData& tooltip = chart->Tooltip();
    ASSERT_TRUE(tooltip.Visible);
    ASSERT_EQ(int(tooltip.Values.size()), chart->Snapshot().VisibleCount());
    const int32_t valid = tooltip.ValidCount();
    ASSERT_GT(valid, 0);
    for (size_t i = 1; i < tooltip.Values.size(); ++i)
    {
        const TTooltipValueInfo& a = tooltip.Values[i - 1];
        const TTooltipValueInfo& b = tooltip.Values[i];
        EXPECT_TRUE(a.IsValid || !b.IsValid) << i;
        if (a.IsValid && b.IsValid)
        {
            EXPECT_GE(a.Value, b.Value) << i;
        }
    }
    bool more = false;
    TGraphTime::AllSeriesTooltipRows(plot.height(), valid, more);
    EXPECT_TRUE(more) << "the box of " << valid << " series on a " << plot.height() << " px plot summarises the rest";

    // A second paint at the same place and data reuses the tooltip.
    const int64_t builds = chart->TooltipBuildCount();
    chart->grab();
    EXPECT_EQ(chart->TooltipBuildCount(), builds);

    Window->findChild<QAction*>(QStringLiteral("actGraphPause"))->trigger();
    EXPECT_TRUE(Charts()->Paused());
    EXPECT_TRUE(chart->Paused());
    const double end = chart->XMax();
    Refresh(1);
    chart->grab();
    EXPECT_DOUBLE_EQ(chart->XMax(), end);
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (!folder.isEmpty())
        Window->grab().save(QDir(folder).filePath(QStringLiteral("charts-paused-tooltip.png")));
    Window->findChild<QAction*>(QStringLiteral("actGraphPause"))->trigger();
    EXPECT_FALSE(chart->Paused());
}

TEST_F(MainWindowCharts, TheWheelChangesAllThreeWindowsAndTheChoicesSurviveARestart)
{
    OpenOnFarm();
    ShowSection("actSectionProcesses");
    TWTSGraphUsageTime* processes = Charts()->GraphProcesses();
    processes->grab();
    ASSERT_EQ(processes->TimePeriodMin(), 5);
    const QPointF at = processes->GetPlotRect().center();
    QWheelEvent wheel(at, processes->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(processes, &wheel);
    EXPECT_EQ(GraphManagerInstance().GetOptions().TimeWindowMinutes, 10);
    EXPECT_EQ(Charts()->GraphServers()->TimePeriodMin(), 10);
    EXPECT_EQ(Charts()->GraphUsers()->TimePeriodMin(), 10);
    EXPECT_EQ(Charts()->GraphProcesses()->TimePeriodMin(), 10);
    auto* timeMenu = Window->findChild<QMenu*>(QStringLiteral("mnGraphTimeWindow"));
    ASSERT_NE(timeMenu, nullptr);
    QString checked;
    for (QAction* item : timeMenu->actions())
        if (item->isChecked())
            checked = item->text();
    EXPECT_EQ(checked, QStringLiteral("10 min"));

    // The second server tab, and the first server chart hidden from the list menu.
    Charts()->TabFor(TShellEntitySection::shServers)->setCurrentIndex(1);
    const int32_t chosen = Charts()->GetSection(TShellEntitySection::shServers).TabToMetric[1];
    TWTSGraphOptions options = WTSGraphManagerInstance().GetOptions();
    options.SetGraphVisible(TShellEntitySection::shServers, 0, false);
    WTSGraphManagerInstance().ApplyOptions(options);
    Window->findChild<QAction*>(QStringLiteral("actToggleUsersGraph"))->trigger();
    EXPECT_TRUE(Window->ChartPane(1).Panel->isHidden());

    Window->close();
    Window.reset();
    SaveOptions();
    ReleaseOptionsManagers();
    TLanguageManager::ReleaseInstance();
    TSettingsManager::ReleaseInstance();
    OpenOnFarm();
    EXPECT_EQ(Charts()->GraphServers()->TimePeriodMin(), 10);
    EXPECT_EQ(Charts()->TabFor(TShellEntitySection::shServers)->count(),
              DefaultVisibleCount(TShellEntitySection::shServers) - 1);
    EXPECT_EQ(Charts()->GraphServers()->GraphDataType, chosen);
    EXPECT_TRUE(Window->ChartPane(1).Panel->isHidden());
    EXPECT_FALSE(Window->findChild<QAction*>(QStringLiteral("actToggleUsersGraph"))->isChecked());
}

TEST_F(MainWindowCharts, ScreenshotsOfASectionWithCharts)
{
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KORVANE_SCREENSHOTS is not set";
    OpenOnFarm();
    CheckAll(TShellSection::shServers);
    Refresh(6);
    for (const QString& style : {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
    {
        TSystemAppearance::ApplyTheme(style);
        ShowSection("actSectionServers");
        QTest::qWait(100);
        TWTSGraphUsageTime* chart = Charts()->GraphServers();
        chart->grab();
        const QRectF plot = chart->GetPlotRect();
        QTest::mouseMove(chart, QPoint(int(plot.right()) - 30, int(plot.top()) + 30));
        QTest::qWait(50);
        Window->grab().save(
            QDir(folder).filePath(QStringLiteral("charts-servers-%1.png").arg(style.section(u' ', -1).toLower())));
    }
    TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));
    TdlgPreferences preferences(Window.get());
    preferences.resize(900, 640);
    preferences.ShowPage(ppCharts);
    preferences.grab().save(QDir(folder).filePath(QStringLiteral("preferences-charts.png")));
    preferences.ShowPage(ppAppearance);
    preferences.AppearancePageControl()->setCurrentIndex(1);
    preferences.grab().save(QDir(folder).filePath(QStringLiteral("preferences-data-display.png")));
}

// With the program's clock stepped, 50 arrivals 20 ms apart refresh the charts at most 250 ms apart:
// each arrival arms the window's one-shot timer for when the refresh is due, never later.
TEST_F(MainWindowCharts, SteadyDataArrivalsKeepRefreshingTheCharts)
{
    OpenOnFarm();
    auto* timer = Window->findChild<QTimer*>(QStringLiteral("GraphUpdateTimer"));
    ASSERT_NE(timer, nullptr);
    QList<uint64_t> refreshes;
    const uint64_t first = TickCount() + 20;
    // Arrivals 20 ms apart over three caps.
    const int arrivals = int(3 * TGraphRefreshThrottle::MaxDelayMs / 20);
    for (int i = 0; i < arrivals; ++i)
    {
        const uint64_t next = TickCount() + 20;
        // The timer fires when the stepped clock reaches its due time.
        if (Charts()->Throttle().Pending() && Charts()->Throttle().Due() <= next)
        {
            FClock->Advance(int64_t(Charts()->Throttle().Due() - TickCount()));
            refreshes << TickCount();
            const int64_t before = Charts()->RefreshCount();
            Charts()->OnTimer();
            EXPECT_EQ(Charts()->RefreshCount(), before + 1);
        }
        FClock->Advance(int64_t(next - TickCount()));
        Charts()->HandleDataArrived();
        ASSERT_TRUE(timer->isActive());
        EXPECT_EQ(uint64_t(timer->interval()), Charts()->Throttle().Due() - TickCount());
    }
    ASSERT_GE(refreshes.size(), 3);
    uint64_t previous = first;
    for (uint64_t at : refreshes)
    {
        EXPECT_LE(at - previous, TGraphRefreshThrottle::MaxDelayMs);
        previous = at;
    }
}

// "Clear" leaves the first row whose default is on; the last checked row cannot be unchecked.
TEST(SelectGraphsDialog, ClearSelectAllAndTheLastCheckedRow)
{
    TdlgSelectGraphs dialog({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {true, true, false},
                            {false, true, true});
    EXPECT_TRUE(dialog.SelectAllButton()->isEnabled());
    dialog.Clear();
    EXPECT_EQ(dialog.Visible(), (QList<bool>{false, true, false}));
    EXPECT_FALSE(dialog.ClearButton()->isEnabled());
    dialog.TreeGraphs()->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dialog.TreeGraphs()->item(1)->checkState(), Qt::Checked) << "the last chart stays";
    dialog.SelectAll();
    EXPECT_EQ(dialog.Visible(), (QList<bool>{true, true, true}));
    EXPECT_FALSE(dialog.SelectAllButton()->isEnabled());
    dialog.RestoreDefaults();
    EXPECT_EQ(dialog.Visible(), (QList<bool>{false, true, true}));
    dialog.TreeGraphs()->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dialog.Visible(), (QList<bool>{false, true, false}));
}

// "Save as image" says where the image went, and the folder it went to is where the next file dialog opens,
// in this run and after a restart.
TEST_F(MainWindowCharts, SavedImageIsToldAndItsFolderIsKeptForTheNextStart)
{
    OpenOnFarm();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("cpu.png"));
    TestSupport::TScriptedPrompts prompts;
    TPromptResult chosen;
    chosen.ModalResult = mrOk;
    chosen.Files = QStringList{file};
    prompts.Answer(chosen);
    Window->findChild<QAction*>(QStringLiteral("actGraphExportToFile"))->trigger();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(NoticeText(Window.get()), QString(QStringLiteral("Chart saved to ") + file));

    Window.reset();
    SaveOptions();
    SetLastFileDialogFolder(QString()); // a new run knows only what was stored
    OpenOnFarm();
    prompts.Answer(mrCancel);
    Window->findChild<QAction*>(QStringLiteral("actGraphExportToFile"))->trigger();
    ASSERT_EQ(prompts.Requests().size(), 2);
    EXPECT_EQ(QDir(prompts.Requests().last().InitialDir), QDir(folder.path()));
    SetLastFileDialogFolder(QString());
}
