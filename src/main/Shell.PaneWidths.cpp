#include "Shell.PaneWidths.h"

#include <algorithm>

TPaneWidths FitPaneWidths(const TPaneWidthsInput& input)
{
    TPaneWidths widths;
    const int space = std::max(0, input.Available - (input.DockShown ? input.Handle : 0));
    const int pane = input.PaneShown ? std::max(input.PaneWanted, input.PaneMin) + input.Handle : 0;
    if (input.DockShown)
    {
        const int wanted = std::clamp(input.DockWanted, input.DockMin, std::max(input.DockMin, input.DockMax));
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

void TFittingSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    if (OnResized)
        OnResized();
}
