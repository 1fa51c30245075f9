/*
 * Builds the chart commands as a list of actions and wraps them in a window feature. ChartCommand
 * ties an action to a function that gets the window's chart controller when the command runs, so
 * the list holds no controller pointer. OptionSwitch is the form for the stored chart options: it
 * forwards the clicked action, and the controller works out which option it stands for.
 */
#include "WTSGraph.Feature.h"

#include "LangChanger.h"
#include "WTSGraph.UIController.h"

#include <QByteArray>

namespace WTSGraphFeatureUnit
{
using TChartRun = std::function<void(TWTSGraphUIController&, const TFeatureCall&)>;

// A command on the window's chart controller; a switch checks itself when clicked and tells the controller.
TFeatureAction ChartCommand(const char* id, const char* caption, const char* place, bool isSwitch, TChartRun run)
{
    TFeatureAction action{id,
                          LANG_TEXT("Graph"),
                          caption,
                          nullptr,
                          nullptr,
                          nullptr,
                          TFeatureScope::fsWindow,
                          {place},
                          -1,
                          [run = std::move(run)](const TFeatureCall& call)
                          {
                              // The cast gives null for a window that is no IChartHost, and the
                              // command then ends without running.
                              const auto* host = dynamic_cast<const IChartHost*>(call.Window);
                              if (TWTSGraphUIController* charts = host ? host->GraphController() : nullptr)
                                  run(*charts, call);
                          }};
    action.Checkable = isSwitch;
    return action;
}

// A switch of the charts' options: the controller reads it from the action.
TFeatureAction OptionSwitch(const char* id, const char* caption, const char* place)
{
    // One handler serves these switches by comparing action pointers. A new switch therefore also
    // needs its pointer among the controller's actions and a row in both HandleGraphToggleAction
    // and SyncGraphActions; without them a click changes no option.
    return ChartCommand(id, caption, place, true,
                        [](TWTSGraphUIController& charts, const TFeatureCall& call)
                        { charts.HandleGraphToggleAction(call.Action); });
}
} // namespace WTSGraphFeatureUnit

using namespace WTSGraphFeatureUnit;

std::unique_ptr<TWindowFeature> ChartCommandsFeature()
{
    using namespace FeaturePlaces;
    using TCharts = TWTSGraphUIController;
    // Pause is a switch but no stored option, so it has its own handler, which reads the state
    // from the controller's Pause action. Copying and saving are plain commands that work on the
    // chart GetActiveGraph picks.
    std::vector<TFeatureAction> actions = {
        ChartCommand("actGraphPause", LANG_TEXT("Pause"), ChartPause, true,
                     [](TCharts& charts, const TFeatureCall&) { charts.HandlePauseAction(); }),
        OptionSwitch("actGraphAutoscale", LANG_TEXT("Auto-scale"), ChartScale),
        OptionSwitch("actGraphShowSeriesMarkers", LANG_TEXT("Markers"), ChartSeries),
        OptionSwitch("actGraphShowSeriesFill", LANG_TEXT("Fill selected"), ChartSeries),
        OptionSwitch("actGraphShowXGrid", LANG_TEXT("Vertical lines"), ChartGrid),
        OptionSwitch("actGraphShowYGrid", LANG_TEXT("Horizontal lines"), ChartGrid),
        OptionSwitch("actGraphShowXAxisName", LANG_TEXT("X axis"), ChartAxes),
        OptionSwitch("actGraphShowYAxisName", LANG_TEXT("Y axis"), ChartAxes),
        OptionSwitch("actGraphLegendShowCurrent", LANG_TEXT("Current"), ChartLegend),
        OptionSwitch("actGraphLegendShowMin", LANG_TEXT("Minimum"), ChartLegend),
        OptionSwitch("actGraphLegendShowMax", LANG_TEXT("Maximum"), ChartLegend),
        OptionSwitch("actGraphLegendShowAvg", LANG_TEXT("Average"), ChartLegend),
        ChartCommand("actGraphCopyToClipboard", LANG_TEXT("Copy to clipboard"), ChartImage, false,
                     [](TCharts& charts, const TFeatureCall&) { charts.CopyToClipboard(); }),
        ChartCommand("actGraphExportToFile", LANG_TEXT("Save as image..."), ChartImage, false,
                     [](TCharts& charts, const TFeatureCall&) { charts.ExportToFile(); }),
    };
    auto feature = PlainFeature("Chart commands");
    feature->SetActions(std::move(actions));
    return feature;
}
