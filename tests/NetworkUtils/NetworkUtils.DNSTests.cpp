#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "Common.WorkerPools.h"
#include "NetworkUtils.DNS.Cache.h"
#include "NetworkUtils.DNS.h"
#include "NetworkUtils.ProbeResponder.h"
#include "NetworkUtilsTestSupport.h"
#include "TestThreads.h"

#include <QScopeGuard>

namespace
{
using NetTest::TClockScope;

TEST(DNSCache, EntriesLiveTheirTimeAndKeysIgnoreLetterCase)
{
    TClockScope clock;
    TDNSCache cache(300, 1000);
    cache.AddForward(QStringLiteral("Server01.Corp"), QStringLiteral("10.0.0.1"));
    cache.AddReverse(QStringLiteral("10.0.0.1"), QStringLiteral("server01.corp"));
    cache.AddForward(QStringLiteral("empty"), QString()); // empty answers are not kept
    clock->Advance(299999);
    QString value;
    ASSERT_TRUE(cache.TryGetForward(QStringLiteral("SERVER01.CORP"), value));
    EXPECT_EQ(value, QStringLiteral("10.0.0.1"));
    EXPECT_FALSE(cache.TryGetForward(QStringLiteral("empty"), value));

    clock->Advance(1); // 300 s: gone, and the read removes it
    EXPECT_FALSE(cache.TryGetForward(QStringLiteral("server01.corp"), value));
    EXPECT_TRUE(value.isEmpty());
    clock->SetLocalNow(clock->LocalNow().addSecs(-100)); // only the wall clock goes back
    EXPECT_FALSE(cache.TryGetForward(QStringLiteral("server01.corp"), value));
    EXPECT_TRUE(cache.TryGetReverse(QStringLiteral("10.0.0.1"), value)); // not read at 300 s: still stored

    cache.SetCacheTTL(10); // applies to later entries only
    cache.AddForward(QStringLiteral("short"), QStringLiteral("10.0.0.2"));
    clock->Advance(10000);
    EXPECT_FALSE(cache.TryGetForward(QStringLiteral("short"), value));
    EXPECT_TRUE(cache.TryGetReverse(QStringLiteral("10.0.0.1"), value));
}

TEST(DNSCache, FullDictionaryPurgesExpiredEntriesButNeverEvicts)
{
    TClockScope clock;
    TDNSCache cache(300, 3);
    cache.AddForward(QStringLiteral("a"), QStringLiteral("10.0.0.1"));
    cache.AddForward(QStringLiteral("b"), QStringLiteral("10.0.0.2"));
    cache.AddReverse(QStringLiteral("10.0.0.9"), QStringLiteral("z"));
    clock->Advance(200000);
    cache.AddForward(QStringLiteral("c"), QStringLiteral("10.0.0.3"));
    cache.AddForward(QStringLiteral("d"), QStringLiteral("10.0.0.4")); // 4th entry of a limit of 3: kept
    QString value;
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_TRUE(cache.TryGetForward(QString::fromLatin1(name), value)) << name;

    clock->Advance(100000);                                            // a, b and the reverse entry have expired
    cache.AddForward(QStringLiteral("e"), QStringLiteral("10.0.0.5")); // full: purges both dictionaries
    // Back to a time when a, b and z were alive: only the purge explains their absence.
    clock->SetLocalNow(clock->LocalNow().addSecs(-150));
    EXPECT_FALSE(cache.TryGetForward(QStringLiteral("a"), value));
    EXPECT_FALSE(cache.TryGetForward(QStringLiteral("b"), value));
    EXPECT_FALSE(cache.TryGetReverse(QStringLiteral("10.0.0.9"), value));
    EXPECT_TRUE(cache.TryGetForward(QStringLiteral("c"), value));
    EXPECT_TRUE(cache.TryGetForward(QStringLiteral("e"), value));

    cache.Invalidate();
    EXPECT_FALSE(cache.TryGetForward(QStringLiteral("c"), value));
}

// Runs under KORVANE_NETWORK=loopback: names come from the hosts file, so no resolver query leaves.
TEST(DNSLookups, ResolveNumericTextsAndHostsFileNames)
{
    EXPECT_EQ(ResolveHostToIPv4(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ResolveHostToIPv4(QStringLiteral("192.0.2.44")), QStringLiteral("192.0.2.44"));
    EXPECT_EQ(ResolveHostToIPv4(QStringLiteral("LocalHost")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ResolveHostToIPv4(QStringLiteral("no-such-host.invalid")), QString());
    EXPECT_EQ(ResolveHostToIPv4(QString()), QString());
    EXPECT_EQ(ReverseLookup(QStringLiteral("127.0.0.1")), QStringLiteral("localhost"));
    EXPECT_EQ(ReverseLookup(QStringLiteral("not an address")), QString());
    EXPECT_EQ(ReverseLookup(QStringLiteral("192.0.2.44")), QString());
}

TEST(DNSLookups, CachedAndTimedLookupsKeepOnlyAnswers)
{
    TClockScope clock;
    DNSCache().Invalidate();
    EXPECT_EQ(ResolveHostToIPv4Cached(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    QString value;
    EXPECT_TRUE(DNSCache().TryGetForward(QStringLiteral("LOCALHOST"), value));
    EXPECT_EQ(ResolveHostToIPv4Cached(QStringLiteral("no-such-host.invalid")), QString());
    EXPECT_FALSE(DNSCache().TryGetForward(QStringLiteral("no-such-host.invalid"), value));

    // A cached answer comes back at once, even without time to wait.
    DNSCache().AddForward(QStringLiteral("cached-only"), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(ResolveHostToIPv4WithTimeout(QStringLiteral("cached-only"), 0), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(ResolveHostToIPv4WithTimeout(QStringLiteral("localhost"), 5000), QStringLiteral("127.0.0.1"));

    EXPECT_EQ(ReverseLookupWithTimeout(QStringLiteral("127.0.0.1"), 5000), QStringLiteral("localhost"));
    EXPECT_TRUE(DNSCache().TryGetReverse(QStringLiteral("127.0.0.1"), value));
    EXPECT_EQ(ReverseLookupWithTimeout(QStringLiteral("192.0.2.44"), 5000), QString());
    EXPECT_FALSE(DNSCache().TryGetReverse(QStringLiteral("192.0.2.44"), value));
    DNSCache().Invalidate();
}

TEST(DNSLookups, AbandonedLookupThreadFinishesOnItsOwn)
{
    QString result;
    {
        TDNSResolveThread lookup(QStringLiteral("localhost"), true);
        // Destroyed without waiting: the thread keeps what it needs and frees it when it ends.
    }
    TDNSResolveThread lookup(QStringLiteral("localhost"), true);
    ASSERT_TRUE(lookup.WaitFor(5000));
    EXPECT_EQ(lookup.Result(), QStringLiteral("127.0.0.1"));
}

class TDNSTestResponder : public IProbeResponder
{
public:
    bool TryAnswer(const QString& host, TProbeAnswer& answer) override
    {
        if (host.compare(QStringLiteral("farm-ts01"), Qt::CaseInsensitive) != 0)
            return false;
        answer = TProbeAnswer{QStringLiteral("127.0.10.1"), true, 5};
        return true;
    }
};

// Look-ups stuck in the resolver hold at most the look-up pool's threads; the rest wait in its queue and
// their callers' deadlines pass. (Before, every look-up started a detached thread of its own.)
TEST(DNSLookups, StuckLookupsHoldNoMoreThreadsThanTheLookupPool)
{
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    int inside = 0;
    int mostInside = 0;
    const auto stuck = [&]
    {
        std::unique_lock guard(lock);
        mostInside = std::max(mostInside, ++inside);
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
        --inside;
        return QStringLiteral("10.0.0.1");
    };
    const int poolWidth = LookupPool().maxThreadCount();
    std::vector<std::unique_ptr<TDNSResolveThread>> lookups;
    const int lookupCount = poolWidth + 12;
    lookups.reserve(size_t(lookupCount));
    // Whatever ends the test, the stuck look-ups are let go before the look-ups and what they use go.
    const auto release = qScopeGuard(
        [&]
        {
            std::lock_guard guard(lock);
            released = true;
            changed.notify_all();
        });
    for (int i = 0; i < lookupCount; ++i)
        lookups.push_back(std::make_unique<TDNSResolveThread>(stuck));
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, TestSupport::BackgroundWaitLimit, [&] { return inside == poolWidth; }));
    }
    EXPECT_FALSE(lookups.back()->WaitFor(50));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(mostInside, poolWidth);
        released = true;
        changed.notify_all();
    }
    for (const auto& lookup : lookups)
    {
        ASSERT_TRUE(lookup->WaitFor(10000));
        EXPECT_EQ(lookup->Result(), QStringLiteral("10.0.0.1"));
    }
}

TEST(DNSLookups, ResponderHostsResolveToTheirAddressesWithoutCaching)
{
    DNSCache().Invalidate();
    auto previous = SetProbeResponder(std::make_shared<TDNSTestResponder>());
    EXPECT_EQ(ResolveHostToIPv4(QStringLiteral("FARM-TS01")), QStringLiteral("127.0.10.1"));
    EXPECT_EQ(ResolveHostToIPv4Cached(QStringLiteral("farm-ts01")), QStringLiteral("127.0.10.1"));
    EXPECT_EQ(ResolveHostToIPv4WithTimeout(QStringLiteral("farm-ts01"), 0), QStringLiteral("127.0.10.1"));
    QString value;
    EXPECT_FALSE(DNSCache().TryGetForward(QStringLiteral("farm-ts01"), value));
    EXPECT_EQ(ResolveHostToIPv4(QStringLiteral("farm-ts02")), QString()); // not the farm's: the real look-up
    SetProbeResponder(previous);
    EXPECT_EQ(ResolveHostToIPv4(QStringLiteral("farm-ts01")), QString());
}
} // namespace
