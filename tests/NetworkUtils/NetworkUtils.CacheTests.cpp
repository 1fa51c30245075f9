/*
 * Checks how TNetworkCache expires, evicts and counts entries, with a TClockScope in each test so
 * that time moves only through Advance, in milliseconds. Entries go in through Add or AddNegative
 * and come back through TryGet, which feeds the counters, or through TryGetEntry, which shows the
 * stored entry with its times. Statistics and GetStats then confirm what the cache holds. Each
 * test builds its own cache after the clock scope, and the purge test counts its minute from that
 * construction.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "NetworkUtils.Cache.h"
#include "NetworkUtilsTestSupport.h"

namespace
{
using NetTest::TClockScope;

TEST(NetworkCache, NegativeAnswerIsAHitUntilItsLifetimeEnds)
{
    TClockScope clock;
    TNetworkCache cache;
    cache.AddNegative(QStringLiteral("smb:10.0.0.7"));
    clock->Advance(59999);
    // The preset text proves that a negative hit empties the caller's value instead of leaving it
    // as it was.
    QString value = QStringLiteral("stale");
    bool negative = false;
    EXPECT_TRUE(cache.TryGet(QStringLiteral("smb:10.0.0.7"), value, negative));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_TRUE(negative);
    // A negative answer lives 60 s by default: it is found at 59,999 ms and gone at exactly 60,000
    // ms, so the last instant no longer belongs to the lifetime.
    clock->Advance(1);
    EXPECT_FALSE(cache.TryGet(QStringLiteral("smb:10.0.0.7"), value));
    const TCacheStatistics stats = cache.Statistics();
    EXPECT_EQ(stats.TotalQueries, 2);
    // One lookup raises both counters: a negative answer is also a hit, so Hits and Misses add up
    // to TotalQueries (1 + 1 = 2).
    EXPECT_EQ(stats.Hits, 1);
    EXPECT_EQ(stats.NegativeHits, 1);
    EXPECT_EQ(stats.Misses, 1);
    EXPECT_EQ(stats.CurrentSize, 0); // the expired entry went with the read
}

TEST(NetworkCache, FullCacheEvictsTheLeastRecentlyUsedEntry)
{
    TClockScope clock; // the clock stands still: access order alone decides
    // The arguments are the positive and the negative lifetime in seconds, then the largest number
    // of entries.
    TNetworkCache cache(300, 60, 2);
    cache.Add(QStringLiteral("name:a"), QStringLiteral("A"));
    cache.Add(QStringLiteral("name:b"), QStringLiteral("B"));
    QString value;
    ASSERT_TRUE(cache.TryGet(QStringLiteral("name:a"), value)); // a is now the more recent one
    cache.Add(QStringLiteral("name:c"), QStringLiteral("C"));
    EXPECT_EQ(cache.Statistics().Evictions, 1);
    TCacheEntry entry;
    EXPECT_FALSE(cache.TryGetEntry(QStringLiteral("name:b"), entry));
    EXPECT_TRUE(cache.TryGetEntry(QStringLiteral("name:a"), entry));
    // The single hit is the TryGet above; neither Add nor looking at the entry has raised the
    // count.
    EXPECT_EQ(entry.HitCount, 1);
    EXPECT_TRUE(cache.TryGetEntry(QStringLiteral("name:c"), entry));

    clock->Advance(1000); // with a moving clock the oldest last access goes: c was written before a was read
    ASSERT_TRUE(cache.TryGet(QStringLiteral("name:a"), value));
    // A negative entry takes up a slot like a positive one, so it also pushes an entry out of a
    // full cache.
    cache.AddNegative(QStringLiteral("name:d"));
    EXPECT_FALSE(cache.TryGetEntry(QStringLiteral("name:c"), entry));
    EXPECT_EQ(cache.Statistics().Evictions, 2);

    // Rewriting a key of a full cache does not grow it and pushes nothing out.
    cache.Add(QStringLiteral("name:a"), QStringLiteral("A2"));
    EXPECT_EQ(cache.Statistics().Evictions, 2);
    EXPECT_TRUE(cache.TryGetEntry(QStringLiteral("name:d"), entry));
}

TEST(NetworkCache, LifetimeFollowsTheKeyPrefix)
{
    TClockScope clock;
    TNetworkCache cache;
    // The upper-case MAC: key misses the 3600 s rule and falls back to 300 s.
    const struct
    {
        const char16_t* Key;
        int Seconds;
    } cases[] = {
        {u"mac:10.0.0.1", 3600},  {u"name:10.0.0.1", 300}, {u"dns:f:host", 600},
        {u"dns:r:10.0.0.1", 600}, {u"MAC:10.0.0.1", 300}, // the prefix test heeds letter case
    };
    for (const auto& c : cases)
    {
        const QString key = QString::fromUtf16(c.Key);
        cache.Add(key, QStringLiteral("x"));
        TCacheEntry entry;
        ASSERT_TRUE(cache.TryGetEntry(key, entry)) << key.toStdString();
        EXPECT_EQ(entry.CreatedAt.secsTo(entry.ExpiresAt), c.Seconds) << key.toStdString();
        EXPECT_EQ(entry.TimeToLive(), c.Seconds);
    }
    cache.AddNegative(QStringLiteral("mac:10.0.0.2"));
    TCacheEntry negative;
    ASSERT_TRUE(cache.TryGetEntry(QStringLiteral("mac:10.0.0.2"), negative));
    // The prefix has no say for a negative answer: a mac: key gets 60 s here, not 3600 s.
    EXPECT_EQ(negative.CreatedAt.secsTo(negative.ExpiresAt), 60);
    clock->Advance(60000);
    EXPECT_TRUE(negative.IsExpired());
    EXPECT_EQ(negative.TimeToLive(), 0);
}

TEST(NetworkCache, ExpiredEntriesCountUntilAPurgeOrARead)
{
    TClockScope clock;
    TNetworkCache cache(30, 10, 100);
    cache.Add(QStringLiteral("smb:1"), QStringLiteral("one"));
    cache.AddNegative(QStringLiteral("smb:2"));
    // At 45 s both lifetimes, 30 s and 10 s, are over, yet GetStats still counts the entries
    // because nothing has read or purged them.
    clock->Advance(45000);
    int32_t count, positive, negative;
    cache.GetStats(count, positive, negative);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(positive, 1);
    EXPECT_EQ(negative, 1);

    clock->Advance(16000);                      // 61 s after construction
    cache.AddNegative(QStringLiteral("smb:3")); // negative insertions never purge
    cache.GetStats(count, positive, negative);
    EXPECT_EQ(count, 3);
    cache.Add(QStringLiteral("smb:4"), QStringLiteral("four")); // a positive one does, once a minute
    // smb:1 and smb:2 are purged, while smb:3, written at 61 s, and the new smb:4 stay.
    cache.GetStats(count, positive, negative);
    EXPECT_EQ(count, 2);
    // Purged entries do not count as evictions; that counter is for entries pushed out by a full
    // cache.
    EXPECT_EQ(cache.Statistics().Evictions, 0);

    cache.Add(QStringLiteral("smb:5"), QStringLiteral("five"));
    clock->Advance(31000);
    cache.Add(QStringLiteral("smb:6"), QStringLiteral("six")); // the last purge was only 31 s ago
    cache.GetStats(count, positive, negative);
    // At 92 s smb:3, smb:4 and smb:5 have expired but are still stored beside smb:6; CleanExpired
    // does not wait for the minute and leaves only smb:6.
    EXPECT_EQ(count, 4);
    cache.CleanExpired();
    cache.GetStats(count, positive, negative);
    EXPECT_EQ(count, 1);
}

TEST(NetworkCache, KeysHeedLetterCaseAndEmptyKeysAreIgnored)
{
    TClockScope clock;
    TNetworkCache cache;
    cache.Add(QStringLiteral("name:Host"), QStringLiteral("upper"));
    cache.Add(QStringLiteral("name:host"), QStringLiteral("lower"));
    cache.Add(QString(), QStringLiteral("nothing"));
    cache.AddNegative(QString());
    QString value;
    ASSERT_TRUE(cache.TryGet(QStringLiteral("name:Host"), value));
    EXPECT_EQ(value, QStringLiteral("upper"));
    ASSERT_TRUE(cache.TryGet(QStringLiteral("name:host"), value));
    EXPECT_EQ(value, QStringLiteral("lower"));
    EXPECT_FALSE(cache.TryGet(QString(), value));
    EXPECT_EQ(cache.Statistics().CurrentSize, 2);
    cache.Remove(QStringLiteral("name:host"));
    EXPECT_FALSE(cache.TryGet(QStringLiteral("name:host"), value));
}

TEST(NetworkCache, StatisticsLineAndClear)
{
    // The default locale is process-wide, so it is pinned while the formatted text is compared and
    // put back at the end.
    const QLocale previousLocale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TClockScope clock;
    TNetworkCache cache;
    // Without any query the ratio is reported as 0.0%, so the division by zero queries must be
    // avoided.
    EXPECT_EQ(cache.Statistics().ToString(),
              QStringLiteral("Cache Stats: Queries=0, Hits=0 (0.0%), Misses=0, NegativeHits=0, Evictions=0, "
                             "Size=0/10000"));
    cache.Add(QStringLiteral("snmp:10.0.0.1:public"), QStringLiteral("printer"));
    cache.AddNegative(QStringLiteral("snmp:10.0.0.2:public"));
    QString value;
    cache.TryGet(QStringLiteral("snmp:10.0.0.1:public"), value);
    cache.TryGet(QStringLiteral("snmp:10.0.0.2:public"), value);
    cache.TryGet(QStringLiteral("snmp:10.0.0.3:public"), value);
    EXPECT_EQ(cache.Statistics().ToString(),
              QStringLiteral("Cache Stats: Queries=3, Hits=2 (66.7%), Misses=1, NegativeHits=1, Evictions=0, "
                             "Size=2/10000"));
    EXPECT_DOUBLE_EQ(cache.Statistics().HitRatio(), 2.0 / 3.0);

    // Clear resets the counters along with the entries but keeps the configured limit.
    cache.Clear();
    const TCacheStatistics cleared = cache.Statistics();
    EXPECT_EQ(cleared.TotalQueries + cleared.Hits + cleared.Misses + cleared.NegativeHits + cleared.Evictions, 0);
    EXPECT_EQ(cleared.CurrentSize, 0);
    EXPECT_EQ(cleared.MaxSize, 10000);
    QLocale::setDefault(previousLocale);
}
} // namespace
