// The figures of one host's session list: logons by hour, weekday and day, per-user and per-address
// statistics, concurrency over time, durations and disconnects.
#pragma once

#include "SessionHistory.Types.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

using THourlyCount = std::array<int32_t, 24>;
using TDayOfWeekCount = std::array<int32_t, 7>; // Monday = 0 .. Sunday = 6

struct TDailyBucket
{
    TDateTime Date = 0; // local midnight
    int32_t Count = 0;
};

struct TUserStats
{
    QString User;
    int32_t SessionCount = 0;
    TDateTime TotalDuration = 0;
    TDateTime TotalActiveDuration = 0;
    TDateTime AvgDuration = 0;
    int32_t DisconnectCount = 0;
    QString ClientAddresses;
    double Efficiency = 0; // active share of the total duration, 0..1
};

struct TConcurrentPoint
{
    TDateTime Time = 0;
    int32_t Count = 0;
};

struct TDurationStats
{
    TDateTime MinDuration = 0;
    TDateTime MaxDuration = 0;
    TDateTime MedianDuration = 0;
    TDateTime P95Duration = 0;
    TDateTime AvgDuration = 0;
    int32_t CompletedCount = 0;
    QString MinUser;
    QString MaxUser;
};

struct TDurationBucket
{
    QString LabelText;
    int32_t Count = 0;
};

struct TDisconnectStats
{
    int32_t TotalDisconnects = 0;
    int32_t SessionsWithDisconnects = 0;
    int32_t SessionsWithoutDisconnects = 0;
    double AvgDisconnectsPerSession = 0;
    TDateTime AvgDisconnectDuration = 0;
};

struct TClientIPStats
{
    QString Address;
    int32_t SessionCount = 0;
    int32_t UserCount = 0;
    QString Users;
};

struct TStateDistribution
{
    int32_t Active = 0;
    int32_t Disconnected = 0;
    int32_t Completed = 0;
    int32_t Partial = 0;
};

struct THourlyConcurrent
{
    std::array<double, 24> AvgConcurrent{};
    std::array<int32_t, 24> MaxConcurrent{};
};

// At most this many daily buckets.
constexpr int32_t MaxDailyBuckets = 366;

// The 95th-percentile index of n ascending values: n x 0.95 rounded half to even, at most n - 1.
int32_t Percentile95Index(int32_t n);

struct TSessionAnalytics
{
    THourlyCount HourlyDistribution{};
    std::vector<TDailyBucket> DailyBuckets;
    std::vector<TUserStats> UserStats;
    std::vector<TConcurrentPoint> ConcurrentTimeline;
    int32_t PeakConcurrent = 0;
    TDateTime PeakConcurrentTime = 0;
    TDayOfWeekCount DayOfWeekDistribution{};
    TDurationStats DurationStats;
    std::vector<TDurationBucket> DurationHistogram;
    TDisconnectStats DisconnectStats;
    std::vector<TClientIPStats> ClientIPStats;
    TStateDistribution StateDistribution;
    double AvgConcurrent = 0;
    int32_t P95Concurrent = 0;
    THourlyConcurrent HourlyConcurrent;

    // All figures of the list; DateFrom and DateTo (local) place the daily buckets. Clear first.
    void Calculate(const TSessionRecordList& List, TDateTime DateFrom, TDateTime DateTo);
    void Clear() { *this = TSessionAnalytics(); }

    void CalcHourly(const TSessionRecordList& List);
    void CalcDayOfWeek(const TSessionRecordList& List);
    // One bucket per calendar day from DateFrom's day to DateTo's day (at most 366).
    void CalcDaily(const TSessionRecordList& List, TDateTime DateFrom, TDateTime DateTo);
    void CalcUserStats(const TSessionRecordList& List);
    void CalcConcurrent(const TSessionRecordList& List);
    void CalcConcurrentStats();
    void CalcDurationStats(const TSessionRecordList& List);
    void CalcDurationHistogram(const TSessionRecordList& List);
    void CalcDisconnectStats(const TSessionRecordList& List);
    void CalcClientIPStats(const TSessionRecordList& List);
    void CalcStateDistribution(const TSessionRecordList& List);
};
