// The figures of a server's failed logons: attempts by hour, weekday and day, and the most frequent
// failure reasons, targeted users and source addresses.
#pragma once

#include "EventLog.Types.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

struct TFailureReasonStat
{
    QString Reason;
    int32_t Count = 0;
};

struct TTargetedUserStat
{
    QString User; // lower case
    int32_t AttemptCount = 0;
};

struct TSourceAddressStat
{
    QString Address;
    int32_t AttemptCount = 0;
    QString TargetedUsers; // the names tried from the address, in the order first tried, joined with ", "
};

struct TFailedLogonSummary
{
    int32_t TotalAttempts = 0;
    int32_t UniqueUsers = 0;
    int32_t UniqueAddresses = 0;
    int32_t UniqueFailureReasons = 0;

    void Calculate(const TFailedLogonDataList& AEvents);
};

// At most this many entries in each ranking, and days in the daily counts.
constexpr int32_t FailedLogonTopCount = 20;
constexpr int32_t FailedLogonMaxDays = 366;

struct TFailedLogonAnalytics
{
    std::array<int32_t, 24> Hourly{};
    QStringList DailyLabels; // "yyyy-mm-dd", one per calendar day of the period
    std::vector<int32_t> DailyValues;
    std::array<int32_t, 7> DOW{}; // Monday = 0
    std::vector<TFailureReasonStat> FailureReasons;
    std::vector<TTargetedUserStat> TopTargetedUsers;
    std::vector<TSourceAddressStat> TopSourceAddresses;

    // Rankings hold the most frequent entries first (equal counts in the order first met).
    void Calculate(const TFailedLogonDataList& AEvents, TDateTime ADateFrom, TDateTime ADateTo);
};
