#include "Graph.SeriesStyles.h"

#include <QPainter>
#include <QPainterPath>
#include <QRgb>

#include <cmath>

namespace GraphSeriesStyles
{
constexpr QRgb Colors[TSeriesStyleFactory::ColorCount] = {0xFF1F77B4, 0xFFFF7F0E, 0xFF2CA02C, 0xFFD62728, 0xFF9467BD,
                                                          0xFF8C564B, 0xFFE377C2, 0xFF7F7F7F, 0xFFBCBD22, 0xFF17BECF};

// The marker shapes in unit coordinates (y downwards), centred on the origin.
QPainterPath MarkerPath(int32_t marker)
{
    QPainterPath path;
    const auto polygon = [&path](std::initializer_list<QPointF> points)
    {
        path.addPolygon(QPolygonF(QList<QPointF>(points)));
        path.closeSubpath();
    };
    switch (marker)
    {
    case 0: path.addEllipse(QPointF(0, 0), 0.4, 0.4); break;
    case 1: polygon({{-0.5, 0.5}, {0.5, 0.5}, {0, -0.5}}); break;
    case 2: path.addRect(QRectF(QPointF(-0.4, -0.4), QPointF(0.4, 0.4))); break;
    case 3:
        polygon({{-0.5, -0.5}, {-0.25, -0.5}, {0.5, 0.5}, {0.25, 0.5}});
        polygon({{0.5, -0.5}, {-0.25, 0.5}, {-0.5, 0.5}, {0.25, -0.5}});
        break;
    case 4: polygon({{0, 0.5}, {0.5, -0.5}, {-0.5, -0.5}}); break;
    case 5: polygon({{0, 0.5}, {0.35, 0}, {0, -0.5}, {-0.35, 0}}); break;
    default:
    {
        QPolygonF star;
        for (int i = 0; i < 10; ++i)
        {
            const float angle = float(i) * float(M_PI) / 5.0f - float(M_PI) / 2.0f;
            const double radius = i % 2 == 0 ? 0.5 : 0.2;
            star.append(QPointF(radius * std::cos(angle), radius * std::sin(angle)));
        }
        path.addPolygon(star);
        path.closeSubpath();
        break;
    }
    }
    return path;
}

// Drawn and skipped lengths in pixels; empty for a solid line.
QList<qreal> DashIntervals(int32_t dash)
{
    switch (dash)
    {
    case 1: return {1, 1.65};
    case 2: return {3.7, 1.6};
    case 3: return {6.4, 1.6, 1, 1.6};
    case 4: return {6.4, 1.6, 1, 1.6, 1, 1.6};
    default: return {};
    }
}
} // namespace GraphSeriesStyles

void TSeriesStyle::DrawLegendIcon(QPainter& painter, const QRectF& rect, bool selected) const
{
    const qreal width = selected ? 3 : 2;
    const qreal y = rect.top() + rect.height() / 2 + 1;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(FColor, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QList<qreal> intervals = GraphSeriesStyles::DashIntervals(FDash);
    if (!intervals.isEmpty())
    {
        for (qreal& interval : intervals)
            interval /= width; // a pen's dash lengths count in pen widths
        pen.setDashPattern(intervals);
    }
    painter.setPen(pen);
    painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
    const qreal size = selected ? 9.6 : 8;
    painter.translate(rect.left() + rect.width() / 2, y);
    painter.scale(size, size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(FColor);
    painter.drawPath(GraphSeriesStyles::MarkerPath(FMarker));
    painter.restore();
}

std::shared_ptr<ISeriesStyle> TSeriesStyleFactory::GetSeriesStyleForObject(const QString& seriesName)
{
    const QString key = seriesName.trimmed().toLower();
    std::lock_guard guard(FLock);
    if (const auto it = FCachedDesigns.constFind(key); it != FCachedDesigns.constEnd())
        return *it;
    // Colours change fastest, then markers, then dash patterns.
    const int32_t index = FNextIndex++;
    const int32_t color = index % ColorCount;
    const int32_t marker = (index / ColorCount) % MarkerCount;
    const int32_t dash = (index / (ColorCount * MarkerCount)) % DashCount;
    auto style = std::make_shared<TSeriesStyle>(index, QColor::fromRgba(GraphSeriesStyles::Colors[color]), marker, dash);
    FCachedDesigns.insert(key, style);
    return style;
}
