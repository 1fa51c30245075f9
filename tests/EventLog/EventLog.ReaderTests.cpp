/*
 * Runs the two event-log readers against a simulated server and compares query text, record order,
 * record fields and exceptions with exact expectations. TEventLogFarm makes its recording log the
 * platform's, and LoadEvents is given no log as an argument, so the farm has to exist before a
 * read starts. The tests then look at the list the read filled and at the farm's call counters,
 * which tell a read that found nothing from one that did not ask. The tests of query text and user
 * filter work on a reader alone and need no farm.
 */
#include <gtest/gtest.h>

#include "EventLog.Reader.h"
#include "EventLog.TestFarm.h"

#include "Platform.Errors.h"

using namespace EventLogTests;
using platform::sim::SimEvent;
using platform::sim::SimEventChannel;

namespace
{
TEST(EventLogReader, BuildQueryTextGivesTheThreeQueries)
{
    // The whole query is compared as one string, so the order of the ids and the spaces round "or"
    // count as well.
    const QString ids = QStringLiteral("EventID=21 or EventID=1101 or EventID=23 or EventID=1103 or EventID=24 or "
                                       "EventID=1104 or EventID=25 or EventID=1105");
    // The bounds are ages in seconds, while the query wants milliseconds: 3600 becomes 3600000. An
    // end of 0 reaches up to now and adds no second condition.
    EXPECT_EQ(TUserActivitiesReader(QString(), QString(), 3600, 0).BuildQueryText(),
              QStringLiteral("*[System[(") + ids +
                  QStringLiteral(") and (TimeCreated[timediff(@SystemTime) <= 3600000])]]"));
    // With both bounds the larger age is the upper limit and the smaller the lower one. An event
    // 90 minutes old, 5400000 ms, lies between 3600000 and 7200000 and is found.
    EXPECT_EQ(TUserActivitiesReader(QString(), QString(), 7200, 3600).BuildQueryText(),
              QStringLiteral("*[System[(") + ids +
                  QStringLiteral(") and (TimeCreated[timediff(@SystemTime) <= 7200000]) and "
                                 "(TimeCreated[timediff(@SystemTime) >= 3600000])]]"));
    // Equal bounds drop the time condition, and the parentheses round the ids go with it. The text
    // alone would then select the whole channel, so LoadEvents has to catch this case before it
    // queries.
    EXPECT_EQ(TUserActivitiesReader(QString(), QString(), 60, 60).BuildQueryText(),
              QStringLiteral("*[System[") + ids + QStringLiteral("]]"));

    // The head leaves its brackets open, so that a time condition can follow before the closing
    // "]]".
    const QString head =
        QStringLiteral("*[System[Provider[@Name='Microsoft-Windows-Security-Auditing'] and (EventID=4625)");
    EXPECT_EQ(TFailedLogonsReader(QString(), QString(), 3600, 0).BuildQueryText(),
              head + QStringLiteral(" and (TimeCreated[timediff(@SystemTime) <= 3600000])]]"));
    // The largest 32-bit age checks the width of the multiplication: 4294967295 * 1000 needs 64
    // bits, and in 32 bits it would wrap to 4294966296.
    EXPECT_EQ(TFailedLogonsReader(QString(), QString(), 4294967295u, 3600).BuildQueryText(),
              head + QStringLiteral(" and (TimeCreated[timediff(@SystemTime) <= 4294967295000]) and "
                                    "(TimeCreated[timediff(@SystemTime) >= 3600000])]]"));
    EXPECT_EQ(TFailedLogonsReader(QString(), QString(), 0, 0).BuildQueryText(), head + QStringLiteral("]]"));
}

TEST(EventLogReader, UserFilter)
{
    // A pattern may fit the full name or the name without its domain, which is why "admin*"
    // accepts CORP\admin1. Two different domains keep CORP\bob and OTHER\bob apart, but a user
    // without a domain matches on the name alone. Without a wildcard the whole name has to fit, so
    // "bob" refuses bobby.
    struct Case
    {
        const char* Filter;
        const char* User;
        bool Accepted;
    } cases[] = {
        {"", "anyone", true},
        {"admin*", "CORP\\admin1", true},
        {"admin*", "administrator", true},
        {"admin*", "CORP\\bob", false},
        {"ADMIN?", "corp\\admin1", true},
        {"*\\bob", "CORP\\bob", true},
        {"CORP\\bob", "corp\\BOB", true},
        {"CORP\\bob", "OTHER\\bob", false},
        {"CORP\\bob", "bob", true},
        {"bob", "CORP\\bob", true},
        {"bob", "bobby", false},
        {"bob", "CORP\\bobby", false},
    };
    for (const Case& c : cases)
    {
        const TUserActivitiesReader reader(QString(), QString::fromLatin1(c.Filter), 60, 0);
        EXPECT_EQ(reader.MatchesUser(QString::fromLatin1(c.User)), c.Accepted) << c.Filter << " / " << c.User;
    }
    // The cut is at the first backslash; a later one stays part of the name.
    EXPECT_EQ(TEventLogReader::StripDomain(QStringLiteral("A\\B\\c")), QStringLiteral("B\\c"));
}

TEST(EventLogReader, ReadsAtMostOneBatchBeyondTheLimitNewestFirst)
{
    TEventLogFarm farm;
    // One event a second puts the oldest about 20060 s back, well inside the 86400 s asked for, so
    // the record limit ends this read and not the time condition.
    farm.AddSessionEvents(20000);
    TUserActivityDataList records;
    TUserActivitiesReader(QStringLiteral("RDSH01"), QString(), 86400, 0).LoadEvents(records, nullptr);
    // The limit is looked at between batches: after 10000 records one more batch of 100 is still
    // taken, which gives 10100.
    ASSERT_EQ(records.Count(), 10100);
    EXPECT_EQ(records.GetItem(0)->EventRecordID, 20000);
    EXPECT_EQ(records.GetItem(10099)->EventRecordID, 20000 - 10099);

    // The second farm takes over while the first is still alive. Locals are destroyed in reverse
    // order, so the clock goes back to the first farm's and then to the one before it.
    TEventLogFarm exact;
    exact.AddSessionEvents(10000);
    TUserActivityDataList all;
    // The lower-case name finds the server that the farm registered as RDSH01.
    TUserActivitiesReader(QStringLiteral("rdsh01"), QString(), 86400, 0).LoadEvents(all, nullptr);
    EXPECT_EQ(all.Count(), 10000);
}

TEST(EventLogReader, CancellationDuringABatchKeepsThatBatch)
{
    TEventLogFarm farm;
    farm.AddSessionEvents(1000);
    TCancellationTokenSource source;
    // Render 150 falls in the second batch, renders 101 to 200. That batch is finished before the
    // token counts, hence 200 records. The callback holds source by reference, so it must not run
    // after source is gone.
    farm.Log().OnRender = [&](int render)
    {
        if (render == 150)
            source.Cancel();
    };
    TUserActivityDataList records;
    TUserActivitiesReader(QStringLiteral("RDSH01"), QString(), 86400, 0).LoadEvents(records, source.GetToken());
    EXPECT_EQ(records.Count(), 200);
}

TEST(EventLogReader, ReadsRecordsAndFiltersUsers)
{
    TEventLogFarm farm;
    const uint64_t now = farm.Now();
    // One event fails each condition of the read below: anna's has the wrong user, and the last
    // one is 3 hours old where 3600 s are asked for. Two of bob's remain.
    farm.Store().AppendMany(SimEventChannel::LocalSessionManager,
                            {SimEvent::SessionEvent(21, now - 50 * MinuteTicks, u"CORP\\bob", 7, u"10.1.2.3"),
                             SimEvent::SessionEvent(23, now - 40 * MinuteTicks, u"CORP\\bob", 7, u""),
                             SimEvent::SessionEvent(21, now - 30 * MinuteTicks, u"CORP\\anna", 8, u"10.1.2.4"),
                             SimEvent::SessionEvent(24, now - 3 * 60 * MinuteTicks, u"CORP\\bob", 5, u"10.1.2.5")});
    TUserActivityDataList records;
    TUserActivitiesReader(QStringLiteral("RDSH01"), QStringLiteral("corp\\BOB"), 3600, 0).LoadEvents(records, nullptr);
    ASSERT_EQ(records.Count(), 2);
    // Newest first puts the logoff of 40 minutes ago before the logon of 50 minutes ago.
    const TEventDataUserActivity& logoff = *records.GetTypedItem(0);
    EXPECT_EQ(logoff.EventID, 23);
    EXPECT_EQ(logoff.SessionID, 7u) << "the session id arrives as text";
    EXPECT_TRUE(logoff.Address.isEmpty()) << "a logoff has no address";
    EXPECT_EQ(logoff.Computer, QStringLiteral("RDSH01"));
    EXPECT_EQ(logoff.TimeCreated.Value(), now - 40 * MinuteTicks);
    EXPECT_EQ(records.GetTypedItem(1)->Address, QStringLiteral("10.1.2.3"));

    // Both events carry the same time, so their order in the result comes from the log: the one
    // appended last is listed first.
    farm.Store().AppendMany(
        SimEventChannel::Security,
        {SimEvent::FailedLogon(now - MinuteTicks, u"CORP", u"admin", u"203.0.113.9", 0xC000006D, 0xC000006A),
         SimEvent::FailedLogon(now - MinuteTicks, u"", u"scanner", u"", 0xC000006D, 0)});
    TFailedLogonDataList failed;
    TFailedLogonsReader(QStringLiteral("RDSH01"), QString(), 3600, 0).LoadEvents(failed, nullptr);
    ASSERT_EQ(failed.Count(), 2);
    // An empty domain leaves the bare name, without a leading backslash.
    EXPECT_EQ(failed.GetTypedItem(0)->User, QStringLiteral("scanner"));
    // The event was made with an empty address, and the record shows a dash for it.
    EXPECT_EQ(failed.GetTypedItem(0)->Address, QStringLiteral("-"));
    const TEventDataFailedLogon& admin = *failed.GetTypedItem(1);
    EXPECT_EQ(admin.User, QStringLiteral("CORP\\admin"));
    EXPECT_EQ(admin.Status, 0xC000006Du);
    EXPECT_EQ(admin.SubStatus, 0xC000006Au);
    EXPECT_EQ(admin.EventID, 4625);
}

TEST(EventLogReader, LocalLogOpensNoSession)
{
    TEventLogFarm farm;
    TUserActivityDataList records;
    TUserActivitiesReader(QString(), QString(), 3600, 0).LoadEvents(records, nullptr);
    EXPECT_EQ(records.Count(), 0);
    EXPECT_EQ(farm.Log().Sessions, 0);
    // One query shows that the read did reach the log, so the count of 0 comes from an empty
    // channel.
    EXPECT_EQ(farm.Log().Queries, 1);
    EXPECT_TRUE(farm.Log().SessionWasNull);
}

// A period wholly in the future, or one that starts where it ends, gives equal bounds. Before, such a
// read ran the query without a time condition and listed the whole channel; now it reads nothing.
TEST(EventLogReader, EmptyPeriodReadsNothing)
{
    TEventLogFarm farm;
    farm.AddSessionEvents(10);
    // The two bounds are the period from now to now and an empty moment one day back.
    for (const uint32_t bound : {0u, 86400u})
    {
        TUserActivityDataList records;
        TUserActivitiesReader(QStringLiteral("RDSH01"), QString(), bound, bound).LoadEvents(records, nullptr);
        EXPECT_EQ(records.Count(), 0);
    }
    // A count of zero queries shows that the read stopped before asking the log, rather than
    // dropping the records afterwards.
    EXPECT_EQ(farm.Log().Queries, 0);
}

TEST(EventLogReader, FailuresRaiseTheirExceptions)
{
    TEventLogFarm farm;
    farm.AddSessionEvents(300);
    farm.Farm().EditServer(u"RDSH01", [](platform::sim::SimServer& s) { s.Reachable = false; });
    TUserActivityDataList records;
    try
    {
        TUserActivitiesReader(QStringLiteral("RDSH01"), QString(), 3600, 0).LoadEvents(records, nullptr);
        // Reached when nothing was thrown; FAIL ends the test here, so the later checks do not run
        // on a wrong state.
        FAIL() << "no session error";
    }
    catch (const EEventLogSessionError& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Couldn't open event log session on server RDSH01. Error 1722: The RPC "
                                              "server is unavailable."));
    }
    // The session is opened before the query, so a server out of reach costs no query.
    EXPECT_EQ(farm.Log().Queries, 0);

    // A server that stops answering in the middle of a read: the batch time-out ends the wait, and the
    // records read before stay.
    farm.Farm().EditServer(u"RDSH01", [](platform::sim::SimServer& s) { s.Reachable = true; });
    // Render 100 is the last of the first batch, so the fault hits the fetch of the second batch
    // and leaves the first one complete.
    farm.Log().OnRender = [&](int render)
    {
        if (render == 100)
            farm.Farm().InjectFault(u"RDSH01", {platform::sim::SimCall::EvtNext, 0, 0, true, -1});
    };
    TUserActivitiesReader reader(QStringLiteral("RDSH01"), QString(), 3600, 0);
    // Has to be set before LoadEvents; the short time-out keeps the wait for the silent server
    // short.
    reader.SetBatchTimeoutMs(100);
    EXPECT_THROW(reader.LoadEvents(records, nullptr), EEventLogQueryError);
    // The first attempt failed before it could add a record, so all 100 come from this read.
    EXPECT_EQ(records.Count(), 100);
}
} // namespace
