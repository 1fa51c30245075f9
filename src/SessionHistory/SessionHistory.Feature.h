// The session history as a feature of the window: "Session history" for the selected server (the servers'
// Administration submenu) and for the selected session (the sessions' history group).
#pragma once

#include "Common.Features.h"

std::unique_ptr<TWindowFeature> SessionHistoryFeature();
