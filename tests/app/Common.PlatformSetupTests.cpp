#include <gtest/gtest.h>

#include "Common.PlatformSetup.h"
#include "NetworkUtils.ProbeResponder.h"
#include "Platform.Wts.h"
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
} // namespace
