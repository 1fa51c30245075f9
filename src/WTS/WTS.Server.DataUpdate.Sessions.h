// The first collection group of a refresh: the sessions of a server and the user sessions among
// them, with their extended information and client details.
//
// Owned by one TWTSDataUpdate and used only by the thread that runs its refresh (a scheduler
// worker), under the collector's refresh lock; the records are read after the refresh by the same
// worker, which copies them into the snapshot for the main thread.
#pragma once

#include "WTS.Types.h"

#include <QString>

#include <array>
#include <functional>
#include <vector>

class TWTSSessionGroup
{
public:
    explicit TWTSSessionGroup(const QString& serverName) : FServerName(serverName) {}

    // Enumerates the sessions, reads their extended information, makes the user sessions and reads
    // their client details; checkCancelled runs between the steps. Throws EWTSApiError when the
    // enumeration fails. The records are updated in place: a text that did not change keeps its string.
    void Collect(platform::WtsHandle server, const TLocalTimeConversion& times,
                 const std::function<void()>& checkCancelled);
    // Drops the records, as for a refresh whose group did not collect them.
    void Clear();
    // The per-session statistics (processes, memory, CPU, counters) copied to the user sessions.
    void CopyStatsToUsers();

    TWTSSessionMap& Sessions() { return FSessions; }
    const TWTSSessionMap& Sessions() const { return FSessions; }
    const TWTSUserMap& Users() const { return FUsers; }

private:
    void EnumerateSessions(platform::WtsHandle server);
    void QuerySessionInfoEx(platform::WtsHandle server, const TLocalTimeConversion& times);
    void BuildUsers();
    void QueryClientInfo(platform::WtsHandle server);
    // The translated text of a connect state, made once per refresh and shared by its sessions.
    const QString& StateText(TWTSConnectState state);

    QString FServerName;
    TWTSSessionMap FSessions;
    TWTSUserMap FUsers;
    // The state texts of this refresh: the states the system defines, then one for any other value.
    static constexpr size_t KnownStates = 10;
    std::array<QString, KnownStates + 1> FStateTexts;
    std::array<bool, KnownStates + 1> FStateTextMade{};
};
