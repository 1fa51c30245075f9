/*
 * Assembles the update feature and hands its ownership to the caller: the manager behind it, one
 * action that opens the check dialog over the calling window, and a preferences page tied to the
 * same manager.
 */
#include "AutoUpdate.Feature.h"

#include "AutoUpdate.Dialog.h"
#include "AutoUpdate.Manager.h"
#include "AutoUpdate.Options.Frame.h"
#include "LangChanger.h"

std::unique_ptr<TWindowFeature> AutoUpdateFeature()
{
    using namespace FeaturePlaces;
    std::vector<TFeatureAction> actions = {
        {"actCheckForUpdates",
         LANG_TEXT("&Help"),
         LANG_TEXT("Check for updates"),
         nullptr,
         "updates",
         nullptr,
         TFeatureScope::fsWindow,
         {HelpUpdates, Rail},
         CheckForUpdatesRailTag,
         [](const TFeatureCall& call) { ShowCheckForUpdatesDialog(call.Window); }},
    };
    // The manager type and accessor given here are repeated for FramePreferences below; keep the
    // two in step.
    auto feature = ManagerFeature<TAutoUpdateManager, AutoUpdateManager>("Software updates");
    feature->SetActions(std::move(actions));
    // Applying reschedules the checks.
    feature->SetPreferences(
        FramePreferences<TAutoUpdateOptionsFrame, TAutoUpdateManager, AutoUpdateManager>(ppUpdates));
    return feature;
}
