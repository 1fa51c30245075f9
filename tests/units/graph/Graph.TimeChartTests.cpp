/*
 * Drives the time chart through its ranges, texts, refresh timer, gutters and themes, and above
 * all through the raster that holds the drawn series. Charts get their data through Feed and are
 * then painted into an image or grabbed as a widget; counters tell whether the series were
 * rendered whole, extended by a strip or rendered on a worker, and pixel comparisons tell whether
 * the result is the same picture. Time comes from a manual clock, so it stands still unless a test
 * moves it. The clock, the theme and the default locale are shared by the whole process, so the
 * tests that change them set them back.
 */
#include <gtest/gtest.h>

#include "Common.DateTime.h"
#include "Common.Exception.h"
#include "Common.RunOnPool.h"
#include "Graph.SectionTicker.h"
#include "Graph.SeriesStyles.h"
#include "Graph.Time.h"
#include "Graph.TimeSeries.h"
#include "TestThreads.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>

namespace TimeChartTest
{
// A time chart that draws through the raster like the live-view charts, with access to its ranges.
class TTestChart : public TGraphTime
{
public:
    TTestChart()
    {
        SetXAxisScrollsWithSeries(true);
        // The charts are mostly never shown, so the size is set by hand; grab and rect() work with
        // it, and the images of 640 by 260 match it.
        resize(640, 260);
    }
    using TGraphTime::RecalculateRanges;
    using TGraphTime::SetPaintInLayers;
    // Puts the snapshot in and recomputes the ranges as a paint would.
    void Feed(TGraphDataSnapshot& snapshot)
    {
        // The data goes in first, because the ranges are computed from it; the request lets the
        // end of the time window move up to the present.
        Update(snapshot);
        RequestTimeAdvance();
        RecalculateRanges();
    }
};

// A manual clock for the test's life.
class TClockScope
{
public:
    explicit TClockScope(const QDateTime& now) : FClock(std::make_shared<TManualClock>(now))
    {
        // The clock that was installed before is kept and put back by the destructor, so nested
        // scopes have to end in reverse order.
        FSaved = SetClock(FClock);
    }
    ~TClockScope() { SetClock(FSaved); }
    TManualClock& Clock() { return *FClock; }

private:
    std::shared_ptr<TManualClock> FClock;
    std::shared_ptr<IClock> FSaved;
};

// Series of synthetic values over the last minutes up to now, one point every 5 s, seeded.
void FillSynthetic(TGraphDataSnapshot& snapshot, int seriesCount, int points, double center, uint32_t seed,
                   TSeriesStyleFactory& styles)
{
    // The same seed gives the same values, which lets a test fill two charts with identical
    // series.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-1, 1);
    // Read once, so that all series have their points at the same times and their newest one
    // exactly now.
    const double now = SeriesTimeNow();
    for (int s = 0; s < seriesCount; ++s)
    {
        TSeriesSnapshot series;
        series.SeriesName = QStringLiteral("RDSH%1").arg(s + 1, 2, 10, QLatin1Char('0'));
        series.SeriesStyle = styles.GetSeriesStyleForObject(series.SeriesName);
        // The second series is the selected one, so a snapshot needs at least two for the drawing
        // of a selection to be covered.
        series.IsSelected = s == 1;
        TDataPointArray data;
        // The lines start 6 apart. With many series the later ones start beyond 100 (30 + 12 * 6 =
        // 102) and are held down by the clamp below, so they crowd at the top.
        double value = center + s * 6;
        for (int i = points - 1; i >= 0; --i)
        {
            value = std::clamp(value + noise(random) * 3, 0.0, 100.0);
            // Times are counted in days, hence the division by 86400 seconds. Counting i down puts
            // the oldest point first and the newest, with i = 0, at now; 31 points reach back 150
            // seconds.
            data.push_back({now - i * 5 / 86400.0, value});
        }
        series.SetPoints(std::move(data));
        series.CalculateStats();
        snapshot.AddSeriesDirect(std::move(series));
    }
}

// One series at the value over the last minute.
void Flat(TGraphDataSnapshot& snapshot, double value)
{
    TSeriesSnapshot series;
    series.SeriesName = QStringLiteral("flat");
    const double now = SeriesTimeNow();
    // Two points of equal value make a range of zero height, which the chart has to widen by
    // itself.
    series.SetPoints({{now - 60 / 86400.0, value}, {now, value}});
    series.CalculateStats();
    snapshot.AddSeriesDirect(series);
}
} // namespace TimeChartTest

using namespace TimeChartTest;

TEST(TimeChart, TimeWindowTexts)
{
    // Minutes turn into hours only when they divide evenly, so 90 stays in minutes. A single day
    // still reads as 24 hours, and two days read as days.
    const std::pair<int, const char*> cases[] = {
        {0, "Session"},          {1, "Last 1 minute"},  {2, "Last 2 minutes"},   {60, "Last hour"},
        {90, "Last 90 minutes"}, {120, "Last 2 hours"}, {1440, "Last 24 hours"}, {2880, "Last 2 days"}};
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(TGraphTime::TimeWindowToStr(minutes), QString::fromLatin1(text)) << minutes;
}

TEST(TimeChart, AutoscaleAndPowerOfTenRanges)
{
    TClockScope clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    struct TCase
    {
        double Value;
        bool Autoscale;
        double FixedMin, FixedMax;
        double ExpectedMin, ExpectedMax;
    };
    // With autoscale a flat value is widened by a tenth each way, 50 to 45..55, and zero by one.
    // The fixed range cuts this where the value lies inside it: 100 within 0..100 gives 90..100
    // and not 110, while 50 outside 0..1 is not cut, nor is zero by the empty range 0..0. Without
    // autoscale the top is the next power of ten, 37 giving 100 and 5 giving 10.
    const TCase cases[] = {
        {50, true, 0, 1, 45, 55},     {0, true, 0, 0, -1, 1},    {0, true, 0, 1, 0, 1},
        {100, true, 0, 100, 90, 100}, {37, false, 0, 1, 0, 100}, {5, false, 0, 1, 0, 10},
    };
    for (const TCase& c : cases)
    {
        TTestChart chart;
        chart.Autoscale = c.Autoscale;
        chart.FixedMin = c.FixedMin;
        chart.FixedMax = c.FixedMax;
        TGraphDataSnapshot snapshot;
        Flat(snapshot, c.Value);
        chart.Feed(snapshot);
        EXPECT_DOUBLE_EQ(chart.YMin(), c.ExpectedMin) << c.Value << " autoscale " << c.Autoscale;
        EXPECT_DOUBLE_EQ(chart.YMax(), c.ExpectedMax) << c.Value << " autoscale " << c.Autoscale;
    }
}

TEST(TimeChart, PaddingOnceFreshChartAndExportSize)
{
    TClockScope clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    // This chart never gets data, so the paint itself has to arrive at a usable range.
    TTestChart fresh;
    QImage image(640, 260, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        fresh.PaintChart(painter, QRectF(0, 0, 640, 260));
    }
    EXPECT_DOUBLE_EQ(fresh.YMin(), 0);
    EXPECT_NEAR(fresh.YMax(), 1.05, 1e-6) << "the default range, padded at the top";

    TTestChart chart;
    chart.FixedScale = true;
    chart.FixedMin = 0;
    chart.FixedMax = 100;
    TGraphDataSnapshot snapshot;
    Flat(snapshot, 50);
    chart.Feed(snapshot);
    // The second paint is the point here: padding an already padded range would give 110.25
    // instead of 105.
    for (int i = 0; i < 2; ++i)
    {
        QPainter painter(&image);
        chart.PaintChart(painter, QRectF(0, 0, 640, 260));
    }
    EXPECT_NEAR(chart.YMax(), 105, 1e-5) << "padded once however often it paints";
    chart.FixedMax = 200;
    // The request makes the next paint start from the new fixed maximum, which is again padded
    // once, from 200 to 210.
    chart.RequestYRecompute();
    {
        QPainter painter(&image);
        chart.PaintChart(painter, QRectF(0, 0, 640, 260));
    }
    EXPECT_NEAR(chart.YMax(), 210, 1e-5);

    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("chart.png");
    // The height comes before the width in this call, while QSize below takes the width first.
    chart.ExportToFile(file, 300, 800);
    EXPECT_EQ(QImage(file).size(), QSize(800, 300));
}

TEST(TimeChart, RangeSettersRefuseReversedRanges)
{
    TTestChart chart;
    // The check has to pass over a bound that is not set yet, as no number is less than -infinity.
    EXPECT_NO_THROW(chart.SetYMin(5)) << "YMax is still -infinity";
    chart.SetYMax(10);
    try
    {
        // Equal bounds are refused as well, since they would leave a range without height. The
        // minimum must keep its old value of 5 after the exception.
        chart.SetYMin(10);
        FAIL();
    }
    catch (const EArgumentException& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("YMin must be less than YMax"));
    }
    EXPECT_EQ(chart.YMin(), 5);
}

TEST(TimeChart, PausedKeepsItsRangeAndWheelStepsThroughPresets)
{
    TClockScope clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    TTestChart chart;
    TGraphDataSnapshot first;
    Flat(first, 10);
    chart.Feed(first);
    chart.SetPaused(true);
    // The end of the window is taken after pausing and must stay the same from here on.
    chart.AdvanceTimeWindow();
    const double end = chart.XMax();
    // A minute passes and a new value arrives, so a chart that was not paused would change both
    // its end and its last point.
    clock.Clock().Advance(60000);
    TGraphDataSnapshot second;
    Flat(second, 99);
    chart.Feed(second);
    EXPECT_DOUBLE_EQ(chart.XMax(), end);
    EXPECT_EQ(chart.Snapshot().Series(0).Points().back().Y, 10) << "snapshots are ignored while paused";
    // A new period moves just the start of a paused window; the factor 1440 turns days into
    // minutes.
    chart.SetTimePeriodMin(10);
    chart.AdvanceTimeWindow();
    EXPECT_DOUBLE_EQ(chart.XMax(), end);
    EXPECT_NEAR((chart.XMax() - chart.XMin()) * 1440, 10, 1e-6);

    chart.SetTimePeriodMin(60);
    // A negative wheel delta asks for a larger window and a positive one for a smaller. The ends
    // of the list hold, so 60 and 1 stay as they are, and a period between two presets such as 7
    // goes to the next one in that direction.
    EXPECT_EQ(chart.NextTimeWindow(-120), 60) << "towards the user at the largest window";
    chart.SetTimePeriodMin(7);
    EXPECT_EQ(chart.NextTimeWindow(120), 5);
    chart.SetTimePeriodMin(1);
    EXPECT_EQ(chart.NextTimeWindow(120), 1);
}

TEST(TimeChart, ValueTextsAndTicker)
{
    QLocale saved;
    // The decimal sign follows the default locale, so it is fixed for the text checks and put back
    // afterwards.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TTestChart chart;
    chart.SetValueFormatType(TValueFormatType::vftPercent);
    EXPECT_EQ(chart.FormatValue(12.5), QStringLiteral("12.50%"));
    chart.SetValueFormatType(TValueFormatType::vftDefault);
    // The decimals and the unit set here apply to the default format; passing false leaves the
    // unit out.
    chart.ValueDecimals = 2;
    chart.ValueUnit = QStringLiteral("ms");
    EXPECT_EQ(chart.FormatValue(12.5), QStringLiteral("12.50 ms"));
    EXPECT_EQ(chart.FormatValue(12.5, false), QStringLiteral("12.50"));
    QLocale::setDefault(saved);

    TGraphSectionTicker ticker;
    ticker.SetActive(true);
    // The timer needs both an active ticker and at least one chart, so activating it alone starts
    // nothing.
    EXPECT_FALSE(ticker.Timer()->isActive()) << "no charts";
    ticker.Add(&chart);
    EXPECT_TRUE(ticker.Timer()->isActive());
    // 66 ms is about 15 ticks a second; refreshing for data only slows this down to one tick in 10
    // seconds.
    EXPECT_EQ(ticker.Timer()->interval(), 66);
    ticker.Configure(TGraphRefreshSpeed::grsDataOnly);
    EXPECT_EQ(ticker.Timer()->interval(), 10000);
    ticker.SetActive(false);
    EXPECT_FALSE(ticker.Timer()->isActive());
    {
        // The chart is destroyed at the end of this block while the ticker still knows it, so it
        // has to sign off by itself.
        TTestChart gone;
        ticker.Add(&gone);
        EXPECT_EQ(ticker.ChartCount(), 2);
    }
    EXPECT_EQ(ticker.ChartCount(), 1) << "a freed chart leaves the ticker";
}

TEST(TimeChart, StackedChartsShareOneGutter)
{
    TClockScope clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    // The host is declared before its children, so they are destroyed first and leave it; in the
    // other order the host would delete objects that live on the stack.
    QWidget host;
    TTestChart small, large;
    small.setParent(&host);
    large.setParent(&host);
    TGraphDataSnapshot a, b;
    Flat(a, 5);
    // The long labels of this value need more room than those of 5, so the common width has to
    // come from the larger need.
    Flat(b, 123456789);
    small.Feed(a);
    large.Feed(b);
    // Hidden charts do not take part in the sharing, so the host is shown before the gutters are
    // matched.
    host.show();
    TGraph::SyncPlotGutters({&small, &large});
    EXPECT_GT(small.PlotGutterWidth(), 0);
    EXPECT_EQ(small.PlotGutterWidth(), large.PlotGutterWidth());
    // With one visible chart left there is nothing to line up, and its gutter goes back to -1.
    large.hide();
    TGraph::SyncPlotGutters({&small, &large});
    EXPECT_EQ(small.PlotGutterWidth(), -1);

    // Locked chrome wins over the options applied afterwards: they ask for the name of the x axis,
    // and it stays off.
    small.SetChromeLocked(true);
    TGraphOptionsBase options;
    options.ShowXAxisName = true;
    small.ApplyBaseOptions(options);
    EXPECT_FALSE(small.Legend()->Visible());
    EXPECT_FALSE(small.ShowXAxisName);
}

TEST(TimeChart, ScreenshotsInLightAndDarkAtTwoScales)
{
    TClockScope clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    TSeriesStyleFactory styles(TSeriesStylesConfig{});
    // The pictures are written only if this variable names a folder; the checks run either way.
    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    for (const char* theme : {"Light", "Dark"})
    {
        TGraphThemeRegistry::SetCurrent(QString::fromLatin1(theme));
        for (const qreal scale : {1.0, 2.0})
        {
            TTestChart chart;
            chart.SetValueFormatType(TValueFormatType::vftPercent);
            chart.Autoscale = false;
            chart.Legend()->ShowCurrent = true;
            chart.Legend()->ShowAvg = true;
            chart.AxisYTitle = QStringLiteral("CPU usage");
            chart.ShowYAxisName = true;
            TGraphDataSnapshot snapshot;
            FillSynthetic(snapshot, 4, 60, 30, 34, styles);
            chart.Feed(snapshot);
            // The image has more pixels at scale 2, but its device pixel ratio keeps the painting
            // coordinates at 640 by 260.
            QImage image(QSize(640, 260) * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            {
                QPainter painter(&image);
                chart.PaintChart(painter, QRectF(0, 0, 640, 260));
            }
            // The background of the theme in a corner, and the series drawn in the plot.
            EXPECT_EQ(image.pixel(1, 1), TGraphThemeRegistry::Current()->GetBackgroundColor()) << theme;
            // Exactly one render shows that the series went through the raster and were ready
            // within this paint; a missing raster counts as 0 and fails.
            EXPECT_EQ(chart.ScrollRaster() ? chart.ScrollRaster()->RenderCount() : 0, 1) << theme << scale;
            if (!dir.isEmpty())
            {
                ASSERT_TRUE(image.save(QDir(dir).filePath(QStringLiteral("time-chart-%1-%2x.png")
                                                              .arg(QString::fromLatin1(theme).toLower())
                                                              .arg(int(scale)))));
            }
        }
    }
    // The theme would otherwise stay dark for the tests that follow.
    TGraphThemeRegistry::SetCurrent(QStringLiteral("System"));
}

// New readings appended to the series repaint only the strip of the series layer right of where they
// change it, and the chart looks exactly as a full render of the same data: lines with their styles'
// dashes and markers, and a selected series' filled area.
// The pixels of two paints that differ by more than antialiasing's rounding.
int DifferingPixels(const QImage& a, const QImage& b)
{
    // A pixel counts once if any of its three colour channels is off by more than 24; alpha is not
    // looked at. The second image is read at the first one's coordinates, so it must be at least
    // as large.
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
        {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24)
                ++differing;
        }
    return differing;
}

// Many series are painted in groups into layers on the pool: the layers laid over each other look as
// the series painted one by one, later series covering earlier ones.
TEST(TimeChart, ManySeriesPaintedInLayersLookAsPaintedOneByOne)
{
    TClockScope clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    TSeriesStyleFactory styles{TSeriesStylesConfig{}};
    TTestChart chart;
    TGraphDataSnapshot snapshot;
    // 96 series are well above the number that is still painted one by one.
    FillSynthetic(snapshot, 96, 31, 30, 11, styles);
    chart.Feed(snapshot);
    const auto paint = [&chart](bool layers)
    {
        // The raster is invalidated after the switch, as the second paint would otherwise show the
        // first one's image again and the comparison would prove nothing. Before the first paint
        // there is no raster yet.
        chart.SetPaintInLayers(layers);
        if (chart.ScrollRaster())
            chart.ScrollRaster()->InvalidateContent();
        QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        chart.PaintChart(painter, QRectF(chart.rect()));
        return image;
    };
    const QImage oneByOne = paint(false);
    const QImage layered = paint(true);
    ASSERT_NE(chart.ScrollRaster(), nullptr);
    // Two renders confirm that each mode really drew the series. The comparison below then allows
    // 640 * 260 / 2000, that is 83 differing pixels.
    EXPECT_EQ(chart.ScrollRaster()->RenderCount(), 2);
    // The one-by-one paint draws 96 lines over most of the plot: a layer lost or misplaced differs widely.
    EXPECT_LE(DifferingPixels(layered, oneByOne), layered.width() * layered.height() / 2000);
}

// The raster's counters follow three changes. The first paint is a full render, the appended
// readings add one strip and no render, and a value changed inside a line leads to a full render
// and no strip. The forced render in between serves as the reference picture, so the last count is
// 3.
TEST(TimeChart, AppendedReadingsRepaintOnlyTheMovedStripAsAFullRenderWouldDrawIt)
{
    // 24 series are painted one by one, 64 in layers on the pool.
    for (const int seriesCount : {24, 64})
    {
        SCOPED_TRACE(seriesCount);
        TClockScope clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        TSeriesStyleFactory styles{TSeriesStylesConfig{}};
        TTestChart chart;
        TGraphDataSnapshot full;
        FillSynthetic(full, seriesCount, 31, 30, 7, styles); // solid and dashed styles, one selected
        // The series are copied out once, so the snapshots built below differ in nothing but the
        // points changed on purpose.
        std::vector<TSeriesSnapshot> kept;
        kept.reserve(size_t(full.SeriesCount()));
        for (int i = 0; i < full.SeriesCount(); ++i)
            kept.push_back(full.Series(i));
        // Before: every third series still lacks its newest reading.
        const auto snapshotOf = [&kept](bool newest, TGraphDataSnapshot& snapshot)
        {
            for (size_t i = 0; i < kept.size(); ++i)
            {
                TSeriesSnapshot series = kept[i];
                TDataPointArray points = series.Points();
                // Series 0, 3, 6 and so on end 5 seconds early. The clock stands still, so the
                // next snapshot adds points without moving the time window.
                if (!newest && i % 3 == 0)
                    points.pop_back();
                series.SetPoints(std::move(points));
                series.CalculateStats();
                snapshot.AddSeriesDirect(std::move(series));
            }
        };
        TGraphDataSnapshot before, after;
        snapshotOf(false, before);
        snapshotOf(true, after);
        chart.Feed(before);
        // This image takes both the first paint and the one with the strip, while the other takes
        // the full renders.
        QImage strip(chart.size(), QImage::Format_ARGB32_Premultiplied);
        QImage whole(chart.size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&strip);
            chart.PaintChart(painter, QRectF(chart.rect()));
        }
        const TGraphSeriesRaster* raster = chart.ScrollRaster();
        ASSERT_NE(raster, nullptr);
        ASSERT_EQ(raster->RenderCount(), 1);

        // Taken before the new data is fed, so the difference below covers a single paint.
        const int64_t drawnBefore = chart.SeriesDrawCount();
        chart.Feed(after);
        {
            QPainter painter(&strip);
            chart.PaintChart(painter, QRectF(chart.rect()));
        }
        EXPECT_EQ(raster->RenderCount(), 1) << "no full render for appended readings";
        EXPECT_EQ(raster->StripCount(), 1);
        EXPECT_GT(raster->LastStripPixels(), 0);
        EXPECT_LT(raster->LastStripPixels(), raster->SurfaceSize().width() / 5) << "only the strip that moved";
        // All series are drawn once more for the strip, also those without a new reading, because
        // lines may cross inside it.
        EXPECT_EQ(chart.SeriesDrawCount() - drawnBefore, seriesCount);

        // Throwing the content away forces a full render of the same data to compare the strip
        // with.
        chart.ScrollRaster()->InvalidateContent();
        {
            QPainter painter(&whole);
            chart.PaintChart(painter, QRectF(chart.rect()));
        }
        EXPECT_EQ(raster->RenderCount(), 2);
        EXPECT_LE(DifferingPixels(strip, whole), whole.width() * whole.height() / 2000)
            << "the strip draws what a full render draws";

        // A reading replaced in the middle of a line cannot be shown by a strip: everything is rendered.
        TGraphDataSnapshot changed;
        for (size_t i = 0; i < kept.size(); ++i)
        {
            TSeriesSnapshot series = kept[i];
            TDataPointArray points = series.Points();
            // Series 4 was complete in both earlier snapshots, and its point 10 lies well inside
            // the line, so this is a change that appending cannot explain.
            if (i == 4)
                points[10].Y += 5;
            series.SetPoints(std::move(points));
            series.CalculateStats();
            changed.AddSeriesDirect(std::move(series));
        }
        chart.Feed(changed);
        {
            QPainter painter(&whole);
            chart.PaintChart(painter, QRectF(chart.rect()));
        }
        EXPECT_EQ(raster->RenderCount(), 3);
        EXPECT_EQ(raster->StripCount(), 1);
    }
}

// The time labels under a chart that scrolls on are whole: a label that came in at the right edge while the
// chart moved reads as it does in a fresh paint, without a piece of an earlier one beside it.
TEST(TimeChart, TimeLabelsStayWholeWhileTheChartScrolls)
{
    TClockScope clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    TSeriesStyleFactory styles{TSeriesStylesConfig{}};
    TTestChart chart;
    TGraphDataSnapshot first;
    FillSynthetic(first, 3, 40, 30, 11, styles);
    std::vector<TSeriesSnapshot> kept;
    kept.reserve(size_t(first.SeriesCount()));
    for (int i = 0; i < first.SeriesCount(); ++i)
        kept.push_back(first.Series(i));
    chart.Feed(first);
    // This image is painted again and again while the chart scrolls; the second one is painted
    // once at the end as the reference.
    QImage scrolled(chart.size(), QImage::Format_ARGB32_Premultiplied);
    QImage fresh(chart.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&chart](QImage& image)
    {
        QPainter painter(&image);
        chart.PaintChart(painter, QRectF(chart.rect()));
    };
    paint(scrolled);
    ASSERT_NE(chart.ScrollRaster(), nullptr);
    // A second at a time, so labels cross the right edge a few pixels per paint.
    for (int step = 1; step <= 45; ++step)
    {
        // The clock moves before the snapshot is built, so that an added point lies at the new
        // time.
        clock.Clock().Advance(1000);
        TGraphDataSnapshot next;
        for (TSeriesSnapshot& series : kept)
        {
            // New points come every fifth step, nine times in all; in the other steps only time
            // moves. The series is a reference into the kept list, so the points pile up from step
            // to step.
            if (step % 5 == 0)
            {
                TDataPointArray points = series.Points();
                points.push_back({SeriesTimeNow(), points.back().Y});
                series.SetPoints(std::move(points));
                series.CalculateStats();
            }
            next.AddSeriesDirect(series);
        }
        chart.Feed(next);
        paint(scrolled);
    }
    // Without a strip or a slide both pictures could come from full renders, and their being equal
    // would say nothing about scrolling.
    EXPECT_GT(chart.ScrollRaster()->StripCount() + chart.ScrollRaster()->SlideCount(), 0) << "the raster scrolled";
    chart.ScrollRaster()->InvalidateContent();
    paint(fresh);
    // The band of the labels, below the plot.
    const QRect labels = QRectF(QPointF(chart.GetPlotRect().left(), chart.GetPlotRect().bottom() + 2),
                                QPointF(chart.GetPlotRect().right(), chart.height() - 1))
                             .toAlignedRect();
    // No differing pixel is allowed here, unlike in the plot, since a leftover piece of a label
    // may be quite small.
    EXPECT_EQ(DifferingPixels(scrolled.copy(labels), fresh.copy(labels)), 0);
}

// What decides between a strip and a full render: appended points only, with the same series.
TEST(TimeChart, AppendedFromTellsAppendedReadingsFromOtherChanges)
{
    // The names follow from the position alone, so series at the same place in two snapshots count
    // as the same one.
    const auto snapshotOf = [](const std::vector<TDataPointArray>& lines, bool selected = false)
    {
        auto snapshot = std::make_unique<TGraphDataSnapshot>();
        for (size_t i = 0; i < lines.size(); ++i)
        {
            TSeriesSnapshot series;
            series.SeriesName = QStringLiteral("s%1").arg(i);
            series.IsSelected = selected && i == 0;
            series.SetPoints(lines[i]);
            snapshot->AddSeriesDirect(std::move(series));
        }
        return snapshot;
    };
    const TDataPointArray a{{1, 10}, {2, 20}, {3, 30}};
    const TDataPointArray b{{1, 5}, {2, 6}};
    double dropped = -std::numeric_limits<double>::infinity();
    const auto from = [&](const std::vector<TDataPointArray>& before, const std::vector<TDataPointArray>& after,
                          bool selectedAfter = false)
    {
        // Reset before each comparison, so that a value left by an earlier one cannot pass for a
        // result.
        dropped = -std::numeric_limits<double>::infinity();
        return TGraphTime::AppendedFrom(*snapshotOf(before), *snapshotOf(after, selectedAfter), dropped);
    };
    // The result is the time from which the lines have to be drawn again: infinity if nothing
    // changed, NaN if a strip cannot show the change.
    EXPECT_EQ(from({a, b}, {a, b}), std::numeric_limits<double>::infinity()) << "nothing changed";
    // The answer is 3 and not 4, because the new piece of line starts at the old last point.
    EXPECT_EQ(from({a, b}, {{{1, 10}, {2, 20}, {3, 30}, {4, 40}}, b}), 3) << "the old line's end";
    // The point at 1 has gone and one at 4 has come, so both edges are reported: 3 for the right
    // and, through the out parameter, 2 for the left.
    EXPECT_EQ(from({a, b}, {{{2, 20}, {3, 30}, {4, 40}}, b}), 3);
    EXPECT_EQ(dropped, 2) << "the first kept point of a line that lost old points";
    EXPECT_TRUE(std::isnan(from({a, b}, {{{1, 10}, {2, 21}, {3, 30}, {4, 40}}, b}))) << "a value replaced";
    EXPECT_TRUE(std::isnan(from({a, b}, {{{1, 10}, {2, 20}}, b}))) << "a point removed at the right";
    EXPECT_TRUE(std::isnan(from({a, b}, {a}))) << "a series less";
    EXPECT_TRUE(std::isnan(from({a, b}, {a, b}, true))) << "a series selected";
    EXPECT_TRUE(std::isnan(from({a, b}, {{{7, 1}}, b}))) << "no old point kept";
}

// ---------------------------------------------------------------------------------------------------------------------
// The paint on screen only draws images: the series layer is rendered on a worker and swapped in.

namespace TimeChartTest
{
// Holds a pool's only thread until opened (at the latest when it goes), so that what the test queues there
// waits for the test.
class TPoolGate
{
public:
    // The state is shared with the queued task, which may still be using it after the gate itself
    // is gone.
    explicit TPoolGate(QThreadPool& pool) : FState(std::make_shared<TState>())
    {
        StartOnPool(pool,
                    [state = FState]
                    {
                        std::unique_lock lock(state->Lock);
                        // The condition covers a gate opened before the thread got here, as well
                        // as wake-ups without a reason.
                        state->Changed.wait(lock, [&] { return state->Open; });
                    });
    }
    ~TPoolGate() { Open(); }
    TPoolGate(const TPoolGate&) = delete;
    TPoolGate& operator=(const TPoolGate&) = delete;
    void Open()
    {
        // The flag changes under the lock, so the waiting thread cannot miss it between its check
        // and its sleep. Opening twice does no harm, which the destructor relies on.
        std::lock_guard lock(FState->Lock);
        FState->Open = true;
        FState->Changed.notify_all();
    }

private:
    struct TState
    {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Open = false;
    };
    std::shared_ptr<TState> FState;
};

// Pixels of the plot that are not the chart's background.
int DrawnPixels(const QImage& image, const QRect& area, QRgb background)
{
    // The masks take alpha out of the comparison. The area must lie inside the image.
    int drawn = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                ++drawn;
    return drawn;
}
} // namespace TimeChartTest

TEST(TimeChartBackground, PaintsDrawTheKeptImageWhileOneRenderIsQueuedThenItIsSwappedIn)
{
    TClockScope clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    TSeriesStyleFactory styles{TSeriesStylesConfig{}};
    QThreadPool pool;
    // With a single thread the gate's task keeps the whole pool busy, and the renders queue up
    // behind it.
    pool.setMaxThreadCount(1);
    TTestChart chart;
    chart.SetRenderPool(&pool);
    TGraphDataSnapshot snapshot;
    FillSynthetic(snapshot, 48, 31, 30, 5, styles); // enough series to be painted in groups
    chart.Feed(snapshot);
    // The spy is in place before the first paint, so it sees the signal of the first render.
    QSignalSpy ready(&chart, &TGraphTime::SeriesLayerReady);
    {
        TPoolGate gate(pool);
        // grab paints the widget at once without showing it, so these are two paint events while
        // the worker is held.
        chart.grab();
        chart.grab();
        ASSERT_NE(chart.ScrollRaster(), nullptr);
        EXPECT_FALSE(chart.ScrollRaster()->HasImage()) << "nothing rendered in the paint event";
        EXPECT_EQ(chart.ScrollRaster()->RenderCount(), 0);
        EXPECT_EQ(chart.SeriesDrawCount(), 0);
        EXPECT_TRUE(chart.RenderPending());
        EXPECT_EQ(chart.BackgroundRenderCount(), 1) << "the second paint waits for the render under way";
    }
    // The gate has opened at the end of the block. Waiting runs the event loop, in which the
    // finished image reaches the chart.
    ASSERT_TRUE(ready.wait(20000));
    EXPECT_FALSE(chart.RenderPending());
    EXPECT_EQ(chart.ScrollRaster()->RenderCount(), 1);
    EXPECT_EQ(chart.SeriesDrawCount(), 48);
    const QImage shown = chart.grab().toImage();
    EXPECT_EQ(chart.BackgroundRenderCount(), 1) << "the new image is drawn as it is";

    // The same chart rendered inside the paint event, as before: the same picture.
    TTestChart direct;
    // The same seed and the same clock give this chart the same points, so the two pictures may
    // differ by rounding alone.
    direct.SetRenderInBackground(false);
    TGraphDataSnapshot same;
    FillSynthetic(same, 48, 31, 30, 5, styles);
    direct.Feed(same);
    const QImage painted = direct.grab().toImage();
    EXPECT_EQ(direct.BackgroundRenderCount(), 0);
    ASSERT_EQ(shown.size(), painted.size());
    EXPECT_LE(DifferingPixels(shown, painted), shown.width() * shown.height() / 2000);

    // A resize answers with the kept image, moved by whole pixels, while the new size is rendered.
    const QRgb background = TGraphThemeRegistry::Current()->GetBackgroundColor();
    // Noted before the resize, to tell later that the raster was rendered again at the larger
    // size.
    const int keptWidth = chart.ScrollRaster()->SurfaceSize().width();
    {
        // Holding the worker once more makes the grab below show what the chart draws before the
        // new size is ready.
        TPoolGate gate(pool);
        chart.resize(700, 300);
        const QImage resized = chart.grab().toImage();
        EXPECT_TRUE(chart.RenderPending());
        EXPECT_EQ(chart.ScrollRaster()->RenderCount(), 1);
        // Four pixels are cut off at each side, so that the plot's edges do not count as lines.
        // More than a twentieth of the rest must then be drawn, which an empty plot would not
        // reach.
        const QRect plot = chart.GetPlotRect().toRect().adjusted(4, 4, -4, -4);
        EXPECT_GT(DrawnPixels(resized, plot, background), plot.width() * plot.height() / 20)
            << "the kept image's lines";
    }
    ASSERT_TRUE(ready.wait(20000));
    EXPECT_EQ(chart.ScrollRaster()->RenderCount(), 2);
    EXPECT_GT(chart.ScrollRaster()->SurfaceSize().width(), keptWidth);
}

TEST(TimeChartBackground, ASupersededRenderIsDroppedAndOneEndingAfterTheChartIsGoneToo)
{
    TClockScope clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    TSeriesStyleFactory styles{TSeriesStylesConfig{}};
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    {
        TTestChart chart;
        chart.SetRenderPool(&pool);
        TGraphDataSnapshot first;
        FillSynthetic(first, 8, 31, 30, 1, styles);
        chart.Feed(first);
        QSignalSpy ready(&chart, &TGraphTime::SeriesLayerReady);
        {
            TPoolGate gate(pool);
            // Queues the render of the first 8 series, which cannot start while the gate is
            // closed.
            chart.grab();
            // Other series (the rows a search brought back): the queued render is of the old ones.
            TGraphDataSnapshot second;
            FillSynthetic(second, 40, 31, 50, 2, styles);
            chart.Feed(second);
            chart.grab();
            // Both renders were asked for, and the first was given up before the worker got to it.
            EXPECT_EQ(chart.BackgroundRenderCount(), 2);
            EXPECT_EQ(chart.DroppedRenderCount(), 1);
        }
        ASSERT_TRUE(ready.wait(20000));
        // The pool is emptied and the calls posted to this thread are delivered before counting,
        // so a late result of the first render would show up here.
        TestSupport::WaitForPoolOrAbort(pool, "the render pool");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_EQ(ready.count(), 1) << "the superseded render never arrives";
        EXPECT_EQ(chart.ScrollRaster()->RenderCount(), 1);
        // The image shown belongs to the snapshot the chart holds now. The 40 draws below are
        // those of the second set alone; the 8 of the first would make 48.
        EXPECT_EQ(chart.ScrollRaster()->Revision(), chart.Snapshot().Revision());
        EXPECT_EQ(chart.SeriesDrawCount(), 40);
    }
    // A render that ends after its chart is gone: its image goes nowhere.
    {
        // The gate is declared before the chart and closes the pool until the block ends, so the
        // render is still queued when the chart is destroyed.
        TPoolGate gate(pool);
        auto chart = std::make_unique<TTestChart>();
        chart->SetRenderPool(&pool);
        TGraphDataSnapshot snapshot;
        FillSynthetic(snapshot, 40, 31, 30, 3, styles);
        chart->Feed(snapshot);
        chart->grab();
        EXPECT_TRUE(chart->RenderPending());
        chart.reset();
    }
    // The render now ends without its chart. Waiting here and delivering what it posted brings any
    // use of the destroyed chart into this test, and keeps the pool alive until the work is done.
    TestSupport::WaitForPoolOrAbort(pool, "the render pool");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
