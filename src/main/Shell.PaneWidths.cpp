/*
 * Shares out widths and heights by plain arithmetic, without touching a widget. TFittingSplitter
 * tells its owner when to apply such a result.
 */
#include "Shell.PaneWidths.h"

#include <algorithm>

TPaneWidths FitPaneWidths(const TPaneWidthsInput& input)
{
    TPaneWidths widths;
    const int space = std::max(0, input.Available - (input.DockShown ? input.Handle : 0));
    const int pane = input.PaneShown ? std::max(input.PaneWanted, input.PaneMin) + input.Handle : 0;
    if (input.DockShown)
    {
        // The upper limit is raised to DockMin if needed, because std::clamp requires ordered
        // bounds.
        const int wanted = std::clamp(input.DockWanted, input.DockMin, std::max(input.DockMin, input.DockMax));
        // With 1000 available, handles of 5, a pane of 200, comfort 500 and a dock wanting 360
        // (minimum 264), the dock gets 995 - 205 - 500 = 290.
        widths.Dock = std::clamp(space - pane - input.CardsComfort, input.DockMin, wanted);
    }
    widths.WorkArea = std::max(0, space - widths.Dock);
    if (input.PaneShown)
    {
        const int room = widths.WorkArea - input.Handle - input.CardsMin;
        widths.Pane = std::max(input.PaneMin, std::min(input.PaneWanted, room));
        widths.Cards = std::max(0, widths.WorkArea - input.Handle - widths.Pane);
    }
    else
        widths.Cards = widths.WorkArea;
    return widths;
}

TSectionStackHeights FitSectionStack(int available, int treeMin, int listFloor, const TSectionStackPart& band,
                                     const TSectionStackPart& chart)
{
    TSectionStackHeights heights;
    heights.Band = band.Shown ? std::max(band.Wanted, band.Min) : 0;
    heights.Chart = chart.Shown ? std::max(chart.Wanted, chart.Min) : 0;
    const int floor = std::max(treeMin, listFloor);
    const auto giveWay = [&](bool shown, int& height, int minimum)
    {
        // Measured anew on each call, so the band gives up only what the chart could not. With 600
        // available, floor 200, band 150 and chart 300, 50 is missing and the chart drops to 250.
        const int missing = floor - (available - heights.Band - heights.Chart);
        if (shown && missing > 0)
            height -= std::min(missing, std::max(0, height - minimum));
    };
    giveWay(chart.Shown, heights.Chart, chart.Min);
    giveWay(band.Shown, heights.Band, band.Min);
    heights.Tree = std::max(0, available - heights.Band - heights.Chart);
    return heights;
}

void TFittingSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    if (OnResized)
        OnResized();
}
