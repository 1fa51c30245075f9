/*
 * Builds the window feature that offers "Session history" for selected servers and for a selected
 * session, giving each action the matching callback from the caller's commands.
 */
#include "SessionHistory.Feature.h"

#include "LangChanger.h"

std::unique_ptr<TWindowFeature> SessionHistoryFeature(TSessionHistoryCommands commands)
{
    using namespace FeaturePlaces;
    std::vector<TFeatureAction> actions = {
        {"actSessionHistoryServers",
         LANG_TEXT("Servers"),
         LANG_TEXT("Session history"),
         nullptr,
         nullptr,
         nullptr,
         TFeatureScope::fsSelectedServers,
         {ServerAdministration},
         -1,
         std::move(commands.Servers)},
        {"actSessionHistoryUsers",
         LANG_TEXT("Users"),
         LANG_TEXT("Session history"),
         nullptr,
         nullptr,
         nullptr,
         TFeatureScope::fsSelectedSession,
         {SessionHistory},
         -1,
         std::move(commands.Users)},
    };
    // Both callbacks have been moved out of the by-value parameter by now, so commands must not be
    // used again below.
    auto feature = PlainFeature("Session history");
    feature->SetActions(std::move(actions));
    return feature;
}
