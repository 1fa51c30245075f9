// The server tools as a feature of the window: user profiles with the event-log dialogs, then the Remote Desktop
// Services properties, licences and Remote Desktop on/off, all for the selected servers.
#pragma once

#include "Common.Features.h"

// What the commands do: the composition root hands each to the live view's dispatcher, which opens the tool for
// the first selected server (the user profiles for every selected one).
struct TServerToolsCommands
{
    TFeatureRun UserProfiles;
    TFeatureRun RDSProperties;
    TFeatureRun RDSLicensing;
    TFeatureRun EnableDisableRDP;
};

std::unique_ptr<TWindowFeature> ServerToolsFeature(TServerToolsCommands commands);
