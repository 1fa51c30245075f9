// The command palette's options as a feature: loaded and saved with the others, and its Preferences page.
#pragma once

#include "Common.Features.h"

std::unique_ptr<TWindowFeature> PaletteFeature();
