// The inspector frame over farm-fed live lists: when it rebuilds its tree, when it repaints its card,
// what a destroyed subject leaves, and the copy keys of the details tree.
#include <gtest/gtest.h>

#include "DetailsTreeNames.h"
#include "InspectorTestSupport.h"
#include "TextRecorder.h"
#include "WTS.Inspector.Advanced.Frame.h"
#include "WTS.Inspector.Frame.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

using namespace InspectorTest;

namespace InspectorFrameTest
{
class InspectorFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetKPIOptions();
        FFrame = std::make_unique<TWTSInspectorFrame>();
        FFrame->resize(360, 640);
        FFrame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
        FServer1 = FFarm.Add(QStringLiteral("RDS01"), ServerData(10, 40),
                             {Session(1, QStringLiteral("anna")), Session(2, QStringLiteral("ben"))});
        FServer2 = FFarm.Add(QStringLiteral("RDS02"), ServerData(20, 50));
    }
    TClockScope FClock;
    TFarm FFarm;
    std::unique_ptr<TWTSInspectorFrame> FFrame;
    TWTServer* FServer1 = nullptr;
    TWTServer* FServer2 = nullptr;
};

TEST_F(InspectorFrameTest, SameKindKeepsTheTreeOtherKindRebuildsIt)
{
    FFrame->SetSubject(FServer1);
    const int rebuilds = FFrame->TreeRebuilds();
    const int repaints = FFrame->HeroRepaints();
    FFrame->SetSubject(FServer1);
    EXPECT_EQ(FFrame->TreeRebuilds(), rebuilds);
    EXPECT_EQ(FFrame->HeroRepaints(), repaints);

    QTreeView* tree = FFrame->DetailsTree();
    tree->collapse(tree->model()->index(2, 0));
    FFrame->SetSubject(FServer2);
    EXPECT_EQ(FFrame->TreeRebuilds(), rebuilds);
    EXPECT_FALSE(tree->isExpanded(tree->model()->index(2, 0)));
    EXPECT_EQ(tree->model()->index(0, 1, tree->model()->index(0, 0)).data().toString(), "RDS02");

    FFrame->SetSubject(FServer1->UserList()->FindById(1));
    EXPECT_EQ(FFrame->TreeRebuilds(), rebuilds + 1);
    EXPECT_EQ(tree->model()->index(0, 0).data().toString(), "Session");
}

TEST_F(InspectorFrameTest, UnchangedRefreshRepaintsNothing)
{
    FFrame->SetSubject(FServer1);
    const int repaints = FFrame->HeroRepaints();
    FFrame->RefreshValues();
    EXPECT_EQ(FFrame->HeroRepaints(), repaints);
    FFarm.Apply(FServer1, ServerData(30, 40), {Session(1, QStringLiteral("anna")), Session(2, QStringLiteral("ben"))});
    FFrame->RefreshValues();
    EXPECT_EQ(FFrame->HeroRepaints(), repaints + 1);
}

// Collects what a widget paints.
class TPaintRecorder : public QObject
{
public:
    explicit TPaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    QRegion Painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// Lets the event loop run until the recorder saw no paint for a while (a busy machine may paint late).
void WaitUntilPaintingSettles(TPaintRecorder& recorder)
{
    for (int round = 0; round < 100; ++round)
    {
        const QRegion before = recorder.Painted;
        QTest::qWait(50);
        if (recorder.Painted == before && !before.isEmpty())
            return;
    }
}

TEST_F(InspectorFrameTest, ChangedValueRepaintsItsCellAlone)
{
    QTreeView* tree = FFrame->DetailsTree();
    TPaintRecorder recorder(tree->viewport());
    FFrame->SetSubject(FServer1);
    WaitUntilPaintingSettles(recorder); // the first paint
    const QModelIndex performance = tree->model()->index(1, 0);
    ASSERT_EQ(performance.data().toString(), "Performance");
    const QModelIndex cpu = tree->model()->index(0, 1, performance);
    ASSERT_EQ(tree->model()->index(0, 0, performance).data().toString(), "CPU usage");

    recorder.Painted = QRegion();
    FFarm.Apply(FServer1, ServerData(30, 40), {Session(1, QStringLiteral("anna")), Session(2, QStringLiteral("ben"))});
    FFrame->RefreshValues();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.Painted.isEmpty(); }, 30000));
    WaitUntilPaintingSettles(recorder);
    EXPECT_TRUE(recorder.Painted.contains(tree->visualRect(cpu).center()));
    EXPECT_LE(recorder.Painted.boundingRect().height(), tree->visualRect(cpu).height())
        << "only the CPU value changed, not the whole tree";

    recorder.Painted = QRegion();
    FFrame->RefreshValues();
    QTest::qWait(20);
    EXPECT_TRUE(recorder.Painted.isEmpty());
}

TEST_F(InspectorFrameTest, DestroyedSubjectEmptiesTheFrameOnce)
{
    int gone = 0;
    FFrame->OnSubjectGone = [&gone](TWTSInspectorFrame*) { ++gone; };
    FFrame->SetSubject(FServer1->UserList()->FindById(2));
    // The session logs off at the next refresh.
    FFarm.Apply(FServer1, ServerData(), {Session(1, QStringLiteral("anna"))});
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(FFrame->Subject(), nullptr);
    EXPECT_EQ(FFrame->DetailsTree()->model()->rowCount(), 0);
    EXPECT_TRUE(FFrame->Model().Hero().Title.isEmpty());
    FFarm.Lists().RemoveServer(FServer2);
    EXPECT_EQ(gone, 1);
}

TEST_F(InspectorFrameTest, DraggedValueColumnKeepsItsWidth)
{
    FFrame->SetSubject(FServer1);
    QHeaderView* header = FFrame->DetailsTree()->header();
    header->resizeSection(1, 77);
    FFarm.Apply(FServer1, ServerData(99.99, 88.88));
    FFrame->RefreshValues();
    FFrame->SetSubject(FServer2);
    EXPECT_EQ(header->sectionSize(1), 77);
}

// A value shortened in its cell shows in full as the cell's hint; a whole one keeps its own hint. (Names are not
// shortened: they go on to more lines.)
TEST_F(InspectorFrameTest, ShortenedNamesAndValuesShowInFullAsTheirHint)
{
    FFrame->SetSubject(FServer1);
    QTreeView* tree = FFrame->DetailsTree();
    const QModelIndex general = tree->model()->index(0, 0);
    const QModelIndex value = tree->model()->index(0, 1, general);
    ASSERT_EQ(value.data().toString(), "RDS01");
    const auto hintOf = [&](const QModelIndex& cell)
    {
        QToolTip::hideText();
        const QPoint at = tree->visualRect(cell).center();
        QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(tree->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hintOf(value), value.data(Qt::ToolTipRole).toString()) << "a whole value keeps its own hint";

    tree->header()->resizeSection(1, 24);
    FFrame->resize(90, 640);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hintOf(value).startsWith(value.data().toString())) << value.data().toString().toStdString();
    QToolTip::hideText();
}

// The list overview with long owners beside short names ("CPU" and a process on one of 500 servers), and a long
// name without an owner.
QList<TWTSKPIReading> ReadingsWithLongOwners()
{
    QList<TWTSKPIReading> readings;
    TWTSKPIReading total;
    total.Card = KPICardIndexOf(QStringLiteral("ProcessMemory"));
    total.Value = 1;
    total.ListSize = 500;
    total.Snapshot.Title = QStringLiteral("Durchschnittliche Verbindungsqualit\u00E4t");
    total.Snapshot.ValueText = QStringLiteral("16.1 TB");
    readings << total;
    for (const char* key : {"HeaviestProcessCPU", "HeaviestProcessMemory", "MostHandlesInProcess",
                            "MostThreadsInProcess", "MostProcessesOnServer"})
    {
        TWTSKPIReading reading;
        reading.Card = KPICardIndexOf(QString::fromLatin1(key));
        reading.Value = 1;
        reading.ListSize = 500;
        reading.Snapshot.Title = KPICardShortCaption(reading.Card);
        reading.Snapshot.ValueText = QStringLiteral("1.0% (645 MB)");
        reading.Snapshot.SubjectText = QStringLiteral("ms-teams.exe@BENCH-RDSH0243");
        readings << reading;
    }
    return readings;
}

// Every row of the overview and of a server shows its name and owner whole at any width of the pane, pixel by
// pixel (a name within a fraction of a pixel of its room included): side by side where they fit, else each on lines
// of its own, a long name or owner going on to as many lines as it needs, a word longer than a line too; never a
// text cut short or to nothing.
TEST_F(InspectorFrameTest, NamesStayWholeAtEveryWidth)
{
    const QList<TWTSKPIReading> readings = ReadingsWithLongOwners();
    FFrame->SetOverviewSource(TWTSKPIScope::ksProcesses, [&readings](TWTSKPIScope) { return QList(readings); });
    FFrame->RefreshValues();
    QTreeView* tree = FFrame->DetailsTree();
    int checked = 0;
    for (const bool server : {false, true})
    {
        SCOPED_TRACE(server ? "server" : "overview");
        if (server)
            FFrame->SetSubject(FServer1);
        ASSERT_GT(tree->model()->rowCount(), 0);
        tree->expandAll();
        for (int width = 200; width <= 480; ++width)
        {
            SCOPED_TRACE(width);
            FFrame->resize(width, 640);
            QCoreApplication::processEvents();
            for (const TestSupport::TCutRowName& cut : TestSupport::CutRowNames(tree, checked))
                ADD_FAILURE() << cut.Shown.toStdString() << " drawn as " << cut.Drawn.toStdString();
        }
    }
    EXPECT_GT(checked, 2000);
}

// A value column laid out while the pane was hidden (no room then) takes the room the shown pane has.
TEST(InspectorFrameLayout, ValuesShowWholeInAPaneFirstFilledWhileHidden)
{
    ResetKPIOptions();
    TWTSInspectorFrame frame;
    const QList<TWTSKPIReading> readings = ReadingsWithLongOwners();
    frame.SetOverviewSource(TWTSKPIScope::ksProcesses, [&readings](TWTSKPIScope) { return QList(readings); });
    frame.RefreshValues();
    frame.resize(420, 640);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QTreeView* tree = frame.DetailsTree();
    EXPECT_GE(tree->header()->sectionSize(1), tree->fontMetrics().horizontalAdvance(QStringLiteral("1.0% (645 MB)")));
}

TEST_F(InspectorFrameTest, CtrlCOnASectionCopiesNothing)
{
    FFrame->SetSubject(FServer1);
    QTreeView* tree = FFrame->DetailsTree();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    tree->setCurrentIndex(tree->model()->index(0, 0));
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    tree->setCurrentIndex(tree->model()->index(0, 0, tree->model()->index(0, 0)));
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "RDS01");
}

TEST_F(InspectorFrameTest, ClickOnAChartedRowPicksItsMetric)
{
    QString picked;
    TEntityType type = TEntityType::etUser;
    FFrame->OnMetricPicked = [&](TWTSInspectorFrame*, TEntityType t, const QString& metric)
    {
        type = t;
        picked = metric;
    };
    FFrame->SetSubject(FServer1);
    QTreeView* tree = FFrame->DetailsTree();
    const QModelIndex cpu = tree->model()->index(0, 0, tree->model()->index(1, 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(cpu).center());
    EXPECT_EQ(picked, "cpu");
    EXPECT_EQ(type, TEntityType::etServer);
}

TEST_F(InspectorFrameTest, DirectoryTabShowsForServersAndSessionsOnly)
{
    QTabWidget* pages = FFrame->Pages();
    const int advanced = pages->indexOf(FFrame->Advanced()->parentWidget());
    ASSERT_GE(advanced, 0);
    EXPECT_FALSE(pages->isTabVisible(advanced)); // the overview
    FFrame->SetSubject(FServer1);
    EXPECT_TRUE(pages->isTabVisible(advanced));
    pages->setCurrentIndex(advanced);
    EXPECT_TRUE(FFrame->Advanced()->IsActive());
    // The overview has no directory page; the chosen page comes back with the next server.
    FFrame->SetSubject(nullptr);
    EXPECT_FALSE(pages->isTabVisible(advanced));
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_FALSE(FFrame->Advanced()->IsActive());
    FFrame->SetSubject(FServer1->UserList()->FindById(1));
    EXPECT_EQ(pages->currentIndex(), advanced);
    EXPECT_EQ(pages->tabText(advanced), "Active Directory");
}
} // namespace InspectorFrameTest
