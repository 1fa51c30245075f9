// Three stacked time charts of 8 series x 2,400 points each, scrolled by one section ticker with
// synthetic data. A ticker frame advances the clock by one scrolling step and paints the three
// charts; while the window stays inside the cached overscan the series layer is one image blit. Next
// to it: the same frame with the raster dropped (a full re-render), and the naive way of stroking a
// QPainterPath of every series each frame. Counters report how often the raster was reused.
#include <benchmark/benchmark.h>

#include "Bench.Application.h"
#include "Common.DateTime.h"
#include "Graph.Options.h"
#include "Graph.SectionTicker.h"
#include "Graph.SeriesStyles.h"
#include "Graph.Time.h"
#include "Graph.TimeSeries.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <memory>
#include <random>
#include <vector>

namespace BenchTimeChart
{
constexpr int ChartCount = 3;
constexpr int SeriesPerChart = 8;
constexpr int PointsPerSeries = 2400;
constexpr int ChartWidth = 800;
constexpr int ChartHeight = 220;
constexpr int WindowMinutes = 60; // 2,400 points 1.5 s apart fill the hour

struct TDemo
{
    std::shared_ptr<TManualClock> Clock = std::make_shared<TManualClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    std::shared_ptr<IClock> SavedClock;
    std::unique_ptr<QWidget> Host;
    std::vector<TGraphTime*> Charts;
    std::unique_ptr<TGraphSectionTicker> Ticker;
    QImage Frame{ChartWidth, ChartHeight* ChartCount, QImage::Format_ARGB32_Premultiplied};

    TDemo()
    {
        BenchApplication();
        SavedClock = SetClock(Clock);
        Host = std::make_unique<QWidget>();
        Ticker = std::make_unique<TGraphSectionTicker>();
        TSeriesStyleFactory styles{TSeriesStylesConfig{}};
        std::mt19937 random(34);
        std::uniform_real_distribution<double> noise(-2, 2);
        const double now = SeriesTimeNow();
        for (int c = 0; c < ChartCount; ++c)
        {
            auto* chart = new TGraphTime(Host.get());
            chart->setGeometry(0, c * ChartHeight, ChartWidth, ChartHeight);
            chart->SetXAxisScrollsWithSeries(true);
            chart->SetTimePeriodMin(WindowMinutes);
            chart->SetRefreshSpeed(TGraphRefreshSpeed::grsNormal);
            chart->SetValueFormatType(TValueFormatType::vftPercent);
            TGraphDataSnapshot snapshot;
            for (int s = 0; s < SeriesPerChart; ++s)
            {
                TSeriesSnapshot series;
                series.SeriesName = QStringLiteral("RDSH%1-%2").arg(c).arg(s);
                series.SeriesStyle = styles.GetSeriesStyleForObject(series.SeriesName);
                TDataPointArray points;
                double value = 10 + s * 9;
                for (int i = PointsPerSeries - 1; i >= 0; --i)
                {
                    value = std::clamp(value + noise(random), 0.0, 100.0);
                    points.push_back({now - i * 1.5 / 86400.0, value});
                }
                series.SetPoints(std::move(points));
                series.CalculateStats();
                snapshot.AddSeriesDirect(std::move(series));
            }
            chart->Update(snapshot);
            Charts.push_back(chart);
            Ticker->Add(chart);
        }
        Host->resize(ChartWidth, ChartHeight * ChartCount);
        Host->show();
        Ticker->SetActive(true);
        PaintFrame(); // the first paint renders every raster
    }
    ~TDemo()
    {
        Ticker.reset();
        Host.reset();
        SetClock(SavedClock);
    }

    void PaintFrame()
    {
        QPainter painter(&Frame);
        for (int c = 0; c < ChartCount; ++c)
        {
            painter.save();
            painter.translate(0, c * ChartHeight);
            Charts[size_t(c)]->PaintChart(painter, QRectF(0, 0, ChartWidth, ChartHeight));
            painter.restore();
        }
    }

    // One scrolling step of time, then the ticker's tick.
    void Tick()
    {
        Clock->Advance(Charts[0]->AutoSlideTiming().Interval);
        Ticker->OnTimer();
    }

    int Reuses() const
    {
        int reuses = 0;
        for (TGraphTime* chart : Charts)
            reuses += chart->ScrollRaster() ? chart->ScrollRaster()->ReuseCount() : 0;
        return reuses;
    }
    int Renders() const
    {
        int renders = 0;
        for (TGraphTime* chart : Charts)
            renders += chart->ScrollRaster() ? chart->ScrollRaster()->RenderCount() : 0;
        return renders;
    }
};
} // namespace BenchTimeChart

using namespace BenchTimeChart;

static void BM_TimeChart_TickerFrameReusingRaster(benchmark::State& state)
{
    TDemo demo;
    const int reusesBefore = demo.Reuses(), rendersBefore = demo.Renders();
    for (auto _ : state)
    {
        demo.Tick();
        demo.PaintFrame();
    }
    state.counters["raster_reuses"] = double(demo.Reuses() - reusesBefore);
    state.counters["raster_renders"] = double(demo.Renders() - rendersBefore);
}
BENCHMARK(BM_TimeChart_TickerFrameReusingRaster)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_TimeChart_FullRerender(benchmark::State& state)
{
    TDemo demo;
    for (auto _ : state)
    {
        demo.Tick();
        for (TGraphTime* chart : demo.Charts)
            chart->ScrollRaster()->InvalidateContent();
        demo.PaintFrame();
    }
    state.counters["raster_renders"] = double(demo.Renders());
}
BENCHMARK(BM_TimeChart_FullRerender)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The naive frame: background, then a QPainterPath through every point of every series, stroked.
static void BM_TimeChart_NaivePathRedraw(benchmark::State& state)
{
    TDemo demo;
    QImage frame(ChartWidth, ChartHeight * ChartCount, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        demo.Tick();
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int c = 0; c < ChartCount; ++c)
        {
            TGraphTime* chart = demo.Charts[size_t(c)];
            const QRectF plot(60, c * ChartHeight + 10, ChartWidth - 80, ChartHeight - 40);
            painter.fillRect(QRectF(0, c * ChartHeight, ChartWidth, ChartHeight), Qt::white);
            const double xMax = SeriesTimeNow(), xMin = xMax - WindowMinutes / 1440.0;
            for (int s = 0; s < chart->Snapshot().SeriesCount(); ++s)
            {
                const TSeriesSnapshot& series = chart->Snapshot().Series(s);
                QPainterPath path;
                bool first = true;
                for (const TDataPoint& p : series.Points())
                {
                    const QPointF point(plot.left() + (p.X - xMin) / (xMax - xMin) * plot.width(),
                                        plot.bottom() - p.Y / 100 * plot.height());
                    if (first)
                        path.moveTo(point), first = false;
                    else
                        path.lineTo(point);
                }
                painter.setPen(QPen(QColor::fromRgba(series.SeriesStyle->GetColor()), 2));
                painter.drawPath(path);
            }
        }
    }
}
BENCHMARK(BM_TimeChart_NaivePathRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---------------------------------------------------------------------------------------------------------------------
// A live-view chart at 500 and 1,000 series, as the chart controller sets it up: the chart options of the
// program (legend, markers, grid, theme), the program's series styles (colour, dash, marker), 1,000 x 320
// pixels, antialiased; each series holds five minutes of readings 10 s apart (31 points a line). A data
// arrival adds one reading to the servers that refreshed since the last chart refresh (the refresh comes
// at most every 250 ms; every server refreshes every 10 s, so a fortieth of them), makes the snapshot as
// the list adapter does and paints the chart; beside it, a scrolling frame without new data.
namespace BenchTimeChartLive
{
constexpr int LiveWidth = 1000;
constexpr int LiveHeight = 320;
constexpr int RefreshesPerSecond = 4;

struct TLiveDemo
{
    std::shared_ptr<TManualClock> Clock = std::make_shared<TManualClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    std::shared_ptr<IClock> SavedClock;
    std::unique_ptr<TGraphTime> Chart;
    std::vector<TDataPointArray> Points;
    std::vector<QString> Names;
    std::vector<std::shared_ptr<ISeriesStyle>> Styles;
    std::mt19937 Random{51};
    size_t Next = 0;
    QImage Frame{LiveWidth, LiveHeight, QImage::Format_ARGB32_Premultiplied};

    explicit TLiveDemo(int seriesCount)
    {
        BenchApplication();
        SavedClock = SetClock(Clock);
        TSeriesStyleFactory styles{TSeriesStylesConfig{}};
        const double now = SeriesTimeNow();
        std::uniform_real_distribution<double> value(0, 100);
        for (int s = 0; s < seriesCount; ++s)
        {
            Names.push_back(QStringLiteral("rdsh%1").arg(s, 4, 10, QChar(u'0')));
            Styles.push_back(styles.GetSeriesStyleForObject(Names.back()));
            TDataPointArray points;
            for (int k = 30; k >= 0; --k)
                points.push_back({now - (k * 10 + s % 10) / 86400.0, value(Random)});
            Points.push_back(std::move(points));
        }
        Chart = std::make_unique<TGraphTime>();
        Chart->SetXAxisScrollsWithSeries(true);
        Chart->ApplyTimeOptions(GraphManagerInstance().GetOptions());
        Chart->ShowPointHighlight = true;
        Chart->SetValueFormatType(TValueFormatType::vftPercent);
        Chart->resize(LiveWidth, LiveHeight);
        Chart->show();
        Refresh();
        Paint();
    }
    ~TLiveDemo()
    {
        Chart.reset();
        SetClock(SavedClock);
    }

    // The snapshot the adapter makes: every series' points from one minute before the window on.
    void Refresh()
    {
        TGraphDataSnapshot snapshot;
        const double timeMin = SeriesTimeNow() - (Chart->TimePeriodMin() + 1) / 1440.0;
        for (size_t s = 0; s < Points.size(); ++s)
        {
            TSeriesSnapshot series;
            series.SeriesName = Names[s];
            series.SeriesStyle = Styles[s];
            series.IsVisible = true;
            TDataPointArray points;
            for (const TDataPoint& point : Points[s])
                if (point.X >= timeMin)
                    points.push_back(point);
            series.SetPoints(std::move(points));
            series.CalculateStats();
            snapshot.AddSeriesDirect(std::move(series));
        }
        Chart->RequestTimeAdvance();
        Chart->Update(snapshot);
    }
    // A quarter of a second: a fortieth of the series get a new reading.
    void Arrive()
    {
        Clock->Advance(1000 / RefreshesPerSecond);
        std::uniform_real_distribution<double> value(0, 100);
        const double now = SeriesTimeNow();
        for (size_t k = 0; k < std::max<size_t>(1, Points.size() / 40); ++k)
            Points[Next++ % Points.size()].push_back({now, value(Random)});
    }
    void Paint()
    {
        QPainter painter(&Frame);
        Chart->PaintChart(painter, QRectF(0, 0, LiveWidth, LiveHeight));
    }
};
} // namespace BenchTimeChartLive

// range(0): series; range(1): 1 to render the whole series layer again for every refresh, as every
// refresh was drawn before the layer took appended readings as a strip. One chart refresh after data
// arrived and its paint; ms_per_s at the refresh cap of four refreshes a second. Twelve refreshes: the first
// after the whole render draws every series into the strip, the later ones only the series that changed.
static void BM_TimeChart_LiveArrival(benchmark::State& state)
{
    BenchTimeChartLive::TLiveDemo demo(int(state.range(0)));
    const bool whole = state.range(1) != 0;
    QElapsedTimer clock;
    qint64 nanoseconds = 0;
    for (auto _ : state)
    {
        demo.Arrive();
        clock.start();
        demo.Refresh();
        if (whole && demo.Chart->ScrollRaster())
            demo.Chart->ScrollRaster()->InvalidateContent();
        demo.Paint();
        nanoseconds += clock.nsecsElapsed();
    }
    if (const TGraphSeriesRaster* raster = demo.Chart->ScrollRaster())
    {
        state.counters["renders"] = raster->RenderCount();
        state.counters["strips"] = raster->StripCount();
        state.counters["slides"] = raster->SlideCount();
    }
    state.counters["ms_per_s"] = double(nanoseconds) / 1e6 / double(std::max<int64_t>(state.iterations(), 1)) *
                                 BenchTimeChartLive::RefreshesPerSecond;
}
BENCHMARK(BM_TimeChart_LiveArrival)->ArgsProduct({{500, 1000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(12);

// range(0): series. One scrolling frame without new data: a scroll step of time and the paint.
static void BM_TimeChart_LiveScrollFrame(benchmark::State& state)
{
    BenchTimeChartLive::TLiveDemo demo(int(state.range(0)));
    for (auto _ : state)
    {
        demo.Clock->Advance(demo.Chart->AutoSlideTiming().Interval);
        demo.Chart->RequestTimeAdvance();
        demo.Paint();
    }
}
BENCHMARK(BM_TimeChart_LiveScrollFrame)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
