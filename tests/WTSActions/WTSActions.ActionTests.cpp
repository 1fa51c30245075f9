/*
 * Runs the administrative actions against a simulated farm and compares three things: the returned
 * result, the state left in the farm and the log or audit records written. The first tests cover
 * the rules underneath, which turn counts into a result and filter client parameters. A sweep
 * picks sessions on one server, acts on each and derives its result from the numbers done and
 * failed; the single-session and process actions work on one given target. Recorded runs a lambda
 * and returns what was logged meanwhile, and InCategory narrows that down. Within a test, later
 * steps build on the farm state left by earlier ones.
 */
#include "WTSActionsTestSupport.h"

#include "WTSActions.Action.Process.h"
#include "WTSActions.Action.Server.h"
#include "WTSActions.Action.User.h"

using namespace ActionsTest;
using platform::WtsConnectState;

TEST(ActionRules, ResultFromCounts)
{
    // The first count is what succeeded, the second what failed. One failure among successes makes
    // the result partial, and failures alone make it failed. Nothing on either side is a result of
    // its own, not a success, which a sweep of an empty server relies on.
    EXPECT_EQ(ResultFromCounts(2, 1), TAuditResult::arPartlyFailed);
    EXPECT_EQ(ResultFromCounts(0, 1), TAuditResult::arFailed);
    EXPECT_EQ(ResultFromCounts(3, 0), TAuditResult::arSucceeded);
    EXPECT_EQ(ResultFromCounts(0, 0), TAuditResult::arNothingToDo);
}

TEST(ClientParameters, SplitKeepsQuotedBlanksInOneToken)
{
    // Blanks, tabs and line ends separate tokens, except between quotes. The quotes stay in the
    // token, because the whitelist later checks for them.
    EXPECT_EQ(SplitCommandLine(QStringLiteral("  /w:1280\t/g:\"gw one\" /f\r\n")),
              (QStringList{QStringLiteral("/w:1280"), QStringLiteral("/g:\"gw one\""), QStringLiteral("/f")}));
    // An unclosed quote takes in the rest of the text as one token; the whitelist below then
    // refuses such a value.
    EXPECT_EQ(SplitCommandLine(QStringLiteral("/g:\"open to the end")),
              QStringList{QStringLiteral("/g:\"open to the end")});
    EXPECT_TRUE(SplitCommandLine(QStringLiteral(" \t ")).isEmpty());
}

TEST(ClientParameters, Whitelist)
{
    struct TCase
    {
        const char* Token;
        // Set when the options are meant for shadowing a session; /control is accepted just in
        // that case.
        bool ForShadow;
        bool Allowed;
    };
    // Sizes must be plain numbers above zero, so 0, -5, +5 and abc are refused, and so is /w
    // without a value. A plain switch must not carry a value (/admin:1), and case doesn't matter
    // (/F). The gateway needs closed quotes with something between them.
    const TCase cases[] = {
        {"/w:1280", false, true},     {"/h:800", false, true},    {"/w:0", false, false},
        {"/w:-5", false, false},      {"/w:+5", false, false},    {"/w:abc", false, false},
        {"/w", false, false},         {"/admin:1", false, false}, {"/F", false, true},
        {"/control", true, true},     {"/control", false, false}, {"/noConsentPrompt", true, true},
        {"/g:\"gw 1\"", false, true}, {"/g:\"\"", false, false},  {"/g:\"gw", false, false},
        {"/v:other", false, false},   {"admin", false, false},    {"/", false, false},
    };
    for (const TCase& c : cases)
    {
        const QString token = QString::fromUtf8(c.Token);
        EXPECT_EQ(IsAllowedMstscOption(token, MstscParamName(token), c.ForShadow), c.Allowed) << c.Token;
    }
}

TEST(ClientParameters, MergeDropsDuplicatesAndLogsTheRejectedOnce)
{
    QString merged;
    TestSupport::TLogCapture capture(TLogLevel::llWarning);
    // The second text holds options that are already set, so /admin is dropped as a repeat of it.
    // The second /f repeats the first, and /v:x and junk are not allowed. What remains is /f
    // /w:1280; the options of the second text are not part of the merged result.
    merged = MergeMstscParams(QStringLiteral("/admin /f /w:1280 /f /v:x junk"), QStringLiteral("/v:S /admin"), false);
    const QStringList lines = capture.Finish();
    EXPECT_EQ(merged, QStringLiteral("/f /w:1280"));
    // All dropped tokens share one warning, duplicates as well as unknown ones, in the order in
    // which they were given.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Ignored unknown mstsc parameters: /admin /f /v:x junk")))
        << lines[0].toStdString();
}

// --- Sweeps against the farm

TEST_F(ActionFarmTest, LogOffDisconnectedUsersTouchesOnlyDisconnectedSessionsAndAuditsEach)
{
    // Session 5 is disconnected but has no user, so the sweep must leave it alone. Just session 4
    // goes, which leaves 3 and 5.
    AddServer(u"RDS-A",
              {MakeSession(3, u"alice", WtsConnectState::Active), MakeSession(4, u"bob", WtsConnectState::Disconnected),
               MakeSession(5, u"", WtsConnectState::Disconnected)});
    TAuditResult result{};
    // Recorded returns the log records, so the action's result has to leave the lambda through a
    // captured variable.
    const auto records = Recorded([&] { result = TLogOffDisconnectedUsersAction(QStringLiteral("RDS-A")).Execute(); });
    EXPECT_EQ(result, TAuditResult::arSucceeded);
    EXPECT_EQ(SessionIds(u"RDS-A"), (std::vector<uint32_t>{3, 5}));
    const auto audits = InCategory(records, QStringLiteral("Audit"));
    // Audit records are written per touched session, not per sweep; a single one here also shows
    // that the skipped sessions leave no trace in the audit.
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(
        DataPairs(audits[0]),
        (QStringList{QStringLiteral("operator=CORP\\admin"), QStringLiteral("action=logoff-disconnected"),
                     QStringLiteral("server=RDS-A"), QStringLiteral("result=succeeded"),
                     QStringLiteral("duration_ms=0"), QStringLiteral("session_id=4"), QStringLiteral("user=bob")}));
}

TEST_F(ActionFarmTest, SweepOutcomesFollowTheCounts)
{
    AddServer(u"RDS-EMPTY", {});
    AddServer(u"RDS-B",
              {MakeSession(3, u"alice", WtsConnectState::Active), MakeSession(4, u"bob", WtsConnectState::Active)});
    // The fault hits one logoff call and is then used up. With two sessions on RDS-B the first
    // logoff is denied and the second works: 1 done, 1 failed, so the sweep is partly failed and
    // one session remains.
    SimFault fault;
    fault.Call = SimCall::LogoffSession;
    fault.ErrorCode = platform::ERROR_ACCESS_DENIED;
    fault.Times = 1;
    FFarm->InjectFault(u"RDS-B", fault);

    // Recording goes down to debug level so that the line with the sweep's counts is caught even
    // when nothing was done.
    TAuditResult empty{};
    const auto records =
        Recorded([&] { empty = TLogOffAllUsersAction(QStringLiteral("RDS-EMPTY")).Execute(); }, TLogLevel::llDebug);
    EXPECT_EQ(empty, TAuditResult::arNothingToDo);
    EXPECT_TRUE(InCategory(records, QStringLiteral("Audit")).empty());
    bool counted = false;
    for (const TLogRecord& record : records)
        counted |= record.Message() == QStringLiteral("logoff-users on RDS-EMPTY: 0 done, 0 failed");
    EXPECT_TRUE(counted);

    EXPECT_EQ(TLogOffAllUsersAction(QStringLiteral("RDS-B")).Execute(), TAuditResult::arPartlyFailed);
    EXPECT_EQ(SessionIds(u"RDS-B").size(), 1u);
    // The first fault is spent, so it is injected again. One session is left by now, and its
    // denied logoff gives 0 done and 1 failed, a complete failure.
    FFarm->InjectFault(u"RDS-B", fault);
    EXPECT_EQ(TLogOffAllUsersAction(QStringLiteral("RDS-B")).Execute(), TAuditResult::arFailed);

    // A server that cannot be opened fails without touching anything.
    EXPECT_EQ(TLogOffAllUsersAction(QStringLiteral("NO-SUCH")).Execute(), TAuditResult::arFailed);
}

TEST_F(ActionFarmTest, OwnLocalSessionIsLeftOutButTheSameIdElsewhereIsTouched)
{
    // The program runs in session 2 of this machine; the farm answers "localhost" as a server.
    AddServer(u"LOCALBOX",
              {MakeSession(2, u"me", WtsConnectState::Active), MakeSession(3, u"alice", WtsConnectState::Active)}, {},
              {u"localhost"});
    // Uses the same session id, 2, on another machine: the id alone must not protect a session,
    // the server has to match too.
    AddServer(u"RDS-C", {MakeSession(2, u"bob", WtsConnectState::Active)});
    const auto records = Recorded(
        [&]
        {
            EXPECT_EQ(TDisconnectAllUsersAction(QStringLiteral("localhost")).Execute(), TAuditResult::arSucceeded);
            EXPECT_EQ(TDisconnectAllUsersAction(QStringLiteral("RDS-C")).Execute(), TAuditResult::arSucceeded);
        });
    // The sweep addressed the server by its alias localhost, while the farm is asked here by its
    // own name; both reach the same sessions.
    EXPECT_EQ(FFarm->Server(u"LOCALBOX")->Sessions.at(2).State, WtsConnectState::Active);
    EXPECT_EQ(FFarm->Server(u"LOCALBOX")->Sessions.at(3).State, WtsConnectState::Disconnected);
    EXPECT_EQ(FFarm->Server(u"RDS-C")->Sessions.at(2).State, WtsConnectState::Disconnected);
    int infoLines = 0;
    for (const TLogRecord& record : records)
        infoLines += record.Message() ==
                     QStringLiteral("The session this program runs in was left out. Server: localhost, SessionID: 2");
    // Exactly one line is expected, since session 2 on RDS-C was disconnected like any other
    // session.
    EXPECT_EQ(infoLines, 1);

    // A message to all users reaches the program's own session too.
    EXPECT_EQ(TSendMessageToAllUsersAction(
                  QStringLiteral("localhost"),
                  TMessageParams::Create(QStringLiteral("T"), QStringLiteral("x"), TMsgType::msgtInfo, 30))
                  .Execute(),
              TAuditResult::arSucceeded);
    EXPECT_EQ(FFarm->Server(u"LOCALBOX")->Sessions.at(2).Inbox.size(), 1u);

    // When the program's session is unknown, nothing counts as its own.
    FFarm->SetLocalSessionId(0xFFFFFFFF);
    // Ends the farm's installation before another security API is put in, so that the two
    // replacements are undone in order and don't overlap.
    FInstalled.reset();
    // A security API whose session lookup fails, as if the system refused to tell which session
    // the program runs in. The other methods give plain answers that this check doesn't depend on.
    struct TNoSession : platform::ISecurityApi
    {
        bool LookupAccountSid(const std::vector<uint8_t>&, size_t, size_t, std::u16string&, std::u16string&,
                              platform::SidNameUse&) override
        {
            return false;
        }
        uint32_t GetCurrentProcessId() override { return 1; }
        bool ProcessIdToSessionId(uint32_t, uint32_t&) override
        {
            return platform::Fail(platform::ERROR_ACCESS_DENIED);
        }
        bool EnablePrivilege(const std::u16string&, bool) override { return true; }
    };
    auto previous = platform::SetSecurityApi(std::make_shared<TNoSession>());
    // IsOwnSession judges by what was read last, so the session must be read again once the
    // failing API is installed. Without this call the earlier answer would still be in use.
    ReadOwnSession();
    EXPECT_FALSE(IsOwnSession(QStringLiteral("localhost"), 2));
    platform::SetSecurityApi(previous);
}

TEST_F(ActionFarmTest, IdleSweepsJudgeWholeMinutesOfLastInput)
{
    // With a limit of 30 minutes, exactly 30 counts as idle and 29 does not. A last input in the
    // future (-5) and an unknown one (0) don't count as idle either, so neither a clock difference
    // nor a missing time costs a user the session.
    AddServer(u"RDS-I", {MakeSession(3, u"exact", WtsConnectState::Active, FileTimeMinutesAgo(30)),
                         MakeSession(4, u"recent", WtsConnectState::Active, FileTimeMinutesAgo(29)),
                         MakeSession(5, u"future", WtsConnectState::Active, FileTimeMinutesAgo(-5)),
                         MakeSession(6, u"unknown", WtsConnectState::Active, 0),
                         MakeSession(7, u"away", WtsConnectState::Disconnected, FileTimeMinutesAgo(90))});
    EXPECT_EQ(TDisconnectIdleUsersAction(QStringLiteral("RDS-I"), 30).Execute(), TAuditResult::arSucceeded);
    const auto server = FFarm->Server(u"RDS-I");
    EXPECT_EQ(server->Sessions.at(3).State, WtsConnectState::Disconnected);
    EXPECT_EQ(server->Sessions.at(4).State, WtsConnectState::Active);
    EXPECT_EQ(server->Sessions.at(5).State, WtsConnectState::Active);
    EXPECT_EQ(server->Sessions.at(6).State, WtsConnectState::Active);
    // Logging off idle users takes any session whose last input is old enough, disconnected ones too.
    EXPECT_EQ(TLogOffIdleUsersAction(QStringLiteral("RDS-I"), 30).Execute(), TAuditResult::arSucceeded);
    // Session 3 was disconnected by the first sweep, but its last input is still 30 minutes old,
    // so it is logged off together with session 7, idle for 90. The three that aren't idle remain.
    EXPECT_EQ(SessionIds(u"RDS-I"), (std::vector<uint32_t>{4, 5, 6}));
}

TEST_F(ActionFarmTest, SingleSessionActionsChangeTheFarmAndShareTheirLogLines)
{
    AddServer(u"RDS-S",
              {MakeSession(3, u"alice", WtsConnectState::Active), MakeSession(4, u"bob", WtsConnectState::Active)});
    TDisconnectUserAction disconnect(QStringLiteral("RDS-S"), 3, QStringLiteral("alice"));
    EXPECT_EQ(disconnect.Execute(), TAuditResult::arSucceeded);
    EXPECT_EQ(FFarm->Server(u"RDS-S")->Sessions.at(3).State, WtsConnectState::Disconnected);

    std::vector<TLogRecord> records = Recorded(
        [&]
        {
            EXPECT_EQ(TLogOffUserAction(QStringLiteral("RDS-S"), 4, QStringLiteral("bob")).Execute(),
                      TAuditResult::arSucceeded);
            // Session 4 was logged off just before, so this reset has no target and must fail.
            // Running both in one recording yields a success line and a failure line with the same
            // wording, told apart by the action's title.
            EXPECT_EQ(TResetUserAction(QStringLiteral("RDS-S"), 4, QStringLiteral("bob")).Execute(),
                      TAuditResult::arFailed);
        });
    const auto lines = InCategory(records, QStringLiteral("WTSAction"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Message(),
              QStringLiteral("Session reset on RDS-S. Action: Log off user, User: bob, SessionID: 4"));
    // Compared by its beginning, because the reason for the failure follows the session id.
    EXPECT_TRUE(lines[1].Message().startsWith(
        QStringLiteral("Couldn't reset session on RDS-S. Action: Reset user session, User: bob, SessionID: 4. ")));
    // An empty user name is accepted; the target is still identified by its session id.
    EXPECT_EQ(TLogOffUserAction(QStringLiteral("RDS-S"), 4, QString()).Target().ID, 4u);

    TSendMessageToUserAction message(
        QStringLiteral("RDS-S"), 3, QStringLiteral("alice"),
        TMessageParams::Create(QStringLiteral("Notice"), QStringLiteral("Bye"), TMsgType::msgtWarning, 60));
    EXPECT_EQ(message.Execute(), TAuditResult::arSucceeded);
    // Stops the test if the inbox is empty, since the next line reads its first entry.
    ASSERT_EQ(FFarm->Server(u"RDS-S")->Sessions.at(3).Inbox.size(), 1u);
    EXPECT_EQ(FFarm->Server(u"RDS-S")->Sessions.at(3).Inbox[0].Text, u"Bye");

    // Line breaks leave as the system's message boxes and the language files write them: CR LF, whether
    // the text had LF (the editor, a translated "{ENTER}"), CR or CR LF.
    TSendMessageToUserAction multiline(QStringLiteral("RDS-S"), 3, QStringLiteral("alice"),
                                       TMessageParams::Create(QStringLiteral("Notice"),
                                                              QStringLiteral("one\ntwo\rthree\r\nfour"),
                                                              TMsgType::msgtWarning, 60));
    // A CR LF pair counts as one break. Replacing CR and LF separately would put two breaks
    // between three and four.
    EXPECT_EQ(multiline.Execute(), TAuditResult::arSucceeded);
    ASSERT_EQ(FFarm->Server(u"RDS-S")->Sessions.at(3).Inbox.size(), 2u);
    EXPECT_EQ(FFarm->Server(u"RDS-S")->Sessions.at(3).Inbox[1].Text, u"one\r\ntwo\r\nthree\r\nfour");
}

TEST_F(ActionFarmTest, ShutdownRestartsTheServerAndLogOffIsRefusedAsAShutdown)
{
    AddServer(u"RDS-R", {MakeSession(3, u"alice", WtsConnectState::Active)});
    // The refusal comes from the constructor, so an action with this value can't exist and Execute
    // is not reached.
    EXPECT_THROW(TShutdownServerAction(QStringLiteral("RDS-R"), TShutdownAction::saLogOff), EArgumentException);
    TShutdownServerAction restart(QStringLiteral("RDS-R"), TShutdownAction::saReboot);
    // One class serves several kinds of shutdown; key and title follow the value it was given,
    // here the restart.
    EXPECT_EQ(restart.Key(), QStringLiteral("restart-server"));
    EXPECT_EQ(restart.Title(), QStringLiteral("Restart server"));
    EXPECT_EQ(restart.Execute(), TAuditResult::arSucceeded);
    EXPECT_TRUE(FFarm->Server(u"RDS-R")->Down);
    // A restart takes time on the clock: the server is down right after the call and back once the
    // clock has been stepped far enough.
    Step(200000);
    EXPECT_FALSE(FFarm->Server(u"RDS-R")->Down);
}

TEST_F(ActionFarmTest, EndTaskChecksTheIdStillNamesTheSameProcess)
{
    AddServer(u"RDS-P", {MakeSession(3, u"alice", WtsConnectState::Active)},
              {MakeProcess(100, 3, u"notepad.exe"), MakeProcess(200, 3, u"winword.exe")});
    // The id was reused by another program since the last refresh: nothing is ended.
    TAuditResult reused{};
    const auto records = Recorded(
        [&] {
            // Id 200 belongs to winword.exe, but the caller still believes it to be notepad.exe.
            // The mismatch must be noticed before anything is ended, otherwise the user would lose
            // the wrong program.
            reused = TTerminateProcessAction(QStringLiteral("RDS-P"), 200, QStringLiteral("notepad.exe"), 3).Execute();
        });
    EXPECT_EQ(reused, TAuditResult::arFailed);
    EXPECT_EQ(FFarm->Server(u"RDS-P")->Processes.count(200), 1u);
    const auto lines = InCategory(records, QStringLiteral("WTSAction"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].Message().startsWith(
        QStringLiteral("Couldn't end task on RDS-P. Action: End task, Process: notepad.exe, ProcessID: 200. ")));
    // Same id in another session: also refused.
    EXPECT_EQ(TTerminateProcessAction(QStringLiteral("RDS-P"), 100, QStringLiteral("notepad.exe"), 4).Execute(),
              TAuditResult::arFailed);

    // Process names are compared without regard to case, so NOTEPAD.EXE matches notepad.exe. Id,
    // name and session all agree here, and process 100 is ended.
    EXPECT_EQ(TTerminateProcessAction(QStringLiteral("RDS-P"), 100, QStringLiteral("NOTEPAD.EXE"), 3).Execute(),
              TAuditResult::arSucceeded);
    EXPECT_EQ(FFarm->Server(u"RDS-P")->Processes.count(100), 0u);
    // Already ended: fails.
    EXPECT_EQ(TTerminateProcessAction(QStringLiteral("RDS-P"), 100, QStringLiteral("notepad.exe"), 3).Execute(),
              TAuditResult::arFailed);
}
