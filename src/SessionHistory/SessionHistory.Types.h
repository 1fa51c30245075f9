// The user sessions rebuilt from a host's session events, the list that owns them, and the totals
// over such a list.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.DateTime.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TUserActivityDataList;

enum class TSessionState : uint8_t
{
    ssActive = 0,
    ssDisconnected = 1,
    ssCompleted = 2,
    ssPartial = 3
};

// "Active", "Disconnected", "Completed", "Partial"; "Unknown" for any other value.
QString SessionStateName(TSessionState state);
// The same, translated.
QString SessionStateDisplayName(TSessionState state);

// One event that belongs to a session.
struct TSessionEvent
{
    uint16_t EventID = 0;
    TDateTime TimeCreated = 0; // local
    int64_t EventRecordID = 0;
    QString Address;

    QString GetEventDisplayName() const;
};

struct TSessionRecord
{
    QString Server;
    QString User; // as the session's first event spelled it
    uint32_t SessionID = 0;
    TSessionState State = TSessionState::ssActive;
    TDateTime LogonTime = 0;  // 0: no logon seen
    TDateTime LogoffTime = 0; // 0: not ended
    QString ClientAddress;
    TDateTime Duration = 0;       // days
    TDateTime ActiveDuration = 0; // days connected
    int32_t DisconnectCount = 0;
    std::vector<TSessionEvent> Events;

    void Clear() { *this = TSessionRecord(); }
    bool IsActive() const { return State == TSessionState::ssActive || State == TSessionState::ssDisconnected; }
    bool IsCompleted() const { return State == TSessionState::ssCompleted; }
};
using PSessionRecord = TSessionRecord*;

// Owns its records, in the order they were added.
class TSessionRecordList
{
public:
    // A new cleared record at the end; the caller fills it in place.
    PSessionRecord Add();
    void Clear() { FItems.clear(); }
    int32_t Count() const { return int32_t(FItems.size()); }
    // Raises EArgumentOutOfRangeException outside 0..Count-1.
    PSessionRecord GetItem(int32_t Index) const;

private:
    std::vector<std::unique_ptr<TSessionRecord>> FItems;
};

struct TSessionSummary
{
    int32_t TotalSessions = 0;
    int32_t UniqueUsers = 0;
    int32_t CompletedSessions = 0;
    int32_t ActiveSessions = 0;
    int32_t DisconnectedSessions = 0;
    TDateTime AvgDuration = 0;
    TDateTime TotalActiveDuration = 0;

    void Calculate(const TSessionRecordList& list);
};

// Fills a list with the user-activity events of one host and period.
class ISessionEventLoader
{
public:
    virtual ~ISessionEventLoader() = default;
    virtual void LoadEvents(TUserActivityDataList& events, const std::shared_ptr<ICancellationToken>& token) = 0;
};
