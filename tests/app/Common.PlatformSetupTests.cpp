#include <gtest/gtest.h>

#include "Common.PlatformSetup.h"
#include "Directory.Search.h"
#include "NetworkUtils.AD.h"
#include "NetworkUtils.ProbeResponder.h"
#include "Platform.Directory.h"
#include "Platform.Wts.h"
#include "sim/Sim.Directory.h"
#include "sim/Sim.Farm.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

namespace
{
void WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(PlatformSetup, ProgramLoadsFarmJsonOrFallsBackToTheDemoFarm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto demo = LoadProgramFarm(dir.path());
    ASSERT_TRUE(demo);
    EXPECT_GE(demo->ServerNames().size(), 8u);

    WriteFile(dir.filePath(QStringLiteral("farm.json")), R"({"servers": [{"name": "LAB-RDSH01", "users": 3}]})");
    const auto own = LoadProgramFarm(dir.path());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->ServerNames(), std::vector<std::u16string>{u"LAB-RDSH01"});

    WriteFile(dir.filePath(QStringLiteral("farm.json")), R"({"servers": [{"users": 3}]})");
    EXPECT_EQ(LoadProgramFarm(dir.path())->ServerNames(), demo->ServerNames());
}

TEST(PlatformSetup, PlatformTimeFollowsTheSharedClock)
{
    auto clock = std::make_shared<TManualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0)), 5000);
    auto previousClock = SetClock(clock);
    TSharedClockTimeSource source;
    const uint64_t start = source.SystemTimeAsFileTime();
    clock->Advance(1500);
    EXPECT_EQ(source.TickCount(), 6500u);
    EXPECT_EQ(source.SystemTimeAsFileTime() - start, 1500u * 10000u);
    EXPECT_EQ(source.SystemTimeAsFileTime(), QDateTimeToFileTime(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 1, 500))));
    SetClock(previousClock);
}
// The set-up is a service like the others: released, it puts back what was there before, so nothing of the
// farm answers after the program's teardown.
TEST(PlatformSetup, ReleasingTheProgramPlatformPutsBackThePreviousProviders)
{
    QTemporaryDir dir;
    const auto wtsBefore = platform::WtsApi();
    const auto timeBefore = platform::SetTimeSource(nullptr);
    platform::SetTimeSource(timeBefore);
    {
        TProgramPlatform installed(dir.path());
        EXPECT_NE(platform::WtsApi(), wtsBefore);
        TProbeAnswer answer;
        EXPECT_TRUE(TryAnswerProbe(QString::fromStdU16String(installed.Farm()->ServerNames().front()), answer));
    }
    EXPECT_EQ(platform::WtsApi(), wtsBefore);
    TProbeAnswer answer;
    EXPECT_FALSE(TryAnswerProbe(QStringLiteral("anything"), answer));
    const auto timeAfter = platform::SetTimeSource(nullptr);
    platform::SetTimeSource(timeAfter);
    EXPECT_EQ(timeAfter, timeBefore);
}

// The farm loads behind the window: a facet or a probe asked before it is installed waits for it rather than
// answer from the fallback that knows no server, and what waits for the farm runs once it is there.
TEST(PlatformSetup, CallersWaitForTheFarmThatLoadsBehindTheWindow)
{
    QTemporaryDir dir;
    QByteArray servers;
    for (int i = 1; i <= 60; ++i)
        servers += QStringLiteral(R"(%1{"name": "LAB-RDSH%2", "users": 20})")
                       .arg(i > 1 ? QStringLiteral(",") : QString())
                       .arg(i, 2, 10, QLatin1Char('0'))
                       .toUtf8();
    WriteFile(dir.filePath(QStringLiteral("farm.json")), R"({"servers": [)" + servers + "]}");
    const auto wtsBefore = platform::WtsApi();
    {
        TProgramPlatform installed(dir.path());
        bool ran = false;
        QObject context;
        installed.WhenLoaded(&context, [&] { ran = true; });
        TProbeAnswer answer;
        EXPECT_TRUE(TryAnswerProbe(QStringLiteral("LAB-RDSH60"), answer));
        EXPECT_TRUE(answer.Reachable);
        const auto wts = platform::WtsApi();
        EXPECT_NE(wts, wtsBefore);
        const platform::WtsHandle server = wts->OpenServer(u"LAB-RDSH60");
        std::vector<platform::WtsSessionInfo1> sessions;
        EXPECT_TRUE(wts->EnumerateSessionsEx(server, sessions));
        EXPECT_GE(sessions.size(), 20u);
        wts->CloseServer(server);
        EXPECT_TRUE(installed.Loaded());
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 30000));
        // Once loaded, at once (still queued to the context's thread).
        bool again = false;
        installed.WhenLoaded(&context, [&] { again = true; });
        EXPECT_FALSE(again);
        EXPECT_TRUE(QTest::qWaitFor([&] { return again; }, 30000));
    }
    EXPECT_EQ(platform::WtsApi(), wtsBefore);
}

// The demo farm's directory answers the name look-ups' computer searches; a farm file without a directory
// leaves the directory to the LDAP client, which reaches no server in these runs.
TEST(PlatformSetup, TheComputerSearchOfTheNameLookupsRunsOverTheDirectory)
{
    QTemporaryDir dir;
    {
        TProgramPlatform installed(dir.path());
        ASSERT_TRUE(installed.Farm()->Directory());
        EXPECT_TRUE(IsDomainJoined());
        EXPECT_EQ(FindADComputerByCN(QStringLiteral("LON-RDSH01")), QStringLiteral("LON-RDSH01"));
        EXPECT_EQ(FindADComputerByDnsName(QStringLiteral("muc-rdsh02.halden.corp")), QStringLiteral("MUC-RDSH02"));
        EXPECT_EQ(FindADComputerByCN(QStringLiteral("*")), QString());
        // A name from the directory that is no host name is not taken.
        platform::sim::SimDirectoryEntry hostile;
        hostile.Dn = u"CN=evil,OU=Halden,DC=halden,DC=corp";
        hostile.Set(u"objectClass", {"computer"});
        hostile.Set(u"cn", {"evil name/.."});
        installed.Farm()->Directory()->Put(hostile);
        EXPECT_EQ(FindADComputerByCN(QStringLiteral("evil name/..")), QString());
    }
    WriteFile(dir.filePath(QStringLiteral("farm.json")), R"({"servers": [{"name": "LAB-RDSH01", "users": 1}]})");
    {
        TProgramPlatform installed(dir.path());
        EXPECT_FALSE(IsDomainJoined());
        platform::DirectoryRow root;
        EXPECT_NE(platform::DirectoryApi()->GetObject(u"LDAP://RootDSE", {u"defaultNamingContext"}, root),
                  platform::S_OK);
    }
    ForgetJoinInformation();
}
} // namespace
