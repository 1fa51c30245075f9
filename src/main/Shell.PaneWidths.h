// The widths of the main window's three side-by-side parts: the computer-list pane, the sections (the
// card workspace) and the inspector dock. A narrower window takes its width first from the sections
// down to their comfortable width, then from the dock down to its minimum, then from the sections down
// to their minimum; the computer-list pane gives way last. A wider window gives the dock back the width
// the user chose and the rest to the sections, so the pane keeps its width throughout.
#pragma once

#include <QSplitter>

#include <functional>

struct TPaneWidthsInput
{
    int Available = 0; // the width of the splitter that holds the work area and the dock
    int Handle = 0;    // the width of either splitter's handle
    bool DockShown = false;
    int DockWanted = 0;
    int DockMin = 0;
    int DockMax = 0;
    bool PaneShown = false;
    int PaneWanted = 0;
    int PaneMin = 0;
    int CardsComfort = 0; // the sections keep this much before the dock gives way
    int CardsMin = 0;
};

struct TPaneWidths
{
    int WorkArea = 0; // the pane, its handle and the sections
    int Dock = 0;     // 0 while the dock is hidden
    int Pane = 0;     // 0 while the pane is hidden
    int Cards = 0;
};

TPaneWidths FitPaneWidths(const TPaneWidthsInput& input);

// The heights of a live section's stack: the list on top, the card band and the chart pane below. The
// chart pane and the band keep the heights they want and the list takes the rest, as long as the list keeps
// its floor (a few rows, never less than its minimum): below it the chart pane gives way first (down to its
// minimum), then the band (down to its minimum), so that neither a tall chart nor cards wrapped into
// several rows leave the list a row or two.
struct TSectionStackPart
{
    bool Shown = false;
    int Wanted = 0;
    int Min = 0;
};

struct TSectionStackHeights
{
    int Tree = 0;
    int Band = 0;  // 0 while the band is hidden
    int Chart = 0; // 0 while the chart pane is hidden
};

TSectionStackHeights FitSectionStack(int available, int treeMin, int listFloor, const TSectionStackPart& band,
                                     const TSectionStackPart& chart);

// A splitter that reports each resize after it has laid out its children, so that its owner can place
// them by rules that a splitter's stretch factors cannot say.
class TFittingSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;
    std::function<void()> OnResized;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
