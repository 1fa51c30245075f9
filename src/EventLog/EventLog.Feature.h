// The event-log dialogs as a feature of the window: "User activity" and "Failed logons" for the selected server
// (the servers' Administration submenu) and for the selected session (the sessions' history group).
#pragma once

#include "Common.Features.h"

// What the commands do: the composition root hands each to the live view's dispatcher, which picks the first
// selected server or session and opens the feature's dialog for it.
struct TEventLogCommands
{
    TFeatureRun ServerActivities;
    TFeatureRun ServerFailedLogons;
    TFeatureRun UserActivities;
    TFeatureRun UserFailedLogons;
};

std::unique_ptr<TWindowFeature> EventLogFeature(TEventLogCommands commands);
