/*
 * Exercises the chart core from stored samples to mouse input with Google Test, mostly by feeding
 * tiny hand-made inputs and comparing the results with worked numbers. The helpers in
 * GraphCoreTest build series with ready statistics, pin the locale and record or flatten what the
 * drawing code emits, so that paths can be compared point by point instead of by picture. Where
 * pixels matter, the drawing goes into a QImage in memory. The icon cache, theme registry, graph
 * manager and default locale are shared by the whole process, so a test that changes one resets or
 * restores it before it ends.
 */
#include <gtest/gtest.h>

#include "Common.DateTime.h"
#include "Common.Exception.h"
#include "Common.Math.h"
#include "Graph.Axis.h"
#include "Graph.Exporter.h"
#include "Graph.Interaction.h"
#include "Graph.Legend.h"
#include "Graph.Options.h"
#include "Graph.Renderer.h"
#include "Graph.Series.Raster.h"
#include "Graph.SeriesStyles.h"
#include "Graph.Snapshot.h"
#include "Graph.Theme.h"
#include "Graph.TimeSeries.h"
#include "Settings.IniFile.h"
#include "Settings.Storage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <random>

namespace GraphCoreTest
{
// The mark for a missing value. Stored columns use -Inf, the path builders break at either sign,
// and the raster tests pass +Inf as the X from which data changed, meaning that no data changed.
constexpr double Inf = std::numeric_limits<double>::infinity();

// Numbers and times in a pinned English locale, put back afterwards.
class TEnglishLocale
{
public:
    // The member is initialised before the body runs, so it holds the default that was in force
    // until now, not the English one.
    TEnglishLocale() : FSaved(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Being a destructor, this also runs when an ASSERT leaves the test early or an exception
    // unwinds it, so the next test finds the old default.
    ~TEnglishLocale() { QLocale::setDefault(FSaved); }

private:
    QLocale FSaved;
};

// Builds a series the way the snapshot expects to receive it: points first, then the statistics
// worked out from them. A y of Inf or -Inf puts a gap at that x.
TSeriesSnapshot Series(const QString& name, const std::vector<std::pair<double, double>>& points, bool visible = true)
{
    TSeriesSnapshot series;
    series.SeriesName = name;
    series.IsVisible = visible;
    TDataPointArray data;
    for (const auto& [x, y] : points)
        data.push_back({x, y});
    // The points have to be in place before CalculateStats, which has only the series itself to
    // work from.
    series.SetPoints(std::move(data));
    series.CalculateStats();
    return series;
}

// A style that records which drawing calls it got.
class TRecordingStyle : public ISeriesStyle
{
public:
    // The drawing methods are const in the interface, so the counters they raise have to be
    // mutable. Nothing is painted; a test reads the counts and paths instead.
    void DrawPoly(QPainter&, const QRectF&, const QPainterPath&, bool) const override { ++Polys; }
    void DrawLine(QPainter&, const QRectF&, const QPainterPath& path, bool) const override
    {
        ++Lines;
        // Only the latest path is kept. A test that draws several times sees the last one, while
        // the counter still tells how many there were.
        LastLine = path;
    }
    void DrawBand(QPainter&, const QPainterPath& path) const override
    {
        ++Bands;
        LastBand = path;
    }
    void DrawMarker(QPainter&, const QRectF&, const QPointF&, bool) const override { ++Markers; }
    int32_t GetStyleId() const override { return Id; }
    // Settable, so that one object can pass for many styles where the id is what tells them apart,
    // as in the icon cache test.
    int32_t Id = 0;
    mutable int Polys = 0, Lines = 0, Bands = 0, Markers = 0;
    mutable QPainterPath LastLine, LastBand;
};

// Element types and points of a path, in order.
QList<QPair<int, QPointF>> Elements(const QPainterPath& path)
{
    // The element type is stored as a plain int, so that whole lists compare with == against
    // literals. Order matters: a move starts a new run, and a line continues the one before it.
    QList<QPair<int, QPointF>> result;
    for (int i = 0; i < path.elementCount(); ++i)
        result.append({int(path.elementAt(i).type), QPointF(path.elementAt(i))});
    return result;
}
} // namespace GraphCoreTest

using namespace GraphCoreTest;

// ---------------------------------------------------------------------------------------------------------------------
// Time series faults

TEST(ChartTimeSeries, SeriesTimesKeepGrowingAcrossTheAutumnClockChange)
{
    // 00:30 UTC to 01:30 UTC on the last Sunday of October: Berlin shows 02:xx twice.
    const QTimeZone berlin("Europe/Berlin");
    // Time zone data comes from the system. Without it the wall times below would mean nothing, so
    // the test stops here.
    ASSERT_TRUE(berlin.isValid());
    TTimeSeries series;
    QList<QTime> wallTimes;
    // Five samples, at 00:30, 00:45, 01:00, 01:15 and 01:30 UTC. Berlin goes from UTC+2 to UTC+1
    // at 01:00 UTC, so the first and the last both read 02:30 there.
    for (int minute = 0; minute <= 60; minute += 15)
    {
        const QDateTime utc = QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC).addSecs(minute * 60);
        // The value equals the minute offset, so a minimum over a range also tells which sample
        // the range begins with.
        series.AddPoint(SeriesTimeFromQDateTime(utc), {{QStringLiteral("cpu"), double(minute)}});
        wallTimes.append(utc.toTimeZone(berlin).time());
    }
    EXPECT_EQ(wallTimes.first(), QTime(2, 30));
    EXPECT_EQ(wallTimes.last(), QTime(2, 30)) << "the wall clock repeats the hour";
    for (int i = 1; i < series.Count(); ++i)
        EXPECT_GT(series.GetTime(i), series.GetTime(i - 1));
    // The last half hour holds exactly the last three points.
    const TDateTime from = SeriesTimeFromQDateTime(QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC));
    // The search includes its start: 01:00 UTC is the sample at minute 30, index 2. The minimum of
    // 30 on the next line confirms that minutes 0 and 15 stay out.
    EXPECT_EQ(series.FindTimeIndexFrom(from), 2);
    EXPECT_EQ(series.GetMinValue(QStringLiteral("cpu"), from), 30);
    // The way back has to give the same instant exactly, because the comparison of two QDateTime
    // values has no tolerance.
    EXPECT_EQ(SeriesTimeToQDateTime(series.GetTime(0)), QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC));
}

// Replacing one metric also replaces the time axis, so the other metrics have to be matched by
// time and not by index. Time 1 goes together with its memory value 100, and 200 and 300 move from
// indexes 1 and 2 to 0 and 1.
TEST(ChartTimeSeries, SetMetricDataKeepsOtherMetricsAtTheirTimes)
{
    TTimeSeries series;
    series.AddPoint(1, {{QStringLiteral("cpu"), 10}, {QStringLiteral("memory"), 100}});
    series.AddPoint(2, {{QStringLiteral("cpu"), 20}, {QStringLiteral("memory"), 200}});
    series.AddPoint(3, {{QStringLiteral("cpu"), 30}, {QStringLiteral("memory"), 300}});
    // Old times 1, 2, 3 against new times 2, 3, 4: two are shared, one disappears and one is new.
    // A copy by index would leave 100 at time 2.
    series.SetMetricData(QStringLiteral("cpu"), {2, 3, 4}, {21, 31, 41});
    ASSERT_EQ(series.Count(), 3);
    EXPECT_EQ(series.GetValue(0, QStringLiteral("memory")), 200);
    EXPECT_EQ(series.GetValue(1, QStringLiteral("memory")), 300);
    // Index 2 is time 4, where only cpu was given. The raw column is read here to see the stored
    // gap itself.
    EXPECT_EQ(series.GetColumn(QStringLiteral("memory"))->Values()[2], -Inf) << "no memory value at time 4";
    EXPECT_EQ(series.GetValue(2, QStringLiteral("cpu")), 41);
}

// Values are kept as floats and read back as the decimal they were given (to seven digits), whole numbers
// and byte counts exactly as the float holds them, gaps as gaps; what is beyond the float keeps its largest.
TEST(ChartTimeSeries, StoredValuesReadBackAsTheirDecimal)
{
    // About 3.4e38, so the 1e39 in the table is too large for a float and has to stop here instead
    // of turning into infinity, which would read as a gap.
    const double largest = std::numeric_limits<float>::max();
    // At 2^39 neighbouring floats are 2^16 = 65536 apart, because a float has 24 significant bits.
    // This is therefore the very next float after 512 GiB, and any rounding on the way would show.
    const double bytes = 512.0 * 1024 * 1024 * 1024 + 65536; // a float holds it exactly
    const struct
    {
        double Stored;
        double Read;
    } cases[] = {{0.1, 0.1}, {12.345, 12.345}, {-3.75, -3.75},  {99.99, 99.99},    {1234567.8, 1234567.8},
                 {42, 42},   {bytes, bytes},   {1e39, largest}, {-1e39, -largest}, {-Inf, -Inf}};
    // GetValue, Last and Tail are three ways to the same stored float, and each has to give the
    // same decimal back. Otherwise a label and a curve could disagree about one sample.
    for (const auto& c : cases)
    {
        TMetricColumn column;
        column.AddValue(c.Stored);
        EXPECT_EQ(column.GetValue(0), c.Read) << c.Stored;
        EXPECT_EQ(column.Last(), c.Read) << c.Stored;
        EXPECT_EQ(column.Tail(1), std::vector<double>{c.Read}) << c.Stored;
    }
    // NaN is unequal even to itself, so it can't sit in the table above. It has to come back as
    // NaN and not as the -Inf of a gap.
    TMetricColumn unknown;
    unknown.AddValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(unknown.GetValue(0)));
}

// Averages work on values scaled by 10000. Scaled that way, 2400 samples of 512 GiB add up to
// about 1.3e19, beyond the 9.2e18 that a signed 64-bit integer can hold.
TEST(ChartTimeSeries, AverageOfLargeByteCountsDoesNotOverflow)
{
    TMetricColumn column;
    const double bytes = 512.0 * 1024 * 1024 * 1024;
    // The step is the float's own at this size, so every stored value is exact.
    for (int i = 0; i < 2400; ++i)
        column.AddValue(bytes + (i % 2) * 65536);
    // Half of the samples lie 65536 above the base, so the mean lies 32768 above it.
    EXPECT_DOUBLE_EQ(column.Avg(0), bytes + 32768);
    // Small values as before: each scaled value rounds on its own, halves to even.
    TMetricColumn tiny;
    // Scaled by 10000 each value is 0.4 and rounds to 0, so the sum stays 0. Rounding only the
    // total of 0.8 would give 1 and an average that is not zero.
    tiny.AddValue(0.00004);
    tiny.AddValue(0.00004);
    EXPECT_EQ(tiny.Avg(0), 0);
    // Seeded small values: the same average as a running double sum rounded halves to even.
    std::mt19937 random(34);
    // The seed is fixed, but the standard leaves the distribution's algorithm to the library, so
    // the numbers may differ between platforms. The test doesn't mind, since the reference is
    // built from the same draws.
    std::uniform_int_distribution<int> digits(-2000000, 2000000);
    TMetricColumn small;
    double reference = 0;
    for (int i = 0; i < 2400; ++i)
    {
        // Dividing by 20000 and scaling by 10000 leaves digits / 2, so every odd draw lands on a
        // half, as 7 gives 3.5. Those are the values where the rounding rule shows.
        const double value = digits(random) / 20000.0; // many exact halves after scaling
        small.AddValue(value);
        // Rounding happens after each addition, so what a half does depends on the total so far: 1
        // + 0.5 goes to 2, and 2 + 0.5 stays at 2. Adding up values rounded beforehand would give
        // another sum.
        reference = double(RoundHalfEven(reference + small.Last() * 10000)); // the value as it is kept
    }
    // Compared without tolerance, so the order of the two divisions is part of the expectation.
    EXPECT_EQ(small.Avg(0), reference / 2400 / 10000);
}

// ---------------------------------------------------------------------------------------------------------------------
// Snapshot

TEST(ChartSnapshot, RevisionCountsEveryChangeAndNoRead)
{
    // The revision lets a reader notice changes without comparing data. A change that isn't
    // counted would leave an old picture on screen, and a read that is counted would cause
    // needless redraws.
    TGraphDataSnapshot snapshot;
    TGraphDataSnapshot source;
    int64_t expected = 0;
    // Runs one action and checks the running total, so a wrong count is reported under the name of
    // the step that caused it. The steps build on each other: series 0 and 1 and their points come
    // from the earlier ones.
    const auto step = [&](const char* what, const std::function<void()>& change, int delta)
    {
        change();
        expected += delta;
        EXPECT_EQ(snapshot.Revision(), expected) << what;
    };
    step(
        "AddSeries",
        [&] {
            snapshot.AddSeries(Series("a", {{1, 1}, {2, 2}}));
        },
        1);
    step(
        "AddSeriesDirect",
        [&] {
            snapshot.AddSeriesDirect(Series("b", {{1, 5}}));
        },
        1);
    // Gives the first series a third point, so that the trim that follows has something to remove
    // and something to keep.
    step(
        "AppendDataPoint",
        [&] {
            snapshot.AppendDataPoint(0, {3, 3});
        },
        1);
    // The limit is an X value, not a number of points. The cut at 2 drops the point at 1; what is
    // left starts no earlier than 2, so the later cut at 1 finds nothing and must not count.
    step(
        "TrimOldData effective", [&] { snapshot.TrimOldData(0, 2); }, 1);
    step(
        "TrimOldData without effect", [&] { snapshot.TrimOldData(0, 1); }, 0);
    step(
        "SetSeriesSnapshot",
        [&] {
            snapshot.SetSeriesSnapshot(1, Series("c", {{1, 1}}));
        },
        1);
    // Screen positions are derived from data and view, so recomputing them is no change of the
    // data.
    step(
        "UpdateScreenCoordinates", [&] { snapshot.UpdateScreenCoordinates(QRectF(0, 0, 100, 100), 0, 10, 0, 10); }, 0);
    step(
        "reads",
        [&]
        { (void)snapshot.GetGlobalStats(), (void)snapshot.GetStatsInRange(0, 5), (void)snapshot.GetSeriesSnapshot(0); },
        0);
    // The source has a count of its own, at 1 after this line, while the target stands at 5. The
    // move has to take the target to 6; taking over the source's count would make the revision
    // jump backwards.
    source.AddSeries(Series("d", {{1, 1}}));
    step(
        "MoveFrom", [&] { snapshot.MoveFrom(source); }, 1);
    EXPECT_EQ(source.SeriesCount(), 0);
    EXPECT_EQ(source.VisibleCount(), 0);
    // The two series the target held before are replaced, not joined by the new one.
    EXPECT_EQ(snapshot.SeriesCount(), 1);
    step(
        "Clear", [&] { snapshot.Clear(); }, 1);
    // After Clear even index 0 is out of range.
    EXPECT_THROW(snapshot.AppendDataPoint(0, {1, 1}), EArgumentOutOfRangeException);
    // The upper bound in the message is the count less one, so an empty snapshot reads [0..-1].
    try
    {
        snapshot.GetSeriesSnapshot(3);
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Series index 3 out of range [0..-1]"));
    }
}

TEST(ChartSnapshot, StatisticsRangesBandsAndNearestPoints)
{
    TGraphDataSnapshot snapshot;
    // A series made of gaps alone has no valid statistics, and the global ones must not turn valid
    // because of it. It stays in the snapshot at index 0, so the data series added later has index
    // 1.
    snapshot.AddSeries(Series("gaps", {{1, -Inf}, {2, -Inf}}));
    EXPECT_FALSE(snapshot.Series(0).Stats.IsValid);
    EXPECT_FALSE(snapshot.GetGlobalStats().IsValid);
    snapshot.AddSeries(Series("data", {{5, 1}, {12, 2}, {18, 3}, {25, 4}}));
    // Only the points at 12 and 18 lie in the range. MinX and MaxX return the bounds asked for, 10
    // and 20, while MinY and MaxY come from the points found, 2 and 3.
    const TSeriesStats range = snapshot.GetStatsInRange(10, 20);
    EXPECT_EQ(range.Count, 2);
    EXPECT_EQ(range.MinX, 10);
    EXPECT_EQ(range.MaxX, 20);
    EXPECT_EQ(range.MinY, 2);
    EXPECT_EQ(range.MaxY, 3);

    // A band encloses an area, so one point isn't enough even when its bounds match. The second
    // case has two points but bounds for only one, which is refused as well.
    TSeriesSnapshot one = Series("one", {{1, 1}});
    one.SetBand({0}, {2});
    EXPECT_FALSE(one.HasBand());
    TSeriesSnapshot shortBand = Series("two", {{1, 1}, {2, 2}});
    shortBand.SetBand({0}, {2});
    EXPECT_FALSE(shortBand.HasBand());

    // At 2 both points are equally far and the earlier index wins. At 2.9 the second point is
    // nearest; when that one is a gap the answer is -1, not the next finite neighbour. An empty
    // list gives -1 too.
    EXPECT_EQ(FindNearestPointIndex({{1, 1}, {3, 1}}, 2), 0);
    EXPECT_EQ(FindNearestPointIndex({{1, 1}, {3, 1}}, 2.9), 1);
    EXPECT_EQ(FindNearestPointIndex({{1, 1}, {3, -Inf}}, 2.9), -1);
    EXPECT_EQ(FindNearestPointIndex({}, 1), -1);

    // The X range 0 to 30 is spread over 100 pixels, so the first point, at 5, lands on 16.67.
    snapshot.UpdateScreenCoordinates(QRectF(0, 0, 100, 100), 0, 30, 0, 10);
    const auto before = snapshot.Series(1).ScreenPoints;
    ASSERT_EQ(before->size(), 4u);
    EXPECT_FLOAT_EQ((*before)[0].X, 100.0f * 5 / 30);
    // From 3 to 3 is a width of zero, by which no position can be divided. The check that follows
    // compares the pointer, so the very same array has to be in place, not one with equal
    // contents.
    snapshot.UpdateScreenCoordinates(QRectF(0, 0, 50, 50), 3, 3, 0, 10);
    EXPECT_EQ(snapshot.Series(1).ScreenPoints, before) << "an empty X range leaves the points";
}

// ---------------------------------------------------------------------------------------------------------------------
// Series styles

TEST(ChartSeriesStyles, SameNameSameStyleAndTheCycleOfColoursMarkersAndDashes)
{
    // The factory hands out one style per name, ignoring case and surrounding spaces, so an object
    // keeps its look wherever it is charted. New names take the next combination: colour changes
    // fastest, then the marker, then the dash.
    TSeriesStyleFactory factory(TSeriesStylesConfig{});
    const auto first = factory.GetSeriesStyleForObject(QStringLiteral("Server1"));
    EXPECT_EQ(factory.GetSeriesStyleForObject(QStringLiteral("server1")), first);
    EXPECT_EQ(factory.GetSeriesStyleForObject(QStringLiteral(" SERVER1 ")), first);
    // Style number n sits at index n - 1. Ten colours times seven markers make 70 combinations, so
    // 71 styles are the fewest that reach the second line pattern.
    std::vector<std::shared_ptr<ISeriesStyle>> styles{first};
    for (int i = 2; i <= 71; ++i)
        styles.push_back(factory.GetSeriesStyleForObject(QStringLiteral("s%1").arg(i)));
    // The ten built-in colours with circles and solid lines, then the same colours with upward triangles.
    const QList<QRgb> ten = {0xFF1F77B4, 0xFFFF7F0E, 0xFF2CA02C, 0xFFD62728, 0xFF9467BD,
                             0xFF8C564B, 0xFFE377C2, 0xFF7F7F7F, 0xFFBCBD22, 0xFF17BECF};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(styles[size_t(i)]->GetColor(), ten[i % 10]) << "series " << i + 1;
    // Index 10: colour 10 % 10 = 0, marker 10 / 10 = 1, still the first line pattern.
    const auto* eleventh = static_cast<const TSeriesStyle*>(styles[10].get());
    EXPECT_EQ(eleventh->GetColor(), 0xFF1F77B4u);
    EXPECT_EQ(factory.MarkerIndexOf(*eleventh), 1);
    ASSERT_TRUE(eleventh->MarkerPath());
    // Marker paths are centred on the origin with y growing downwards, so -0.4 is near the top.
    // The top corner at (0.4, -0.4) lies outside and the bottom one inside, which no circle,
    // square or downward triangle would satisfy.
    EXPECT_TRUE(eleventh->MarkerPath()->contains(QPointF(0, -0.4))) << "upward triangle: its apex on top";
    EXPECT_FALSE(eleventh->MarkerPath()->contains(QPointF(0.4, -0.4)));
    EXPECT_TRUE(eleventh->MarkerPath()->contains(QPointF(0.4, 0.4)));
    EXPECT_FALSE(eleventh->LinePathEffect()) << "solid: no dash effect";
    // Index 70: the colour is back at 0, the marker at 7 % 7 = 0, and the line pattern has moved
    // on to the second.
    const auto* seventyFirst = static_cast<const TSeriesStyle*>(styles[70].get());
    EXPECT_EQ(seventyFirst->GetColor(), 0xFF1F77B4u);
    EXPECT_EQ(factory.MarkerIndexOf(*seventyFirst), 0) << "circle";
    ASSERT_TRUE(seventyFirst->LinePathEffect());
    // The interval starts as a float, and 1.65 widened from float differs from the double 1.65.
    // The expected value therefore takes the same route.
    EXPECT_EQ(seventyFirst->LinePathEffect()->Intervals, (QList<qreal>{1, qreal(1.65f)})) << "dotted";
    EXPECT_FALSE(static_cast<const TSeriesStyle*>(styles[69].get())->LinePathEffect()) << "the 70th still solid";

    // The configuration doesn't start over after its ten built-in colours: index 10 differs from
    // index 0. The cycle seen above is the factory's.
    EXPECT_EQ(TSeriesStylesConfig().GetColor(10), 0xFF4169E1u);
    // Restyling has to keep what makes a series recognisable: its colour, its marker and its style
    // id, which here is the index 12 it was handed out with.
    const auto restyled = factory.Restyled(styles[12], 0, 99);
    EXPECT_EQ(restyled->GetColor(), styles[12]->GetColor());
    EXPECT_EQ(factory.MarkerIndexOf(*restyled), factory.MarkerIndexOf(*styles[12]));
    EXPECT_EQ(restyled->GetStyleId(), 12);
}

// A long solid line is simplified per pixel column but stroked with its style's width: a steep
// segment is as wide as a flat one, not one pixel.
TEST(ChartSeriesStyles, LongSolidLineKeepsItsStrokeWidthOnSteepSegments)
{
    // A line with many elements takes a simplified route when drawn. This test makes one just long
    // enough for that and measures the stroke in pixels.
    const TSeriesStyle style(0, QColor(0, 0, 0), 0, 0);
    QPainterPath path;
    path.moveTo(0, 150);
    // The move and this loop give DenseLineElements + 44 elements, so the path stays above the
    // threshold if the constant changes. The constant also sets the length, at a tenth of a pixel
    // per element, and the whole path has to fit into the 200 pixel image.
    for (int i = 1; i < TSeriesStyle::DenseLineElements + 44; ++i)
        path.lineTo(i * 0.1, 150); // flat: ten points a pixel column
    const double x = path.currentPosition().x();
    // 130 pixels of height within a single column of width. Drawing each column as a one pixel bar
    // would make just this part too thin.
    path.lineTo(x + 1, 20); // steep
    path.lineTo(x + 60, 20);
    ASSERT_GE(path.elementCount(), TSeriesStyle::DenseLineElements);
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        style.DrawLine(painter, QRectF(0, 0, 200, 200), path, false);
    }
    // Counts the dark pixels of one whole row or column, not the longest run. That equals the
    // stroke width because a single part of the path crosses each line measured: the steep one row
    // 85, the flat one column 10.
    const auto darkRun = [&image](int fixed, bool alongRow)
    {
        int run = 0;
        for (int i = 0; i < 200; ++i)
        {
            const QRgb pixel = alongRow ? image.pixel(i, fixed) : image.pixel(fixed, i);
            run += qGray(pixel) < 128;
        }
        return run;
    };
    EXPECT_GE(darkRun(85, true), 2) << "the steep segment halfway up";
    EXPECT_GE(darkRun(10, false), 2) << "the flat part";
    // The upper limit catches the opposite mistake, a steep segment that is smeared or drawn
    // several times side by side.
    EXPECT_LE(darkRun(85, true), 4);
    // Simplifying has to save real work, here at least half of the elements, and still end on the
    // exact last point, or the curve would stop short of the newest value.
    const QPainterPath simplified = TSeriesStyle::SimplifiedDenseLine(path, 1);
    EXPECT_LT(simplified.elementCount(), path.elementCount() / 2);
    EXPECT_EQ(simplified.elementAt(simplified.elementCount() - 1).x, x + 60);
}

// Colours, markers and line patterns are replaced separately, and a list that yields no usable
// entry leaves the built-in ones: ten colours, seven markers, five patterns.
TEST(ChartSeriesStyles, StylesFileReplacesOnlyWhatItCarries)
{
    struct TCase
    {
        const char* Json;
        QList<QRgb> Colors; // empty: the built-in ten
        int Markers;
        int Patterns;
    };
    // In the first case #abc doubles its digits and becomes opaque, the number 5 is skipped, and
    // 80FF0000 is read with alpha first and no hash sign. In the second nothing is taken from the
    // file, the marker and line entries included. Three intervals are no usable dash pattern,
    // while an entry without intervals counts as one. Blank, broken or non-object text leaves
    // everything built in.
    const TCase cases[] = {
        {R"({"colors": ["#abc", 5, "80FF0000"]})", {0xFFAABBCC, 0x80FF0000}, 7, 5},
        {R"({"colors": ["#GG0000"], "markers": ["M 0 0 L 1 1 Z"], "lines": [{"intervals": [1, 2]}]})", {}, 7, 5},
        {R"({"lines": [{"intervals": [1, 2, 3]}, {"phase": 2}]})", {}, 7, 1},
        {R"({"lines": [{"intervals": [1, 2, 3]}, 7]})", {}, 7, 5},
        {R"({"markers": ["M -0.5 0 A 0.5 0.5 0 1 1 0.5 0 Z", "not a path", ""]})", {}, 1, 5},
        {"[1, 2]", {}, 7, 5},
        {"   ", {}, 7, 5},
        {"{broken", {}, 7, 5},
    };
    for (const TCase& c : cases)
    {
        const TSeriesStylesConfig config = TSeriesStylesConfig::FromJsonText(QByteArray(c.Json));
        const QList<QRgb> colors = c.Colors.isEmpty()
                                       ? QList<QRgb>{0xFF1F77B4, 0xFFFF7F0E, 0xFF2CA02C, 0xFFD62728, 0xFF9467BD,
                                                     0xFF8C564B, 0xFFE377C2, 0xFF7F7F7F, 0xFFBCBD22, 0xFF17BECF}
                                       : c.Colors;
        // Has to stop the case on a mismatch, since the loop below asks for colours by index.
        ASSERT_EQ(config.ColorCount(), colors.size()) << c.Json;
        for (int i = 0; i < colors.size(); ++i)
            EXPECT_EQ(config.GetColor(i), colors[i]) << c.Json;
        EXPECT_EQ(config.MarkerCount(), c.Markers) << c.Json;
        EXPECT_EQ(config.LinePatternCount(), c.Patterns) << c.Json;
    }
    // The entry without intervals is a solid pattern.
    const TSeriesStylesConfig solid =
        TSeriesStylesConfig::FromJsonText(R"({"lines": [{"intervals": [1, 2, 3]}, {"phase": 2}]})");
    // The entry with three intervals was dropped, so the one without intervals has moved up to
    // index 0.
    EXPECT_TRUE(solid.LinePatterns()[0].IsEmpty());
}

// ---------------------------------------------------------------------------------------------------------------------
// Renderer

TEST(ChartRenderer, LinePathBreaksAtGapsAndExtendsOnlyFromAFiniteLastPoint)
{
    // The points are in screen pixels already. Y grows downwards, so the bottom edge that the area
    // path closes on is 50.
    const QRectF rect(0, 0, 100, 50);
    const TGraphPoints points{{0, 10}, {5, Inf}, {10, 20}, {15, 25}};
    using E = QPainterPath::ElementType;
    // The isolated first point is a move that the next move replaces: it draws nothing.
    EXPECT_EQ(Elements(TSeriesStyleRenderer::BuildLinePath(points, rect, false)),
              (QList<QPair<int, QPointF>>{{E::MoveToElement, {10, 20}}, {E::LineToElement, {15, 25}}}));
    // With the extension on, the last value is carried level to the right edge: from (15, 25) to
    // (100, 25).
    EXPECT_EQ(Elements(TSeriesStyleRenderer::BuildLinePath(points, rect, true)).last(),
              (QPair<int, QPointF>{E::LineToElement, {100, 25}}));
    // When the newest value is missing there is nothing to carry on. The line ends at the last
    // finite point, so a gap at the end stays visible as a gap.
    const TGraphPoints lastMissing{{0, 10}, {10, 20}, {15, -Inf}};
    EXPECT_EQ(Elements(TSeriesStyleRenderer::BuildLinePath(lastMissing, rect, true)).last(),
              (QPair<int, QPointF>{E::LineToElement, {10, 20}}));
    EXPECT_TRUE(TSeriesStyleRenderer::BuildLinePath({{1, Inf}}, rect, true).isEmpty());
    // The area runs down to the bottom at both ends of each run.
    EXPECT_EQ(Elements(TSeriesStyleRenderer::BuildAreaPath({{10, 20}, {15, 25}}, rect, false)),
              (QList<QPair<int, QPointF>>{{E::MoveToElement, {10, 50}},
                                          {E::LineToElement, {10, 20}},
                                          {E::LineToElement, {15, 25}},
                                          {E::LineToElement, {15, 50}},
                                          {E::LineToElement, {10, 50}}}));
}

TEST(ChartRenderer, FillOnlyForSelectedSeriesBandsNeedTwoPoints)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The counters add up over both DrawSeries calls. Polys is still 0 after the first, so the
    // single fill counted later must come from the second.
    auto style = std::make_shared<TRecordingStyle>();
    const TGraphPoints points{{0, 10}, {10, 20}};
    TSeriesStyleRenderer::DrawSeries(painter, QRectF(0, 0, 100, 100), points, style, false, true, true, true);
    EXPECT_EQ(style->Polys, 0);
    EXPECT_EQ(style->Lines, 1);
    // One marker for each of the two points.
    EXPECT_EQ(style->Markers, 2);
    TSeriesStyleRenderer::DrawSeries(painter, QRectF(0, 0, 100, 100), points, style, true, true, true, false);
    EXPECT_EQ(style->Polys, 1);
    // A usable run of one index between gaps draws nothing; a run of two a closed band.
    const TGraphPoints upper{{0, 1}, {1, Inf}, {2, 1}, {3, Inf}, {4, 1}, {5, 1}};
    const TGraphPoints lower{{0, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}, {5, 9}};
    TSeriesStyleRenderer::DrawSeriesBand(painter, upper, lower, style);
    // The gaps in the upper bound leave the runs 0, 2 and 4 to 5. Only the last has two points: it
    // goes along y = 1 from 4 to 5 and back along y = 9, a box 1 wide and 8 high.
    ASSERT_EQ(style->Bands, 1);
    EXPECT_EQ(style->LastBand.boundingRect(), QRectF(4, 1, 1, 8));
}

TEST(ChartRenderer, IconCacheEmptiesWholeBeyond511AndMarkerHysteresis)
{
    // The cache is static and may hold icons from tests that ran before, so it has to be emptied
    // for the counts to be exact.
    TSeriesStyleRenderer::ClearIconCache();
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    TRecordingStyle style;
    for (int i = 0; i < 512; ++i)
    {
        // A new id makes a new key, so every round adds an entry instead of finding one.
        style.Id = i;
        TSeriesStyleRenderer::DrawLegendIcon(painter, QRect(0, 0, 16, 16), &style, false, 1);
    }
    EXPECT_EQ(TSeriesStyleRenderer::IconCacheCount(), 512);
    // The 512th icon met 511 entries and was added. This one meets 512, so the cache is emptied
    // first and then holds only the new icon.
    style.Id = 512;
    TSeriesStyleRenderer::DrawLegendIcon(painter, QRect(0, 0, 16, 16), &style, false, 1);
    EXPECT_EQ(TSeriesStyleRenderer::IconCacheCount(), 1);
    // Four fields share one 64-bit key: the id in the low 32 bits, two sizes of 12 bits each from
    // bits 32 and 44, and the flag at bit 56. A size of 4096 or more would run into the next
    // field.
    EXPECT_EQ(TSeriesStyleRenderer::IconKey(7, 16, 20, true), 7ull | (16ull << 32) | (20ull << 44) | (1ull << 56));

    // Ten points on 100 pixels are 10 pixels apart, too close either way. At 11 pixels the last
    // argument, whether markers are showing now, decides: they stay on but don't come on. Without
    // that margin they would flicker while a chart is resized.
    EXPECT_FALSE(TSeriesStyleRenderer::ShouldShowMarkers(10, 100, false));
    EXPECT_FALSE(TSeriesStyleRenderer::ShouldShowMarkers(10, 100, true));
    EXPECT_FALSE(TSeriesStyleRenderer::ShouldShowMarkers(10, 110, false));
    EXPECT_TRUE(TSeriesStyleRenderer::ShouldShowMarkers(10, 110, true));
    TSeriesStyleRenderer::ClearIconCache();
}

// A style freed and another made at its address with the same id and colour: the icon drawn is the new
// style's, not the one cached for the old.
TEST(ChartRenderer, IconCacheTellsAStyleFromAnotherAtTheSameAddress)
{
    // Only the icon drawing is overridden. Id and colour are left as the base class gives them, so
    // they are equal for both objects and can't tell them apart.
    struct TFillStyle : ISeriesStyle
    {
        explicit TFillStyle(QColor fill) : Fill(fill) {}
        QColor Fill;
        void DrawLegendIcon(QPainter& painter, const QRectF& rect, bool) const override
        {
            painter.fillRect(rect, Fill);
        }
    };
    TSeriesStyleRenderer::ClearIconCache();
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // Clears the image, draws one icon and reads its centre. The painter is ended before the pixel
    // is read, and the clearing makes sure that no colour is left over from the call before.
    const auto drawn = [&image](const ISeriesStyle* style)
    {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        TSeriesStyleRenderer::DrawLegendIcon(painter, QRect(0, 0, 16, 16), style, false, 1);
        painter.end();
        return image.pixelColor(8, 8);
    };
    // Placing both objects in the same buffer makes the equal address certain, where two heap
    // allocations would leave it to chance. The buffer needs the type's own alignment, and the
    // destructors have to be called by hand.
    alignas(TFillStyle) unsigned char storage[sizeof(TFillStyle)];
    auto* first = new (storage) TFillStyle(Qt::red);
    EXPECT_EQ(drawn(first), QColor(Qt::red));
    first->~TFillStyle();
    auto* second = new (storage) TFillStyle(Qt::blue);
    EXPECT_EQ(drawn(second), QColor(Qt::blue));
    second->~TFillStyle();
    TSeriesStyleRenderer::ClearIconCache();
}

// ---------------------------------------------------------------------------------------------------------------------
// Themes

TEST(ChartThemes, RegistryNamesFallbacksAndSeriesColours)
{
    // The registry is static, so this brings back the built-in themes whatever ran before.
    TGraphThemeRegistry::Reset();
    EXPECT_EQ(TGraphThemeRegistry::GetNames(),
              (QStringList{"System", "Light", "Dark", "HighContrastDark", "HighContrastLight"}));
    // Names are matched with their case, so dark is unknown and the current theme is System.
    TGraphThemeRegistry::SetCurrent(QStringLiteral("dark"));
    EXPECT_EQ(TGraphThemeRegistry::Current()->GetName(), QStringLiteral("System"));
    // Read after the failed switch, so that only the valid one below can account for the rise.
    const int32_t revision = TGraphThemeRegistry::ThemeRevision();
    TGraphThemeRegistry::SetCurrent(QStringLiteral("Dark"));
    EXPECT_EQ(TGraphThemeRegistry::Current()->GetName(), QStringLiteral("Dark"));
    EXPECT_GT(TGraphThemeRegistry::ThemeRevision(), revision) << "charts notice the switch";
    EXPECT_EQ(TGraphThemeRegistry::Get(QStringLiteral("Light"))->GetSeriesColor(12), 0xFFE15759u);
    EXPECT_EQ(TGraphThemeRegistry::Get(QStringLiteral("HighContrastDark"))->GetSeriesColor(12), 0xFF606060u);
    EXPECT_EQ(TGraphThemeRegistry::Get(QStringLiteral("Dark"))->GetLegendHeaderFontColor(), 0x80B0B0B0u);
    // A dark theme goes under the name Light on purpose: comparing the pointers then shows that
    // Get returns the new object and not an equal one.
    auto replacement = std::make_shared<TGraphThemeDark>();
    TGraphThemeRegistry::Register(QStringLiteral("Light"), replacement);
    EXPECT_EQ(TGraphThemeRegistry::Get(QStringLiteral("Light")), replacement);
    EXPECT_EQ(TGraphThemeRegistry::GetNames(),
              (QStringList{"System", "Light", "Dark", "HighContrastDark", "HighContrastLight"}))
        << "a theme registered again under its name replaces the old one in place";
    EXPECT_EQ(GetUIFontName(QString()), QStringLiteral("Segoe UI"));
    EXPECT_EQ(GetUIFontName(QStringLiteral("Arial")), QStringLiteral("Arial"));
    // Without this, later tests would find Dark selected and a dark theme under the name Light.
    TGraphThemeRegistry::Reset();
}

// ---------------------------------------------------------------------------------------------------------------------
// Axes

TEST(ChartAxes, TicksFallOnRoundStepsSpacedForThePixelLength)
{
    // Eleven ticks on 300 pixels stand 30 pixels apart, which settles the step of 10 for the range
    // 0 to 100.
    TAutoLocator autoLocator;
    std::vector<double> expected;
    for (int i = 0; i <= 10; ++i)
        expected.push_back(i * 10);
    EXPECT_EQ(autoLocator.GetMajorTicks(0, 100, 300), expected);
    // A range with no width, or next to none, gives no ticks. A step worked out from it would be
    // zero or too small to move the value forward.
    EXPECT_TRUE(autoLocator.GetMajorTicks(0.5, 0.5, 300).empty());
    EXPECT_TRUE(autoLocator.GetMajorTicks(0, 1e-13, 300).empty());

    TIntegerLocator integers;
    // No whole number lies between 0.2 and 0.7, so the enclosing 0 and 1 are returned. From -7 to
    // 12 on 125 pixels the step is 5, about 33 pixels, and the ticks stay inside the range.
    EXPECT_EQ(integers.GetMajorTicks(0.2, 0.7, 100), (std::vector<double>{0, 1}));
    EXPECT_TRUE(integers.GetMajorTicks(3, 3, 100).empty());
    EXPECT_EQ(integers.GetMajorTicks(-7, 12, 125), (std::vector<double>{-5, 0, 5, 10}));

    // A 5-minute window on 600 pixels: a tick every 30 s on whole half minutes.
    TTimeLocator time;
    // Starts at 10 seconds past the minute, so the first tick can't simply be the window's start.
    // The window runs to 10:05:10 and holds the half minutes from 10:00:30 to 10:05:00, ten of
    // them and 60 pixels apart.
    const double start = SeriesTimeFromQDateTime(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 10), Qt::UTC));
    const std::vector<double> ticks = time.GetMajorTicks(start, start + 5 / 1440.0, 600);
    ASSERT_FALSE(ticks.empty());
    // Times count in days, so 86400 turns the step into seconds. The tolerance is needed because
    // 30 s is no exact binary fraction of a day.
    EXPECT_NEAR((ticks[1] - ticks[0]) * 86400, 30, 1e-6);
    EXPECT_EQ(SeriesTimeToQDateTime(ticks[0]).toLocalTime().time().second() % 30, 0);
    EXPECT_EQ(ticks.size(), 10u);
    // 30 days on 100 pixels: a week apart.
    const std::vector<double> weeks = time.GetMajorTicks(start, start + 30, 100);
    // The next line reads the second element, so this has to stop the test if it isn't there.
    ASSERT_GE(weeks.size(), 2u);
    EXPECT_NEAR(weeks[1] - weeks[0], 7, 1e-9);
}

TEST(ChartAxes, LabelsTakeDecimalsFromTheTickStepAndOneUnitFromTheAxisTop)
{
    TEnglishLocale english;
    // A precision of -1 leaves the number of decimals to the tick step, so that neighbouring
    // labels differ without digits that say nothing.
    TNumericFormatter numeric(-1, false);
    numeric.SetTickInterval(0.05);
    EXPECT_EQ(numeric.Format(0.25), QStringLiteral("0.25"));
    numeric.SetTickInterval(0.25);
    EXPECT_EQ(numeric.Format(0.5), QStringLiteral("0.5"));
    // With no step to go by, the value's own size decides: 150.25 loses its decimals and 2.5 keeps
    // one.
    numeric.SetTickInterval(0);
    EXPECT_EQ(numeric.Format(150.25), QStringLiteral("150"));
    EXPECT_EQ(numeric.Format(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(numeric.Format(150), QStringLiteral("150"));

    const double gib = 1024.0 * 1024 * 1024;
    TSizeFormatter size(TSizeUnit::suAuto, 1);
    // The axis top picks the unit for every label, so 1 GiB is written in the same unit as the 3
    // GiB at the top.
    size.SetAxisRange(0, 3 * gib);
    EXPECT_EQ(size.Format(gib), QStringLiteral("1.0 GB"));
    // A limit on the unit takes effect without setting the range again, and the number grows
    // instead: 1 GiB becomes 1024.0 MB.
    size.MaxUnit = TSizeUnit::suMB;
    EXPECT_EQ(size.Format(gib), QStringLiteral("1024.0 MB"));
    // A 64 GiB axis reads as the tooltips do, in steps of 1024.
    TSizeFormatter memory(TSizeUnit::suAuto, 1);
    memory.SetAxisRange(0, 64 * gib);
    EXPECT_EQ(memory.Format(64 * gib), QStringLiteral("64.0 GB"));

    // With the last flag on, bytes are shown as bits: 125000 x 8 = 1000000, or 1000.0 in steps of
    // 1000. Sizes go in steps of 1024, which would give 976.6 here.
    TSpeedFormatter bits(TSizeUnit::suAuto, 1, true);
    bits.SetAxisRange(0, 200000);
    EXPECT_EQ(bits.Format(125000), QStringLiteral("1000.0 Kbps"));

    TPercentFormatter percent(-1, true);
    EXPECT_EQ(percent.Format(2.5), QStringLiteral("2.5%"));
    percent.SetTickInterval(20);
    EXPECT_EQ(percent.Format(40), QStringLiteral("40%"));

    // With dates on, the label at midnight names the day and the others the time, so a change of
    // day stands out on the axis. The times are built as local time because that is what the
    // labels show.
    TTimeFormatter time(false);
    time.ShowDate = true;
    const QDateTime midnight(QDate(2026, 3, 2), QTime(0, 0));
    EXPECT_EQ(time.Format(SeriesTimeFromQDateTime(midnight)), QStringLiteral("2 Mar"));
    EXPECT_EQ(time.Format(SeriesTimeFromQDateTime(midnight.addSecs(30 * 60))), QStringLiteral("00:30"));
}

TEST(ChartAxes, RangeChecksAndTickCache)
{
    TEnglishLocale english;
    TLinearAxis axis(TAxisOrientation::aoVertical);
    // Equal bounds are refused, since a span of zero can't be mapped to pixels.
    EXPECT_THROW(axis.SetRange(5, 5), EArgumentException);
    try
    {
        axis.SetMax(-1);
        FAIL();
    }
    catch (const EArgumentException& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Max value (-1) must be greater than Min (0)"));
    }
    const int32_t revision = axis.LabelRevision();
    axis.SetRange(0, 100);
    EXPECT_EQ(axis.LabelRevision(), revision);
    // Eleven ticks, as for the locator with the same range and length. The tick for 0 is at pixel
    // 300, the bottom, because screen y grows downwards.
    const auto ticks = axis.CalculateTicks(QRectF(0, 0, 10, 300));
    ASSERT_EQ(ticks.size(), 11u);
    EXPECT_FLOAT_EQ(ticks[0].Position, 300);
    // Ticks depend on the size alone, so a moved rectangle keeps the cache, and half a pixel of
    // growth is tolerated. Two pixels are too many.
    EXPECT_TRUE(axis.IsTickCacheValid(QRectF(5, 5, 10.5, 300.5)));
    EXPECT_FALSE(axis.IsTickCacheValid(QRectF(0, 0, 10, 302)));
}

// ---------------------------------------------------------------------------------------------------------------------
// Legend

TEST(ChartLegend, SideRowsOverflowAndHitTesting)
{
    TEnglishLocale english;
    TGraphDataSnapshot snapshot;
    for (int i = 0; i < 12; ++i)
        snapshot.AddSeries(Series(QStringLiteral("server%1").arg(i), {{1, 1}}));
    TGraphLegend legend;
    // Font 12: line space 3, item height 25; 8 rows need 3 + 8 x 25 = 203 pixels.
    QImage image(600, 203, QImage::Format_ARGB32_Premultiplied);
    // Draw takes the rectangle by reference and cuts the legend's space off it. What is left is
    // for the plot, hence the check on its right edge.
    QPainter painter(&image);
    QRectF rect(0, 0, 600, 203);
    legend.Draw(painter, rect, snapshot, 0, 0);
    EXPECT_EQ(legend.ItemCount(), 7) << "a row is left for the overflow line";
    EXPECT_LT(rect.right(), 600 - legend.LegendRect().width());
    // The 2 pixels between two items belong to neither.
    const QRectF first = legend.ItemRects()[0];
    EXPECT_EQ(legend.HitTest(QPointF(first.left() + 4, first.top() + 2)), 0);
    EXPECT_EQ(legend.HitTest(QPointF(first.left() + 4, first.bottom() + 1)), -1);
    EXPECT_EQ(legend.HitTest(QPointF(first.left() + 4, first.bottom() + 2.5)), 1);

    // 40 characters become 30: the first 14, three dots and the last 13. Keeping the end matters
    // because names in a series often differ only there.
    EXPECT_EQ(TGraphLegend::EllipsizeMiddle(QString(14, u'a') + QString(13, u'b') + QString(13, u'c')),
              QString(14, u'a') + QStringLiteral("...") + QString(13, u'c'));
    // Showing the legend must not put it back to its default side.
    legend.Position = TLegendPosition::lpTop;
    legend.SetVisible(true);
    EXPECT_EQ(legend.Position, TLegendPosition::lpTop);
}

TEST(ChartLegend, TopLegendRowsStatisticsAndSharedWidths)
{
    TEnglishLocale english;
    TGraphDataSnapshot snapshot;
    // Far more names than the top legend may hold, so its height comes from the limit of a quarter
    // of the chart and not from the content.
    for (int i = 0; i < 40; ++i)
        snapshot.AddSeries(Series(QStringLiteral("a fairly long series name %1").arg(i), {{1, 1}, {5, 9}}));
    TGraphLegend legend;
    legend.Position = TLegendPosition::lpTop;
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QRectF rect(0, 0, 400, 400);
    legend.Draw(painter, rect, snapshot, 0, 0);
    // Trunc((400 x 0.25 - 3) / 25) = 3 rows at most.
    EXPECT_DOUBLE_EQ(legend.LegendRect().height(), 3 * 25 + 3);

    // Range statistics against the series' own ones: Max over [0, 2] is 1, overall 9.
    TGraphLegend side;
    side.ShowMax = true;
    QImage sideImage(600, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter sidePainter(&sideImage);
    TGraphDataSnapshot one;
    one.AddSeries(Series("x", {{1, 1}, {5, 9}}));
    QStringList texts;
    // The formatter sees each value before it becomes text, so the test learns which statistic was
    // used without reading pixels. With only Max shown, each Draw call adds one entry.
    side.FormatValueFunc = [&texts](double v)
    {
        texts.append(QString::number(v));
        return QString::number(v);
    };
    QRectF r1(0, 0, 600, 300);
    // An X range of 0 to 0 means no range and uses the statistics stored in the series, where the
    // maximum is 9. With 0 to 2 only the point at 1 counts.
    side.Draw(sidePainter, r1, one, 0, 0);
    // A fresh rectangle, because the first call has already shrunk r1.
    QRectF r2(0, 0, 600, 300);
    side.Draw(sidePainter, r2, one, 0, 2);
    EXPECT_EQ(texts, (QStringList{"9", "1"}));

    // Declared before the legends that get a pointer to it, so it is destroyed after them.
    TLegendWidthGroup group;
    TGraphLegend narrow, wide;
    narrow.SetWidthGroup(&group);
    wide.SetWidthGroup(&group);
    TGraphDataSnapshot shortNames, longNames;
    shortNames.AddSeries(Series("a", {{1, 1}}));
    longNames.AddSeries(Series(QString(28, u'W'), {{1, 1}}));
    // Both legends are measured before the checks, because the group's width is the widest of its
    // members. The short name stops at the minimum of 80, and the long one sets the common width
    // that lines up charts stacked above each other.
    narrow.PreMeasureWidths(shortNames);
    wide.PreMeasureWidths(longNames);
    EXPECT_EQ(narrow.OwnNameColWidth(), 80);
    EXPECT_GT(wide.OwnNameColWidth(), 80);
    EXPECT_EQ(group.NameColWidth(), wide.OwnNameColWidth());
    EXPECT_GE(group.ValueColWidth(), 60);
}

// ---------------------------------------------------------------------------------------------------------------------
// Export and raster

TEST(ChartExport, SizeChecksAndNoPartialFile)
{
    TEnglishLocale english;
    const auto paint = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Qt::red); };
    // The folder starts empty and is removed with the object, so its listing shows exactly what
    // the exporter left behind.
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("chart.png");
    try
    {
        TGraphExporter::ExportToFile(target, 0, 300, paint);
        FAIL();
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Couldn't export the chart: 0x300 is not a usable image size"));
    }
    // The size is checked before the file is opened, so the refused export creates nothing.
    EXPECT_FALSE(QFile::exists(target));
    // A folder that is not there: the write fails and leaves nothing.
    const QString denied = QDir(dir.path()).filePath("missing/chart.png");
    try
    {
        TGraphExporter::ExportToFile(denied, 80, 30, paint);
        FAIL();
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Couldn't save the image to %1: The folder does not exist").arg(denied));
    }
    // Lists folders as well as files: the exporter must neither create the missing folder nor
    // leave a temporary file beside it.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // The export that succeeds comes last, since the check above needs an empty folder. The file
    // is read back to see that the size asked for is the size in pixels.
    TGraphExporter::ExportToFile(target, 80, 30, paint);
    EXPECT_EQ(QImage(target).size(), QSize(80, 30));
}

TEST(ChartRaster, SizeLimitsBudgetReuseAndRevisions)
{
    QImage canvas(1200, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    int renders = 0;
    // Draws nothing and only counts, so the number of calls is the number of full renders.
    const TGraphRasterPaintProc content = [&renders](QPainter&, const QRectF&, double, double) { ++renders; };
    TGraphSeriesRaster raster;
    // 8 pixels is the smallest side accepted. When Paint returns false, as it does for a width of
    // 7, the raster has drawn nothing and the caller has to paint directly.
    EXPECT_TRUE(raster.Paint(painter, QRectF(0, 0, 8, 8), 0, 10, 0.1, 0, 1, 1, 1, content));
    EXPECT_FALSE(raster.Paint(painter, QRectF(0, 0, 7, 100), 0, 10, 0.1, 0, 1, 1, 1, content));
    // 1000 x 500 at scale 3: 3750 x 1500 and, with 2 % overscan, 3060 x 1500 both pass the budget.
    EXPECT_FALSE(raster.Paint(painter, QRectF(0, 0, 1000, 500), 0, 10, 0.25, 0, 1, 3, 1, content));

    TGraphSeriesRaster sliding;
    renders = 0;
    // With an overscan of a tenth, the image covers 0 to 110. The window 5 to 105 lies inside it
    // and needs only a shifted copy.
    ASSERT_TRUE(sliding.Paint(painter, QRectF(0, 0, 1000, 400), 0, 100, 0.1, 0, 1, 1, 7, content));
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(sliding.Paint(painter, QRectF(0, 0, 1000, 400), 5, 105, 0.1, 0, 1, 1, 7, content));
    EXPECT_EQ(renders, 1) << "half the overscan: the image is reused";
    EXPECT_EQ(sliding.ReuseCount(), 1);
    EXPECT_TRUE(sliding.Paint(painter, QRectF(0, 0, 1000, 400), 5, 105, 0.1, 0, 1, 1, 8, content));
    EXPECT_EQ(renders, 2) << "a new revision renders again";
    // The last render was for 5 to 105 and covers up to 115, so a window ending at 120 is outside.
    // No strip painter is given here, so everything is rendered again.
    EXPECT_TRUE(sliding.Paint(painter, QRectF(0, 0, 1000, 400), 20, 120, 0.1, 0, 1, 1, 8, content));
    EXPECT_EQ(renders, 3) << "past the overscan";
}

// A new revision that only appended points repaints the strip right of the change; the rest is kept.
TEST(ChartRaster, AppendedRevisionRepaintsOnlyTheStripRightOfTheChange)
{
    QImage canvas(1200, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    int renders = 0;
    std::vector<double> strips;
    bool stripWorks = true;
    const TGraphRasterPaintProc content = [&renders](QPainter&, const QRectF&, double, double) { ++renders; };
    // Notes the pixel from which the strip is to be painted and answers whether it could be done.
    // The flag is captured by reference, so the test can make later strips fail.
    const TGraphRasterStripProc strip = [&](QPainter&, const QRectF&, double, double, double left)
    {
        strips.push_back(left);
        return stripWorks;
    };
    TGraphSeriesRaster raster;
    // There is no image yet, so this renders in full although +Inf says that nothing changed and a
    // strip painter is at hand.
    ASSERT_TRUE(raster.Paint(painter, QRectF(0, 0, 1000, 400), 0, 100, 0.1, 0, 1, 1, 1, content, Inf, strip));
    EXPECT_EQ(renders, 1);
    // The image spans 0..110 over 1100 pixels: a change from 95 on repaints from pixel 950.
    EXPECT_TRUE(raster.Paint(painter, QRectF(0, 0, 1000, 400), 2, 102, 0.1, 0, 1, 1, 2, content, 95, strip));
    EXPECT_EQ(renders, 1);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_NEAR(strips[0], 950, 1);
    EXPECT_EQ(raster.StripCount(), 1);
    // The rest of the image: 1100 - 950 = 150 pixels.
    EXPECT_NEAR(raster.LastStripPixels(), 150, 1);
    EXPECT_EQ(raster.Revision(), 2);
    // The same change position is passed again, but the revision is already in the image. Painting
    // the strip a second time would lay the curve over itself.
    EXPECT_TRUE(raster.Paint(painter, QRectF(0, 0, 1000, 400), 2, 102, 0.1, 0, 1, 1, 2, content, 95, strip));
    EXPECT_EQ(strips.size(), 1u) << "the same revision is reused";
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(raster.Paint(painter, QRectF(0, 0, 1000, 400), 2, 102, 0.1, 0, 1, 1, 3, content, unknown, strip));
    EXPECT_EQ(renders, 2) << "an unknown change renders everything";
    // A change of the value range moves every point vertically, so the pixels to the left are
    // wrong too and the position 95 no longer helps.
    EXPECT_TRUE(raster.Paint(painter, QRectF(0, 0, 1000, 400), 2, 102, 0.1, 0, 2, 1, 4, content, 95, strip));
    EXPECT_EQ(renders, 3) << "a new value range renders everything";
    // Time moves past the overscan: the image (2..112) moves on by whole pixels to start at 30 and only
    // what comes in right of its old end is painted.
    EXPECT_TRUE(raster.Paint(painter, QRectF(0, 0, 1000, 400), 30, 130, 0.1, 0, 2, 1, 4, content, Inf, strip));
    EXPECT_EQ(renders, 3);
    EXPECT_EQ(raster.SlideCount(), 1);
    // At 10 pixels per unit, the old end at 112 lies (112 - 30) x 10 = 820 pixels into the moved
    // image. The 1100 - 820 = 280 pixels to its right are the new part.
    EXPECT_NEAR(strips.back(), 820, 1);
    EXPECT_NEAR(raster.LastStripPixels(), 280, 1);
    // The moved image covers 30 to 140, so this window fits. It is the second reuse, after the
    // repeated revision above.
    EXPECT_TRUE(raster.Paint(painter, QRectF(0, 0, 1000, 400), 31, 131, 0.1, 0, 2, 1, 4, content, Inf, strip));
    EXPECT_EQ(raster.ReuseCount(), 2) << "inside the moved image again";
    stripWorks = false;
    EXPECT_TRUE(raster.Paint(painter, QRectF(0, 0, 1000, 400), 2, 102, 0.1, 0, 2, 1, 5, content, 95, strip));
    EXPECT_EQ(renders, 4) << "a strip that cannot show the change falls back to a render";
}

// ---------------------------------------------------------------------------------------------------------------------
// Options

TEST(ChartOptions, DefaultsClampsAndWrittenKeys)
{
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    TGraphOptionsTime options;
    // Nothing is stored yet, so every key is missing and each option has to come out at its
    // default.
    options.LoadFromStorage(storage, QStringLiteral("Graph"));
    EXPECT_EQ(options, TGraphOptionsTime());
    EXPECT_FALSE(options.Base.ShowXGrid);
    EXPECT_FALSE(options.Base.ShowXAxisName);
    EXPECT_EQ(options.Base.LegendPosition, TLegendPosition::lpRight);
    EXPECT_EQ(options.RefreshSpeed, TGraphRefreshSpeed::grsNormal);

    // Each case writes one raw number, as a hand-edited file might hold it, and reads a single
    // option back.
    struct TCase
    {
        const char* Key;
        int32_t Stored;
        std::function<int32_t(const TGraphOptionsTime&)> Read;
        int32_t Expected;
    };
    // Most values are limited to the nearest end: 0 and 500 minutes become 1 and 60, speed 9
    // becomes 4 and tooltip mode -3 becomes 0. The legend position isn't: 9 falls back to 1 and
    // not to 4, although 4 itself is accepted.
    const TCase cases[] = {
        {"TimeWindowMinutes", 0, [](const TGraphOptionsTime& o) { return o.TimeWindowMinutes; }, 1},
        {"TimeWindowMinutes", 500, [](const TGraphOptionsTime& o) { return o.TimeWindowMinutes; }, 60},
        {"RefreshSpeed", 9, [](const TGraphOptionsTime& o) { return int32_t(o.RefreshSpeed); }, 4},
        {"TooltipMode", -3, [](const TGraphOptionsTime& o) { return o.TooltipMode; }, 0},
        {"LegendPosition", 9, [](const TGraphOptionsTime& o) { return int32_t(o.Base.LegendPosition); }, 1},
        {"LegendPosition", 4, [](const TGraphOptionsTime& o) { return int32_t(o.Base.LegendPosition); }, 4},
    };
    for (const TCase& c : cases)
    {
        // A new store for each case, so that no key from an earlier one is read along.
        TMemIniFile caseIni;
        TIniSettingsStorage caseStorage(&caseIni);
        caseStorage.WriteInteger(QStringLiteral("Graph"), QString::fromLatin1(c.Key), c.Stored);
        TGraphOptionsTime read;
        read.LoadFromStorage(caseStorage, QStringLiteral("Graph"));
        EXPECT_EQ(c.Read(read), c.Expected) << c.Key << " " << c.Stored;
    }

    // Both the base options and the time options carry a tooltip mode. Only the outer one may
    // reach the file: the filter returns every matching line, so a second entry would fail the
    // comparison.
    TGraphOptionsTime saved;
    saved.Base.TooltipMode = 0;
    saved.TooltipMode = 2;
    saved.SaveToStorage(storage, QStringLiteral("Graph"));
    QStringList lines;
    storage.ReadSection(QStringLiteral("Graph"), lines);
    EXPECT_EQ(lines.filter(QStringLiteral("TooltipMode=")), QStringList{QStringLiteral("TooltipMode=2")});

    EXPECT_EQ(RefreshSpeedInterval(TGraphRefreshSpeed::grsSlow), 165);
    EXPECT_EQ(RefreshSpeedInterval(TGraphRefreshSpeed::grsDataOnly), 10000);
    // 5 minutes are 300000 ms, or 6000 per pixel on 50 pixels, which is limited to 250. One minute
    // on 100000 pixels is 0.6 ms and is raised to 1, so a timer set from it never gets 0.
    EXPECT_EQ(TimeWindowMsPerPixel(5, 50), 250);
    EXPECT_EQ(TimeWindowMsPerPixel(1, 100000), 1);
}

TEST(ChartOptions, ManagerClampsTheWindowItApplies)
{
    TGraphManager& manager = GraphManagerInstance();
    // The manager is a single object for the whole process, so its options are kept here and
    // applied again at the end.
    const TGraphOptionsTime saved = manager.GetOptions();
    int changes = 0;
    manager.OnOptionsChanged = [&changes](const TGraphOptionsTime&) { ++changes; };
    TGraphOptionsTime session = saved;
    // Here the limits are checked on the way through the manager, not on loading. Each of the two
    // calls has to report one change.
    session.TimeWindowMinutes = 0; // "Session"
    manager.ApplyOptions(session);
    EXPECT_EQ(manager.TimeWindowMinutes(), 1);
    manager.SetTimeWindowMinutes(500);
    EXPECT_EQ(manager.TimeWindowMinutes(), 60);
    EXPECT_EQ(changes, 2);
    // The callback holds a reference to a local variable, so it has to go before the test returns.
    // Removing it before the options are restored also keeps that last change from being reported.
    manager.OnOptionsChanged = nullptr;
    manager.ApplyOptions(saved);
}

// ---------------------------------------------------------------------------------------------------------------------
// Interaction

namespace GraphCoreTest
{
// Screen = data x 10 inside a 1000 x 1000 plot, y downwards.
class TTimesTen : public ICoordinateTransformer
{
public:
    double ScreenToDataX(float x) const override { return x / 10.0; }
    // The plot is upside down against the data: pixel 1000 is 0 and pixel 0 is 100. The mapping is
    // fixed and doesn't follow the zoom, so expected values can be worked out by hand.
    double ScreenToDataY(float y) const override { return (1000 - y) / 10.0; }
    float DataToScreenX(double v) const override { return float(v * 10); }
    float DataToScreenY(double v) const override { return float(1000 - v * 10); }
    QRectF GetPlotRect() const override { return QRectF(0, 0, 1000, 1000); }
};
} // namespace GraphCoreTest

TEST(ChartInteraction, ZoomLevelsHistoryAndBoxes)
{
    TTimesTen transformer;
    TGraphInteractionController controller;
    controller.SetTransformer(&transformer);
    // With the loop this makes eleven zooms, but the history keeps only ten entries. The last
    // window starts at 9, so one step back gives 8 and level 10.
    controller.ZoomToRange(0, 100, 0, 100);
    for (int i = 0; i < 10; ++i)
        controller.ZoomToRange(i, 100, 0, 100);
    EXPECT_EQ(controller.ZoomHistoryCount(), 10);
    controller.ZoomUndo();
    EXPECT_EQ(controller.ZoomState().Level, 10);
    EXPECT_EQ(controller.ZoomState().XMin, 8);

    controller.ResetZoom();
    controller.ZoomToRange(0, 100, 0, 100);
    const int32_t history = controller.ZoomHistoryCount();
    // Pixel (500, 500) is the centre of the plot. The zoom in adds one history entry, and the zoom
    // out has to return to the same span of 100 without adding another.
    controller.ZoomIn(QPointF(500, 500));
    EXPECT_EQ(controller.ZoomHistoryCount(), history + 1);
    controller.ZoomOut(QPointF(500, 500));
    EXPECT_NEAR(controller.ZoomState().XMax - controller.ZoomState().XMin, 100, 1e-9);
    EXPECT_EQ(controller.ZoomHistoryCount(), history + 1) << "zooming out pushes nothing";
    controller.ResetZoom();
    // At level 0 there is nothing to zoom out of, so the level must not become negative.
    controller.ZoomOut(QPointF(500, 500));
    EXPECT_EQ(controller.ZoomState().Level, 0);
    // A span of 0.0011 is just above the minimum, so the next zoom in would go below it. It is
    // refused, and a refused zoom may not leave an entry that undo would step through without
    // effect.
    controller.ZoomToRange(0, 0.0011, 0, 1);
    const int32_t before = controller.ZoomHistoryCount();
    controller.ZoomIn(QPointF(0, 0));
    EXPECT_EQ(controller.ZoomHistoryCount(), before) << "below the minimum span";
    controller.ResetZoom();
    // The second zoom in meets the limit and is ignored.
    controller.MaxZoomLevel = 1;
    controller.ZoomIn(QPointF(10, 10));
    controller.ZoomIn(QPointF(10, 10));
    EXPECT_EQ(controller.ZoomState().Level, 1);

    controller.ResetZoom();
    // Only the zoom box is on, so no other mode can react to the drag. Shift with the left button
    // starts the box.
    controller.Modes = {TInteractionMode::imZoomRect};
    controller.MouseDown(100, 100, Qt::LeftButton, Qt::ShiftModifier);
    // The box is 100 pixels high but only 5 wide. One side that is too short is enough to treat
    // the drag as a slip of the hand.
    controller.MouseMove(105, 200, {});
    controller.MouseUp(105, 200, Qt::LeftButton, {});
    EXPECT_EQ(controller.ZoomState().Level, 0) << "5 pixels wide";
    // 6 pixels each way is just enough. The left edge at pixel 100 becomes 10 in the data.
    controller.MouseDown(100, 100, Qt::LeftButton, Qt::ShiftModifier);
    controller.MouseMove(106, 106, {});
    controller.MouseUp(106, 106, Qt::LeftButton, {});
    EXPECT_EQ(controller.ZoomState().Level, 1);
    EXPECT_DOUBLE_EQ(controller.ZoomState().XMin, 10);
}

TEST(ChartInteraction, HoverReportsOnlyChangesAndDisabledIgnoresAll)
{
    // Declared before the controller, which gets a pointer to it, so it is destroyed after the
    // controller.
    TTimesTen transformer;
    TGraphInteractionController controller;
    controller.SetTransformer(&transformer);
    int hovers = 0, redraws = 0;
    controller.OnPointHover = [&hovers](const TDataPointInfo&) { ++hovers; };
    controller.OnInvalidate = [&redraws] { ++redraws; };
    // Stands in for the chart's search: left of pixel 500 there is one point per 100 pixels, and
    // to the right there is none, for which the default info is returned.
    controller.SetPointFinder(
        [](const QPointF& p, float)
        {
            TDataPointInfo info;
            if (p.x() < 500)
                info = {0, int32_t(p.x() / 100), 0, 0, 0, 0, "s", true};
            return info;
        });
    controller.Enabled = false;
    controller.MouseMove(10, 10, {});
    EXPECT_EQ(hovers, 0);
    controller.Enabled = true;
    controller.MouseMove(10, 10, {});
    // Pixels 10 and 20 both belong to point 0, so moving between them reports nothing.
    controller.MouseMove(20, 10, {});
    EXPECT_EQ(hovers, 1) << "the same point";
    controller.MouseMove(150, 10, {});
    EXPECT_EQ(hovers, 2);
    EXPECT_EQ(controller.HoveredPoint().PointIndex, 1);
    // Leaving the points is a change too. It is reported once with an invalid info, so that a
    // tooltip can be closed.
    controller.MouseMove(700, 10, {});
    EXPECT_EQ(hovers, 3);
    EXPECT_FALSE(controller.HoveredPoint().IsValid);
    // One redraw for each reported change, and none for the moves that were ignored or stayed on
    // the same point.
    EXPECT_EQ(redraws, 3);
}
