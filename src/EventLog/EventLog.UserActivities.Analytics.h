// The figures of a server's Remote Desktop session events: events by hour, weekday and day, counts per
// event type, and the users and client addresses with the most events.
#pragma once

#include "EventLog.Types.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

struct TUserActivityUserStat
{
    QString User; // lower case
    int32_t EventCount = 0;
    int32_t LogonCount = 0;
    int32_t DisconnectCount = 0;
};

struct TClientIPStat
{
    QString Address;
    int32_t SessionCount = 0; // events that carried the address
    QString Users;            // the names seen with the address, in the order first seen, joined with ", "
};

struct TUserActivitySummary
{
    int32_t TotalEvents = 0;
    int32_t UniqueUsers = 0;
    int32_t LogonCount = 0;
    int32_t LogoffCount = 0;
    int32_t DisconnectCount = 0;
    int32_t ReconnectCount = 0;

    void Calculate(const TUserActivityDataList& AEvents);
};

constexpr int32_t UserActivityTopCount = 20;

// The type index of a session event id (0 logon, 1 logoff, 2 disconnect, 3 reconnect), -1 for another.
int UserActivityTypeIndex(uint16_t eventId);

struct TUserActivityAnalytics
{
    std::array<int32_t, 24> Hourly{};
    QStringList DailyLabels; // "yyyy-mm-dd", one per day of the period
    std::vector<int32_t> DailyValues;
    std::array<int32_t, 7> DOW{}; // Monday = 0
    std::vector<TUserActivityUserStat> UserStats;
    std::vector<TClientIPStat> ClientIPs;
    std::array<int32_t, 4> EventTypeCounts{};

    // Rankings hold the most frequent entries first (equal counts in the order first met).
    void Calculate(const TUserActivityDataList& AEvents, TDateTime ADateFrom, TDateTime ADateTo);
};
