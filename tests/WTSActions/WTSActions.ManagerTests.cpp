/*
 * Runs real actions through the action manager against a simulated farm and checks three traces
 * they leave: the farm's sessions and processes, the audit records, and the failure texts. Actions
 * run on a shared pool, while failure texts come back through the event loop of the main thread,
 * so a test queues its work, waits for both stages and only then compares. Log records are
 * gathered around the whole run, including the wait, since an action is audited on completion.
 */
#include "WTSActionsTestSupport.h"

#include "TestThreads.h"
#include "WTSActions.Action.Process.h"
#include "WTSActions.Action.Server.h"
#include "WTSActions.Action.User.h"
#include "WTSActions.Manager.h"

#include <QThreadPool>

using namespace ActionsTest;
using platform::WtsConnectState;

namespace ManagerTest
{
class ManagerTest : public ActionFarmTest
{
protected:
    // The base fixture comes first: AddServer puts the server into the farm that it creates.
    void SetUp() override
    {
        ActionFarmTest::SetUp();
        AddServer(u"RDS-M",
                  {MakeSession(3, u"alice", WtsConnectState::Active), MakeSession(4, u"bob", WtsConnectState::Active)},
                  {MakeProcess(300, 0, u"calc.exe")}); // in session 0: a log-off running meanwhile leaves it
    }

    // The order matters: a finishing action may post its failure text until the pool is idle, so
    // events processed earlier could miss one. Call it on the main thread, whose queue receives
    // the texts.
    static void WaitForActions()
    {
        TestSupport::WaitForPoolOrAbort(TActionManager::Pool(), "the action pool");
        QCoreApplication::processEvents(); // the failure texts queued to the main thread
    }

    // Reduces each audit record to a key such as action=end-task/result=failed, leaving out
    // varying pairs like the duration. The keys keep the order of logging, which depends on thread
    // timing when several actions run at once.
    static QStringList Actions(const std::vector<TLogRecord>& records)
    {
        QStringList keys;
        for (const TLogRecord& record : InCategory(records, QStringLiteral("Audit")))
            keys << DataPairs(record).filter(QStringLiteral("action=")).join(QString()) + QLatin1Char('/') +
                        DataPairs(record).filter(QStringLiteral("result=")).join(QString());
        return keys;
    }
};
} // namespace ManagerTest

using ManagerTestF = ManagerTest::ManagerTest;

TEST_F(ManagerTestF, RunsEachActionOnceAuditsItAndReportsFailuresToTheMainThread)
{
    QStringList texts;
    const auto records = Recorded(
        [&]
        {
            TActionManager manager;
            manager.SetOnActionFailed([&](const TLangText& text) { texts << text.Text(); });
            manager.QueueAction(
                std::make_unique<TTerminateProcessAction>(QStringLiteral("RDS-M"), 300, QStringLiteral("calc.exe"), 0));
            // NO-SUCH is not in the farm, so this action must fail and supply the one expected
            // failure text.
            manager.QueueAction(
                std::make_unique<TLogOffUserAction>(QStringLiteral("NO-SUCH"), 7, QStringLiteral("zoe")));
            manager.QueueAction(std::make_unique<TLogOffAllUsersAction>(QStringLiteral("RDS-M")));
            // A null action is accepted and leaves no trace: the expected records and texts below
            // have no entry for it.
            manager.QueueAction(nullptr);
            WaitForActions();
        });
    EXPECT_EQ(FFarm->Server(u"RDS-M")->Processes.count(300), 0u);
    // SessionIds leaves out the services session and the listener, so an empty list means that
    // alice and bob are both gone.
    EXPECT_TRUE(SessionIds(u"RDS-M").empty());

    // Sorted because pool threads may finish in any order. Three queued actions give five records,
    // three of them from the one log-off sweep.
    QStringList actions = Actions(records);
    actions.sort();
    EXPECT_EQ(actions, (QStringList{QStringLiteral("action=end-task/result=succeeded"),
                                    QStringLiteral("action=logoff-user/result=failed"),
                                    QStringLiteral("action=logoff-users/result=succeeded"),
                                    QStringLiteral("action=logoff-users/result=succeeded"),
                                    QStringLiteral("action=logoff-users/result=succeeded")}));
    // Exact pairs of the process action's record (its duration varies).
    for (const TLogRecord& record : InCategory(records, QStringLiteral("Audit")))
        if (DataPairs(record).contains(QStringLiteral("action=end-task")))
        {
            QStringList pairs = DataPairs(record);
            pairs.removeIf([](const QString& pair) { return pair.startsWith(QStringLiteral("duration_ms=")); });
            EXPECT_EQ(pairs, (QStringList{QStringLiteral("operator=CORP\\admin"), QStringLiteral("action=end-task"),
                                          QStringLiteral("server=RDS-M"), QStringLiteral("result=succeeded"),
                                          QStringLiteral("pid=300"), QStringLiteral("process=calc.exe")}));
        }
    EXPECT_EQ(texts,
              QStringList{QStringLiteral(
                  "Couldn't complete \"Log off user\" for zoe (session 7) on NO-SUCH. See the application log.")});
}

TEST_F(ManagerTestF, APartlyFailedSweepNamesTheServer)
{
    SimFault fault;
    fault.Call = SimCall::DisconnectSession;
    fault.ErrorCode = platform::ERROR_ACCESS_DENIED;
    // Only one of the two sessions meets the fault. A single refusal is enough to report the sweep
    // as failed, in one text for the server.
    fault.Times = 1;
    FFarm->InjectFault(u"RDS-M", fault);
    QStringList texts;
    TActionManager manager;
    manager.SetOnActionFailed([&](const TLangText& text) { texts << text.Text(); });
    manager.QueueAction(std::make_unique<TDisconnectAllUsersAction>(QStringLiteral("RDS-M")));
    // The handler in force when the action was queued receives its text.
    manager.SetOnActionFailed(nullptr);
    WaitForActions();
    EXPECT_EQ(texts,
              QStringList{QStringLiteral(
                  "Couldn't complete \"Disconnect all users\" for every session on RDS-M. See the application log.")});
}

TEST_F(ManagerTestF, ShutdownDropsWaitingActionsAndTheRunningOnesText)
{
    // The pool outlives each manager and is shared by the tests, so its thread limit is saved here
    // and put back at the end.
    const int threads = TActionManager::Pool().maxThreadCount();
    TActionManager::Pool().setMaxThreadCount(1);
    SimFault block;
    // Ending a process enumerates the processes first, which is where the first action stops. Its
    // process id 999 is not on the server, so it fails once released.
    block.Call = SimCall::EnumerateProcesses;
    block.Block = true;
    block.Times = 1;
    FFarm->InjectFault(u"RDS-M", block);
    QStringList texts;
    const auto records = Recorded(
        [&]
        {
            // Held by pointer so that the manager can be destroyed at a chosen moment, while its
            // first action is still inside the call.
            auto manager = std::make_unique<TActionManager>();
            manager->SetOnActionFailed([&](const TLangText& text) { texts << text.Text(); });
            // The first action holds the one pool thread inside its system call; the second waits behind it.
            manager->QueueAction(
                std::make_unique<TTerminateProcessAction>(QStringLiteral("RDS-M"), 999, QStringLiteral("x.exe"), 0));
            manager->QueueAction(
                std::make_unique<TTerminateProcessAction>(QStringLiteral("RDS-M"), 300, QStringLiteral("calc.exe"), 0));
            // Without this wait the first action might not have started, and shutdown would drop
            // it as well. The check is non-fatal, so the release and the restored thread limit
            // still follow a failure.
            EXPECT_TRUE(FFarm->WaitForBlockedCall(u"RDS-M", 30000));
            // Destroyed before the release: the other way round, the second action could start on
            // the freed thread. The destructor must not wait for the running action, which is
            // released only afterwards.
            manager.reset();
            FFarm->ReleaseBlocked(u"RDS-M");
            WaitForActions();
        });
    TActionManager::Pool().setMaxThreadCount(threads);
    // The running one finishes and is audited; its failure text is dropped. The waiting one never ran.
    EXPECT_EQ(Actions(records), QStringList{QStringLiteral("action=end-task/result=failed")});
    EXPECT_TRUE(texts.isEmpty());
    // The process is still there, which shows from the farm's side that the waiting action was
    // dropped.
    EXPECT_EQ(FFarm->Server(u"RDS-M")->Processes.count(300), 1u);
}
