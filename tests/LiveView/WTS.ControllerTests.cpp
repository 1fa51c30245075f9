// The live-view controller against a simulated farm on the stepped clock: the computer list's checked
// computers become monitored servers through the bridge, their refreshes fill the three models shown
// in list trees, and the check boxes, selection queries, statistics and teardown work on them.
#include "WTS/WTSSchedulerTestSupport.h"

#include "Common.Format.h"
#include "Common.PlatformClock.h"
#include "Common.SidCache.h"
#include "ComputerList.Manager.h"
#include "ComputerList.WTSBridge.h"
#include "Settings.Manager.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "Tree.ListTree.h"
#include "WTS.ActionDispatcher.h"
#include "WTS.Controller.h"
#include "WTS.LiveCellPainter.h"
#include "WTS.Selection.h"
#include "WTSActions.Dialogs.Action.h"
#include "WTSActions.Manager.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.Providers.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cmath>

using namespace platform::sim;
using platform::WtsConnectState;

namespace ControllerTest
{
SimSession FarmSession(uint32_t id, const char16_t* user, WtsConnectState state)
{
    SimSession session;
    session.SessionId = id;
    session.UserName = user;
    session.DomainName = u"CORP";
    session.State = state;
    session.WinStationName = state == WtsConnectState::Active ? u"RDP-Tcp#1" : u"";
    return session;
}

SimProcess FarmProcess(uint32_t pid, uint32_t session, const char16_t* name)
{
    SimProcess process;
    process.ProcessId = pid;
    process.SessionId = session;
    process.ImageName = name;
    return process;
}

class ControllerFarmTest : public SchedulerTest::TSchedulerFixture
{
protected:
    void SetUp() override
    {
        TSchedulerFixture::SetUp();
        FPreviousTime = platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        FFarm = std::make_shared<SimFarm>(7);
        AddFarmServer(u"RDS-A",
                      {FarmSession(1, u"alice", WtsConnectState::Active),
                       FarmSession(2, u"bob", WtsConnectState::Disconnected),
                       FarmSession(3, u"", WtsConnectState::Disconnected)},
                      {FarmProcess(100, 1, u"word.exe"), FarmProcess(101, 1, u"excel.exe"),
                       FarmProcess(102, 1, u"calc.exe"), FarmProcess(200, 2, u"notepad.exe")});
        AddFarmServer(u"RDS-B", {FarmSession(1, u"carol", WtsConnectState::Active)},
                      {FarmProcess(300, 1, u"word.exe")});
        AddFarmServer(u"RDS-C", {FarmSession(5, u"dave", WtsConnectState::Connected)},
                      {FarmProcess(500, 5, u"cmd.exe")});
        FInstalled = std::make_unique<SimFarmInstallation>(FFarm);
        SidCache().Clear();

        FStorage = std::make_shared<TIniSettingsStorage>(FDir.filePath(QStringLiteral("options.ini")));
        SettingsManager().Initialize(FStorage);

        for (TListTree*& tree : FTrees)
        {
            tree = new TListTree();
            tree->resize(900, 400);
            tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
            tree->show();
        }
        FList = std::make_unique<TComputerListController>(nullptr, nullptr, false, false);
    }

    void TearDown() override
    {
        FBridge.reset();
        FController.reset();
        if (FThreads)
        {
            EXPECT_TRUE(FThreads->WaitUntilEnded(std::chrono::seconds(20)));
        }
        Pump();
        FList.reset();
        for (TListTree* tree : FTrees)
            delete tree;
        TestSupport::WaitForPoolOrAbort(TActionManager::Pool(), "the action pool");
        SettingsManager().Initialize(nullptr);
        FInstalled.reset();
        SidCache().Clear();
        platform::SetTimeSource(FPreviousTime);
        TSchedulerFixture::TearDown();
    }

    void AddFarmServer(const char16_t* name, const std::vector<SimSession>& sessions,
                       const std::vector<SimProcess>& processes)
    {
        SimServer server;
        server.Name = name;
        server.Dynamic = false;
        for (const SimSession& session : sessions)
            server.Sessions[session.SessionId] = session;
        for (const SimProcess& process : processes)
            server.Processes[process.ProcessId] = process;
        FFarm->AddServer(std::move(server));
    }

    void MakeController()
    {
        FController =
            std::make_unique<TWTSController>(Servers(), Users(), Processes(), 10, 5000, nullptr,
                                             [this](uint32_t threads, int32_t interval)
                                             {
                                                 auto scheduler = TWTSUpdateScheduler::Create(threads, interval);
                                                 scheduler->SetCheckOptions(TCheckStateType::cstNone, 300, 139);
                                                 FThreads = scheduler->ThreadGroup();
                                                 FRealScheduler = scheduler;
                                                 return scheduler;
                                             });
        FController->OnUpdated = [this](TWTSController*) { ++FUpdatedCount; };
        FController->OnTreeRepaintGraph = [this] { ++FRepaintCount; };
    }

    // The controller and a bridge attached to the computer list, with the computers given checked.
    void MakeMonitored(const QStringList& names)
    {
        MakeController();
        FStatusPanel = std::make_unique<QLabel>();
        FBridge = std::make_unique<TComputerWTSBridge>(FController.get(), FStatusPanel.get());
        FBridge->Attach(FList.get());
        for (const QString& name : names)
            FList->SetComputerChecked(FList->AddComputerObject(name, QString(), nullptr), true);
        FBridge->SyncServers();
    }

    TComputerObject* Computer(int index) const { return FList->GetAllComputers().at(index); }

    // Every server has applied at least one result.
    bool WaitAllAnswered()
    {
        return WaitFor(
            [this]
            {
                for (const auto& server : FController->ServerList()->Items())
                    if (!server->HasAnswered())
                        return false;
                return true;
            });
    }

    TWTServer* ServerNamed(const QString& name) const
    {
        const QList<TWTServer*> found = FController->ServerList()->FindAllByName(name);
        return found.isEmpty() ? nullptr : found.first();
    }

    QModelIndex RowOf(TListTree* tree, const TWTSEntity* entity) const
    {
        const auto* model = static_cast<TLiveListModel*>(tree->model());
        return model->IndexOf(entity, 0);
    }

    void Select(TListTree* tree, const QList<const TWTSEntity*>& entities)
    {
        tree->clearSelection();
        for (const TWTSEntity* entity : entities)
            tree->selectionModel()->select(RowOf(tree, entity),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    void ClickCheckBox(TListTree* tree, const TWTSEntity* entity, Qt::KeyboardModifiers modifiers)
    {
        const QRect box = tree->IndexCheckBoxRect(RowOf(tree, entity));
        ASSERT_FALSE(box.isEmpty());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, box.center());
    }

    static int CheckedCount(const TLiveListModel* model)
    {
        int checked = 0;
        for (const TWTSEntity* entity : model->Entities())
            checked += entity->Checked() ? 1 : 0;
        return checked;
    }

    TListTree* Servers() const { return FTrees[0]; }
    TListTree* Users() const { return FTrees[1]; }
    TListTree* Processes() const { return FTrees[2]; }

    QTemporaryDir FDir;
    std::shared_ptr<TIniSettingsStorage> FStorage;
    std::shared_ptr<SimFarm> FFarm;
    std::unique_ptr<SimFarmInstallation> FInstalled;
    std::shared_ptr<platform::ITimeSource> FPreviousTime;
    TListTree* FTrees[3] = {nullptr, nullptr, nullptr};
    std::unique_ptr<TComputerListController> FList;
    std::unique_ptr<QLabel> FStatusPanel;
    std::unique_ptr<TWTSController> FController;
    std::unique_ptr<TComputerWTSBridge> FBridge;
    std::shared_ptr<TSchedulerThreadGroup> FThreads;
    std::weak_ptr<TWTSUpdateScheduler> FRealScheduler;
    int FUpdatedCount = 0;
    int FRepaintCount = 0;
};

QStringList UserNames(const TLiveListModel* model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << static_cast<const TWTSUser*>(model->EntityAt(row))->Data().UserName;
    names.sort();
    return names;
}
} // namespace ControllerTest

using namespace ControllerTest;

TEST_F(ControllerFarmTest, CheckedComputersRefreshInTheThreeListsAndFollowTheChecks)
{
    MakeMonitored({QStringLiteral("RDS-A"), QStringLiteral("RDS-B"), QStringLiteral("RDS-C")});
    ASSERT_EQ(FController->CountServers(), 3);
    ASSERT_TRUE(WaitAllAnswered());
    Pump();

    // The trees show the controller's models, filled from the farm.
    EXPECT_EQ(Servers()->model()->rowCount(), 3);
    EXPECT_EQ(Users()->model(), FController->UsersModel());
    EXPECT_TRUE(UserNames(FController->UsersModel()).contains(QStringLiteral("alice")));
    EXPECT_TRUE(UserNames(FController->UsersModel()).contains(QStringLiteral("dave")));
    EXPECT_EQ(Processes()->model()->rowCount(), 6);
    EXPECT_EQ(FController->CountProcesses(), 6);
    EXPECT_EQ(FController->CountUsers(), FController->UsersModel()->TotalCount());
    EXPECT_GT(FUpdatedCount, 0);

    // Unchecking removes that server with its rows; checking it again brings them back.
    TComputerObject* rdsB = Computer(1);
    FList->OnItemCheckedChange(rdsB, false);
    EXPECT_EQ(FController->CountServers(), 2);
    EXPECT_FALSE(UserNames(FController->UsersModel()).contains(QStringLiteral("carol")));
    EXPECT_FALSE(FRealScheduler.lock()->ServerInfo(QStringLiteral("rds-b")).has_value());
    FList->OnItemCheckedChange(rdsB, true);
    ASSERT_TRUE(WaitAllAnswered());
    EXPECT_TRUE(UserNames(FController->UsersModel()).contains(QStringLiteral("carol")));
    EXPECT_EQ(FController->CountProcesses(), 6);

    // Clearing the list clears the live view.
    FList->Clear();
    EXPECT_EQ(FController->CountServers(), 0);
    EXPECT_EQ(FController->UsersModel()->TotalCount(), 0);
}

TEST_F(ControllerFarmTest, TwoComputersWithOneNameShareTheMonitoringUntilTheLastGoes)
{
    MakeMonitored({QStringLiteral("RDS-A"), QStringLiteral("rds-a")});
    ASSERT_EQ(FController->CountServers(), 2);
    ASSERT_TRUE(WaitAllAnswered());
    // Both rows receive every result of the name (alice and bob; a session without a user is not listed).
    for (const auto& server : FController->ServerList()->Items())
        EXPECT_EQ(server->UserList()->Count(), 2);

    // The second computer is deleted: its server goes, the name stays monitored for the first.
    FList->OnBeforeDeleteItem(Computer(1));
    ASSERT_EQ(FController->CountServers(), 1);
    EXPECT_EQ(FController->ServerList()->Item(0)->Computer(), Computer(0));
    EXPECT_TRUE(FRealScheduler.lock()->ServerInfo(QStringLiteral("rds-a")).has_value());
    FController->RemoveServer(Computer(0));
    EXPECT_FALSE(FRealScheduler.lock()->ServerInfo(QStringLiteral("rds-a")).has_value());
}

TEST_F(ControllerFarmTest, SyncServersChangesOnlyWhatDiffers)
{
    MakeMonitored({QStringLiteral("RDS-A"), QStringLiteral("RDS-B")});
    TWTServer* a = ServerNamed(QStringLiteral("RDS-A"));
    TWTServer* b = ServerNamed(QStringLiteral("RDS-B"));
    const int updated = FUpdatedCount;

    // The same computers: nothing changes, nothing is raised.
    FBridge->SyncServers();
    EXPECT_EQ(FUpdatedCount, updated);

    // A name changed only in letter case keeps its server; a description changed in letter case
    // recreates it.
    Computer(0)->SetName(QStringLiteral("rds-a"));
    FBridge->SyncServers();
    EXPECT_EQ(FUpdatedCount, updated);
    EXPECT_EQ(ServerNamed(QStringLiteral("RDS-A")), a);
    Computer(1)->SetDescription(QStringLiteral("x"));
    FBridge->SyncServers();
    b = ServerNamed(QStringLiteral("RDS-B"));
    // A new server may take the freed one's address: the old one is known gone when it says so.
    auto bGone = std::make_shared<bool>(false);
    b->OnDestroying = [bGone](TWTSEntity*) { *bGone = true; };
    Computer(1)->SetDescription(QStringLiteral("X"));
    TestSupport::TLogCapture log;
    FList->OnChanged(FList.get());
    const QStringList lines = log.Finish();
    EXPECT_EQ(FUpdatedCount, updated + 2);
    EXPECT_TRUE(*bGone) << "recreated: the old server is freed";
    EXPECT_EQ(ServerNamed(QStringLiteral("RDS-B"))->ServerDescription(), QStringLiteral("X"));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("INFO WTSController Server list synced: 0 removed, 1 recreated, 0 added")))
        << lines.join(u'\n').toStdString();

    // AddServer for a computer that has a server replaces it and raises twice.
    FController->AddServer(Computer(0));
    EXPECT_EQ(FUpdatedCount, updated + 4);
    EXPECT_EQ(FController->CountServers(), 2);
}

// A status pass of the computer list shows its own text in the shared panel and, when it ends, gives back
// what it covered (an action's report), unless something newer replaced its text meanwhile.
TEST_F(ControllerFarmTest, AStatusPassGivesBackTheReportItCovered)
{
    MakeMonitored({QStringLiteral("RDS-A")});
    FStatusPanel->setText(QStringLiteral("Done: \"Log off\" for alice"));
    FList->OnAutoUpdateStarted(FList.get());
    EXPECT_EQ(FStatusPanel->text(), QStringLiteral("Updating computer list..."));
    FList->OnAutoUpdateCompleted(FList.get());
    EXPECT_EQ(FStatusPanel->text(), QStringLiteral("Done: \"Log off\" for alice"));

    FList->OnAutoUpdateStarted(FList.get());
    FStatusPanel->setText(QStringLiteral("Couldn't complete \"Log off\""));
    FList->OnAutoUpdateCompleted(FList.get());
    EXPECT_EQ(FStatusPanel->text(), QStringLiteral("Couldn't complete \"Log off\""));

    FStatusPanel->clear();
    FList->OnAutoUpdateStarted(FList.get());
    FList->OnAutoUpdateCompleted(FList.get());
    EXPECT_EQ(FStatusPanel->text(), QString());
}

// A server whose calls never come back is shown as not responding once its refresh is given up, never
// as a blank row for ever; the others go on.
TEST_F(ControllerFarmTest, AServerThatNeverAnswersShowsAsNotResponding)
{
    SimFault hang;
    hang.Block = true;
    FFarm->InjectFault(u"RDS-C", hang);
    // The hung call ends with the test, also when an assertion ends it early.
    const std::shared_ptr<void> release(nullptr,
                                        [this](void*)
                                        {
                                            FFarm->ClearFaults(u"RDS-C");
                                            FFarm->StopBlocking(u"RDS-C");
                                        });
    MakeMonitored({QStringLiteral("RDS-A"), QStringLiteral("RDS-B"), QStringLiteral("RDS-C")});
    TWTServer* c = ServerNamed(QStringLiteral("RDS-C"));
    ASSERT_TRUE(WaitFor(
        [&]
        {
            return ServerNamed(QStringLiteral("RDS-A"))->HasAnswered() &&
                   ServerNamed(QStringLiteral("RDS-B"))->HasAnswered();
        }));
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-C", 10000));
    EXPECT_EQ(c->Availability(), TServerAvailability::saPending);

    // The coordinator checks the time-outs in passes and then waits for the clock to reach its next pass.
    // A step taken while its first pass still runs (a thread started late on a busy machine) would land
    // before that wait and be missed: step only once the first pass has ended.
    const std::shared_ptr<TWTSUpdateScheduler> scheduler = FRealScheduler.lock();
    ASSERT_TRUE(scheduler);
    ASSERT_TRUE(WaitFor([&] { return scheduler->CoordinatorPassCount() >= 1; }));
    const uint64_t passes = scheduler->CoordinatorPassCount();
    FClock->Step(int64_t(scheduler->OperationTimeout()) + 10000);
    ASSERT_TRUE(WaitFor([&] { return scheduler->CoordinatorPassCount() > passes; }));
    EXPECT_TRUE(WaitFor([&] { return c->Availability() == TServerAvailability::saNotResponding; }));
    EXPECT_EQ(c->GetColumnImageName(scServer), QStringLiteral("computer-error2"));
    EXPECT_EQ(c->State(), TServerState::ssTimedOut);
    EXPECT_TRUE(c->StatusHint().contains(ServerStateAdvice(TServerState::ssTimedOut))) << c->StatusHint().toStdString();
}

// A server shut down from the program shows it everywhere at its next refresh: its row turns to the error
// image with the reason in its hint, greys but keeps its place in the sort, its chart line ends, its
// sessions and processes stay listed and counted but show as stale; all of it until it answers again.
TEST_F(ControllerFarmTest, AServerShutDownShowsAtTheNextRefreshAndItsRowsTurnStale)
{
    MakeMonitored({QStringLiteral("RDS-A"), QStringLiteral("RDS-B")});
    ASSERT_TRUE(WaitAllAnswered());
    Pump();
    TWTServer* a = ServerNamed(QStringLiteral("RDS-A"));
    TWTServer* b = ServerNamed(QStringLiteral("RDS-B"));
    TLiveListModel* servers = FController->ServersModel();
    servers->sort(scServer, Qt::AscendingOrder);
    ASSERT_EQ(servers->EntityAt(0), a);
    const int usersBoth = FController->CountUsers();
    const int processesBoth = FController->CountProcesses();
    ASSERT_TRUE(std::isfinite(a->Series()->GetLastValue("processes")));
    const auto staleRows = [](const TLiveListModel* model)
    {
        int stale = 0;
        for (const TWTSEntity* entity : model->Entities())
            stale += entity->IsStale() ? 1 : 0;
        return stale;
    };
    EXPECT_EQ(staleRows(FController->UsersModel()), 0);

    const auto wts = platform::WtsApi();
    const platform::WtsHandle handle = wts->OpenServer(u"RDS-A");
    ASSERT_TRUE(wts->ShutdownSystem(handle, platform::WtsShutdownPowerOff));
    wts->CloseServer(handle);

    // One refresh interval (with its jitter) later the row says so.
    const int64_t interval = FController->UpdateInterval();
    for (int64_t stepped = 0; stepped <= interval * 11 / 10 && a->Availability() == TServerAvailability::saOnline;
         stepped += 250)
    {
        FClock->Step(250);
        // The workers take their due servers and the results reach the main thread.
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
        WaitFor([&] { return std::chrono::steady_clock::now() >= settled; });
    }
    ASSERT_EQ(a->Availability(), TServerAvailability::saNotResponding) << a->StatusHint().toStdString();
    EXPECT_NE(a->GetColumnImageName(scServer), QStringLiteral("computer-ok2"));
    EXPECT_TRUE(a->StatusHint().contains(u"\r\n")) << "a reason under the name";
    EXPECT_EQ(a->CurrentUserList(), nullptr);

    // Its sessions and processes stay listed but are stale, with a hint; the other server's rows are not.
    ASSERT_GT(a->UserList()->Count(), 0);
    EXPECT_EQ(staleRows(FController->UsersModel()), a->UserList()->Count());
    EXPECT_EQ(staleRows(FController->ProcessesModel()), 4);
    const QModelIndex alice = RowOf(Users(), a->UserList()->Item(0));
    EXPECT_TRUE(Users()->model()->data(alice, Qt::ToolTipRole).toString().contains(QStringLiteral("last values")));
    EXPECT_FALSE(ServerNamed(QStringLiteral("RDS-B"))->UserList()->Item(0)->IsStale());

    // The row itself is greyed and says how old its values are; it sorts by its values as before.
    EXPECT_TRUE(a->IsStale());
    EXPECT_EQ(a->State(), TServerState::ssNoAnswer) << a->StatusHint().toStdString();
    EXPECT_TRUE(
        servers->data(servers->IndexOf(a, scProcesses), Qt::ToolTipRole)
            .toString()
            .contains(Format(QStringLiteral("Last values read at %s"), {EntityDateTimeText(a->LastUpdateTime())})));
    EXPECT_EQ(servers->EntityAt(0), a) << "name ascending";
    servers->sort(scServer, Qt::DescendingOrder);
    EXPECT_EQ(servers->EntityAt(0), b);
    // Its sessions and processes of the last good refresh still count, and its chart line ends where its
    // data ends.
    EXPECT_EQ(FController->CountUsers(), usersBoth);
    EXPECT_EQ(FController->CountProcesses(), processesBoth);
    EXPECT_FALSE(std::isfinite(a->Series()->GetLastValue("processes")));

    // Powered on again, it comes back whole at its next good refresh.
    ASSERT_TRUE(FFarm->EditServer(u"RDS-A", [](SimServer& server) { server.Down = false; }));
    for (int64_t stepped = 0; stepped <= interval * 3 && a->Availability() != TServerAvailability::saOnline;
         stepped += 250)
    {
        FClock->Step(250);
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
        WaitFor([&] { return std::chrono::steady_clock::now() >= settled; });
    }
    ASSERT_EQ(a->Availability(), TServerAvailability::saOnline) << a->StatusHint().toStdString();
    Pump();
    EXPECT_FALSE(a->IsStale());
    EXPECT_EQ(staleRows(FController->UsersModel()), 0);
    EXPECT_EQ(servers->EntityAt(0), b) << "name descending";
    servers->sort(scServer, Qt::AscendingOrder);
    EXPECT_EQ(servers->EntityAt(0), a);
    EXPECT_EQ(FController->CountUsers(), usersBoth);
    EXPECT_TRUE(std::isfinite(a->Series()->GetLastValue("processes")));
}

TEST_F(ControllerFarmTest, ReachabilityReachesTheComputerListUntilDetached)
{
    MakeMonitored({QStringLiteral("RDS-A"), QStringLiteral("rds-a")});
    ASSERT_TRUE(WaitAllAnswered());
    // Reports reach the controller as the scheduler's threads hand them off, through its feed.
    const TServerReportEvent receiver = FController->Scheduler()->OnReport();
    ASSERT_TRUE(receiver);
    const auto reachability = [&](bool reachable)
    {
        TServerReport report;
        report.Kind = TServerReport::TKind::rkReachability;
        report.ServerKey = QStringLiteral("rds-a");
        report.IsReachable = reachable;
        receiver(report);
        Pump();
    };
    const int usersBefore = FController->CountUsers();
    const int rdsaUsers = ServerNamed(QStringLiteral("rds-a"))->UserList()->Count();
    ASSERT_GT(rdsaUsers, 0);
    reachability(false);
    // Both computers of the name and both servers show it; their sessions still count.
    EXPECT_EQ(FController->CountUsers(), usersBefore);
    EXPECT_FALSE(Computer(0)->IsOnline());
    EXPECT_FALSE(Computer(1)->IsOnline());
    for (const auto& server : FController->ServerList()->Items())
        EXPECT_EQ(server->Availability(), TServerAvailability::saNotResponding);
    EXPECT_EQ(ServerNamed(QStringLiteral("rds-a"))->GetColumnImageName(scServer), QStringLiteral("computer-offline"));

    // And so they do after a failed refresh.
    TServerReport failed;
    failed.Kind = TServerReport::TKind::rkFailed;
    failed.ServerKey = QStringLiteral("rds-a");
    failed.Failures = {{TCollectGroup::cgSessions, 5, false}};
    receiver(failed);
    Pump();
    EXPECT_EQ(FController->CountUsers(), usersBefore);
    EXPECT_EQ(ServerNamed(QStringLiteral("rds-a"))->CurrentUserList(), nullptr);
    EXPECT_EQ(ServerNamed(QStringLiteral("rds-a"))->GetColumnImageName(scServer), QStringLiteral("computer-error2"));

    FBridge->Detach();
    EXPECT_FALSE(FController->OnServerReachabilityChanged);
    reachability(true);
    EXPECT_FALSE(Computer(0)->IsOnline());
    // Detached, the list's events reach the live view no more.
    FList->OnItemCheckedChange = nullptr;
    EXPECT_FALSE(FList->OnChanged);
}

TEST_F(ControllerFarmTest, ModifierClicksCheckAllRowsOnceAndSpaceTogglesOne)
{
    MakeMonitored({QStringLiteral("RDS-A"), QStringLiteral("RDS-B"), QStringLiteral("RDS-C")});
    ASSERT_TRUE(WaitAllAnswered());
    Pump();
    TLiveListModel* users = FController->UsersModel();
    const int total = users->TotalCount();
    ASSERT_GE(total, 4);
    ASSERT_EQ(CheckedCount(users), 0);

    // A filter hides every row but alice's; the bulk checks still reach every row.
    TUserFilterOptions filter;
    filter.Filter.QuickSearch = QStringLiteral("alice");
    FController->ApplyUserFilterOptions(filter);
    EXPECT_EQ(users->VisibleCount(), total);
    FController->ApplyUserFilterToTreeView();
    ASSERT_EQ(users->VisibleCount(), 1);
    const TWTSEntity* alice = users->EntityAt(0);

    struct TCase
    {
        Qt::KeyboardModifiers Modifiers;
        int CheckedAfter;
    };
    // Ctrl on an unchecked list checks all, again unchecks all; Alt keeps only the clicked row;
    // Shift inverts.
    const TCase cases[] = {{Qt::ControlModifier, total},
                           {Qt::ControlModifier, 0},
                           {Qt::AltModifier, 1},
                           {Qt::ShiftModifier, total - 1},
                           {Qt::AltModifier, 1}};
    for (const TCase& c : cases)
    {
        FRepaintCount = 0;
        ClickCheckBox(Users(), alice, c.Modifiers);
        EXPECT_EQ(CheckedCount(users), c.CheckedAfter) << int(c.Modifiers);
        EXPECT_EQ(FRepaintCount, 1) << "one chart request per operation";
    }
    EXPECT_TRUE(alice->Checked());

    // A plain click toggles the one row and asks for one repaint.
    FRepaintCount = 0;
    ClickCheckBox(Users(), alice, Qt::NoModifier);
    EXPECT_FALSE(alice->Checked());
    EXPECT_EQ(CheckedCount(users), 0);
    EXPECT_EQ(FRepaintCount, 1);

    // The space bar with a modifier toggles only the focused row.
    Users()->setCurrentIndex(RowOf(Users(), alice));
    QTest::keyClick(Users(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(alice->Checked());
    EXPECT_EQ(CheckedCount(users), 1);

    // Every session checked at once; a second time there is nothing to check and no chart request.
    FRepaintCount = 0;
    FController->CheckAllUsers();
    EXPECT_EQ(CheckedCount(users), total);
    EXPECT_EQ(FRepaintCount, 1);
    FController->CheckAllUsers();
    EXPECT_EQ(FRepaintCount, 1);
    // A checked row has its chart style.
    EXPECT_NE(alice->SeriesStyle(), nullptr);
}

TEST_F(ControllerFarmTest, SelectionQueriesAndTheDispatchersTargets)
{
    MakeMonitored({QStringLiteral("RDS-A"), QStringLiteral("rds-a"), QStringLiteral("RDS-B"), QStringLiteral("RDS-C")});
    ASSERT_TRUE(WaitAllAnswered());
    Pump();
    TWTSSelectionService& selection = *FController->Selection();

    // Nothing selected.
    EXPECT_TRUE(selection.SelectedServerNames().isEmpty());
    EXPECT_TRUE(selection.GetUserListFromSelectedProcesses().isEmpty());
    EXPECT_TRUE(selection.GetServerListFromSelectedProcesses().isEmpty());
    EXPECT_FALSE(selection.HasSelectedProcessesWithNonZeroSession());
    EXPECT_FALSE(selection.HasUsersFromSelectedProcesses());
    EXPECT_FALSE(selection.HasFocusedServer());
    TWTSUser* shadow = nullptr;
    EXPECT_FALSE(selection.ShadowTargetOfSelectedProcesses(shadow));

    // Two servers whose names differ in letter case: the first name stays.
    const QList<TWTServer*> rdsA = FController->ServerList()->FindAllByName(QStringLiteral("rds-a"));
    ASSERT_EQ(rdsA.size(), 2);
    Select(Servers(), {rdsA[0], rdsA[1], ServerNamed(QStringLiteral("RDS-B"))});
    EXPECT_EQ(selection.SelectedServerNames(), (QStringList{rdsA[0]->ServerName(), QStringLiteral("RDS-B")}));
    EXPECT_EQ(selection.SelectedServersToString(), QStringLiteral("RDS-A,RDS-B"));
    EXPECT_TRUE(selection.HasSelectedServers());

    // Three processes of one session give that session once.
    TWTServer* a = rdsA[0];
    QList<const TWTSEntity*> processes;
    for (uint32_t pid : {100u, 101u, 102u})
        processes << a->ProcessList()->FindById(pid);
    Select(Processes(), processes);
    const QList<TWTSUser*> owners = selection.GetUserListFromSelectedProcesses();
    ASSERT_EQ(owners.size(), 1);
    EXPECT_EQ(owners[0]->Data().UserName, QStringLiteral("alice"));
    EXPECT_EQ(selection.GetServerListFromSelectedProcesses(), QList<TWTServer*>{a});
    EXPECT_TRUE(selection.ShadowTargetOfSelectedProcesses(shadow));
    EXPECT_EQ(shadow, owners[0]);
    EXPECT_EQ(selection.SelectedProcesses().size(), 3);
    EXPECT_EQ(selection.OwnersOfSelectedProcesses().size(), 1);
    EXPECT_EQ(selection.ServerOfFirstSelectedProcess(), a->ServerName());

    // Connect and shadow rules, on the farm's sessions and on records the farm does not list.
    const TWTSUser* alice = a->UserList()->FindById(1);
    const TWTSUser* bob = a->UserList()->FindById(2);
    const TWTSUser* dave = ServerNamed(QStringLiteral("RDS-C"))->UserList()->FindById(5);
    ASSERT_TRUE(alice && bob && dave);
    EXPECT_FALSE(TWTSSelectionService::AllowConnectToUser(alice)); // active
    EXPECT_TRUE(TWTSSelectionService::AllowConnectToUser(bob));    // disconnected, with a user
    EXPECT_TRUE(TWTSSelectionService::AllowShadowUser(alice));
    EXPECT_FALSE(TWTSSelectionService::AllowShadowUser(dave)); // connected, not logged on
    EXPECT_FALSE(TWTSSelectionService::AllowShadowUser(nullptr));
    struct TRecord
    {
        uint32_t SessionId;
        const char* User;
    };
    for (const TRecord record : {TRecord{0, "SYSTEM"}, TRecord{3, ""}})
    {
        TWTSUserData data;
        data.SessionId = record.SessionId;
        data.UserName = QString::fromLatin1(record.User);
        data.State = WTSDisconnected;
        TWTSUser session;
        session.AssignFromData(data);
        EXPECT_FALSE(TWTSSelectionService::AllowConnectToUser(&session)) << record.SessionId;
    }
    Select(Users(), {bob});
    EXPECT_TRUE(selection.AllowConnectToSelectedUser());
    EXPECT_TRUE(selection.AllowConnectToUser(selection.SelectedSessions().first()));

    // The statistics add up every server's lists: two RDS-A rows with alice and bob each, carol, dave.
    const TWTSStatisticsAggregator& stats = *FController->Statistics();
    EXPECT_EQ(stats.GetServerCount(), 4);
    EXPECT_EQ(stats.GetUserCount(), 6);
    EXPECT_EQ(stats.GetActiveUserCount(), 3);
    EXPECT_EQ(stats.GetDisconnectedUserCount(), 2);
    EXPECT_EQ(stats.GetProcessCount(), 4 + 4 + 1 + 1);
}

TEST_F(ControllerFarmTest, ActionDialogChoicesBecomeTheStoredDefaults)
{
    MakeMonitored({QStringLiteral("RDS-A")});
    ASSERT_TRUE(WaitAllAnswered());
    Pump();
    Select(Servers(), {ServerNamed(QStringLiteral("RDS-A"))});
    int shownValue = 0;
    int shownUnit = -1;
    const TActionDialogHook previous = SetActionDialogHook(
        [&](TActionDialog& dialog)
        {
            shownValue = dialog.findChild<QSpinBox*>(QStringLiteral("EdIdleTime"))->value();
            shownUnit = dialog.findChild<QComboBox*>(QStringLiteral("CmbTimeScale"))->currentIndex();
            dialog.SetIdleMinutes(600);
            return int(QDialog::Accepted);
        });
    FController->ActionDispatcher()->LogOffIdleUsersOnSelectedServers();
    SetActionDialogHook(previous);
    EXPECT_EQ(shownValue, 1); // the default 60 minutes show as one hour
    EXPECT_EQ(shownUnit, 1);
    EXPECT_EQ(FController->Options().IdleTimeLogOff, 600);
    EXPECT_EQ(FStorage->ReadInteger(QStringLiteral("Defaults"), QStringLiteral("DefIdleTimeLogOff"), 0), 600);
    // The callback applied the options to the scheduler as well.
    EXPECT_EQ(FController->UpdateInterval(), int32_t(FController->Options().AutoRefreshInterval));
    EXPECT_EQ(FController->Scheduler()->OperationTimeout(), 30000);
}

TEST_F(ControllerFarmTest, OptionsAndFiltersLoadFromDefaults)
{
    MakeController();
    TIniSettingsStorage fixture(QStringLiteral(KORVANE_LIVEVIEW_FIXTURES "/options.ini"));
    FController->LoadFromStorage(fixture);
    const TWTSOptions& o = FController->Options();
    EXPECT_EQ(o.AutoRefreshInterval, 1000u);
    EXPECT_EQ(o.AutoRefreshThreadCount, 1u);
    EXPECT_EQ(o.OperationTimeout, 10u);
    EXPECT_FALSE(o.ConnectWithAdmin);
    EXPECT_EQ(o.ConnectExtraParams, QStringLiteral("/f"));
    EXPECT_EQ(o.IdlePeriod, 1);
    EXPECT_EQ(o.IdleTimeDisconnect, 1);
    EXPECT_EQ(o.IdleTimeLogOff, 1);
    EXPECT_FALSE(o.ShadowControl);
    EXPECT_EQ(FController->UserFilterOptions().Filter.QuickSearch, QStringLiteral("alice"));
    EXPECT_EQ(FController->ActionDispatcher()->Options(), o);

    // The list filters by the quick search; the users tree's painter marks its hits.
    const auto* painter = qobject_cast<TLiveCellPainter*>(Users()->itemDelegate());
    ASSERT_NE(painter, nullptr);
    EXPECT_TRUE(painter->QuickSearch().isEmpty());
    FController->ApplyUserFilterToTreeView();
    EXPECT_EQ(painter->QuickSearch(), QStringLiteral("alice"));

    // Saved and read back unchanged.
    TMemIniFile ini;
    TIniSettingsStorage memory(&ini);
    FController->SaveToStorage(memory);
    TWTSOptions reread;
    reread.LoadFromStorage(memory, QStringLiteral("Defaults"));
    EXPECT_EQ(reread, o);
    EXPECT_EQ(memory.ReadString(QStringLiteral("Defaults"), QStringLiteral("UserFilterQuickSearch"), {}),
              QStringLiteral("alice"));
}

TEST_F(ControllerFarmTest, FreedWithResultsQueuedNothingArrivesAfterwards)
{
    MakeMonitored({QStringLiteral("RDS-A"), QStringLiteral("RDS-B"), QStringLiteral("RDS-C")});
    // Results are handed off and queued, but the main thread has not run them.
    auto scheduler = FRealScheduler.lock();
    ASSERT_TRUE(WaitFor(
        [&]
        {
            for (const char* key : {"rds-a", "rds-b", "rds-c"})
            {
                const auto info = scheduler->ServerInfo(QString::fromLatin1(key));
                if (!info || info->UpdateCount == 0)
                    return false;
            }
            return true;
        },
        false));
    scheduler.reset();
    auto arrived = std::make_shared<int>(0);
    FController->OnUpdated = [arrived](TWTSController*) { ++*arrived; };
    for (const auto& server : FController->ServerList()->Items())
        EXPECT_FALSE(server->HasAnswered());
    FBridge.reset();
    FController.reset();
    Pump();
    EXPECT_EQ(*arrived, 0);
    EXPECT_TRUE(FThreads->WaitUntilEnded(std::chrono::seconds(20)));
    // The trees were given back their own models.
    EXPECT_EQ(Users()->model(), Users()->Model());
}
