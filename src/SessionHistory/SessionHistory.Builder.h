// Rebuilds user sessions from a host's logon, logoff, disconnect and reconnect events.
#pragma once

#include "SessionHistory.Types.h"

#include <QString>

#include <cstdint>
#include <memory>

class TUserActivityDataList;

class TSessionBuilder
{
public:
    // The sessions of the events (read, never changed), in the order of each session's first event.
    // Events are taken in time order whatever order they come in (events of the same moment by
    // record number). A session still open at the end is measured up to now.
    static std::unique_ptr<TSessionRecordList> BuildSessions(const TUserActivityDataList& AEvents,
                                                             const QString& AServer);
};

// "<session id>:<user with A-Z lowered>": the key of one session while it is open.
QString SessionKey(uint32_t sessionId, const QString& user);
bool IsLogonEvent(uint16_t eventId);
bool IsLogoffEvent(uint16_t eventId);
bool IsDisconnectEvent(uint16_t eventId);
bool IsReconnectEvent(uint16_t eventId);
