// The contexts user tools run with, built from live session and process rows.
#include "Shell.CommandContext.h"

#include "Common.DateTime.h"
#include "WTS.LiveLists.h"
#include "WTS.Processes.h"
#include "WTS.Users.h"

#include <gtest/gtest.h>

namespace CommandContextTestsUnit
{
// Builds the record a server would report for a session. The last part of the address is the
// session id, so two sessions with different ids never share an address.
TWTSUserData SessionRecord(uint32_t id, const QString& user, const QString& client)
{
    TWTSUserData d;
    d.SessionId = id;
    d.UserName = user;
    d.DomainName = QStringLiteral("HALDEN");
    d.ClientName = client;
    d.ClientAddress = QStringLiteral("10.0.0.%1").arg(id);
    return d;
}

// A process is tied to its session by the id alone and nothing here checks that the session
// exists, which is what makes an orphan possible.
TWTSProcessData ProcessRecord(uint32_t pid, const QString& name, uint32_t session)
{
    TWTSProcessData d;
    d.ProcessId = pid;
    d.ProcessName = name;
    d.SessionId = session;
    return d;
}

// Two servers, each with sessions; RDSH01 also runs processes of session 1 and of a session that is gone.
class CommandContexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is swapped before the servers are added, so any time read through it while the
        // rows are built comes from the manual clock.
        FPrevious = SetClock(std::make_shared<TManualClock>());
        First = FLists.AddServer(QStringLiteral("RDSH01"), QString());
        Second = FLists.AddServer(QStringLiteral("RDSH02"), QString());
        // Each map is keyed by the same id that its record carries, and each server gets a map of
        // its own, so a row is found only through its own server.
        TWTSUserMap sessions;
        sessions[1] = SessionRecord(1, QStringLiteral("anna"), QStringLiteral("PC-ANNA"));
        First->UserList()->UpdateListFromData(&sessions);
        TWTSUserMap others;
        // The quote, ampersand and semicolon have a special meaning on command lines, so any
        // escaping or trimming on the way into a context would show.
        others[3] = SessionRecord(3, QStringLiteral("bert\" & calc"), QStringLiteral("PC;rm"));
        Second->UserList()->UpdateListFromData(&others);
        TWTSProcessMap processes;
        processes[100] = ProcessRecord(100, QStringLiteral("word.exe"), 1);
        // Session 7 is not among the sessions given to this server, so this process has no owner
        // row.
        processes[200] = ProcessRecord(200, QStringLiteral("orphan.exe"), 7);
        First->ProcessList()->UpdateListFromData(&processes);
    }
    // Puts the earlier clock back, since SetClock affects code outside this fixture too.
    void TearDown() override { SetClock(FPrevious); }

    // Both come from FLists in SetUp; tests reach rows through them and do not delete them.
    TWTServer* First = nullptr;
    TWTServer* Second = nullptr;

private:
    std::shared_ptr<IClock> FPrevious;
    TWTSLiveLists FLists;
};
} // namespace CommandContextTestsUnit

using namespace CommandContextTestsUnit;

TEST_F(CommandContexts, EachSelectedSessionGetsItsOwnServerAndRemoteValuesStayAsTheyAre)
{
    // One call takes rows from two servers. The contexts come back in the order of the rows, each
    // with the server of its own row.
    const QList<TCommandContext> contexts =
        SessionContexts({First->UserList()->FindById(1), Second->UserList()->FindById(3)});
    ASSERT_EQ(contexts.size(), 2);
    EXPECT_EQ(contexts[0].ComputerName, QStringLiteral("RDSH01"));
    // The four backslashes in the literal stand for two, so the path is the computer name after a
    // double backslash.
    EXPECT_EQ(contexts[0].Path, QStringLiteral("\\\\RDSH01"));
    EXPECT_EQ(contexts[1].ComputerName, QStringLiteral("RDSH02"));
    // The server was added with its name and an empty second string, and the name is what
    // ComputerIP then holds.
    EXPECT_EQ(contexts[1].ComputerIP, QStringLiteral("RDSH02"));
    EXPECT_EQ(contexts[1].SessionID, 3u);
    // What the remote session reported is handed on unchanged; the runner escapes it.
    EXPECT_EQ(contexts[1].SessionUser, QStringLiteral("bert\" & calc"));
    EXPECT_EQ(contexts[1].ClientName, QStringLiteral("PC;rm"));
    // A session row has no process to report. UserName and UserPassword are separate from
    // SessionUser and stay empty even though the session has a user.
    EXPECT_TRUE(contexts[1].ProcessName.isEmpty());
    EXPECT_TRUE(contexts[1].UserName.isEmpty());
    EXPECT_TRUE(contexts[1].UserPassword.isEmpty());
}

TEST_F(CommandContexts, AProcessCarriesItsSessionWhileTheSessionExists)
{
    // Process 100 names session 1, so the user and client come from anna's row and not from the
    // process record.
    const TToolsTarget owned = ProcessToolsTarget(First->ProcessList()->FindById(100));
    EXPECT_EQ(owned.Level, TCommandLevel::lvProcess);
    EXPECT_EQ(owned.Context.SessionUser, QStringLiteral("anna"));
    EXPECT_EQ(owned.Context.ClientName, QStringLiteral("PC-ANNA"));
    EXPECT_EQ(owned.Context.ProcessID, 100u);
    EXPECT_EQ(owned.Context.ProcessName, QStringLiteral("word.exe"));

    // The owner session is gone: server and process fields, empty session-user fields.
    const TToolsTarget orphan = ProcessToolsTarget(First->ProcessList()->FindById(200));
    EXPECT_EQ(orphan.Context.ComputerName, QStringLiteral("RDSH01"));
    // The id comes from the process record itself, so 7 is kept although no session row matches
    // it.
    EXPECT_EQ(orphan.Context.SessionID, 7u);
    EXPECT_EQ(orphan.Context.ProcessName, QStringLiteral("orphan.exe"));
    EXPECT_TRUE(orphan.Context.SessionUser.isEmpty());
    EXPECT_TRUE(orphan.Context.ClientName.isEmpty());
}

TEST_F(CommandContexts, UnavailableReasons)
{
    const auto none = [](const TCommandContext&) { return QStringList(); };
    const auto lacking = [](const TCommandContext&) { return QStringList{QStringLiteral("ClientIP")}; };
    const TToolsTarget session = SessionToolsTarget(First->UserList()->FindById(1));
    struct TCase
    {
        TCommandLevel Level;
        TToolsTarget Target;
        std::function<QStringList(const TCommandContext&)> Missing;
        // Empty when the command is available, so the last two rows of the table are the ones that
        // succeed.
        QString Reason;
    };
    // A target without a computer gives the same first reason at both levels. A computer target
    // for a session command is the wrong kind of row, and a fitting session is still refused while
    // a value is lacking.
    const TCase cases[] = {
        {TCommandLevel::lvComputer, ComputerToolsTarget(QString()), none, QStringLiteral("Select a computer first")},
        {TCommandLevel::lvSession, SessionToolsTarget(nullptr), none, QStringLiteral("Select a computer first")},
        {TCommandLevel::lvSession, ComputerToolsTarget(QStringLiteral("RDSH01")), none,
         QStringLiteral("This command is for another kind of row")},
        {TCommandLevel::lvSession, session, lacking,
         QStringLiteral("The selected row lacks a value this command needs")},
        {TCommandLevel::lvSession, session, none, QString()},
        {TCommandLevel::lvComputer, ComputerToolsTarget(QStringLiteral("RDSH01")), none, QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CommandUnavailableReason(c.Level, c.Target, c.Missing), c.Reason) << c.Reason.toStdString();
}
