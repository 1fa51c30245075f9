/*
 * Collects the sessions of one server and the user sessions among them into two maps that stay
 * from one refresh to the next. Collect enumerates the sessions, adds their extended information,
 * derives the users from the sessions with a user name and then asks for the users' client
 * details. Every step builds on what the one before left in the maps, so their order is fixed.
 * CopyStatsToUsers is a separate, later call, for when the per-session totals have been computed.
 */
#include "WTS.Server.DataUpdate.Sessions.h"

#include "Common.SidCache.h"
#include "Logging.Logger.h"
#include "WTS.Server.DataUpdate.Internal.h"

void TWTSSessionGroup::Collect(platform::WtsHandle server, const TLocalTimeConversion& times,
                               const std::function<void()>& checkCancelled)
{
    // The language may change between refreshes: the state texts are made anew for each.
    FStateTextMade.fill(false);
    EnumerateSessions(server);
    checkCancelled();
    QuerySessionInfoEx(server, times);
    checkCancelled();
    // AssignSession takes a session as it stands at this moment, so the users are made after the
    // extended information is in.
    BuildUsers();
    checkCancelled();
    QueryClientInfo(server);
}

void TWTSSessionGroup::Clear()
{
    FSessions.clear();
    FUsers.clear();
}

void TWTSSessionGroup::CopyStatsToUsers()
{
    // Both maps are ordered by session id and every user has its session: one pass along both.
    auto session = FSessions.begin();
    for (auto& [id, user] : FUsers)
    {
        // The iterator never moves back: with sessions 0, 1, 5 and users 1, 5, it passes 0 to
        // reach user 1, then 1 to reach user 5.
        while (session != FSessions.end() && session->first < id)
            ++session;
        if (session == FSessions.end())
            break;
        if (session->first == id)
            user.UpdateStatsFromSession(session->second);
    }
}

const QString& TWTSSessionGroup::StateText(TWTSConnectState state)
{
    // Values from 10 upwards share the last slot, so an unexpected state cannot index past the
    // arrays.
    const size_t slot = std::min<size_t>(state, KnownStates);
    if (!FStateTextMade[slot])
    {
        FStateTexts[slot] = ConnectStateToDisplayText(state);
        FStateTextMade[slot] = true;
    }
    return FStateTexts[slot];
}

void TWTSSessionGroup::EnumerateSessions(platform::WtsHandle server)
{
    // The facet fills the array anew. The array of the refresh thread's last enumeration serves again, so
    // that its memory is kept once a thread, not once a server.
    thread_local std::vector<platform::WtsSessionInfo1> sessions;
    // A failure leaves here by exception before the merge, with FSessions untouched.
    if (!platform::WtsApi()->EnumerateSessionsEx(server, sessions))
        WTSDataUpdate::RaiseApiError("Couldn't enumerate sessions (0x%.8x): %s", platform::GetLastError());
    auto idOf = [](const platform::WtsSessionInfo1& info) { return info.SessionId; };
    WTSDataUpdate::SortByKey(sessions, idOf);
    WTSDataUpdate::MergeRecords(FSessions, sessions, idOf,
                                [this](TWTSSessionData& session, const platform::WtsSessionInfo1& info)
                                { session.Assign(info, StateText(info.State)); });
    if (sessions.empty())
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] No sessions found"), {FServerName});
    else
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Enumerated %d sessions"),
                 {FServerName, int(sessions.size())});
}

void TWTSSessionGroup::QuerySessionInfoEx(platform::WtsHandle server, const TLocalTimeConversion& times)
{
    auto api = platform::WtsApi();
    platform::WtsInfoExLevel1 info;
    // A session whose query fails is passed over; the group still succeeds.
    for (auto& [id, session] : FSessions)
        if (api->QuerySessionInfoEx(server, id, info))
            session.UpdateSessionInfoEx(info, times);
    LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Extended session information collected"), {FServerName});
}

void TWTSSessionGroup::BuildUsers()
{
    WTSDataUpdate::MergeRecords(
        FUsers, FSessions, [](const auto& entry) { return entry.first; },
        [](TWTSUserData& user, const auto& entry) { user.AssignSession(entry.second); },
        [](const auto& entry) { return !entry.second.UserName.isEmpty(); });
    LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Found %d users"), {FServerName, int(FUsers.size())});
}

void TWTSSessionGroup::QueryClientInfo(platform::WtsHandle server)
{
    auto api = platform::WtsApi();
    platform::WtsClientInfo client;
    // User records outlive a refresh, so a failed query clears the client details; otherwise those
    // of an earlier refresh would remain.
    for (auto& [id, user] : FUsers)
        if (api->QueryClientInfo(server, id, client))
            user.UpdateClientInfo(client);
        else
            user.ClearClientInfo();
}
