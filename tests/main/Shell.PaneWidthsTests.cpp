// The order in which the computer-list pane, the sections and the inspector dock give way to a narrow
// window, and take back width in a wide one.
#include <gtest/gtest.h>

#include "Shell.PaneWidths.h"

namespace ShellPaneWidthsTests
{
TPaneWidthsInput Input(int available, bool dock = true, bool pane = true)
{
    TPaneWidthsInput in;
    in.Available = available;
    in.Handle = 8;
    in.DockShown = dock;
    in.DockWanted = 360;
    in.DockMin = 264;
    in.DockMax = 720;
    in.PaneShown = pane;
    in.PaneWanted = 260;
    in.PaneMin = 60;
    in.CardsComfort = 360;
    in.CardsMin = 200;
    return in;
}

TEST(ShellPaneWidths, NarrowerWindowsTakeFromSectionsThenDockThenSectionsThenPane)
{
    struct TCase
    {
        int Available;
        int Dock, Pane, Cards;
    };
    // Fixed parts: two handles of 8.
    const TCase cases[] = {
        {1200, 360, 260, 564},                       // room for all: the sections take the rest
        {996, 360, 260, 360},                        // the sections at their comfortable width
        {950, 314, 260, 360},                        // the dock gives way
        {900, 264, 260, 360},                        // the dock at its minimum
        {800, 264, 260, 260},                        // then the sections, down to their minimum
        {740, 264, 260, 200},  {700, 264, 220, 200}, // the pane last
    };
    for (const TCase& c : cases)
    {
        const TPaneWidths w = FitPaneWidths(Input(c.Available));
        EXPECT_EQ(w.Dock, c.Dock) << c.Available;
        EXPECT_EQ(w.Pane, c.Pane) << c.Available;
        EXPECT_EQ(w.Cards, c.Cards) << c.Available;
        EXPECT_EQ(w.WorkArea + 8 + w.Dock, c.Available) << c.Available;
    }
}

TEST(ShellPaneWidths, HiddenPartsTakeNoWidthAndTheWantedDockIsClamped)
{
    TPaneWidths w = FitPaneWidths(Input(900, false, true));
    EXPECT_EQ(w.Dock, 0);
    EXPECT_EQ(w.WorkArea, 900);
    EXPECT_EQ(w.Pane, 260);
    EXPECT_EQ(w.Cards, 632);

    w = FitPaneWidths(Input(900, true, false));
    EXPECT_EQ(w.Pane, 0);
    EXPECT_EQ(w.Dock, 360);
    EXPECT_EQ(w.Cards, 900 - 8 - 360);

    TPaneWidthsInput wide = Input(3000);
    wide.DockWanted = 5000;
    EXPECT_EQ(FitPaneWidths(wide).Dock, 720);
    wide.DockWanted = 10;
    EXPECT_EQ(FitPaneWidths(wide).Dock, 264);
}
} // namespace ShellPaneWidthsTests

namespace ShellPaneWidthsTests
{
// A section's stack: the band and the chart pane keep their heights and the list takes the rest; a list
// below its floor of rows takes height from the chart pane, then from the band.
TEST(ShellSectionStack, ChartAndBandKeepTheirHeightsUntilTheListNeedsItsRows)
{
    struct TCase
    {
        int Available;
        bool Band, Chart;
        int Tree, BandHeight, ChartHeight;
    };
    const TCase cases[] = {
        {900, true, true, 364, 136, 400}, // room for all: the list takes the rest
        {736, true, true, 200, 136, 400}, // the list just at its floor
        {700, true, true, 200, 136, 364}, // the chart pane gives way to the list's rows
        {436, true, true, 200, 136, 100}, // the chart pane at its minimum
        {400, true, true, 200, 100, 100}, // then the band
        {300, true, true, 150, 50, 100},  // both at their minimum: the list takes what is left
        {200, true, true, 50, 50, 100},   // nothing left to give
        {700, false, true, 300, 0, 400},  // a hidden band takes nothing
        {700, true, false, 564, 136, 0},  // nor a hidden chart pane
    };
    for (const TCase& c : cases)
    {
        const TSectionStackHeights h = FitSectionStack(c.Available, 96, 200, {c.Band, 136, 50}, {c.Chart, 400, 100});
        EXPECT_EQ(h.Tree, c.Tree) << c.Available;
        EXPECT_EQ(h.Band, c.BandHeight) << c.Available;
        EXPECT_EQ(h.Chart, c.ChartHeight) << c.Available;
    }
    // Without rows to keep, the minimum of the list is its floor.
    const TSectionStackHeights bare = FitSectionStack(400, 96, 0, {true, 136, 50}, {true, 400, 100});
    EXPECT_EQ(bare.Tree, 96);
    EXPECT_EQ(bare.Chart, 168);
    EXPECT_EQ(bare.Band, 136);
}
} // namespace ShellPaneWidthsTests
