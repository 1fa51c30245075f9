// The live-view charts' commands as a feature of the window: pausing, scaling and the series, grid, axis-label and
// legend switches (the "Chart" menu and the chart popup), copying and saving the shown chart (the popup). They go to
// the chart controller of the window they run in, which owns their checked states.
#pragma once

#include "Common.Features.h"

class TWTSGraphUIController;

// What the chart commands need of their window.
class IChartHost
{
public:
    virtual ~IChartHost() = default;
    // Null before the charts are made and after they were freed: the commands then do nothing.
    virtual TWTSGraphUIController* GraphController() const = 0;
};

std::unique_ptr<TWindowFeature> ChartCommandsFeature();
