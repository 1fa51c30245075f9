// The time chart's tooltip: entries sorted valid first and largest first, the all-series box with its
// "more" line, the nearest point, series without a style, the cache per mouse position and data, and
// what leaving the plot does.
#include <gtest/gtest.h>

#include "Common.DateTime.h"
#include "Graph.SeriesStyles.h"
#include "Graph.Time.h"
#include "Graph.TimeSeries.h"
#include "TextRecorder.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace TimeTooltipTest
{
class TTooltipChart : public TGraphTime
{
public:
    TTooltipChart()
    {
        SetXAxisScrollsWithSeries(true);
        resize(640, 300);
    }
    void Paint()
    {
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        PaintChart(painter, QRectF(rect()));
    }
    using TGraphTime::DrawTooltipBox;
    using TGraphTime::TooltipBoxWidth;
};

using TestSupport::TTextRecorder;

// Series whose last point lies at now, with the given last values (NaN: a gap), seeded names.
void Fill(TGraphDataSnapshot& snapshot, const std::vector<double>& lastValues, TSeriesStyleFactory* styles)
{
    const double now = SeriesTimeNow();
    for (size_t s = 0; s < lastValues.size(); ++s)
    {
        TSeriesSnapshot series;
        series.SeriesName = QStringLiteral("S%1").arg(s);
        if (styles)
            series.SeriesStyle = styles->GetSeriesStyleForObject(series.SeriesName);
        TDataPointArray data;
        for (int i = 10; i >= 1; --i)
            data.push_back({now - i * 10 / 86400.0, 10});
        data.push_back({now, std::isnan(lastValues[s]) ? -std::numeric_limits<double>::infinity() : lastValues[s]});
        series.SetPoints(std::move(data));
        series.CalculateStats();
        snapshot.AddSeriesDirect(std::move(series));
    }
}
} // namespace TimeTooltipTest

using namespace TimeTooltipTest;

TEST(TimeTooltip, SortKeepsValidEntriesFirstAndLargerValuesFirst)
{
    // Seeded: the same shuffles on every run.
    std::mt19937 random(35);
    std::uniform_real_distribution<double> value(-50, 50);
    std::bernoulli_distribution valid(0.7);
    for (int round = 0; round < 20; ++round)
    {
        TTooltipData data;
        for (int i = 0; i < 200; ++i)
        {
            TTooltipValueInfo info;
            info.IsValid = valid(random);
            info.Value = std::round(value(random));
            info.SeriesIndex = i;
            data.Values.push_back(info);
        }
        // What the exchange sort orders, written out as the order's rule.
        data.SortByValue();
        for (size_t i = 1; i < data.Values.size(); ++i)
        {
            const TTooltipValueInfo& a = data.Values[i - 1];
            const TTooltipValueInfo& b = data.Values[i];
            ASSERT_TRUE(a.IsValid || !b.IsValid) << round << ":" << i;
            if (a.IsValid && b.IsValid)
            {
                ASSERT_GE(a.Value, b.Value);
                if (a.Value == b.Value)
                {
                    ASSERT_LT(a.SeriesIndex, b.SeriesIndex) << "equal values keep their series order";
                }
            }
        }
    }
}

TEST(TimeTooltip, AllSeriesBoxRows)
{
    bool more = false;
    EXPECT_EQ(TGraphTime::AllSeriesTooltipRows(300, 30, more), 11);
    EXPECT_TRUE(more);
    EXPECT_EQ(TGraphTime::AllSeriesTooltipRows(300, 5, more), 5);
    EXPECT_FALSE(more);
    EXPECT_EQ(TGraphTime::AllSeriesTooltipRows(60, 4, more), 1) << "at least one row";
    EXPECT_TRUE(more);
}

TEST(TimeTooltip, BuildsEntriesNearestPointAndCachesPerPositionAndData)
{
    TSeriesStyleFactory styles;
    TTooltipChart chart;
    TGraphDataSnapshot snapshot;
    Fill(snapshot, {30, std::nan(""), 70, 50}, &styles);
    chart.Update(snapshot);
    chart.RequestTimeAdvance();
    chart.Paint();
    const QRectF plot = chart.GetPlotRect();
    const float x = float(chart.DataToScreenX(SeriesTimeNow()));
    const float y = float(chart.DataToScreenY(70));
    const TTooltipData& tooltip = chart.BuildTooltip(x, y);
    ASSERT_TRUE(tooltip.Visible);
    ASSERT_EQ(tooltip.Values.size(), 4u);
    EXPECT_EQ(tooltip.Values[0].SeriesName, QStringLiteral("S2"));
    EXPECT_EQ(tooltip.Values[1].SeriesName, QStringLiteral("S3"));
    EXPECT_EQ(tooltip.Values[2].SeriesName, QStringLiteral("S0"));
    EXPECT_FALSE(tooltip.Values[3].IsValid) << "the gap is listed last";
    EXPECT_EQ(tooltip.ValidCount(), 3);
    EXPECT_EQ(chart.NearestPointIndex(), 0) << "the point under the mouse";
    EXPECT_EQ(tooltip.Values[0].Color, styles.GetSeriesStyleForObject(QStringLiteral("S2"))->GetColor());

    const int64_t builds = chart.TooltipBuildCount();
    chart.BuildTooltip(x, y);
    EXPECT_EQ(chart.TooltipBuildCount(), builds) << "same place, same data";
    chart.BuildTooltip(x, y + 1);
    EXPECT_EQ(chart.TooltipBuildCount(), builds + 1);
    TGraphDataSnapshot next;
    Fill(next, {31, 1, 2, 3}, &styles);
    chart.Update(next);
    chart.BuildTooltip(x, y + 1);
    EXPECT_EQ(chart.TooltipBuildCount(), builds + 2) << "new data";

    // Far from every point: no nearest point, so the nearest-point mode shows nothing.
    chart.TooltipMode = TTooltipMode::tmNearestPoint;
    chart.BuildTooltip(float(plot.left() + 5), float(plot.top() + 5));
    EXPECT_EQ(chart.NearestPointIndex(), -1);
    (void)plot;
}

// The box is as wide as its longest name, in bold for the series selected in its list, and wherever it lands
// between two pixels it shows every name whole.
TEST(TimeTooltip, TheBoxShowsEveryNameWhole)
{
    TSeriesStyleFactory styles;
    TTooltipChart chart;
    TGraphDataSnapshot snapshot;
    Fill(snapshot, {30, 70}, &styles);
    chart.Update(snapshot);
    chart.RequestTimeAdvance();
    chart.Paint();
    TTooltipValueInfo other;
    other.SeriesName = QStringLiteral("S1");
    other.FormattedValue = QStringLiteral("49.06%");
    other.IsValid = true;
    other.SeriesIndex = 1;
    for (const char* name : {"LON-RDSH02", "NYC-RDSH01", "BENCH-RDSH0417", "dev-rdsh01.halden.corp", "Wy"})
        for (const double left : {10.0, 10.3, 10.5, 10.8})
        {
            TTooltipValueInfo selected;
            selected.SeriesName = QString::fromLatin1(name);
            selected.FormattedValue = QStringLiteral("31.32%");
            selected.IsValid = true;
            selected.IsSelected = true;
            const std::vector<const TTooltipValueInfo*> rows{&selected, &other};
            const float width = chart.TooltipBoxWidth(rows, 1000);
            TTextRecorder recorder(chart.size());
            QPainter painter(&recorder);
            chart.DrawTooltipBox(painter, QRectF(left, 10, width, 90), rows, 0, true);
            painter.end();
            EXPECT_TRUE(recorder.Strings().contains(selected.SeriesName))
                << name << " at " << left << ": " << recorder.Strings().join(u" | ").toStdString();
            EXPECT_TRUE(recorder.Strings().contains(other.SeriesName)) << name << " at " << left;
        }
}

TEST(TimeTooltip, SeriesWithoutStyleIsGreyAndLeavingThePlotClearsTheTooltip)
{
    TTooltipChart chart;
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    TGraphDataSnapshot snapshot;
    Fill(snapshot, {40}, nullptr);
    chart.Update(snapshot);
    chart.RequestTimeAdvance();
    chart.grab();
    const QRectF plot = chart.GetPlotRect();
    // QTest sends no event for a move to where its last move left the mouse (a repeated run ends there).
    QTest::mouseMove(&chart, QPoint(1, 1));
    QTest::mouseMove(&chart, plot.center().toPoint());
    chart.grab();
    ASSERT_TRUE(chart.Tooltip().Visible);
    EXPECT_EQ(chart.Tooltip().Values[0].Color, 0xFF808080u);
    // Out of the plot: cleared at once.
    QTest::mouseMove(&chart, QPoint(2, 2));
    EXPECT_FALSE(chart.Tooltip().Visible);
    EXPECT_FALSE(chart.MouseInPlot());

    // A paused chart keeps drawing its badge; the tooltip comes back inside the plot.
    chart.SetPaused(true);
    QTest::mouseMove(&chart, plot.center().toPoint());
    chart.grab();
    EXPECT_TRUE(chart.Tooltip().Visible);
}

// "Save as image" and "Copy to clipboard" come from the popup menu, so the mouse is over the chart while
// they run: the file holds the chart without the tooltip, the crosshair and the point highlight.
TEST(TimeTooltip, ExportedImageLeavesOutWhatFollowsTheMouse)
{
    TTooltipChart chart;
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    TGraphDataSnapshot snapshot;
    Fill(snapshot, {40, 60}, nullptr);
    chart.Update(snapshot);
    chart.SetPaused(true); // the same time window for every render
    chart.grab();
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString plain = folder.filePath(QStringLiteral("plain.png"));
    const QString hovered = folder.filePath(QStringLiteral("hovered.png"));
    chart.ExportToFile(plain);

    // The move goes to the chart itself: QTest::mouseMove goes through the cursor, which does not move when it
    // already stands at that place (an earlier test left it there), and then nothing reaches the chart.
    const QPointF centre = chart.GetPlotRect().center();
    QMouseEvent move(QEvent::MouseMove, centre, chart.mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &move);
    const QImage onScreen = chart.grab().toImage();
    ASSERT_TRUE(chart.Tooltip().Visible) << "the mouse is over the plot";
    chart.ExportToFile(hovered);
    const QImage withoutMouse(plain);
    const QImage withMouse(hovered);
    ASSERT_FALSE(withoutMouse.isNull());
    EXPECT_EQ(withMouse, withoutMouse);
    EXPECT_NE(onScreen.convertToFormat(withMouse.format()), withMouse) << "the screen still shows the tooltip";
    EXPECT_TRUE(chart.Tooltip().Visible);
}
