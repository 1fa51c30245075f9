// The About box as a feature of the window: "About", the last item of the Help menu.
#pragma once

#include "Common.Features.h"

std::unique_ptr<TWindowFeature> AboutFeature();
