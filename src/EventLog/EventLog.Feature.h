// The event-log dialogs as a feature of the window: "User activity" and "Failed logons" for the selected server
// (the servers' Administration submenu) and for the selected session (the sessions' history group).
#pragma once

#include "Common.Features.h"

std::unique_ptr<TWindowFeature> EventLogFeature();
