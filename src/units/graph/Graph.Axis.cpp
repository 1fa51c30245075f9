/*
 * Converts between values and pixels, computes the ticks of an axis and paints its lines, labels
 * and grid. CalculateTicks is the centre: it asks the locator for values, tells the formatter the
 * spacing and range, and stores the values with their labels for reuse. Code that changes the
 * range, locator or formatter must call InvalidateTickCache, or old labels can stay on screen.
 * Draw and DrawGrid calculate before they paint, while DrawTicks and DrawGridTicks paint a list
 * they are handed and leave the axis unchanged. A time axis moves its range through
 * UpdateTimeRange.
 */
#include "Graph.Axis.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Math.h"
#include "Graph.Theme.h"
#include "Graph.TimeSeries.h"
#include "LangChanger.Core.h"

#include <QFontMetricsF>
#include <QPainter>

TAxis::TAxis(TAxisOrientation orientation) : FOrientation(orientation)
{
    FLocator = std::make_shared<TAutoLocator>();
    // -1 leaves the decimals to the tick spacing.
    FFormatter = std::make_shared<TNumericFormatter>(-1, false);
}

// Checked against the current maximum, so moving 0..100 to 200..300 fails here with 200; SetRange
// changes both ends at once.
void TAxis::SetMin(double value)
{
    if (value >= FMax)
        throw EArgumentException(
            Format(TLangChanger::T(QStringLiteral("Min value (%.6g) must be less than Max (%.6g)")), {value, FMax}));
    if (value != FMin)
    {
        FMin = value;
        InvalidateTickCache();
    }
}

void TAxis::SetMax(double value)
{
    if (value <= FMin)
        throw EArgumentException(
            Format(TLangChanger::T(QStringLiteral("Max value (%.6g) must be greater than Min (%.6g)")), {value, FMin}));
    if (value != FMax)
    {
        FMax = value;
        InvalidateTickCache();
    }
}

void TAxis::SetRange(double newMin, double newMax)
{
    if (newMin >= newMax)
        throw EArgumentException(
            Format(TLangChanger::T(QStringLiteral("Min value (%.6g) must be less than Max (%.6g)")), {newMin, newMax}));
    // An unchanged range keeps the cached ticks and the label revision.
    if (newMin == FMin && newMax == FMax)
        return;
    FMin = newMin;
    FMax = newMax;
    InvalidateTickCache();
}

float TAxis::ValueToPixel(double value, float start, float end) const
{
    if (std::fabs(Range()) <= 1e-12)
        return start;
    const double scale = (double(end) - start) / Range();
    if (FOrientation == TAxisOrientation::aoVertical)
        return float(end - (value - FMin) * scale);
    return float(start + (value - FMin) * scale);
}

// Inverse of ValueToPixel: on a vertical axis of 0..100 over pixels 0..200, pixel 150 gives back
// 25.
double TAxis::PixelToValue(float pixel, float start, float end) const
{
    if (end - start == 0)
        return FMin;
    const double perPixel = Range() / (double(end) - start);
    if (FOrientation == TAxisOrientation::aoVertical)
        return FMin + perPixel * (double(end) - pixel);
    return FMin + perPixel * (double(pixel) - start);
}

void TAxis::InvalidateTickCache()
{
    // NaN equals nothing, itself included, so the range test in IsTickCacheValid fails until new
    // ticks are stored.
    FCachedMin = std::numeric_limits<double>::quiet_NaN();
    FCachedMax = std::numeric_limits<double>::quiet_NaN();
    ++FLabelRevision;
}

bool TAxis::IsTickCacheValid(const QRectF& rect) const
{
    // Compares size, not position, and accepts a difference of less than a pixel. An empty list is
    // never valid, so the locator is asked again.
    return !FCachedTicks.empty() && std::fabs(FCachedRect.width() - rect.width()) < 1 &&
           std::fabs(FCachedRect.height() - rect.height()) < 1 && FCachedMin == FMin && FCachedMax == FMax;
}

std::vector<TTickInfo> TAxis::CalculateTicks(const QRectF& rect)
{
    const bool vertical = FOrientation == TAxisOrientation::aoVertical;
    const float lo = float(vertical ? rect.top() : rect.left());
    const float hi = float(vertical ? rect.bottom() : rect.right());
    if (IsTickCacheValid(rect))
    {
        // The rectangle may have moved, so positions are computed afresh while values and labels
        // are reused.
        for (TTickInfo& tick : FCachedTicks)
            tick.Position = ValueToPixel(tick.Value, lo, hi);
        return FCachedTicks;
    }
    const std::vector<double> values =
        FLocator ? FLocator->GetMajorTicks(FMin, FMax, std::fabs(hi - lo)) : std::vector<double>();
    // Spacing and range must reach the formatter before the first Format call below, since they
    // can settle decimals and unit.
    if (values.size() >= 2)
        if (auto* aware = dynamic_cast<ITickIntervalAware*>(FFormatter.get()))
            aware->SetTickInterval(std::fabs(values[1] - values[0]));
    if (auto* aware = dynamic_cast<IAxisRangeAware*>(FFormatter.get()))
        aware->SetAxisRange(FMin, FMax);
    FCachedTicks.clear();
    for (double value : values)
        FCachedTicks.push_back(
            {value, ValueToPixel(value, lo, hi), FFormatter ? FFormatter->Format(value) : GraphShortestText(value)});
    FCachedRect = rect;
    FCachedMin = FMin;
    FCachedMax = FMax;
    return FCachedTicks;
}

QFont TAxis::LabelFont() const
{
    return GraphFont(GetUIFontName(LabelFontName), float(LabelFontHeight));
}

float TAxis::GetMaxLabelWidth(float pixelSize, const QFont& font)
{
    // The result is never narrower than two label heights, however short the labels.
    float width = 2.0f * float(LabelFontHeight);
    const bool vertical = FOrientation == TAxisOrientation::aoVertical;
    // Only the length along the axis matters to the locator, so the other side can be 0.
    const QRectF rect = vertical ? QRectF(0, 0, 0, pixelSize) : QRectF(0, 0, pixelSize, 0);
    const QFontMetricsF metrics(font);
    for (const TTickInfo& tick : CalculateTicks(rect))
        width = std::max(width, float(metrics.horizontalAdvance(tick.Label_)));
    return width;
}

void TAxis::SetLocator(std::shared_ptr<IAxisLocator> locator)
{
    // Compares the pointer alone: changing settings inside the same locator leaves the cache in
    // place.
    if (locator == FLocator)
        return;
    FLocator = std::move(locator);
    InvalidateTickCache();
}

void TAxis::SetFormatter(std::shared_ptr<IAxisFormatter> formatter)
{
    if (formatter == FFormatter)
        return;
    FFormatter = std::move(formatter);
    InvalidateTickCache();
}

TAxis TAxis::LookOnly() const
{
    // The copy shares the locator and formatter through shared pointers; dropping them keeps it
    // from changing the formatter's state. What remains serves DrawTicks and DrawGridTicks, which
    // are given their ticks.
    TAxis look(*this);
    look.FLocator.reset();
    look.FFormatter.reset();
    look.FCachedTicks.clear();
    return look;
}

void TAxis::Draw(QPainter& painter, const QRectF& rect)
{
    const std::vector<TTickInfo> ticks = CalculateTicks(rect);
    DrawTicks(painter, rect, ticks, LabelFont());
}

void TAxis::DrawTicks(QPainter& painter, const QRectF& rect, const std::vector<TTickInfo>& ticks,
                      const QFont& labelFont) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPen linePen(QColor::fromRgba(Color), AxisLineWidth);
    const QColor labelColor = QColor::fromRgba(LabelColor);
    QFont font = labelFont;
    // Hinting fits glyphs to whole pixels and would make labels jitter at fractional positions.
    if (SmoothScroll)
        font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    if (FOrientation == TAxisOrientation::aoVertical)
    {
        // A line centred on a half pixel stays sharp at a width of one: bottom 200 gives 199.5.
        const double baseY = std::trunc(rect.bottom() - 0.5) + 0.5;
        painter.setPen(linePen);
        painter.drawLine(QPointF(rect.left(), baseY), QPointF(rect.right(), baseY));
        for (size_t i = 0; i < ticks.size(); ++i)
        {
            const double y = SmoothScroll ? ticks[i].Position : std::trunc(ticks[i].Position) + 0.5;
            // The half pixel of slack keeps a tick at the very edge, which snapping moves from 200
            // to 200.5.
            if (y < rect.top() - 0.5 || y > rect.bottom() + 0.5)
                continue;
            // Without smooth scrolling the first and last ticks get no mark, though their labels
            // are still drawn.
            if (MajorTickSize > 0 && (SmoothScroll || (i != 0 && i + 1 != ticks.size())))
            {
                painter.setPen(linePen);
                painter.drawLine(QPointF(rect.left() - MajorTickSize, y), QPointF(rect.left(), y));
                if (MirrorLabels)
                    painter.drawLine(QPointF(rect.right() + MajorTickSize, y), QPointF(rect.right(), y));
            }
            if (!ShowLabels)
                continue;
            painter.setPen(labelColor);
            const int32_t halfLabel = LabelFontHeight / 2; // whole pixels
            const double baseline = y + halfLabel - 2;
            const double width = metrics.horizontalAdvance(ticks[i].Label_);
            painter.drawText(QPointF(rect.left() - MajorTickSize - width - 8, baseline), ticks[i].Label_);
            if (MirrorLabels)
                painter.drawText(QPointF(rect.right() + MajorTickSize + 8, baseline), ticks[i].Label_);
        }
    }
    else
    {
        for (const TTickInfo& tick : ticks)
        {
            const double x = tick.Position;
            if (x < rect.left() || x > rect.right())
                continue;
            if (MajorTickSize > 0)
            {
                painter.setPen(linePen);
                painter.drawLine(QPointF(x, rect.bottom() + MajorTickSize), QPointF(x, rect.bottom()));
            }
            if (!ShowLabels)
                continue;
            const double width = metrics.horizontalAdvance(tick.Label_);
            double left = x - width / 2;
            // Without smooth scrolling labels are rounded to whole pixels and may overhang the
            // ends; with it, a label that doesn't fit entirely is left out.
            if (!SmoothScroll)
                left = double(RoundHalfEven(left));
            else if (left < rect.left() || left + width > rect.right())
                continue;
            painter.setPen(labelColor);
            painter.drawText(QPointF(left, rect.bottom() + MajorTickSize + 8 + LabelFontHeight), tick.Label_);
        }
    }
    painter.restore();
}

void TAxis::DrawGrid(QPainter& painter, const QRectF& rect)
{
    // Tested before CalculateTicks, so a hidden grid costs no tick calculation.
    if (ShowGrid)
        DrawGridTicks(painter, rect, CalculateTicks(rect));
}

void TAxis::DrawGridTicks(QPainter& painter, const QRectF& rect, const std::vector<TTickInfo>& ticks) const
{
    if (!ShowGrid)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A grid colour of 0 falls back to the axis colour.
    painter.setPen(QPen(QColor::fromRgba(GridColor != 0 ? GridColor : Color), GridLineWidth));
    for (const TTickInfo& tick : ticks)
    {
        if (FOrientation == TAxisOrientation::aoVertical)
        {
            const double y = SmoothScroll ? tick.Position : std::trunc(tick.Position) + 0.5;
            // Lines on the edges themselves are left out.
            if (rect.top() < y && y < rect.bottom())
                painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        }
        else
        {
            const double x = tick.Position;
            if (rect.left() < x && x < rect.right())
                painter.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
        }
    }
    painter.restore();
}

TLinearAxis::TLinearAxis(TAxisOrientation orientation) : TAxis(orientation) {}

TTimeAxis::TTimeAxis(TAxisOrientation orientation) : TAxis(orientation)
{
    SmoothScroll = true;
    // Replaces the number locator and formatter set by TAxis, before ApplyTimeFormat looks for a
    // TTimeFormatter.
    FLocator = std::make_shared<TTimeLocator>();
    FFormatter = std::make_shared<TTimeFormatter>(false);
    ApplyTimeFormat();
    UpdateTimeRange();
}

void TTimeAxis::ApplyTimeFormat()
{
    // A formatter of another type is left alone. Seconds show for periods below 6 minutes, dates
    // from 1440 minutes, which is one day.
    if (auto* formatter = dynamic_cast<TTimeFormatter*>(FFormatter.get()))
    {
        formatter->ShowSeconds = FTimePeriodMin < 6;
        formatter->ShowDate = FTimePeriodMin >= 1440;
    }
}

void TTimeAxis::SetTimePeriodMin(int32_t minutes)
{
    if (minutes == FTimePeriodMin)
        return;
    FTimePeriodMin = minutes;
    ApplyTimeFormat();
    // Drops labels in the old format. The range keeps its old length until the next
    // UpdateTimeRange.
    InvalidateTickCache();
}

void TTimeAxis::UpdateTimeRange()
{
    UpdateTimeRange(SeriesTimeNow());
}

void TTimeAxis::UpdateTimeRange(double now)
{
    // Series time counts in days: 60 minutes are 3600 / 86400 = 0.0417.
    const double newMin = now - FTimePeriodMin * 60 / 86400.0;
    if (FMax == now && FMin == newMin)
        return;
    FMin = newMin;
    FMax = now;
    InvalidateTickCache();
}
