/*
 * Lays out and paints a strip of metric rows and pills by handing x positions from one routine to
 * the next. PaintPlateBackground gives the right limit, DrawMetricRows measures its block
 * leftwards from there and returns the limit left for the title, and the pill routines advance to
 * the right until a pill no longer fits. Rows and pills are placed by their centre line, from
 * which CenteredBaseline derives the text baseline. The font cache is the only state kept; the
 * painter's pen, brush and font are left changed for the caller.
 */
#include "Inspector.Plate.h"

#include "Common.Graphics.h"
#include "Common.Math.h"
#include "Graph.KPI.Sparkline.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace InspectorPlateUnit
{
constexpr double ContentInset = 14;
constexpr double MetricRowStep = 22;
constexpr double PlaceholderValueWidth = 44;
constexpr double SparklineStrip = 62;
constexpr double MinTitleRoom = 70;
// Equals MinTitleRoom plus the gap of 8 that DrawMetricRows takes off its result, so the title
// keeps 70 even when the metric block is squeezed.
constexpr double MinBlockOffset = 78;

QColor WithAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// Leading is left out, so the height is exactly the span that CenteredBaseline centres.
double TextHeight(const QFontMetricsF& metrics)
{
    return metrics.ascent() + metrics.descent();
}

void FillRounded(QPainter& painter, const QRectF& rect, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, 4, 4);
    painter.fillPath(path, color);
}

// The frame of a pill: empty (and nothing drawn) when it would pass the right limit.
QRectF PillFrame(QPainter& painter, double x, double centerY, double content, const QColor& color, const QFont& font,
                 double maxRight, bool filled)
{
    // The frame reaches 2 beyond the text above and below: ascent 12 and descent 4 give a height
    // of 20, from centerY - 10 to centerY + 10.
    const double h = TextHeight(QFontMetricsF(font)) + 4;
    const QRectF rect(x, centerY - h / 2, 7 + content + 7, h);
    if (rect.right() > maxRight)
        return QRectF();
    QPainterPath path;
    path.addRoundedRect(rect, 4, 4);
    if (filled)
        painter.fillPath(path, WithAlpha(color, 0x29));
    painter.setPen(QPen(WithAlpha(color, 0x60), 1));
    // drawPath also fills with the painter's current brush, so the brush is taken off to leave the
    // outline alone.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    return rect;
}

void DrawTextAt(QPainter& painter, const QString& text, double x, double baseline, const QFont& font,
                const QColor& color)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(x, baseline), text);
}
} // namespace InspectorPlateUnit

using namespace InspectorPlateUnit;

QFont PlateFont(bool semibold, double size)
{
    // Kept for the program's life: fonts are made once per size and weight.
    static auto* cache = new QHash<int, QFont>();
    // The size counts in tenths of a pixel and the lowest bit holds the weight: size 12 gives 240
    // for normal and 241 for semibold. Sizes that round to the same tenth share the font made
    // first.
    const int key = int(RoundHalfEven(size * 10)) * 2 + (semibold ? 1 : 0);
    auto it = cache->constFind(key);
    if (it != cache->constEnd())
        return *it;
    QFont font(QStringLiteral("Segoe UI"));
    // Without the family the style's own sans-serif face stands in.
    font.setFamilies({QStringLiteral("Segoe UI"), QGuiApplication::font().family()});
    // Turns 96-dpi pixels into points: 12 becomes 9, 15 becomes 11.25.
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    cache->insert(key, font);
    return font;
}

double PaintPlateBackground(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, SystemAlphaColor(QPalette::Window));
    painter.setPen(QPen(SystemAlphaColorWithAlpha(QPalette::PlaceholderText, 60), 1));
    // The line's centre lies half a unit above the edge, so a pen of width 1 covers just the last
    // unit inside the rect.
    painter.drawLine(QPointF(rect.left(), rect.bottom() - 0.5), QPointF(rect.right(), rect.bottom() - 0.5));
    return rect.right() - ContentInset;
}

double PillRowCenterY(const QRectF& rect)
{
    return rect.bottom() - 24;
}

void DrawTextAtTop(QPainter& painter, const QString& text, double x, double y, const QFont& font, const QColor& color)
{
    DrawTextAt(painter, text, x, y + QFontMetricsF(font).ascent(), font, color);
}

// With ascent 12, descent 4 and y 100 the baseline is 104: the text then spans 92 to 108, which is
// centred on 100.
double CenteredBaseline(double y, const QFontMetricsF& metrics)
{
    return y + (metrics.ascent() - metrics.descent()) / 2;
}

// The first row is centred on a semibold line of size 15 that starts at the content inset,
// although the rows themselves use sizes 12 and 14, so it lines up with text of that size drawn
// there.
double MetricRowCenterY(const QRectF& rect, int index)
{
    return rect.top() + ContentInset + TextHeight(QFontMetricsF(PlateFont(true, 15))) / 2 + MetricRowStep * index;
}

// Works in two passes: the first measures all metrics, the second draws them with shared column
// widths, so captions, values and sparklines line up from row to row.
double DrawMetricRows(QPainter& painter, const QRectF& rect, double left, double right,
                      const QList<THeroMetric>& metrics)
{
    if (metrics.isEmpty())
        return right;
    const QFont captionFont = PlateFont(false, 12);
    const QFont valueFont = PlateFont(true, 14);
    const QFontMetricsF captionMetrics(captionFont);
    const QFontMetricsF valueMetrics(valueFont);
    QList<double> valueWidths;
    double valueMax = 0, captionMax = 0;
    bool anyMark = false;
    for (const THeroMetric& m : metrics)
    {
        const double w = m.Value.isEmpty() ? PlaceholderValueWidth : valueMetrics.horizontalAdvance(m.Value);
        valueWidths << w;
        valueMax = std::max(valueMax, w);
        // Reserving the widest text keeps the block from moving while the value changes within
        // that width.
        if (!m.ValueWidest.isEmpty())
            valueMax = std::max(valueMax, valueMetrics.horizontalAdvance(m.ValueWidest));
        captionMax = std::max(captionMax, captionMetrics.horizontalAdvance(m.Caption));
        anyMark = anyMark || !m.MarkImage.isNull();
    }
    // 16 for the image and 5 for the gap. One mark is enough to indent the captions of all rows,
    // which keeps them aligned.
    const double markWidth = anyMark ? 21 : 0;
    double strip = SparklineStrip;
    double blockWidth = captionMax + 8 + markWidth + valueMax + 8 + strip;
    // The sparklines are dropped when the title would get too little room. With left 0, captions
    // 80, values 60 and no mark the block is 218 wide: at right 400 the title keeps 174 and the
    // strip stays, at right 280 it would keep 54, so the block shrinks to 148.
    if (right - (blockWidth + 8) - left < MinTitleRoom)
    {
        strip = 0;
        blockWidth = captionMax + 8 + markWidth + valueMax;
    }
    // When the left bound wins, the block is narrower than its content; DrawMetricRow makes up for
    // it by shortening the captions.
    const double blockLeft = std::max(left + MinBlockOffset, right - blockWidth);
    for (int i = 0; i < metrics.size(); ++i)
        DrawMetricRow(painter, blockLeft, right, MetricRowCenterY(rect, i), strip, markWidth, valueWidths[i],
                      metrics[i], captionFont, valueFont);
    return blockLeft - 8;
}

// Lays the row out from right to left: sparkline, then value, then the caption in what remains;
// the mark sits at the left edge.
void DrawMetricRow(QPainter& painter, double left, double right, double centerY, double stripWidth, double markWidth,
                   double valueWidth, const THeroMetric& metric, const QFont& captionFont, const QFont& valueFont)
{
    const double y = centerY;
    double r = right;
    if (stripWidth > 0)
    {
        const QRectF strip(r - stripWidth, y - 7, stripWidth, 14);
        if (HasTrend(metric.Trend))
        {
            QColor stroke = metric.TrendColor;
            stroke.setAlpha(255);
            TSparklineStyle style;
            style.Mode = TSparklineMode::smLine;
            style.StrokeColor = stroke.rgba();
            style.StrokeWidth = 1.4f;
            style.FillColor = WithAlpha(stroke, 0x78).rgba();
            style.BaselineColor = 0;
            style.BarSpacingPx = 0;
            style.BarWidthPx = 0;
            style.OlderAlpha = 0;
            style.WindowStartIdx = 0;
            DrawSparkline(painter, strip, metric.Trend, style);
        }
        else if (metric.Value.isEmpty())
            FillRounded(painter, strip, QColor::fromRgba(PlateSkeletonFill));
        // The strip's room is taken off even when nothing was drawn in it, so the values of all
        // rows end at the same x.
        r = r - stripWidth - 8;
    }
    const QFontMetricsF valueMetrics(valueFont);
    const double baseline = CenteredBaseline(y, valueMetrics);
    double valueX = r - valueWidth;
    if (metric.Value.isEmpty())
    {
        FillRounded(painter, QRectF(r - PlaceholderValueWidth, y - 6, PlaceholderValueWidth, 12),
                    QColor::fromRgba(PlateSkeletonFill));
        valueX = r - PlaceholderValueWidth;
    }
    else
        DrawTextAt(painter, metric.Value, valueX, baseline, valueFont, metric.ValueColor);
    if (!metric.MarkImage.isNull())
    {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(left, y - 8, 16, 16), metric.MarkImage);
        painter.restore();
    }
    const double captionX = left + markWidth;
    const double room = valueX - 8 - captionX;
    if (room > 0)
    {
        double width = 0;
        const QString caption = EllipsizeText(metric.Caption, QFontMetricsF(captionFont), room, width);
        if (!caption.isEmpty())
            DrawTextAt(painter, caption, captionX, baseline, captionFont, metric.CaptionColor);
    }
}

double DrawPill(QPainter& painter, double x, double centerY, const QString& text, const QColor& color,
                const QFont& font, double maxRight, bool filled)
{
    if (x >= maxRight)
        return x;
    const QFontMetricsF metrics(font);
    const double content = metrics.horizontalAdvance(text);
    const QRectF frame = PillFrame(painter, x, centerY, content, color, font, maxRight, filled);
    if (frame.isEmpty())
        return x;
    const double tx = x + 7;
    DrawTextAt(painter, text, tx, CenteredBaseline(centerY, metrics), font, color);
    // A text 40 wide at x 10 gives a frame from 10 to 64, and the next pill starts at 70.
    return frame.right() + 6;
}

double DrawCountPill(QPainter& painter, double x, double centerY, const QString& text, int32_t count,
                     const QColor& color, const QFont& font, const QFont& countFont, double maxRight)
{
    if (x >= maxRight)
        return x;
    const QString countText = QString::number(count);
    const QFontMetricsF metrics(font);
    const double tw = metrics.horizontalAdvance(text);
    const double cw = QFontMetricsF(countFont).horizontalAdvance(countText);
    // The 12 is the gap of 6 on either side of the separator.
    const QRectF frame = PillFrame(painter, x, centerY, tw + 12 + cw, color, font, maxRight, true);
    if (frame.isEmpty())
        return x;
    // The count shares the baseline of the text's font, so both stand on one line even if the
    // fonts differ in size.
    const double baseline = CenteredBaseline(centerY, metrics);
    DrawTextAt(painter, text, x + 7, baseline, font, color);
    // With x 10 and a text 40 wide the separator stands at 63 and the count begins at 69.
    const double sx = x + 7 + tw + 6;
    painter.setPen(QPen(WithAlpha(color, 0x60), 1));
    painter.drawLine(QPointF(sx, frame.top() + 3), QPointF(sx, frame.bottom() - 3));
    DrawTextAt(painter, countText, sx + 6, baseline, countFont, color);
    return frame.right() + 6;
}

void DrawSkeletonPills(QPainter& painter, double x, double centerY, const QFont& font, double maxRight)
{
    const double h = TextHeight(QFontMetricsF(font)) + 6;
    for (double width : {64.0, 80.0, 56.0})
    {
        // Stops at the first bar that does not fit, without trying a narrower one: from x 0 with
        // limit 140 only the 64 is drawn, although the 56 would fit after it.
        if (x + width > maxRight)
            break;
        FillRounded(painter, QRectF(x, centerY - h / 2, width, h), QColor::fromRgba(PlateSkeletonFill));
        x += width + 6;
    }
}

// Two is the least that makes a line; gaps given as NaN do not count.
bool HasTrend(const QList<double>& values)
{
    return std::count_if(values.begin(), values.end(), [](double v) { return std::isfinite(v); }) >= 2;
}

int32_t TrendSignature(const QList<double>& values)
{
    // Starting from the length tells apart lists that differ only in how many values they hold.
    // Example: {2, 3} starts at 2, becomes 2 * 31 + 2 = 64, then 64 * 31 + 3 = 1987.
    int64_t h = values.size();
    for (double v : values)
    {
        const int64_t term = std::isfinite(v) ? RoundHalfEven(v) : 1;
        // The mask keeps the hash non-negative and within int32_t. Changes lost in rounding leave
        // it unchanged, and a non-finite value counts like a 1.
        h = (h * 31 + term) & 0x7FFFFFFF;
    }
    return int32_t(h);
}
