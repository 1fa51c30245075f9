/*
 * Turns mouse events into changes of interaction state and into callbacks. A press chooses the
 * active mode from Modes, the button and Shift; moves then drive that mode, or the crosshair and
 * hover while no button is down; the release completes a box zoom and clears the mode. The zoom
 * methods rewrite FZoomState in data units, tell OnZoomChanged and then ask for a redraw, in that
 * order, so the owner can move its axes before it paints. A pan drag only reports its distance
 * through OnPan and leaves FZoomState alone.
 */
#include "Graph.Interaction.h"

// Sorts the corners, so a box dragged up or to the left still has a positive size: from (90,80) to
// (30,20) it gives left 30, top 20, width 60 and height 60.
QRectF TSelectionRect::ToRect() const
{
    return QRectF(QPointF(std::min(StartPoint.x(), EndPoint.x()), std::min(StartPoint.y(), EndPoint.y())),
                  QPointF(std::max(StartPoint.x(), EndPoint.x()), std::max(StartPoint.y(), EndPoint.y())));
}

// The right and bottom edges are outside: a plot from x 40 to 240 takes 40 but not 240. Without a
// transformer there is no plot to test against, so each point counts as inside.
bool TGraphInteractionController::InPlot(const QPointF& point) const
{
    if (!FTransformer)
        return true;
    const QRectF plot = FTransformer->GetPlotRect();
    return point.x() >= plot.left() && point.x() < plot.right() && point.y() >= plot.top() && point.y() < plot.bottom();
}

void TGraphInteractionController::Invalidate() const
{
    if (OnInvalidate)
        OnInvalidate();
}

void TGraphInteractionController::ZoomChanged() const
{
    if (OnZoomChanged)
        OnZoomChanged(FZoomState);
}

// A select click reports the point that the last hover move stored; it does not search again at
// the press position.
void TGraphInteractionController::MouseDown(float x, float y, Qt::MouseButton button, Qt::KeyboardModifiers shift)
{
    if (!Enabled)
        return;
    const QPointF p(x, y);
    FMouseDown = true;
    FLastMousePos = p;
    FDragStartPos = p;
    FMouseButton = button == Qt::LeftButton     ? TMouseButtonState::mbsLeft
                   : button == Qt::RightButton  ? TMouseButtonState::mbsRight
                   : button == Qt::MiddleButton ? TMouseButtonState::mbsMiddle
                                                : TMouseButtonState::mbsNone;
    // The press is recorded even outside the plot, so hover and crosshair stay still until the
    // release.
    if (!InPlot(p))
        return;
    // Pan is tested first: with PanButton set to the left button and imPan in Modes, Shift+left
    // pans and does not start a box.
    if (Has(TInteractionMode::imPan) && button == PanButton)
    {
        FActiveMode = TInteractionMode::imPan;
        FDragStartPos = p;
        if (FTransformer)
            FDragStartData = QPointF(FTransformer->ScreenToDataX(x), FTransformer->ScreenToDataY(y));
    }
    else if (Has(TInteractionMode::imZoomRect) && button == Qt::LeftButton && shift.testFlag(Qt::ShiftModifier))
    {
        FActiveMode = TInteractionMode::imZoomRect;
        FSelection.StartPoint = p;
        FSelection.EndPoint = p;
        FSelection.IsActive = true;
    }
    else if (Has(TInteractionMode::imSelect) && button == Qt::LeftButton && OnPointClick && FHoveredPoint.IsValid)
        OnPointClick(FHoveredPoint, button);
}

void TGraphInteractionController::MouseMove(float x, float y, Qt::KeyboardModifiers shift)
{
    (void)shift;
    if (!Enabled)
        return;
    const QPointF p(x, y);
    if (FMouseDown)
    {
        if (FActiveMode == TInteractionMode::imPan && FTransformer)
        {
            // The step is the old position minus the new one, so adding it to the axis bounds
            // makes the data follow the pointer. At 0.5 units a pixel, moving from x 100 to 110
            // gives 50 - 55 = -5, and a window of 0..100 would become -5..95. FLastMousePos is
            // updated at the end of the method, so each call reports only its own step.
            const double dx = FTransformer->ScreenToDataX(float(FLastMousePos.x())) - FTransformer->ScreenToDataX(x);
            const double dy = FTransformer->ScreenToDataY(float(FLastMousePos.y())) - FTransformer->ScreenToDataY(y);
            if (OnPan)
                OnPan(dx, dy);
            Invalidate();
        }
        else if (FActiveMode == TInteractionMode::imZoomRect)
        {
            FSelection.EndPoint = p;
            Invalidate();
        }
    }
    else if (InPlot(p))
    {
        if (Has(TInteractionMode::imCrosshair))
        {
            FCrosshairPos = p;
            FCrosshairVisible = true;
            if (FTransformer && OnCrosshairMove)
                OnCrosshairMove(FTransformer->ScreenToDataX(x), FTransformer->ScreenToDataY(y));
            Invalidate();
        }
        if (FPointFinder)
        {
            const TDataPointInfo found = FPointFinder(p, HoverRadius);
            // Two invalid results count as equal, and valid ones are compared by series and point
            // index only, so OnPointHover fires when the point changes and not on each move.
            const bool changed = found.IsValid != FHoveredPoint.IsValid ||
                                 (found.IsValid && (found.SeriesIndex != FHoveredPoint.SeriesIndex ||
                                                    found.PointIndex != FHoveredPoint.PointIndex));
            if (changed)
            {
                FHoveredPoint = found;
                if (OnPointHover)
                    OnPointHover(FHoveredPoint);
                Invalidate();
            }
        }
    }
    else
    {
        FCrosshairVisible = false;
        if (FHoveredPoint.IsValid)
        {
            FHoveredPoint = TDataPointInfo::Empty();
            if (OnPointHover)
                OnPointHover(FHoveredPoint);
            Invalidate();
        }
    }
    FLastMousePos = p;
}

// The position and button are ignored: the box ends where the last MouseMove put it, and the
// release of whichever button ends the drag.
void TGraphInteractionController::MouseUp(float x, float y, Qt::MouseButton button, Qt::KeyboardModifiers shift)
{
    (void)x, (void)y, (void)button, (void)shift;
    if (!Enabled)
        return;
    if (FActiveMode == TInteractionMode::imZoomRect)
    {
        if (FSelection.IsActive)
        {
            const QRectF rect = FSelection.ToRect();
            // Both sides must exceed 5 pixels, so a Shift+click with a slight jitter does not
            // zoom: 5x40 is dropped, 6x6 zooms.
            if (rect.width() > 5 && rect.height() > 5)
                ZoomToRect(rect);
        }
        // Reset comes after ZoomToRect, so handlers called during the zoom still see the active
        // box in Selection().
        FSelection.Reset();
        Invalidate();
    }
    FMouseDown = false;
    FMouseButton = TMouseButtonState::mbsNone;
    FActiveMode = TInteractionMode::imNone;
}

void TGraphInteractionController::MouseWheel(float x, float y, int wheelDelta, Qt::KeyboardModifiers shift)
{
    (void)shift;
    if (!Enabled || !Has(TInteractionMode::imZoomWheel) || !InPlot(QPointF(x, y)))
        return;
    // Only the sign of the delta counts: 120 and 360 both make one step.
    if (wheelDelta > 0)
        ZoomIn(QPointF(x, y));
    else
        ZoomOut(QPointF(x, y));
}

// Ends hover and crosshair only; a drag in progress keeps its mode, its box and the button state.
void TGraphInteractionController::MouseLeave()
{
    FCrosshairVisible = false;
    if (FHoveredPoint.IsValid)
    {
        FHoveredPoint = TDataPointInfo::Empty();
        if (OnPointHover)
            OnPointHover(FHoveredPoint);
    }
    Invalidate();
}

// Leaving imZoomRect this way drops the box without zooming. A mode set here lasts until the next
// MouseUp, which goes back to imNone.
void TGraphInteractionController::SetActiveMode(TInteractionMode mode)
{
    if (mode == FActiveMode)
        return;
    if (FActiveMode == TInteractionMode::imZoomRect)
        FSelection.Reset();
    if (FActiveMode == TInteractionMode::imCrosshair)
        FCrosshairVisible = false;
    FActiveMode = mode;
    Invalidate();
}

// Must run before FZoomState is changed, as it saves the state that ZoomUndo returns to. At a
// limit of 10 the eleventh entry pushes out the oldest. The isEmpty test ends the loop when the
// limit is 0.
void TGraphInteractionController::PushHistory()
{
    while (FZoomHistory.size() >= MaxZoomHistory && !FZoomHistory.isEmpty())
        FZoomHistory.removeFirst();
    FZoomHistory.append(FZoomState);
}

// Divides both spans by the factor and centres the window on the data under the given point. With
// 0..100, factor 1.2 and the pointer over 50, the span becomes 83.33 and the window 8.33..91.67.
void TGraphInteractionController::ZoomIn(const QPointF& center, double factor)
{
    if (FZoomState.Level >= MaxZoomLevel || !FTransformer)
        return;
    const double f = factor != 0 ? factor : ZoomFactor;
    const double cx = FTransformer->ScreenToDataX(float(center.x()));
    const double cy = FTransformer->ScreenToDataY(float(center.y()));
    const double sx = (FZoomState.XMax - FZoomState.XMin) / f;
    const double sy = (FZoomState.YMax - FZoomState.YMin) / f;
    // Tested before PushHistory, so a refused step leaves no history entry. A span of 0.0011
    // divided by 1.2 is about 0.00092, below the default 0.001.
    if (sx < MinZoomRange || sy < MinZoomRange)
        return;
    PushHistory();
    FZoomState.XMin = cx - sx / 2;
    FZoomState.XMax = cx + sx / 2;
    FZoomState.YMin = cy - sy / 2;
    FZoomState.YMax = cy + sy / 2;
    ++FZoomState.Level;
    ZoomChanged();
    Invalidate();
}

void TGraphInteractionController::ZoomOut(const QPointF& center, double factor)
{
    // Level counts the zoom steps taken, and at 0 there is none to take back.
    if (FZoomState.Level < 1 || !FTransformer)
        return;
    const double f = factor != 0 ? factor : ZoomFactor;
    const double cx = FTransformer->ScreenToDataX(float(center.x()));
    const double cy = FTransformer->ScreenToDataY(float(center.y()));
    const double sx = (FZoomState.XMax - FZoomState.XMin) * f;
    const double sy = (FZoomState.YMax - FZoomState.YMin) * f;
    FZoomState.XMin = cx - sx / 2;
    FZoomState.XMax = cx + sx / 2;
    FZoomState.YMin = cy - sy / 2;
    FZoomState.YMax = cy + sy / 2;
    --FZoomState.Level;
    ZoomChanged();
    Invalidate();
}

void TGraphInteractionController::ZoomToRect(const QRectF& rect)
{
    if (!FTransformer)
        return;
    PushHistory();
    FZoomState.XMin = FTransformer->ScreenToDataX(float(rect.left()));
    FZoomState.XMax = FTransformer->ScreenToDataX(float(rect.right()));
    // Screen y grows downwards, so the bottom edge gives the lower value. If pixel 200 is 0 and
    // pixel 0 is 100, a box from y 50 to 150 gives YMin 25 and YMax 75.
    FZoomState.YMin = FTransformer->ScreenToDataY(float(rect.bottom()));
    FZoomState.YMax = FTransformer->ScreenToDataY(float(rect.top()));
    ++FZoomState.Level;
    ZoomChanged();
    if (OnRangeSelected)
        OnRangeSelected(FZoomState.XMin, FZoomState.XMax, FZoomState.YMin, FZoomState.YMax);
    Invalidate();
}

// Takes the bounds as given and needs no transformer. Unlike ZoomToRect it does not call
// OnRangeSelected.
void TGraphInteractionController::ZoomToRange(double xMin, double xMax, double yMin, double yMax)
{
    PushHistory();
    FZoomState.XMin = xMin;
    FZoomState.XMax = xMax;
    FZoomState.YMin = yMin;
    FZoomState.YMax = yMax;
    ++FZoomState.Level;
    ZoomChanged();
    Invalidate();
}

// Clears the history too, so a reset cannot be undone. Both axes go to 0..1, not to the extent of
// the data.
void TGraphInteractionController::ResetZoom()
{
    FZoomState = TZoomState::Default();
    FZoomHistory.clear();
    ZoomChanged();
    Invalidate();
}

void TGraphInteractionController::ZoomUndo()
{
    if (FZoomHistory.isEmpty())
        return;
    // Level comes back with the bounds. The state being left is not kept, so there is no redo.
    FZoomState = FZoomHistory.takeLast();
    ZoomChanged();
    Invalidate();
}

// Both bounds of an axis move by the same amount, so the spans and Level stay, and no history
// entry is made.
void TGraphInteractionController::PanBy(double deltaX, double deltaY)
{
    FZoomState.XMin += deltaX;
    FZoomState.XMax += deltaX;
    FZoomState.YMin += deltaY;
    FZoomState.YMax += deltaY;
    ZoomChanged();
    Invalidate();
}

void TGraphInteractionController::PanTo(double dataX, double dataY)
{
    // Moves the window's centre to the given point: for 0..100 and dataX 80 the shift is 30,
    // giving 30..130.
    PanBy(dataX - (FZoomState.XMin + FZoomState.XMax) / 2, dataY - (FZoomState.YMin + FZoomState.YMax) / 2);
}

TDataPointInfo TGraphInteractionController::FindNearestPoint(const QPointF& screenPoint) const
{
    return FPointFinder ? FPointFinder(screenPoint, HoverRadius) : TDataPointInfo::Empty();
}

void TGraphInteractionController::ClearSelection()
{
    // Empties the list of selected points; the drag box in FSelection is a separate thing and is
    // not touched.
    FSelectedPoints.clear();
    Invalidate();
}
