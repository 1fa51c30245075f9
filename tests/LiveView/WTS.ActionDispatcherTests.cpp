/*
 * Drives the action dispatcher against a simulated farm and checks both what it shows and what it
 * does there. A fake selection supplies the targets, and a hook records each action dialog and
 * answers it in place of a user. Accepted actions run on a thread pool, so a test waits for the
 * pool before it looks at the farm's sessions, processes or servers. Launched programs, message
 * prompts and the larger dialogs are caught by recorders of their own and compared as text. The
 * first test stands apart and checks just the wording of target summaries and lines.
 */
#include "WTSActions/WTSActionsTestSupport.h"

#include "LiveView/WTS.RecordedDialogs.h"
#include "TestThreads.h"
#include "WTS.ActionDispatcher.h"
#include "WTSActions.Dialogs.Action.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QThreadPool>

using namespace ActionsTest;
using platform::WtsConnectState;

namespace DispatcherTest
{
// The lists are independent of each other: filling Processes does not fill Owners, ProcessServers
// or Everything, so a test sets each list its operation reads. What is left unset reads as an
// empty selection.
class TFakeSelection : public IActionSelection
{
public:
    QList<TSessionTarget> Sessions;
    QList<TSessionTarget> Owners;
    QStringList Servers;
    QStringList ProcessServers;
    QList<TProcessTarget> Processes;
    QList<TProcessTarget> Everything;
    // One answer for all sessions, whichever target is asked about.
    bool AllowConnect = true;

    QList<TSessionTarget> SelectedSessions() const override { return Sessions; }
    QList<TSessionTarget> OwnersOfSelectedProcesses() const override { return Owners; }
    QStringList SelectedServerNames() const override { return Servers; }
    QStringList ServerNamesOfSelectedProcesses() const override { return ProcessServers; }
    QList<TProcessTarget> SelectedProcesses() const override { return Processes; }
    QList<TProcessTarget> AllProcesses() const override { return Everything; }
    std::optional<TSessionTarget> ShadowTargetOfSelectedProcesses() const override { return std::nullopt; }
    // value(0) gives an empty string when the list is empty, where at(0) would assert.
    QString ServerOfFirstSelectedProcess() const override { return ProcessServers.value(0); }
    bool AllowConnectToUser(const TSessionTarget&) const override { return AllowConnect; }
};

// A dialog seen by the test: its caption, explanation and target lines.
struct TSeenDialog
{
    QString Title;
    QString Info;
    QStringList Lines;
};

class DispatcherTest : public ActionFarmTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, and TearDown undoes the steps in reverse, with the base
        // last.
        ActionFarmTest::SetUp();
        FManager = std::make_unique<TActionManager>();
        // The tests fill FSelection after this point and the dispatcher sees the changes, so the
        // selection must outlive it. The callback keeps a copy of the options each time the
        // dispatcher hands changed ones back.
        FDispatcher = std::make_unique<TWTSActionDispatcher>(FSelection, *FManager, TWTSOptions{},
                                                             [this](const TWTSOptions& o) { FApplied.push_back(o); });
        // The hook is global to the process, so the earlier one is kept and put back in TearDown.
        // Without that, the lambda would be called with a fixture that is gone.
        FPreviousHook = SetActionDialogHook(
            [this](TActionDialog& dialog)
            {
                // Title and explanation are copied before FAnswer runs, so FSeen shows the dialog
                // as it opened, not as the answer left it.
                TSeenDialog seen{
                    dialog.windowTitle(), dialog.findChild<QLabel*>(QStringLiteral("LblInfo"))->text(), {}};
                // The target labels are numbered from 0 without a gap; the first number that finds
                // no label ends the loop.
                for (int i = 0; auto* line = dialog.findChild<QLabel*>(QStringLiteral("TargetLine%1").arg(i)); ++i)
                    seen.Lines << line->text();
                FSeen.push_back(seen);
                // A test that sets no FAnswer accepts each dialog unchanged.
                return FAnswer ? FAnswer(dialog) : int(QDialog::Accepted);
            });
    }

    void TearDown() override
    {
        // Taken out first, since the lambda uses this fixture's members.
        SetActionDialogHook(std::move(FPreviousHook));
        // The dispatcher was built on *FManager, so it goes before the manager. The pool is
        // drained in between, so that no queued action still runs when the manager and then the
        // farm are torn down.
        FDispatcher.reset();
        TestSupport::WaitForPoolOrAbort(TActionManager::Pool(), "the action pool");
        FManager.reset();
        ActionFarmTest::TearDown();
    }

    static void WaitForActions() { TestSupport::WaitForPoolOrAbort(TActionManager::Pool(), "the action pool"); }

    // Declared before FDispatcher, so it is destroyed after it even if TearDown did not get that
    // far.
    TFakeSelection FSelection;
    std::unique_ptr<TActionManager> FManager;
    std::unique_ptr<TWTSActionDispatcher> FDispatcher;
    std::vector<TWTSOptions> FApplied;
    // Grows over the whole test and is not cleared between operations: the second dialog of a test
    // is FSeen[1].
    std::vector<TSeenDialog> FSeen;
    // Gets the open dialog, may change its controls, and returns the dialog result. Setting it
    // back to nullptr restores plain acceptance.
    std::function<int(TActionDialog&)> FAnswer;
    TActionDialogHook FPreviousHook;
};
} // namespace DispatcherTest

using DispatcherTest::TFakeSelection;
using DispatcherTestF = DispatcherTest::DispatcherTest;

TEST(ActionTargets, SummariesAndLines)
{
    const TSessionTarget alice{QStringLiteral("RDS-A"), 3, QStringLiteral("alice")};
    // No user name: the summary and the line fall back to the session id.
    const TSessionTarget anonymous{QStringLiteral("RDS-A"), 4, QString()};
    const TSessionTarget bob{QStringLiteral("rds-b"), 5, QStringLiteral("bob")};
    const TSessionTarget upper{QStringLiteral("rds-a"), 6, QStringLiteral("carl")};
    EXPECT_EQ(TargetFromSessions({alice}).Summary, QStringLiteral("alice@RDS-A"));
    EXPECT_EQ(TargetFromSessions({anonymous}).Summary, QStringLiteral("session 4 on RDS-A"));
    EXPECT_EQ(TargetFromSessions({anonymous}).Lines, QStringList{QStringLiteral("Session 4 on RDS-A")});
    // Server names are compared without regard to case.
    EXPECT_EQ(TargetFromSessions({alice, upper}).Summary, QStringLiteral("2 users on RDS-A"));
    // A session without a user name still counts as a user: alice and session 4 on RDS-A plus bob
    // on rds-b make 3 users on 2 servers.
    EXPECT_EQ(TargetFromSessions({alice, anonymous, bob}).Summary, QStringLiteral("3 users on 2 servers"));
    EXPECT_EQ(TargetFromSessions({alice, bob}).Lines,
              (QStringList{QStringLiteral("alice@RDS-A (session 3)"), QStringLiteral("bob@rds-b (session 5)")}));

    EXPECT_EQ(TargetFromServers({QStringLiteral("RDS-A")}).Summary, QStringLiteral("RDS-A"));
    EXPECT_EQ(TargetFromServers({QStringLiteral("RDS-A"), QStringLiteral("RDS-B")}).Summary,
              QStringLiteral("2 servers"));

    const TProcessTarget calc{QStringLiteral("RDS-A"), 42, QStringLiteral("calc.exe"), {}, 0};
    const TProcessTarget word{QStringLiteral("RDS-B"), 43, QStringLiteral("winword.exe"), {}, 0};
    EXPECT_EQ(TargetFromProcesses({calc}).Summary, QStringLiteral("calc.exe (PID 42) on RDS-A"));
    // The same target given twice counts twice; duplicates are not merged.
    EXPECT_EQ(TargetFromProcesses({calc, calc}).Summary, QStringLiteral("2 processes on RDS-A"));
    EXPECT_EQ(TargetFromProcesses({calc, word}).Summary, QStringLiteral("2 processes on 2 servers"));
}

TEST_F(DispatcherTestF, OwnSessionIsLeftOutOfASelectionButNotWhenChosenAlone)
{
    // The server is also reachable as "localhost", the name the selection uses. Session 2 stands
    // for the session this program runs in.
    AddServer(u"LOCALBOX",
              {MakeSession(2, u"me", WtsConnectState::Active), MakeSession(3, u"alice", WtsConnectState::Active)}, {},
              {u"localhost"});
    FSelection.Sessions = {{QStringLiteral("localhost"), 2, QStringLiteral("me")},
                           {QStringLiteral("localhost"), 3, QStringLiteral("alice")}};
    FDispatcher->LogOffSelectedUsers();
    WaitForActions();
    // Both sessions were selected, but just alice's session 3 was logged off; session 2 stays.
    EXPECT_EQ(SessionIds(u"LOCALBOX"), std::vector<uint32_t>{2});
    ASSERT_EQ(FSeen.size(), 1u);
    // The caption is built from what remains after the own session is dropped: alice alone, not "2
    // users".
    EXPECT_EQ(FSeen[0].Title, QStringLiteral("Log off - alice@localhost"));
    EXPECT_TRUE(FSeen[0].Info.endsWith(
        QStringLiteral("\r\n\r\nThe session this program runs in is left out. Select it on its own to act on it.")));

    // The same session chosen alone is acted on, and the note about leaving it out is not shown.
    FSelection.Sessions = {{QStringLiteral("localhost"), 2, QStringLiteral("me")}};
    FDispatcher->DisconnectSelectedUsers();
    WaitForActions();
    // Disconnecting keeps the session in the farm's list and changes its state, so at(2) still
    // finds it.
    EXPECT_EQ(FFarm->Server(u"LOCALBOX")->Sessions.at(2).State, WtsConnectState::Disconnected);
    EXPECT_FALSE(FSeen[1].Info.contains(QStringLiteral("left out")));

    // Nothing selected: no dialog.
    FSelection.Sessions.clear();
    FDispatcher->ResetSelectedUsersSession();
    EXPECT_EQ(FSeen.size(), 2u);
}

TEST_F(DispatcherTestF, SevenSelectedUsersShowFiveLinesAndTheRest)
{
    std::vector<SimSession> sessions;
    // Ids 3 to 9 make seven sessions.
    for (uint32_t id = 3; id < 10; ++id)
    {
        FSelection.Sessions << TSessionTarget{QStringLiteral("RDS-A"), id, QStringLiteral("user%1").arg(id)};
        sessions.push_back(MakeSession(id, u"u", WtsConnectState::Active));
    }
    AddServer(u"RDS-A", sessions);
    FAnswer = [](TActionDialog&) { return int(QDialog::Rejected); };
    FDispatcher->ResetSelectedUsersSession();
    WaitForActions();
    ASSERT_EQ(FSeen.size(), 1u);
    EXPECT_EQ(FSeen[0].Title, QStringLiteral("Reset - 7 users on RDS-A"));
    // Five users and one closing line make 6, and 7 - 5 = 2 are left for "and 2 more". The
    // assertion stops the test before Lines[5] could be read out of range.
    ASSERT_EQ(FSeen[0].Lines.size(), 6);
    EXPECT_EQ(FSeen[0].Lines[5], QStringLiteral("and 2 more"));
    // Cancelled: nothing was queued.
    EXPECT_EQ(SessionIds(u"RDS-A").size(), 7u);
}

TEST_F(DispatcherTestF, WidenedEndTaskHitsEverySameNameProcessAndSkipsAReusedId)
{
    AddServer(u"RDS-A", {MakeSession(3, u"alice", WtsConnectState::Active)},
              {MakeProcess(100, 3, u"notepad.exe"), MakeProcess(101, 3, u"calc.exe")});
    AddServer(u"RDS-B", {MakeSession(4, u"bob", WtsConnectState::Active)},
              {MakeProcess(200, 4, u"notepad.exe"), MakeProcess(300, 4, u"excel.exe")});
    const TProcessTarget selected{QStringLiteral("RDS-A"), 100, QStringLiteral("notepad.exe"), QString(), 3};
    FSelection.Processes = {selected};
    // The last refresh still lists 300 as notepad.exe; the id now belongs to another program.
    FSelection.Everything = {selected,
                             {QStringLiteral("RDS-A"), 101, QStringLiteral("calc.exe"), QString(), 3},
                             {QStringLiteral("RDS-B"), 200, QStringLiteral("notepad.exe"), QString(), 4},
                             {QStringLiteral("RDS-B"), 300, QStringLiteral("notepad.exe"), QString(), 4}};
    QStringList texts;
    FDispatcher->SetOnActionFailed([&](const TLangText& text) { texts << text.Text(); });
    FAnswer = [](TActionDialog& dialog)
    {
        auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("CheckBox"));
        // The count comes from the last refresh: 100 on RDS-A with 200 and 300 on RDS-B. calc.exe
        // does not match, and 300 still counts although excel.exe now runs under that id.
        EXPECT_EQ(box->text(), QStringLiteral("End all processes with this name: 3 on 2 servers"));
        box->setChecked(true);
        return int(QDialog::Accepted);
    };
    FDispatcher->TerminateSelectedProcesses();
    WaitForActions();
    // Lets calls posted to this thread run before the failure texts are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(FFarm->Server(u"RDS-A")->Processes.count(100), 0u);
    EXPECT_EQ(FFarm->Server(u"RDS-A")->Processes.count(101), 1u);
    EXPECT_EQ(FFarm->Server(u"RDS-B")->Processes.count(200), 0u);
    // The name is checked again when the action runs: 300 is excel.exe by then, so it survives and
    // is reported as the one failure below.
    EXPECT_EQ(FFarm->Server(u"RDS-B")->Processes.count(300), 1u);
    EXPECT_EQ(texts,
              QStringList{QStringLiteral(
                  "Couldn't complete \"End task\" for notepad.exe (PID 300) on RDS-B. See the application log.")});
    EXPECT_EQ(FSeen[0].Title, QStringLiteral("End task - notepad.exe (PID 100) on RDS-A"));

    // Unchecked: only the selected process.
    FFarm->EditServer(u"RDS-B", [](SimServer& s) { s.Processes[200] = MakeProcess(200, 4, u"notepad.exe"); });
    // The ended notepad processes 100 and 200 are put back, so the second run could hit both
    // again.
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.Processes[100] = MakeProcess(100, 3, u"notepad.exe"); });
    // Back to plain acceptance, which leaves the check box as the dialog opened it.
    FAnswer = nullptr;
    FDispatcher->TerminateSelectedProcesses();
    WaitForActions();
    EXPECT_EQ(FFarm->Server(u"RDS-A")->Processes.count(100), 0u);
    EXPECT_EQ(FFarm->Server(u"RDS-B")->Processes.count(200), 1u);
}

TEST_F(DispatcherTestF, IdleMinutesChosenInTheDialogBecomeTheDefaults)
{
    AddServer(u"RDS-A", {MakeSession(3, u"alice", WtsConnectState::Active, FileTimeMinutesAgo(200))});
    FSelection.Servers = {QStringLiteral("RDS-A")};
    TWTSOptions options;
    options.IdleTimeLogOff = 120;
    // Handing options in does not call the applied callback; FApplied is still empty after the
    // cancelled dialog below.
    FDispatcher->UpdateOptions(options);
    int shown = 0;
    FAnswer = [&](TActionDialog& dialog)
    {
        shown = dialog.findChild<QSpinBox*>(QStringLiteral("EdIdleTime"))->value();
        dialog.SetIdleMinutes(180);
        // Cancelling drops the 180 minutes set just before: nothing is applied, and the dispatcher
        // keeps 120.
        return int(QDialog::Rejected);
    };
    FDispatcher->LogOffIdleUsersOnSelectedServers();
    EXPECT_EQ(shown, 2); // 120 minutes show as 2 hours
    EXPECT_TRUE(FApplied.empty());
    EXPECT_EQ(FDispatcher->Options().IdleTimeLogOff, 120);

    FAnswer = [](TActionDialog& dialog)
    {
        dialog.SetIdleMinutes(180);
        return int(QDialog::Accepted);
    };
    FDispatcher->LogOffIdleUsersOnSelectedServers();
    WaitForActions();
    ASSERT_EQ(FApplied.size(), 1u);
    EXPECT_EQ(FApplied[0].IdleTimeLogOff, 180);
    EXPECT_EQ(FDispatcher->Options().IdleTimeLogOff, 180);
    // alice has been idle for 200 minutes, which is past the limit of 180, so she is logged off.
    EXPECT_TRUE(SessionIds(u"RDS-A").empty());
}

TEST_F(DispatcherTestF, LogOffUsersFromTheServersListNeverShutsTheServerDown)
{
    AddServer(u"RDS-A", {MakeSession(3, u"alice", WtsConnectState::Active)});
    FSelection.Servers = {QStringLiteral("RDS-A")};
    // Log off goes through the shutdown entry point, so the server's Down flag is checked as well
    // as its sessions.
    FDispatcher->ShutdownSelectedServers(TShutdownAction::saLogOff);
    WaitForActions();
    EXPECT_EQ(FSeen[0].Title, QStringLiteral("Log off users - RDS-A"));
    EXPECT_FALSE(FFarm->Server(u"RDS-A")->Down);
    EXPECT_TRUE(SessionIds(u"RDS-A").empty());

    // This variant reads the servers of the selected processes, a list separate from Servers.
    FSelection.ProcessServers = {QStringLiteral("RDS-A")};
    FDispatcher->ShutdownServersForSelectedProcess(TShutdownAction::saPowerOff);
    WaitForActions();
    EXPECT_EQ(FSeen[1].Title, QStringLiteral("Shut down server - RDS-A"));
    EXPECT_TRUE(FFarm->Server(u"RDS-A")->Down);
}

TEST_F(DispatcherTestF, ConnectAsksForThePasswordOrExplainsARefusal)
{
    TestSupport::TScriptedPrompts prompts;
    FSelection.Sessions = {{QStringLiteral("rds-a"), 3, QStringLiteral("alice")}};
    FSelection.AllowConnect = false;
    // The answer is set before the call that prompts, since the prompt is answered from the script
    // while the call runs.
    prompts.Answer(mrOk);
    FDispatcher->ConnectToSelectedUser();
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Text,
              QStringLiteral("Couldn't connect to the selected user session. Check your permissions and try again."));
    // The refusal comes before the password dialog is opened.
    EXPECT_TRUE(FSeen.empty());

    FSelection.AllowConnect = true;
    TWTSOptions options;
    options.ConnectWithMultimon = true;
    FDispatcher->UpdateOptions(options);
    FAnswer = [](TActionDialog& dialog)
    {
        dialog.findChild<QLineEdit*>(QStringLiteral("EdPassword"))->setText(QStringLiteral("pw"));
        return int(QDialog::Accepted);
    };
    FDispatcher->ConnectToSelectedUser();
    WaitForActions();
    const auto launches = FShell->Launches();
    // One launch in total, so the refused attempt above started nothing.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].Arguments, (std::vector<std::string>{"/v:rds-a", "/multimon", "/u:alice", "/from-stdin"}));
    // The password goes to the program's standard input, ended by a line break, and does not
    // appear among the arguments.
    EXPECT_EQ(launches[0].StandardInput, "pw\n");

    // Shadowing is not available and says so, without asking for the shadow options.
    prompts.Answer(mrOk);
    FDispatcher->ShadowSelectedUser();
    // Requests keeps the earlier refusal too, so the shadow message is the second entry.
    ASSERT_EQ(prompts.Requests().size(), 2);
    EXPECT_TRUE(prompts.Requests()[1].Text.contains(QStringLiteral("cannot shadow")));
    // The one dialog seen is the password dialog from connecting.
    EXPECT_EQ(FSeen.size(), 1u);
}

namespace DispatcherTest
{
// The ten dialog operations: which selection each reads and what it opens.
struct TDialogOperation
{
    const char* Name;
    // The operations share one signature, so a single loop can run them all through member
    // pointers.
    void (TWTSActionDispatcher::*Run)();
    bool OnSessions; // reads the sessions list, not the servers list
    // The call as the recorder writes it down: dialog name, then its arguments; an argument left
    // empty shows as nothing between the commas.
    const char* Opens;
};
// The expected texts belong to the selection made in the first test below (servers rds-b and
// RDS-A, first session carl on RDS-C). Change them together.
const TDialogOperation DialogOperations[] = {
    {"EnableDisableRDP", &TWTSActionDispatcher::EnableDisableRDPForSelectedServers, false, "EnableDisableRDP(rds-b)"},
    {"UserProfiles", &TWTSActionDispatcher::ManageUserProfilesForSelectedServers, false, "UserProfiles(RDS-B,RDS-A)"},
    {"RDSSettings", &TWTSActionDispatcher::ShowRDSSettingsForSelectedServers, false, "RDSProperties(rds-b,,)"},
    {"RDSLicensing", &TWTSActionDispatcher::ShowRDSLicensingForSelectedServers, false, "RDSLicensing(rds-b,,)"},
    {"ServerLog", &TWTSActionDispatcher::ShowLogForSelectedServers, false, "ServerActivities(rds-b)"},
    {"ServerFailedLogons", &TWTSActionDispatcher::ShowFailedLogonsForSelectedServers, false, "FailedLogons(rds-b,)"},
    {"ServerHistory", &TWTSActionDispatcher::ShowSessionHistoryForSelectedServers, false, "SessionHistory(rds-b,)"},
    {"UserLog", &TWTSActionDispatcher::ShowLogForSelectedUsers, true, "UserActivities(RDS-C,carl)"},
    {"UserFailedLogons", &TWTSActionDispatcher::ShowFailedLogonsForSelectedUsers, true, "FailedLogons(RDS-C,carl)"},
    {"UserHistory", &TWTSActionDispatcher::ShowSessionHistoryForSelectedUsers, true, "SessionHistory(RDS-C,carl)"},
};
} // namespace DispatcherTest

using DispatcherTest::DialogOperations;

// Servers and sessions selected at once: a server's dialog opens for the first selected server (the user profiles
// for every one, in capitals), a session's for the first selected session, with its server and user.
TEST_F(DispatcherTestF, DialogsOpenForTheFirstSelectedServerOrSession)
{
    // Shared with the dispatcher, so the test can go on reading what was opened.
    auto dialogs = std::make_shared<TRecordedDialogs>();
    FDispatcher->SetDialogs(dialogs);
    FSelection.Servers = {QStringLiteral("rds-b"), QStringLiteral("RDS-A")};
    FSelection.Sessions = {{QStringLiteral("RDS-C"), 4, QStringLiteral("carl")},
                           {QStringLiteral("RDS-A"), 2, QStringLiteral("anna")}};
    for (const auto& operation : DialogOperations)
    {
        // Cleared for each operation, so the comparison with a one-entry list also shows that
        // nothing else was opened.
        dialogs->Opened.clear();
        (FDispatcher.get()->*operation.Run)();
        EXPECT_EQ(dialogs->Opened, QStringList{QString::fromLatin1(operation.Opens)}) << operation.Name;
    }
}

// Without a selection in its own list an operation opens nothing, whatever the other list holds; without the
// dialogs nothing opens either.
TEST_F(DispatcherTestF, DialogsNeedASelectionOfTheirOwnList)
{
    auto dialogs = std::make_shared<TRecordedDialogs>();
    FDispatcher->SetDialogs(dialogs);
    const QStringList servers = {QStringLiteral("RDS-A")};
    const QList<TSessionTarget> sessions = {{QStringLiteral("RDS-A"), 2, QStringLiteral("anna")}};
    for (const auto& operation : DialogOperations)
    {
        // Fills just the list the operation does not read, so a mix-up of the two would open a
        // dialog.
        FSelection.Servers = operation.OnSessions ? servers : QStringList();
        FSelection.Sessions = operation.OnSessions ? QList<TSessionTarget>() : sessions;
        (FDispatcher.get()->*operation.Run)();
        EXPECT_TRUE(dialogs->Opened.isEmpty()) << operation.Name;
    }
    FDispatcher->SetDialogs(nullptr);
    // Both lists are filled now, so a missing selection cannot be the reason that nothing opens.
    FSelection.Servers = servers;
    FSelection.Sessions = sessions;
    for (const auto& operation : DialogOperations)
        (FDispatcher.get()->*operation.Run)();
    // The test still holds the old recorder, which shows that the dispatcher no longer calls it.
    EXPECT_TRUE(dialogs->Opened.isEmpty());
    EXPECT_TRUE(FSeen.empty());
}
