// What a charted entity and a chart need of a series style: its colour, id and the drawing of its
// line, area, band, markers and legend icon; and the generator that hands out the same style for
// the same series name.
#pragma once

#include <QPointF>
#include <QRgb>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class QColor;
class QPainter;
class QPainterPath;
class QRectF;

class ISeriesStyle
{
public:
    ISeriesStyle() = default;
    // A copy is another style, and an assigned style has another look: each takes a new instance number.
    ISeriesStyle(const ISeriesStyle&) {}
    ISeriesStyle& operator=(const ISeriesStyle&)
    {
        FInstanceNumber = NextInstanceNumber();
        return *this;
    }
    virtual ~ISeriesStyle() = default;
    // Unique to this object for the whole run: what caches of drawn icons tell styles apart by, since a
    // freed style's address may come back as another style's with the same id and colour.
    uint64_t InstanceNumber() const { return FInstanceNumber; }
    // The area path under a line.
    virtual void DrawPoly(QPainter& painter, const QRectF& rect, const QPainterPath& path, bool selected) const
    {
        (void)painter, (void)rect, (void)path, (void)selected;
    }
    virtual void DrawLine(QPainter& painter, const QRectF& rect, const QPainterPath& path, bool selected) const
    {
        (void)painter, (void)rect, (void)path, (void)selected;
    }
    virtual void DrawBand(QPainter& painter, const QPainterPath& path) const { (void)painter, (void)path; }
    virtual void DrawMarker(QPainter& painter, const QRectF& rect, const QPointF& point, bool selected) const
    {
        (void)painter, (void)rect, (void)point, (void)selected;
    }
    // Every finite point's marker; a style may fill them in one go.
    virtual void DrawMarkers(QPainter& painter, const QRectF& rect, const QPointF* points, size_t count,
                             bool selected) const
    {
        for (size_t i = 0; i < count; ++i)
            DrawMarker(painter, rect, points[i], selected);
    }
    // The marker shape filled with the glow colour and scaled by the factor instead of the marker size.
    virtual void DrawMarkerGlow(QPainter& painter, const QPointF& point, QRgb glowColor, float scale) const
    {
        (void)painter, (void)point, (void)glowColor, (void)scale;
    }
    // A short line with the marker in its middle. A style without a look of its own draws nothing.
    virtual void DrawLegendIcon(QPainter& painter, const QRectF& rect, bool selected) const
    {
        (void)painter, (void)rect, (void)selected;
    }
    virtual QRgb GetColor() const { return 0; }
    virtual void SetColor(QRgb color) { (void)color; }
    virtual int32_t GetStyleId() const { return 0; }

private:
    static uint64_t NextInstanceNumber()
    {
        static std::atomic<uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    uint64_t FInstanceNumber = NextInstanceNumber();
};

class ISeriesStyleGenerator
{
public:
    virtual ~ISeriesStyleGenerator() = default;
    // The same name always yields the same style.
    virtual std::shared_ptr<ISeriesStyle> GetSeriesStyleForObject(const QString& seriesName) = 0;
};
