/*
 * Draws a small history of values into a rectangle as a line or as bars, and wraps the hint text
 * of a card. DrawSparkline checks the rectangle and saves the painter state, then hands over to
 * DrawBars or DrawLine. The line takes its vertical scale from SparklineRange and places its
 * points with SparklineValueY, while the bars scale from zero to their largest value. Non-finite
 * values are gaps: they keep their place along the x axis but draw nothing.
 */
#include "Graph.KPI.Sparkline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int HintWrapWidth = 36;

bool Finite(double value)
{
    return std::isfinite(value);
}

// Faded before the window start, full from it on; none when the window does not split the values.
std::optional<QLinearGradient> WindowSplit(const QRectF& rect, double step, int count, QRgb color,
                                           const TSparklineStyle& style)
{
    if (style.WindowStartIdx <= 0 || style.WindowStartIdx >= count || !(style.OlderAlpha > 0) ||
        !(style.OlderAlpha < 1) || rect.width() <= 0)
        return std::nullopt;
    const double x = rect.left() + step * style.WindowStartIdx;
    // With 11 values over 100 pixels the step is 10, so a window start of 3 gives t = 0.3: faded
    // up to 0.299, full from 0.3. The two close stops make a hard edge, and the clamp keeps t -
    // 0.001 from falling below 0.
    const double t = std::clamp((x - rect.left()) / rect.width(), 0.001, 0.999);
    QLinearGradient gradient(rect.left(), 0, rect.right(), 0);
    const QColor faded = QColor::fromRgba(ScaleAlpha(color, style.OlderAlpha));
    gradient.setColorAt(0, faded);
    gradient.setColorAt(t - 0.001, faded);
    gradient.setColorAt(t, QColor::fromRgba(color));
    gradient.setColorAt(1, QColor::fromRgba(color));
    return gradient;
}

void DrawBars(QPainter& painter, const QRectF& rect, const QList<double>& values, const TSparklineStyle& style)
{
    const int n = int(values.size());
    if (n == 0)
        return;
    // Starts at 0, so the bars stand on a zero base and negative values do not enter the scale.
    double largest = 0;
    for (double v : values)
        if (Finite(v))
            largest = std::max(largest, v);
    const double scale = largest < 1e-9 ? 1 : largest;
    const double spacing = style.BarSpacingPx > 0 ? style.BarSpacingPx : 1;
    const bool faded = style.OlderAlpha > 0 && style.OlderAlpha < 1;
    const auto bar = [&](int index, double left, double width)
    {
        const double v = values[index];
        if (!Finite(v))
            return;
        // A bar is at least one pixel high, so zero and negative values still show. With a largest
        // value of 20 and a height of 40, a value of 5 gives a bar of 10.
        const double top = std::min(rect.bottom() - v / scale * rect.height(), rect.bottom() - 1);
        const bool older =
            faded && index < style.WindowStartIdx && style.WindowStartIdx > 0 && style.WindowStartIdx < n;
        painter.fillRect(QRectF(left, top, width, rect.bottom() - top),
                         QColor::fromRgba(older ? ScaleAlpha(style.StrokeColor, style.OlderAlpha) : style.StrokeColor));
    };
    if (style.BarWidthPx > 0)
    {
        const double step = style.BarWidthPx + spacing;
        // Bars of 3 with a spacing of 1 fit 25 times into a width of 100. Of 40 values the last 25
        // are drawn; fewer than 25 leave the left side empty.
        const int fit = std::max(1, int(rect.width() / step));
        const int k = std::min(fit, n);
        for (int i = 0; i < k; ++i)
            bar(n - k + i, rect.right() - (k - i) * step, style.BarWidthPx);
        return;
    }
    const double step = rect.width() / n;
    // 20 values over 100 pixels give slots of 5 with bars of 4 centred in them.
    const double width = std::max(1.0, step - spacing);
    for (int i = 0; i < n; ++i)
        bar(i, rect.left() + i * step + (step - width) / 2, width);
}

void DrawLine(QPainter& painter, const QRectF& rect, const QList<double>& values, const TSparklineStyle& style)
{
    const int n = int(values.size());
    const int finite = int(std::count_if(values.begin(), values.end(), Finite));
    // One value makes no line, so the baseline takes its place; without a baseline colour it shows
    // as a dot.
    if (finite < 2 && style.BaselineColor != 0)
    {
        painter.setPen(QPen(QColor::fromRgba(style.BaselineColor), 1));
        const double y = rect.bottom() - 0.5;
        painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        return;
    }
    const std::optional<TSparklineRange> range = SparklineRange(values, style.VisibleYAnchors);
    if (!range || n == 0)
        return;
    const double step = n > 1 ? rect.width() / (n - 1) : 0;
    const double half = style.StrokeWidth / 2.0;
    const double upper = rect.top() + half;
    // Half the stroke stays free at top and bottom, or the line would be cut at its extremes. In a
    // rectangle thinner than the stroke, the maximum keeps the bounds in the order std::clamp
    // requires.
    const double lower = std::max(upper, rect.bottom() - half);
    QList<QPainterPath> lines;
    QList<QPainterPath> areas;
    QList<QPointF> dots; // runs of one point: the stroker drops a zero-length segment, so they are drawn as dots
    QPainterPath line;
    QPainterPath area;
    int runLength = 0;
    double runLastX = 0;
    // Ends a run of finite values and files its paths; without an open run it does nothing, so
    // gaps may follow each other. The area drops to the bottom at the last finite x, because the
    // loop may already stand on a gap.
    const auto closeRun = [&]
    {
        if (runLength == 0)
            return;
        if (runLength == 1)
            dots << line.currentPosition();
        else
            lines << line;
        area.lineTo(runLastX, rect.bottom());
        area.closeSubpath();
        areas << area;
        line = QPainterPath();
        area = QPainterPath();
        runLength = 0;
    };
    for (int i = 0; i < n; ++i)
    {
        if (!Finite(values[i]))
        {
            closeRun();
            continue;
        }
        const double x = rect.left() + step * i;
        const double y = std::clamp(SparklineValueY(rect, *range, values[i]), upper, lower);
        if (runLength == 0)
        {
            line.moveTo(x, y);
            area.moveTo(x, rect.bottom());
            area.lineTo(x, y);
        }
        else
        {
            line.lineTo(x, y);
            area.lineTo(x, y);
        }
        runLastX = x;
        ++runLength;
    }
    closeRun();

    if (style.FillColor != 0)
    {
        QBrush brush;
        // The split gradient runs sideways and replaces the vertical fade. It uses the painter's
        // coordinates, so one brush splits every run at the same x.
        if (const auto split = WindowSplit(rect, step, n, style.FillColor, style))
            brush = QBrush(*split);
        else
        {
            QLinearGradient gradient(0, rect.top(), 0, rect.bottom());
            gradient.setColorAt(0, QColor::fromRgba(style.FillColor));
            gradient.setColorAt(1, QColor::fromRgba(ScaleAlpha(style.FillColor, 0.35)));
            brush = QBrush(gradient);
        }
        for (const QPainterPath& path : areas)
            painter.fillPath(path, brush);
    }
    QPen pen(QColor::fromRgba(style.StrokeColor), style.StrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (const auto split = WindowSplit(rect, step, n, style.StrokeColor, style))
        pen.setBrush(QBrush(*split));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QPainterPath& path : lines)
        painter.drawPath(path);
    // A lone value shows as the dot a round cap would make: a disc as wide as the line.
    painter.setPen(Qt::NoPen);
    // Taken from the pen, so that a dot before the window start is faded like the line.
    painter.setBrush(pen.brush());
    for (const QPointF& dot : dots)
        painter.drawEllipse(dot, style.StrokeWidth / 2.0, style.StrokeWidth / 2.0);
}
} // namespace

std::optional<TSparklineRange> SparklineRange(const QList<double>& values, const QList<double>& anchors)
{
    bool any = false;
    TSparklineRange range;
    for (const QList<double>* list : {&values, &anchors})
        for (double v : *list)
        {
            if (!Finite(v))
                continue;
            range.Min = any ? std::min(range.Min, v) : v;
            range.Max = any ? std::max(range.Max, v) : v;
            any = true;
        }
    if (!any)
        return std::nullopt;
    // Equal values would make SparklineValueY divide by zero. Widened, 5 and 5 become 4.5 to 5.5
    // and the line runs through the middle.
    if (range.Max - range.Min < 1e-9)
    {
        range.Min -= 0.5;
        range.Max += 0.5;
    }
    return range;
}

double SparklineValueY(const QRectF& rect, const TSparklineRange& range, double value)
{
    // Larger values lie higher: 25 in a range of 0 to 100, with the top at 0 and a height of 40,
    // lands at 30. The range must not be flat.
    return rect.bottom() - (value - range.Min) / (range.Max - range.Min) * rect.height();
}

QRgb ScaleAlpha(QRgb color, double factor)
{
    factor = std::clamp(factor, 0.0, 1.0);
    return qRgba(qRed(color), qGreen(color), qBlue(color), int(std::lround(qAlpha(color) * factor)));
}

QRgb WithAlpha(QRgb color, int alpha)
{
    return qRgba(qRed(color), qGreen(color), qBlue(color), std::clamp(alpha, 0, 255));
}

void DrawSparkline(QPainter& painter, const QRectF& rect, const QList<double>& values, const TSparklineStyle& style)
{
    if (rect.width() <= 1 || rect.height() <= 1)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (style.Mode == TSparklineMode::smBars)
        DrawBars(painter, rect, values, style);
    else
        DrawLine(painter, rect, values, style);
    painter.restore();
}

QString KPICardHint(const QString& title, const QString& description)
{
    if (description.isEmpty())
        return title;
    QStringList lines;
    QString line;
    // A line of 30 takes a word of 5 (30 + 1 + 5 = 36) but not one of 6. A word longer than the
    // limit gets a line of its own, uncut.
    for (const QString& word : description.split(u' ', Qt::SkipEmptyParts))
    {
        if (line.isEmpty())
            line = word;
        else if (line.size() + 1 + word.size() <= HintWrapWidth)
            line += u' ' + word;
        else
        {
            lines << line;
            line = word;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return title + QStringLiteral("\n\n") + lines.join(u'\n');
}
