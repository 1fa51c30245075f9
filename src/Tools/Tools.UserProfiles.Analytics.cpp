/*
 * Turns a profile list into the figures of a report. The summary takes over the collection's own
 * counters and derives the average size, while the analytics walks the profiles once and counts
 * them by type, size and idle time. Calculate only supplies the current time to CalculateAt, so a
 * caller that passes a fixed time gets repeatable bands.
 */
#include "Tools.UserProfiles.Analytics.h"

#include <cmath>

void TUserProfileSummary::Fill(const TUserProfileCollection& profiles)
{
    const TUserProfileCollectionStats stats = profiles.Stats();
    TotalProfiles = stats.TotalCount;
    LoadedCount = stats.LoadedCount;
    LocalCount = stats.LocalCount;
    RoamingCount = stats.RoamingCount;
    TemporaryCount = stats.TemporaryCount;
    MandatoryCount = stats.MandatoryCount;
    CorruptedCount = stats.CorruptedCount;
    TotalSizeBytes = stats.TotalSize;
    AvgSizeBytes = TotalProfiles > 0 ? TotalSizeBytes / TotalProfiles : 0;
}

void TUserProfileAnalytics::Calculate(const TUserProfileCollection& profiles)
{
    CalculateAt(profiles, Now());
}

void TUserProfileAnalytics::CalculateAt(const TUserProfileCollection& profiles, TDateTime now)
{
    // Cleared first, so that a repeated call does not add to the old counts.
    TypeDistribution.fill(0);
    SizeHistogram.fill(0);
    InactivityDays.fill(0);
    for (const auto& profile : profiles)
    {
        const TUserProfileStatusFlags flags = profile->StatusFlags();
        // A profile with several flags counts in each of their bands.
        if (flags.IsEmpty())
            ++TypeDistribution[0];
        if (flags.Has(TUserProfileStatusFlag::upsfRoaming))
            ++TypeDistribution[1];
        if (flags.Has(TUserProfileStatusFlag::upsfTemporary))
            ++TypeDistribution[2];
        if (flags.Has(TUserProfileStatusFlag::upsfMandatory))
            ++TypeDistribution[3];
        if (flags.Has(TUserProfileStatusFlag::upsfCorrupted))
            ++TypeDistribution[4];

        // Exactly 52428800 bytes passes the first limit and counts in band 1; a size past all four
        // limits ends in band 4.
        size_t band = 0;
        while (band < ProfileSizeBandLimits.size() && profile->Size() >= ProfileSizeBandLimits[band])
            ++band;
        ++SizeHistogram[band];

        if (profile->LastUseTime() > 0)
        {
            // Whole days, counted in milliseconds so that exactly 30 days is not read as 29.999...
            const int64_t idleMs = std::llround((now - profile->LastUseTime()) * 86400000.0);
            // 95 idle days reach 30, 60 and 90, so the first three bands go up.
            const int64_t idle = idleMs / 86400000;
            for (int i = 0; i < UserProfileBandCount; ++i)
                if (idle >= ProfileInactivityThresholds[size_t(i)])
                    ++InactivityDays[size_t(i)];
        }
    }
}
