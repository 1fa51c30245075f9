/*
 * Turns a running style number into a colour, a marker shape and a dash pattern, and paints lines,
 * areas, bands, markers and legend icons with them. A config starts from the built-in palettes and
 * swaps in those that a JSON text supplies. The factory keeps one config, gives each new series
 * name the next number under a lock, and caches the style it builds from that number. A style
 * carries its own marker and dash, so drawing never goes back to the config. Line drawing passes
 * from DrawLine through DrawLineContinued to StrokeInPieces, with long solid lines thinned to a
 * few points per pixel column on the way.
 */
#include "Graph.SeriesStyles.h"

#include "Common.Defaults.h"
#include "Common.Graphics.h"
#include "Graph.SvgPath.h"
#include "Serializers.JsonDocument.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace GraphSeriesStyles
{
// Values are 0xAARRGGBB, all opaque. The order matters: with the built-in palette the first new
// series takes the first colour, and the eleventh starts over with the next marker.
const QList<QRgb> BuiltInColors = {0xFF1F77B4, 0xFFFF7F0E, 0xFF2CA02C, 0xFFD62728, 0xFF9467BD,
                                   0xFF8C564B, 0xFFE377C2, 0xFF7F7F7F, 0xFFBCBD22, 0xFF17BECF};

QPainterPath Polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    // addPolygon() leaves the outline open; closing the sub-path joins the last point to the
    // first.
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// The marker shapes in unit coordinates (y downwards), centred on the origin.
QList<QPainterPath> BuiltInMarkers()
{
    // The position in this list is the marker index the factory computes from a style number, so
    // reordering the shapes changes which series gets which. Shapes are multiplied by the marker
    // size when drawn: the circle of radius 0.4 is 6.4 pixels across at size 8.
    QList<QPainterPath> markers;
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 0.4, 0.4);
    markers.append(circle);
    markers.append(Polygon({{-0.5, 0.5}, {0.5, 0.5}, {0, -0.5}}));
    QPainterPath square;
    square.addRect(QRectF(QPointF(-0.4, -0.4), QPointF(0.4, 0.4)));
    markers.append(square);
    QPainterPath cross = Polygon({{-0.5, -0.5}, {-0.25, -0.5}, {0.5, 0.5}, {0.25, 0.5}});
    cross.addPath(Polygon({{0.5, -0.5}, {-0.25, 0.5}, {-0.5, 0.5}, {0.25, -0.5}}));
    // The two bars cross in the middle and run the same way round, so the overlap has winding
    // number 2 and is filled. The default odd-even rule would leave a hole there.
    cross.setFillRule(Qt::WindingFill);
    markers.append(cross);
    markers.append(Polygon({{0, 0.5}, {0.5, -0.5}, {-0.5, -0.5}}));
    markers.append(Polygon({{0, 0.5}, {0.35, 0}, {0, -0.5}, {-0.35, 0}}));
    QPolygonF star;
    for (int i = 0; i < 10; ++i)
    {
        // Ten corners, 36 degrees apart, alternate between radius 0.5 and 0.2. The quarter turn
        // back puts corner 0 at (0, -0.5), the top, since y runs downwards.
        const float angle = float(i) * float(M_PI) / 5.0f - float(M_PI) / 2.0f;
        const double radius = i % 2 == 0 ? 0.5 : 0.2;
        star.append(QPointF(radius * std::cos(angle), radius * std::sin(angle)));
    }
    QPainterPath starPath;
    starPath.addPolygon(star);
    starPath.closeSubpath();
    markers.append(starPath);
    return markers;
}

std::vector<TLinePattern> BuiltInPatterns()
{
    // The first pattern is empty, so the line is solid until every pairing of colour and marker
    // has been used: with 10 colours and 7 markers, the first 70 series.
    return {TLinePattern{}, TLinePattern{{1, 1.65f}, 0}, TLinePattern{{3.7f, 1.6f}, 0},
            TLinePattern{{6.4f, 1.6f, 1, 1.6f}, 0}, TLinePattern{{6.4f, 1.6f, 1, 1.6f, 1, 1.6f}, 0}};
}

// A pen of the width with the dash effect (whose lengths are pixels; a pen counts in pen widths).
QPen LinePen(QRgb color, qreal width, const std::optional<TLinePathEffect>& effect)
{
    QPen pen(QColor::fromRgba(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (effect && !effect->Intervals.isEmpty())
    {
        // Dividing by the width keeps dash lengths the same in pixels when selection widens the
        // line: a dash of 6.4 becomes 3.2 pen widths at width 2 and about 2.13 at width 3. The
        // lower bound keeps a zero or negative interval from a styles file positive.
        QList<qreal> pattern;
        for (qreal interval : effect->Intervals)
            pattern.append(std::max(interval / width, 1e-3));
        pen.setDashPattern(pattern);
        pen.setDashOffset(effect->Phase / width);
    }
    return pen;
}

// Strokes a line of straight segments a few segments at a time. Qt's antialiasing rasterizer slows down
// far more than linearly with the extent of one stroked outline: a zig-zag of 32 segments across a plot
// takes milliseconds as one path and a small part of that as separate pieces. A dash pattern goes on
// across pieces from the length drawn so far (and starts again with each sub-path, as Qt's dasher does);
// the round caps where two pieces meet draw the round join. A path with curves is stroked whole.
void StrokeInPieces(QPainter& painter, const QPainterPath& path, QPen pen, int segmentsPerPiece)
{
    // A curve is stored as several elements, some of them control points that must not be joined
    // by straight lines, so one curve anywhere sends the whole path to drawPath().
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i)
        if (path.elementAt(i).isCurveTo())
        {
            painter.setPen(pen);
            painter.drawPath(path);
            return;
        }
    const bool dashed = !pen.dashPattern().isEmpty();
    // The width converts drawn length into dash offset; a pen of width 0 counts as 1 here to avoid
    // dividing by zero.
    const qreal width = pen.widthF() > 0 ? pen.widthF() : 1;
    const qreal startOffset = pen.dashOffset();
    QPolygonF piece;
    piece.reserve(segmentsPerPiece + 1);
    qreal drawnLength = 0; // along the current sub-path, before the piece
    // Draws the gathered points, adds their length to drawnLength and keeps only the last point as
    // the start of the next piece. A single point draws nothing.
    const auto flush = [&]
    {
        if (piece.size() >= 2)
        {
            if (dashed)
            {
                // The offset needs the length before this piece, so the piece's own length is
                // added only after it is drawn. At width 2, a piece that starts 30 pixels along
                // gets 15 pen widths on top of the starting offset.
                pen.setDashOffset(startOffset + drawnLength / width);
                painter.setPen(pen);
            }
            painter.drawPolyline(piece);
            for (qsizetype k = 1; k < piece.size(); ++k)
                drawnLength += QLineF(piece[k - 1], piece[k]).length();
        }
        // The next piece starts where this one ended.
        if (piece.size() > 1)
            piece.remove(0, piece.size() - 1);
    };
    painter.setPen(pen);
    for (int i = 0; i < count; ++i)
    {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo())
        {
            // The old sub-path must be drawn before its points are dropped. Clearing then removes
            // the point that flush() kept, which would otherwise be joined to the new sub-path by
            // a stray line.
            flush();
            piece.clear();
            drawnLength = 0;
            piece.append(QPointF(element.x, element.y));
            continue;
        }
        piece.append(QPointF(element.x, element.y));
        // A piece of n segments has n + 1 points. With segmentsPerPiece at 1, each segment is
        // stroked by itself.
        if (piece.size() > segmentsPerPiece)
            flush();
    }
    // Draws the remainder, which is usually shorter than a full piece.
    flush();
}
} // namespace GraphSeriesStyles

using namespace GraphSeriesStyles;

// ---------------------------------------------------------------------------------------------------------------------
// TSeriesStylesConfig

TSeriesStylesConfig::TSeriesStylesConfig() : FColors(BuiltInColors), FMarkerPaths(BuiltInMarkers())
{
    // Goes through the setter because the path effects have to be built along with the patterns.
    SetLinePatterns(BuiltInPatterns());
}

TSeriesStylesConfig::TSeriesStylesConfig(const QList<QRgb>& colors) : TSeriesStylesConfig()
{
    // An empty list keeps the built-in colours that the delegated constructor has set.
    if (!colors.isEmpty())
        FColors = colors;
}

// Rebuilds both vectors together so that an index means the same entry in each: LinePatternCount()
// counts the patterns, while GetLinePathEffect() indexes the effects with the same bound.
void TSeriesStylesConfig::SetLinePatterns(std::vector<TLinePattern> patterns)
{
    FLinePatterns = std::move(patterns);
    FLinePathEffects.clear();
    for (const TLinePattern& pattern : FLinePatterns)
    {
        if (pattern.IsEmpty())
        {
            // A solid pattern still takes a slot, without a value; skipping it would shift the
            // effects after it.
            FLinePathEffects.emplace_back();
            continue;
        }
        TLinePathEffect effect;
        for (float interval : pattern.Intervals)
            effect.Intervals.append(interval);
        effect.Phase = pattern.Phase;
        FLinePathEffects.emplace_back(effect);
    }
}

// A file that is missing, unreadable or too large gives the built-in palettes rather than an
// error, so a caller can't tell these cases from a file that replaces nothing.
TSeriesStylesConfig TSeriesStylesConfig::FromFile(const QString& fileName)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly))
        return TSeriesStylesConfig();
    // A styles file is a few hundred bytes; a huge one is not read.
    if (file.size() > 4 * 1024 * 1024)
        return TSeriesStylesConfig();
    return FromJsonText(file.readAll());
}

// Starts from the built-in palettes and handles colours, markers and lines in that order. Each
// palette is replaced as a whole, and only if its array gives at least one usable entry. An
// exception stops the sections after it but keeps those already applied.
TSeriesStylesConfig TSeriesStylesConfig::FromJsonText(const QByteArray& text)
{
    TSeriesStylesConfig config;
    if (QString::fromUtf8(text).trimmed().isEmpty())
        return config;
    // A styles file edited by hand may begin with a byte-order mark.
    QByteArrayView json(text);
    if (json.startsWith("\xEF\xBB\xBF"))
        json = json.sliced(3);
    const QJsonValue document = ParseJsonOrNull(json);
    if (!document.isObject())
        return config;
    const QJsonObject root = document.toObject();
    try
    {
        if (root.value(u"colors").isArray())
        {
            // Gathered in a local list and assigned after the loop, so an exception halfway
            // through leaves the previous colours whole instead of a partial palette.
            QList<QRgb> colors;
            for (const auto& item : root.value(u"colors").toArray())
                if (item.isString())
                    colors.append(HexToAlphaColor(item.toString())); // a bad colour ends the loading
            if (!colors.isEmpty())
                config.FColors = colors;
        }
        if (root.value(u"markers").isArray())
        {
            QList<QPainterPath> markers;
            for (const auto& item : root.value(u"markers").toArray())
            {
                QPainterPath path;
                // Unusable entries are left out without a gap: if the second of three shapes can't
                // be parsed, the third becomes marker 1.
                if (item.isString() && ParseSvgPathData(item.toString(), path) && !path.isEmpty())
                    markers.append(path);
            }
            if (!markers.isEmpty())
                config.FMarkerPaths = markers;
        }
        if (root.value(u"lines").isArray())
        {
            std::vector<TLinePattern> patterns;
            for (const auto& item : root.value(u"lines").toArray())
            {
                if (!item.isObject())
                    continue;
                const QJsonObject line = item.toObject();
                TLinePattern pattern;
                if (line.value(u"intervals").isArray())
                {
                    const QJsonArray intervals = line.value(u"intervals").toArray();
                    // Intervals come in pairs of drawn and skipped lengths, so an odd count such
                    // as [4, 2, 1] drops the whole line entry. An empty array, or none at all,
                    // passes and means a solid line.
                    bool numbers = intervals.size() % 2 == 0;
                    for (const auto& interval : intervals)
                    {
                        // Once false, the flag stays false, so one entry that isn't a finite
                        // number rejects the pattern even if valid numbers follow.
                        numbers = numbers && interval.isDouble() && std::isfinite(interval.toDouble());
                        if (numbers)
                            pattern.Intervals.push_back(float(interval.toDouble()));
                    }
                    if (!numbers)
                        continue;
                }
                const QJsonValue phase = line.value(u"phase");
                // A missing or non-numeric phase falls back to 0 and, unlike a bad interval,
                // doesn't drop the pattern.
                pattern.Phase = phase.isDouble() && std::isfinite(phase.toDouble()) ? float(phase.toDouble()) : 0;
                patterns.push_back(std::move(pattern));
            }
            if (!patterns.empty())
                config.SetLinePatterns(std::move(patterns));
        }
    }
    catch (const std::exception&)
    {
        // The file is optional: what was applied before the error stays.
    }
    return config;
}

QRgb TSeriesStylesConfig::GetColor(int32_t index) const
{
    // An index outside the palette gives a fixed fallback colour, so callers always have something
    // to draw with.
    return index >= 0 && index < ColorCount() ? FColors[index] : OutOfRangeColor;
}

std::optional<QPainterPath> TSeriesStylesConfig::GetMarkerPath(int32_t index) const
{
    if (index < 0 || index >= MarkerCount())
        return std::nullopt;
    return FMarkerPaths[index];
}

// No value comes back both for an index out of range and for a solid pattern; either way the line
// is drawn solid.
std::optional<TLinePathEffect> TSeriesStylesConfig::GetLinePathEffect(int32_t index) const
{
    if (index < 0 || index >= LinePatternCount())
        return std::nullopt;
    return FLinePathEffects[size_t(index)];
}

// ---------------------------------------------------------------------------------------------------------------------
// TSeriesStyle

TSeriesStyle::TSeriesStyle(int32_t styleId, QRgb color, std::optional<QPainterPath> markerPath,
                           std::optional<TLinePathEffect> linePathEffect)
    : FStyleId(styleId), FColor(color), FMarkerPath(std::move(markerPath)), FLinePathEffect(std::move(linePathEffect))
{
}

// Looks the marker and dash up in default configs, so a styles file has no influence here. An
// index out of range, such as -1, gives a style without a marker or with a solid line.
TSeriesStyle::TSeriesStyle(int32_t styleId, const QColor& color, int32_t marker, int32_t dash)
    : TSeriesStyle(styleId, color.rgba(), TSeriesStylesConfig().GetMarkerPath(marker),
                   TSeriesStylesConfig().GetLinePathEffect(dash))
{
}

void TSeriesStyle::DrawPoly(QPainter& painter, const QRectF& rect, const QPainterPath& path, bool selected) const
{
    (void)rect, (void)selected;
    // The gradient spans the path's own height, not the plot's, so a low area fades over its full
    // extent too.
    const QRectF bounds = path.boundingRect();
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    QColor top = QColor::fromRgba(FColor);
    // The colour's own alpha is replaced: the fill goes from opaque at the top to 0x33, or 20%, at
    // four fifths of the height. Together with FPolyAlphaF of 0.5 that makes about 50% down to
    // 10%, times the opacity the painter already had.
    top.setAlpha(0xFF);
    QColor bottom = top;
    bottom.setAlpha(0x33);
    gradient.setColorAt(0, top);
    gradient.setColorAt(0.8, bottom);
    gradient.setColorAt(1, bottom);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * FPolyAlphaF);
    painter.fillPath(path, gradient);
    painter.restore();
}

void TSeriesStyle::DrawLine(QPainter& painter, const QRectF& rect, const QPainterPath& path, bool selected) const
{
    DrawLineContinued(painter, rect, path, selected, 0);
}

void TSeriesStyle::DrawLineContinued(QPainter& painter, const QRectF& rect, const QPainterPath& path, bool selected,
                                     double lengthBefore) const
{
    (void)rect;
    const qreal width = selected ? FSelectedLineWidth : FLineWidth;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QPen pen = LinePen(FColor, width, FLinePathEffect);
    const bool solid = !FLinePathEffect || FLinePathEffect->Intervals.isEmpty();
    // The pen counts its offset in pen widths, so the length already drawn is divided by the
    // width: 30 pixels at width 2 move the pattern on by 15. A solid line has no pattern to
    // continue.
    if (!solid && lengthBefore > 0)
        pen.setDashOffset(pen.dashOffset() + lengthBefore / width);
    // Dashed lines keep all their points, because thinning changes the path's length and with it
    // where the dashes fall.
    if (solid && path.elementCount() >= DenseLineElements)
    {
        // A long solid line (a full history has more points than the plot has pixels) is stroked
        // through at most four points per pixel column: the same look with the style's width, at the
        // cost of a few joins a column instead of thousands.
        const qreal devicePerLogical = std::max(std::fabs(painter.transform().m11()) *
                                                    (painter.device() ? painter.device()->devicePixelRatioF() : 1.0),
                                                1e-3);
        StrokeInPieces(painter, SimplifiedDenseLine(path, devicePerLogical), pen, DensePieceSegments);
    }
    else
        StrokeInPieces(painter, path, pen, 1);
    painter.restore();
}

// Keeps each column's vertical extent and its links to the neighbouring columns. For the heights
// 5, 2, 3, 9, 4 in one column it keeps 5, 2, 9 and 4 and drops the 3.
QPainterPath TSeriesStyle::SimplifiedDenseLine(const QPainterPath& path, qreal devicePerLogical)
{
    const int count = path.elementCount();
    if (count < DenseLineElements)
        return path;
    for (int i = 0; i < count; ++i)
        if (path.elementAt(i).isCurveTo())
            return path;
    QPainterPath simplified;
    // The column being gathered: its first point, lowest, highest and last point, in path order.
    bool open = false;
    qint64 column = 0;
    int firstIndex = 0, lowIndex = 0, highIndex = 0, lastIndex = 0;
    const auto flush = [&]
    {
        if (!open)
            return;
        // Sorting the indices restores path order and puts repeats side by side, where the loop
        // skips them. A column whose first point is also its highest, and whose last is also its
        // lowest, gives two points instead of four.
        int order[4] = {firstIndex, lowIndex, highIndex, lastIndex};
        std::sort(std::begin(order), std::end(order));
        int previous = -1;
        for (int index : order)
            if (index != previous)
            {
                const QPainterPath::Element& e = path.elementAt(index);
                // A move can only be the first point of a column, since each move opens a new one.
                // Keeping it as a move preserves gaps in the line; any other first point is joined
                // to the column before.
                if (index == firstIndex && e.isMoveTo())
                    simplified.moveTo(e.x, e.y);
                else
                    simplified.lineTo(e.x, e.y);
                previous = index;
            }
        open = false;
    };
    for (int i = 0; i < count; ++i)
    {
        const QPainterPath::Element& e = path.elementAt(i);
        // floor() rather than a plain cast, which would put -0.5 and 0.5 into the same column 0.
        const qint64 at = qint64(std::floor(e.x * devicePerLogical));
        // A new column starts at a sub-path, at the very first element and whenever the column
        // changes, also when the line turns back to an earlier x.
        if (e.isMoveTo() || !open || at != column)
        {
            flush();
            open = true;
            column = at;
            firstIndex = lowIndex = highIndex = lastIndex = i;
            continue;
        }
        if (e.y < path.elementAt(lowIndex).y)
            lowIndex = i;
        if (e.y > path.elementAt(highIndex).y)
            highIndex = i;
        lastIndex = i;
    }
    // No later element closes the last column, so it is written here.
    flush();
    return simplified;
}

void TSeriesStyle::DrawBand(QPainter& painter, const QPainterPath& path) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplies the painter's current opacity instead of replacing it, so a band inside a faded
    // drawing fades with it. The colour's own alpha counts as well.
    painter.setOpacity(painter.opacity() * 0.2);
    painter.fillPath(path, QColor::fromRgba(FColor));
    painter.restore();
}

void TSeriesStyle::DrawMarker(QPainter& painter, const QRectF& rect, const QPointF& point, bool selected) const
{
    (void)rect;
    if (!FMarkerPath)
        return;
    const qreal size = selected ? FSelectedMarkerSize : FMarkerSize;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The translation must come before the scale; the other way round, the point's coordinates
    // would be multiplied by the marker size.
    painter.translate(point);
    painter.scale(size, size);
    painter.fillPath(*FMarkerPath, QColor::fromRgba(FColor));
    painter.restore();
}

void TSeriesStyle::DrawMarkers(QPainter& painter, const QRectF& rect, const QPointF* points, size_t count,
                               bool selected) const
{
    (void)rect;
    if (!FMarkerPath || count == 0)
        return;
    const qreal size = selected ? FSelectedMarkerSize : FMarkerSize;
    // Scaled once here, so that each point costs only a translated copy.
    const QPainterPath shape = QTransform::fromScale(size, size).map(*FMarkerPath);
    QPainterPath all;
    // Markers of neighbouring points often overlap. With the odd-even rule the overlaps of copies
    // could cancel out into holes; winding fill merges them, and a translucent colour isn't
    // applied twice there.
    all.setFillRule(Qt::WindingFill);
    for (size_t i = 0; i < count; ++i)
        if (std::isfinite(points[i].x()) && std::isfinite(points[i].y()))
            all.addPath(shape.translated(points[i]));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(all, QColor::fromRgba(FColor));
    painter.restore();
}

void TSeriesStyle::DrawMarkerGlow(QPainter& painter, const QPointF& point, QRgb glowColor, float scale) const
{
    if (!FMarkerPath)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(point);
    // The factor stands in for the marker size, so a factor of 16 makes a shape one unit wide 16
    // pixels wide.
    painter.scale(scale, scale);
    painter.fillPath(*FMarkerPath, QColor::fromRgba(glowColor));
    painter.restore();
}

void TSeriesStyle::DrawLegendIcon(QPainter& painter, const QRectF& rect, bool selected) const
{
    // One pixel below the middle: a rectangle with top 0 and height 16 puts the line at 9. Line
    // and marker share this y, and the marker is drawn second so that it lies on top.
    const qreal y = rect.top() + rect.height() / 2 + 1;
    QPainterPath line;
    line.moveTo(rect.left(), y);
    line.lineTo(rect.right(), y);
    DrawLine(painter, rect, line, selected);
    DrawMarker(painter, rect, QPointF(rect.left() + rect.width() / 2, y), selected);
}

// ---------------------------------------------------------------------------------------------------------------------
// TSeriesStyleFactory

namespace GraphSeriesStyles
{
// Read once, when a default factory is built; a factory made while AppDataDir is empty keeps the
// built-in palettes for its lifetime. Exceptions are swallowed, so a failed lookup of the optional
// file doesn't stop the factory from being constructed.
TSeriesStylesConfig ConfigOfDataFolder()
{
    try
    {
        if (!AppDataDir.isEmpty())
            return TSeriesStylesConfig::FromFile(EnsureDataFile(QStringLiteral("series-styles.json"), false));
    }
    catch (const std::exception&)
    {
    }
    return TSeriesStylesConfig();
}
} // namespace GraphSeriesStyles

TSeriesStyleFactory::TSeriesStyleFactory() : FConfig(ConfigOfDataFolder()) {}

TSeriesStyleFactory::TSeriesStyleFactory(const QList<QRgb>& colors) : FConfig(colors) {}

TSeriesStyleFactory::TSeriesStyleFactory(TSeriesStylesConfig config) : FConfig(std::move(config)) {}

std::shared_ptr<ISeriesStyle> TSeriesStyleFactory::GetSeriesStyleForObject(const QString& seriesName)
{
    // "CPU " and "cpu" give the same key and so share a style, as do all names that are blank
    // after trimming.
    const QString key = seriesName.toLower().trimmed();
    // Held over the lookup, the numbering and the insert, so two threads asking for the same new
    // name get one style and use up one number. The style itself is shared: SetColor() on it shows
    // for every holder.
    std::lock_guard guard(FLock);
    if (const auto it = FCachedDesigns.constFind(key); it != FCachedDesigns.constEnd())
        return *it;
    // Colours change fastest, then markers, then dash patterns.
    const int32_t n = FNextIndex++;
    // The lower bound of 1 keeps the divisions below defined for an empty palette. With 10
    // colours, 7 markers and 5 patterns, number 23 takes colour 3, marker 2 and pattern 0; number
    // 75 takes colour 5, marker 0 and pattern 1. The combinations repeat after 350.
    const int32_t colors = std::max(FConfig.ColorCount(), 1);
    const int32_t markers = std::max(FConfig.MarkerCount(), 1);
    const int32_t patterns = std::max(FConfig.LinePatternCount(), 1);
    auto style =
        std::make_shared<TSeriesStyle>(n, FConfig.GetColor(n % colors), FConfig.GetMarkerPath((n / colors) % markers),
                                       FConfig.GetLinePathEffect((n / (colors * markers)) % patterns));
    FCachedDesigns.insert(key, style);
    return style;
}

int32_t TSeriesStyleFactory::MarkerIndexOf(const ISeriesStyle& style) const
{
    // Repeats the marker arithmetic of GetSeriesStyleForObject() on the style's id and doesn't
    // look at its path, so the index fits styles numbered against palettes of the same sizes. With
    // 10 colours and 7 markers, id 23 gives 2.
    return (style.GetStyleId() / std::max(FConfig.ColorCount(), 1)) % std::max(FConfig.MarkerCount(), 1);
}

std::shared_ptr<ISeriesStyle> TSeriesStyleFactory::Restyled(const std::shared_ptr<ISeriesStyle>& base, QRgb color,
                                                            int32_t markerIndex) const
{
    if (!base)
        return nullptr;
    const int32_t id = base->GetStyleId();
    const int32_t colors = std::max(FConfig.ColorCount(), 1);
    const int32_t markers = std::max(FConfig.MarkerCount(), 1);
    const int32_t patterns = std::max(FConfig.LinePatternCount(), 1);
    // Derived from the id for a base of another class. A TSeriesStyle brings its own effect, which
    // replaces this one even when it has no value, so a solid line stays solid.
    std::optional<TLinePathEffect> dash = FConfig.GetLinePathEffect((id / (colors * markers)) % patterns);
    if (const auto* own = dynamic_cast<const TSeriesStyle*>(base.get()))
        dash = own->LinePathEffect();
    if (markerIndex < 0 || markerIndex >= MarkerCount())
        markerIndex = MarkerIndexOf(*base);
    // A colour of 0 means "keep the base's", so fully transparent black can't be asked for. The
    // result is a new object with its own instance number, which lets icon caches tell it from the
    // base despite the equal id; the base itself isn't changed.
    return std::make_shared<TSeriesStyle>(id, color != 0 ? color : base->GetColor(), FConfig.GetMarkerPath(markerIndex),
                                          dash);
}
