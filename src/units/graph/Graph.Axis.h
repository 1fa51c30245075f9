// The axes of a chart: a value range, a locator that places ticks and a formatter for their labels;
// drawn with a painter along the plot rectangle. Ticks are cached per range and rectangle size.
#pragma once

#include "Graph.Axis.Formatter.h"

#include <QFont>
#include <QRectF>
#include <QRgb>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class QPainter;

enum class TAxisOrientation : uint8_t
{
    aoHorizontal,
    aoVertical
};

struct TTickInfo
{
    double Value = 0;
    float Position = 0;
    QString Label_;
};

class TAxis
{
public:
    explicit TAxis(TAxisOrientation orientation);
    virtual ~TAxis() = default;

    double Min() const { return FMin; }
    double Max() const { return FMax; }
    double Range() const { return FMax - FMin; }
    // Throw EArgumentException when the range would be empty or reversed.
    virtual void SetMin(double value);
    virtual void SetMax(double value);
    void SetRange(double newMin, double newMax);
    TAxisOrientation Orientation() const { return FOrientation; }

    virtual float ValueToPixel(double value, float start, float end) const;
    virtual double PixelToValue(float pixel, float start, float end) const;
    virtual bool IsTickCacheValid(const QRectF& rect) const;
    std::vector<TTickInfo> CalculateTicks(const QRectF& rect);
    float GetMaxLabelWidth(float pixelSize, const QFont& font);
    virtual void Draw(QPainter& painter, const QRectF& rect);
    virtual void DrawGrid(QPainter& painter, const QRectF& rect);
    // The same drawings from ticks worked out before, with the label font given: they read only the axis'
    // look, so a copy of it (LookOnly) draws on a worker while the chart's own axis moves on.
    void DrawTicks(QPainter& painter, const QRectF& rect, const std::vector<TTickInfo>& ticks,
                   const QFont& labelFont) const;
    void DrawGridTicks(QPainter& painter, const QRectF& rect, const std::vector<TTickInfo>& ticks) const;
    // A copy with the look (colours, sizes, switches) and the range, without locator, formatter or ticks.
    TAxis LookOnly() const;
    void InvalidateTickCache();
    QFont LabelFont() const;

    const std::shared_ptr<IAxisLocator>& Locator() const { return FLocator; }
    void SetLocator(std::shared_ptr<IAxisLocator> locator);
    const std::shared_ptr<IAxisFormatter>& Formatter() const { return FFormatter; }
    void SetFormatter(std::shared_ptr<IAxisFormatter> formatter);
    int32_t LabelRevision() const { return FLabelRevision; }

    QString AxisLabel;
    bool ShowGrid = true;
    bool ShowLabels = true;
    bool MirrorLabels = true;
    bool SmoothScroll = false;
    float MajorTickSize = 0;
    int32_t LabelFontHeight = 11;
    QString LabelFontName = QStringLiteral("Segoe UI");
    float GridLineWidth = 0.8f;
    float AxisLineWidth = 1.0f;
    QRgb Color = 0xFF808080;
    QRgb GridColor = 0; // 0: the axis colour
    QRgb LabelColor = 0xFF000000;

protected:
    double FMin = 0;
    double FMax = 100;
    TAxisOrientation FOrientation;
    std::shared_ptr<IAxisLocator> FLocator;
    std::shared_ptr<IAxisFormatter> FFormatter;
    int32_t FLabelRevision = 0;
    std::vector<TTickInfo> FCachedTicks;
    QRectF FCachedRect;
    double FCachedMin = std::numeric_limits<double>::quiet_NaN();
    double FCachedMax = std::numeric_limits<double>::quiet_NaN();
};

class TLinearAxis : public TAxis
{
public:
    explicit TLinearAxis(TAxisOrientation orientation);
};

// The last TimePeriodMin minutes up to now, in series time, with labels in local time.
class TTimeAxis : public TAxis
{
public:
    explicit TTimeAxis(TAxisOrientation orientation);
    int32_t TimePeriodMin() const { return FTimePeriodMin; }
    void SetTimePeriodMin(int32_t minutes);
    int32_t SecPerTick = 60;
    void ApplyTimeFormat();
    // [now - window, now]; set directly, without the range checks.
    void UpdateTimeRange();
    void UpdateTimeRange(double now);

private:
    int32_t FTimePeriodMin = 5;
};
