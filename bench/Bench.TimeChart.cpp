// Three stacked time charts of 8 series x 2,400 points each, scrolled by one section ticker with
// synthetic data. A ticker frame advances the clock by one scrolling step and paints the three
// charts; while the window stays inside the cached overscan the series layer is one image blit. Next
// to it: the same frame with the raster dropped (a full re-render), and the naive way of stroking a
// QPainterPath of every series each frame. Counters report how often the raster was reused.
#include <benchmark/benchmark.h>

#include "Bench.Application.h"
#include "Common.DateTime.h"
#include "Graph.SectionTicker.h"
#include "Graph.SeriesStyles.h"
#include "Graph.Time.h"
#include "Graph.TimeSeries.h"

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
