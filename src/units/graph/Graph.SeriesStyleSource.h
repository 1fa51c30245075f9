// What a charted entity needs of the series styles: an opaque line style and the generator that
// hands out the same style for the same series name.
#pragma once

#include <QString>

#include <memory>

class QPainter;
class QRectF;

class ISeriesStyle
{
public:
    virtual ~ISeriesStyle() = default;
    // The legend icon of the line style into the rectangle: a short line with the marker in its
    // middle. A style without a look of its own draws nothing.
    virtual void DrawLegendIcon(QPainter& painter, const QRectF& rect, bool selected) const
    {
        (void)painter;
        (void)rect;
        (void)selected;
    }
};

class ISeriesStyleGenerator
{
public:
    virtual ~ISeriesStyleGenerator() = default;
    // The same name always yields the same style.
    virtual std::shared_ptr<ISeriesStyle> GetSeriesStyleForObject(const QString& seriesName) = 0;
};
