/*
 * Tests the session state texts, the cache from SID to account name and the retry back-off, with
 * time under manual control. The fixtures install a manual clock, so expiry and waits are checked
 * to the millisecond without sleeping. The SID tests also install a simulated farm as the
 * platform, so a look-up runs from SidToAccountName through the global cache to accounts the test
 * registered. Clock, time source, farm and global cache are shared by the process, so the fixtures
 * put them back or empty them after a test.
 */
#include <gtest/gtest.h>

#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "Common.RetryBackoff.h"
#include "Common.SidCache.h"
#include "Platform.Security.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.Providers.h"

namespace
{
TEST(SessionTexts, ConnectStateTable)
{
    // Names and letters are both indexed by the state number, so an entry moved in one has to move
    // in the other. For state 4 they give "Disconnected" and 'D'.
    const char* const names[] = {"Active", "Connected", "ConnectQuery", "Shadow", "Disconnected",
                                 "Idle",   "Listen",    "Reset",        "Down",   "Init"};
    const char* const letters = "ACQSDILRXN";
    for (uint32_t state = 0; state < 10; ++state)
    {
        EXPECT_EQ(ConnectStateName(state), QString::fromLatin1(names[state]));
        EXPECT_EQ(ConnectStateToStr(state, true), QString(QChar::fromLatin1(letters[state])));
    }
    // Numbers past the table are no error: the short form gives "?" and the long form "Unknown".
    EXPECT_EQ(ConnectStateToStr(12, true), QStringLiteral("?"));
    EXPECT_EQ(ConnectStateToStr(12, false), QStringLiteral("Unknown"));
    // The display text has its own wording: state 2 is "ConnectQuery" by name but "Connecting" for
    // the user.
    EXPECT_EQ(ConnectStateToDisplayText(2), QStringLiteral("Connecting"));
    EXPECT_EQ(ConnectStateToDisplayText(3), QStringLiteral("Shadowing"));
    EXPECT_EQ(ConnectStateToDisplayText(9), QStringLiteral("Initializing"));
    EXPECT_EQ(ConnectStateToDisplayText(0xFFFFFFFF), QStringLiteral("Unknown"));
    EXPECT_TRUE(IsActiveState(0));
    EXPECT_FALSE(IsActiveState(4));
    EXPECT_TRUE(IsDisconnectedState(4));
}

class SidCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manual clock goes in first and the platform's time source follows, so cache ages and
        // simulated platform run on one time.
        FPreviousClock = SetClock(FClock);
        FPreviousTime = platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        FFarm = std::make_shared<platform::sim::SimFarm>(1);
        FInstalled = std::make_unique<platform::sim::SimFarmInstallation>(FFarm);
        // The global cache outlives a test; an entry left by an earlier one would answer instead
        // of the farm.
        SidCache().Clear();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, so the farm is uninstalled while its time source is still
        // in place.
        SidCache().Clear();
        FInstalled.reset();
        platform::SetTimeSource(FPreviousTime);
        SetClock(FPreviousClock);
    }

    // Turns SID text into its binary form; callers pass well-formed text, as the conversion's
    // result is not looked at.
    static TSidBytes Bytes(const std::u16string& text)
    {
        TSidBytes sid;
        platform::ConvertStringSidToSid(text, sid);
        return sid;
    }

    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>();
    std::shared_ptr<IClock> FPreviousClock;
    std::shared_ptr<platform::ITimeSource> FPreviousTime;
    std::shared_ptr<platform::sim::SimFarm> FFarm;
    std::unique_ptr<platform::sim::SimFarmInstallation> FInstalled;
};

TEST_F(SidCacheTest, EntriesLiveForTheLifetimeInclusive)
{
    TSidCache cache;
    EXPECT_EQ(cache.CacheLifetime(), 3600);
    cache.AddOrUpdate(QStringLiteral("S-1-5-21-1-2-3-1104"), QStringLiteral("HALDEN\\akeller"));
    QString name;
    FClock->Advance(3599000);
    EXPECT_TRUE(cache.TryGetValue(QStringLiteral("S-1-5-21-1-2-3-1104"), name));
    FClock->Advance(1999); // 3600.999 s: whole seconds are 3600
    EXPECT_TRUE(cache.TryGetValue(QStringLiteral("S-1-5-21-1-2-3-1104"), name));
    EXPECT_EQ(name, QStringLiteral("HALDEN\\akeller"));
    // Age is compared in whole seconds: 3600.999 s still counts as 3600 and is inside the
    // lifetime, while one more millisecond makes 3601 and ends it.
    FClock->Advance(1);
    EXPECT_FALSE(cache.TryGetValue(QStringLiteral("S-1-5-21-1-2-3-1104"), name));
    // A miss clears the output text, so the name from the earlier hit does not linger.
    EXPECT_EQ(name, QString());
    EXPECT_EQ(cache.Count(), 0); // the expired entry is gone
}

TEST_F(SidCacheTest, KeysAreCaseSensitiveAndEmptyTextsIgnored)
{
    TSidCache cache;
    cache.AddOrUpdate(QStringLiteral("S-1-5-21-1-2-3-1104"), QStringLiteral("A"));
    cache.AddOrUpdate(QStringLiteral("s-1-5-21-1-2-3-1104"), QStringLiteral("B"));
    cache.AddOrUpdate(QString(), QStringLiteral("C"));
    cache.AddOrUpdate(QStringLiteral("S-1-5-18"), QString());
    // Four calls leave two entries: the keys differing in the case of 'S' are separate, and an
    // empty SID or an empty name is not stored.
    EXPECT_EQ(cache.Count(), 2);
    QString name;
    EXPECT_TRUE(cache.TryGetValue(QStringLiteral("s-1-5-21-1-2-3-1104"), name));
    EXPECT_EQ(name, QStringLiteral("B"));
    EXPECT_FALSE(cache.TryGetValue(QString(), name));

    // The new lifetime also applies to entries already stored. After 5 + 6 seconds A and B are 11
    // s old and go, while SYSTEM is 6 s old and stays.
    cache.SetCacheLifetime(10);
    FClock->Advance(5000);
    cache.AddOrUpdate(QStringLiteral("S-1-5-18"), QStringLiteral("SYSTEM"));
    FClock->Advance(6000);
    cache.RemoveExpired();
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(CachedAccountName(QStringLiteral("S-1-5-18")), QString()); // the global cache is another one
}

TEST_F(SidCacheTest, AccountNamesAreLookedUpOnceAndFailuresAreNotCached)
{
    const std::u16string sidText = FFarm->RegisterUser(u"HALDEN", u"akeller");
    const TSidBytes sid = Bytes(sidText);
    EXPECT_EQ(SidToString(sid), QString::fromStdU16String(sidText));
    // CachedAccountName just reads the cache and never asks the platform, so a registered user is
    // still unknown here. SidToAccountName does the look-up and fills the entry.
    EXPECT_EQ(CachedAccountName(QString::fromStdU16String(sidText)), QString());
    EXPECT_EQ(SidToAccountName(sid), QStringLiteral("HALDEN\\akeller"));
    EXPECT_EQ(CachedAccountName(QString::fromStdU16String(sidText)), QStringLiteral("HALDEN\\akeller"));

    // Served from the cache now, even when the directory changes; a fresh look-up after expiry.
    FFarm->AddAccount(sidText, u"HALDEN", u"renamed");
    EXPECT_EQ(SidToAccountName(sid), QStringLiteral("HALDEN\\akeller"));
    // 3601 whole seconds is the first age past the 3600 s lifetime, so the next call has to ask
    // the directory again and finds the new name.
    FClock->Advance(3601000);
    EXPECT_EQ(SidToAccountName(sid), QStringLiteral("HALDEN\\renamed"));

    const TSidBytes unknown = Bytes(u"S-1-5-21-9-9-9-4242");
    // The cache already holds an entry at this point, so the count is compared with its earlier
    // value, not with zero.
    const int before = SidCache().Count();
    EXPECT_EQ(SidToAccountName(unknown), QString());
    EXPECT_EQ(SidToAccountName(unknown), QString());
    EXPECT_EQ(SidCache().Count(), before);
    EXPECT_EQ(SidToAccountName({}), QString());
    // Three bytes are too few for a SID, and the result is an empty text instead of an exception.
    EXPECT_EQ(SidToString({1, 9, 0}), QString());
}

TEST_F(SidCacheTest, LongNamesTakeTheSecondAttemptAndEmptyDomainsGiveTheBareName)
{
    const std::u16string longName(300, u'n');
    FFarm->AddAccount(u"S-1-5-21-7-7-7-2001", u"HALDEN", longName);
    EXPECT_EQ(SidToAccountName(Bytes(u"S-1-5-21-7-7-7-2001")),
              QStringLiteral("HALDEN\\") + QString::fromStdU16String(longName));
    // Without a domain the backslash is left out as well.
    FFarm->AddAccount(u"S-1-5-21-7-7-7-2002", u"", u"local");
    EXPECT_EQ(SidToAccountName(Bytes(u"S-1-5-21-7-7-7-2002")), QStringLiteral("local"));
}

TEST_F(SidCacheTest, CurrentSessionIdComesFromThePlatform)
{
    FFarm->SetLocalSessionId(3);
    EXPECT_EQ(GetCurrentSessionId(), 3u);
    // TearDown resets this pointer again, which does nothing once it is empty.
    FInstalled.reset(); // no provider: the system cannot tell
    EXPECT_EQ(GetCurrentSessionId(), 0xFFFFFFFFu);
}

class RetryBackoffTest : public ::testing::Test
{
protected:
    void SetUp() override { FPreviousClock = SetClock(FClock); }
    void TearDown() override { SetClock(FPreviousClock); }

    // Records a failure and returns the wait it caused, so a call is no mere query: it moves the
    // doubling on. Fail returns the time of the next permitted attempt, and as the manual clock
    // stands still the difference to Now is exact.
    int64_t WaitSeconds(TRetryBackoff& backoff, int32_t fromServer = 0)
    {
        return MillisecondsBetween(backoff.Fail(fromServer), Now()) / 1000;
    }

    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>();
    std::shared_ptr<IClock> FPreviousClock;
};

TEST_F(RetryBackoffTest, WaitsDoubleUpToTheCap)
{
    // Without Configure the base is one hour and the cap one day: after 57600 the doubled 115200
    // is cut to 86400.
    TRetryBackoff unconfigured{};
    for (int64_t expected : {3600, 7200, 14400, 28800, 57600, 86400, 86400})
        EXPECT_EQ(WaitSeconds(unconfigured), expected);

    TRetryBackoff directory;
    directory.Configure(30, 900);
    for (int64_t expected : {30, 60, 120, 240, 480, 900, 900})
        EXPECT_EQ(WaitSeconds(directory), expected);
    EXPECT_EQ(directory.FailureCount(), 7);
    EXPECT_EQ(WaitSeconds(directory, 5000), 900); // the server's wait is capped too
    // A wait named by the server replaces the doubled one even when it is shorter; by now the own
    // wait would be 900.
    EXPECT_EQ(WaitSeconds(directory, 10), 10);

    TRetryBackoff huge;
    // The base is 1073741824, and doubling it gives 2147483648, one more than a signed 32-bit
    // value can hold. The first call just gets the doubling going.
    huge.Configure(1 << 30, INT32_MAX);
    WaitSeconds(huge);
    EXPECT_EQ(WaitSeconds(huge), INT32_MAX); // no 32-bit overflow on the way
}

TEST_F(RetryBackoffTest, CanTryNowAfterTheWaitOrAClear)
{
    TRetryBackoff backoff;
    EXPECT_TRUE(backoff.CanTryNow());
    backoff.Configure(30, 900);
    backoff.Fail(0);
    backoff.Fail(0);
    EXPECT_FALSE(backoff.CanTryNow());
    // The second failure came with no time in between, so its doubled wait of 60 s counts: blocked
    // at 59999 ms, free at 60000.
    FClock->Advance(59999);
    EXPECT_FALSE(backoff.CanTryNow());
    FClock->Advance(1);
    EXPECT_TRUE(backoff.CanTryNow());

    backoff.Fail(0);
    // Clear lifts the block and forgets the failure count; otherwise the next wait would be far
    // above 30.
    backoff.Clear();
    EXPECT_TRUE(backoff.CanTryNow());
    EXPECT_EQ(WaitSeconds(backoff), 30); // doubling starts again from the base
}
} // namespace
