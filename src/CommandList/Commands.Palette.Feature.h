// The command palette as a feature: its options, loaded and saved with the others, its Preferences page, and the
// commands that open it (the View menu's and the rail's).
#pragma once

#include "Common.Features.h"

// The rail item's tag of the palette's command.
inline constexpr int CommandPaletteRailTag = 12;

// The window the palette opens over: it gathers the entries (its commands and the user tools) and shows the palette.
class IPaletteWindow
{
public:
    virtual ~IPaletteWindow() = default;
    virtual void ShowPalette() = 0;
};

std::unique_ptr<TWindowFeature> PaletteFeature();
