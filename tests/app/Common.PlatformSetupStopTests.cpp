// A close while the farm file is still being read: the reading is given up between servers, a farm of no
// servers stands in, and nothing that waited for the farm is left waiting.
#include <gtest/gtest.h>

#include "Common.PlatformSetup.h"
#include "NetworkUtils.ProbeResponder.h"
#include "Platform.Provider.h"
#include "Platform.Wts.h"
#include "Serializers.FarmFile.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.FarmBuilder.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <atomic>
#include <future>

namespace PlatformSetupStopTestsUnit
{
// Two thousand servers of a hundred generated sessions each: seconds to build.
QByteArray LargeFarm()
{
    QByteArray servers;
    for (int i = 1; i <= 2000; ++i)
        servers += QStringLiteral(R"(%1{"name": "BIG-RDSH%2", "users": 100})")
                       .arg(i > 1 ? QStringLiteral(",") : QString())
                       .arg(i, 4, 10, QLatin1Char('0'))
                       .toUtf8();
    return R"({"servers": [)" + servers + "]}";
}

TEST(FarmFileStop, AStopFlagEndsTheReadingWithNoFarm)
{
    std::atomic<bool> stop{true};
    std::string error;
    EXPECT_EQ(FarmFile::ParseFarm(R"({"servers": [{"name": "LAB-RDSH01", "users": 3}]})", error, nullptr, &stop),
              nullptr);
    EXPECT_EQ(error, platform::sim::FarmLoadStopped);

    // Unset, the same file reads as always.
    stop = false;
    error.clear();
    const auto farm =
        FarmFile::ParseFarm(R"({"servers": [{"name": "LAB-RDSH01", "users": 3}]})", error, nullptr, &stop);
    ASSERT_TRUE(farm) << error;
    EXPECT_EQ(farm->ServerNames(), std::vector<std::u16string>{u"LAB-RDSH01"});
}

// Stopped at once, the large farm is not built: a farm without servers is installed, a caller of a facet and a
// probe that waited go on, what waited for the farm through WhenLoaded does not run, and the release does not wait
// for the reading. Without the stop the farm would have had all its servers.
TEST(FarmFileStop, AStoppedLoadInstallsAFarmWithoutServersAndReleasesTheWaiters)
{
    QTemporaryDir dir;
    {
        QFile file(dir.filePath(QStringLiteral("farm.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(LargeFarm()), 0);
    }
    const auto wtsBefore = platform::WtsApi();
    {
        TProgramPlatform installed(dir.path());
        QObject context;
        bool ran = false;
        installed.WhenLoaded(&context, [&] { ran = true; });
        // A refresh's worker asks the farm while it loads: it waits, and is let go by the stop.
        auto probe = std::async(std::launch::async,
                                []
                                {
                                    TProbeAnswer answer;
                                    return TryAnswerProbe(QStringLiteral("BIG-RDSH0001"), answer);
                                });
        installed.StopLoading();
        EXPECT_TRUE(installed.LoadStopped());
        ASSERT_EQ(probe.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_FALSE(probe.get());
        EXPECT_TRUE(installed.Farm()->ServerNames().empty());
        EXPECT_TRUE(installed.Loaded());
        // The loader's notice has been queued by now; it runs nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_FALSE(ran);
    }
    EXPECT_EQ(platform::WtsApi(), wtsBefore);
}
} // namespace PlatformSetupStopTestsUnit
