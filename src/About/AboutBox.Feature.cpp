/*
 * Builds the feature from one action whose handler opens the About box and, once the box has
 * closed, calls the window's title refresh when the call carries one.
 */
#include "AboutBox.Feature.h"

#include "AboutBox.Dialog.h"
#include "LangChanger.h"

std::unique_ptr<TWindowFeature> AboutFeature()
{
    std::vector<TFeatureAction> actions = {
        {"actAbout",
         LANG_TEXT("&Help"),
         LANG_TEXT("About"),
         nullptr,
         nullptr,
         nullptr,
         TFeatureScope::fsWindow,
         {FeaturePlaces::HelpAbout},
         -1,
         [](const TFeatureCall& call)
         {
             ShowAboutBox(call.Window);
             // The title again: the box may have switched the language.
             if (call.RefreshTitle)
                 call.RefreshTitle();
         }},
    };
    // The action list is moved in, so it has to be complete by here.
    auto feature = PlainFeature("About");
    feature->SetActions(std::move(actions));
    return feature;
}
