#include <gtest/gtest.h>

#include "NetworkUtils.FarmResponder.h"
#include "NetworkUtils.h"
#include "Platform.Clock.h"
#include "sim/Sim.Farm.h"

using namespace platform::sim;

TEST(FarmProbeResponder, FarmHostsAnswerAsTheFarmSays)
{
    auto farm = std::make_shared<SimFarm>(1, std::make_shared<platform::ManualTimeSource>());
    SimServer slow;
    slow.Name = u"RDS-SLOW";
    slow.Aliases = {u"rds-slow.halden.corp"};
    slow.Address = u"127.10.0.7";
    slow.LatencyMs = 40;
    farm->AddServer(slow);
    SimServer down;
    down.Name = u"RDS-DOWN";
    down.Down = true;
    farm->AddServer(down);
    SimServer cut;
    cut.Name = u"RDS-CUT";
    cut.Reachable = false;
    farm->AddServer(cut);

    TFarmProbeResponder responder(farm);
    TProbeAnswer answer;
    ASSERT_TRUE(responder.TryAnswer(QStringLiteral(" rds-slow.HALDEN.corp"), answer));
    EXPECT_EQ(answer.Address, QStringLiteral("127.10.0.7"));
    EXPECT_TRUE(answer.Reachable);
    EXPECT_EQ(answer.LatencyMs, 40);
    ASSERT_TRUE(responder.TryAnswer(QStringLiteral("RDS-DOWN"), answer));
    EXPECT_FALSE(answer.Reachable);
    EXPECT_TRUE(answer.Address.startsWith(QStringLiteral("127.")));
    EXPECT_FALSE(responder.TryAnswer(QStringLiteral("elsewhere"), answer));

    // Through the probes: a time-out shorter than the latency sees no answer.
    const auto previous = InstallFarmProbeResponder(farm);
    EXPECT_TRUE(PingComputer(QStringLiteral("rds-slow"), 300));
    EXPECT_FALSE(PingComputer(QStringLiteral("rds-slow"), 20));
    EXPECT_TRUE(ProbeTCPPort(QStringLiteral("127.10.0.7"), 139, 300));
    EXPECT_FALSE(PingComputer(QStringLiteral("rds-down"), 300));
    EXPECT_FALSE(ProbeTCPPort(QStringLiteral("RDS-CUT"), 139, 300));
    SetProbeResponder(previous);
}
