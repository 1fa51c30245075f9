/*
 * Sends messages through the SendMessage functions into a simulated farm and checks where they
 * arrive. MessageFarm supplies the servers and sessions, and each test wraps a new farm in a
 * SimFarmInstallation that stays in scope for as long as messages are sent. Successful sends are
 * read back from the session inboxes and the out parameters, failed ones from the fields of
 * ESendMessageException. The first two tests end by checking that no server handle is still open.
 */
#include "Platform.Clock.h"
#include "Platform.Errors.h"
#include "SendMessage.WinAPI.h"
#include "SendMessageTextOutput.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.Providers.h"

#include <gtest/gtest.h>

namespace
{
using platform::WtsConnectState;
using platform::sim::SimServer;
using platform::sim::SimSession;

SimSession Session(uint32_t id, WtsConnectState state, const std::u16string& user, const std::u16string& station)
{
    SimSession session;
    session.SessionId = id;
    session.State = state;
    session.UserName = user;
    session.WinStationName = station;
    return session;
}

// Two servers: RDS-A with services, listener and three users (one disconnected), RDS-B with one user; EMPTY with
// only the services session and a listener.
std::shared_ptr<platform::sim::SimFarm> MessageFarm()
{
    auto farm = std::make_shared<platform::sim::SimFarm>(3, std::make_shared<platform::ManualTimeSource>());
    const auto add = [&](const std::u16string& name, const std::vector<SimSession>& sessions)
    {
        SimServer server;
        server.Name = name;
        server.Dynamic = false;
        // Each session is stored under its own id, the key that InboxSize looks up. A repeated id
        // within one list would replace the earlier session.
        for (const SimSession& session : sessions)
            server.Sessions[session.SessionId] = session;
        farm->AddServer(server);
    };
    add(u"RDS-A", {Session(0, WtsConnectState::Disconnected, u"", u"Services"),
                   Session(65536, WtsConnectState::Listen, u"", u"RDP-Tcp"),
                   Session(2, WtsConnectState::Active, u"anna", u"RDP-Tcp#1"),
                   Session(3, WtsConnectState::Active, u"bert", u"RDP-Tcp#2"),
                   Session(4, WtsConnectState::Disconnected, u"carl", u"")});
    add(u"RDS-B", {Session(0, WtsConnectState::Disconnected, u"", u"Services"),
                   Session(5, WtsConnectState::Active, u"dora", u"RDP-Tcp#1")});
    add(u"EMPTY", {Session(0, WtsConnectState::Disconnected, u"", u"Services"),
                   Session(65536, WtsConnectState::Listen, u"", u"RDP-Tcp")});
    return farm;
}

// The server must exist in the farm, because the result of the lookup is dereferenced at once. An
// unknown session id makes at() throw std::out_of_range, so a mistyped id fails the test instead
// of passing as an empty inbox.
size_t InboxSize(platform::sim::SimFarm& farm, const std::u16string& server, uint32_t session)
{
    return farm.Server(server)->Sessions.at(session).Inbox.size();
}
} // namespace

TEST(MessageSending, ReachesTheFarmsSessionInboxes)
{
    platform::sim::SimFarmInstallation installation(MessageFarm());
    platform::sim::SimFarm& farm = *installation.Farm();
    uint32_t response = 0;

    // Three users on two servers.
    EXPECT_TRUE(SendMessageToSession(QStringLiteral("RDS-A"), QStringLiteral("T"), QStringLiteral("one"), 0x30, 0,
                                     response, 2, false));
    // The lower-case name must reach the same server: the inbox is checked below under "RDS-A".
    EXPECT_TRUE(SendMessageToSession(QStringLiteral("rds-a"), QStringLiteral("T"), QStringLiteral("one"), 0x30, 0,
                                     response, 3, false));
    EXPECT_TRUE(SendMessageToSession(QStringLiteral("RDS-B"), QStringLiteral("T"), QStringLiteral("one"), 0x30, 60,
                                     response, 5, false));
    EXPECT_EQ(InboxSize(farm, u"RDS-A", 2), 1u);
    EXPECT_EQ(InboxSize(farm, u"RDS-A", 3), 1u);
    // This send alone has a timeout other than 0, so finding 60 here shows that the value is
    // passed through with the style and text.
    const auto message = farm.Server(u"RDS-B")->Sessions.at(5).Inbox.at(0);
    EXPECT_EQ(message.Text, u"one");
    EXPECT_EQ(message.Style, 0x30u);
    EXPECT_EQ(message.TimeoutSeconds, 60u);

    // Every session of a server: the services session and the listener refuse silently.
    int32_t sent = 0;
    EXPECT_TRUE(SendMessageToServerSessions(QStringLiteral("RDS-A"), QStringLiteral("All"), QStringLiteral("all"), 0, 0,
                                            response, sent, false));
    // Sessions 2, 3 and 4 count. Session 4 is disconnected but still receives the message, while 0
    // and 65536 add nothing and do not turn the result into false.
    EXPECT_EQ(sent, 3);
    EXPECT_EQ(InboxSize(farm, u"RDS-A", 4), 1u);
    EXPECT_EQ(InboxSize(farm, u"RDS-A", 0), 0u);
    EXPECT_EQ(installation.Wts()->OpenHandleCount(), 0u);
}

TEST(MessageSending, FailuresCarryTheServerAndCode)
{
    platform::sim::SimFarmInstallation installation(MessageFarm());
    uint32_t response = 0;
    try
    {
        SendMessageToAllSessions(QStringLiteral("EMPTY"), QStringLiteral("T"), QStringLiteral("x"), 0, 0, response,
                                 false);
        // Reached only if nothing was thrown. FAIL() also returns from the test, so the later
        // cases do not run then.
        FAIL();
    }
    catch (const ESendMessageException& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("No active sessions"));
        EXPECT_EQ(e.ServerName(), QStringLiteral("EMPTY"));
        // Code 0 marks a failure without a system error, and the message then has no "(Error code:
        // ...)" suffix.
        EXPECT_EQ(e.ErrorCode(), 0u);
    }
    try
    {
        SendMessageToSession(QStringLiteral("RDS-A"), QStringLiteral("T"), QStringLiteral("x"), 0, 0, response, 99,
                             false);
        FAIL();
    }
    catch (const ESendMessageException& e)
    {
        EXPECT_EQ(e.ErrorCode(), platform::ERROR_CTX_WINSTATION_NOT_FOUND);
        EXPECT_EQ(e.SessionID(), 99u);
        // Only the suffix is compared, which leaves the wording before it free. 0x1B6E is 7022 in
        // decimal.
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(" (Error code: 0x1B6E)"))) << e.Message().toStdString();
    }
    EXPECT_THROW(
        SendMessageToSession(QStringLiteral("NOWHERE"), QString(), QStringLiteral("x"), 0, 0, response, 2, false),
        ESendMessageException);
    EXPECT_EQ(installation.Wts()->OpenHandleCount(), 0u);

    // Built directly, without a send, to fix the format: 255 becomes upper-case hex without
    // leading zeros.
    EXPECT_EQ(ESendMessageException(QStringLiteral("Failed"), 255, QString(), 0).Message(),
              QStringLiteral("Failed (Error code: 0xFF)"));
}

TEST(MessageSending, PreviewGoesToTheOperatorsOwnSession)
{
    platform::sim::SimFarmInstallation installation(MessageFarm());
    EXPECT_TRUE(SendMessageToCurrentSession(QStringLiteral("Preview"), QStringLiteral("text"), 0x40, 5));
    const auto inbox = installation.Farm()->LocalInbox();
    // Must be an ASSERT, as the next line reads element 0.
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].Title, u"Preview");
}
