// Mouse input on a chart turned into hover tracking, a crosshair, panning, box zoom and wheel zoom
// with a zoom history. It draws nothing: it works in the chart's screen coordinates, converts
// through the chart's transformer, finds points through the chart's point finder and reports by
// events; which features react is set by Modes (a chart's default set is empty: hover only).
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <set>

// Serves two purposes: a set of these in Modes says what may react, and a single one in
// FActiveMode says which drag is running. MouseDown itself makes only imPan and imZoomRect active;
// the wheel, select and crosshair features are looked up in Modes when their event arrives.
enum class TInteractionMode : uint8_t
{
    imNone,
    imPan,
    imZoomRect,
    imZoomWheel,
    imSelect,
    imCrosshair,
    imMeasure
};
using TInteractionModes = std::set<TInteractionMode>;
enum class TMouseButtonState : uint8_t
{
    mbsNone,
    mbsLeft,
    mbsRight,
    mbsMiddle
};

// The other fields mean something only while IsValid is true; a default-made value is the "no
// point" answer.
struct TDataPointInfo
{
    int32_t SeriesIndex = -1;
    int32_t PointIndex = -1;
    double DataX = 0;
    double DataY = 0;
    float ScreenX = 0;
    float ScreenY = 0;
    QString SeriesName;
    bool IsValid = false;

    static TDataPointInfo Empty() { return {}; }
};

// The visible window in data units, with the number of zoom steps that led to it. It is copied
// whole into the history, so a field added here is undone along with the rest.
struct TZoomState
{
    double XMin = 0, XMax = 1, YMin = 0, YMax = 1;
    int32_t Level = 0;

    static TZoomState Default() { return {}; }
};

// The box in screen pixels. StartPoint is where the press happened and may lie right of or below
// EndPoint, so read the box through ToRect.
struct TSelectionRect
{
    QPointF StartPoint;
    QPointF EndPoint;
    bool IsActive = false;

    QRectF ToRect() const;
    void Reset() { *this = TSelectionRect(); }
};

// The link between pixels and data values. ZoomToRect takes the lower edge of a box as YMin, so
// ScreenToDataY is expected to fall as y grows.
class ICoordinateTransformer
{
public:
    virtual ~ICoordinateTransformer() = default;
    virtual double ScreenToDataX(float x) const = 0;
    virtual double ScreenToDataY(float y) const = 0;
    virtual float DataToScreenX(double value) const = 0;
    virtual float DataToScreenY(double value) const = 0;
    virtual QRectF GetPlotRect() const = 0;
};

using TPointFinder = std::function<TDataPointInfo(const QPointF& point, float radius)>;

class TGraphInteractionController
{
public:
    // The pointer is kept but not owned: the transformer must outlive its use here or be replaced
    // by null. With null, drags do not pan, and ZoomIn, ZoomOut and ZoomToRect do nothing.
    void SetTransformer(ICoordinateTransformer* transformer) { FTransformer = transformer; }
    // An empty finder turns hover search off and makes FindNearestPoint return an invalid point.
    void SetPointFinder(TPointFinder finder) { FPointFinder = std::move(finder); }

    void MouseDown(float x, float y, Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void MouseMove(float x, float y, Qt::KeyboardModifiers shift);
    void MouseUp(float x, float y, Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void MouseWheel(float x, float y, int wheelDelta, Qt::KeyboardModifiers shift);
    void MouseLeave();

    // A factor of 0, the default, means ZoomFactor; this holds for ZoomOut as well.
    void ZoomIn(const QPointF& center, double factor = 0);
    void ZoomOut(const QPointF& center, double factor = 0);
    void ZoomToRect(const QRectF& rect);
    void ZoomToRange(double xMin, double xMax, double yMin, double yMax);
    void ResetZoom();
    void ZoomUndo();
    bool CanZoomUndo() const { return !FZoomHistory.isEmpty(); }
    int32_t ZoomHistoryCount() const { return int32_t(FZoomHistory.size()); }
    void PanBy(double deltaX, double deltaY);
    void PanTo(double dataX, double dataY);

    // Searches at once and leaves the hovered point and its events alone.
    TDataPointInfo FindNearestPoint(const QPointF& screenPoint) const;
    void ClearSelection();
    QList<TDataPointInfo> GetSelectedPoints() const { return FSelectedPoints; }

    TInteractionMode ActiveMode() const { return FActiveMode; }
    void SetActiveMode(TInteractionMode mode);
    const TZoomState& ZoomState() const { return FZoomState; }
    const TSelectionRect& Selection() const { return FSelection; }
    // Refers to the live member, which the next mouse move may overwrite; copy it to keep it.
    const TDataPointInfo& HoveredPoint() const { return FHoveredPoint; }
    QPointF CrosshairPos() const { return FCrosshairPos; }
    bool CrosshairVisible() const { return FCrosshairVisible; }

    bool Enabled = true;
    TInteractionModes Modes;
    Qt::MouseButton PanButton = Qt::MiddleButton;
    // Must be above 1 for ZoomIn to narrow the window, as it divides the spans by it.
    double ZoomFactor = 1.2;
    double MinZoomRange = 0.001;
    int32_t MaxZoomLevel = 20;
    int32_t MaxZoomHistory = 10;
    bool SnapToData = true;
    // Handed to the point finder with the screen position, so it is in screen units.
    float HoverRadius = 10;

    // Also called with an invalid point when the hover ends. Each of these callbacks may stay
    // empty, as it is tested before the call.
    std::function<void(const TDataPointInfo& point)> OnPointHover;
    std::function<void(const TDataPointInfo& point, Qt::MouseButton button)> OnPointClick;
    std::function<void(double xMin, double xMax, double yMin, double yMax)> OnRangeSelected;
    std::function<void(const TZoomState& zoom)> OnZoomChanged;
    // Receives the step since the last move in data units, with the sign that PanBy expects.
    std::function<void(double deltaX, double deltaY)> OnPan;
    std::function<void(double dataX, double dataY)> OnCrosshairMove;
    std::function<void()> OnInvalidate;

private:
    bool InPlot(const QPointF& point) const;
    void Invalidate() const;
    void ZoomChanged() const;
    void PushHistory();
    bool Has(TInteractionMode mode) const { return Modes.count(mode) != 0; }

    TInteractionMode FActiveMode = TInteractionMode::imNone;
    ICoordinateTransformer* FTransformer = nullptr;
    bool FMouseDown = false;
    TMouseButtonState FMouseButton = TMouseButtonState::mbsNone;
    QPointF FLastMousePos;
    QPointF FDragStartPos;
    QPointF FDragStartData;
    TZoomState FZoomState;
    // Oldest entry first: PushHistory drops from the front and ZoomUndo takes from the back.
    QList<TZoomState> FZoomHistory;
    TSelectionRect FSelection;
    TDataPointInfo FHoveredPoint;
    QList<TDataPointInfo> FSelectedPoints;
    QPointF FCrosshairPos;
    bool FCrosshairVisible = false;
    TPointFinder FPointFinder;
};
