/*
 * Runs the network probes against a simulated farm instead of real machines. The fixture installs
 * a TFarmProbeResponder, so name look-ups, pings and port checks for farm servers are answered
 * from the farm's state and its manual clock. Hosts the farm does not know fall through to the
 * real network code. The responder is process-wide, so the fixture puts the earlier one back when
 * a test ends.
 */
#include <gtest/gtest.h>

#include "NetworkUtils.DNS.h"
#include "NetworkUtils.FarmResponder.h"
#include "NetworkUtils.h"
#include "NetworkUtilsTestSupport.h"
#include "Platform.Clock.h"
#include "sim/Sim.Farm.h"

namespace
{
using platform::sim::SimServer;

// A small farm on a manual time source, answering the probes for one test.
class FarmProbeTest : public ::testing::Test
{
protected:
    // FFarm already exists here, because member initializers run before the constructor body.
    FarmProbeTest() { FPrevious = SetProbeResponder(std::make_shared<TFarmProbeResponder>(FFarm)); }
    ~FarmProbeTest() override { SetProbeResponder(FPrevious); }

    void AddServer(const std::u16string& name, bool reachable, uint32_t latencyMs)
    {
        SimServer server;
        server.Name = name;
        server.Aliases = {name + u".halden.corp"};
        server.Reachable = reachable;
        server.LatencyMs = latencyMs;
        server.Dynamic = false;
        // The server is populated before it is handed to the farm; later changes go through
        // EditServer.
        FFarm->PopulateServer(server, 1);
        FFarm->AddServer(server);
    }

    std::shared_ptr<platform::ManualTimeSource> FTime = std::make_shared<platform::ManualTimeSource>();
    // FTime must stay declared above FFarm, since members are initialized in declaration order and
    // the farm takes the time source.
    std::shared_ptr<platform::sim::SimFarm> FFarm = std::make_shared<platform::sim::SimFarm>(3, FTime);
    std::shared_ptr<IProbeResponder> FPrevious;
};

TEST_F(FarmProbeTest, FarmServersResolveAndAnswerByNameAliasAndAddress)
{
    AddServer(u"TS-UP", true, 15);
    AddServer(u"TS-SLOW", true, 800);
    AddServer(u"TS-DARK", false, 0);
    const QString address = ResolveHostToIPv4(QStringLiteral("ts-up"));
    EXPECT_TRUE(address.startsWith(QStringLiteral("127."))) << address.toStdString();
    EXPECT_EQ(ResolveHostToIPv4Cached(QStringLiteral("TS-UP.HALDEN.CORP")), address);

    EXPECT_EQ(PingTime(QStringLiteral("ts-up"), 300), 15);
    EXPECT_EQ(PingTime(address, 300), 15);
    // The leading double backslash of a UNC name is dropped before the host is matched.
    EXPECT_TRUE(PingComputer(QStringLiteral("\\\\TS-UP"), 300));
    EXPECT_FALSE(PingComputer(QStringLiteral("TS-SLOW"), 300)); // slower than the time-out
    EXPECT_TRUE(PingComputer(QStringLiteral("TS-SLOW"), 1000));
    EXPECT_FALSE(PingComputer(QStringLiteral("TS-DARK"), 1000));

    const QList<TPortResult> ports = CheckPorts(QStringLiteral("ts-up.halden.corp"), {3389, 139}, 300);
    EXPECT_EQ(ports[0].Outcome, TPortOutcome::poOpen);
    EXPECT_EQ(ports[1].RTTms, 15);
    EXPECT_FALSE(ProbeTCPPort(QStringLiteral("TS-DARK"), 139, 300));
    // Farm servers resolve to 127.x addresses, yet they must not be taken for this computer.
    EXPECT_FALSE(IsLocalComputer(QStringLiteral("TS-UP")));
}

TEST_F(FarmProbeTest, ReachabilityFollowsTheFarm)
{
    AddServer(u"TS-01", true, 5);
    ASSERT_TRUE(ProbeTCPPort(QStringLiteral("TS-01"), 139, 300));
    FFarm->EditServer(u"TS-01", [](SimServer& s) { s.Reachable = false; });
    EXPECT_FALSE(ProbeTCPPort(QStringLiteral("TS-01"), 139, 300));
    FFarm->EditServer(u"TS-01", [](SimServer& s) { s.Reachable = true; });
    ASSERT_TRUE(FFarm->ShutdownServer(u"TS-01", true, 60000));
    EXPECT_FALSE(PingComputer(QStringLiteral("TS-01"), 300)); // restarting
    // The restart takes 60,000 ms of farm time, so 61,000 ms brings the server back without any
    // real waiting.
    FTime->Advance(61000);
    EXPECT_TRUE(PingComputer(QStringLiteral("TS-01"), 300));
}

TEST_F(FarmProbeTest, OtherHostsGoToTheNetwork)
{
    AddServer(u"TS-01", true, 5);
    NetTest::TLoopbackEndpoint listening(NetTest::TEndpointKind::ekListening);
    NetTest::TLoopbackEndpoint closed(NetTest::TEndpointKind::ekClosed);
    const QList<TPortResult> ports = CheckPorts(QStringLiteral("127.0.0.1"), {listening.Port(), closed.Port()}, 1000);
    EXPECT_EQ(ports[0].Outcome, TPortOutcome::poOpen);
    EXPECT_EQ(ports[1].Outcome, TPortOutcome::poRefused); // a farm host would never refuse
    EXPECT_EQ(ResolveHostToIPv4(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(PingComputer(QStringLiteral("TS-02"), 300));
}
} // namespace
