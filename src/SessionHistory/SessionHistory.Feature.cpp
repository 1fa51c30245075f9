#include "SessionHistory.Feature.h"

#include "LangChanger.h"
#include "SessionHistory.Dialogs.h"

std::unique_ptr<TWindowFeature> SessionHistoryFeature()
{
    using namespace FeaturePlaces;
    // A session hands its server and user; a server, the first selected one alone.
    const auto show = [](const TFeatureCall& call)
    {
        if (!call.Servers.isEmpty())
            ShowSessionHistoryDialog(call.Servers.first(), call.User);
    };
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
         show},
        {"actSessionHistoryUsers",
         LANG_TEXT("Users"),
         LANG_TEXT("Session history"),
         nullptr,
         nullptr,
         nullptr,
         TFeatureScope::fsSelectedSession,
         {SessionHistory},
         -1,
         show},
    };
    auto feature = PlainFeature("Session history");
    feature->SetActions(std::move(actions));
    return feature;
}
