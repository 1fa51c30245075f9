/*
 * Checks a cache that files directory answers for accounts, their details and computers until a
 * given time. A caller claims names with BeginLookup, files what it learns with Put and releases
 * the rest with EndLookup, while TryGet shows claims as pending. The cache also damps domains that
 * did not answer, so that they are left alone for a growing while. Most tests run on a manual
 * clock, which lets them step to the exact millisecond where an entry or a damping ends. The
 * stress test at the end does without that clock and shares one cache between threads.
 */
#include "Directory.Cache.h"

#include "Directory.TestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
// Time values count in days, so one second is 1/86400 and Now() + 300 * Second lies five minutes
// ahead. The manual clock's Advance takes milliseconds instead.
constexpr double Second = 1.0 / 86400;

class DirectoryCacheTest : public ::testing::Test
{
protected:
    // SetClock hands back the clock it replaces. The destructor puts that one back, so the manual
    // clock does not stay in force for tests that follow.
    DirectoryCacheTest() : FPrevious(SetClock(FClock)) {}
    ~DirectoryCacheTest() override { SetClock(FPrevious); }

    // Makes a found answer in the domain AD. The account goes into the distinguished name
    // unescaped, so use plain names without commas.
    TDirectoryUser Found(const QString& account)
    {
        TDirectoryUser user = TDirectoryUser::Make(QStringLiteral("AD"), account, TDirectoryLookupState::dlsFound);
        user.DistinguishedName = QStringLiteral("CN=") + account + QStringLiteral(",DC=ad,DC=test");
        return user;
    }

    // Must stay declared before FPrevious: the constructor passes it to SetClock while
    // initializing FPrevious, and members are built in order of declaration.
    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>();
    std::shared_ptr<IClock> FPrevious;
    TDirectoryCache FCache;
};

TEST_F(DirectoryCacheTest, ClaimsAnswersAndTheirEnds)
{
    const QString ad = QStringLiteral("AD");
    // The result lists the names the caller now has to ask for, in the order and spelling given.
    // The empty name is left out.
    const QStringList claimed =
        FCache.BeginLookup(ad, {QStringLiteral("JDoe"), QString(), QStringLiteral("mmax")}, Now() + 300 * Second);
    EXPECT_EQ(claimed, (QStringList{QStringLiteral("JDoe"), QStringLiteral("mmax")}));
    TDirectoryUser user;
    // Domain and account are both written in another case than in the claim and still find it.
    ASSERT_TRUE(FCache.TryGet(QStringLiteral("ad"), QStringLiteral("jdoe"), user));
    EXPECT_EQ(user.State, TDirectoryLookupState::dlsPending);
    // A claim in flight is claimed once; forgetting it does not end it.
    EXPECT_TRUE(FCache.BeginLookup(ad, {QStringLiteral("JDOE")}, Now() + 300 * Second).isEmpty());
    FCache.Forget(ad, QStringLiteral("JDoe"));
    EXPECT_TRUE(FCache.TryGet(ad, QStringLiteral("JDoe"), user));
    FCache.EndLookup(ad, {QStringLiteral("JDoe")});
    EXPECT_FALSE(FCache.TryGet(ad, QStringLiteral("JDoe"), user));
    // The miss also resets the out parameter, which held dlsPending from the call before; a caller
    // cannot mistake an old state for a new one.
    EXPECT_EQ(user.State, TDirectoryLookupState::dlsUnknown);
    // An answer replaces a claim; ending the claim afterwards leaves the answer.
    FCache.Put(Found(QStringLiteral("mmax")), Now() + 3600 * Second);
    FCache.EndLookup(ad, {QStringLiteral("mmax")});
    ASSERT_TRUE(FCache.TryGet(ad, QStringLiteral("MMAX"), user));
    EXPECT_EQ(user.State, TDirectoryLookupState::dlsFound);
    // An expired claim can be claimed again.
    FCache.BeginLookup(ad, {QStringLiteral("late")}, Now() + 300 * Second);
    FClock->Advance(300 * 1000);
    EXPECT_FALSE(FCache.TryGet(ad, QStringLiteral("late"), user)); // expiry equal to now: not live
    EXPECT_EQ(FCache.BeginLookup(ad, {QStringLiteral("late")}, Now() + 300 * Second),
              QStringList{QStringLiteral("late")});
    // An answer without an account name files nothing.
    FCache.Put(TDirectoryUser::Make(ad, QString(), TDirectoryLookupState::dlsFound), Now() + Second);
    EXPECT_FALSE(FCache.TryGet(ad, QString(), user));
}

// The cap is 4000 accounts and ninety percent of it is 3600. The 4001st account sets off the trim:
// the ten expired "old" answers go first, which leaves 3991, and then the 391 that expire soonest,
// u0 to u390.
TEST_F(DirectoryCacheTest, TheAccountAfterTheCapTrimsToNinetyPercentEarliestFirst)
{
    for (int i = 0; i < 10; ++i)
        FCache.Put(Found(QStringLiteral("old%1").arg(i)), Now() + 1 * Second);
    // Expiry times one second apart give the trim an unambiguous order, so the test can tell which
    // names must go.
    for (int i = 0; i < 3990; ++i)
        FCache.Put(Found(QStringLiteral("u%1").arg(i)), Now() + (10 + i) * Second);
    // Reaching the cap exactly removes nothing.
    EXPECT_EQ(FCache.AccountCount(), 4000);
    FClock->Advance(2000); // the ten "old" answers have expired
    FCache.Put(Found(QStringLiteral("newest")), Now() + 100000 * Second);
    EXPECT_EQ(FCache.AccountCount(), 3600);
    TDirectoryUser user;
    EXPECT_FALSE(FCache.TryGet(QStringLiteral("AD"), QStringLiteral("u389"), user));
    // u389 and u391 lie on either side of the last account removed, u390, so a shift of the
    // boundary by more than one shows up.
    EXPECT_TRUE(FCache.TryGet(QStringLiteral("AD"), QStringLiteral("u391"), user));
    EXPECT_TRUE(FCache.TryGet(QStringLiteral("AD"), QStringLiteral("newest"), user));
}

TEST_F(DirectoryCacheTest, DetailsNeverOutliveTheirAccount)
{
    const QString ad = QStringLiteral("AD");
    FCache.Put(Found(QStringLiteral("jdoe")), Now() + 10 * Second);
    TDirectoryAdvanced details = TDirectoryAdvanced::Make(ad, QStringLiteral("jdoe"), TDirectoryLookupState::dlsFound);
    // The details ask for an hour, but the account was filed for ten seconds. After eleven seconds
    // both are gone.
    FCache.PutAdvanced(details, Now() + 3600 * Second);
    TDirectoryAdvanced read;
    EXPECT_TRUE(FCache.TryGetAdvanced(ad, QStringLiteral("jdoe"), read));
    FClock->Advance(11000);
    EXPECT_FALSE(FCache.TryGetAdvanced(ad, QStringLiteral("jdoe"), read));
    EXPECT_EQ(read.State, TDirectoryLookupState::dlsUnknown);
    // Removed, not only hidden: a fresh account answer does not bring it back.
    FCache.Put(Found(QStringLiteral("jdoe")), Now() + 10 * Second);
    EXPECT_FALSE(FCache.TryGetAdvanced(ad, QStringLiteral("jdoe"), read));
    // Details of an account that is not found are dropped too.
    FCache.Put(TDirectoryUser::Make(ad, QStringLiteral("gone"), TDirectoryLookupState::dlsMissing), Now() + Second);
    FCache.PutAdvanced(TDirectoryAdvanced::Make(ad, QStringLiteral("gone"), TDirectoryLookupState::dlsFound),
                       Now() + Second);
    EXPECT_FALSE(FCache.TryGetAdvanced(ad, QStringLiteral("gone"), read));
    // Release never removes an answer; Clear removes claims too.
    FCache.PutComputer(TDirectoryComputer::Make(QStringLiteral("rdsh01"), TDirectoryLookupState::dlsFound),
                       DirectoryEndOfTime());
    // The host is named in another case, so this call does reach the filed entry; it stays because
    // it is an answer and not a claim.
    FCache.EndComputerLookup(QStringLiteral("RDSH01"));
    TDirectoryComputer computer;
    EXPECT_TRUE(FCache.TryGetComputer(QStringLiteral("rdsh01"), computer));
    // A computer is claimed one at a time, so the result is a plain yes or no instead of a list of
    // names.
    EXPECT_TRUE(FCache.BeginComputerLookup(QStringLiteral("other"), Now() + Second));
    FCache.Clear();
    EXPECT_FALSE(FCache.TryGetComputer(QStringLiteral("other"), computer));
    EXPECT_FALSE(FCache.TryGetComputer(QStringLiteral("rdsh01"), computer));
}

// The wait starts at 30 seconds and doubles with each failure in a row: 30, 60, 120, 240, 480. The
// next step would be 960 and is held at 900, and it stays there. A wait that has run out does not
// reset the count; a success does.
TEST_F(DirectoryCacheTest, DampingDoublesFromThirtySecondsUpToFifteenMinutes)
{
    // The capture has to exist before the calls whose lines are checked, and Finish collects the
    // lines once those calls are done.
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    const QString domain = QStringLiteral("AD.test");
    const int expected[] = {30, 60, 120, 240, 480, 900, 900};
    for (int wait : expected)
    {
        FCache.NoteDomainResult(domain, false);
        EXPECT_FALSE(FCache.DomainAvailable(QStringLiteral("ad.TEST")));
        // Stops one millisecond short of the end, where the domain must still be held back; the
        // single millisecond after that must free it.
        FClock->Advance(int64_t(wait) * 1000 - 1);
        EXPECT_FALSE(FCache.DomainAvailable(domain)) << wait;
        FClock->Advance(1);
        EXPECT_TRUE(FCache.DomainAvailable(domain)) << wait;
    }
    FCache.NoteDomainResult(domain, true);
    FCache.NoteDomainResult(domain, false);
    // Without the success before it, this failure would have meant a wait of 900 seconds, and 30
    // would not be enough.
    FClock->Advance(30 * 1000);
    EXPECT_TRUE(FCache.DomainAvailable(domain)); // a success started the line over
    // Lifting a damping that was never set is allowed and still writes its log line, which is
    // checked below.
    FCache.ClearDomainDamping(QStringLiteral("never.damped"));
    const QStringList lines = log.Finish();
    EXPECT_TRUE(lines.contains(QStringLiteral("DEBUG Directory.Cache AD.test answers again, damping lifted")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DEBUG Directory.Cache Damping of never.damped lifted by asking again")));
    // Only the start of the line is compared, because it goes on with a time of day. Failure 3 is
    // the one with the wait of 120 seconds.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& line)
                            {
                                return line.startsWith(QStringLiteral("DEBUG Directory.Cache AD.test did not answer, "
                                                                      "failure 3, not asked again before "));
                            }));
}

// The log shows the names in lower case, AD as "ad" and H1 as "h1", and writes the end of time as
// "until cleared" instead of a date.
TEST_F(DirectoryCacheTest, FiledAnswersAreLoggedWithTheirLife)
{
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    FCache.Put(Found(QStringLiteral("jdoe")), DirectoryEndOfTime());
    FCache.PutComputer(TDirectoryComputer::Make(QStringLiteral("H1"), TDirectoryLookupState::dlsMissing),
                       EncodeDateTime(2026, 1, 5, 9, 15, 0));
    const QStringList lines = log.Finish();
    EXPECT_TRUE(lines.contains(QStringLiteral("DEBUG Directory.Cache Filed account ad\\jdoe: found, until cleared")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("DEBUG Directory.Cache Filed host h1: not found, until 2026-01-05 09:15:00")));
}

// Many threads claim, answer, read, forget, damp and clear at once: in a build with -fsanitize=thread
// ThreadSanitizer must report nothing, and in any build the cache stays within its caps.
TEST(DirectoryCacheStress, ManyThreadsAtOnce)
{
    // Outlives the threads, which hold it by reference: they are all joined before the function
    // ends.
    TDirectoryCache cache;
    std::vector<std::thread> threads;
    threads.reserve(8);
    // A fixed seed plus the thread's number gives each thread its own repeatable series of calls.
    // How the threads interleave still differs from run to run.
    constexpr uint32_t seed = 20261214;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&cache, t]
            {
                std::mt19937 random(seed + t);
                // Eight threads share three domains, so several of them work on the same keys at
                // the same time.
                const QString domain = QStringLiteral("D%1").arg(t % 3);
                for (int i = 0; i < 4000; ++i)
                {
                    // 5000 names in each of three domains are far more than the cap of 4000, so
                    // the cache has to trim while others use it.
                    const QString account = QStringLiteral("u%1").arg(random() % 5000);
                    TDirectoryUser user;
                    TDirectoryAdvanced advanced;
                    TDirectoryComputer computer;
                    switch (random() % 9)
                    {
                    case 0:
                        // 0.01 of a day is 14.4 minutes, so entries are not expected to expire
                        // during the run; they leave by trimming, release or Clear. What the calls
                        // return is ignored, since any outcome can be right here.
                        cache.BeginLookup(domain, {account, account + u'x'}, Now() + 0.01);
                        break;
                    case 1:
                        cache.Put(TDirectoryUser::Make(domain, account, TDirectoryLookupState::dlsFound), Now() + 0.01);
                        break;
                    case 2:
                        cache.TryGet(domain, account, user);
                        cache.TryGetAdvanced(domain, account, advanced);
                        break;
                    case 3:
                        cache.EndLookup(domain, {account});
                        cache.Forget(domain, account);
                        break;
                    case 4:
                        cache.PutAdvanced(TDirectoryAdvanced::Make(domain, account, TDirectoryLookupState::dlsFound),
                                          Now() + 0.01);
                        break;
                    case 5:
                        cache.BeginComputerLookup(account, Now() + 0.01);
                        cache.TryGetComputer(account, computer);
                        break;
                    case 6:
                        cache.NoteDomainResult(domain, random() % 2 == 0);
                        cache.DomainAvailable(domain);
                        break;
                    case 7:
                        cache.BeginAddressLookup(account, Now() + 0.01);
                        cache.EndAddressLookup(account);
                        break;
                    default:
                        // Roughly one call in 9 * 500 = 4500 clears the cache, about seven in the
                        // whole run of 32000. More would keep it from filling up to the cap.
                        if (random() % 500 == 0)
                            cache.Clear();
                        break;
                    }
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(cache.AccountCount(), 4000);
}
} // namespace
