// The server tools as a feature of the window: user profiles with the event-log dialogs, then the Remote Desktop
// Services properties, licences and Remote Desktop on/off, all for the selected servers.
#pragma once

#include "Common.Features.h"

std::unique_ptr<TWindowFeature> ServerToolsFeature();
