#include "Tools.Feature.h"

#include "LangChanger.h"
#include "Tools.EnableDisableRDP.Dialog.h"
#include "Tools.RDSLicensing.Dialog.h"
#include "Tools.RDSProperties.Dialog.h"
#include "Tools.UserProfiles.Dialog.h"

std::unique_ptr<TWindowFeature> ServerToolsFeature()
{
    using namespace FeaturePlaces;
    const auto tool =
        [](const char* id, const char* caption, const char* place, std::function<void(const TFeatureCall&)> run)
    {
        return TFeatureAction{id,
                              LANG_TEXT("Servers"),
                              caption,
                              nullptr,
                              nullptr,
                              nullptr,
                              TFeatureScope::fsSelectedServers,
                              {place},
                              -1,
                              [run = std::move(run)](const TFeatureCall& call)
                              {
                                  if (!call.Servers.isEmpty())
                                      run(call);
                              }};
    };
    std::vector<TFeatureAction> actions = {
        // The dialog names the servers in capitals, as the selection's text of them does.
        tool("actWTSManageUserProfiles", LANG_TEXT("User profiles"), ServerAdministration,
             [](const TFeatureCall& call) { ShowUserProfilesDialog(call.Servers.join(u',').toUpper()); }),
        tool("actRDSProperties", LANG_TEXT("Remote Desktop Services properties"), ServerTools,
             [](const TFeatureCall& call) { ShowRDSPropertiesDialog(call.Servers.first(), QString(), QString()); }),
        tool("actRDSLicensing", LANG_TEXT("Remote Desktop Services licenses"), ServerTools,
             [](const TFeatureCall& call) { ShowRDSLicensingDialog(call.Servers.first(), QString(), QString()); }),
        tool("actWTSServerEnableDisableRDP", LANG_TEXT("Configure Remote Desktop"), ServerTools,
             [](const TFeatureCall& call) { ShowEnableDisableRDPDialog(call.Servers.first()); }),
    };
    auto feature = PlainFeature("Server tools");
    feature->SetActions(std::move(actions));
    return feature;
}
