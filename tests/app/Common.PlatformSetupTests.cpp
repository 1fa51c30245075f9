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
#include <QTemporaryDir>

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
