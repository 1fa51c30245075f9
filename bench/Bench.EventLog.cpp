// Event-log analytics at scale: reading 200,000 session events of a farm server through a user filter,
// rebuilding sessions from 200,000 events, and the per-address sets of user names of 50,000 failed
// logons. Beside each, the naive way: the events' XML scanned as text with a pattern compiled per event,
// open sessions found by a walk over all of them, and the names of an address found by scanning its
// joined text. The /N variants show how each grows with the number of events or names.
#include <benchmark/benchmark.h>

#include "EventLog.FailedLogons.Analytics.h"
#include "EventLog.Reader.h"
#include "Platform.Clock.h"
#include "Platform.Provider.h"
#include "SessionHistory.Builder.h"
#include "sim/Sim.EventLog.h"
#include "sim/Sim.Farm.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <vector>

namespace BenchEventLog
{
using namespace platform;
using namespace platform::sim;

// Times three event-log jobs, each beside a simpler baseline fed with the same data. Plan() makes
// a repeatable sequence of session events; SharedFarm() stores it in a simulated server's log for
// the two reading benchmarks, and MakeEvents() turns it into records for the two session rebuilds.
// MakeFailedLogons() supplies the address benchmarks. The input is built before the timed loops
// and each pass starts with empty results, so passes do not affect one another.
constexpr int FarmEvents = 200000;
constexpr int Users = 4000;
const QString UserFilter = QStringLiteral("CORP\\user00*"); // 100 of the 4,000 users

QString UserName(int user)
{
    // The four-digit padding is what UserFilter relies on: user 42 becomes user0042 and matches
    // user00*, while an unpadded user42 would not.
    return QStringLiteral("CORP\\user%1").arg(user, 4, 10, QLatin1Char('0'));
}

// Each session is a logon, a disconnect, a reconnect and a logoff of one user; sessions of different users
// overlap, spread over the last 30 days.
struct TEventPlan
{
    uint16_t EventId;
    // Signed, because a session that starts under 3,000 seconds ago has events after the reference
    // time: 60 - 3000 = -2940. The unsigned arithmetic that turns this into a file time wraps
    // round to the correct later moment.
    int64_t SecondsAgo;
    int User;
    uint32_t Session;
};

std::vector<TEventPlan> Plan(int events)
{
    std::vector<TEventPlan> plan;
    plan.reserve(size_t(events));
    // A fixed start value gives the same plan on every call, so both sides of a comparison see
    // equal events. It must not be zero: the shifts and xors below would then yield zero forever.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Adds only whole sessions of four events, so 200,000 events are 50,000 sessions, and a count
    // that is no multiple of four is rounded down.
    for (int s = 0; int(plan.size()) + 4 <= events; ++s)
    {
        const int user = int(next() % Users);
        const int64_t start = 60 + int64_t(next() % (30 * 86400));
        // Ids run from 2 to 501 and then repeat, so at 200,000 events each is used by 100
        // sessions. An id alone therefore does not identify a session.
        const uint32_t session = uint32_t(2 + s % 500);
        // A session lasts 50 minutes. With start = 7200 its events lie 7200, 6600, 6000 and 4200
        // seconds back.
        plan.push_back({21, start, user, session});
        plan.push_back({24, start - 600, user, session});
        plan.push_back({25, start - 1200, user, session});
        plan.push_back({23, start - 3000, user, session});
    }
    // Oldest first, so events are appended in time order and MakeEvents can number them in that
    // order. Events of equal time may land either way, but those of one session are at least 600
    // seconds apart.
    std::sort(plan.begin(), plan.end(),
              [](const TEventPlan& a, const TEventPlan& b) { return a.SecondsAgo > b.SecondsAgo; });
    return plan;
}

struct TFarm
{
    // Members are initialised in the order they are declared: Farm needs Time, and Log needs Farm.
    // Reordering them would pass on pointers not yet set.
    std::shared_ptr<ManualTimeSource> Time = std::make_shared<ManualTimeSource>();
    std::shared_ptr<SimFarm> Farm = std::make_shared<SimFarm>(3, Time);
    std::shared_ptr<SimEventLog> Log = std::make_shared<SimEventLog>(Farm);

    TFarm()
    {
        SimServer s;
        s.Name = u"BENCH01";
        s.Dynamic = false;
        Farm->AddServer(std::move(s));
        // Read once, so all events are placed relative to the same moment.
        const uint64_t now = Farm->NowFileTime();
        std::vector<SimEvent> events;
        for (const TEventPlan& p : Plan(FarmEvents))
            events.push_back(SimEvent::SessionEvent(p.EventId, now - uint64_t(p.SecondsAgo) * FileTimePerSecond,
                                                    UserName(p.User).toStdU16String(), p.Session, u"10.0.0.1"));
        Farm->EventStore(u"BENCH01")->AppendMany(SimEventChannel::LocalSessionManager, std::move(events));
    }
};

TFarm& SharedFarm()
{
    // Built by whichever reading benchmark runs first, before its timed loop, and then used by
    // both.
    static TFarm* farm = new TFarm; // lives to the end of the run
    return *farm;
}

std::unique_ptr<TUserActivityDataList> MakeEvents(int count)
{
    auto list = std::make_unique<TUserActivityDataList>();
    // A fixed moment instead of the clock, so the records are identical in every run.
    const uint64_t now = UnixEpochAsFileTime + 1767600000ull * FileTimePerSecond;
    int64_t record = 0;
    for (const TEventPlan& p : Plan(count))
    {
        auto event = std::make_unique<TEventDataUserActivity>();
        event->EventID = p.EventId;
        event->EventRecordID = ++record;
        event->TimeCreated = TFileTime::FromValue(now - uint64_t(p.SecondsAgo) * FileTimePerSecond);
        event->User = UserName(p.User);
        event->SessionID = p.Session;
        event->Address = QStringLiteral("10.0.0.1");
        list->Add(std::move(event));
    }
    return list;
}

// The text between <tag> and </tag> of an XML text, found by scanning.
QString ScanElement(const QString& xml, const QString& tag)
{
    // The opening tag must match exactly, so an element with attributes is not found. A missing
    // opening or closing tag gives an empty string. If the opening tag takes 6 characters from 0
    // and the closing one starts at 19, the result is the 19 - 0 - 6 = 13 characters between.
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const qsizetype begin = xml.indexOf(open);
    if (begin < 0)
        return {};
    const qsizetype end = xml.indexOf(QStringLiteral("</") + tag, begin);
    return end < 0 ? QString() : xml.mid(begin + open.size(), end - begin - open.size());
}

// Sessions rebuilt the naive way: open sessions in a list walked for every event.
int NaiveRebuild(const TUserActivityDataList& events)
{
    // Sorts pointers only; the records stay in the caller's list, which must outlive this call.
    std::vector<const TEventDataBase*> sorted;
    sorted.reserve(size_t(events.Count()));
    for (int i = 0; i < events.Count(); ++i)
        sorted.push_back(events.GetItem(i));
    std::sort(sorted.begin(), sorted.end(),
              [](const TEventDataBase* a, const TEventDataBase* b)
              { return a->TimeCreated.Value() < b->TimeCreated.Value(); });
    struct TOpen
    {
        QString Key;
        int Events = 0;
    };
    std::vector<TOpen> open;
    int sessions = 0;
    for (const TEventDataBase* e : sorted)
    {
        const QString key = QString::number(e->SessionID) + u':' + e->User.toLower();
        auto found = std::find_if(open.begin(), open.end(), [&](const TOpen& o) { return o.Key == key; });
        // A logon opens a new entry even if its key is already open. Another event opens one only
        // when no entry has its key.
        if (e->EventID == 21 || found == open.end())
        {
            open.push_back({key, 1});
            ++sessions;
            // push_back may move the vector's storage and invalidate found, so it is set again
            // before the erase below can use it.
            found = open.end() - 1;
        }
        else
            ++found->Events;
        // Only a logoff closes an entry. Entries without one stay in the list and lengthen every
        // later walk.
        if (e->EventID == 23)
            open.erase(found);
    }
    return sessions;
}

std::unique_ptr<TFailedLogonDataList> MakeFailedLogons(int names)
{
    auto list = std::make_unique<TFailedLogonDataList>();
    const uint64_t now = UnixEpochAsFileTime + 1767600000ull * FileTimePerSecond;
    for (int i = 0; i < names; ++i)
    {
        auto record = std::make_unique<TEventDataFailedLogon>();
        record->EventID = 4625;
        record->EventRecordID = i + 1;
        record->TimeCreated = TFileTime::FromValue(now - uint64_t(i) * FileTimePerSecond);
        // No name repeats, so every record adds a user to its address.
        record->User = QStringLiteral("guess%1").arg(i);
        // Spreads the records evenly over 50 addresses: 50,000 names make 1,000 for each, 12,500
        // make 250.
        record->Address = QStringLiteral("203.0.113.%1").arg(i % 50);
        record->Status = 0xC000006D;
        record->SubStatus = 0xC0000064;
        list->Add(std::move(record));
    }
    return list;
}
} // namespace BenchEventLog

static void BM_EventLogReadUserFilter(benchmark::State& state)
{
    using namespace BenchEventLog;
    TFarm& farm = SharedFarm();
    // The reader below gets a server name but no log object, so the simulated log has to be
    // installed before it runs.
    ScopedProvider<IEventLog> installed(&SetEventLogApi, farm.Log);
    for (auto _ : state)
    {
        TUserActivityDataList records;
        // 40 days in seconds, more than the 30 days and one minute that the oldest planned event
        // can lie back.
        TUserActivitiesReader(QStringLiteral("BENCH01"), UserFilter, 40 * 86400, 0).LoadEvents(records, nullptr);
        benchmark::DoNotOptimize(records.Count());
    }
    // Counts the events stored, not those accepted, so the rate compares directly with the naive
    // reader's.
    state.SetItemsProcessed(state.iterations() * FarmEvents);
}
BENCHMARK(BM_EventLogReadUserFilter)->Unit(benchmark::kMillisecond);

static void BM_EventLogReadUserFilterNaive(benchmark::State& state)
{
    using namespace BenchEventLog;
    TFarm& farm = SharedFarm();
    for (auto _ : state)
    {
        std::shared_ptr<IEvtSession> session;
        farm.Log->OpenSession(u"BENCH01", session);
        std::shared_ptr<IEvtResultSet> results;
        // Asks for every event of the channel, newest first; the user is checked only after an
        // event has been rendered.
        farm.Log->Query(session, EvtChannelLocalSessionManager, u"*", EvtQueryChannelPath | EvtQueryReverseDirection,
                        results);
        std::vector<EvtEventHandle> batch;
        int accepted = 0;
        while (results->Next(100, batch, EvtInfinite))
            for (const auto& event : batch)
            {
                std::u16string xml;
                farm.Log->RenderXml(event, xml);
                const QString text = QString::fromStdU16String(xml);
                const QString user = ScanElement(text, QStringLiteral("User"));
                // Compiled inside the loop because that cost is part of this baseline. Moving it
                // out would change what is measured.
                const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(UserFilter),
                                                 QRegularExpression::CaseInsensitiveOption);
                // toInt() gives 0 for missing or unreadable text, so such an event still counts.
                // The comparison makes use of the second scan's result.
                if (pattern.match(user).hasMatch())
                    accepted += ScanElement(text, QStringLiteral("SessionID")).toInt() >= 0 ? 1 : 0;
            }
        benchmark::DoNotOptimize(accepted);
    }
    state.SetItemsProcessed(state.iterations() * FarmEvents);
}
BENCHMARK(BM_EventLogReadUserFilterNaive)->Unit(benchmark::kMillisecond);

static void BM_SessionRebuild(benchmark::State& state)
{
    using namespace BenchEventLog;
    const auto events = MakeEvents(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TSessionBuilder::BuildSessions(*events, QStringLiteral("BENCH01"))->Count());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The count doubles at each step: linear work takes about twice as long each time, quadratic work
// about four times.
BENCHMARK(BM_SessionRebuild)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

static void BM_SessionRebuildNaive(benchmark::State& state)
{
    using namespace BenchEventLog;
    // The same plan as in BM_SessionRebuild, since Plan() depends only on the count.
    const auto events = MakeEvents(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(NaiveRebuild(*events));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SessionRebuildNaive)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

static void BM_FailedLogonAddressUsers(benchmark::State& state)
{
    using namespace BenchEventLog;
    const auto records = MakeFailedLogons(int(state.range(0)));
    for (auto _ : state)
    {
        // A new object for each pass, so no pass starts with the user sets of the one before.
        TFailedLogonAnalytics analytics;
        analytics.Calculate(*records, Now() - 1, Now());
        benchmark::DoNotOptimize(analytics.TopSourceAddresses.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FailedLogonAddressUsers)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The user text of each address grown by scanning it for the name first, as a string.
static void BM_FailedLogonAddressUsersNaive(benchmark::State& state)
{
    using namespace BenchEventLog;
    const auto records = MakeFailedLogons(int(state.range(0)));
    for (auto _ : state)
    {
        QHash<QString, QString> usersOf;
        for (int i = 0; i < records->Count(); ++i)
        {
            const TEventDataBase& r = *records->GetItem(i);
            // A new address gets an empty text here. The reference is used only until the next
            // lookup, which may rehash the table.
            QString& text = usersOf[r.Address];
            // Splitting compares whole names; a plain substring search would find guess1 inside
            // guess10. The text is split again for every record, so an address with 1,000 names
            // goes through about 500,000 parts.
            if (!text.split(QStringLiteral(", ")).contains(r.User))
                text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + r.User;
        }
        benchmark::DoNotOptimize(usersOf.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FailedLogonAddressUsersNaive)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
