#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QIcon>
#include <QTest>

#include <condition_variable>
#include <mutex>

#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "Common.WorkerPools.h"
#include "ComputerList.Manager.h"
#include "ComputerList.SerializersTestSupport.h"
#include "ComputerList.Settings.h"
#include "ComputerList.TreeView.h"
#include "NetworkUtils.FarmResponder.h"
#include "Platform.Clock.h"
#include "Serializers.FarmFile.h"
#include "TestThreads.h"
#include "Tree.ListTree.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

namespace
{
using namespace ComputerListSerializersTestSupport;

// How long a test waits at most for the checks to reach what it checks.
constexpr int WaitMs = 30000;

const char* const StatusFarm = R"({
  "seed": 11,
  "servers": [
    { "name": "RDS-A", "address": "127.30.0.1", "users": 1, "dynamic": false },
    { "name": "RDS-B", "address": "127.30.0.2", "users": 1, "dynamic": false },
    { "name": "RDS-C", "address": "127.30.0.3", "users": 1, "dynamic": false }
  ]
})";

// The farm's answers, with a record of every host asked about and a gate that holds the checks of
// one host until it is opened (so a pass can be caught while it runs).
class TGatedFarmResponder : public IProbeResponder
{
public:
    explicit TGatedFarmResponder(std::shared_ptr<platform::sim::SimFarm> farm) : FFarm(std::move(farm)) {}

    bool TryAnswer(const QString& host, TProbeAnswer& answer) override
    {
        std::unique_lock lock(FLock);
        FAsked << host;
        if (!FHeldHost.isEmpty() && host == FHeldHost)
        {
            ++FHeldCalls;
            FChanged.notify_all();
            FChanged.wait(lock, [this] { return FHeldHost.isEmpty(); });
        }
        lock.unlock();
        return FFarm.TryAnswer(host, answer);
    }

    void Hold(const QString& host)
    {
        std::lock_guard lock(FLock);
        FHeldHost = host;
        FHeldCalls = 0;
    }
    void Release()
    {
        std::lock_guard lock(FLock);
        FHeldHost.clear();
        FChanged.notify_all();
    }
    // Waits until a check of the held host is being held.
    bool WaitUntilHeld()
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, TestSupport::BackgroundWaitLimit, [this] { return FHeldCalls > 0; });
    }
    QStringList TakeAsked()
    {
        std::lock_guard lock(FLock);
        return std::exchange(FAsked, {});
    }

private:
    TFarmProbeResponder FFarm;
    std::mutex FLock;
    std::condition_variable FChanged;
    QString FHeldHost;
    int FHeldCalls = 0;
    QStringList FAsked;
};

// A list tree over a small farm installed as the program installs its farm (platform time from the
// shared clock, the farm's facets, the farm as the probes' responder), with a manual clock.
class ComputerListStatusRefreshTest : public ComputerListFilesTest
{
protected:
    void SetUp() override
    {
        ComputerListFilesTest::SetUp();
        FPreviousClock = SetClock(FClock);
        FPreviousTime = platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        std::string error;
        FFarm = FarmFile::ParseFarm(StatusFarm, error);
        ASSERT_TRUE(FFarm) << error;
        FInstalled = std::make_unique<platform::sim::SimFarmInstallation>(FFarm);
        FResponder = std::make_shared<TGatedFarmResponder>(FFarm);
        FPreviousResponder = SetProbeResponder(FResponder);
        FPreviousDefaultFile = DefaultHostsFilePath();

        FTree.resize(320, 400);
        FTree.show();
        FController = std::make_unique<TComputerListController>(&FTree, FImages.get(), true, false);
        FController->OnAutoUpdateStarted = [this](TComputerListController*) { ++FStarted; };
        FController->OnAutoUpdateCompleted = [this](TComputerListController*) { ++FCompleted; };
        FController->SetOnlineFirst(true);
        FController->SetCheckTimeout(300);
    }

    void TearDown() override
    {
        FResponder->Release();
        FController.reset();
        TestSupport::WaitForPoolOrAbort(ProbePool(), "the probe pool"); // no check of this test outlives its farm
        StoreDefaultHostsFile(FPreviousDefaultFile);
        SetProbeResponder(FPreviousResponder);
        FInstalled.reset();
        platform::SetTimeSource(FPreviousTime);
        SetClock(FPreviousClock);
        ComputerListFilesTest::TearDown();
    }

    // London: RDS-A, rds-b, ghost (not a farm host) | Paris: RDS-B | top level: Rds-B, RDS-C.
    QString WriteList()
    {
        TComputerList list;
        auto* london = static_cast<TGroupObject*>(list.AddChild(std::make_unique<TGroupObject>("London", QString())));
        london->SetExpanded(true);
        for (const char* name : {"RDS-A", "rds-b", "ghost"})
            london->AddChild(std::make_unique<TComputerObject>(name, QString()));
        auto* paris = static_cast<TGroupObject*>(list.AddChild(std::make_unique<TGroupObject>("Paris", QString())));
        paris->AddChild(std::make_unique<TComputerObject>("RDS-B", QString()));
        list.AddChild(std::make_unique<TComputerObject>("Rds-B", QString()));
        list.AddChild(std::make_unique<TComputerObject>("RDS-C", QString()));
        QString path = TempPath(QStringLiteral("farm-list.json"));
        Save(list, path, false);
        return path;
    }

    // "name" for an online computer, "name!" for an offline one, of every computer in model order.
    QStringList Marks() const
    {
        QStringList marks;
        std::function<void(const TGroupObject&)> walk = [&](const TGroupObject& group)
        {
            for (const TComputerListItem* child : group)
                if (child->ItemType() == TComputerListItemType::itGroup)
                    walk(static_cast<const TGroupObject&>(*child));
                else
                    marks << child->Name() + (static_cast<const TComputerObject*>(child)->IsOnline() ? "" : "!");
        };
        walk(*FController->ComputerList());
        return marks;
    }

    // The computers of a group as the tree shows them, offline ones with the offline icon marked "!".
    QStringList TreeRows(const QString& group) const
    {
        const TComputerList& list = *FController->ComputerList();
        const TTreeNode* parent =
            group.isEmpty() ? FTree.Model()->RootNode()
                            : FController->TreeView()->FindNodeByItem(list.FindGroupByName(group, nullptr, true, true));
        const qint64 offline = FImages->Icon(QStringLiteral("monitor-offline")).cacheKey();
        QStringList rows;
        for (const TTreeNode* node = parent->FirstChild(); node; node = node->NextSibling())
        {
            const TComputerListItem* item = TComputerListTreeView::GetNodeItem(node);
            if (item->ItemType() != TComputerListItemType::itComputer)
                continue;
            const QIcon icon = FTree.Model()->data(FTree.Model()->IndexOf(node), Qt::DecorationRole).value<QIcon>();
            rows << item->Name() + (icon.cacheKey() == offline ? "!" : "");
        }
        return rows;
    }

    TComputerObject* Computer(const QString& name) const
    {
        return FController->ComputerList()->FindComputerByName(name, nullptr, true, true);
    }

    void SetReachable(const std::u16string& server, bool reachable)
    {
        ASSERT_TRUE(FFarm->EditServer(server, [reachable](platform::sim::SimServer& s) { s.Reachable = reachable; }));
    }

    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>();
    std::shared_ptr<IClock> FPreviousClock;
    std::shared_ptr<platform::ITimeSource> FPreviousTime;
    std::shared_ptr<platform::sim::SimFarm> FFarm;
    std::unique_ptr<platform::sim::SimFarmInstallation> FInstalled;
    std::shared_ptr<TGatedFarmResponder> FResponder;
    std::shared_ptr<IProbeResponder> FPreviousResponder;
    QString FPreviousDefaultFile;
    std::unique_ptr<TNamedImageList> FImages = CreateComputerListImages();
    TListTree FTree;
    std::unique_ptr<TComputerListController> FController;
    int FStarted = 0;
    int FCompleted = 0;
};

struct TCheckCase
{
    TCheckStateType State;
    bool Probes; // false: no probe, every computer counts as online
};

class ComputerListStatusRefreshByCheck : public ComputerListStatusRefreshTest,
                                         public ::testing::WithParamInterface<TCheckCase>
{
};

TEST_P(ComputerListStatusRefreshByCheck, PeriodicRefreshFlipsFarmHostsOfflineAndOnlineAgain)
{
    FController->SetCheckState(GetParam().State);
    FController->SetCheckTCPPort(3389);
    FController->LoadFromFile(WriteList());
    // A server that is shutting down for a restart stops answering until the farm's clock passes the restart.
    ASSERT_TRUE(FFarm->ShutdownServer(u"RDS-B", true, 60000));
    SetReachable(u"RDS-C", false);
    FController->SetAutoUpdateInterval(10);
    FController->SetIsAutoUpdateEnabled(true);

    if (!GetParam().Probes)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return FCompleted >= 2; }, WaitMs));
        EXPECT_EQ(Marks(), (QStringList{"RDS-A", "rds-b", "ghost", "RDS-B", "Rds-B", "RDS-C"}));
        EXPECT_TRUE(FResponder->TakeAsked().isEmpty()) << "no probe without a check method";
        return;
    }
    const QStringList offline{"RDS-A", "rds-b!", "ghost!", "RDS-B!", "Rds-B!", "RDS-C!"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return Marks() == offline; }, WaitMs)) << Marks().join(u' ').toStdString();
    // Online first: the offline computers move below RDS-A in their group, and the tree shows them offline.
    EXPECT_EQ(TreeRows(QStringLiteral("London")), (QStringList{"RDS-A", "ghost!", "rds-b!"}));
    EXPECT_EQ(TreeRows(QStringLiteral("Paris")), QStringList{"RDS-B!"});
    EXPECT_FALSE(FController->Modified()) << "a status is no change of the list";

    // One pass asks about each distinct name once, lower-cased, however often and in whatever case it is listed.
    FController->SetIsAutoUpdateEnabled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FCompleted == FStarted; }, WaitMs));
    FResponder->TakeAsked();
    FController->Update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FCompleted == FStarted; }, WaitMs));
    const QStringList asked = FResponder->TakeAsked();
    for (const char* name : {"rds-a", "rds-b", "rds-c"})
        EXPECT_EQ(asked.count(name), 1) << name;
    EXPECT_FALSE(asked.contains("RDS-B") || asked.contains("Rds-B"));

    FClock->Advance(61000);
    SetReachable(u"RDS-C", true);
    FController->SetIsAutoUpdateEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Marks() == (QStringList{"RDS-A", "rds-b", "ghost!", "RDS-B", "Rds-B", "RDS-C"});
        },
        WaitMs));
    EXPECT_EQ(TreeRows(QStringLiteral("London")), (QStringList{"RDS-A", "rds-b", "ghost!"}));
    EXPECT_EQ(TreeRows(QString()), (QStringList{"Rds-B", "RDS-C"}));
    FController->SetIsAutoUpdateEnabled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FCompleted == FStarted; }, WaitMs));
}

INSTANTIATE_TEST_SUITE_P(Checks, ComputerListStatusRefreshByCheck,
                         ::testing::Values(TCheckCase{TCheckStateType::cstPing, true},
                                           TCheckCase{TCheckStateType::cstTCPConnect, true},
                                           TCheckCase{TCheckStateType::cstNone, false}),
                         [](const ::testing::TestParamInfo<TCheckCase>& info)
                         {
                             switch (info.param.State)
                             {
                             case TCheckStateType::cstPing:
                                 return "Ping";
                             case TCheckStateType::cstTCPConnect:
                                 return "TCPConnect";
                             default:
                                 return "None";
                             }
                         });

TEST_F(ComputerListStatusRefreshTest, ClearDuringAPassCompletesItOnceAndDropsItsResults)
{
    const QString path = WriteList();
    FController->LoadFromFile(path);
    SetReachable(u"RDS-B", false);
    SetReachable(u"RDS-C", false);
    FResponder->Hold(QStringLiteral("rds-b"));
    FController->Update();
    EXPECT_EQ(FStarted, 1);
    ASSERT_TRUE(FResponder->WaitUntilHeld());
    FController->Update();
    EXPECT_EQ(FStarted, 1) << "passes never overlap";

    // Loading a file clears the list first: the pass is stopped and completed at once, and only once
    // however often the list is cleared while its task winds down.
    FController->LoadFromFile(path);
    EXPECT_EQ(FCompleted, 1);
    FController->LoadFromFile(path);
    EXPECT_EQ(FCompleted, 1);

    // Whatever the stopped pass still finds must not reach the new list.
    FResponder->Release();
    TestSupport::WaitForPoolOrAbort(ProbePool(), "the probe pool");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(FCompleted, 1);
    EXPECT_EQ(Marks(), (QStringList{"RDS-A", "rds-b", "ghost", "RDS-B", "Rds-B", "RDS-C"}));

    FController->Update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FCompleted == 2; }, WaitMs));
    EXPECT_EQ(Marks(), (QStringList{"RDS-A", "rds-b!", "ghost!", "RDS-B!", "Rds-B!", "RDS-C!"}));
    FController->Clear();
    EXPECT_EQ(FCompleted, 2) << "a finished pass is not completed again";
}

// A pass whose checks are done still runs until its results and completion have reached the main thread.
TEST_F(ComputerListStatusRefreshTest, APassRunsUntilItsCompletionIsRaised)
{
    FController->LoadFromFile(WriteList());
    SetReachable(u"RDS-C", false);
    FController->Update();
    TestSupport::WaitForPoolOrAbort(ProbePool(), "the probe pool"); // results and completion are queued, not delivered
    FController->Update();
    EXPECT_EQ(FStarted, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FCompleted == 1; }, WaitMs));
    EXPECT_FALSE(Computer("RDS-C")->IsOnline());

    // Clearing it then stops it: completed at once, and its queued results never reach the new list.
    SetReachable(u"RDS-A", false);
    FController->Update();
    TestSupport::WaitForPoolOrAbort(ProbePool(), "the probe pool");
    FController->LoadFromFile(WriteList());
    EXPECT_EQ(FCompleted, 2);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(FCompleted, 2);
    EXPECT_EQ(FStarted, 2);
    EXPECT_TRUE(Computer("RDS-A")->IsOnline());
}

TEST_F(ComputerListStatusRefreshTest, IntervalZeroNeverFiresAndOptionsArmTheTimer)
{
    FController->Update();
    EXPECT_EQ(FStarted, 0) << "an empty list starts no pass";
    FController->LoadFromFile(WriteList());

    const TComputerListOptions previous = ComputerListManager().GetOptions();
    TComputerListOptions options = previous;
    options.AutoUpdateEnabled = true;
    options.AutoUpdateInterval = 0;
    options.SortOnlineFirst = false;
    ComputerListManager().ApplyOptions(options);
    EXPECT_TRUE(FController->IsAutoUpdateEnabled());
    EXPECT_EQ(FController->AutoUpdateInterval(), 0u);
    EXPECT_FALSE(FController->OnlineFirst());
    QTest::qWait(50); // a 0 ms timer would fire on every turn of the event loop
    EXPECT_EQ(FStarted, 0);

    FController->Update();
    EXPECT_EQ(FStarted, 1) << "a manual update still works";
    ASSERT_TRUE(QTest::qWaitFor([&] { return FCompleted == 1; }, WaitMs));

    options.AutoUpdateInterval = 10;
    ComputerListManager().ApplyOptions(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FStarted >= 3; }, WaitMs));
    options.AutoUpdateEnabled = false;
    ComputerListManager().ApplyOptions(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FCompleted == FStarted; }, WaitMs));
    const int started = FStarted;
    QTest::qWait(50);
    EXPECT_EQ(FStarted, started);

    FController.reset();
    ComputerListManager().ApplyOptions(previous); // the freed controller is no longer subscribed
}

TEST_F(ComputerListStatusRefreshTest, OneOffChecksRunBesideThePeriodicPassAndSupersedeEachOther)
{
    FController->LoadFromFile(WriteList());
    SetReachable(u"RDS-A", false);
    SetReachable(u"RDS-C", false);
    FResponder->Hold(QStringLiteral("rds-a"));
    FController->Update();
    ASSERT_TRUE(FResponder->WaitUntilHeld());

    FController->UpdateComputerStatuses({QStringLiteral("RDS-C")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Computer("RDS-C")->IsOnline(); }, WaitMs));
    EXPECT_TRUE(Computer("RDS-A")->IsOnline());
    EXPECT_EQ(FStarted, 1);
    EXPECT_EQ(FCompleted, 0) << "the periodic pass is not disturbed";
    FResponder->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FCompleted == 1; }, WaitMs));
    EXPECT_FALSE(Computer("RDS-A")->IsOnline());

    // A newer one-off check cancels the older one: the older one's answer is dropped.
    SetReachable(u"RDS-C", true);
    SetReachable(u"RDS-B", false);
    FResponder->Hold(QStringLiteral("RDS-C"));
    FController->UpdateComputerStatuses({QStringLiteral("RDS-C")});
    ASSERT_TRUE(FResponder->WaitUntilHeld());
    FController->UpdateComputerStatuses({QStringLiteral("rds-B")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Computer("Rds-B")->IsOnline(); }, WaitMs));
    FResponder->Release();
    TestSupport::WaitForPoolOrAbort(ProbePool(), "the probe pool");
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(Computer("RDS-C")->IsOnline());
    EXPECT_EQ(Marks(), (QStringList{"RDS-A!", "rds-b!", "ghost!", "RDS-B!", "Rds-B!", "RDS-C!"}));
    EXPECT_EQ(FStarted, 1);
}

TEST_F(ComputerListStatusRefreshTest, DestroyingTheControllerStopsItsPassAndDropsLateResults)
{
    FController->LoadFromFile(WriteList());
    FResponder->Hold(QStringLiteral("rds-b"));
    FController->Update();
    ASSERT_TRUE(FResponder->WaitUntilHeld());
    FController->UpdateComputerStatuses({QStringLiteral("RDS-A")});
    FController.reset();
    EXPECT_EQ(FCompleted, 1);
    FResponder->Release();
    TestSupport::WaitForPoolOrAbort(ProbePool(), "the probe pool");
    QCoreApplication::sendPostedEvents(); // nothing may reach the freed controller
    EXPECT_EQ(FCompleted, 1);
}
} // namespace
