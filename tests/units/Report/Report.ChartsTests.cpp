/*
 * Checks the SVG text of the bar and donut charts, mostly by comparing the whole output with a
 * literal, so positions, attribute order, number format and escaping are all pinned. Each chart
 * takes a list of caption, value and colour plus a width and height; the donut also takes a text
 * for its middle. The expected texts begin with SvgOpenTag, so the opening tag is taken from that
 * function and not spelled out here. Any deliberate change in layout means recalculating the
 * literals, and the comments give the sums behind them.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "Common.Report.Export.h"
#include "Report.Charts.h"

namespace
{
// Number texts with decimals must not follow the user's locale.
class TReportChartsGermanLocale
{
public:
    // A default-constructed QLocale is the current default, so it is captured before the body
    // replaces it.
    TReportChartsGermanLocale() : FPrevious(QLocale())
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // The default locale belongs to the whole process, so it is put back on leaving the scope, and
    // later tests don't run with German numbers.
    ~TReportChartsGermanLocale() { QLocale::setDefault(FPrevious); }

private:
    QLocale FPrevious;
};
} // namespace

TEST(ReportCharts, HorizontalBars)
{
    // No rows give an empty text, not an empty drawing.
    EXPECT_EQ(SvgHBarChart({}, 200, 100), QString());
    // Rows (100 - 16) div 3 = 28 apart, bars 22 high; 199 - 96 - 46 = 57 pixels for the maximum,
    // 28.5 rounds to 28; a zero value keeps a 1-pixel bar and its number.
    const QString svg = SvgHBarChart({{QStringLiteral("Online"), 10, QStringLiteral("#22c55e")},
                                      {QStringLiteral("<Slow>"), 5, QStringLiteral("#f59e0b")},
                                      {QStringLiteral("Offline"), 0, QStringLiteral("#ef4444")}},
                                     199, 100);
    // Captions end at 88, 8 before the bars start at 96. Text baselines lie 15 below the top of
    // their bar (8 + 15 = 23, 36 + 15 = 51), and each number starts 6 after its bar: 96 + 57 + 6 =
    // 159, 96 + 28 + 6 = 130, 96 + 1 + 6 = 103.
    const QString expected =
        SvgOpenTag(199, 100) +
        QStringLiteral(
            "<text x=\"88\" y=\"23\" text-anchor=\"end\" font-size=\"11\" fill=\"#475569\">Online</text>"
            "<rect x=\"96\" y=\"8\" width=\"57\" height=\"22\" fill=\"#22c55e\" rx=\"3\" opacity=\"0.9\"/>"
            "<text x=\"159\" y=\"23\" font-size=\"10\" font-weight=\"600\" fill=\"#475569\">10</text>"
            "<text x=\"88\" y=\"51\" text-anchor=\"end\" font-size=\"11\" fill=\"#475569\">&lt;Slow&gt;</text>"
            "<rect x=\"96\" y=\"36\" width=\"28\" height=\"22\" fill=\"#f59e0b\" rx=\"3\" opacity=\"0.9\"/>"
            "<text x=\"130\" y=\"51\" font-size=\"10\" font-weight=\"600\" fill=\"#475569\">5</text>"
            "<text x=\"88\" y=\"79\" text-anchor=\"end\" font-size=\"11\" fill=\"#475569\">Offline</text>"
            "<rect x=\"96\" y=\"64\" width=\"1\" height=\"22\" fill=\"#ef4444\" rx=\"3\" opacity=\"0.9\"/>"
            "<text x=\"103\" y=\"79\" font-size=\"10\" font-weight=\"600\" fill=\"#475569\">0</text>"
            "</svg>");
    EXPECT_EQ(svg, expected);
}

TEST(ReportCharts, DonutWithWedgesSkipsZeroSlices)
{
    // Has to stay alive for the whole test. With a decimal comma, 90.0 would become 90,0 and break
    // the path data, where the comma separates coordinates.
    TReportChartsGermanLocale german;
    // Slices that add up to zero count as no data, just like an empty list: there is no total to
    // take shares of.
    EXPECT_EQ(SvgDonutChart({{QStringLiteral("A"), 0, QStringLiteral("#000")}}, QString(), 300, 200), QString());
    EXPECT_EQ(SvgDonutChart({}, QStringLiteral("x"), 300, 200), QString());

    // 2 of 3 sweeps 240 degrees from the top (large arc), ending at 150 degrees; 1 of 3 closes the ring.
    const QString svg = SvgDonutChart({{QStringLiteral("Active"), 2, QStringLiteral("#22c55e")},
                                       {QStringLiteral("Idle"), 0, QStringLiteral("#f59e0b")},
                                       {QStringLiteral("Dis<c>"), 1, QStringLiteral("#ef4444")}},
                                      QStringLiteral("Sessions & more"), 320, 200);
    // The centre is (90, 100) and the radius 76, so the first wedge starts at y 100 - 76 = 24.
    // After 240 degrees x is 90 - 65.8 = 24.2 and y is 100 + 38 = 138. The second wedge sweeps
    // only 120 degrees, so its large-arc flag is 0.
    const QString expected =
        SvgOpenTag(320, 200) +
        QStringLiteral("<path d=\"M90.0,24.0 A76,76 0 1,1 24.2,138.0 L90,100 Z\" fill=\"#22c55e\" opacity=\"0.9\">"
                       "<title>Active: 2</title></path>"
                       "<path d=\"M24.2,138.0 A76,76 0 0,1 90.0,24.0 L90,100 Z\" fill=\"#ef4444\" opacity=\"0.9\">"
                       "<title>Dis&lt;c&gt;: 1</title></path>"
                       "<circle cx=\"90\" cy=\"100\" r=\"42\" fill=\"#fff\" style=\"fill:var(--c-card,#fff)\"/>"
                       "<text x=\"90\" y=\"102\" text-anchor=\"middle\" font-size=\"22\" font-weight=\"800\" "
                       "fill=\"#475569\">3</text>"
                       "<text x=\"90\" y=\"118\" text-anchor=\"middle\" font-size=\"9\" fill=\"#94a3b8\">Sessions "
                       "&amp; more</text>"
                       "<rect x=\"200\" y=\"40\" width=\"12\" height=\"12\" rx=\"2\" fill=\"#22c55e\"/>"
                       "<text x=\"218\" y=\"50\" font-size=\"11\" fill=\"#475569\">Active (2)</text>"
                       "<rect x=\"200\" y=\"62\" width=\"12\" height=\"12\" rx=\"2\" fill=\"#ef4444\"/>"
                       "<text x=\"218\" y=\"72\" font-size=\"11\" fill=\"#475569\">Dis&lt;c&gt; (1)</text>"
                       "</svg>");
    // The zero slice has neither a wedge nor a legend row: the legend goes straight from y 40 to
    // 62, one step of 22. The middle shows the total, 2 + 0 + 1 = 3.
    EXPECT_EQ(svg, expected);
}

TEST(ReportCharts, DonutWithOneSliceDrawsARing)
{
    // A single slice would sweep 360 degrees, and an SVG arc that ends where it starts draws
    // nothing. Hence a stroked circle; the zero slice does not count as a second one.
    const QString svg = SvgDonutChart(
        {{QStringLiteral("Zero"), 0, QStringLiteral("#000")}, {QStringLiteral("All"), 7, QStringLiteral("#3b82f6")}},
        QString(), 300, 200);
    // A stroke of 26 around radius 63 covers 50 to 76, so the ring has the same outer edge as the
    // wedges. With an empty middle text, only the total is written there.
    const QString expected =
        SvgOpenTag(300, 200) +
        QStringLiteral("<circle cx=\"90\" cy=\"100\" r=\"63\" fill=\"none\" stroke=\"#3b82f6\" stroke-width=\"26\"/>"
                       "<circle cx=\"90\" cy=\"100\" r=\"42\" fill=\"#fff\" style=\"fill:var(--c-card,#fff)\"/>"
                       "<text x=\"90\" y=\"102\" text-anchor=\"middle\" font-size=\"22\" font-weight=\"800\" "
                       "fill=\"#475569\">7</text>"
                       "<rect x=\"200\" y=\"40\" width=\"12\" height=\"12\" rx=\"2\" fill=\"#3b82f6\"/>"
                       "<text x=\"218\" y=\"50\" font-size=\"11\" fill=\"#475569\">All (7)</text>"
                       "</svg>");
    EXPECT_EQ(svg, expected);
}

TEST(ReportCharts, DonutWidensForALegendThatWouldBeCut)
{
    // "Disconnected (12345)": 20 characters at 11 pixels, about 132 wide from x 218.
    const QString svg = SvgDonutChart({{QStringLiteral("Active"), 3, QStringLiteral("#16a34a")},
                                       {QStringLiteral("Disconnected"), 12345, QStringLiteral("#d97706")}},
                                      QString(), 320, 200);
    // The legend text starts at 218 and needs 132, so the width grows from 320 to 350. Only the
    // opening tag matters here, and the failure message is cut to the start of the drawing.
    EXPECT_TRUE(svg.startsWith(SvgOpenTag(350, 200))) << svg.left(120).toStdString();
    // "Active (3)" has 10 characters, about 66 pixels, and ends near 284, inside the given 320.
    EXPECT_TRUE(SvgDonutChart({{QStringLiteral("Active"), 3, QStringLiteral("#16a34a")}}, QString(), 320, 200)
                    .startsWith(SvgOpenTag(320, 200)))
        << "short legends keep the given width";
}

TEST(ReportCharts, CaptionsLongerThanTheLabelColumnAreShortenedWithTheWholeOneAsTooltip)
{
    // 84 pixels of room at 11 pixels: eleven characters and the ellipsis.
    const QString svg =
        SvgHBarChart({{QStringLiteral("rdsh-host-42.branch<office>.corp"), 3, QStringLiteral("#2563eb")},
                      {QStringLiteral("RDSH-01"), 2, QStringLiteral("#2563eb")}},
                     350, 84);
    // The tooltip carries the whole caption, with its angle brackets escaped, while the visible
    // text keeps the first eleven characters.
    EXPECT_TRUE(svg.contains(QStringLiteral("<title>rdsh-host-42.branch&lt;office&gt;.corp</title>rdsh-host-4\u2026"
                                            "</text>")))
        << svg.toStdString();
    // Seven characters need about 46 of the 84 pixels.
    EXPECT_TRUE(svg.contains(QStringLiteral(">RDSH-01</text>"))) << "short captions stay whole, without a tooltip";
}
