/*
 * Builds the four server tools as one window feature. Each command is moved out of the argument
 * into an action of the Servers group, and the finished list goes to a plain feature that the
 * caller then owns.
 */
#include "Tools.Feature.h"

#include "LangChanger.h"

std::unique_ptr<TWindowFeature> ServerToolsFeature(TServerToolsCommands commands)
{
    using namespace FeaturePlaces;
    // Fixes what the four actions share, including the scope fsSelectedServers, so an entry states
    // just its id, caption, place and command.
    const auto tool = [](const char* id, const char* caption, const char* place, TFeatureRun run)
    {
        return TFeatureAction{
            id, LANG_TEXT("Servers"), caption, nullptr, nullptr, nullptr, TFeatureScope::fsSelectedServers, {place},
            -1, std::move(run)};
    };
    std::vector<TFeatureAction> actions = {
        tool("actWTSManageUserProfiles", LANG_TEXT("User profiles"), ServerAdministration,
             std::move(commands.UserProfiles)),
        tool("actRDSProperties", LANG_TEXT("Remote Desktop Services properties"), ServerTools,
             std::move(commands.RDSProperties)),
        tool("actRDSLicensing", LANG_TEXT("Remote Desktop Services licenses"), ServerTools,
             std::move(commands.RDSLicensing)),
        tool("actWTSServerEnableDisableRDP", LANG_TEXT("Configure Remote Desktop"), ServerTools,
             std::move(commands.EnableDisableRDP)),
    };
    auto feature = PlainFeature("Server tools");
    feature->SetActions(std::move(actions));
    return feature;
}
