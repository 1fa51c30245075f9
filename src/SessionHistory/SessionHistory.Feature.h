// The session history as a feature of the window: "Session history" for the selected server (the servers'
// Administration submenu) and for the selected session (the sessions' history group).
#pragma once

#include "Common.Features.h"

// What the commands do: the composition root hands each to the live view's dispatcher, which picks the first
// selected server or session and opens the dialog for it.
struct TSessionHistoryCommands
{
    TFeatureRun Servers;
    TFeatureRun Users;
};

std::unique_ptr<TWindowFeature> SessionHistoryFeature(TSessionHistoryCommands commands);
