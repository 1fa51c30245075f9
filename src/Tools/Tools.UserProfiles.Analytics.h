// The figures behind the user-profile report: counts and sizes of a profile list, and its distribution
// over profile types, size bands and inactivity thresholds.
#pragma once

#include "Common.DateTime.h"
#include "Tools.UserProfiles.Types.h"

#include <array>
#include <cstdint>

struct TUserProfileSummary
{
    int32_t TotalProfiles = 0;
    int32_t LoadedCount = 0;
    int32_t LocalCount = 0;
    int32_t RoamingCount = 0;
    int32_t TemporaryCount = 0;
    int32_t MandatoryCount = 0;
    int32_t CorruptedCount = 0;
    int64_t TotalSizeBytes = 0;
    int64_t AvgSizeBytes = 0; // integer division; 0 without profiles

    void Reset() { *this = TUserProfileSummary(); }
    // The counters of the list, and the average size.
    void Fill(const TUserProfileCollection& profiles);
};

constexpr int UserProfileBandCount = 5;
using TUserProfileBands = std::array<int32_t, UserProfileBandCount>;

// Upper bounds (exclusive) of the first four size bands; the fifth holds the rest.
inline constexpr std::array<int64_t, 4> ProfileSizeBandLimits = {52428800LL, 209715200LL, 1073741824LL, 5368709120LL};
// Idle days from which a profile counts in each inactivity band; the bands are cumulative.
inline constexpr std::array<int32_t, UserProfileBandCount> ProfileInactivityThresholds = {30, 60, 90, 180, 365};

struct TUserProfileAnalytics
{
    TUserProfileBands TypeDistribution{}; // local, roaming, temporary, mandatory, corrupted
    TUserProfileBands SizeHistogram{};    // < 50 MB, < 200 MB, < 1 GB, < 5 GB, more
    TUserProfileBands InactivityDays{};   // idle 30, 60, 90, 180, 365 days or more

    // Against the current local time.
    void Calculate(const TUserProfileCollection& profiles);
    void CalculateAt(const TUserProfileCollection& profiles, TDateTime now);
};
