/*
 * Pins down the texts for sizes, rates, percentages and durations, the conversion of file times to
 * local time, and the scaling between design and screen pixels. The FormatUtilsTest cases depend
 * on number settings shared by the process, which the fixture swaps around each test. The time
 * tests that need a fixed moment install a TManualClock, and the zone tests also change TZ; both
 * are put back at the end because later tests would see them. Batch conversions are compared with
 * the single-value function, which has its own check against Qt.
 */
#include <gtest/gtest.h>

#include "Common.DateTime.h"
#include "Common.DpiUtils.h"
#include "Common.FormatUtils.h"
#include "Common.TimeUtils.h"
#include "TestSupport.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <thread>

namespace
{
// English separators for the duration of a test, whatever the machine's locale.
class FormatUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read before the replacement below, otherwise TearDown would restore the test's own
        // settings.
        FSaved = NumberFormatSettings();
        SetNumberFormatSettings(TFormatSettings::Invariant());
    }
    void TearDown() override { SetNumberFormatSettings(FSaved); }

private:
    TFormatSettings FSaved;
};

constexpr int64_t FormatKiB = 1024;

TEST_F(FormatUtilsTest, SizesScaleByTheAutomaticUnitAndStopAtTheLargestExponent)
{
    // Plain bytes carry no decimals even though one is asked for; scaled values do.
    EXPECT_EQ(FormatSize(1023, AutoUnit, 1, 4), QStringLiteral("1023 B"));
    EXPECT_EQ(FormatSize(1024, AutoUnit, 1, 4), QStringLiteral("1.0 KB"));
    EXPECT_EQ(FormatSize(1536, AutoUnit, 2, 4), QStringLiteral("1.50 KB"));
    // The last argument is the largest exponent allowed: with 3 the 5 TB stay in GB as 5 * 1024,
    // with 4 they move on to TB.
    EXPECT_EQ(FormatSize(5 * FormatKiB * FormatKiB * FormatKiB * FormatKiB, AutoUnit, 1, 3),
              QStringLiteral("5,120.0 GB"));
    EXPECT_EQ(FormatSize(5 * FormatKiB * FormatKiB * FormatKiB * FormatKiB, AutoUnit, 1, 4), QStringLiteral("5.0 TB"));
    EXPECT_EQ(FormatSize(1280, AutoUnit, 1, 4), QStringLiteral("1.3 KB")); // decimal half away from zero
    // The largest exponent 0 keeps the value in bytes, and bytes are written without thousand
    // separators, unlike the scaled sizes.
    EXPECT_EQ(FormatSize(123456789, AutoUnit, 0, 0), QStringLiteral("123456789 B"));
    EXPECT_EQ(FormatSize(0, AutoUnit, 1, 4), QStringLiteral("0 B"));
    // A negative size stands for an unknown one and gets a question mark.
    EXPECT_EQ(FormatSize(-5, AutoUnit, 1, 4), QStringLiteral("? B"));
}

TEST_F(FormatUtilsTest, RatesInBytesAndBits)
{
    // Bit rates multiply by 8 and scale by 1000, not 1024: 125000 bytes are 1000000 bits, exactly
    // 1.0 Mbps.
    EXPECT_EQ(FormatSpeedBits(125000, AutoUnit, 1, 4), QStringLiteral("1.0 Mbps"));
    EXPECT_EQ(FormatSpeedBits(125, AutoUnit, 1, 4), QStringLiteral("1.0 Kbps"));
    EXPECT_EQ(FormatSpeedBits(100, AutoUnit, 1, 4), QStringLiteral("800 bps"));
    EXPECT_EQ(FormatSpeedBits(125000000000, AutoUnit, 1, 4), QStringLiteral("1.0 Tbps"));
    EXPECT_EQ(FormatSpeedBytes(2048, AutoUnit, 0, 4), QStringLiteral("2 KB/s"));
    EXPECT_EQ(FormatSpeedBytes(3 * FormatKiB * FormatKiB, 1, 1, 4), QStringLiteral("3,072.0 KB/s")); // fixed unit
}

TEST_F(FormatUtilsTest, BytesAndThousands)
{
    EXPECT_EQ(FormatBytes(-1, AutoUnit, false), QStringLiteral("? B"));
    // 1234567 / 1024 is about 1205.6, shown here without decimals and rounded up.
    EXPECT_EQ(FormatBytes(1234567, 1, true), QStringLiteral("1,206 KB"));
    EXPECT_EQ(FormatBytes(1536, AutoUnit, false), QStringLiteral("1.5 KB"));
    EXPECT_EQ(FormatBytes(1536, 9, true), QStringLiteral("0 TB")); // a unit past tera is tera
    EXPECT_EQ(FormatThousands(int64_t(-1234567)), QStringLiteral("-1,234,567"));
    EXPECT_EQ(FormatThousands(uint32_t(4000000000u)), QStringLiteral("4,000,000,000"));

    TFormatSettings german;
    german.DecimalSeparator = u',';
    german.ThousandSeparator = u'.';
    // No reset is needed here, since TearDown puts the saved settings back.
    SetNumberFormatSettings(german);
    EXPECT_EQ(FormatSize(5 * FormatKiB * FormatKiB * FormatKiB * FormatKiB, AutoUnit, 1, 3),
              QStringLiteral("5.120,0 GB"));
}

TEST_F(FormatUtilsTest, UnitExponentIsExactAtPowersOfTheBase)
{
    // 999999 and 1000000 lie on either side of 1000 squared; an exponent taken from a
    // floating-point logarithm could end up on the wrong side.
    EXPECT_EQ(UnitExponent(999999, 1000, AutoUnit), 1);
    EXPECT_EQ(UnitExponent(1000000, 1000, AutoUnit), 2);
    EXPECT_EQ(UnitExponent(1000000000000000, 1000, AutoUnit), 4); // capped at tera
    EXPECT_EQ(UnitExponent(std::numeric_limits<int64_t>::max(), 1024, AutoUnit), 4);
    EXPECT_EQ(UnitExponent(0, 1024, AutoUnit), 0);
    // A fixed unit is returned as given, although 5000 on its own would only reach exponent 1.
    EXPECT_EQ(UnitExponent(5000, 1024, 2), 2);
}

TEST_F(FormatUtilsTest, Percentages)
{
    // 0.004 would round to 0.00, so a small nonzero share is shown as below the smallest step:
    // <0.01% with two decimals, <1% with none.
    EXPECT_EQ(FormatPercent(0.004, true, true), QStringLiteral("<0.01%"));
    EXPECT_EQ(FormatPercent(0, true, true), QString());
    // Tiny remainders of floating-point arithmetic count as zero and do not become <0.01%.
    EXPECT_EQ(FormatPercent(1e-13, true, true), QString());
    EXPECT_EQ(FormatPercent(0, false, false), QStringLiteral("0%"));
    EXPECT_EQ(FormatPercent(12.345, false, true), QStringLiteral("12.35%"));
    EXPECT_EQ(FormatPercent(0.4, false, false), QStringLiteral("<1%"));
    EXPECT_EQ(FormatPercent(1234.5, false, false, 1), QStringLiteral("1,234.5%"));
    // Values that are not finite get texts of their own instead of reaching the number formatting.
    EXPECT_EQ(FormatPercent(std::nan(""), false, false), QStringLiteral("-%"));
    EXPECT_EQ(FormatPercent(INFINITY, false, false), QStringLiteral(">100%"));
    EXPECT_EQ(FormatPercent(-INFINITY, false, false), QStringLiteral("<0%"));
}

TEST(TimeUtils, TicksAndMillisecondsSplitIntoParts)
{
    // Built from the largest unit down: 26 hours, 1563 minutes, 93784 seconds, 93784567
    // milliseconds, then 10000 ticks of 100 ns for each millisecond. The LL keeps the product in
    // 64 bits, as it is far beyond the range of int.
    const int64_t ticks = ((((1LL * 24 + 2) * 60 + 3) * 60 + 4) * 1000 + 567) * 10000;
    const TDurationParts p = TicksToDuration(ticks);
    EXPECT_EQ(p.Days, 1);
    EXPECT_EQ(p.Hours, 2);
    EXPECT_EQ(p.Minutes, 3);
    EXPECT_EQ(p.Seconds, 4);
    EXPECT_EQ(p.Milliseconds, 567);
    // The milliseconds are cut off. Days appear only when there are some, while hours stay even at
    // zero, as the next case shows.
    EXPECT_EQ(FormatTicksDuration(ticks), QStringLiteral("1+2:03:04"));
    EXPECT_EQ(FormatTicksDuration(59 * 10000000LL), QStringLiteral("0:00:59"));
    // Negative durations are limited to zero.
    EXPECT_EQ(FormatTicksDuration(-5), QStringLiteral("0:00:00"));

    // 90061001 is 86400000 + 3600000 + 60000 + 1000 + 1, one of each unit.
    const TDurationParts m = MillisecondsToDuration(90061001);
    EXPECT_EQ(m.Days, 1);
    EXPECT_EQ(m.Hours, 1);
    EXPECT_EQ(m.Minutes, 1);
    EXPECT_EQ(m.Seconds, 1);
    EXPECT_EQ(m.Milliseconds, 1);
    EXPECT_EQ(MillisecondsToDuration(-1000).Seconds, 0);
}

TEST(TimeUtils, DurationTextsInClockAndCompactForm)
{
    TDurationParts p;
    p.Days = 1;
    p.Hours = 2;
    p.Minutes = 3;
    p.Seconds = 4;
    p.Milliseconds = 5;
    EXPECT_EQ(FormatDurationParts(p, dpDays | dpHours | dpMinutes, false), QStringLiteral("1+2:03"));
    EXPECT_EQ(FormatDurationParts(p, dpDays | dpHours | dpMinutes, true), QStringLiteral("1d2h3m"));
    // Minutes and seconds are padded to two digits and milliseconds to three, even when the
    // minutes come first; hours are not padded.
    EXPECT_EQ(FormatDurationParts(p, dpMinutes | dpSeconds | dpMilliseconds, false), QStringLiteral("03:04.005"));
    EXPECT_EQ(FormatDurationParts(p, dpSeconds | dpMilliseconds, true), QStringLiteral("4s5ms"));
    EXPECT_EQ(FormatDurationParts(p, 0, false), QString());
    // A day count of zero is left out although dpDays is asked for.
    p.Days = 0;
    EXPECT_EQ(FormatDurationParts(p, dpDays | dpHours | dpMinutes, true), QStringLiteral("2h3m"));

    // The duration holds one second more, but this text ends at the minutes. Zero gives an empty
    // text, not 0:00.
    EXPECT_EQ(FormatDurationMs(90061000), QStringLiteral("1+1:01"));
    EXPECT_EQ(FormatDurationMs(0), QString());
}

TEST(TimeUtils, ElapsedTimeTexts)
{
    // Elapsed times are doubles counted in days, so the units below are fractions of 1.
    const double hour = 1.0 / 24;
    const double second = 1.0 / 86400;
    EXPECT_EQ(FormatElapsedTime(1.5 * hour, false, true), QStringLiteral("1h30m0s"));
    // The sign goes in front of the whole text and the parts are taken from the absolute value.
    EXPECT_EQ(FormatElapsedTime(-90 * second, false, false), QStringLiteral("-01:30"));
    // Zero uses the clock form even when the compact form is asked for.
    EXPECT_EQ(FormatElapsedTime(0, true, true), QStringLiteral("00:00.000"));
    EXPECT_EQ(FormatElapsedTime(0, false, false), QStringLiteral("00:00"));
    EXPECT_EQ(FormatElapsedTime(2 + 3 * hour + 4.25 * second, true, false), QStringLiteral("2d 3:00:04.250"));
    // The compact form stops at seconds, so the 250 ms are dropped despite the request for
    // milliseconds.
    EXPECT_EQ(FormatElapsedTime(2 + 3 * hour + 4.25 * second, true, true), QStringLiteral("2d3h0m4s"));
    EXPECT_EQ(FormatElapsedTime(3 * hour + 4.25 * second, true, false), QStringLiteral("3:00:04.250"));
    EXPECT_EQ(FormatElapsedTime(75.5 * second, true, false), QStringLiteral("01:15.500"));
    // The value is 0.1 ms short of a day. Rounding has to happen before the split into parts, so
    // that the carry reaches the days and no 60 shows up in the seconds.
    EXPECT_EQ(FormatElapsedTime(1 - 0.0001 / 86400, false, false), QStringLiteral("1d 0:00:00")); // rounds up
}

TEST(TimeUtils, OneConversionPerBatchGivesWhatEachConversionGives)
{
    // In zones with and without daylight time, around a spring change, for times over two years.
    const QByteArray previousZone = qgetenv("TZ");
    // The empty entry keeps the zone the test was started with, so it must come first: the later
    // entries overwrite TZ.
    for (const char* zone : {"", "Europe/Berlin", "America/New_York", "UTC"})
    {
        if (*zone)
            qputenv("TZ", zone);
        // The C library reads TZ again only on this call.
        tzset();
        // A stopped clock lets the two readings of Now below be equal. It stands on the evening
        // before Berlin changes to summer time.
        auto clock = std::make_shared<TManualClock>(QDateTime(QDate(2024, 3, 30), QTime(23, 30)));
        auto previous = SetClock(clock);
        // Built once per zone, after TZ and the clock are set, and then used for the whole batch.
        const TLocalTimeConversion conversion;
        EXPECT_EQ(conversion.Now(), Now()) << zone;
        const auto start =
            static_cast<int64_t>(QDateTimeToFileTime(QDateTime(QDate(2023, 3, 1), QTime(0, 0), Qt::UTC)));
        const int64_t step = (7 * 3600 + 13 * 60 + 7) * 10000000LL + 1234567; // 7:13:07.123...
        // 864000000000 ticks are one day. The step does not divide a day, so the roughly 2400
        // samples per zone drift through all hours. ASSERT stops at the first difference instead
        // of reporting thousands.
        for (int64_t fileTime = start; fileTime < start + 730 * 864000000000LL; fileTime += step)
            ASSERT_EQ(conversion.FromFileTime(fileTime), FileTimeToLocalDateTime(fileTime))
                << zone << " " << FileTimeToQDateTime(uint64_t(fileTime)).toString(Qt::ISODateWithMs).toStdString();
        // A file time with either 32-bit half zero counts as no time and gives 0, as do zero and
        // negative values.
        for (int64_t invalid : {int64_t(0), int64_t(-1), int64_t(0x0000000012345678), int64_t(0x0000000100000000)})
            EXPECT_EQ(conversion.FromFileTime(invalid), 0) << invalid;
        EXPECT_EQ(conversion.FromFileTime(std::numeric_limits<int64_t>::max()), 0) << "beyond year 9999";
        SetClock(previous);
    }
    // A null value means that TZ was not set. It must then be removed, because an empty TZ is
    // commonly read as UTC and not as the system's zone.
    if (previousZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previousZone);
    tzset();
}

// Conversions that share a recently read zone give what each conversion gives, before a change to
// summer time, right after it (the clock has left the span the zone was read for) and later on.
TEST(TimeUtils, ConversionsWithARecentZoneGiveWhatEachConversionGives)
{
    const QByteArray previousZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // A zone read before this test, in another zone, is too old by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto clock = std::make_shared<TManualClock>(QDateTime(QDate(2024, 3, 30), QTime(23, 30)));
    auto previous = SetClock(clock);
    const auto start = static_cast<int64_t>(QDateTimeToFileTime(QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC)));
    const int64_t step = (5 * 3600 + 17 * 60) * 10000000LL;
    // Berlin skips from 2:00 to 3:00 on 31 March, so the first time is in winter time and the
    // other two are in summer time.
    for (const QDateTime& at : {QDateTime(QDate(2024, 3, 30), QTime(23, 30)),
                                QDateTime(QDate(2024, 3, 31), QTime(4, 0)), QDateTime(QDate(2024, 3, 31), QTime(5, 0))})
    {
        // Moved before the conversion is made, so that a zone kept from the previous pass is met
        // by a clock that has left its span.
        clock->SetLocalNow(at);
        const TLocalTimeConversion recent = TLocalTimeConversion::WithRecentZone();
        EXPECT_EQ(recent.Now(), Now()) << at.toString(Qt::ISODate).toStdString();
        // Sixty days from 1 March put samples on both sides of the change, whichever side the
        // clock is on.
        for (int64_t fileTime = start; fileTime < start + 60 * 864000000000LL; fileTime += step)
            ASSERT_EQ(recent.FromFileTime(fileTime), FileTimeToLocalDateTime(fileTime))
                << at.toString(Qt::ISODate).toStdString() << " "
                << FileTimeToQDateTime(uint64_t(fileTime)).toString(Qt::ISODateWithMs).toStdString();
    }
    SetClock(previous);
    if (previousZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previousZone);
    tzset();
}

TEST(TimeUtils, FileTimesAndTimestamps)
{
    const QDateTime utc(QDate(2024, 5, 1), QTime(13, 45, 7), Qt::UTC);
    const auto fileTime = static_cast<int64_t>(QDateTimeToFileTime(utc));
    // The expected value takes Qt's own route to local time, so the check holds in whatever zone
    // the machine uses.
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(fileTime), QDateTimeToDateTime(utc.toLocalTime()));
    EXPECT_EQ(FileTimeToLocalDateTime(0), 0);
    EXPECT_EQ(FileTimeToLocalDateTime(-1), 0);
    EXPECT_EQ(FileTimeToLocalDateTime(0x00000001FFFFFFFF & ~0xFFFFFFFFLL), 0); // low half zero
    EXPECT_EQ(FileTimeToLocalDateTime(0x0000000012345678), 0);                 // high half zero
    {
        // Started after the calls above, so that just the failing conversion is captured; the
        // debug level is needed for its line to be kept.
        TestSupport::TLogCapture log(TLogLevel::llDebug);
        EXPECT_EQ(FileTimeToLocalDateTime(std::numeric_limits<int64_t>::max()), 0); // beyond year 9999
        const QStringList lines = log.Finish();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("DEBUG TimeUtils SystemTimeToDateTime failed: ")));
    }

    auto clock = std::make_shared<TManualClock>(QDateTime(QDate(2024, 5, 1), QTime(13, 45, 7)));
    auto previous = SetClock(clock);
    EXPECT_EQ(FileNameTimestamp(), QStringLiteral("20240501134507"));
    SetClock(previous);
}

TEST(DpiUtils, ScalesBetweenDesignAndScreenPixels)
{
    // Design pixels are based on 96 per inch: 100 * 144 / 96 is 150.
    EXPECT_EQ(ScaleFromDesign(100, 144), 150);
    EXPECT_EQ(ScaleToDesign(150, 144), 100);
    EXPECT_EQ(ScaleToDesign(150, 0), -1);
    EXPECT_EQ(ScaleFromDesign(1, 144), 2); // 1.5 rounds away from zero
    EXPECT_EQ(ScaleFromDesign(-1, 144), -2);
    // The result would be 4000000000, beyond a 32-bit int, and gives -1 like the division by zero
    // above.
    EXPECT_EQ(ScaleFromDesign(2000000000, 192), -1);

    SetLogicalPixelsPerInch(120);
    EXPECT_EQ(LogicalPixelsPerInch(), 120);
    // The overloads without a resolution use the one set just before.
    EXPECT_EQ(ScaleFromDesign(96), 120);
    EXPECT_EQ(ScaleToDesign(120), 96);
    // Zero is not taken as a resolution: the getter must stay positive, since scaling to design
    // with 0 only gives -1.
    SetLogicalPixelsPerInch(0);
    EXPECT_GT(LogicalPixelsPerInch(), 0);
}
} // namespace
