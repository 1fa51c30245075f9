// Series styles: each new series name gets the next style, cycling through the colours first, then
// the markers, then the dash patterns; the same name always gets the same style. The palettes are
// built in or read from the optional "series-styles.json" of the data folder.
#pragma once

#include "Graph.SeriesStyleSource.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// Alternating drawn and skipped lengths in pixels, starting with a drawn one; empty for a solid line.
struct TLinePattern
{
    std::vector<float> Intervals;
    float Phase = 0;

    static TLinePattern Create(std::vector<float> intervals, float phase) { return {std::move(intervals), phase}; }
    bool IsEmpty() const { return Intervals.empty(); }
};

// A dash effect: the intervals and phase a pen takes, in pixels; no value for a solid line.
struct TLinePathEffect
{
    QList<qreal> Intervals;
    qreal Phase = 0;
};

class TSeriesStylesConfig
{
public:
    static constexpr QRgb OutOfRangeColor = 0xFF4169E1;

    TSeriesStylesConfig();
    explicit TSeriesStylesConfig(const QList<QRgb>& colors);
    // The built-in palettes with the parts the file replaces; a missing or broken file changes nothing.
    static TSeriesStylesConfig FromFile(const QString& fileName);
    // The same from the file's text (the loader's parser).
    static TSeriesStylesConfig FromJsonText(const QByteArray& text);

    int32_t ColorCount() const { return int32_t(FColors.size()); }
    int32_t MarkerCount() const { return int32_t(FMarkerPaths.size()); }
    int32_t LinePatternCount() const { return int32_t(FLinePatterns.size()); }
    QRgb GetColor(int32_t index) const;
    // No value for an index out of range.
    std::optional<QPainterPath> GetMarkerPath(int32_t index) const;
    std::optional<TLinePathEffect> GetLinePathEffect(int32_t index) const;
    const std::vector<TLinePattern>& LinePatterns() const { return FLinePatterns; }

private:
    void SetLinePatterns(std::vector<TLinePattern> patterns);

    QList<QRgb> FColors;
    QList<QPainterPath> FMarkerPaths;
    std::vector<TLinePattern> FLinePatterns;
    std::vector<std::optional<TLinePathEffect>> FLinePathEffects; // none for a solid pattern
};

class TSeriesStyle : public ISeriesStyle
{
public:
    // From this many path elements on, a solid line is stroked through a simplified path: of each
    // device-pixel column only its first, lowest, highest and last point, in their order.
    static constexpr int DenseLineElements = 256;
    // A simplified dense line is stroked this many of its short segments at a time.
    static constexpr int DensePieceSegments = 16;
    // The simplified path of a dense line (device pixels per logical pixel as given); kept as it is
    // when it has curves or fewer elements than DenseLineElements.
    static QPainterPath SimplifiedDenseLine(const QPainterPath& path, qreal devicePerLogical);

    TSeriesStyle(int32_t styleId, QRgb color, std::optional<QPainterPath> markerPath,
                 std::optional<TLinePathEffect> linePathEffect);
    // A style of the built-in palettes by marker and dash index.
    TSeriesStyle(int32_t styleId, const QColor& color, int32_t marker, int32_t dash);

    void DrawPoly(QPainter& painter, const QRectF& rect, const QPainterPath& path, bool selected) const override;
    void DrawLine(QPainter& painter, const QRectF& rect, const QPainterPath& path, bool selected) const override;
    // The line of a path that goes on from a part drawn before it, lengthBefore long: a dashed line
    // continues its pattern from there.
    void DrawLineContinued(QPainter& painter, const QRectF& rect, const QPainterPath& path, bool selected,
                           double lengthBefore) const;
    void DrawBand(QPainter& painter, const QPainterPath& path) const override;
    void DrawMarker(QPainter& painter, const QRectF& rect, const QPointF& point, bool selected) const override;
    // All markers of a line as one path: one fill instead of one per point.
    void DrawMarkers(QPainter& painter, const QRectF& rect, const QPointF* points, size_t count,
                     bool selected) const override;
    void DrawMarkerGlow(QPainter& painter, const QPointF& point, QRgb glowColor, float scale) const override;
    void DrawLegendIcon(QPainter& painter, const QRectF& rect, bool selected) const override;
    QRgb GetColor() const override { return FColor; }
    void SetColor(QRgb color) override { FColor = color; }
    int32_t GetStyleId() const override { return FStyleId; }

    QColor Color() const { return QColor::fromRgba(FColor); }
    bool IsNull() const { return FColor == 0; }
    const std::optional<QPainterPath>& MarkerPath() const { return FMarkerPath; }
    const std::optional<TLinePathEffect>& LinePathEffect() const { return FLinePathEffect; }

private:
    int32_t FStyleId;
    QRgb FColor;
    std::optional<QPainterPath> FMarkerPath;
    std::optional<TLinePathEffect> FLinePathEffect;
    float FLineWidth = 2;
    float FSelectedLineWidth = 3;
    float FMarkerSize = 8;
    float FSelectedMarkerSize = 9.6f;
    float FPolyAlphaF = 0.5f;
};

class TSeriesStyleFactory : public ISeriesStyleGenerator
{
public:
    // The palettes of "series-styles.json" in the data folder, or the built-in ones.
    TSeriesStyleFactory();
    // The built-in palettes with these colours (all built-in colours when empty); no file is read.
    explicit TSeriesStyleFactory(const QList<QRgb>& colors);
    explicit TSeriesStyleFactory(TSeriesStylesConfig config);

    // Series names are compared trimmed and lower-cased.
    std::shared_ptr<ISeriesStyle> GetSeriesStyleForObject(const QString& seriesName) override;
    int32_t MarkerCount() const { return FConfig.MarkerCount(); }
    int32_t MarkerIndexOf(const ISeriesStyle& style) const;
    // A new style (not cached) with the base's id and dash, the colour (the base's when 0) and the
    // marker (the base's when out of range).
    std::shared_ptr<ISeriesStyle> Restyled(const std::shared_ptr<ISeriesStyle>& base, QRgb color,
                                           int32_t markerIndex) const;
    const TSeriesStylesConfig& Config() const { return FConfig; }

private:
    TSeriesStylesConfig FConfig;
    std::mutex FLock;
    int32_t FNextIndex = 0;
    QHash<QString, std::shared_ptr<ISeriesStyle>> FCachedDesigns;
};
