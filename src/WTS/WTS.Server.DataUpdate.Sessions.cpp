// Group 1 of a refresh: the sessions and their users.
#include "WTS.Server.DataUpdate.h"

#include "Logging.Logger.h"
#include "WTS.Server.DataUpdate.Internal.h"

void TWTSDataUpdate::EnumerateServerSessions()
{
    // The facet fills the array anew; its memory serves again.
    std::vector<platform::WtsSessionInfo1>& sessions = FSessionBuffer;
    if (!platform::WtsApi()->EnumerateSessionsEx(FServerHandle, sessions))
        WTSDataUpdate::RaiseApiError("Couldn't enumerate sessions (0x%.8x): %s", platform::GetLastError());
    auto idOf = [](const platform::WtsSessionInfo1& info) { return info.SessionId; };
    WTSDataUpdate::SortByKey(sessions, idOf);
    WTSDataUpdate::MergeRecords(FSessions, sessions, idOf,
                                [](TWTSSessionData& session, const platform::WtsSessionInfo1& info)
                                { session.Assign(info); });
    if (sessions.empty())
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] No sessions found"), {FServerName});
    else
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Enumerated %d sessions"),
                 {FServerName, int(sessions.size())});
}

void TWTSDataUpdate::QuerySessionInfoEx()
{
    auto api = platform::WtsApi();
    if (!FTimes)
        FTimes = std::make_unique<TLocalTimeConversion>();
    platform::WtsInfoExLevel1 info;
    for (auto& [id, session] : FSessions)
        if (api->QuerySessionInfoEx(FServerHandle, id, info))
            session.UpdateSessionInfoEx(info, *FTimes);
    LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Extended session information collected"), {FServerName});
}

void TWTSDataUpdate::BuildUsers()
{
    WTSDataUpdate::MergeRecords(
        FUsers, FSessions, [](const auto& entry) { return entry.first; },
        [](TWTSUserData& user, const auto& entry) { user.AssignSession(entry.second); },
        [](const auto& entry) { return !entry.second.UserName.isEmpty(); });
    LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Found %d users"), {FServerName, int(FUsers.size())});
}

void TWTSDataUpdate::QueryClientInfo()
{
    auto api = platform::WtsApi();
    platform::WtsClientInfo client;
    for (auto& [id, user] : FUsers)
        if (api->QueryClientInfo(FServerHandle, id, client))
            user.UpdateClientInfo(client);
        else
            user.ClearClientInfo();
}

