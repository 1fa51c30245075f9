/*
 * Tests the simulated event log: which events a server writes, how queries select them and how
 * they are rendered. Events come into a server's store through session actions, the running
 * simulation or a direct append, and are read back by opening a session, running a query, fetching
 * batches and rendering each handle. A false return is explained by GetLastError, which also tells
 * the normal end of a result set from a failure. The fixture's clock stands still, so the ages of
 * events are exact.
 */
#include <gtest/gtest.h>

#include "Platform.Clock.h"
#include "Platform.Errors.h"
#include "sim/Sim.EventLog.h"
#include "sim/Sim.Providers.h"

#include <chrono>
#include <map>

using namespace platform;
using namespace platform::sim;

namespace
{
// One minute in file time units, for placing events at a known age before the farm's current time.
constexpr uint64_t Minute = 60 * FileTimePerSecond;

class SimEventLogTest : public ::testing::Test
{
protected:
    std::shared_ptr<ManualTimeSource> FTime = std::make_shared<ManualTimeSource>();
    std::shared_ptr<SimFarm> FFarm = std::make_shared<SimFarm>(11, FTime);
    SimEventLog FLog{FFarm};

    void SetUp() override
    {
        SimServer s;
        s.Name = u"RDSH01";
        s.DomainName = u"HALDEN";
        // Without this the simulated users could act on their own and add events, and the exact
        // counts and record numbers below would not hold.
        s.Dynamic = false;
        FFarm->PopulateServer(s, 3);
        FFarm->AddServer(std::move(s));
    }

    // Runs a query through the whole interface and returns the events with only their id and
    // record number filled in. Each call opens its own session, so reads don't depend on one
    // another.
    std::vector<SimEvent> Read(const std::u16string& channel, const std::u16string& query, uint32_t flags)
    {
        std::shared_ptr<IEvtSession> session;
        EXPECT_TRUE(FLog.OpenSession(u"RDSH01", session));
        std::shared_ptr<IEvtResultSet> results;
        EXPECT_TRUE(FLog.Query(session, channel, query, flags, results)) << GetLastError();
        std::vector<SimEvent> out;
        // A failed EXPECT does not leave the function, so the missing result set has to be caught
        // here before it is used.
        if (!results)
            return out;
        std::shared_ptr<IEvtRenderContext> context;
        EXPECT_TRUE(FLog.CreateRenderContext({u"Event/System/EventID", u"Event/System/EventRecordID"}, context));
        std::vector<EvtEventHandle> batch;
        // A batch size of 7 is only an upper limit: three events arrive as one short batch, and
        // the next call returns false. Values are rendered in the order of the context's paths, so
        // index 0 is the event id and 1 the record number.
        while (results->Next(7, batch, EvtInfinite))
            for (const auto& event : batch)
            {
                std::vector<EvtVariant> values;
                EXPECT_TRUE(FLog.RenderValues(context, event, values));
                SimEvent e;
                e.EventId = uint16_t(values[0].Bits);
                e.RecordId = values[1].Bits;
                out.push_back(e);
            }
        // Next returns false at the end and on failure alike; only this code shows that the events
        // were read completely.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
        return out;
    }
};

TEST_F(SimEventLogTest, ServerStartsWithLogonsAndActionsWriteTheirEvents)
{
    auto store = FFarm->EventStore(u"rdsh01");
    ASSERT_TRUE(store);
    const auto opening = store->Events(SimEventChannel::LocalSessionManager);
    // At least one logon for each of the three users is there before the test acts, so later
    // counts are taken relative to this list.
    ASSERT_GE(opening.size(), 3u);
    EXPECT_EQ(opening.front().EventId, 21);

    std::vector<WtsSessionInfo1> sessions;
    ASSERT_TRUE(FFarm->EnumerateSessions(u"RDSH01", sessions));
    // Picks an active user session. The user name must be checked too, so that a system session is
    // not disconnected; 0 means that none was found.
    uint32_t user = 0;
    for (const auto& s : sessions)
        if (!s.UserName.empty() && s.State == uint32_t(WtsConnectState::Active))
            user = s.SessionId;
    ASSERT_NE(user, 0u);
    ASSERT_TRUE(FFarm->DisconnectSession(u"RDSH01", user));
    ASSERT_TRUE(FFarm->LogoffSession(u"RDSH01", user));
    const auto events = store->Events(SimEventChannel::LocalSessionManager);
    // Each action writes one event: the disconnect 24, then the logoff 23. Nothing else may appear
    // in between.
    ASSERT_EQ(events.size(), opening.size() + 2);
    EXPECT_EQ(events[events.size() - 2].EventId, 24);
    EXPECT_EQ(events.back().EventId, 23);
    // Record numbers start at 1 and have no gaps, so the newest one equals the number of events.
    EXPECT_EQ(events.back().RecordId, events.size());
}

TEST_F(SimEventLogTest, QueriesFilterByIdProviderAndAgeNewestFirst)
{
    auto store = FFarm->EventStore(u"RDSH01");
    const uint64_t now = FFarm->NowFileTime();
    // Appended from oldest to newest, at 90, 30 and 5 minutes of age, so they become records 1, 2
    // and 3.
    store->AppendMany(SimEventChannel::Security,
                      {SimEvent::FailedLogon(now - 90 * Minute, u"HALDEN", u"a", u"203.0.113.1", 0xC000006D, 0),
                       SimEvent::FailedLogon(now - 30 * Minute, u"HALDEN", u"b", u"203.0.113.2", 0xC000006D, 0),
                       SimEvent::FailedLogon(now - 5 * Minute, u"HALDEN", u"c", u"203.0.113.3", 0xC000006D, 0)});
    // Leaves the two outer brackets open, so that each case can add time conditions before it
    // closes them.
    const std::u16string head = u"*[System[Provider[@Name='Microsoft-Windows-Security-Auditing'] and (EventID=4625)";
    struct Case
    {
        std::u16string Query;
        std::vector<uint64_t> Records;
    } cases[] = {
        {head + u"]]", {3, 2, 1}},
        {head + u" and (TimeCreated[timediff(@SystemTime) <= 3600000])]]", {3, 2}},
        {head + u" and (TimeCreated[timediff(@SystemTime) <= 3600000]) and (TimeCreated[timediff(@SystemTime) >= "
                u"600000])]]",
         {2}},
        {u"*[System[Provider[@Name='Other'] and (EventID=4625)]]", {}},
        {u"*", {3, 2, 1}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint64_t> records;
        for (const SimEvent& e : Read(u"Security", c.Query, EvtQueryChannelPath | EvtQueryReverseDirection))
            records.push_back(e.RecordId);
        EXPECT_EQ(records, c.Records) << FromU16(c.Query);
    }
    // Without the reverse flag the oldest event comes first. The channel name is in lower case to
    // show that case does not matter.
    const auto forward = Read(u"security", u"*", EvtQueryChannelPath);
    ASSERT_EQ(forward.size(), 3u);
    EXPECT_EQ(forward.front().RecordId, 1u);
}

TEST(SimEventQuery, ParsesTheSubsetAndRefusesTheRest)
{
    const std::u16string good[] = {
        u"*",
        u"*[System[EventID=21 or EventID=1101]]",
        u"*[System[(EventID=21 or EventID=23) and (TimeCreated[timediff(@SystemTime) <= 5]) and "
        u"(TimeCreated[timediff(@SystemTime) >= 1])]]",
        u"*[System[Provider[@Name=\"X\"] and Level=4]]",
    };
    // The refused forms include an unfinished condition, an unclosed bracket, the operator < where
    // only <= and >= are known, a number too large to hold, text after the end and 40 nested
    // parentheses. The last shows that nesting is limited, although a single pair is accepted
    // above.
    const std::u16string bad[] = {
        u"",
        u"*[System[EventID=]]",
        u"*[System[EventID=21 or]]",
        u"*[System[(EventID=21]]",
        u"*[System[TimeCreated[timediff(@SystemTime) < 5]]]",
        u"*[System[EventID=99999999999999999999999]]",
        u"*[System[EventID=21]] trailing",
        u"*[System[" + std::u16string(40, u'(') + u"EventID=1" + std::u16string(40, u')') + u"]]",
    };
    SimEventQuery query;
    for (const auto& text : good)
        EXPECT_TRUE(ParseSimEventQuery(text, query)) << FromU16(text);
    for (const auto& text : bad)
        EXPECT_FALSE(ParseSimEventQuery(text, query)) << FromU16(text);
}

TEST_F(SimEventLogTest, RendersValuesWithTheTypesTheLogUses)
{
    auto store = FFarm->EventStore(u"RDSH01");
    store->Append(SimEventChannel::LocalSessionManager,
                  SimEvent::SessionEvent(23, FFarm->NowFileTime(), u"HALDEN\\anna", 7, u""));
    std::shared_ptr<IEvtResultSet> results;
    // A null session means the local log. It must not show the server's events, although one was
    // just appended there.
    ASSERT_TRUE(FLog.Query(nullptr, EvtChannelLocalSessionManager, u"*", EvtQueryChannelPath, results));
    std::vector<EvtEventHandle> batch;
    EXPECT_FALSE(results->Next(10, batch, EvtInfinite)) << "the local log of the program's machine is empty";

    std::shared_ptr<IEvtSession> session;
    ASSERT_TRUE(FLog.OpenSession(u"RDSH01", session));
    // The opening events of the server are logons with id 21, so the filter leaves just the
    // appended logoff.
    ASSERT_TRUE(FLog.Query(session, EvtChannelLocalSessionManager, u"*[System[EventID=23]]",
                           EvtQueryChannelPath | EvtQueryReverseDirection, results));
    ASSERT_TRUE(results->Next(10, batch, EvtInfinite));
    ASSERT_EQ(batch.size(), 1u);
    std::shared_ptr<IEvtRenderContext> context;
    // The last path belongs to another kind of event. A path the event does not have gives a Null
    // value in its place, so the five results still line up with the five paths.
    ASSERT_TRUE(FLog.CreateRenderContext({u"Event/System/EventID", u"Event/System/Computer",
                                          u"Event/UserData/EventXML/SessionID", u"Event/UserData/EventXML/Address",
                                          u"Event/EventData/Data[@Name='Status']"},
                                         context));
    std::vector<EvtVariant> values;
    ASSERT_TRUE(FLog.RenderValues(context, batch[0], values));
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0].Type, EvtVariantType::UInt16);
    EXPECT_EQ(values[0].Bits, 23u);
    EXPECT_EQ(values[1].Text, u"RDSH01");
    // The session id was passed as the number 7 but is rendered as text, because user data has no
    // number type here; a reader has to parse it.
    EXPECT_EQ(values[2].Type, EvtVariantType::String);
    EXPECT_EQ(values[2].Text, u"7");
    EXPECT_EQ(values[3].Type, EvtVariantType::Null) << "a logoff carries no address";
    EXPECT_EQ(values[4].Type, EvtVariantType::Null);
    std::u16string xml;
    ASSERT_TRUE(FLog.RenderXml(batch[0], xml));
    EXPECT_NE(xml.find(u"<User>HALDEN\\anna</User>"), std::u16string::npos) << FromU16(xml);
    EXPECT_NE(xml.find(u"<EventID>23</EventID>"), std::u16string::npos);
}

TEST_F(SimEventLogTest, UnreachableServerRefusesTheSessionAndADeadOneTimesOut)
{
    std::shared_ptr<IEvtSession> session;
    EXPECT_FALSE(FLog.OpenSession(u"NO-SUCH-HOST", session));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    // A known server that cannot be reached must give the same error as an unknown host.
    FFarm->EditServer(u"RDSH01", [](SimServer& s) { s.Reachable = false; });
    EXPECT_FALSE(FLog.OpenSession(u"RDSH01", session));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);

    FFarm->EditServer(u"RDSH01", [](SimServer& s) { s.Reachable = true; });
    ASSERT_TRUE(FLog.OpenSession(u"RDSH01", session));
    std::shared_ptr<IEvtResultSet> results;
    // Session and result set are opened while the server still answers, so that the fault below
    // can only strike in Next.
    ASSERT_TRUE(FLog.Query(session, EvtChannelLocalSessionManager, u"*", EvtQueryChannelPath, results));
    FFarm->InjectFault(u"RDSH01", SimFault{SimCall::EvtNext, 0, 0, true, -1});
    std::vector<EvtEventHandle> batch;
    const auto start = std::chrono::steady_clock::now();
    // The timeout of 150 milliseconds runs in real time, not on the manual clock, which nobody
    // advances here. The bound of 30 seconds is wide so that a slow machine does not fail the
    // test.
    EXPECT_FALSE(results->Next(100, batch, 150));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)); // a blocked call, not for ever

    // The blocking fault is removed first, so the second timeout can only come from the server
    // being down.
    FFarm->ClearFaults(u"RDSH01");
    FFarm->EditServer(u"RDSH01", [](SimServer& s) { s.Down = true; });
    EXPECT_FALSE(results->Next(100, batch, 50));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
}
} // namespace

namespace
{
// A dynamic server left to run for a day writes the session events of what its users do, and now and
// then a failed logon, each channel in time order with rising record numbers.
TEST(SimEventLogDynamic, ARunningServerWritesItsEvents)
{
    auto time = std::make_shared<ManualTimeSource>();
    auto farm = std::make_shared<SimFarm>(21, time);
    SimServer s;
    s.Name = u"LIVE01";
    s.DomainName = u"HALDEN";
    farm->PopulateServer(s, 20);
    farm->AddServer(std::move(s));
    // The clock moves in 24 steps of one hour, and the server is looked up after each.
    for (int hour = 0; hour < 24; ++hour)
    {
        time->Advance(3600 * 1000);
        ASSERT_TRUE(farm->Server(u"LIVE01"));
    }
    auto store = farm->EventStore(u"LIVE01");
    std::map<uint16_t, int> counts;
    const auto events = store->Events(SimEventChannel::LocalSessionManager);
    for (size_t i = 0; i < events.size(); ++i)
    {
        // The map gives 0 for an id that never occurred, so the checks below fail cleanly when a
        // kind of event is missing.
        ++counts[events[i].EventId];
        EXPECT_EQ(events[i].RecordId, i + 1);
        if (i > 0)
        {
            // Equal times are allowed, since several events can fall on the same moment.
            EXPECT_GE(events[i].TimeCreated, events[i - 1].TimeCreated);
        }
    }
    // The 20 users account for the opening logons, so more than 20 requires at least one new logon
    // during the day. The other checks are lower bounds too, because the exact numbers depend on
    // the simulation.
    EXPECT_GT(counts[21], 20) << "the opening logons and the new ones";
    EXPECT_GT(counts[23], 0);
    EXPECT_GT(counts[24], 0);
    EXPECT_GT(counts[25], 0);
    EXPECT_GT(store->Count(SimEventChannel::Security), 10u);
    EXPECT_EQ(store->Count(SimEventChannel::System), 0u);
}
} // namespace
