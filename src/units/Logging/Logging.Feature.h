// The logging as a feature of the window: its options with the "Logging" page of Preferences, and the commands on
// the application log shown in the window (the Log menu and the log's command bar): exporting, copying and clearing.
#pragma once

#include "Common.Features.h"

class TLoggingViewerFrame;

// What the log commands need of their window.
class ILogViewerHost
{
public:
    virtual ~ILogViewerHost() = default;
    // The window's log page; null while it has none: the commands then do nothing and are disabled.
    virtual TLoggingViewerFrame* LogViewer() const = 0;
};

std::unique_ptr<TWindowFeature> LoggingFeature();
