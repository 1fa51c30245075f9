// The update service as a feature of the window: its options with the "Software updates" page of Preferences,
// and "Check for updates" in the Help menu and on the rail.
#pragma once

#include "Common.Features.h"

// The rail item's tag of "Check for updates".
inline constexpr int CheckForUpdatesRailTag = 10;

std::unique_ptr<TWindowFeature> AutoUpdateFeature();
