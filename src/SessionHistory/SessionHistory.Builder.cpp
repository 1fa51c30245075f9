/*
 * Rebuilds sessions from a list of logon, logoff, disconnect and reconnect events that may arrive
 * in any order. The events are sorted by time and walked once, with a hash of open sessions keyed
 * by session ID and user. Each record enters the result list when its session is first seen; later
 * events update it through the pointer in its state, and connected time is summed stretch by
 * stretch. A logoff or a new logon under the same key closes the session, and what is still open
 * at the end is measured up to the current time.
 */
#include "SessionHistory.Builder.h"

#include "Common.AsciiText.h"
#include "Common.TimeUtils.h"
#include "EventLog.Types.h"
#include "Logging.Logger.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace SessionHistoryBuilder
{
// The builder's bookkeeping for one open session.
struct TSessionBuildState
{
    // Points to a record created by the result list; dropping the state leaves that record in the
    // list.
    PSessionRecord Session = nullptr;
    bool IsDisconnected = false;
    TDateTime LastDisconnectTime = 0;
    TDateTime LastActiveTime = 0; // start of the current connected stretch
    // Holds finished connected stretches only; the running one is added when it ends.
    TDateTime AccumulatedActive = 0;
};

void AddSessionEvent(TSessionRecord& record, const TEventDataBase& event, TDateTime t)
{
    record.Events.push_back(TSessionEvent{event.EventID, t, event.EventRecordID, event.Address});
}

TDateTime DurationUpTo(const TSessionRecord& record, TDateTime end)
{
    // Without a seen logon the first recorded event serves as the start, so the result covers only
    // the observed part.
    if (record.LogonTime > 0)
        return end - record.LogonTime;
    if (!record.Events.empty())
        return end - record.Events.front().TimeCreated;
    return 0;
}

// A session without a logoff at the end of the events: measured up to now.
void CloseOpenSession(TSessionBuildState& state, TDateTime now)
{
    TSessionRecord& record = *state.Session;
    if (state.IsDisconnected)
    {
        record.State = TSessionState::ssDisconnected;
        // Active time stopped at the disconnect, while Duration below still runs up to now.
        record.ActiveDuration = state.AccumulatedActive;
    }
    else
    {
        record.State = TSessionState::ssActive;
        record.ActiveDuration = state.AccumulatedActive + (now - state.LastActiveTime);
    }
    record.Duration = DurationUpTo(record, now);
    // The value 0 marks the session as still running; CalcConcurrent then counts it until now.
    record.LogoffTime = 0;
}

// A session whose key logs on again before it logged off: it ended when the new logon came, and
// we never saw how, so it counts as partial.
void CloseSupersededSession(TSessionBuildState& state, TDateTime t)
{
    TSessionRecord& record = *state.Session;
    // A disconnected session had its last stretch added at the disconnect, so adding here would
    // count it twice.
    if (!state.IsDisconnected)
        state.AccumulatedActive += t - state.LastActiveTime;
    record.State = TSessionState::ssPartial;
    record.ActiveDuration = state.AccumulatedActive;
    record.Duration = DurationUpTo(record, t);
    record.LogoffTime = t;
}

TSessionBuildState& StartRecord(QHash<QString, TSessionBuildState>& open, const QString& key, TSessionRecordList& list,
                                const QString& server, const TEventDataBase& event)
{
    PSessionRecord record = list.Add();
    record->Server = server;
    record->User = event.User;
    record->SessionID = event.SessionID;
    // The returned reference points into the hash and may become invalid at the next insertion, so
    // it is used only within one pass of the event loop.
    TSessionBuildState& state = open[key];
    state = TSessionBuildState();
    state.Session = record;
    return state;
}
} // namespace SessionHistoryBuilder

using namespace SessionHistoryBuilder;

QString SessionKey(uint32_t sessionId, const QString& user)
{
    // ID 3 with user "Admin" gives "3:admin". The user is part of the key so that the same ID
    // under another name is a separate session.
    return QString::number(sessionId) + u':' + LowerAscii(user);
}

bool IsLogonEvent(uint16_t eventId)
{
    return eventId == 21 || eventId == 1101;
}

bool IsLogoffEvent(uint16_t eventId)
{
    return eventId == 23 || eventId == 1103;
}

bool IsDisconnectEvent(uint16_t eventId)
{
    return eventId == 24 || eventId == 1104;
}

bool IsReconnectEvent(uint16_t eventId)
{
    return eventId == 25 || eventId == 1105;
}

std::unique_ptr<TSessionRecordList> TSessionBuilder::BuildSessions(const TUserActivityDataList& AEvents,
                                                                   const QString& AServer)
{
    auto list = std::make_unique<TSessionRecordList>();
    const int32_t n = AEvents.Count();
    if (n == 0)
        return list;

    std::vector<const TEventDataBase*> events(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        events[size_t(i)] = AEvents.GetItem(i);
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes, not events, leaving the input untouched. Time order is what makes the stretch
    // lengths below come out non-negative. Since std::sort is not stable, equal times fall back to
    // the record ID and then to the input position, so the same input gives the same result.
    std::sort(order.begin(), order.end(),
              [&](int32_t a, int32_t b)
              {
                  const TEventDataBase& x = *events[size_t(a)];
                  const TEventDataBase& y = *events[size_t(b)];
                  const uint64_t tx = x.TimeCreated.Value();
                  const uint64_t ty = y.TimeCreated.Value();
                  if (tx != ty)
                      return tx < ty;
                  if (x.EventRecordID != y.EventRecordID)
                      return x.EventRecordID < y.EventRecordID;
                  return a < b;
              });

    // One reading of the clock and the zone for the whole rebuild; every time keeps its own offset.
    const TLocalTimeConversion conversion;
    const TDateTime now = conversion.Now();
    QHash<QString, TSessionBuildState> open;
    open.reserve(qsizetype(std::min<int32_t>(n, 4096)));
    for (const int32_t index : order)
    {
        const TEventDataBase& event = *events[size_t(index)];
        if (!event.IsValid())
            continue;
        const uint16_t id = event.EventID;
        // Must come before any state is touched: an unrelated event would otherwise open a
        // session, and the last branch below takes whatever remains to be a logoff.
        if (!IsLogonEvent(id) && !IsLogoffEvent(id) && !IsDisconnectEvent(id) && !IsReconnectEvent(id))
            continue;
        const uint64_t raw = event.TimeCreated.Value();
        // The raw value is converted directly only if both 32-bit halves are non-zero and it fits
        // a signed 64-bit integer; otherwise the event's own conversion is used.
        const TDateTime t = (raw >> 32) != 0 && (raw & 0xFFFFFFFFu) != 0 && raw <= uint64_t(INT64_MAX)
                                ? conversion.FromFileTime(int64_t(raw))
                                : event.GetTimeCreatedAsDateTime();
        const QString key = SessionKey(event.SessionID, event.User);
        auto found = open.find(key);

        if (IsLogonEvent(id))
        {
            if (found != open.end())
            {
                // Closed and erased before StartRecord, whose insertion could invalidate the
                // iterator.
                CloseSupersededSession(*found, t);
                open.erase(found);
            }
            TSessionBuildState& state = StartRecord(open, key, *list, AServer, event);
            state.Session->LogonTime = t;
            state.Session->ClientAddress = event.Address;
            state.Session->State = TSessionState::ssActive;
            state.LastActiveTime = t;
            AddSessionEvent(*state.Session, event, t);
            continue;
        }

        TSessionBuildState* state = found != open.end() ? &*found : nullptr;
        if (!state)
        {
            // A session first seen through this event: it began before the events we have.
            state = &StartRecord(open, key, *list, AServer, event);
            state->Session->State = TSessionState::ssPartial;
            // A reconnect implies the session was disconnected until now, so no active time is
            // added for the stretch before it.
            if (IsReconnectEvent(id))
                state->IsDisconnected = true;
            else
            {
                state->Session->ClientAddress = event.Address;
                // Starting the stretch at this event makes its length 0. Left at 0, the start
                // would make the sum below add the whole day count since 1899.
                state->LastActiveTime = t;
            }
        }
        TSessionRecord& record = *state->Session;
        if (IsDisconnectEvent(id))
        {
            // A repeated disconnect adds no active time but still raises DisconnectCount.
            if (!state->IsDisconnected)
                state->AccumulatedActive += t - state->LastActiveTime;
            state->IsDisconnected = true;
            state->LastDisconnectTime = t;
            record.State = TSessionState::ssDisconnected;
            ++record.DisconnectCount;
            AddSessionEvent(record, event, t);
        }
        else if (IsReconnectEvent(id))
        {
            // A reconnect without a disconnect before it still ends a connected stretch.
            if (!state->IsDisconnected)
                state->AccumulatedActive += t - state->LastActiveTime;
            state->IsDisconnected = false;
            state->LastActiveTime = t;
            record.State = TSessionState::ssActive;
            // An event without an address keeps the last known one.
            if (!event.Address.isEmpty())
                record.ClientAddress = event.Address;
            AddSessionEvent(record, event, t);
        }
        else // logoff
        {
            // Logon at 9:00, disconnect at 10:00, reconnect at 11:00 and logoff at 12:30 give 1 +
            // 1.5 = 2.5 active hours in a Duration of 3.5.
            if (!state->IsDisconnected)
                state->AccumulatedActive += t - state->LastActiveTime;
            record.LogoffTime = t;
            record.State = TSessionState::ssCompleted;
            record.ActiveDuration = state->AccumulatedActive;
            record.Duration = DurationUpTo(record, t);
            AddSessionEvent(record, event, t);
            // Comes last because state points into the hash entry removed here; record belongs to
            // the list and is unaffected.
            open.remove(key);
        }
    }
    // The hash's order is arbitrary but doesn't matter, as the records already have their places
    // in the list.
    for (TSessionBuildState& state : open)
        CloseOpenSession(state, now);

    LogDebug(QStringLiteral("SessionHistory"), QStringLiteral("Built %d sessions from %d events for server %s"),
             {list->Count(), n, AServer});
    return list;
}
