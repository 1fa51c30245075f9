// The user-profile model: status flags and health with their texts, sizes, the inactivity cut-off, the
// type filter, the list's counters and the column table.
#include "Common.FormatUtils.h"
#include "Tools.UserProfiles.Types.h"

#include <QDateTime>

#include <gtest/gtest.h>

using F = TUserProfileStatusFlag;

// Status numbers are bit sets: 3 is 1 + 2 and reads as Temporary plus Roaming, 10 is 2 + 8 and
// reads as Roaming plus Corrupted. The texts follow the order of the bits, joined by a comma and a
// space.
TEST(UserProfileModel, FlagsHealthAndTexts)
{
    EXPECT_EQ(StatusFlagsToText(StatusFlagsFromInt(3)), QStringLiteral("Temporary, Roaming"));
    // The value 16 lies above the four known bits, so it is masked away. The empty set that
    // remains is not an error: it reads as Local.
    EXPECT_TRUE(StatusFlagsFromInt(16).IsEmpty());
    EXPECT_EQ(StatusFlagsToText(StatusFlagsFromInt(16)), QStringLiteral("Local"));
    EXPECT_EQ(StatusFlagsToText(StatusFlagsFromInt(10)), QStringLiteral("Roaming, Corrupted"));
    // Minus one has every bit set, and the mask leaves 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(StatusFlagsFromInt(-1).Bits, 15);
    // Numbers with no health status of their own become the unknown one, whose text is empty, so a
    // list cell stays blank instead of showing a wrong state.
    for (int value : {7, -5, 4})
    {
        EXPECT_EQ(HealthStatusFromInt(value), TUserProfileHealthStatus::uphsUnknown) << value;
        EXPECT_TRUE(HealthStatusToText(HealthStatusFromInt(value)).isEmpty());
    }
    EXPECT_EQ(HealthStatusToText(HealthStatusFromInt(3)), QStringLiteral("Not Applicable"));

    TUserProfile profile(QStringLiteral("RDS-A"));
    // A new profile carries -1 as its index, which cannot be mistaken for a position in a list.
    EXPECT_EQ(profile.Index(), -1);
    EXPECT_EQ(profile.HealthStatus(), TUserProfileHealthStatus::uphsUnknown);
    // The display name falls back to the SID while there is no user name, and the name takes over
    // once it is set.
    profile.SetSID(QStringLiteral("S-1-5-21-1-2-3-1001"));
    EXPECT_EQ(profile.GetDisplayName(), QStringLiteral("S-1-5-21-1-2-3-1001"));
    profile.SetUserName(QStringLiteral("HALDEN\\anna"));
    EXPECT_EQ(profile.GetDisplayName(), QStringLiteral("HALDEN\\anna"));
    EXPECT_TRUE(profile.GetSizeText().isEmpty());
    EXPECT_TRUE(profile.GetLastUseTimeText().isEmpty());

    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the settings are replaced below
    const TFormatSettings saved = NumberFormatSettings();
    // The number format is shared by the whole process. Fixed separators make the expected size
    // texts independent of the machine's locale.
    TFormatSettings english = saved;
    english.ThousandSeparator = QLatin1Char(',');
    english.DecimalSeparator = QLatin1Char('.');
    SetNumberFormatSettings(english);
    // Sizes stay in KB however large they get here: 2048 / 1024 is 2, and 1048576 / 1024 is 1,024
    // rather than 1 MB.
    profile.SetSize(2048);
    EXPECT_EQ(profile.GetSizeText(), QStringLiteral("2 KB"));
    profile.SetSize(1048576);
    EXPECT_EQ(profile.GetSizeText(), QStringLiteral("1,024 KB"));
    // The checks above are EXPECTs, which do not leave the test on failure, so this line still
    // puts the shared settings back for later tests.
    SetNumberFormatSettings(saved);

    const TUserProfile copy(&profile);
    EXPECT_EQ(copy.UserName(), profile.UserName());
    EXPECT_EQ(copy.Size(), 1048576);
    EXPECT_EQ(copy.ServerName(), QStringLiteral("RDS-A"));
}

TEST(UserProfileModel, FiltersCutoffsCountersAndColumns)
{
    TUserProfileStatusFlags corrupted;
    corrupted.Include(F::upsfCorrupted);
    TUserProfileStatusFlags roamingCorrupted = corrupted;
    roamingCorrupted.Include(F::upsfRoaming);
    // Local means no flag at all, so a profile that is merely corrupted does not match it.
    EXPECT_FALSE(MatchesProfileType(TUserProfileTypeFilter::uptfLocal, corrupted));
    // The other type filters look for their own flag and ignore the rest, so one profile can match
    // several of them.
    EXPECT_TRUE(MatchesProfileType(TUserProfileTypeFilter::uptfCorrupted, roamingCorrupted));
    EXPECT_TRUE(MatchesProfileType(TUserProfileTypeFilter::uptfRoaming, roamingCorrupted));
    EXPECT_FALSE(MatchesProfileType(TUserProfileTypeFilter::uptfTemporary, roamingCorrupted));
    EXPECT_TRUE(MatchesProfileType(TUserProfileTypeFilter::uptfLocal, {}));
    EXPECT_TRUE(MatchesProfileType(TUserProfileTypeFilter::uptfAll, roamingCorrupted));

    // The 31st has no counterpart in February, so going back a month stops at that month's last
    // day: the 28th in 2025, the 29th in the leap year 2024. The time of day is kept.
    const QDateTime march31(QDate(2025, 3, 31), QTime(14, 30));
    EXPECT_EQ(DateTimeToQDateTime(InactivityCutoffFrom(march31, TInactivityPeriodUnit::ipuMonths, 1)),
              QDateTime(QDate(2025, 2, 28), QTime(14, 30)));
    EXPECT_EQ(DateTimeToQDateTime(InactivityCutoffFrom(QDateTime(QDate(2024, 3, 31), QTime(8, 0)),
                                                       TInactivityPeriodUnit::ipuMonths, 1)),
              QDateTime(QDate(2024, 2, 29), QTime(8, 0)));
    EXPECT_EQ(DateTimeToQDateTime(InactivityCutoffFrom(march31, TInactivityPeriodUnit::ipuYears, 1)),
              QDateTime(QDate(2024, 3, 31), QTime(14, 30)));
    EXPECT_EQ(DateTimeToQDateTime(InactivityCutoffFrom(march31, TInactivityPeriodUnit::ipuWeeks, 2)),
              QDateTime(QDate(2025, 3, 17), QTime(14, 30)));
    // Hours run across midnight: 14:30 less 15 hours is 23:30 on the day before.
    EXPECT_EQ(DateTimeToQDateTime(InactivityCutoffFrom(march31, TInactivityPeriodUnit::ipuHours, 15)),
              QDateTime(QDate(2025, 3, 30), QTime(23, 30)));

    TUserProfileCollection list;
    const auto add = [&](int status, bool loaded, int64_t size)
    {
        auto profile = TUserProfile::CreateForServer(QStringLiteral("RDS-A"));
        profile->SetStatusFlags(StatusFlagsFromInt(status));
        profile->SetLoaded(loaded);
        profile->SetSize(size);
        // The list takes over the profile, so the local pointer must not be used after this.
        list.Add(std::move(profile));
    };
    add(0, true, 100);
    add(3, false, 200);
    add(10, false, 300);
    add(0, false, 0);
    // One profile counts under each of its flags: status 3 is temporary and roaming, 10 is roaming
    // and corrupted. The type counts add up to 6 for 4 profiles, so they must not be summed to get
    // the total.
    const TUserProfileCollectionStats stats = list.Stats();
    EXPECT_EQ(stats.TotalCount, 4);
    EXPECT_EQ(stats.LoadedCount, 1);
    EXPECT_EQ(stats.LocalCount, 2);
    EXPECT_EQ(stats.TemporaryCount, 1);
    EXPECT_EQ(stats.RoamingCount, 2);
    EXPECT_EQ(stats.CorruptedCount, 1);
    EXPECT_EQ(stats.MandatoryCount, 0);
    EXPECT_EQ(stats.TotalSize, 600);

    // There are eight columns, 0 to 7. An index before the first or just past the last falls back
    // to the user column.
    EXPECT_EQ(UserProfileColumnFromIndex(-1), TUserProfileColumn::upcUser);
    EXPECT_EQ(UserProfileColumnFromIndex(8), TUserProfileColumn::upcUser);
    EXPECT_EQ(UserProfileColumnFromIndex(6), TUserProfileColumn::upcLastUse);
    EXPECT_EQ(UserProfileColumnCaption(TUserProfileColumn::upcLocalPath), QStringLiteral("Local Path"));
    EXPECT_EQ(UserProfileColumnCaptions(), QStringLiteral("User,Server,Status,Loaded,Health,Local Path,Last Use,Size"));
}
