#include <gtest/gtest.h>

#include "Common.PlatformSetup.h"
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
} // namespace
