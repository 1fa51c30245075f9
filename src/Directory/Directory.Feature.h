// The directory look-ups' options as a feature: loaded and saved with the others (the "Network" page of Preferences
// shows them with the server check, which the general feature fills).
#pragma once

#include "Common.Features.h"

std::unique_ptr<TWindowFeature> DirectoryFeature();
