/*
 * Draws two charts by appending SVG elements to one string, using Attr for the attributes. The bar
 * chart scales its rows against the largest value. The donut chart adds up the values, turns each
 * share into an angle and then writes wedges, hole, centre texts and legend in that order. Later
 * SVG elements cover earlier ones, so this order is part of the picture. Captions, colours and the
 * centre label pass through HtmlEscape before they enter the markup.
 */
#include "Report.Charts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Common.Format.h"
#include "Common.Math.h"
#include "Common.Report.Export.h"

namespace ReportCharts
{
// Puts a space before the name, so calls can be chained straight after a tag name. The value is
// inserted as it stands: text from outside must be escaped by the caller.
QString Attr(const char* name, const QString& value)
{
    return u' ' + QLatin1String(name) + QStringLiteral("=\"") + value + u'"';
}

QString Attr(const char* name, int64_t value)
{
    return Attr(name, QString::number(value));
}

// Every number with decimals is written the en-US way.
const TFormatSettings& NumberFormat()
{
    // Built on the first call and shared by later ones.
    static const TFormatSettings settings = TFormatSettings::Invariant();
    return settings;
}

const QString TextColor = QStringLiteral("#475569");
} // namespace ReportCharts

QString SvgHBarChart(const TReportSlices& slices, int width, int height)
{
    using ReportCharts::Attr;
    // An empty list must leave here, because the row height below divides by n.
    const int n = int(slices.size());
    if (n == 0)
        return {};
    const int labelWidth = 96;
    // 16 pixels are kept for the margins above and below. With height 200 and 5 slices a row is
    // 184 / 5 = 36 pixels and its bar 30.
    const int rowHeight = (height - 16) / n;
    const int barHeight = std::max(6, rowHeight - 6);
    // Starting at 1 keeps the divisor below positive when no value is above zero.
    int max = 1;
    for (const TReportSlice& slice : slices)
        max = std::max(max, int(slice.Value));

    QString result = SvgOpenTag(width, height);
    for (int i = 0; i < n; ++i)
    {
        const TReportSlice& slice = slices[i];
        const int y = i * rowHeight + 8;
        // The longest bar leaves 46 pixels at the right for its number. With width 400, value 5
        // and max 10 the bar is 258 * 5 / 10 = 129 pixels. The product is formed in 64 bits before
        // it is divided.
        const int64_t w =
            std::max<int64_t>(1, RoundHalfEven(double(int64_t(width - labelWidth - 46) * slice.Value) / max));
        // The text baseline sits 4 pixels below the bar's middle, which centres the small digits
        // by eye.
        const int ty = barHeight / 2 + y + 4;
        // A caption longer than the label column is shortened; the whole one is its tooltip.
        const QString shown = SvgFittedText(slice.Caption, 11, labelWidth - 12);
        // Escaping comes after shortening, so a cut can't fall inside an entity such as &amp;.
        const QString caption = shown == slice.Caption ? HtmlEscape(shown)
                                                       : QStringLiteral("<title>") + HtmlEscape(slice.Caption) +
                                                             QStringLiteral("</title>") + HtmlEscape(shown);
        result += QStringLiteral("<text") + Attr("x", labelWidth - 8) + Attr("y", ty) +
                  Attr("text-anchor", QStringLiteral("end")) + Attr("font-size", QStringLiteral("11")) +
                  Attr("fill", ReportCharts::TextColor) + u'>' + caption + QStringLiteral("</text>");
        result += QStringLiteral("<rect") + Attr("x", labelWidth) + Attr("y", y) + Attr("width", w) +
                  Attr("height", barHeight) + Attr("fill", HtmlEscape(slice.Color)) + Attr("rx", QStringLiteral("3")) +
                  Attr("opacity", QStringLiteral("0.9")) + QStringLiteral("/>");
        result += QStringLiteral("<text") + Attr("x", labelWidth + w + 6) + Attr("y", ty) +
                  Attr("font-size", QStringLiteral("10")) + Attr("font-weight", QStringLiteral("600")) +
                  Attr("fill", ReportCharts::TextColor) + u'>' + QString::number(slice.Value) +
                  QStringLiteral("</text>");
    }
    return result + QStringLiteral("</svg>");
}

// Wedges are drawn as full sectors down to the centre; a smaller circle laid over them makes the
// ring.
QString SvgDonutChart(const TReportSlices& slices, const QString& centerLabel, int width, int height)
{
    using ReportCharts::Attr;
    const int cx = 90;
    const int cy = 100;
    const int r = 76;
    int64_t total = 0;
    for (const TReportSlice& slice : slices)
        total += slice.Value;
    if (total == 0)
        return {};

    // The legend's texts are translated captions with their counts: the drawing widens to hold the longest.
    int shownWidth = width;
    // Measures the same text the legend loop writes, from its start at x = 218. The two must
    // change together.
    for (const TReportSlice& slice : slices)
        if (slice.Value != 0)
            shownWidth = std::max(
                shownWidth,
                218 + SvgTextWidth(slice.Caption + QStringLiteral(" (") + QString::number(slice.Value) + u')', 11));
    QString result = SvgOpenTag(shownWidth, height);
    // Starts at twelve o'clock. As y grows downwards in SVG, increasing angles run clockwise.
    double angle = -std::numbers::pi / 2;
    for (const TReportSlice& slice : slices)
    {
        if (slice.Value == 0)
            continue;
        const QString fill = HtmlEscape(slice.Color);
        const double sweep = slice.Value * 2 * std::numbers::pi / double(total);
        // A single slice holding the whole total can't be an arc, since one that ends where it
        // starts isn't drawn. A stroked circle replaces it: radius 63 with a 26-pixel stroke
        // reaches from 50 to 76, the wedges' outer edge.
        if (slice.Value == total)
        {
            result += QStringLiteral("<circle") + Attr("cx", cx) + Attr("cy", cy) + Attr("r", r - 13) +
                      Attr("fill", QStringLiteral("none")) + Attr("stroke", fill) +
                      Attr("stroke-width", QStringLiteral("26")) + QStringLiteral("/>");
        }
        else
        {
            const double x1 = cx + r * std::cos(angle);
            const double y1 = cy + r * std::sin(angle);
            const double x2 = cx + r * std::cos(angle + sweep);
            const double y2 = cy + r * std::sin(angle + sweep);
            // Goes to the arc's start, along the arc, then to the centre. The large-arc flag is
            // needed above half a turn: 3 of 4 sweeps 1.5 pi and gets 1, while 1 of 4 gets 0.
            const QString d =
                Format(ReportCharts::NumberFormat(), QStringLiteral("M%.1f,%.1f A%d,%d 0 %d,1 %.1f,%.1f L%d,%d Z"),
                       {x1, y1, r, r, sweep > std::numbers::pi ? 1 : 0, x2, y2, cx, cy});
            result += QStringLiteral("<path") + Attr("d", d) + Attr("fill", fill) +
                      Attr("opacity", QStringLiteral("0.9")) + QStringLiteral("><title>") + HtmlEscape(slice.Caption) +
                      QStringLiteral(": ") + QString::number(slice.Value) + QStringLiteral("</title></path>");
        }
        angle += sweep;
    }
    // Must follow the wedges to cover their middle. The style overrides the fill attribute, so the
    // page's card colour is used where it is defined, and white otherwise.
    result += QStringLiteral("<circle") + Attr("cx", cx) + Attr("cy", cy) + Attr("r", QStringLiteral("42")) +
              Attr("fill", QStringLiteral("#fff")) + Attr("style", QStringLiteral("fill:var(--c-card,#fff)")) +
              QStringLiteral("/>");
    result += QStringLiteral("<text") + Attr("x", cx) + Attr("y", 102) + Attr("text-anchor", QStringLiteral("middle")) +
              Attr("font-size", QStringLiteral("22")) + Attr("font-weight", QStringLiteral("800")) +
              Attr("fill", ReportCharts::TextColor) + u'>' + QString::number(total) + QStringLiteral("</text>");
    if (!centerLabel.isEmpty())
        result += QStringLiteral("<text") + Attr("x", cx) + Attr("y", 118) +
                  Attr("text-anchor", QStringLiteral("middle")) + Attr("font-size", QStringLiteral("9")) +
                  Attr("fill", QStringLiteral("#94a3b8")) + u'>' + HtmlEscape(centerLabel) + QStringLiteral("</text>");
    // Legend rows are 22 pixels apart and skip the same zero values as the wedges, so no gaps
    // appear.
    int ly = 40;
    for (const TReportSlice& slice : slices)
    {
        if (slice.Value == 0)
            continue;
        result += QStringLiteral("<rect") + Attr("x", QStringLiteral("200")) + Attr("y", ly) +
                  Attr("width", QStringLiteral("12")) + Attr("height", QStringLiteral("12")) +
                  Attr("rx", QStringLiteral("2")) + Attr("fill", HtmlEscape(slice.Color)) + QStringLiteral("/>");
        result += QStringLiteral("<text") + Attr("x", QStringLiteral("218")) + Attr("y", ly + 10) +
                  Attr("font-size", QStringLiteral("11")) + Attr("fill", ReportCharts::TextColor) + u'>' +
                  HtmlEscape(slice.Caption) + QStringLiteral(" (") + QString::number(slice.Value) +
                  QStringLiteral(")</text>");
        ly += 22;
    }
    return result + QStringLiteral("</svg>");
}
